// The solution phase: entry, mass pass, the load-case and load-step loop with the reuse of the
// factorised stiffness and the solve by NSOLVE, the final stress pass, the eigenvalue analysis
// and the end.
#include "solution/solutn.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "control/blocks.h"
#include "control/msgstop.h"
#include "control/errmsg.h"
#include "control/gpuback.h"
#include "control/randio.h"
#include "control/runhead.h"
#include "control/vecops.h"
#include "control/workarr.h"
#include "run/rstfil.h"
#include "shell/vekmem.h"
#include "solution/lodstp.h"
#include "solution/eqaux.h"
#include "solution/mpcsteps.h"
#include "solution/progrs.h"
#include "solution/skyasm.h"
#include "solution/solcalls.h"
#include "solution/solctx.h"
#include "solution/solhlp.h"
#include "solution/solmsg.h"
#include "solution/solrep.h"
#include "solution/solvsys.h"
#include "solution/solwords.h"
#include "solution/stpout.h"
#include "unitio/fio.h"
#include "unitio/fview.h"

namespace {

constexpr int kMsgMassPass = 200530, kMsgSteps = 200540, kMsgLinearPass = 200550,
              kMsgLinearAssembly = 200560, kMsgLinearFactor = 200570, kMsgBelowMax = 200735,
              kMsgStepRepeated = 200737, kMsgNoStrategyLeft = 200736,
              kMsgStepOutOfRange = 200748;

// Attempts of one load step after which the run stops instead of repeating it again.
constexpr int kMaxStepAttempts = 100;
// The stop test's tolerance on RHOMAX (1.0e-4 in single precision).
constexpr double kLimitTol = static_cast<double>(1.0e-4f);
// The load factor of the last step of an incremental buckling run, as a part of RFAC(1).
constexpr double kBucklingPart = 0.001;
// Time steps closer than this share their integration constants.
constexpr double kSameTimeStep = 1e-14;
// Records of the load file: the nodal dampers and masses after the load cases.
constexpr int kRecDampers = 4, kRecMasses = 3;

// The load-case titles of input versions 5 and 6 on the summary file, with their messages.
struct CaseTitle {
  const char* list;
  int message;
};
constexpr CaseTitle kCaseTitles[5] = {
    {"(/1X,55('=')/1X,'Load Case 1: Total Shrinkage Effect ......'/1X,55('=')/)", 201090},
    {"(/1X,55('=')/1X,'Load Case 2: Differential Shrinkage Effect'/1X,55('=')/)", 201100},
    {"(/1X,55('=')/1X,'Load Case 3: Differential Orientation Effect'/2X,55('=')/)", 201110},
    {"(/1X,55('=')/1X,'Load Case 4: Differential Cooling Effect'/1X,55('=')/)", 201120},
    {"(/1X,55('=')/1X,'Load Case 5: Corner Effect'/1X,55('=')/)", 201125}};

constexpr SolutionCalls kDefaultCalls = {SKYFAC, SKYSOL, PRECFA, PCGSOL, PCGJAC, SOLAMG,
                                         SOLEXT, EQITER, DYNUP1, DYNUP2, DYNUP3, SSPACE};
const SolutionCalls* gCalls = &kDefaultCalls;

// A zeroed array of reals held outside the work array. Large ones (the matrix values of a big
// model) are first touched by the whole team at once, on huge pages where the system gives
// them: a serial zero fill of a few hundred MB costs more than the element pass on 8 threads.
class ZeroedReals {
 public:
  void assign(size_t n) {
    data_.reset();
    size_ = 0;
    data_.reset(new double[std::max<size_t>(n, 1)]);
    size_ = n;
    constexpr size_t kHugeBytes = size_t{4} << 20, kChunk = size_t{1} << 18;
    const size_t bytes = n * sizeof(double);
    if (bytes >= kHugeBytes) vekHugePageHint(data_.get(), bytes);
    double* p = data_.get();
    const int64_t chunks = static_cast<int64_t>((n + kChunk - 1) / kChunk);
#pragma omp parallel for schedule(static) if (chunks >= 4)
    for (int64_t c = 0; c < chunks; ++c) {
      const size_t lo = static_cast<size_t>(c) * kChunk;
      std::fill(p + lo, p + std::min(n, lo + kChunk), 0.0);
    }
  }
  double* data() { return data_.get(); }
  bool empty() const { return size_ == 0; }

 private:
  std::unique_ptr<double[]> data_;
  size_t size_ = 0;
};

// One call of the solution phase: its local words, the slices of A it works on and the
// sequence of the analysis.
class SolutionRun : private SolutionContext {
 public:
  SolutionRun(const int& MTOT, int32_t* IA, double* A)
      : SolutionContext(MTOT, IA, A) {}

  void run() {
    entry();
    for (;;) {
      if (!stepLoop()) {
        afterLoop();
        if (isTrue(W_.LCSEQ) && S_.KSTEP < bound_ && !isTrue(W_.LCBUCK)) continue;
      }
      if (eigen()) continue;
      break;
    }
    end();
  }

 private:
  // ---- entry ----

