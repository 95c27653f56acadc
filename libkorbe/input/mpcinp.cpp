// Constraint records: the equations of a slave node tied to a master element, the slave marks
// in ID, the equations grouped by slave node and the node maps of the reduced system.
#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <string_view>
#include <vector>

#include "control/blocks.h"
#include "control/msgstop.h"
#include "equations/mpc.h"
#include "equations/shlmpc.h"
#include "input/inperr.h"
#include "input/mpcinp.h"
#include "shell/msgvw.h"
#include "unitio/fview.h"

namespace {

// Turns the constraint records of the input into linear equations that tie each slave freedom to
// master freedoms, and builds the tables that the reduced system is indexed by. MPCINP handles one
// record at a time: read the cards, map external to internal node numbers, compute the coefficient
// block, then append its rows to the equation tables. Only after the last record does it mark
// slave freedoms in ID, refuse chained constraints, group the equations by slave node and number
// the remaining nodes. That grouping relies on the equations of one slave lying next to each
// other, which holds because a second record for the same slave is refused.
constexpr std::string_view kName = "MPCINP";
constexpr int kItem = 12;  // " Problem reading nodal information"
// Widest equation possible: a shell record has 3 masters of 6 freedoms, 18 terms; a solid one
// needs 4 times 3, or 12. It is also the column count of the term and master tables.
constexpr int kTerms = 18;
// Coefficients of this magnitude or less are no terms (single-precision values).
constexpr double kSolidDrop = static_cast<double>(0.001f);
constexpr int kMsgFixedSlave = 200670;
constexpr int kMsgSingularShell = 200690;

std::string str(int64_t v) { return std::to_string(v); }
std::string recordText(int i) { return "CONSTRAINT RECORD " + str(i); }

using Vec3 = std::array<double, 3>;

Vec3 sub(const Vec3& a, const Vec3& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
// Six times the signed volume of the tetrahedron a, b, c, d.
double volume6(const Vec3& a, const Vec3& b, const Vec3& c, const Vec3& d) {
  const Vec3 u = sub(b, a), v = sub(c, a), w = sub(d, a);
  // Triple product of the three edges leaving a. It is zero for coplanar points and changes sign
  // when two vertices are swapped, so callers should use ratios of two such values, in which the
  // vertex order cancels.
  return u[0] * (v[1] * w[2] - v[2] * w[1]) - u[1] * (v[0] * w[2] - v[2] * w[0]) +
         u[2] * (v[0] * w[1] - v[1] * w[0]);
}

}  // namespace

// The indices of D are swapped on purpose: the columns of D are the local axes, so T takes global
// components to local ones. For codes 1 to 6, T(4, 5) = D(2, 1). A code of zero or less leaves its
// row and column zero.
void DOFBLK(const double* D_, double* T_, const int* CODES_, const int& N) {
  F2<const double> D(D_, 3, 3);
  F2<double> T(T_, N, N);
  F1<const int> c(CODES_, N);
  for (int j = 1; j <= N; ++j)
    for (int i = 1; i <= N; ++i) T(i, j) = 0.0;
  for (int i = 1; i <= N; ++i)
    for (int j = 1; j <= N; ++j) {
      const int ci = c(i), cj = c(j);
      if (ci <= 0 || cj <= 0) continue;
      if (ci <= 3 && cj <= 3)
        T(i, j) = D(cj, ci);
      else if (ci >= 4 && ci <= 6 && cj >= 4 && cj <= 6)
        T(i, j) = D(cj - 3, ci - 3);
    }
}

// The slave's set acts on the rows of C and the masters' sets on its columns, so the two stages
// don't depend on each other's order. A node whose set number is zero or less keeps global axes,
// and V changes with the slave's set only.
void MPCSKW(double* C_, const int& ISLAVE, const int& IM1, const int& IM2, const int& IM3,
            const int& /*IDUM1*/, const int& /*IDUM2*/, const int& /*IDUM3*/, const int* IDSET_,
            const double* DIRCOS_, double* V_) {
  F2<double> C(C_, 6, 18);
  F1<double> V(V_, 6);
  F1<const int> IDSET(IDSET_);
  F2<const double> DIRCOS(DIRCOS_, 9);
  static const int codes[6] = {1, 2, 3, 4, 5, 6};
  double T_[36];
  F2<const double> T(T_, 6, 6);
  if (const int set = IDSET(ISLAVE); set > 0) {
    DOFBLK(&DIRCOS(1, set), T_, codes, 6);
    // Each product goes through a temporary, because every new entry of a column needs all six old
    // ones; writing straight into C or V would mix old and new values.
    double c[6], v[6] = {};
    for (int col = 1; col <= 18; ++col) {
      for (int i = 1; i <= 6; ++i) {
        c[i - 1] = 0.0;
        for (int k = 1; k <= 6; ++k) c[i - 1] += T(i, k) * C(k, col);
      }
      for (int i = 1; i <= 6; ++i) C(i, col) = c[i - 1];
    }
    for (int i = 1; i <= 6; ++i)
      for (int k = 1; k <= 6; ++k) v[i - 1] += T(i, k) * V(k);
    for (int i = 1; i <= 6; ++i) V(i) = v[i - 1];
  }
  const int masters[3] = {IM1, IM2, IM3};
  for (int m = 1; m <= 3; ++m) {
    const int set = IDSET(masters[m - 1]);
    if (set <= 0) continue;
    DOFBLK(&DIRCOS(1, set), T_, codes, 6);
    const int c0 = 6 * (m - 1);
    for (int i = 1; i <= 6; ++i) {
      double r[6] = {};
      // r(j) sums C(i, k) T(j, k), the product with the transpose of T, because the master's
      // freedoms stand on the right-hand side of the equation.
      for (int j = 1; j <= 6; ++j)
        for (int k = 1; k <= 6; ++k) r[j - 1] += C(i, c0 + k) * T(j, k);
      for (int j = 1; j <= 6; ++j) C(i, c0 + j) = r[j - 1];
    }
  }
}

void addMasterNodes(std::vector<int>& SET, const int* MNTERM_, const int* MMNOD_, const int& MPC,
                    const int& N) {
  const int mpc = std::max(MPC, 1);
  F1<const int> MNTERM(MNTERM_, mpc);
  F2<const int> MMNOD(MMNOD_, mpc, kTerms);
  for (int t = 1; t <= MNTERM(N); ++t) {
    const int m = MMNOD(N, t);
    // generate writes the terms master by master, so equal nodes are usually neighbours and this
    // test saves the search. The set is not cleared here: the caller collects several equations in
    // it.
    if (t > 1 && m == MMNOD(N, t - 1)) continue;
    if (std::find(SET.begin(), SET.end(), m) != SET.end()) continue;
    SET.push_back(m);
  }
}

// The order of the three passes matters. Full slaves are marked first so that numbering skips
// them; partial slaves are marked last, or they would lose their reduced number. With 5 nodes,
// node 2 full and node 4 partial, IREDN is 1, 0, 2, 3, 4 and ISLVX is 0, 1, 0, 2, 0.
void slaveNodeMaps(const int& NSN, const int& NSLF, const int& NSLP, const int* SMNF_,
                   const int* SMNP_, int* IREDN_, int* ISLVX_) {
  F1<const int> SMNF(SMNF_), SMNP(SMNP_);
  F1<int> IREDN(IREDN_, NSN), ISLVX(ISLVX_, NSN);
  for (int n = 1; n <= NSN; ++n) IREDN(n) = ISLVX(n) = 0;
  for (int r = 1; r <= NSLF; ++r) ISLVX(SMNF(r)) = r;
  int red = 0;
  for (int n = 1; n <= NSN; ++n)
    if (ISLVX(n) == 0) IREDN(n) = ++red;
  for (int r = 1; r <= NSLP; ++r) ISLVX(SMNP(r)) = NSLF + r;
}

// ID must arrive with 1 at the fixed freedoms, since the marking step tests for it before
// overwriting. RFAC, ROFF and RPNT are used for shell records only.
void MPCINP(const int& /*IDUM*/, const int& IINP, const int& NSN, const int& NSF, const int& NLA,
            const int& MPC, const int& NREC, int& NMPC, const int& KMODEL, const int& NSNMAX,
            const int* NODEXT_, int* LINV_, int* ID_, int* MSLNOD_, int* MSLDOF_,
            double* MPCCON_, int* MNTERM_, int* MMNOD_, int* MMDOF_, double* MCOEF_,
            int* SMNF_, int* SMCF_, int* SMMF_, int* SMNP_, int* SMCP_, int* SMMP_,
            int* IREDN_, int* ISLVX_, const double* XY_, const int* IDSET_,
            const double* DIRCOS_, int* RSLV_, int* RMST_, double* ROFF_, double* RPNT_,
            double* RFAC_) {
  EngineState& E = engineState();
  MpcptrBlock& Q = E.MPCPTR;
  int& LINECT = E.SOLOPT.LINECT;
  const bool shell = KMODEL <= 2;
  const int ndofs = shell ? 6 : 3, nmas = shell ? 3 : 4;
  // Keeps the leading dimension of the two-dimensional tables at 1 or more when there are no
  // equations.
  const int mpc = std::max(MPC, 1);

  F1<const int> NODEXT(NODEXT_, NSN);
  F1<int> LINV(LINV_, NSNMAX);
  F2<int> ID(ID_, NSF, NSN);
  F1<int> MSLNOD(MSLNOD_, mpc), MSLDOF(MSLDOF_, mpc), MNTERM(MNTERM_, mpc);
  F1<double> MPCCON(MPCCON_, mpc);
  F2<int> MMNOD(MMNOD_, mpc, kTerms), MMDOF(MMDOF_, mpc, kTerms);
  F2<double> MCOEF(MCOEF_, mpc, kTerms);
  F1<int> SMNF(SMNF_, mpc), SMCF(SMCF_, mpc), SMNP(SMNP_, mpc), SMCP(SMCP_, mpc);
  F2<int> SMMF(SMMF_, mpc, kTerms), SMMP(SMMP_, mpc, kTerms);
  F1<const double> XY(XY_, 3 * int64_t{NSN});
  F1<const int> IDSET(IDSET_);
  F2<const double> DIRCOS(DIRCOS_, 9);
  const int nrec = std::max(NREC, 0);
  F1<int> RSLV(RSLV_, nrec);
  F2<int> RMST(RMST_, std::max(nrec, 1), nmas);

  // Every record holds the equations of one slave node.
  if (MPC % ndofs != 0)
    refuseInput(1, "CONSTRAINT RECORDS",
                "MPC = " + str(MPC) + " IS NOT A MULTIPLE OF THE " + str(ndofs) +
                    " EQUATIONS OF A RECORD");

  // Set-up.
  for (int k = 1; k <= MPC; ++k) {
    MSLNOD(k) = MSLDOF(k) = MNTERM(k) = 0;
    MPCCON(k) = 0.0;
    for (int t = 1; t <= kTerms; ++t) {
      MMNOD(k, t) = MMDOF(k, t) = 0;
      MCOEF(k, t) = 0.0;
    }
  }
  // Inverse of NODEXT: external number to internal index. A zero left here means that no node has
  // that number, which the record check below relies on.
  for (int n = 1; n <= NSNMAX; ++n) LINV(n) = 0;
  for (int i = 1; i <= NSN; ++i) {
    const int ext = NODEXT(i);
    if (ext >= 1 && ext <= NSNMAX) LINV(ext) = i;
  }
  NMPC = 0;

  // Record that tied each internal node, 0 for none.
  std::vector<int> slaveRecord(static_cast<size_t>(NSN) + 1, 0);
  const double drop = shell ? static_cast<double>(1.0e-10f) : kSolidDrop;
  // The equations of one record from its coefficients W (ndofs x nmas ndofs: row d = slave
  // freedom d, column block k = master k) and the translation constants V.
  double W_[6 * 18] = {}, V_[6] = {};
  // Appends at most ndofs rows at NMPC + 1 onwards. NMPC advances only when a row has kept a term,
  // so a freedom whose coefficients are all dropped gets no equation and no mark in ID, and its
  // node ends up as a partial slave.
  const auto generate = [&](int slave, const int* node) {
    F2<const double> W(W_, ndofs, nmas * ndofs);
    F1<const double> V(V_, 6);
    for (int d = 1; d <= ndofs; ++d) {
      const int n = NMPC + 1;
      int t = 0;
      for (int c = 1; c <= nmas * ndofs; ++c) {
        if (!(std::abs(W(d, c)) > drop)) continue;
        ++t;
        // Column to master and freedom: in a shell record column 8 is master 2, freedom 2; in a
        // solid one it is master 3, freedom 2.
        const int k = (c - 1) / ndofs + 1;
        MMNOD(n, t) = node[k];
        MMDOF(n, t) = c - ndofs * (k - 1);
        MCOEF(n, t) = W(d, c);
      }
      if (t == 0) continue;
      MSLNOD(n) = slave;
      MSLDOF(n) = d;
      MNTERM(n) = t;
      // Only translations carry a constant. Solid records never write V_, so theirs is zero.
      MPCCON(n) = d <= 3 ? V(d) : 0.0;
      NMPC = n;
    }
  };
  for (int i = 1; i <= nrec; ++i) {
    // The cards.
    int lab[5] = {};
    if (shell) {
      double f = 0.0, t = 0.0, x[3] = {};
      ++LINECT;
      readInputRecord(kName, kItem, IINP, "(4I10,E20.14)", lab[0], lab[1], lab[2], lab[3], f);
      ++LINECT;
      readInputRecord(kName, kItem, IINP, "(4E20.14)", t, x[0], x[1], x[2]);
      F1<double>(RFAC_, nrec)(i) = f;
      F1<double>(ROFF_, nrec)(i) = t;
      for (int d = 1; d <= 3; ++d) F1<double>(RPNT_, 3 * int64_t{nrec})(3 * (i - 1) + d) = x[d - 1];
    } else {
      ++LINECT;
      readInputRecord(kName, kItem, IINP, "(5I10)", lab[0], lab[1], lab[2], lab[3], lab[4]);
    }

    // Internal indices.
    int node[5] = {};
    for (int k = 0; k <= nmas; ++k) {
      const int n = lab[k];
      const std::string role = k == 0 ? "SLAVE NODE" : "MASTER NODE " + str(k);
      // The range test must come first, because n indexes LINV next.
      if (n < 1 || n > NSNMAX)
        refuseInput(2, recordText(i),
                    role + " " + str(n) + " OUTSIDE THE NODE NUMBERS 1 .. " + str(NSNMAX));
      if (LINV(n) == 0) refuseInput(2, recordText(i), role + " " + str(n) + " IS NO NODE");
      node[k] = LINV(n);
    }
    const int slave = node[0];
    // A node tied to an element of its own (meshes sharing the node at an interface) follows
    // that element already: the record ties nothing.
    if (std::find(node + 1, node + 1 + nmas, slave) != node + 1 + nmas) continue;
    // A record skipped just above never claims its slave, so another record may still tie that
    // node.
    if (slaveRecord[slave] != 0)
      refuseInput(1, recordText(i),
                  "SLAVE NODE " + str(lab[0]) + " IS ALREADY TIED BY CONSTRAINT RECORD " +
                      str(slaveRecord[slave]));
    slaveRecord[slave] = i;
    RSLV(i) = slave;
    for (int k = 1; k <= nmas; ++k) RMST(i, k) = node[k];

    const auto xyz = [&](int n) {
      // XY holds all x values, then all y, then all z; the 64-bit offsets keep 2 NSN from
      // overflowing.
      return Vec3{XY(n), XY(int64_t{NSN} + n), XY(2 * int64_t{NSN} + n)};
    };
    if (shell) {
      // Shell: the interpolation on the master triangle at the record point.
      double xm_[9];
      F2<double> XM(xm_, 3, 3);
      for (int k = 1; k <= 3; ++k) {
        const Vec3 x = xyz(node[k]);
        for (int e = 1; e <= 3; ++e) XM(e, k) = x[e - 1];
      }
      const double* xp = &F1<double>(RPNT_, 3 * int64_t{nrec})(3 * (i - 1) + 1);
      int ierr = 0;
      SHLMPC(xm_, xp, F1<double>(RFAC_, nrec)(i), F1<double>(ROFF_, nrec)(i), W_, V_, ierr);
      if (ierr == 1)
        refuseInput(1, recordText(i),
                    "MASTER TRIANGLE " + str(lab[1]) + " " + str(lab[2]) + " " + str(lab[3]) +
                        " HAS NO AREA");
      if (ierr != 0) {
        const float values[4] = {static_cast<float>(i), static_cast<float>(lab[1]),
                                 static_cast<float>(lab[2]), static_cast<float>(lab[3])};
        int none = 0;
        MSGPUT(kMsgSingularShell, 1, none, " ", 4, values);
        STPRUN(" STOP ");
      }
      if (NLA > 0) {
        const int unused = 0;
        // The axes go in before generate, so that dropping small terms works on the final
        // coefficients.
        MPCSKW(W_, slave, node[1], node[2], node[3], unused, unused, unused, IDSET_, DIRCOS_, V_);
      }
      generate(slave, node);
      continue;
    }

    // Solid: volume coordinates of the slave in the master tetrahedron, B = [L1 I .. L4 I].
    Vec3 p[5];
    for (int k = 0; k <= 4; ++k) p[k] = xyz(node[k]);
    const double v = volume6(p[1], p[2], p[3], p[4]);
    double L[5] = {};
    bool ok = v != 0.0 && std::isfinite(v);
    for (int k = 1; k <= 4 && ok; ++k) {
      Vec3 q[5] = {p[0], p[1], p[2], p[3], p[4]};
      // Putting the slave in place of vertex k gives the volume opposite that vertex, and the
      // ratio to v is its coordinate. For vertices (0,0,0), (1,0,0), (0,1,0), (0,0,1) and slave
      // (0.5, 0.25, 0) the values are 0.25, 0.5, 0.25 and 0; the last term is then dropped.
      q[k] = p[0];
      L[k] = volume6(q[1], q[2], q[3], q[4]) / v;
      ok = std::isfinite(L[k]);
    }
    if (!ok)
      refuseInput(1, recordText(i),
                  "MASTER TETRAHEDRON " + str(lab[1]) + " " + str(lab[2]) + " " + str(lab[3]) +
                      " " + str(lab[4]) + " HAS NO VOLUME");
    F2<double> B(W_, 3, 12);
    // Component r of local axis c at node n, or the unit matrix for a node without a set.
    const auto axes = [&](int n, int r, int c) {
      const int set = IDSET(n);
      return set > 0 ? DIRCOS(r + 3 * (c - 1), set) : (r == c ? 1.0 : 0.0);
    };
    for (int k = 1; k <= 4; ++k)
      for (int d = 1; d <= 3; ++d)
        for (int e = 1; e <= 3; ++e) {
          double b = d == e ? L[k] : 0.0;
          if (NLA > 0) {
            b = 0.0;
            // Dot product of the slave's axis d with the master's axis e. If the slave's first
            // axis is global y and the master has no set, freedom 1 depends on master freedom 2
            // with the full L[k].
            for (int r = 1; r <= 3; ++r) b += axes(slave, r, d) * axes(node[k], r, e);
            b *= L[k];
          }
          B(d, 3 * (k - 1) + e) = b;
        }

    // The equations of the slave's translations.
    generate(slave, node);
  }

  // Slave marks.
  for (int n = 1; n <= NMPC; ++n) {
    int& e = ID(MSLDOF(n), MSLNOD(n));
    if (e == 1) {
      int none = 0;
      MSGPUT(kMsgFixedSlave, 1, none, " ", 0, nullptr);
      STPRUN("STOP");
    }
    // Marks are complete before the chain check starts, so a master tied by a later record is
    // found too.
    e = -n;
  }
  // A master freedom that is itself a slave would be taken as fixed: the engine does not chain
  // constraints.
  for (int n = 1; n <= NMPC; ++n)
    for (int t = 1; t <= MNTERM(n); ++t)
      if (ID(MMDOF(n, t), MMNOD(n, t)) < 0) {
        WRTMSG(" CONSTRAINT OF SLAVE NODE " + str(NODEXT(MSLNOD(n))) + ": MASTER NODE " +
               str(NODEXT(MMNOD(n, t))) + " FREEDOM " + str(MMDOF(n, t)) +
               " IS ITSELF CONSTRAINED");
        WRTMSG(" ERROR: ");
        WRTMSG(" SLAVE-MASTER NODE PROBLEM: CHECK ARRAY SMN !");
        STPRUN(" STOP ");
      }

  // The equations grouped by slave node, with the distinct master nodes of each group.
  for (int r = 1; r <= MPC; ++r) {
    SMNF(r) = SMCF(r) = SMNP(r) = SMCP(r) = 0;
    for (int t = 1; t <= kTerms; ++t) SMMF(r, t) = SMMP(r, t) = 0;
  }
  int nslf = 0, nslp = 0;
  std::vector<int> set;
  // Stores the collected masters as the next full or partial row and empties the set for the next
  // slave.
  const auto append = [&](bool full, int nodeOf) {
    int& row = full ? nslf : nslp;
    ++row;
    (full ? SMNF : SMNP)(row) = nodeOf;
    (full ? SMCF : SMCP)(row) = static_cast<int>(set.size());
    for (size_t t = 0; t < set.size() && t < kTerms; ++t)
      (full ? SMMF : SMMP)(row, static_cast<int>(t) + 1) = set[t];
    set.clear();
  };
  int count = 0;
  for (int n = 1; n <= NMPC; ++n) {
    addMasterNodes(set, MNTERM_, MMNOD_, MPC, n);
    ++count;
    // Testing n == NMPC first avoids reading a row past the last equation.
    const bool last = n == NMPC || MSLNOD(n + 1) != MSLNOD(n);
    // A slave with all its equations (6 shell, 3 solid) is full; one whose run ends earlier is
    // partial. A shell slave with 5 equations goes to SMNP.
    if (count == ndofs) {
      append(true, MSLNOD(n));
      count = 0;
    } else if (last) {
      append(false, MSLNOD(n));
    }
    if (last) count = 0;
  }

  // Node maps.
  Q.NSLF = nslf;
  Q.NSLP = nslp;
  // Partial slaves stay in the reduced system, so only full ones are subtracted, matching the
  // numbering in slaveNodeMaps.
  Q.NRED = NSN - nslf;
  Q.NSLV = nslf + nslp;
  slaveNodeMaps(NSN, nslf, nslp, SMNF_, SMNP_, IREDN_, ISLVX_);
}
