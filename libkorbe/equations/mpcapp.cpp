// Constraint application: the couplings of the slaves condensed into the matrix of the
// retained equations (sparse or skyline blocks), the condensed right-hand side, and the slave
// values from the solution.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "control/blocks.h"
#include "control/msgstop.h"
#include "control/randio.h"
#include "control/workarr.h"
#include "equations/mpc.h"
#include "equations/sparsk.h"
#include "shell/msgvw.h"
#include "unitio/fview.h"

namespace {

constexpr int kTerms = 18;
constexpr int kMsgSlaveOrder = 200675;
// Couplings and constants of this magnitude or less are not carried.
constexpr double kTiny = 1.0e-30;

[[noreturn]] void searchFailed() {
  WRTMSG("ERROR IN SEARCH FOR SPARSE ADDRESS");
  STPRUN("STOP ");
}

// The constraint equations and the equation numbers of their freedoms; slaves are
// -(NMEQ + s) in ID.
class Constraints {
 public:
  Constraints(int MPC, int NC, int NSF, int NMEQ, const int* ID, const int* MSLNOD,
              const int* MSLDOF, const int* MNTERM, const int* MMNOD, const int* MMDOF,
              const double* MCOEF)
      : nc(std::max(NC, 0)),
        nmeq(NMEQ),
        id(ID, NSF),
        slnod(MSLNOD),
        sldof(MSLDOF),
        nterm(MNTERM),
        mnod(MMNOD, std::max(MPC, 1)),
        mdof(MMDOF, std::max(MPC, 1)),
        coef(MCOEF, std::max(MPC, 1)) {}

  // Slave equation number of constraint i, 0 when its slave has none.
  int slave(int i) const {
    const int e = id(sldof(i), slnod(i));
    return e < 0 && -e > nmeq ? -e - nmeq : 0;
  }
  int terms(int i) const { return std::min(nterm(i), kTerms); }
  // Equation of master term t (positive: a retained equation).
  int master(int i, int t) const { return id(mdof(i, t), mnod(i, t)); }
  double a(int i, int t) const { return coef(i, t); }

  // Stops the run unless slave t of an SS run is the slave of constraint t.
  void checkSlaveOrder(int t) const {
    if (t < 1 || t > nc || slave(t) != t) {
      int none = 0;
      MSGPUT(kMsgSlaveOrder, 1, none, " ", 0, nullptr);
      STPRUN("SEXIT");
    }
  }

  int nc, nmeq;

 private:
  F2<const int> id;
  F1<const int> slnod, sldof, nterm;
  F2<const int> mnod, mdof;
  F2<const double> coef;
};

// Positions lo..hi of run s of a zone.
struct Run {
  int64_t lo, hi;
};
Run run(const int* ISP_, int s) {
  F1<const int> ISP(ISP_);
  return {s == 1 ? 1 : int64_t{ISP(s - 1)} + 1, ISP(s)};
}

bool smEmpty(int LSMZ, const int* ISMZ) { return LSMZ == 1 && F1<const int>(ISMZ)(1) == 0; }

// A dense work vector whose touched entries are remembered, so that clearing it costs what was
// added.
class Sparse {
 public:
  Sparse(double* w, int n) : w_(w, std::max(n, 1)), mark_(static_cast<size_t>(std::max(n, 0)) + 1, 0) {
    for (int i = 1; i <= n; ++i) w_(i) = 0.0;
  }
  void add(int i, double v) {
    if (!mark_[i]) {
      mark_[i] = 1;
      used_.push_back(i);
    }
    w_(i) += v;
  }
  // The touched entries ascending, with their values; the vector is cleared after.
  template <class F>
  void drain(F f) {
    std::sort(used_.begin(), used_.end());
    for (const int i : used_) {
      f(i, w_(i));
      w_(i) = 0.0;
      mark_[i] = 0;
    }
    used_.clear();
  }

 private:
  F1<double> w_;
  std::vector<char> mark_;
  std::vector<int> used_;
};

}  // namespace