  void entry() {
    std::vector<double>().swap(sparseMass());
    NTHRD_ = 1;
    SOLREP(NTHRD_, M_.NEQ);
    heapArrays();
    CPUTIM(t0_);
    getFileStatus(KFILST_, KFILS2_);

    equationCounts();
    slices();

    // Restart or fresh start.
    if (isTrue(M_.RSTRT)) {
      if (V_.IEIG == 3 || D_.IDYN >= 2) {
        if (D_.IMASS == 0) D_.IMASS = 3;
      } else {
        D_.IMASS = 0;
      }
      M_.NWM = (V_.IEIG == 1 || (V_.IEIG == 3 && D_.IMASS < 3)) ? M_.NEQ : M_.NWK;
    } else {
      S_.KSTEP = 0;
      S_.RLAST = 0.0;
      D_.TCUR = 0.0;
      D_.TLAST = 0.0;
    }

    // Step controls.
    KFIRST_ = S_.KSTEP + 1;
    DRHO_ = S_.RLAST - S_.RPREV;
    S_.RPREV = S_.RLAST;
    if (M_.MODEX == 2) {
      M_.NLTRST = 0;
      KSTRA_ = 1;
    } else if (S_.NLT != 0) {
      KSTRA_ = S_.NIREF;
      M_.NLTRST = S_.NLT;
    } else {
      M_.MODEX = 2;
      M_.NLTRST = 0;
      KSTRA_ = 1;
    }
    const int MODEX = M_.MODEX, IDYN = D_.IDYN, NLC = L_.NLC;
    const bool lcseq = (MODEX == 2 && IDYN == 1 && S_.NSTEP >= 2) ||
                       (IDYN == 0 && NLC >= 2 && MODEX == 2);
    W_.LCSEQ = lcseq ? kTrue : kFalse;
    const bool lcbuck = lcseq && std::fabs(V_.SHIFT0) <= 1e-20 && V_.IEIG == 2 && V_.IFSS == 0;
    W_.LCBUCK = lcbuck ? kTrue : kFalse;
    bound_ = S_.NSTEP;
    if (lcseq && IDYN == 0) {
      const int old = S_.NSTEP;
      S_.NSTEP = NLC;
      bound_ = isTrue(M_.RSTRT) ? old : NLC;
      if (NLC == 0 && V_.IEIG == 3) bound_ = 0;
    }
    if (S_.NSTEP >= 1 && IDYN == 0 && MODEX == 3 && NLC >= 2) {
      static constexpr int kUnits = 3, kZero = 0;
      ERRMSG(65, kZero, kZero, 0.0, 0.0, "none", kUnits);
    }

    W_.iconv = 0;
    W_.NRETK = 0;
    RETK_ = 0;
    if (MODEX == 2) ZEROD(REXT_, NEQ());
    else if (IDYN == 0) VECCPY(R_, REXT_, NEQ());
    if (S_.KSTEP < 1) {
      if (MODEX == 2 && S_.NLT >= 1) ZEROD(DISP_, NEQ());
      if (isTrue(M_.RSTRT) && IDYN >= 2) {
        ZEROD(VEL_, NEQ());
        ZEROD(ACC_, NEQ());
      }
    }

    // Pass flag records: matrices to the element-matrix file unless the whole matrix is one
    // block assembled in memory.
    KMATS_ = kTrue;
    KFACT_ = kTrue;
    if (M_.NBLOCK == 1 && D_.IMASS == 0 && V_.IEIG == 0 && IDYN < 2) {
      KMATS_ = kFalse;
      KFACT_ = lcseq ? kTrue : kFalse;
    }
    if (M_.NSOLVE >= 1) {
      KFLAG_[0] = KFLAG_[1] = KFLAG_[2] = kFalse;
    } else {
      KFLAG_[0] = KMATS_;
      KFLAG_[1] = KFACT_;
      KFLAG_[2] = KMATS_;
    }

    if (D_.IMASS != 0) massPass();
    solutionMessage(kMsgSteps);
  }

  // The sparse matrix values (and constraint zones) of a large solid model, outside A.
  void heapArrays() {
    if (M_.KMODEL != 4) return;
    try {
      heapK_.assign(static_cast<size_t>(std::max(M_.NNZ, 0)));
    } catch (const std::bad_alloc&) {
      ALCSTP();
    }
    unitio::WRITE(E_.IOUNIT.IUSUM, "*", "nawp= ", M_.NNZ);
    if (M_.MPC >= 1) {
      int lsmz = 0, lssz = 0;
      mpcZoneLengths(lsmz, lssz);
      try {
        heapSM_.assign(static_cast<size_t>(std::max(lsmz, 0)));
        heapSS_.assign(static_cast<size_t>(std::max(lssz, 0)));
      } catch (const std::bad_alloc&) {
        ALCSTP();
      }
      unitio::WRITE(E_.IOUNIT.IUSUM, "*", "ksm,kss = ", lsmz, lssz);
    }
  }

  // The slices of A the phase works on, each checked against A.
  void slices() {
    const PointrBlock& P = E_.POINTR;
    const int64_t nsn = M_.NSN, nsf = M_.NSF, neq = NEQ();
    sharedSlices(std::max(nsf * nsn, neq));
    IDSET_ = w_.ints(P.LDS, nsn);
    DIRCOS_ = w_.reals(P.LDC, 9 * int64_t{M_.NLA});
    RHOL_ = w_.reals(P.LRH, 500);
    FINT_ = w_.reals(P.LWK2, neq);
    IPD_ = w_.ints(P.LPD, D_.IDYN > 0 ? neq : 0);
    if (M_.NSOLVE <= 0) {
      NCOP_ = w_.ints(P.LIC, M_.NBLOCK);
      DD_ = w_.reals(P.LDK, neq);
      AA_ = w_.reals(P.LAA, M_.ISTOR);
      // The coupling block, or with one block the mass or geometric matrix.
      couplingBlock(V_.NROOT > 0 || D_.IMASS > 0);
      AK_ = AA_;
    } else {
      SPIA_ = w_.ints(P.LIA, neq + 1);
      SPJA_ = w_.ints(P.LIAC, M_.NNZ);
      AK_ = M_.KMODEL == 4 ? heapK_.data() : w_.reals(P.LAA, M_.NNZ);
      AA_ = AK_;
    }
    SMZ_ = heapSM_.empty() ? nullptr : heapSM_.data();
    SSZ_ = heapSS_.empty() ? nullptr : heapSS_.data();
  }

