// The subroutines of the subspace iteration: starting vectors, the generalized Jacobi solution
// of the projected problem, the shift and the Sturm-sequence check of the stiffness on the
// file, and the eigenvalue clusters of the check.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "control/errmsg.h"
#include "control/randio.h"
#include "control/workarr.h"
#include "solution/skysol.h"
#include "solution/solmsg.h"
#include "solution/sspace.h"
#include "unitio/fio.h"
#include "unitio/fview.h"

namespace {

constexpr int kMsgNoMass = 200805;
constexpr int kUnits = 3;
// Diagonals of the projected B below this are taken as +-this in the quotients.
constexpr double kTinyDiagonal = 1.0e-40;
// The weight of the last stage of unit entries is 1 less this.
constexpr double kStageDrop = 0.19999999999999996;
// Cluster ratios: the upper bound lies 1 % above an eigenvalue; 0.99 in single precision.
constexpr double kAbove = 1.01;
constexpr double kBelow = static_cast<double>(0.99f);
// The smallest pivot tolerance of the check factorisation, and its pivot rule (small pivots
// replaced by STOL with their sign).
constexpr double kTinyStol = 1.0e-98;
constexpr int kSignedPivots = 2;

// A packed symmetric N x N matrix, upper triangle row by row.
struct Packed {
  double* p;
  int64_t n;
  double& operator()(int64_t i, int64_t j) const {
    if (i > j) std::swap(i, j);
    return F1<double>(p, n * (n + 1) / 2)((i - 1) * n - (i - 1) * (i - 2) / 2 + (j - i + 1));
  }
};

// B's diagonal b, or +-1e-40 (the sign of b, + for 0) when it is smaller in magnitude.
double signedTiny(double b) {
  if (std::fabs(b) >= kTinyDiagonal) return b;
  return b < 0.0 ? -kTinyDiagonal : kTinyDiagonal;
}

// The quotients A(i,i) / B(i,i) into EIGV after the test of A's diagonal.
void quotients(const Packed& A, const Packed& B, F1<double>& EIGV, int N, int KPOSD, int sweep) {
  for (int i = 1; i <= N; ++i) {
    if (A(i, i) <= 0.0 && KPOSD == 0)
      ERRMSG(54, sweep, i, A(i, i), 0.0, "JACOBI ITERATION", kUnits);
    EIGV(i) = A(i, i) / signedTiny(B(i, i));
  }
}

// The coupling measure of the pair (j, k).
double coupling(const Packed& M, int j, int k) { return M(j, k) * M(j, k) / (M(j, j) * M(k, k)); }

}  // namespace

