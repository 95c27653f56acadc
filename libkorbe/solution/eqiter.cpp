// The equilibrium iterations of one load or time step: element pass, out-of-balance load,
// residual test, reformation and factorisation, solve, load-factor correction, update with
// composed rotations, and the correction test.
#include "solution/eqiter.h"

#include <cmath>
#include <cstdlib>
#include <limits>

#include "control/blocks.h"
#include "control/randio.h"
#include "control/runhead.h"
#include "control/vecops.h"
#include "control/workarr.h"
#include "solution/dynup.h"
#include "solution/lodstp.h"
#include "solution/mpcsteps.h"
#include "solution/rotupd.h"
#include "solution/skyasm.h"
#include "solution/solcalls.h"
#include "solution/solctx.h"
#include "solution/solhlp.h"
#include "solution/solvsys.h"
#include "solution/solwords.h"
#include "unitio/fio.h"
#include "unitio/fview.h"

namespace {

// Supports stiffer than this take no part in the residual norms (1.0E-15 in single precision).
constexpr double kSpringFree = static_cast<double>(1.0e-15f);
// The displacements of the step start count as the reference of the correction test unless
// their squared sum is below this part of the correction's (0.001 in single precision).
constexpr double kSmallTotal = static_cast<double>(0.001f);
// Divergence bounds: the residual against the first one from iterations 3 and 10, the
// correction against the step's predictor from iterations 5 and 15.
constexpr double kResidualGrowth = 1000.0, kResidualGrowthLate = 50.0;
constexpr double kCorrectionGrowth = 100.0, kCorrectionGrowthLate = 2.0;
// The record of the support rotations of step k on the post-processing file: 6 k + 9.
constexpr int kRecRotations = 9;

constexpr const char* kResidualLine = "(/' RF: kite,rho,iconv,rtio,rtol',I5,F8.5,I5,2E15.5)";
constexpr const char* kCorrectionLine = "(/' RD: kite,rho,iconv,rtio,rtol',I5,F8.5,I5,2E15.5)";

// num / den, with the quotients of IEEE arithmetic for a zero denominator (a ratio that is not
// a number passes no test).
double ratio(double num, double den) {
  if (den > 0.0) return num / den;
  return num > 0.0 ? std::numeric_limits<double>::infinity()
                   : std::numeric_limits<double>::quiet_NaN();
}

// The iteration limit: -1 at ITEMAX iterations, else 0 (go on).
int limitTest(int kite, int ITEMAX) { return kite >= ITEMAX ? -1 : 0; }

}  // namespace

void RFTEST(const int* ID_, const int* KLT_, const double* SPRING_, const double* DISLI_,
            const double* REF_, const int& NSN, const int& NSF, const int& NBS, const int& NEQ,
            const int& KITE, const double& RHO, const double& RTOL, const int& ITEMIN,
            const int& ITEMAX, const int& IUSUM, double& FN1, int& ICONV) {
  F2<const int> ID(ID_, NSF, NSN);
  F1<const int> KLT(KLT_, NSN);
  F2<const double> SPRING(SPRING_, NSF, std::max(NBS, 1));
  F1<const double> DISLI(DISLI_, NEQ), REF(REF_, NEQ);
  double num = 0.0, ref = 0.0;
  for (int n = 1; n <= NSN; ++n) {
    const int set = KLT(n);
    for (int j = 1; j <= NSF; ++j) {
      const int e = ID(j, n);
      if (e <= 0 || e > NEQ) continue;
      if (set >= 1 && set <= NBS && SPRING(j, set) > kSpringFree) continue;
      num += DISLI(e) * DISLI(e);
      ref += REF(e) * REF(e);
    }
  }
  const double FN = std::sqrt(num);
  const double rtio = ratio(FN, std::sqrt(ref) * std::fabs(RHO));
  if (KITE == 1) {
    FN1 = FN;
    ICONV = rtio < RTOL && ITEMIN <= 1 ? 1 : limitTest(KITE, ITEMAX);
  } else if (rtio < RTOL && KITE >= ITEMIN) {
    ICONV = 1;
  } else if (KITE >= 3 && FN > kResidualGrowth * FN1) {
    ICONV = -2;
  } else if (KITE >= 10 && FN > kResidualGrowthLate * FN1) {
    ICONV = -2;
  } else {
    ICONV = limitTest(KITE, ITEMAX);
  }
  unitio::WRITE(IUSUM, kResidualLine, KITE, RHO, ICONV, rtio, RTOL);
}

