// The engine's top routine and its run sequence: the normal run, the restart run, the second
// run of a two-run imperfection analysis, the large-deflection rerun, the run summary and the
// completion line.
#include "korbe/korrun.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <exception>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "control/blocks.h"
#include "control/engfiles.h"
#include "control/envset.h"
#include "control/errmsg.h"
#include "control/fileopen.h"
#include "control/grpblk.h"
#include "control/msgstop.h"
#include "control/randio.h"
#include "control/runhead.h"
#include "control/textnum.h"
#include "control/vecops.h"
#include "control/workarr.h"
#include "input/inphas.h"
#include "run/restar.h"
#include "run/rstfil.h"
#include "run/runseq.h"
#include "shell/msgvw.h"
#include "solution/solutn.h"
#include "unitio/fio.h"
#include "unitio/fview.h"

namespace {

constexpr int kMsgEngineRun = 200860;
constexpr int kMsgEngineCompleted = 200720;
constexpr int kMsgLargeDeflection = 200730;

// The scratch arrays of the input phase, and the element-loop size it passes on.
constexpr int kNMAXEL = 10000;
constexpr int kW2Rows = 20;

// The buckling load factors below which the large-deflection solution takes over.
constexpr double kLambdaMax = 1.5;
constexpr double kFirstStepFactor = 0.2;
constexpr int kLargeDeflectionSteps = 100;

void clearTimes() {
  EngineState& E = engineState();
  for (int i = 1; i <= E.TIMES.size(); ++i) E.TIMES(i) = 0.0;
}

// The solution phase, its processor time added to TIMES(20).
void timedSolution(const int& MAMAX, int32_t* IA, double* A) {
  double t0 = 0.0, t1 = 0.0;
  CPUTIM(t0);
  SOLUTN(MAMAX, IA, A);
  CPUTIM(t1);
  engineState().TIMES(20) += t1 - t0;
}

// The input-phase scratch arrays W1 (10000), W2 (20 x 10000), W3 and W4 (10000 each).
struct ScratchArrays {
  std::vector<double> W1, W2, W3, W4;