namespace {

// The zones of the slave couplings.
struct Zones {
  int LSMZ;
  const int *ISMZ, *ISMZP, *ISSZ, *ISSZP;
  const double *SMZ, *SSZ;
};

// The condensation into the columns first..last of the retained matrix: K(r,s) C and
// C^T K(s,r) from the SM zone, C^T K(s,s) C from the SS zone. ADD(row, col, v), row <= col,
// adds v to one stored coefficient; W: last - first + 1 reals of work.
template <class Add>
void condense(const Constraints& c, const Zones& z, int first, int last, double* W, Add add) {
  F1<const int> ISMZ(z.ISMZ), ISSZ(z.ISSZ);
  F1<const double> SMZ(z.SMZ), SSZ(z.SSZ);
  const auto inBlock = [&](int M) { return M >= first && M <= last; };
  if (!smEmpty(z.LSMZ, z.ISMZ)) {
    for (int i = 1; i <= c.nc; ++i) {
      const int s = c.slave(i);
      if (s <= 0) continue;
      const Run r = run(z.ISMZP, s);
      // Coefficients (M, J), M <= J, in the columns J of the block.
      for (int64_t p = r.lo; p <= r.hi; ++p) {
        const int J = ISMZ(p);
        if (J < first) continue;
        if (J > last) break;
        for (int t = 1; t <= c.terms(i); ++t) {
          const int M = c.master(i, t);
          if (M > 0 && M <= J) add(M, J, c.a(i, t) * SMZ(p));
        }
      }
      // Coefficients (J, M), J <= M, in the columns M of the block.
      for (int t = 1; t <= c.terms(i); ++t) {
        const int M = c.master(i, t);
        if (!inBlock(M)) continue;
        for (int64_t p = r.lo; p <= r.hi; ++p)
          if (ISMZ(p) <= M) add(ISMZ(p), M, c.a(i, t) * SMZ(p));
      }
    }
  }

  Sparse work(W, last - first + 1);
  for (int i = 1; i <= c.nc; ++i) {
    const int s = c.slave(i);
    if (s <= 0) continue;
    const Run r = run(z.ISSZP, s);
    for (int64_t p = r.lo; p <= r.hi; ++p) {
      const int t = ISSZ(p);
      c.checkSlaveOrder(t);
      for (int u = 1; u <= c.terms(t); ++u) {
        const int M = c.master(t, u);
        if (inBlock(M)) work.add(M - first + 1, SSZ(p) * c.a(t, u));
      }
    }
    work.drain([&](int k, double w) {
      if (!(std::abs(w) >= kTiny)) return;
      const int J = first + k - 1;
      for (int u = 1; u <= c.terms(i); ++u) {
        const int M = c.master(i, u);
        if (M > 0 && M <= J) add(M, J, c.a(i, u) * w);
      }
    });
  }
}

}  // namespace

void MPCSPA(const int& /*NSN*/, const int& NSF, const int& NMEQ, const int& /*IDUM1*/,
            const int& /*NSEQ*/, const int& MPC, const int& NC, const int* ID,
            const int& /*IDUM2*/, const int& /*NNZ*/, const int* IA_, const int* JA,
            double* AK_, const int& LSMZ, const int* ISMZ, const int* ISMZP, const double* SMZ,
            const int& /*LSSZ*/, const int* ISSZ, const int* ISSZP, const double* SSZ,
            const int* MSLNOD, const int* MSLDOF, const int* MNTERM, const int* MMNOD,
            const int* MMDOF, const double* MCOEF, double* W) {
  const Constraints c(MPC, NC, NSF, NMEQ, ID, MSLNOD, MSLDOF, MNTERM, MMNOD, MMDOF, MCOEF);
  F1<const int> IA(IA_);
  F1<double> AK(AK_);
  // Every position is searched in the row of the smaller equation.
  condense(c, {LSMZ, ISMZ, ISMZP, ISSZ, ISSZP, SMZ, SSZ}, 1, NMEQ, W,
           [&](int row, int col, double v) {
             int pos = 0;
             SPSRCH(JA, IA(row), IA(row + 1) - 1, col, pos);
             AK(pos) += v;
           });
}