  void massPass() {
    const PointrBlock& P = E_.POINTR;
    const IounitBlock& U = E_.IOUNIT;
    KpstatBlock& K = E_.KPSTAT;
    K.KPASS = 5;
    K.NOMAT3 = 0;
    K.KNEWLD = 1;
    if (M_.NSOLVE >= 1) {
      sparseMassPass();
      return;
    }
    const bool lumped = D_.IMASS < 3, slaves = M_.MPC >= 1 && Q_.NSEQ > 0;
    // A lumped mass with slave freedoms has their masses behind the NWM condensed ones.
    if (P.LAA <= P.LCO && lumped && M_.KMODEL != 4) ZEROD(AA_, slaves ? NEQ() : M_.NWM);
    if (D_.IMASSN >= 1) {
      double* target = lumped ? AK_ : DISPI_;
      RANDRD(target, L_.INDLO.data(), U.IULO, U.IUOUT, 3 * L_.NLC + kRecMasses,
             NEQ() * Q_.NWDBL, U.LINDLO);
      // The point masses of slave freedoms go to their masters before the blocks take them.
      if (!lumped && slaves) mpcCondenseLumped(DISPI_, IA_);
    }
    elementPass(KFILS2_, kAll_);
    solutionMessage(kMsgMassPass);
    assemble(KFILS2_, kAll_[0], P.LDI);
    if (!slaves) return;
    // The mass condensed onto the retained equations like the stiffness: a lumped one (still
    // in AK, the record of the pass rewritten) by the row sums, its slave entries cleared; a
    // consistent one block by block from the zone values of its assembly.
    if (lumped) {
      mpcCondenseLumped(AK_, IA_);
      RANDWR(AK_, INDEX_, U.IUKF, U.IUOUT, 2 * M_.NBLOCK + 1, NEQ() * Q_.NWDBL, U.LINDKF);
    } else {
      static constexpr double kAsAssembled = 1.0;
      mpcCondenseSecondMatrix(AA_, kAsAssembled, IA_);
    }
  }

  // The mass of the sparse solvers: the element pass assembles it like the stiffness into an
  // array of its own in the sparse structure (a lumped mass: one value per equation), the
  // nodal masses join its diagonal, and constraint equations condense it like the stiffness.
  void sparseMassPass() {
    const IounitBlock& U = E_.IOUNIT;
    const bool lumped = D_.IMASS != 3;
    std::vector<double>& AM = sparseMass();
    std::vector<double> SMZ, SSZ;
    try {
      AM.assign(static_cast<size_t>(std::max({M_.NNZ, NEQ(), 1})), 0.0);
      if (M_.MPC >= 1) {
        SMZ.assign(static_cast<size_t>(std::max(Q_.LSMZ, 1)), 0.0);
        SSZ.assign(static_cast<size_t>(std::max(Q_.LSSZ, 1)), 0.0);
      }
    } catch (const std::bad_alloc&) {
      ALCSTP();
    }
    const int kNone[3] = {kFalse, kFalse, kFalse};
    elementPass(KFILS2_, kNone, AM.data(), SMZ.empty() ? nullptr : SMZ.data(),
                SSZ.empty() ? nullptr : SSZ.data());
    solutionMessage(kMsgMassPass);
    // The nodal masses (NEQ values, those of slave freedoms behind the retained ones).
    std::vector<double> nodal;
    if (D_.IMASSN >= 1) {
      nodal.assign(static_cast<size_t>(NEQ()) + 1, 0.0);
      RANDRD(nodal.data(), L_.INDLO.data(), U.IULO, U.IUOUT, 3 * L_.NLC + kRecMasses,
             NEQ() * Q_.NWDBL, U.LINDLO);
      if (lumped) VECADD(AM.data(), nodal.data(), AM.data(), NEQ());
    }
    if (M_.MPC >= 1) {
      if (lumped)
        mpcCondenseLumped(AM.data(), IA_);
      else
        mpcCondenseMatrix(M_.NSOLVE, AM.data(), SMZ.data(), SSZ.data(), IA_, A_);
    }
    if (!lumped && !nodal.empty()) {
      // Point masses on the diagonal, those of slave freedoms taken to their masters first.
      if (M_.MPC >= 1) mpcCondenseLumped(nodal.data(), IA_);
      F1<const double> m(nodal.data(), NEQS_);
      F1<const int> IA(SPIA_, int64_t{NEQS_} + 1);
      F1<double> am(AM.data());
      for (int n = 1; n <= NEQS_; ++n) am(IA(n)) += m(n);
    }
  }

  // ---- the step loop ----