  ScratchArrays() {
    try {
      W1.assign(kNMAXEL, 0.0);
      W2.assign(static_cast<size_t>(kW2Rows) * kNMAXEL, 0.0);
      W3.assign(kNMAXEL, 0.0);
      W4.assign(kNMAXEL, 0.0);
    } catch (const std::bad_alloc&) {
      ALCSTP();
    }
  }
};

// The engine files named at the start: the listing, the input, the summary and the restart
// file opened, RSTRT set for a restart run. The names travel with the number of characters
// used, so that a name longer than the engine holds is refused and never cut.
void openEngineFiles(std::string_view input, std::string_view output) {
  EngineState& E = engineState();
  IounitBlock& U = E.IOUNIT;
  const int linp = static_cast<int>(input.size());
  const int lout = static_cast<int>(output.size());
  KFILES(U.IUOUT, U.IUINP, U.IURS, input, output, linp, lout, E.MODSIZ.RSTRT);
}

void inputPhase(const int& MAMAX, int32_t* IA, double* A, ScratchArrays& W) {
  INPHAS(MAMAX, IA, A, kNMAXEL, W.W1.data(), W.W2.data(), W.W3.data(), W.W4.data());
}

// The second run of a two-run imperfection analysis: the first run's listing, summary and
// scratch files go, the input is read again (now adding the scaled buckling modes to the
// coordinates) and solved; the summary shows the second run only.
void secondRun(const int& MAMAX, int32_t* IA, double* A, ScratchArrays& W, std::string_view input,
               std::string_view output) {
  EngineState& E = engineState();
  const IounitBlock& U = E.IOUNIT;
  const int pct = 30;
  PRGHOK(pct);
  CLSUNI(U.IUINP, " ", "K");
  CLSUNI(U.IUPF, " ", "K");
  for (int unit : {U.IUOUT, U.IUSUM, U.IUPO, U.IUKE, U.IUKF, U.IUEL, U.IULO})
    CLSUNI(unit, " ", "D");
  E.ENGFIL.INPNAM.set("");
  E.ENGFIL.OUTNAM.set("");
  clearTimes();
  openEngineFiles(input, output);
  inputPhase(MAMAX, IA, A, W);
  SOLUTN(MAMAX, IA, A);
  CLSUNI(U.IUPF, " ", "K");
}

// A restart run: the saved state, the menu, the state of the chosen step and the solution.
// Its final save is the one at the end of the run, after the summary and the completion line
// that the save's closing of the listing would otherwise cut off.
void restartRun(const int& MAMAX, int32_t* IA, double* A) {
  const int load = 1, setup = 3, keep = kTrue;
  RSTFIL(load, keep, MAMAX, A, IA);
  // The extra-output level is not part of the saved state: it follows the saved result-output
  // choice, as the input phase set it for the run that is continued.
  EngineState& E = engineState();
  const int NRE = E.MODSIZ.NRE;
  E.RUNOPT.IXTOUT = NRE == 1 || NRE == 2 ? NRE : 0;
  RESTAR(MAMAX, IA, A);
  RSTFIL(setup, keep, MAMAX, A, IA);
  timedSolution(MAMAX, IA, A);
}

void normalRun(const int& MAMAX, const int& IKEEP, int32_t* IA, double* A, ScratchArrays& W,
               std::string_view input, std::string_view output) {
  EngineState& E = engineState();
  ModsizBlock& M = E.MODSIZ;
  M.IMPRUN = 0;
  M.IBUCKL = 0;
  msgPutSimple(kMsgEngineRun, nullptr, 0, nullptr);
  PRGHOK(11);
  inputPhase(MAMAX, IA, A, W);
  PRGHOK(20);
  SOLUTN(MAMAX, IA, A);
  if (isTrue(M.IBUCKL)) {
    PRGHOK(30);
    LGDEFL(MAMAX, IA, A, IKEEP);
  }
  if (M.IMPRUN == 1) secondRun(MAMAX, IA, A, W, input, output);
  PRGHOK(95);
}

// The end of every completed run: the summary, the completion line, the final save and the
// closing of the summary file.
void endRun(const int& MAMAX, const int& IKEEP, int32_t* IA, double* A) {
  EngineState& E = engineState();
  const IounitBlock& U = E.IOUNIT;
  const ModsizBlock& M = E.MODSIZ;
  const PointrBlock& P = E.POINTR;
  RUNSUM(P.MAM, P.MAXEL, P.MAMAX, U.IUOUT, E.RENCTL.IBW1, E.RENCTL.IPF1, M.NEQ, M.NSOLVE,
         M.NBLOCK, M.MK, M.BM, M.NWK, M.NWM, M.ISTOR, M.NFACT, M.NREDS, E.EIGCTL.NEIGSO,
         M.LSTSTP, E.SOLCTL.NITSUM, E.TIMES.data());
  static constexpr std::string_view kCompleted =
      "(/,/,1X,'** KORBE EXECUTION COMPLETED :  CPU TIME =',F10.2,' SECS **',/,/)";
  unitio::WRITE(U.IUOUT, kCompleted, E.TIMES(20));
  unitio::WRITE(U.IUSUM, kCompleted, E.TIMES(20));
  const float total = static_cast<float>(E.TIMES(20));
  msgPutSimple(kMsgEngineCompleted, nullptr, 1, &total);
  const int save = 2, keep = IKEEP == 1 ? kTrue : kFalse;
  RSTFIL(save, keep, MAMAX, A, IA);
  CLSUNI(U.IUSUM, " ", "K");
  E.ENGFIL.OUTNAM.set("");
}

void run(const int& MAMAX, const int& IKEEP, int32_t* IA, double* A, std::string_view input,
         std::string_view output) {
  // 1. to 4.
  ScratchArrays W;
  int ignored = 0, status = 0;
  RDORDR(ignored, ignored, status);
  ENVSET();
  clearTimes();
  IounitBlock& U = engineState().IOUNIT;
  GETUNI(U.IUKEY, U.IUSCR, U.IUOUT, U.IUSUM, U.IUINP, U.IUKE, U.IUKF, U.IUEL, U.IUPO, U.IURS,
         U.IULO, U.IUPF);
  openEngineFiles(input, output);

  // 5. to 11.
  if (isTrue(engineState().MODSIZ.RSTRT))
    restartRun(MAMAX, IA, A);
  else
    normalRun(MAMAX, IKEEP, IA, A, W, input, output);

  // 12. to 17.
  endRun(MAMAX, IKEEP, IA, A);
}

// After a fatal stop: the scratch files (and the restart file) of a run that is not a restart
// run are of no use, also those that were closed before the stop.
void removeScratchFiles() {
  const EngineState& E = engineState();
  if (isTrue(E.MODSIZ.RSTRT)) return;
  const EngfilBlock& F = E.ENGFIL;
  for (const FixedText<255>* name :
       {&F.RS7NAM, &F.LO7NAM, &F.KF7NAM, &F.EL7NAM, &F.KE7NAM, &F.PO7NAM}) {
    const std::string path(trimmedText(name->view()));
    if (!path.empty()) std::remove(path.c_str());
  }
}

// A failure that is not an engine stop (a slice outside the work array, an exhausted heap)
// ends the run as an engine stop does.
[[noreturn]] void stopOnFailure(const std::exception& e) {
  if (dynamic_cast<const std::bad_alloc*>(&e)) ALCSTP();
  WRTMSG(std::string(" KORBE INTERNAL ERROR: ") + e.what());
  STPRUN(" ABORT !");
}

}  // namespace