void STARTV(const int* MAXA_, const int* NCOL_, int* INDEX, double* AA_, double* BB_, double* RE_,
            double* /*TT1*/, double* W_, const int& /*IDUM*/, const int& IOUT, const int& IUKF,
            const int& /*KEIGPR*/, const int& NWM, const int& /*NROOT*/, const int& NEQ1,
            const int& NBLOCK, const int& ISTOR, const int& LD, const int& NC, const int* ID_,
            const int& INEIG, const int& NSF, const int& NSN, const int& NWPR, const int& LIND) {
  F1<const int> MAXA(MAXA_, NEQ1), NCOL(NCOL_, NBLOCK);
  F2<const int> ID(ID_, NSF, NSN);
  F2<double> RE(RE_, LD, NC);
  const bool diagonal = NWM == LD;
  F1<const double> AA(AA_, ISTOR), BB(BB_, diagonal ? LD : ISTOR);
  // The ratios are needed only for the unit vectors; with one vector TT has no second column.
  const bool ratios = NC >= 2;
  F1<double> W(W_, ratios ? LD : 0);
  const int nw = clampWord(int64_t{ISTOR} * NWPR);

  // 1. and 2.
  if (diagonal) RANDRD(BB_, INDEX, IUKF, IOUT, 2 * NBLOCK + 1, clampWord(int64_t{NWM} * NWPR), LIND);
  int npiv = 0;
  for (int j = 1, f = 1; j <= NBLOCK; f += NCOL(j), ++j) {
    RANDRD(AA_, INDEX, IUKF, IOUT, NBLOCK + j, nw, LIND);
    if (!diagonal) RANDRD(BB_, INDEX, IUKF, IOUT, 2 * NBLOCK + j, nw, LIND);
    const int base = MAXA(f) - 1;
    for (int n = f; n < f + NCOL(j); ++n) {
      const double b = diagonal ? BB(n) : BB(MAXA(n) - base);
      const double k = AA(MAXA(n) - base);
      RE(n, 1) = b;
      // A zero stiffness diagonal ranks first.
      if (ratios) W(n) = k != 0.0 ? b / k : (b != 0.0 ? std::copysign(HUGE_VAL, b) : 0.0);
      if (b > 0.0) ++npiv;
    }
  }

  // 3. and 4.
  if (npiv < NC && diagonal)
    ERRMSG(53, NC, npiv, 0.0, 0.0, "SUBSPACE ITERATION VECTORS", kUnits);
  if (npiv == 0) {
    solutionMessage(kMsgNoMass);
    ERRMSG(71, 0, 0, 0.0, 0.0, "SUBSPACE ITERATION VECTORS", kUnits);
  }
  if (!ratios) return;

  // 5. Unit entries for the vectors 2 .. NC.
  const int nd = NSN / NC;
  const int stages = NC * NC <= LD && std::abs(INEIG) >= 2 ? NC : 1;
  const int nfs = NSF >= 6 && std::abs(INEIG) >= 3 ? 3 : NSF;
  for (int r = 1; r <= stages; ++r) {
    const double weight =
        stages == 1 ? 1.0 : 1.0 - (static_cast<double>(r - 1) / (stages - 1)) * kStageDrop;
    for (int J = 2; J <= NC; ++J) {
      const int L = NSN - nd * (J - 1);
      double best = 0.0;
      int e = 0;
      for (int node = 1; node <= L; ++node)
        for (int k = 1; k <= nfs; ++k) {
          const int q = ID(k, node);
          if (q > 0 && std::fabs(W(q)) >= best) {
            best = std::fabs(W(q));
            e = q;
          }
        }
      for (int node = std::max(L, 1); node <= NSN; ++node)
        for (int k = 1; k <= nfs; ++k) {
          const int q = ID(k, node);
          if (q > 0 && std::fabs(W(q)) > best) {
            best = std::fabs(W(q));
            e = q;
          }
        }
      if (e == 0) continue;
      W(e) = 0.0;
      RE(e, J) = weight;
    }
  }
}