void mpcCondenseSkyline(const int* MAXA_, const int* NCOL_, double* AA_, const int& NSF,
                        const int& IOUT, const int& IUKF, const int& NMEQ, const int& NBLOCK,
                        const int& ISTOR, const int& MPC, const int& NC, const int& NWDBL,
                        const int* ID, const int& LSMZ, const int* ISMZ, const int* ISMZP,
                        const double* SMZ, const int* ISSZ, const int* ISSZP, const double* SSZ,
                        const int* MSLNOD, const int* MSLDOF, const int* MNTERM,
                        const int* MMNOD, const int* MMDOF, const double* MCOEF, double* W,
                        int32_t* A, int IOFF, bool WRITEONE) {
  const EngineState& E = engineState();
  const Constraints c(MPC, NC, NSF, NMEQ, ID, MSLNOD, MSLDOF, MNTERM, MMNOD, MMDOF, MCOEF);
  F1<const int> MAXA(MAXA_, int64_t{NMEQ} + 1), NCOL(NCOL_, NBLOCK);
  F1<double> AA(AA_, ISTOR);
  const bool onFile = NBLOCK > 1 || WRITEONE;
  int32_t* KFINDX = nullptr;
  if (onFile) {
    const WorkArray a(A, E.POINTR.MAMAX);
    KFINDX = a.ints(E.POINTR.LIN, E.IOUNIT.LINDKF);
  }
  const int nw = ISTOR * NWDBL;
  int last = 0;
  for (int b = 1; b <= NBLOCK; ++b) {
    const int first = last + 1;
    last += NCOL(b);
    const int64_t offset = int64_t{MAXA(first)} - 1;
    if (NBLOCK > 1) RANDRD(AA_, KFINDX, IUKF, IOUT, IOFF + b, nw, E.IOUNIT.LINDKF);
    // Coefficient (row, col) at MAXA(col) + (col - row), within the column's height.
    condense(c, {LSMZ, ISMZ, ISMZP, ISSZ, ISSZP, SMZ, SSZ}, first, last, W,
             [&](int row, int col, double v) {
               const int64_t d = col - row;
               if (d >= int64_t{MAXA(col + 1)} - MAXA(col)) searchFailed();
               AA(MAXA(col) - offset + d) += v;
             });
    if (onFile) RANDWR(AA_, KFINDX, IUKF, IOUT, IOFF + b, nw, E.IOUNIT.LINDKF);
  }
}

void MPCSKY(const int* MAXA_, const int* NCOL_, double* AA_, const int& /*NSN*/, const int& NSF,
            const int& IOUT, const int& IUKF, const int& NMEQ, const int& /*IDUM1*/,
            const int& /*NSEQ*/, const int& NBLOCK, const int& ISTOR, const int& MPC,
            const int& NC, const int& /*IDUM2*/, const int& NWDBL, const int* ID,
            const int& LSMZ, const int* ISMZ, const int* ISMZP, const double* SMZ,
            const int& /*LSSZ*/, const int* ISSZ, const int* ISSZP, const double* SSZ,
            const int* MSLNOD, const int* MSLDOF, const int* MNTERM, const int* MMNOD,
            const int* MMDOF, const double* MCOEF, double* W, const int& /*IDUM3*/,
            int32_t* A) {
  mpcCondenseSkyline(MAXA_, NCOL_, AA_, NSF, IOUT, IUKF, NMEQ, NBLOCK, ISTOR, MPC, NC, NWDBL, ID,
                     LSMZ, ISMZ, ISMZP, SMZ, ISSZ, ISSZP, SSZ, MSLNOD, MSLDOF, MNTERM, MMNOD,
                     MMDOF, MCOEF, W, A, NBLOCK, false);
}