void KORRUN(const int& MAMAX, const int& IKEEP, int32_t* IA, double* A, const char* FINP,
            const char* FOUT, const int& LINP, const int& LOUT) {
  resetEngineState();
  setDisplayMode(kDisplayConsole);
  const std::string_view input(FINP ? FINP : "", FINP && LINP > 0 ? static_cast<size_t>(LINP) : 0);
  const std::string_view output(FOUT ? FOUT : "", FOUT && LOUT > 0 ? static_cast<size_t>(LOUT) : 0);
  try {
    try {
      run(MAMAX, IKEEP, IA, A, input, output);
    } catch (const EngineStop&) {
      throw;
    } catch (const std::exception& e) {
      stopOnFailure(e);
    }
  } catch (const EngineStop&) {
    removeScratchFiles();
    throw;
  }
}

void PRGHOK(const int& /*IPCT*/) {}

bool switchesToLargeDeflection(int IMPRUN, int NROOT, double lambda1, double lambda2) {
  if (NROOT < 1) return false;
  if (IMPRUN != 0) return true;
  const auto low = [](double l) { return l >= 0.0 && l <= kLambdaMax; };
  return low(lambda1) || (lambda1 < 0.0 && NROOT >= 2 && low(lambda2));
}

void LGDEFL(const int& MAMAX, int32_t* IA, double* A, const int& /*IKEEP*/) {
  EngineState& E = engineState();
  ModsizBlock& M = E.MODSIZ;
  SolctlBlock& S = E.SOLCTL;
  const PointrBlock& P = E.POINTR;
  const IounitBlock& U = E.IOUNIT;
  const WorkArray w(IA, MAMAX);

  // 1. and 2. The buckling load factors.
  const int NROOT = E.EIGCTL.NROOT;
  if (NROOT < 1) return;
  F1<double> factors = w.realSlice(P.LDD, NROOT);
  RANDRD(factors.data(), w.ints(P.LPP, U.LINDPO), U.IUPO, U.IUOUT, 9,
         wordIndex(realWords(NROOT)), U.LINDPO);
  const double lambda1 = factors(1);
  const double lambda2 = NROOT >= 2 ? factors(2) : 0.0;
  if (!switchesToLargeDeflection(M.IMPRUN, NROOT, lambda1, lambda2)) return;

  // 3.
  static constexpr std::string_view kSwitching =
      "(/,/,1X,'Switching to large deflection solution ...',/)";
  unitio::WRITE(U.IUOUT, kSwitching);
  msgPutSimple(kMsgLargeDeflection, nullptr, 0, nullptr);
  unitio::WRITE(U.IUSUM, kSwitching);

  // 4. A geometrically nonlinear incremental analysis from the start.
  M.MODEX = 3;
  E.EIGCTL.IEIG = 0;
  S.KSTEP = 0;
  S.NLT = 2;
  S.INCIS = 1;
  S.RPREV = 0.0;
  S.RLAST = 0.0;
  S.RHOMAX = 1.0;
  if (S.NIREF <= 0) S.NIREF = 2;
  if (S.NSTEP == 1) S.NSTEP = kLargeDeflectionSteps;

  // 5. The increment factors: the first step a fifth of the lowest factor, then none.
  std::array<double, kRfacRows> increments{};
  increments[0] = kFirstStepFactor * std::fabs(lambda1);
  VECCPY(increments.data(), w.reals(P.LLF, kRfacRows), kRfacRows);

  // 6. Every group block with its addresses at the group area, for large deflections.
  const int32_t* LEST = w.ints(P.LEL, M.NEG);
  const int64_t mamax = MAMAX;
  for (int g = 1; g <= M.NEG; ++g) {
    readGroupBlock(g, LEST, IA, mamax);
    E.GRPCTL.NLOPT = 3;
    writeGroupBlock(g, LEST, IA, mamax);
  }

  // 7.
  ZEROD(w.reals(P.LDT, M.NEQ), M.NEQ);
  ZEROD(w.reals(P.LDI, M.NEQ), M.NEQ);
  if (M.NROTN > 0) ZEROD(w.reals(P.LRO, 3 * int64_t{M.NROTN}), 3 * M.NROTN);

  // 8. and 9.
  const int save = 2, load = 1, keep = kTrue;
  RSTFIL(save, keep, MAMAX, A, IA);
  RSTFIL(load, keep, MAMAX, A, IA);
  timedSolution(MAMAX, IA, A);
}