  // Runs steps until the stop test ends the loop (false), or until a run without steps has
  // assembled its matrix (true: straight to the eigenvalue analysis).
  bool stepLoop() {
    for (;;) {
      stepStart();
      int attempts = 0;
      do {
        if (++attempts > kMaxStepAttempts)
          stopLoadStep(
              "(/' LOAD STEP',I5,' WAS REPEATED',I4,' TIMES WITHOUT BEING ACCEPTED: THE RUN "
              "STOPS'/)",
              attempts - 1, kMsgStepRepeated);
        if (!stepBody()) return true;
        // After a failure with every iteration strategy the next attempt would take the step
        // without iterations: the failed step is the last one, the run stops.
        if (W_.iconv < 0 && KSTRA_ == 5 && S_.NLT >= 1 && !(LRESB_ && S_.KSTEP == S_.NSTEP))
          stopLoadStep(
              "(/' LOAD STEP',I5,' DID NOT CONVERGE WITH ANY ITERATION STRATEGY IN',I4,"
              "' ATTEMPTS: THE RUN STOPS'/)",
              attempts, kMsgNoStrategyLeft);
      } while (W_.iconv < 0);
      if (stepEnd()) return false;
    }
  }

  void stepStart() {
    ++S_.KSTEP;
    const int KSTEP = S_.KSTEP, NSTEP = S_.NSTEP, MODEX = M_.MODEX;
    F1<double> RFAC(RFAC_, 1000);
    if (MODEX == 3 && KSTEP == NSTEP && V_.IEIG == 2) {
      // The last step of an incremental buckling run is a small probe step without iterations.
      savedRfac_ = RFAC(NSTEP);
      const int withSign = S_.ITOPT == 1 ? 1 : 0;
      STPFAC(RFAC_, KSTEP, kBucklingPart, DRHO_, withSign);
      KSTRA_ = 5;
      LRESB_ = true;
    }
    if (!(MODEX == 2 && KSTEP > 1)) RHO0_ = S_.RLAST;

    if (NSTEP >= 1 && L_.NLC >= 2 && MODEX == 2 && D_.IDYN == 0) {
      const IounitBlock& U = E_.IOUNIT;
      RANDRD(R_, L_.INDLO.data(), U.IULO, U.IUOUT, KSTEP, NEQ() * Q_.NWDBL, U.LINDLO);
      if (S_.NLT >= 1) ZEROD(DISP_, NEQ());
      S_.RLAST = 0.0;
      E_.KPSTAT.KNEWLD = 1;
      const int version = E_.RSTCTL.IFVERS;
      if ((version == 5 || version == 6) && KSTEP <= 5) {
        const CaseTitle& t = kCaseTitles[KSTEP - 1];
        unitio::WRITE(U.IUSUM, t.list);
        solutionMessage(t.message);
      }
      if (M_.MPC >= 1 && version >= 4 && version <= 6)
        mpcLoadCaseConstants(KSTEP, version, IA_, A_);
    }
    W_.NREFT = 0;
    W_.NITSTP = 0;
    E_.KPSTAT.NOMAT3 = 1;
  }