void GJACOB(double* A_, double* B_, double* VEC_, double* EIGV_, double* W_, const double& RTOL,
            const int& NSMAX, const int& /*IOUT*/, const int& /*KEIGPR*/, const int& KPOSD,
            const int& /*NNC*/, const int& N) {
  const Packed A{A_, N}, B{B_, N};
  F2<double> X(VEC_, N, N);
  F1<double> EIGV(EIGV_, N), W(W_, N);

  // 1. and 2.
  quotients(A, B, EIGV, N, KPOSD, 0);
  for (int i = 1; i <= N; ++i) W(i) = EIGV(i);
  for (int j = 1; j <= N; ++j)
    for (int i = 1; i <= N; ++i) X(i, j) = i == j ? 1.0 : 0.0;
  if (N == 1) return;

  for (int sweep = 1; sweep <= NSMAX; ++sweep) {
    // 3. and 4.
    const double t = std::pow(0.01, sweep), t2 = t * t;
    for (int j = 1; j <= N - 1; ++j)
      for (int k = j + 1; k <= N; ++k) {
        if (!(coupling(A, j, k) >= t2 || coupling(B, j, k) >= t2)) continue;
        const double akk = A(k, k) * B(j, k) - B(k, k) * A(j, k);
        const double ajj = A(j, j) * B(j, k) - B(j, j) * A(j, k);
        const double ab = A(j, j) * B(k, k) - A(k, k) * B(j, j);
        const double check = (ab * ab + 4.0 * akk * ajj) / 4.0;
        if (check < 0.0) ERRMSG(55, sweep, 0, check, 0.0, "JACOBI ITERATION", kUnits);
        const double root = std::sqrt(check);
        const double d1 = ab / 2.0 + root, d2 = ab / 2.0 - root;
        const double den = std::fabs(d2) > std::fabs(d1) ? d2 : d1;
        double ca = 0.0, cg = 0.0;
        if (std::fabs(den) >= kTinyDiagonal) {
          ca = akk / den;
          cg = -ajj / den;
        } else {
          cg = -A(j, k) / A(k, k);
        }
        for (int i = 1; i <= N; ++i) {
          if (i == j || i == k) continue;
          const double aj = A(i, j), bj = B(i, j), ak = A(i, k), bk = B(i, k);
          A(i, j) = aj + cg * ak;
          B(i, j) = bj + cg * bk;
          A(i, k) = ak + ca * aj;
          B(i, k) = bk + ca * bj;
        }
        const double ak = A(k, k), bk = B(k, k);
        A(k, k) = ak + 2.0 * ca * A(j, k) + ca * ca * A(j, j);
        B(k, k) = bk + 2.0 * ca * B(j, k) + ca * ca * B(j, j);
        A(j, j) = A(j, j) + 2.0 * cg * A(j, k) + cg * cg * ak;
        B(j, j) = B(j, j) + 2.0 * cg * B(j, k) + cg * cg * bk;
        A(j, k) = 0.0;
        B(j, k) = 0.0;
        for (int i = 1; i <= N; ++i) {
          const double xj = X(i, j), xk = X(i, k);
          X(i, j) = xj + cg * xk;
          X(i, k) = xk + ca * xj;
        }
      }

    // 5.
    quotients(A, B, EIGV, N, KPOSD, sweep);
    bool converged = true;
    for (int i = 1; i <= N && converged; ++i)
      converged = std::fabs((EIGV(i) - W(i)) / W(i)) <= RTOL;
    const double r2 = RTOL * RTOL;
    for (int j = 1; j <= N - 1 && converged; ++j)
      for (int k = j + 1; k <= N && converged; ++k)
        converged = coupling(A, j, k) < r2 && coupling(B, j, k) < r2;
    if (converged) break;
    for (int i = 1; i <= N; ++i) W(i) = EIGV(i);
  }

  // 6. B-normalised vectors (a vanishing B diagonal taken as in the quotients).
  for (int j = 1; j <= N; ++j) {
    const double s = std::sqrt(std::fabs(signedTiny(B(j, j))));
    for (int i = 1; i <= N; ++i) X(i, j) /= s;
  }
}

void STURMC(const int* NODEXT, const int* ID, const int* MAXA_, const int* NCOL_, const int* NCOP,
            int* INDEX, double* DD_, double* AA_, double* BB_, const int& NSN, const int& NSF,
            const double& S, const int& NEXPECT, const int& ICHECK, const int& /*IDUM*/,
            const int& IOUT, const int& IUKF, const int& NWM, double& STOL, const int& KPASS,
            const int& NWPR, const int& NEQ1, const int& NBLOCK, const int& LD,
            const int& ISTOR, int* KFILST_) {
  const int LIND = engineState().IOUNIT.LINDKF;
  F1<const int> MAXA(MAXA_, NEQ1), NCOL(NCOL_, NBLOCK);
  const bool diagonal = NWM == LD;
  F1<double> AA(AA_, ISTOR), BB(BB_, diagonal ? LD : ISTOR);
  const int nw = clampWord(int64_t{ISTOR} * NWPR);

  // K + S B on the file.
  if (diagonal) RANDRD(BB_, INDEX, IUKF, IOUT, 2 * NBLOCK + 1, clampWord(int64_t{NWM} * NWPR), LIND);
  for (int j = 1, f = 1; j <= NBLOCK; f += NCOL(j), ++j) {
    RANDRD(AA_, INDEX, IUKF, IOUT, NBLOCK + j, nw, LIND);
    if (diagonal) {
      const int base = MAXA(f) - 1;
      for (int n = f; n < f + NCOL(j); ++n) AA(MAXA(n) - base) += S * BB(n);
    } else {
      RANDRD(BB_, INDEX, IUKF, IOUT, 2 * NBLOCK + j, nw, LIND);
      for (int m = 1; m <= ISTOR; ++m) AA(m) += S * BB(m);
    }
    RANDWR(AA_, INDEX, IUKF, IOUT, NBLOCK + j, nw, LIND);
  }
  if (ICHECK == 0) return;

  // The check: factorise the shifted matrix and count its negative pivots.
  F1<int> KFILST(KFILST_, 3);
  KFILST(2) = kFalse;
  if (STOL < kTinyStol) STOL = kTinyStol;
  int nfact = 0, negpv = 0;
  double detk = 0.0, detlog = 0.0, tfac = 0.0;
  const int IOFFA = NBLOCK, IOFFF = 0, KSTEP = 1, IWRITE = kTrue;
  SKYFAC(NODEXT, ID, MAXA_, NCOL_, NCOP, INDEX, DD_, AA_, BB_, NSN, NSF, IOFFA, IOFFF, LD, NEQ1,
         NBLOCK, ISTOR, STOL, nfact, kSignedPivots, detk, detlog, negpv, KSTEP, IOUT, IUKF, tfac,
         KPASS, NWPR, LIND, KFILST_, IWRITE);
  F1<const double> DD(DD_, LD);
  int count = 0;
  for (int n = 1; n <= LD; ++n)
    if (DD(n) < 0.0) ++count;
  unitio::WRITE(IOUT,
                "(///22X,'CHECK IF NO EIGENVALUES ARE MISSING'/22X,35('-')///21X,'CHECK APPLIED "
                "AT SHIFT',E18.10)",
                S);
  if (count == NEXPECT)
    unitio::WRITE(IOUT, "(23X,'WE FOUND THE LOWEST',I3,' EIGENVALUES')", count);
  else
    unitio::WRITE(IOUT, "(24X,'THERE ARE',I3,' EIGENVALUES MISSING')", count - NEXPECT);
}