void RDTEST(const double* DISP, const double* DISPI, const double* DISLI, const int& NEQ,
            const int& KITE, const double& RHO, const double& RTOL, const int& ITEMIN,
            const int& ITEMAX, const double& D0, const int& IUSUM, int& ICONV) {
  double s1 = 0.0, s2 = 0.0, s3 = 0.0;
  SUMSQ2(DISP, DISP, s1, NEQ);
  VECPRS(DISPI, DISPI, s2, NEQ);
  VECPRS(DISLI, DISLI, s3, NEQ);
  const double ref = s1 < kSmallTotal * s3 ? s2 : s1;
  const double DN = std::sqrt(s3);
  const double rtio = ratio(DN, std::sqrt(ref));
  if (rtio < RTOL && KITE >= ITEMIN) ICONV = 1;
  else if (KITE >= 5 && DN > kCorrectionGrowth * D0) ICONV = -2;
  else if (KITE >= 15 && DN > kCorrectionGrowthLate * D0) ICONV = -2;
  else ICONV = limitTest(KITE, ITEMAX);
  unitio::WRITE(IUSUM, kCorrectionLine, KITE, RHO, ICONV, rtio, RTOL);
}

namespace {

class Iterations : private SolutionContext {
 public:
  Iterations(double& DRHO, const int& KSTRA, int& NREF, int& NITE, const int& KFIRST,
             int* KFILST, const int* KFLAG, int& KREAD, const int& LEVOUT, double& ARCL2,
             const int& MTOT, int32_t* IA, double* A, int& NTHRD, double* AK, double* SMZ,
             double* SSZ)
      : SolutionContext(MTOT, IA, A), DRHO_(DRHO), KSTRA_(KSTRA), NREF_(NREF), NITE_(NITE),
        KFIRST_(KFIRST), KFILST_(KFILST), KFLAG_(KFLAG), KREAD_(KREAD), LEVOUT_(LEVOUT),
        ARCL2_(ARCL2), NTHRD_(NTHRD), AK_(AK), SMZ_(SMZ), SSZ_(SSZ) {}

  void run() {
    entry();
    double t0 = 0.0;
    CPUTIM(t0);
    int& iconv = W_.iconv;
    while (iconv == 0) {
      const int kite = ++NITE_;
      reformationSwitch(kite);
      elementPass();
      outOfBalance();
      if (D_.IDYN == 0 && (S_.INCIS == 0 || S_.INCIS == 1)) {
        residualTest(kite);
        if (iconv != 0) break;
      }
      addTime(t0);
      correction();
      CPUTIM(t0);
      VECADD(DISPI_, DISLI_, DISPI_, NEQ());
      if (largeRotations()) {
        ROTUPD(ID_, DISP_, DISPI_, DISLI_, NEQ(), M_.NSN, M_.NSF);
        ROTACC(ID_, KLT_, SPRING_, ROTS_, DISLI_, NEQ(), M_.NSN, M_.NROTN, M_.NBS, M_.NSF);
      }
      // No usable arc-length root: the step is retaken, without the correction test.
      if (iconv == -3) break;
      iconv = 0;
      correctionTest(kite);
    }
    exit(t0);
  }

 private:
  bool largeRotations() const { return S_.NLT > 1 && M_.KMODEL != 3 && M_.KMODEL != 4; }