  // One attempt of the step; false when a run without steps leaves for the eigenvalue analysis.
  bool stepBody() {
    KpstatBlock& K = E_.KPSTAT;
    const IounitBlock& U = E_.IOUNIT;
    const int KSTEP = S_.KSTEP, NSTEP = S_.NSTEP, MODEX = M_.MODEX, NSOLVE = M_.NSOLVE;
    const int KINIT = S_.NLT, IDYN = D_.IDYN, MPC = M_.MPC;
    K.KPASS = 1;
    NREF_ = 0;
    NITE_ = 0;
    ARCL2_ = 0.0;
    IOFFF_ = IDYN <= 0 && V_.IEIG <= 0 ? M_.NBLOCK : 0;

    // The factorised stiffness of the last step is reused in a linear analysis from its second
    // step on, and when the iteration strategy keeps the matrix; the iterative solvers always
    // re-form.
    int reuse = 0;
    if (KSTEP > KFIRST_ && (KINIT == 0 || MODEX == 2)) {
      KSTRA_ = 0;
      reuse = 1;
    } else {
      reuse = KSTRA_ <= 0 ? 1 : 0;
    }
    if (reuse && !dynamicFactorHolds()) {
      reuse = 0;
      if (KINIT == 0 || MODEX == 2) KSTRA_ = 1;
    }
    K.NOMAT1 = NSOLVE < 2 ? reuse : 0;
    if (KINIT >= 1) {
      ZEROD(DISPI_, NEQ());
      ZEROD(RE_, NEQ());
    }
    if (MODEX == 2 && KSTEP == 1) solutionMessage(kMsgLinearPass);
    elementPass(KFILST_, KFLAG_);
    if (MODEX == 3 && KSTEP == NSTEP && V_.IEIG == 2) ZEROD(RE_, NEQ());

    bool reform = NSTEP == 0;
    if (NSTEP != 0) {
      double t0 = 0.0, t1 = 0.0;
      CPUTIM(t0);
      loadStep(0);
      CPUTIM(t1);
      E_.TIMES(10) += t1 - t0;
      if (K.NOMAT1 == 0) {
        ++NREF_;
        reform = true;
      } else if (MPC >= 1) {
        mpcCondenseRhs(DISLI_, SMZ_, SSZ_, IA_, A_);
      }
    }
    if (reform) {
      if (MODEX == 2) solutionMessage(kMsgLinearAssembly);
      if (NSOLVE == 0) assemble(KFILST_, KFLAG_[0], E_.POINTR.LRE);
      if (MPC >= 1) {
        mpcCondenseMatrix(NSOLVE, AK_, SMZ_, SSZ_, IA_, A_);
        mpcCondenseRhs(DISLI_, SMZ_, SSZ_, IA_, A_);
      }
    }

    bool straightToSolve = false;
    if (IDYN >= 2) {
      if (NSTEP == 0) return false;
      dynamicLoad();
      if (K.NOMAT1 != 0) {
        straightToSolve = true;
      } else {
        if (D_.IDAMPN >= 1)
          RANDRD(RE_, L_.INDLO.data(), U.IULO, U.IUOUT, 3 * L_.NLC + kRecDampers,
                 NEQ() * Q_.NWDBL, U.LINDLO);
        dynamicStiffness();
      }
    }
    if (!straightToSolve) {
      if (NSTEP == 0) return false;
      bool factor = true;
      if (K.NOMAT1 != 0) {
        if (NSOLVE >= 1) factor = false;
        else if (NSOLVE == 0) factor = !isTrue(KFILST_[1]);
      }
      if (factor) factorise();
    }

    // The solve, and the second solve for the reference load of a displacement, automatic or
    // arc-length controlled incremental step.
    solve(DISLI_);
    if (MPC >= 1) mpcRecoverSlaves(DISLI_, IA_, A_);
    if (isTrue(M_.IBUCKL) && V_.IEIG == 2 && KINIT == 0) {
      VECCPY(DISLI_, DISPI_, NEQ());
      VECCPY(DISLI_, DISP_, NEQ());
    }
    if (S_.ITOPT != 1 && KINIT != 0) {
      VECCPY(R_, RE_, NEQ());
      if (MPC >= 1) mpcCondenseRhs(RE_, SMZ_, SSZ_, IA_, A_);
      solve(RE_);
      if (MPC >= 1) mpcRecoverSlaves(RE_, IA_, A_);
    }
    loadStep(1);

    if (KINIT >= 1) {
      VECCPY(DISLI_, DISPI_, NEQ());
      W_.iconv = 0;
      if (KSTRA_ < 5 && MODEX == 3)
        gCalls->eqiter(DRHO_, KSTRA_, NREF_, NITE_, KFIRST_, KFILST_, KFLAG_, KREAD_,
                       E_.RUNOPT.IXTOUT, ARCL2_, MTOT_, IA_, A_, NTHRD_, AK_, SMZ_, SSZ_);
    } else {
      W_.iconv = 0;
    }
    // The initial deflections join the displacements of a static step; in a dynamic run DISP
    // carries the motion from step to step and the end-of-step update takes the increment
    // from it.
    if ((KINIT == 0 || MODEX == 2) && IDYN < 2) VECADD(DISP_, DEFINI_, DISP_, NEQ());

    // Accepted without the equilibrium test: strategy 5 after repeated failures (the probe step
    // of an incremental buckling run is meant to be one).
    noTest_ = KINIT >= 1 && KSTRA_ == 5 && !(LRESB_ && KSTEP == NSTEP) ? 1 : 0;
    PROGRS(NODEXT_, ID_, RFAC_, RHOL_, DISPI_, DISLI_, DISP_, Q_.TITLE.data(), MODEX, S_.NPRIN,
           M_.NSN, M_.NSF, M_.IDOF.data(), NEQ(), W_.DETK, W_.NEGPV, NSTEP, S_.DLMAX, S_.LIMEQN,
           S_.NIREF, S_.ITEMAX, S_.ITOPT, S_.RLAST, S_.RPREV, W_.NRETK, W_.iconv, KINIT, NSOLVE,
           S_.LIMEQ1, S_.LIMEQ2, KSTEP, K.KNEWLD, noTest_, RETK_, KSTRA_, NREF_, NITE_, S_.RHOMAX,
           DRHO_, S_.INCIS);
    W_.NREFT += NREF_;
    return true;
  }

  // An accepted step whose load factor or displacements are not finite, or beyond the single
  // precision in which the listing, the messages and the results carry them, is no result:
  // the run stops naming the step (a load far too large, or a model that is not held, lets
  // the load control run away).
  void checkStepRange() {
    const double limit = std::numeric_limits<float>::max();
    const double rho = S_.RLAST;
    // The step's displacements: in an incremental step the last total plus the increment.
    F1<const double> U(DISP_, NEQ()), DU(DISPI_, NEQ());
    const bool incremental = S_.NLT >= 1;
    double umax = 0.0;
    for (int i = 1; i <= NEQ(); ++i) {
      const double u = std::fabs(incremental ? U(i) + DU(i) : U(i));
      if (!(u <= umax)) umax = u;  // a NaN is kept
    }
    if (std::fabs(rho) <= limit && umax <= limit) return;
    const IounitBlock& U1 = E_.IOUNIT;
    for (int unit : {U1.IUOUT, U1.IUSUM})
      unitio::WRITE(unit,
                    "(/' LOAD STEP',I5,' ENDED WITH THE LOAD FACTOR',1PE12.4,' AND A LARGEST "
                    "DISPLACEMENT OF',1PE12.4,': THE RUN STOPS'/)",
                    S_.KSTEP, rho, umax);
    char factor[32];
    std::snprintf(factor, sizeof factor, "%.6g", rho);
    // The message takes the displacement in metres (the engine's lengths are millimetres).
    const float v[2] = {static_cast<float>(S_.KSTEP), static_cast<float>(umax * 1e-3)};
    solutionMessage(kMsgStepOutOfRange, factor, 2, v);
    STPRUN("STOP");
  }