void EIGCLU(const double* EIGV_, int* NEIL_, const double* RTOLV_, double* DPREV_, int* NEIV_,
            const double& EPS, const int& IOUT, const int& NROOT, double& SHIFT, int& NEXPECT,
            const int& NC, int& NEG) {
  F1<const double> EIGV(EIGV_, NC), RTOLV(RTOLV_, NC);
  F1<double> BOUND(DPREV_, NC);
  F1<int> NEIL(NEIL_, NC), NEIV(NEIV_, NC);
  // 1.
  NEG = 0;
  for (int i = 1; i <= NC; ++i)
    if (EIGV(i) < 0.0) {
      NEG = 1;
      return;
    }
  // 2. and 3.
  int nt = 0;
  for (int i = 1; i <= NC; ++i)
    if (RTOLV(i) < EPS) ++nt;
  for (int i = 1; i <= nt; ++i) NEIV(i) = 1;
  int clusters = 0;
  if (nt >= 1) {
    clusters = 1;
    for (int i = 2; i <= nt; ++i) {
      const double b = EIGV(i - 1) * kAbove;
      if (EIGV(i) * kBelow < b) {
        ++NEIV(clusters);
      } else {
        BOUND(clusters) = b;
        NEIV(++clusters) = 1;
      }
    }
    BOUND(clusters) = EIGV(nt) * kAbove;
    NEIL(1) = NEIV(1);
    for (int j = 2; j <= clusters; ++j) NEIL(j) = NEIL(j - 1) + NEIV(j);
  }
  // 4. The first cluster that holds NROOT eigenvalues; with fewer converged ones the last.
  SHIFT = 0.0;
  NEXPECT = 0;
  for (int j = 1; j <= clusters; ++j) {
    SHIFT = BOUND(j);
    NEXPECT = NEIL(j);
    if (NEIL(j) >= NROOT) break;
  }
  // 5.
  unitio::WRITE(IOUT,
                "(///29X,'EIGENVALUE CLUSTERS'/29X,19('-')//3X,'CLUSTER',5X,'UPPER BOUND',5X,'NO "
                "OF EIGENVALUES',5X,'NO LESS THAN UPPER BOUND'/3X,76('-')//)");
  static const unitio::EditList row("(6X,I2,3X,E18.12,12X,I2,20X,I2/)");
  for (int j = 1; j <= clusters; ++j) unitio::WRITE(IOUT, row, j, BOUND(j), NEIV(j), NEIL(j));
}