  void entry() {
    equationCounts();
    E_.KPSTAT.KPASS = 2;
    E_.KPSTAT.KNEWLD = 1;
    IOFFF_ = D_.IDYN <= 0 && V_.IEIG <= 0 ? M_.NBLOCK : 0;
    // The write flag of the factorisation: the step-pass record as it stands at entry.
    IWRITE_ = KFLAG_[1];

    sharedSlices(NEQ());
    // The coupling block, or with one block the mass matrix of a dynamic step.
    if (M_.NSOLVE <= 0) couplingBlock(D_.IMASS > 0);

    // The predictor's rotations composed rather than added (DISLI the predictor, DISPI its
    // copy).
    if (largeRotations()) ROTUPD(ID_, DISP_, DISPI_, DISLI_, NEQ(), M_.NSN, M_.NSF);
    double s = 0.0;
    VECPRS(DISPI_, DISPI_, s, NEQ());
    D0_ = std::sqrt(s);
  }

  // NOMAT1: 0 re-forms the matrix in this iteration. Strategy 1 keeps the predictor's matrix,
  // 2 re-forms once, 3 and 4 in every iteration; the iterative solvers always re-form.
  void reformationSwitch(int kite) {
    int& NOMAT1 = E_.KPSTAT.NOMAT1;
    if (M_.NSOLVE >= 2) NOMAT1 = 0;
    else if (KSTRA_ == 2) NOMAT1 = kite == 1 ? 0 : 1;
    else NOMAT1 = KSTRA_ < 3 ? 1 : 0;
  }

  void elementPass() {
    ZEROD(RE_, NEQ());
    const int NEQ1 = NEQ() + 1;
    SOLHLP(ID_, KLT_, SPRING_, LEST_, RFAC_, RE_, DISPI_, DISP_, DEFINI_, MAXA_, TCURVE_, ROTS_,
           S_.ITOPT, M_.NSN, M_.NBS, M_.NSF, M_.NEG, NEQ(), M_.NBLOCK, M_.NWM, M_.ISTOR, D_.IMASS,
           S_.NSTEP, W_.iconv, S_.NLT, S_.KSTEP, Q_.NWDBL, S_.RLAST, S_.RHOMAX, DRHO_, S_.INCIS,
           S_.NPRIN, S_.NSAVWA, KFILST_, KFLAG_, NEQ1, NITE_, KFIRST_, D_.IDYN, D_.TCUR, LEVOUT_,
           MTOT_, IA_, A_, NTHRD_, AK_, SMZ_, SSZ_);
  }

  // DISLI := the out-of-balance load: the element equilibrium loads plus the external load at
  // the current level. With constraints a static one is condensed at once, so that the
  // residual test sees the loads the condensed system balances (before condensation the slave
  // entries hold the constraint forces); a dynamic one after its inertia terms.
  void outOfBalance() {
    if (D_.IDYN == 0) {
      VECADF(RE_, REXT_, DISLI_, S_.RLAST, NEQ());
      if (M_.MPC >= 1) mpcCondenseRhs(DISLI_, SMZ_, SSZ_, IA_, A_);
    } else {
      VECADD(RE_, REXT_, DISLI_, NEQ());
      if (S_.INCIS == 1) VECADD(R_, REXT_, R_, NEQ());
    }
  }

  // The residual test: the norm of the out-of-balance load over the free equations (those of
  // stiff supports left out) against the external load (INCIS 0) or the reference load
  // (INCIS 1) at the current level.
  void residualTest(int kite) {
    RFTEST(ID_, KLT_, SPRING_, DISLI_, S_.INCIS == 1 ? R_ : REXT_, M_.NSN, M_.NSF, M_.NBS, NEQ(),
           kite, S_.RLAST, S_.RTOL, S_.ITEMIN, S_.ITEMAX, E_.IOUNIT.IUSUM, F1_, W_.iconv);
  }