void RUNSUM(const int& MAM, const int& MAXEL, const int& MAMAX, const int& IOUT, const int& IBW1,
            const int& IPF1, const int& NEQ, const int& NSOLVE, const int& NBLOCK, const int& MK,
            const double& BM, const int& NWK, const int& NWM, const int& ISTOR, const int& NFACT,
            const int& NREDS, const int& NEIGSO, const int& LSTSTP, const int& NITSUM,
            double* TIMES_) {
  using unitio::WRITE;
  F1<double> T(TIMES_, 20);
  WRITE(IOUT, "('1',/,/,/,29X,21('*'),/,29X,'*',19X,'*',/,29X,'* TOTAL SYSTEM DATA *',/,"
              "29X,'*',19X,'*',/,29X,21('*'),/,/,/)");
  WRITE(IOUT,
        "(14X,'NUMBER OF EQUATIONS . . . . . . . . . NEQ = ',I9,/,/,"
        "14X,'ORIGINAL NO. OF COEFS. IN MATRIX A. .IPF1 =',I10,/,/,"
        "14X,'ORIGINAL MAXIMUM SEMI-BANDWIDTH . . .IBW1 = ',I9,/,/,"
        "14X,'FINAL NUMBER OF COEFS. IN MATRIX A. . NWK = ',I9,/,/,"
        "14X,'FINAL NUMBER OF COEFS. IN MATRIX B. . NWM = ',I9,/,/,"
        "14X,'FINAL MAXIMUM SEMI-BANDWIDTH  . . . .  MK = ',I9,/,/,"
        "14X,'FINAL MEAN SEMI-BANDWIDTH . . . . . .  BM = ',F9.2,/,/,"
        "14X,'NUMBER OF STIFFNESS BLOCKS. . . . .NBLOCK = ',I9,/,/,"
        "14X,'MAXIMUM LENGTH OF ANY ONE BLOCK . . ISTOR = ',I9,/,/,"
        "14X,'MAXIMUM LENGTH OF ELEMENT INF . . . MAXEL = ',I9,/,/,"
        "14X,'UTILIZED SPACE IN COMMON BLOCK A. . . MAM = ',I9,/,/,"
        "14X,'AVAILABLE SPACE IN COMMON BLOCK A . MAMAX = ',I9)",
        NEQ, IPF1, IBW1, NWK, NWM, MK, BM, NBLOCK, ISTOR, MAXEL, MAM, MAMAX);

  // The step-by-step solution without the eigenvalue solutions; then the run total.
  const double stepByStep = T(20) - T(18);
  T(20) = T(20) + T(19) + T(6);

  WRITE(IOUT, "('1',/,/,/,30X,18('*'),/,30X,'*',16X,'*',/,30X,'* SOLUTION TIMES *',/,"
              "30X,'*    CPU SECS    *',/,30X,'*',16X,'*',/,30X,18('*'),/,/,/)");
  WRITE(IOUT,
        "(33X,'INPUT PHASE',/,33X,11('-'),/,/,/,"
        "14X,'CONTROL INFORMATION AND MESH GENERATION   =',F10.2,/,/,"
        "14X,'GENERATION OF ELEMENT INFORMATION. . . .  =',F10.2,/,/,"
        "14X,'BANDWIDTH OPTIMISATION . . . . . . . . .  =',F10.2,/,/,"
        "14X,'STIFFNESS ADDRESSES AND BLOCK SIZES  . .  =',F10.2,/,/,"
        "14X,'INPUT AND PROCESSING OF APPLIED LOADS. .  =',F10.2,/,/,"
        "14X,'TOTAL TIME FOR INPUT PHASE . . . . . . .  =',F10.2)",
        unitio::arr(&T(1), 6));
  WRITE(IOUT,
        "(/,/,/,20X,'STEP-BY-STEP SOLUTION (',I3,' load steps)',/,20X,38('-'),/,/,/,"
        "14X,'CALCULATION OF EFFECTIVE LOAD VECTOR . .  =',F10.2,/,/,"
        "14X,'EQUILIBRIUM LOADS. . . . . . . . . . . .  =',F10.2,/,/,"
        "14X,'ELEMENT CALCULATIONS. . . . . . . .. . .  =',F10.2,/,/,"
        "14X,'ASSEMBLY OF COMPACTED GLOBAL STIFFNESS .  =',F10.2,/)",
        LSTSTP, unitio::arr(&T(10), 4));
  if (NSOLVE == 0) {
    WRITE(IOUT,
          "(14X,I5,' FACTORIZATIONS OF STIFF. BLOCKS. .  =',F10.2,/,/,"
          "14X,I5,' REDUCTIONS AND BACKSUBSTITUTIONS .  =',F10.2,/,/,"
          "14X,I5,' EQUILIBRIUM ITERATIONS . . . . . .  =',F10.2,/)",
          NFACT, T(14), NREDS, T(15), NITSUM, T(16));
  } else if (NSOLVE == 1) {
    WRITE(IOUT,
          "(14X,'GENERATION OF PRECONDITIONER MATRIX. . .  =',F10.2,/,/,"
          "14X,'PRECONDITIONED CG EQUATION SOLVER .  . .  =',F10.2,/)",
          T(14), T(15));
  } else if (NSOLVE >= 2) {
    WRITE(IOUT, "(14X,'PRECONDITIONED CG EQUATION SOLVER .  . .  =',F10.2,/)", T(15));
  }
  WRITE(IOUT,
        "(14X,'PRINT OUT OF DISPLACEMENTS + STRESSES. .  =',F10.2,/,/,"
        "14X,'TOTAL TIME FOR STEP-BY-STEP SOLUTION . .  =',F10.2,/,/)",
        T(17), stepByStep);
  WRITE(IOUT,
        "(/,29X,'EIGENVALUE ANALYSIS',/,29X,19('-'),/,/,"
        "14X,I3,' SOLUTIONS OF EIGENVALUE PROBLEM. . .  =',F10.2,/,/)",
        NEIGSO, T(18));
  WRITE(IOUT,
        "(/,30X,'PLOTTING ROUTINES',/,30X,17('-'),/,/,"
        "14X,'TOTAL TIME FOR GRAPHICAL OUTPUT. . . . .  =',F10.2,/,/)",
        T(19));
  WRITE(IOUT,
        "(/,19X,40('*'),/,19X,'*',38X,'*',/,19X,'* TOTAL SOLUTION TIME =',F10.2,' SECS *',/,"
        "19X,'*',38X,'*',/,19X,40('*'),/)",
        T(20));
}