  // The end of an accepted step; true when the step loop stops.
  bool stepEnd() {
    checkStepRange();
    const int KSTEP = S_.KSTEP, NSTEP = S_.NSTEP, MODEX = M_.MODEX, IDYN = D_.IDYN;
    const double rho = S_.RLAST, RHOMAX = S_.RHOMAX;
    const bool atLimit = MODEX == 2 || std::fabs(rho) - RHOMAX >= -kLimitTol * RHOMAX;
    bool stop = false;
    if (KSTEP >= NSTEP) {
      stop = true;
      if (!atLimit && RHOMAX > std::fabs(rho)) {
        const float v[2] = {static_cast<float>(NSTEP), static_cast<float>(rho)};
        solutionMessage(kMsgBelowMax, {}, 2, v);
      }
    } else if (IDYN <= 0) {
      stop = atLimit;
    } else if (IDYN == 1) {
      stop = std::fabs(rho) >= RHOMAX;
    }
    DRHO_ = rho - RHO0_;
    if (stop && S_.NLT >= 1 && V_.IEIG == 2) VECCPY(DISP_, REXT_, NEQ());
    if (IDYN >= 2) {
      const TintegBlock& T = E_.TINTEG;
      gCalls->dynup2(IPD_, DISPI_, DISP_, VEL_, ACC_, NEQ(), IDYN, T.DTPREV, T.A(7), T.A(8),
                     T.A(9), T.A(10), T.A(11), S_.NLT);
    }
    listing(1, stop);
    M_.LSTSTP = KSTEP;
    if (S_.NLT >= 1 && M_.KMODEL <= 2) {
      // The step table goes with the saved state to the load file, where a restart reads it:
      // the factors as the progress control left them and, in its second column, the load
      // level of every step reached.
      F1<double> RFAC(RFAC_, 1000);
      F1<const double> RHOL(RHOL_, 500);
      if (KSTEP <= 500) RFAC(500 + KSTEP) = RHOL(KSTEP);
      const IounitBlock& U = E_.IOUNIT;
      RANDWR(RFAC_, L_.INDLO.data(), U.IULO, U.IUOUT, L_.NLC + 1, 1000 * Q_.NWDBL, U.LINDLO);
      setFileStatus(KFILST_, KFILS2_);
      const int save = 2, load = 1, keep = kTrue;
      RSTFIL(save, keep, MTOT_, A_, IA_);
      RSTFIL(load, keep, MTOT_, A_, IA_);
      getFileStatus(KFILST_, KFILS2_);
    }
    return stop;
  }

  // ---- after the step loop ----

  void afterLoop() {
    KpstatBlock& K = E_.KPSTAT;
    if (LRESB_) {
      F1<double> RFAC(RFAC_, 1000);
      RFAC(S_.NSTEP) = savedRfac_;
    }
    K.NOMAT1 = 1;
    K.KNEWLD = 0;
    if (V_.IEIG == 2) K.NOMAT3 = 0;
    K.KPASS = 3;
    // The state update and the Gauss-point stresses.
    const bool pass = M_.KMODEL < 3 || (E_.RUNOPT.IXTOUT != 0 && S_.KSTEP < 2) || V_.IEIG == 2;
    if (pass) elementPass(KFILS2_, kAll_);
    if (M_.MODEX == 2) listing(2, lastStop_);
  }

  // The eigenvalue analysis; true when the next load case follows it.
  bool eigen() {
    const int IEIG = V_.IEIG;
    if (IEIG == 0) return false;
    KpstatBlock& K = E_.KPSTAT;
    const IounitBlock& U = E_.IOUNIT;
    if (IEIG == 2) {
      if (M_.MODEX == 3 && S_.NLT >= 1 && S_.KSTEP < S_.NSTEP) return false;
      KFILS2_[2] = KFILST_[2];
      // The geometric stiffness fills the constraint zones that the stiffness's load terms
      // still need: they are kept across its assembly and condensation.
      const bool slaves = M_.MPC >= 1 && Q_.NSEQ > 0;
      std::vector<double> zones;
      if (slaves) zones = mpcZoneCopy(IA_);
      assemble(KFILS2_, kAll_[0], E_.POINTR.LRE);
      if (slaves) {
        static constexpr double kStoredNegated = -1.0;
        mpcCondenseSecondMatrix(AA_, kStoredNegated, IA_);
        mpcZoneRestore(zones, IA_);
      }
    }
    ++V_.NEIGSO;
    K.KPASS = 3;
    const PointrBlock& P = E_.POINTR;
    const int64_t neq = NEQ(), nc = V_.NC, nnc = V_.NNC;
    // The vectors of the iteration hold the equations of the condensed system.
    const int LD = NEQS_, NEQ1 = NEQS_ + 1, NEQNC = NEQS_ * V_.NC, KEIGPR = 0, unused = 0,
              IUAUX = E_.IOUNIT.IUPF;
    double* buf = DISPI_;
    gCalls->sspace(INDPP_, NODEXT_, ID_, MAXA_, NCOL_, NCOP_, INDEX_, IDSET_, DIRCOS_, buf, DD_,
                   AA_, BB_, w_.reals(P.LER, neq * nc), w_.reals(P.LTT, neq * nc),
                   w_.reals(P.LWV, nc), w_.reals(P.LAR, nnc), w_.reals(P.LBR, nnc),
                   w_.reals(P.LVE, nc * nc), w_.reals(P.LEV, nc), w_.reals(P.LDD, nc),
                   w_.reals(P.LRT, nc), w_.ints(P.LNL, nc), w_.ints(P.LNV, nc), M_.NSN, M_.NLA,
                   M_.NSF, M_.IDOF.data(), unused, U.IUSCR, U.IUOUT, U.IUKF, U.IUPO, KEIGPR, LD,
                   NEQ1, M_.NBLOCK, M_.NWK, M_.NWM, M_.ISTOR, M_.STOL, M_.KPOSD, V_.NSEIG,
                   V_.NROOT, V_.NC, NEQNC, V_.NNC, V_.NITEM, V_.IFSS, V_.SHIFT0, V_.EPS, IEIG,
                   V_.INEIG, E_.TIMES(18), K.KPASS, Q_.NWDBL, RHO0_, DRHO_, KFILST_, S_.NLT,
                   unused, unused, W_.KAUXOU, IUAUX, M_.NSNMAX, IA_);
    K.KPASS = 1;
    return isTrue(W_.LCBUCK) && S_.KSTEP < bound_;
  }