  // Re-formation and factorisation when NOMAT1 is 0, the solve for the correction and, under
  // displacement, automatic or arc-length control, the solve for the reference load and the
  // load-factor corrector.
  void correction() {
    KpstatBlock& K = E_.KPSTAT;
    const int NSOLVE = M_.NSOLVE, MPC = M_.MPC;
    const bool reform = K.NOMAT1 == 0;
    if (reform) {
      ++NREF_;
      if (NSOLVE == 0) {
        const IounitBlock& U = E_.IOUNIT;
        const int NEQ1 = NEQ() + 1, unused = 0, LMASS = E_.POINTR.LRE;
        ASMBLK(LEST_, MAXA_, NCOL_, AK_, M_.NSN, M_.NEG, M_.NBS, M_.NSF, U.IUOUT, U.IUKF, U.IUKE,
               U.IUEL, NEQ(), NEQ1, M_.NBLOCK, M_.ISTOR, D_.IMASS, D_.IMASSN, K.KPASS,
               E_.TIMES(13), Q_.NWDBL, KFILST_, KFLAG_[0], LMASS, unused, IA_, A_);
      }
      if (MPC >= 1) mpcCondenseMatrix(NSOLVE, AK_, SMZ_, SSZ_, IA_, A_);
    }
    if (D_.IDYN >= 2) dynamics(reform);
    if (D_.IDYN != 0 && MPC >= 1) mpcCondenseRhs(DISLI_, SMZ_, SSZ_, IA_, A_);

    SystemSolver system(IA_, MTOT_, AK_, NEQS_, NTHRD_);
    if (reform) system.factorise(KFILST_, IOFFF_, IWRITE_);
    system.solve(DISLI_, KFILST_, IOFFF_);
    if (MPC >= 1) mpcRecoverSlaves(DISLI_, IA_, A_);

    if (S_.ITOPT != 1) {
      VECCPY(R_, RE_, NEQ());
      if (MPC >= 1) mpcCondenseRhs(RE_, SMZ_, SSZ_, IA_, A_);
      system.solve(RE_, KFILST_, IOFFF_);
      if (MPC >= 1) mpcRecoverSlaves(RE_, IA_, A_);
      const int mode = 2;
      LODSTP(NODEXT_, ID_, RFAC_, R_, REXT_, RE_, DISP_, DISPI_, DISLI_, VEL_, ACC_, TCURVE_,
             M_.NSN, M_.NSF, L_.NLC, L_.NTCP, M_.IDOF.data(), E_.IOUNIT.IULO, L_.INDLO.data(),
             NEQ(), S_.NSTEP, S_.LIMEQN, S_.ITOPT, S_.RLAST, S_.RHOMAX, DRHO_, W_.DETK, ARCL2_,
             W_.NEGPV, S_.INCIS, S_.NLT, S_.LIMEQ1, S_.LIMEQ2, S_.KSTEP, NITE_, Q_.NWDBL,
             W_.iconv, mode);
    }
  }