void MPCRHS(const int& MPC, const int& NC, const int& NMEQ, const int& NSEQ,
            const int& /*IDUM1*/, const int& /*NSN*/, const int& NSF, const int* ID,
            const int* MSLNOD, const int* MSLDOF, const double* MPCCON_, const int* MNTERM,
            const int* MMNOD, const int* MMDOF, const double* MCOEF, const int& LSMZ,
            const int* ISMZ_, const int* ISMZP, const double* SMZ_, const int& /*LSSZ*/,
            const int* ISSZ_, const int* ISSZP, const double* SSZ_, double* R_, double* RS_,
            double* W1_, double* W2_) {
  const Constraints c(MPC, NC, NSF, NMEQ, ID, MSLNOD, MSLDOF, MNTERM, MMNOD, MMDOF, MCOEF);
  F1<const double> CON(MPCCON_), SMZ(SMZ_), SSZ(SSZ_);
  F1<const int> ISMZ(ISMZ_), ISSZ(ISSZ_);
  F1<double> R(R_, NMEQ), RS(RS_, NSEQ);
  F1<double> W1(W1_, NSEQ), W2(W2_, NSEQ);

  // 1. The slave loads go to their masters.
  for (int i = 1; i <= c.nc; ++i) {
    const int k = c.slave(i);
    if (k <= 0) continue;
    for (int t = 1; t <= c.terms(i); ++t) {
      const int M = c.master(i, t);
      if (M > 0) R(M) += c.a(i, t) * RS(k);
    }
  }

  // 2. to 6. The constants: R -= K(r,s) c + C^T K(s,s) c.
  bool constants = false;
  for (int i = 1; i <= c.nc && !constants; ++i) constants = std::abs(CON(i)) > kTiny;
  if (!constants) return;
  for (int k = 1; k <= NSEQ; ++k) W2(k) = 0.0;
  for (int i = 1; i <= c.nc; ++i)
    if (const int k = c.slave(i); k > 0) W2(k) = CON(i);
  if (!smEmpty(LSMZ, ISMZ_)) {
    for (int i = 1; i <= c.nc; ++i) {
      const int k = c.slave(i);
      if (k <= 0 || !(std::abs(CON(i)) >= kTiny)) continue;
      const Run r = run(ISMZP, k);
      for (int64_t p = r.lo; p <= r.hi; ++p) R(ISMZ(p)) -= CON(i) * SMZ(p);
    }
  }
  for (int k = 1; k <= NSEQ; ++k) W1(k) = 0.0;
  for (int i = 1; i <= c.nc; ++i) {
    const int k = c.slave(i);
    if (k <= 0) continue;
    const Run r = run(ISSZP, k);
    for (int64_t p = r.lo; p <= r.hi; ++p) {
      const int t = ISSZ(p);
      if (t >= 1 && t <= NSEQ && std::abs(W2(t)) >= kTiny) W1(k) += SSZ(p) * W2(t);
    }
  }
  for (int i = 1; i <= c.nc; ++i) {
    const int k = c.slave(i);
    if (k <= 0) continue;
    for (int t = 1; t <= c.terms(i); ++t) {
      const int M = c.master(i, t);
      if (M > 0) R(M) -= c.a(i, t) * W1(k);
    }
  }
}

void MPCSLV(const int& MPC, const int& NC, const int& /*NSN*/, const int& NSF, const int& NMEQ,
            const int& NTOT, const int& /*IDUM*/, const int* ID, double* X_, const int* MSLNOD,
            const int* MSLDOF, const double* MPCCON_, const int* MNTERM, const int* MMNOD,
            const int* MMDOF, const double* MCOEF) {
  const Constraints c(MPC, NC, NSF, NMEQ, ID, MSLNOD, MSLDOF, MNTERM, MMNOD, MMDOF, MCOEF);
  F1<double> X(X_, NTOT);
  F1<const double> CON(MPCCON_);
  for (int p = NMEQ + 1; p <= NTOT; ++p) X(p) = 0.0;
  for (int i = 1; i <= c.nc; ++i) {
    const int k = c.slave(i);
    if (k <= 0 || NMEQ + k > NTOT) continue;
    double sum = 0.0;
    for (int t = 1; t <= c.terms(i); ++t) {
      const int M = c.master(i, t);
      if (M > 0) sum += c.a(i, t) * X(M);
    }
    X(NMEQ + k) = sum + CON(i);
  }
}