  void end() {
    unitio::WRITE(E_.IOUNIT.IUOUT, "('@')");
    double t1 = 0.0;
    CPUTIM(t1);
    E_.TIMES(20) += t1 - t0_;
    if (M_.NSOLVE == 5 && O_.IGPU >= 1) ReleaseGpuMutexEntry();
    setFileStatus(KFILST_, KFILS2_);
    std::vector<double>().swap(sparseMass());
  }

  // ---- the parts of a step ----


  void elementPass(int* KFILST, const int* KFLAG) { elementPass(KFILST, KFLAG, AK_, SMZ_, SSZ_); }
  // The same into the matrix AK with the zones SMZ and SSZ.
  void elementPass(int* KFILST, const int* KFLAG, double* AK, double* SMZ, double* SSZ) {
    const double* TCURVE = TCURVE_;
    const int NEQ1 = NEQ() + 1;
    SOLHLP(ID_, KLT_, SPRING_, LEST_, RFAC_, RE_, DISPI_, DISP_, DEFINI_, MAXA_, TCURVE, ROTS_,
           S_.ITOPT, M_.NSN, M_.NBS, M_.NSF, M_.NEG, NEQ(), M_.NBLOCK, M_.NWM, M_.ISTOR, D_.IMASS,
           S_.NSTEP, W_.iconv, S_.NLT, S_.KSTEP, Q_.NWDBL, S_.RLAST, S_.RHOMAX, DRHO_, S_.INCIS,
           S_.NPRIN, S_.NSAVWA, KFILST, KFLAG, NEQ1, NITE_, KFIRST_, D_.IDYN, D_.TCUR,
           E_.RUNOPT.IXTOUT, MTOT_, IA_, A_, NTHRD_, AK, SMZ, SSZ);
  }

  // The skyline blocks from the element matrices of the pass (IWRITE: to the stiffness file;
  // LMASS: the slice of the nodal masses).
  void assemble(int* KFILST, const int& IWRITE, const int& LMASS) {
    const IounitBlock& U = E_.IOUNIT;
    const int NEQ1 = NEQ() + 1, unused = 0;
    ASMBLK(LEST_, MAXA_, NCOL_, AA_, M_.NSN, M_.NEG, M_.NBS, M_.NSF, U.IUOUT, U.IUKF, U.IUKE,
           U.IUEL, NEQ(), NEQ1, M_.NBLOCK, M_.ISTOR, D_.IMASS, D_.IMASSN, E_.KPSTAT.KPASS,
           E_.TIMES(13), Q_.NWDBL, KFILST, IWRITE, LMASS, unused, IA_, A_);
  }

  void loadStep(const int mode) {
    const int iter = 0;
    LODSTP(NODEXT_, ID_, RFAC_, R_, REXT_, RE_, DISP_, DISPI_, DISLI_, VEL_, ACC_, TCURVE_, M_.NSN,
           M_.NSF, L_.NLC, L_.NTCP, M_.IDOF.data(), E_.IOUNIT.IULO, L_.INDLO.data(), NEQ(),
           S_.NSTEP, S_.LIMEQN, S_.ITOPT, S_.RLAST, S_.RHOMAX, DRHO_, W_.DETK, ARCL2_, W_.NEGPV,
           S_.INCIS, S_.NLT, S_.LIMEQ1, S_.LIMEQ2, S_.KSTEP, iter, Q_.NWDBL, W_.iconv, mode);
  }

  // Whether the factorised effective stiffness of the last step serves this one: not when the
  // time step changes its integration constants, nor when stiffness-proportional damping needs
  // K for the effective load (the stiffness blocks on the file hold the effective stiffness
  // once it is factorised).
  bool dynamicFactorHolds() const {
    if (D_.IDYN < 2) return true;
    F1<const double> RFAC(RFAC_, 1000);
    if (std::fabs(E_.TINTEG.DTPREV - RFAC(S_.KSTEP)) > kSameTimeStep) return false;
    return !(D_.IDAMP > 0 && D_.BDAMP != 0.0);
  }