  // The inertia and damping terms of the current iterate; with re-formation the effective
  // matrix of the stored stiffness, mass and damping blocks.
  void dynamics(bool reform) {
    const IounitBlock& U = E_.IOUNIT;
    const TintegBlock& T = E_.TINTEG;
    const int unused = 0;
    if (M_.NSOLVE >= 1) {
      const PointrBlock& P = E_.POINTR;
      const int* IA = w_.ints(P.LIA, int64_t{NEQS_} + 1);
      const int* JA = w_.ints(P.LIAC, M_.NNZ);
      const double* AM = sparseMass().data();
      DYNSPF(IA, JA, AK_, AM, RE_, DISPI_, DISLI_, VEL_, ACC_, NEQ(), NEQS_, D_.IDAMP, D_.ADAMP,
             D_.BDAMP, T.A(1), T.A(2), T.A(3), T.A(4), T.A(5), T.A(6), Q_.NWDBL);
      if (!reform) return;
      static constexpr int kRecDampers = 4;
      if (D_.IDAMPN > 0)
        RANDRD(RE_, L_.INDLO.data(), U.IULO, U.IUOUT, 3 * L_.NLC + kRecDampers,
               NEQ() * Q_.NWDBL, U.LINDLO);
      DYNSP1(IA, RE_, AK_, AM, NEQS_, D_.IMASS, D_.IDAMPN, D_.IDAMP, D_.ADAMP, D_.BDAMP, T.A(1),
             T.A(2));
      return;
    }
    DYNEFF(MAXA_, NCOL_, INDEX_, AK_, BB_, RE_, DISPI_, DISLI_, VEL_, ACC_, U.IUOUT, U.IUKF,
           NEQ(), unused, unused, M_.NBLOCK, M_.NWK, M_.NWM, M_.ISTOR, D_.IDAMP, D_.ADAMP,
           D_.BDAMP, T.A(1), T.A(2), T.A(3), T.A(4), T.A(5), T.A(6), Q_.NWDBL, U.LINDKF,
           KREAD_);
    if (!reform) return;
    static constexpr int kRecDampers = 4;
    if (D_.IDAMPN > 0)
      RANDRD(RE_, L_.INDLO.data(), U.IULO, U.IUOUT, 3 * L_.NLC + kRecDampers,
             NEQ() * Q_.NWDBL, U.LINDLO);
    solutionCalls().dynup1(MAXA_, NCOL_, INDEX_, RE_, AK_, BB_, U.IUOUT, U.IUKF, NEQ(), unused,
                           unused, M_.NBLOCK, M_.ISTOR, D_.IMASS, D_.IDAMPN, D_.IDAMP, D_.ADAMP,
                           D_.BDAMP, T.A(1), T.A(2), Q_.NWDBL, U.LINDKF);
  }

  // The correction test: the norm of the correction against twice the norm of the
  // displacements at the step start (the sum of (DISP + DISP)^2 is four times their squared
  // norm), or against the step's increment so far when those are small.
  void correctionTest(int kite) {
    RDTEST(DISP_, DISPI_, DISLI_, NEQ(), kite, S_.RLAST, S_.RTOL, S_.ITEMIN, S_.ITEMAX, D0_,
           E_.IOUNIT.IUSUM, W_.iconv);
  }


  void addTime(double& t0) {
    double t1 = 0.0;
    CPUTIM(t1);
    E_.TIMES(16) += t1 - t0;
    t0 = t1;
  }

  void exit(double& t0) {
    if (S_.NLT > 1 && M_.NROTN > 0) {
      const IounitBlock& U = E_.IOUNIT;
      const int record = 6 * S_.KSTEP + kRecRotations;
      RANDWR(ROTS_, INDPP_, U.IUPO, U.IUOUT, record, 3 * M_.NROTN * Q_.NWDBL, U.LINDPO);
    }
    W_.NITSTP += NITE_;
    S_.NITSUM += NITE_;
    addTime(t0);
  }

  double& DRHO_;
  const int& KSTRA_;
  int& NREF_;
  int& NITE_;
  const int& KFIRST_;
  int* KFILST_;
  const int* KFLAG_;
  int& KREAD_;
  const int& LEVOUT_;
  double& ARCL2_;
  int& NTHRD_;
  double* AK_;
  double* SMZ_;
  double* SSZ_;

  int IWRITE_ = 0;
  double D0_ = 0.0, F1_ = 0.0;
};

}  // namespace

void EQITER(double& DRHO, const int& KSTRA, int& NREF, int& NITE, const int& KFIRST,
            int* KFILST, const int* KFLAG, int& KREAD, const int& LEVOUT, double& ARCL2,
            const int& MTOT, int32_t* IA, double* A, int& NTHRD, double* AK, double* SMZ,
            double* SSZ) {
  Iterations(DRHO, KSTRA, NREF, NITE, KFIRST, KFILST, KFLAG, KREAD, LEVOUT, ARCL2, MTOT, IA, A,
             NTHRD, AK, SMZ, SSZ)
      .run();
}