  // The effective load of the step start. A linear step solves for the total displacements
  // and takes the displacement terms; an incremental one solves for the increment and leaves
  // them out.
  void dynamicLoad() {
    const IounitBlock& U = E_.IOUNIT;
    const TintegBlock& T = E_.TINTEG;
    const int unused = 0, withDisplacements = S_.NLT == 0 ? 0 : 1;
    if (M_.NSOLVE >= 1) {
      DYNSP3(SPIA_, SPJA_, AK_, sparseMass().data(), RE_, DISLI_, DISP_, VEL_, ACC_, NEQ(), NEQS_,
             D_.IDAMP, D_.ADAMP, D_.BDAMP, T.A(1), T.A(2), T.A(3), T.A(4), T.A(5), T.A(6),
             withDisplacements, Q_.NWDBL);
      return;
    }
    gCalls->dynup3(MAXA_, NCOL_, INDEX_, RE_, DISLI_, DISP_, VEL_, ACC_, AA_, BB_, U.IUOUT, U.IUKF,
                   NEQ(), unused, unused, M_.NBLOCK, M_.NWK, M_.NWM, M_.ISTOR, D_.IDAMP, D_.ADAMP,
                   D_.BDAMP, T.A(1), T.A(2), T.A(3), T.A(4), T.A(5), T.A(6), withDisplacements,
                   Q_.NWDBL, U.LINDKF, KREAD_);
  }

  void dynamicStiffness() {
    const IounitBlock& U = E_.IOUNIT;
    const TintegBlock& T = E_.TINTEG;
    const int unused = 0;
    if (M_.NSOLVE >= 1) {
      DYNSP1(SPIA_, RE_, AK_, sparseMass().data(), NEQS_, D_.IMASS, D_.IDAMPN, D_.IDAMP,
             D_.ADAMP, D_.BDAMP, T.A(1), T.A(2));
      return;
    }
    gCalls->dynup1(MAXA_, NCOL_, INDEX_, RE_, AA_, BB_, U.IUOUT, U.IUKF, NEQ(), unused, unused,
                   M_.NBLOCK, M_.ISTOR, D_.IMASS, D_.IDAMPN, D_.IDAMP, D_.ADAMP, D_.BDAMP, T.A(1),
                   T.A(2), Q_.NWDBL, U.LINDKF);
  }

  // The factorisation and the solves by NSOLVE, shared with the equilibrium iterations.
  SystemSolver system() { return SystemSolver(IA_, MTOT_, AK_, NEQS_, NTHRD_); }

  void factorise() {
    IOFFF_ = D_.IDYN <= 0 && V_.IEIG <= 0 ? M_.NBLOCK : 0;
    const int IWRITE = !isTrue(KFACT_) && M_.MODEX == 2 ? kFalse : kTrue;
    if (M_.MODEX == 2 && S_.KSTEP == 1) solutionMessage(kMsgLinearFactor);
    system().factorise(KFILST_, IOFFF_, IWRITE);
  }

  // V: the right-hand side on entry, the solution on exit.
  void solve(double* V) { system().solve(V, KFILST_, IOFFF_); }

  void listing(const int mode, bool stop) {
    const IounitBlock& U = E_.IOUNIT;
    lastStop_ = stop;
    const int LSTOP = stop ? kTrue : kFalse;
    STPOUT(INDPP_, NODEXT_, ID_, KLT_, SPRING_, IDSET_, DIRCOS_, DISPI_, DISP_, VEL_, ACC_,
           DEFINI_, FINT_, TCURVE_, ROTS_, Q_.LCTITL.data(), M_.MODEX, LSTOP, M_.NSN, M_.NBS,
           M_.NLA, M_.NSF, M_.IDOF.data(), U.IUOUT, U.IULO, U.IUPO, U.LINDPO, U.LINDLO, NEQ(),
           W_.DETK, NREF_, NITE_, S_.RLAST, S_.NLT, S_.NSTEP, S_.KSTEP, E_.TIMES(17), Q_.NWDBL,
           KSTRA_, V_.IEIG, L_.NLC, L_.INDLO.data(), S_.INCIS, D_.IDYN, D_.TCUR, L_.NTCP, S_.NPRV,
           S_.NPRA, M_.KMODEL, M_.NSOLVE, mode, noTest_);
  }

  // ---- state ----

  int NTHRD_ = 1, KFIRST_ = 1, KSTRA_ = 1, NREF_ = 0, NITE_ = 0, RETK_ = 0;
  int bound_ = 0, KMATS_ = kTrue, KFACT_ = kTrue, KREAD_ = -1;
  int noTest_ = 0;
  double DRHO_ = 0.0, RHO0_ = 0.0, ARCL2_ = 0.0, savedRfac_ = 0.0, t0_ = 0.0;
  bool LRESB_ = false, lastStop_ = false;
  int32_t KFILST_[3] = {}, KFILS2_[3] = {};
  int KFLAG_[3] = {};
  const int kAll_[3] = {kTrue, kTrue, kTrue};

  ZeroedReals heapK_, heapSM_, heapSS_;

  int *IDSET_ = nullptr, *IPD_ = nullptr, *NCOP_ = nullptr;
  int *SPIA_ = nullptr, *SPJA_ = nullptr;
  double *DIRCOS_ = nullptr, *RHOL_ = nullptr, *FINT_ = nullptr;
  double *DD_ = nullptr, *AA_ = nullptr, *AK_ = nullptr, *SMZ_ = nullptr, *SSZ_ = nullptr;
};

}  // namespace

const SolutionCalls& solutionCalls() { return *gCalls; }

void setSolutionCallsForTest(const SolutionCalls* calls) {
  gCalls = calls ? calls : &kDefaultCalls;
}

void SOLUTN(const int& MAMAX, int32_t* IA, double* A) {
  SolutionRun run(MAMAX, IA, A);
  run.run();
}
