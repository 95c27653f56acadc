// Version line, control records, thread set-up, time-integration constants and the control
// echo.
#include "input/contro.h"

#include <omp.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "control/blocks.h"
#include "control/errmsg.h"
#include "control/runhead.h"
#include "control/textnum.h"
#include "input/inperr.h"
#include "shell/msgvw.h"
#include "shell/ompadvice.h"
#include "unitio/fio.h"

namespace {

constexpr std::string_view kContro = "CONTRO";

// Record layouts of the control records.
constexpr std::string_view kS1v4 = "(9I10)";
constexpr std::string_view kS1v5 = "(7I10)";
// Version 6 widens both structure records. This one adds MAXCON and NCNODE in five columns each,
// and kS2v6 adds IRUNTH, NRTHRD and IGPU. A word added to a layout needs a matching argument in
// the read in CONTRO, at the same position.
constexpr std::string_view kS1v6 = "(7I10,2I5)";
constexpr std::string_view kS2v5 = "(6I10)";
constexpr std::string_view kS2v6 = "(9I10)";
constexpr std::string_view kKv4 = "(3I10,D20.14)";
// From version 5 on the stiffness record also carries ETOL, CTOL and RELAX; a version 4 file ends
// after STOL and is read with kKv4.
constexpr std::string_view kKv5 = "(3I10,D20.14,2D11.4,F8.4)";
constexpr std::string_view kN1 = "(15I5)";
constexpr std::string_view kThreeReals = "(3D20.14)";
constexpr std::string_view kE = "(6I5,2D20.14,I5)";
constexpr std::string_view kD1 = "(7I5)";
constexpr std::string_view kD2 = "(2D15.9,2F10.4)";

// Sizes of the engine's tables that the control words index.
constexpr int kMaxLoadCases = 10;
// An eigenvalue analysis given another equation solver than the skyline one.
constexpr int kMsgSkylineOnly = 200745;
// The limit itself is accepted: 500 steps pass and 501 are refused. The refusal texts in CONTRO
// spell out the numbers, so a changed limit needs its text changed too.
constexpr int kMaxSteps = 500;
constexpr int kMaxFactors = 1000;

// A control word the engine cannot work with: error 1 (impossible control number) naming the
// record's line, the word and its value. Ends the run.
[[noreturn]] void refuse(std::string_view record, std::string_view word, int64_t value,
                         std::string_view why) {
  // The text reads, for example, "NSN = -5, MUST NOT BE NEGATIVE". This function is declared
  // noreturn, so refuseInput must never come back; callers go on as if the value had passed its
  // check.
  refuseInput(1, record, std::string(word) + " = " + std::to_string(value) + ", " +
                             std::string(why));
}

// Zero passes. Words that also have an upper limit, or need at least 1, get their own test in
// CONTRO.
void refuseNegative(std::string_view record, std::string_view word, int value) {
  if (value < 0) refuse(record, word, value, "MUST NOT BE NEGATIVE");
}

// The thread count the OpenMP runtime starts with: the first number of OMP_NUM_THREADS when
// it holds a positive one, otherwise the number of processors.
int runtimeDefaultThreads() {
  // The environment is read here instead of asking omp_get_max_threads, because THRSET changes
  // that answer through omp_set_num_threads.
  if (const char* v = std::getenv("OMP_NUM_THREADS")) {
    char* end = nullptr;
    const long n = std::strtol(v, &end, 10);
    // strtol stops at the first character that is no digit, so "4,2" gives 4. Text without a
    // number leaves end at v, and that case, like zero or a negative count, falls through to the
    // processor count. The cap of 1048576 is applied before the long is narrowed to int.
    if (end != v && n >= 1) return static_cast<int>(std::min<long>(n, 1 << 20));
  }
  return std::max(1, omp_get_num_procs());
}

// Version value of the text after "V": the numbers between the dots, the last counting units,
// the one before it tens, and so on; then scaled into three digits.
int64_t versionValue(std::string_view text) {
  float nums[kMaxNums];
  int nonnum = 0;
  const int count = STRNUM(".", text, nonnum, nums);
  double value = 0.0;
  // The last number has weight 1, the one before it 10, and so on: "6.0.0" gives 0 + 0 + 600 =
  // 600, and "5.1" gives 1 + 50 = 51. Rounding each term keeps the sum whole.
  for (int i = 0; i < count; ++i) value += std::round(std::pow(10.0, i) * nums[count - 1 - i]);
  // Converting a double outside the int64 range is undefined, so a huge number in the version text
  // is cut back first.
  value = std::clamp(value, -1.0e15, 1.0e15);
  int64_t v = static_cast<int64_t>(value);
  // Each scaling is done at most once: 51 becomes 510, and 6001 becomes 600 as the integer
  // division drops the last digit. KOVERS compares the result with 402, 500 and 600.
  if (v < 99) v *= 10;
  if (v > 999) v /= 10;
  return v;
}

// ---- the control echo ----

void labelInt(int unit, std::string_view label, int value) {
  unitio::WRITE(unit, "(14X,A,I10)", label, value);
}
void labelReal(int unit, std::string_view label, double value) {
  // The three-digit exponent leaves room for values such as the RHOMAX default of 1.0e37, printed
  // as 0.100E+038, which fills the ten columns exactly.
  unitio::WRITE(unit, "(14X,A,E10.3E3)", label, value);
}
void labelDbl(int unit, std::string_view label, double value) {
  unitio::WRITE(unit, "(14X,A,D10.3)", label, value);
}

void structureBlock(int unit) {
  const EngineState& E = engineState();
  const ModsizBlock& M = E.MODSIZ;
  unitio::WRITE(unit,
                "(/,/,/,24X,31('*'),/,24X,'*',29X,'*',/,"
                "24X,'* STRUCTURE CONTROL VARIABLES *',/,24X,'*',29X,'*',/,24X,31('*'),/,/,"
                "1X,A80,/,1X,79('-'),/,/)",
                unitio::ftext(E.MPCPTR.TITLE.data(), 80));
  labelInt(unit, "EXECUTION MODE (0,1,2,3). . . . . .  MODEX = ", M.MODEX);
  labelInt(unit, "EQUATION SOLVER CHOICE  . . . . . . NSOLVE = ", M.NSOLVE);
  labelInt(unit, "FLAG TO KEEP RESTART FILES  . . . . KEEPRS = ", M.KEEPRS);
  labelInt(unit, "NUMBER OF NODES FOR STRUCTURE . . . .  NSN = ", M.NSN);
  // CONTRO reads this count into its NELTOT argument, not into the block, so the echo shows the
  // count of the file only when the caller passes GRPCTL.NELTOT as that argument.
  labelInt(unit, "NUMBER OF ELEMENTS FOR STRUCTURE .. NELTOT = ", E.GRPCTL.NELTOT);
  labelInt(unit, "NUMBER OF MULTIPOINT CONSTRAINT . . .  MPC = ", M.MPC);
  labelInt(unit, "NUMBER OF ELEMENT GROUPS  . . . . . .  NEG = ", M.NEG);
  labelInt(unit, "NUMBER OF SUPPORT SETS  . . . . . . .  NBS = ", M.NBS);
  labelInt(unit, "NUMBER OF LOCAL AXES SETS . . . . . .  NLA = ", M.NLA);
  labelInt(unit, "NUMBER OF LOAD CASES  . . . . . . . .  NLC = ", E.LODCTL.NLC);
  labelInt(unit, "MAX. NUMBER OF NODAL D.O.F  . . . . .  NSF = ", M.NSF);
  labelInt(unit, "MAX NODE NUMBER FOR STRUCTURE . . . NSNMAX = ", M.NSNMAX);
  labelInt(unit, "MAX ELEM NUMBER FOR STRUCTURE . . . NELMAX = ", M.NELMAX);
  // One column per freedom is enough because CONTRO sets IDOF(k) to k just before the echo, so
  // this prints 1234567.
  unitio::WRITE(unit, "(14X,A,7I1)", "LOCATIONS OF FREE D.O.F . . . . . . . IDOF = ",
                unitio::arr(M.IDOF.data(), 7));
}

void solutionBlock(int unit) {
  const EngineState& E = engineState();
  unitio::WRITE(unit,
                "(/,/,/,25X,30('*'),/,25X,'*',28X,'*',/,"
                "25X,'* SOLUTION CONTROL VARIABLES *',/,25X,'*',28X,'*',/,25X,30('*'),/,/)");
  labelInt(unit, "BANDWIDTH (1) OR PROFILE (2) OPT. . .IREDU = ", E.RENCTL.IREDU);
  labelInt(unit, "MAX. NUMBER OF CONNECTED NODES. . . MAXCON = ", E.RENCTL.MAXCON);
  labelInt(unit, "REDUCTION OF NON-POS.DEF/INDEF [K].  KPOSD = ", E.MODSIZ.KPOSD);
  labelReal(unit, "TOLERANCE TO DEFINE INDEFINITE [K]. . STOL = ", E.MODSIZ.STOL);
  labelDbl(unit, "PRECONDITIONER DROP TOLERANCE . . . . ETOL = ", E.MPCPTR.ETOL);
  labelDbl(unit, "PCG SOLVER CONVERGENCE TOLERANCE. . . CTOL = ", E.MPCPTR.CTOL);
  labelDbl(unit, "PCG SOLVER RELAX FACTOR . . . . . . .RELAX = ", E.MPCPTR.RELAX);
  labelInt(unit, "MAXIMUM BLOCK SIZE  . . . . . . . . .ISTOR = ", E.MODSIZ.ISTOR);
}

void eigenvalueBlock(int unit) {
  const EigctlBlock& V = engineState().EIGCTL;
  unitio::WRITE(unit,
                "(/,/,/,24X,32('*'),/,24X,'*',30X,'*',/,"
                "24X,'* EIGENVALUE CONTROL VARIABLES *',/,24X,'*',30X,'*',/,24X,32('*'),/,/)");
  labelInt(unit, "TYPE OF EIGENVALUE ANALYSIS . . . . IEIG   = ", V.IEIG);
  labelInt(unit, "DESIRED STEP FOR EIGEN. ANALYSIS .  NSEIG  = ", V.NSEIG);
  labelInt(unit, "NUMBER OF EIGENVALUES REQUIRED  . . NROOT  = ", V.NROOT);
  labelInt(unit, "NUMBER OF ITERATION VECTORS USED. . NC     = ", V.NC);
  labelInt(unit, "SIZE OF MATRICES IN JACOBI  . . . . NNC    = ", V.NNC);
  labelInt(unit, "NUM OF SUBSPACE ITERATIONS PERMIT.. NITEM  = ", V.NITEM);
  labelInt(unit, "FLAG FOR STURM SEQUENCE CHECK . . . IFSS   = ", V.IFSS);
  labelReal(unit, "CONVERGENCE TOL. ON EIGENVALUES . . EPS    = ", V.EPS);
  labelReal(unit, "INITIAL SHIFT TO BE APPLIED . . . . SHIFT0 = ", V.SHIFT0);
  labelInt(unit, "INITIALISATION METHOD . . . . . . . INEIG  = ", V.INEIG);
}

void nonlinearBlock(int unit, int IFVERS) {
  const EngineState& E = engineState();
  const SolctlBlock& S = E.SOLCTL;
  unitio::WRITE(unit,
                "(/,/,/,24X,31('*'),/,24X,'*',29X,'*',/,"
                "24X,'* NONLINEAR CONTROL VARIABLES *',/,24X,'*',29X,'*',/,24X,31('*'),/,/)");
  labelInt(unit, "MAXIMUM NUMBER OF LOAD STEPS. . . . .NSTEP = ", S.NSTEP);
  labelInt(unit, "NUMBER OF STEPS BETWEEN STRESS PRINT.NPRIN = ", S.NPRIN);
  labelInt(unit, "INITIAL ITERATION STRATEGY . . . . . NIREF = ", S.NIREF);
  labelInt(unit, "CODE FOR ITERATION OPTION  . . . . . ITOPT = ", S.ITOPT);
  labelInt(unit, "INCREMENTAL INITIAL STRAINS OPTION . INCIS = ", S.INCIS);
  labelInt(unit, "MAXIMUM NUMBER OF ITERATIONS . . . .ITEMAX = ", S.ITEMAX);
  labelInt(unit, "SELECTED NODE FOR DISP. CONTROL. . .LIMEQ1 = ", S.LIMEQ1);
  labelInt(unit, "SELECTED DIR. FOR DISP. CONTROL. . .LIMEQ2 = ", S.LIMEQ2);
  labelInt(unit, "RESTART LOAD STEP NUMBER. . . . . . .KSTEP = ", S.KSTEP);
  labelInt(unit, "INPUT DATA VERSION FLAG . . . . . . IFVERS = ", IFVERS);
  labelInt(unit, "WA (nelem file) STORAGE FLAG. . . . NSAVWA = ", S.NSAVWA);
  labelInt(unit, "MINIMUM NUMBER OF ITERATIONS . . . .ITEMIN = ", S.ITEMIN);
  labelInt(unit, "NO. OF STEPS BETWEEN VEL. OUTPUT . . .NPRV = ", S.NPRV);
  labelInt(unit, "NO. OF STEPS BETWEEN ACC. OUTPUT . . .NPRA = ", S.NPRA);
  labelInt(unit, "RESULT OUTPUT CHOICE  . . . . . . . . .NRE = ", E.MODSIZ.NRE);
  labelReal(unit, "RELATIVE TOLERANCE FOR CONVERGENCE . .RTOL = ", S.RTOL);
  labelReal(unit, "FACTOR DEFINING MAXIMUM STEP SIZE. . DLMAX = ", S.DLMAX);
  labelReal(unit, "MAXIMUM PERMITTED LOAD FACTOR. . . .RHOMAX = ", S.RHOMAX);
}

// Nothing is printed for IDYN below 2. For the Wilson method the DELTA line shows theta as it was
// read: DYNCTL puts the value it accepts, or its default, into THETA and leaves DELTA alone.
void dynamicBlock(int unit) {
  const DyndatBlock& D = engineState().DYNDAT;
  if (D.IDYN == 2 || D.IDYN == 3) {
    const std::string_view method = D.IDYN == 2 ? "*       NEWMARK  METHOD       *"
                                                : "*     WILSON-THETA  METHOD    *";
    unitio::WRITE(unit,
                  "(/,/,/,24X,31('*'),/,24X,'*',29X,'*',/,24X,'* DYNAMIC  CONTROL  VARIABLES *',"
                  "/,24X,A,/,24X,'*',29X,'*',/,24X,31('*'),/,/)",
                  method);
  }
  if (D.IDYN < 2) return;
  labelInt(unit, "TYPE OF MASS MATRIX . . . . . . . . .IMASS = ", D.IMASS);
  labelInt(unit, "RAYLEIGH DAMPING CODE . . . . . . . .IDAMP = ", D.IDAMP);
  labelInt(unit, "NUMBER OF NODAL MASS SETS . . . . . IMASSN = ", D.IMASSN);
  labelInt(unit, "NUMBER OF NODAL DAMPERS SETS. . . . IDAMPN = ", D.IDAMPN);
  labelInt(unit, "NUMBER OF NODAL VELOCITY SETS . . . .IVELN = ", D.IVELN);
  labelInt(unit, "NUMBER OF NODAL ACCELERATION SETS . .IACCN = ", D.IACCN);
  labelReal(unit, "RAYLEIGH DAMPING COEFFICIENT alpha. .ADAMP = ", D.ADAMP);
  labelReal(unit, "RAYLEIGH DAMPING COEFFICIENT beta . .BDAMP = ", D.BDAMP);
  labelReal(unit, "INTEGRATION PARAMETER 1 . . . . . . .DELTA = ", D.DELTA);
  unitio::WRITE(unit, "(14X,A,E10.3E3,/,/)", "INTEGRATION PARAMETER 2 . . . . . . .ALPHA = ",
                D.ALPHA);
}

// Prints the values in force, not the words as read, so it has to run after CONTRO has settled its
// defaults and overrides. The structure block goes to the listing and to the summary; the other
// blocks go to the listing only.
void controlEcho(int IOUT, int IFVERS) {
  EngineState& E = engineState();
  const int isum = E.IOUNIT.IUSUM;
  BANNER(IOUT, E.RUNDAT.RDATE.data(), E.RUNDAT.RTIME.data());
  BANNER(isum, E.RUNDAT.RDATE.data(), E.RUNDAT.RTIME.data());
  if (E.MODSIZ.IMPRUN == 2) {
    for (int unit : {IOUT, isum})
      unitio::WRITE(unit, "(/,/,' ADDING AN IMPERFECTION, RUN NONLINEAR ANALYSIS',' ...',/,/)");
  }
  structureBlock(IOUT);
  structureBlock(isum);
  solutionBlock(IOUT);
  eigenvalueBlock(IOUT);
  nonlinearBlock(IOUT, IFVERS);
  dynamicBlock(IOUT);
  if (E.MODSIZ.IMPRUN == 2) {
    for (int k = 1; k <= 3; ++k)
      unitio::WRITE(IOUT, "(14X,'IMPERFECTION SCALOR FOR MODE ',I2,'.....SCALOR = ',E13.5E3)", k,
                    E.IMPSCL(k));
  }
}

}  // namespace

// Finds which record layouts the rest of the file uses and stores the title. LINECT is left at the
// number of the next line to read: 2 when the first line was itself the title, 3 when a version
// line came before the title.
void KOVERS(const int& IINP, int& IFVERS) {
  EngineState& E = engineState();
  int& LINECT = E.SOLOPT.LINECT;
  constexpr std::string_view kName = "KOVERS";

  // Line 1 is read as a plain text: a title beginning with "STOP" is a title.
  LINECT = 1;
  char line[80];
  const int ios = unitio::READ(IINP, "(A80)", unitio::ftext(line, 80));
  if (ios != 0) inputReadStop(kName, ios == unitio::IOS_END ? 1 : 2, ios);
  LINECT = 2;
  const std::string_view first(line, 80);

  // KORBE anywhere in the 80 columns makes this a version line. Without it the line is the title,
  // no further line is read here and the version 6 layouts apply.
  if (first.find("KORBE") == std::string_view::npos) {
    IFVERS = 6;
    E.MPCPTR.TITLE.set(first);
    return;
  }

  // The version: the text from two columns after the first "V" up to the next blank.
  int64_t value = 0;
  const size_t v = first.find('V');
  const bool hasV = v != std::string_view::npos;
  // Skips the V and the one character after it, so "V.6.0.0" leaves "6.0.0". The length test is
  // needed because substr throws when its start lies beyond the end of the text; a V in the last
  // columns leaves the value at 0.
  if (hasV && v + 2 < first.size()) {
    const std::string_view rest = first.substr(v + 2);
    value = versionValue(rest.substr(0, rest.find(' ')));
  }

  readInputRecord(kName, 2, IINP, "(A80)", unitio::ftext(E.MPCPTR.TITLE.data(), 80));
  LINECT = 3;

  if (!hasV || value < 402) ERRMSG(40, 0, 0, 0.0, 0.0, "KORBE VERSION NUMBER ", 3);
  // Values up to 499 select the version 4 records, 500 to 599 version 5, and 600 upwards version
  // 6.
  IFVERS = value < 500 ? 4 : value < 600 ? 5 : 6;
}

// Turns the thread choice of the control records (IRUNTH, NRTHRD) into the count the OpenMP
// runtime will use. CONTRO calls it after the second structure record; files older than version 6
// do not hold these words and run with choice 0.
void THRSET() {
  EngineState& E = engineState();
  SoloptBlock& O = E.SOLOPT;
  const ModsizBlock& M = E.MODSIZ;

  O.NTHRDS = 1;
  int32_t limit = 1;
  ompThreadLimit(&limit);
  O.NPROCS = std::max(1, limit);
  switch (M.IRUNTH) {
    case 0:  // the runtime's own count, within the limit
      // With OMP_NUM_THREADS=12 and a limit of 8 this gives 8.
      O.NTHRDS = std::min(runtimeDefaultThreads(), O.NPROCS);
      break;
    case 1: {
      int32_t advised = 1;
      ompAdvisedThreads(&advised);
      O.NTHRDS = advised;
      break;
    }
    case 2:
      O.NTHRDS = O.NPROCS;
      break;
    case 3:
      // A requested count of zero or less gets through here and is raised to 1 at the
      // omp_set_num_threads call below.
      O.NTHRDS = std::min(M.NRTHRD, O.NPROCS);
      break;
    default:
      O.NTHRDS = 1;
      break;
  }
  // The requested count must take effect for every later parallel region: no dynamic
  // adjustment by the runtime.
  if (omp_get_dynamic()) omp_set_dynamic(0);
  omp_set_num_threads(std::max(1, O.NTHRDS));
  // Read back from the runtime, so that NTHRDS holds the count later parallel regions ask for.
  O.NTHRDS = omp_get_max_threads();
}

// Checks the integration parameters in place and derives the constants C1 to C3 from them. A value
// of zero or less counts as not given and takes the default silently; a positive value outside the
// range is reported first and then replaced too.
void DYNCTL(const int& IDYN, double& DELTA, double& ALPHA, double& THETA, double& C1, double& C2,
            double& C3) {
  constexpr std::string_view kCtx = "DYNAMIC CONTROLS";
  switch (IDYN) {
    case 1:
      return;
    case 3: {  // Wilson theta, read in the place of DELTA
      // The lower bound is the single-precision 1.37.
      const double low = static_cast<double>(1.37f);
      double theta = DELTA;
      // 1.37f as a double lies slightly above 1.37, so a theta read as exactly 1.37 counts as too
      // low and becomes 1.4. The upper bound 2.01 is itself accepted.
      if (theta < low || theta > 2.01) {
        if (theta > 0.0) ERRMSG(25, 0, 0, theta, 0.0, kCtx, 3);
        theta = 1.4;
      }
      THETA = theta;
      C1 = 2.0;
      C2 = 2.0;
      // The default theta of 1.4 gives 1 - 3 / 1.4, about -1.143.
      C3 = 1.0 - 3.0 / theta;
      return;
    }
    case 4:
      ERRMSG(28, 0, 0, 0.0, 0.0, kCtx, 3);
      return;
    case 5:
      ERRMSG(29, 0, 0, 0.0, 0.0, kCtx, 3);
      return;
    default: {  // Newmark
      // DELTA has to be settled before ALPHA, whose permitted range from h * h to h is computed
      // from it. With DELTA 0.5, h is 0.5 and ALPHA may lie between 0.25 and 0.5.
      if (DELTA < 0.5 || DELTA > 0.55) {
        if (DELTA > 0.0) ERRMSG(26, 0, 0, DELTA, 0.0, kCtx, 3);
        DELTA = 0.5;
      }
      const double h = (DELTA + 0.5) * 0.5;
      if (ALPHA < h * h || ALPHA > h) {
        if (ALPHA > 0.0) ERRMSG(27, 0, 0, ALPHA, h * h, kCtx, 3);
        ALPHA = h * h;
      }
      // ALPHA is at least h * h by now, so it cannot be zero. The defaults DELTA 0.5 and ALPHA
      // 0.25 give C1 = 1, C2 = 1 and C3 = -1.
      C1 = 0.5 / ALPHA - 1.0;
      C2 = DELTA / ALPHA - 1.0;
      C3 = -(0.5 / ALPHA - 1.0);
      return;
    }
  }
}

// Reads the control records in file order and then settles each word against the others, so the
// numbered steps depend on their order. An imperfection analysis takes two calls on the same
// input, and M.IMPRUN, which must survive between them, tells which run this is.
void CONTRO(const int& IOUT, const int& IINP, int& IFVERS, int& NELTOT) {
  EngineState& E = engineState();
  ModsizBlock& M = E.MODSIZ;
  SolctlBlock& S = E.SOLCTL;
  EigctlBlock& V = E.EIGCTL;
  DyndatBlock& D = E.DYNDAT;
  LodctlBlock& L = E.LODCTL;
  RenctlBlock& R = E.RENCTL;
  SoloptBlock& O = E.SOLOPT;
  MpcptrBlock& Q = E.MPCPTR;
  int& LINECT = O.LINECT;

  // Defaults for words that not every file holds: the thread words and MAXCON come only with
  // version 6, the scale factors only with a negative MODEX.
  M.IRUNTH = 0;
  M.NRTHRD = 1;
  R.MAXCON = 0;
  M.IBUCKL = 0;
  for (int k = 1; k <= 3; ++k) E.IMPSCL(k) = 0.0;
  S.LIMEQN = 0;
  if (M.IMPRUN == 1) msgPutSimple(200700, nullptr, 0, nullptr);

  KOVERS(IINP, IFVERS);

  // Structure records.
  if (IFVERS == 4) {
    // A version 4 file has no element total and no model class: NELTOT and KMODEL keep the values
    // they had before the call, and NELTOT is still checked below.
    readInputRecord(kContro, 3, IINP, kS1v4, M.MODEX, M.NRE, M.NSN, M.NEG, M.NBS, M.NLA, L.NLC,
                    L.NTCP, M.MPC);
    refuseNegative("STRUCTURE CONTROL DATA", "NSN", M.NSN);
    // Doubled in 64 bits, since an NSN above 1073741823 would overflow an int; the result is held
    // at INT32_MAX.
    M.NSNMAX = static_cast<int>(std::min<int64_t>(2 * static_cast<int64_t>(M.NSN), INT32_MAX));
    M.NELMAX = 10000;
    M.NSOLVE = 0;
  } else {
    if (IFVERS == 5)
      readInputRecord(kContro, 3, IINP, kS1v5, M.MODEX, M.NSOLVE, M.NSN, NELTOT, M.NSNMAX,
                      M.NELMAX, M.KMODEL);
    else
      readInputRecord(kContro, 3, IINP, kS1v6, M.MODEX, M.NSOLVE, M.NSN, NELTOT, M.NSNMAX,
                      M.NELMAX, M.KMODEL, R.MAXCON, R.NCNODE);
    ++LINECT;
    if (IFVERS == 5)
      readInputRecord(kContro, 3, IINP, kS2v5, M.NEG, M.NBS, M.NLA, L.NLC, L.NTCP, M.MPC);
    else
      readInputRecord(kContro, 3, IINP, kS2v6, M.NEG, M.NBS, M.NLA, L.NLC, L.NTCP, M.MPC,
                      M.IRUNTH, M.NRTHRD, O.IGPU);
  }
  // Counts that size the work array and the engine's tables.
  {
    // MPC is left out of these checks on purpose: its sign is a flag that step 4 takes off. NTCP
    // is left out too, as zero or less selects a default in step 12.
    constexpr std::string_view rec = "STRUCTURE CONTROL DATA";
    refuseNegative(rec, "NSN", M.NSN);
    refuseNegative(rec, "NELTOT", NELTOT);
    refuseNegative(rec, "NSNMAX", M.NSNMAX);
    refuseNegative(rec, "NELMAX", M.NELMAX);
    // Without an element group there is no stiffness and no load set: nothing to analyse.
    if (M.NEG < 1) refuse(rec, "NEG", M.NEG, "AT LEAST ONE ELEMENT GROUP IS NEEDED");
    refuseNegative(rec, "NBS", M.NBS);
    refuseNegative(rec, "NLA", M.NLA);
    refuseNegative(rec, "NLC", L.NLC);
    if (L.NLC > kMaxLoadCases) refuse(rec, "NLC", L.NLC, "AT MOST 10 LOAD CASES");
  }

  // 1. Solver family code; the solvers the engine has.
  if (O.ISOLID < 0) {
    // A negative ISOLID, set before this call, overrides the solver of the file. This happens
    // before the range check, so the NSOLVE of the file is then not tested at all.
    M.NSOLVE = 3;
    O.IGPU = 0;
  } else if (M.NSOLVE == 5) {
    O.ISOLID = O.IGPU >= 1 ? 44 : 33;
  }
  if (M.NSOLVE < 0 || M.NSOLVE > 5 || M.NSOLVE == 4)
    refuse("STRUCTURE CONTROL DATA", "NSOLVE", M.NSOLVE, "NOT AN EQUATION SOLVER (0, 1, 2, 3, 5)");
  // 2. Threads.
  THRSET();
  // 3. The writer's largest neighbour count (negative for models with inserts).
  R.MAXCON = std::abs(R.MAXCON);
  // 4. A negative constraint count announces the projection axis on the second dynamic
  // record.
  if (M.MPC < 0) {
    Q.IOUTDR = 1;
    M.MPC = -M.MPC;
  } else {
    Q.IOUTDR = 0;
  }

  // 5. Stiffness and nonlinear solution records, and the imperfection scale factors.
  ++LINECT;
  if (IFVERS == 4)
    readInputRecord(kContro, 4, IINP, kKv4, R.IREDU, M.KPOSD, M.ISTOR, M.STOL);
  else
    readInputRecord(kContro, 4, IINP, kKv5, R.IREDU, M.KPOSD, M.ISTOR, M.STOL, Q.ETOL, Q.CTOL,
                    Q.RELAX);
  ++LINECT;
  // The tenth field goes to IFVERS for a version 4 file, whose NRE came with the first structure
  // record, and to NRE otherwise. From here on IFVERS may differ from 4 for such a file, so no
  // later read may choose its layout by it.
  readInputRecord(kContro, 5, IINP, kN1, S.NSTEP, S.NPRIN, S.NIREF, S.ITOPT, S.INCIS, S.ITEMAX,
                  S.LIMEQ1, S.LIMEQ2, S.KSTEP, IFVERS == 4 ? IFVERS : M.NRE, S.NSAVWA, S.ITEMIN,
                  S.NPRV, S.NPRA, S.NFAC);
  if (S.NSTEP > kMaxSteps) refuse("SOLUTION CONTROL DATA", "NSTEP", S.NSTEP, "AT MOST 500 STEPS");
  if (S.NFAC > kMaxFactors)
    refuse("SOLUTION CONTROL DATA", "NFAC", S.NFAC, "AT MOST 1000 LOAD FACTORS");
  ++LINECT;
  readInputRecord(kContro, 6, IINP, kThreeReals, S.RTOL, S.DLMAX, S.RHOMAX);
  if (M.MODEX < 0) {
    ++LINECT;
    readInputRecord(kContro, 6, IINP, kThreeReals, unitio::arr(E.IMPSCL.data(), 3));
  }

  // 6. to 9.
  if (S.KSTEP < 1) S.KSTEP = 1;
  if (S.NPRIN >= 0) {
    // Printing intervals are kept as negative numbers: 0 becomes -1 and 5 becomes -5, while a
    // value already negative stays and gives no message.
    S.NPRIN = S.NPRIN == 0 ? -1 : -S.NPRIN;
    ERRMSG(41, S.NPRIN, 0, 0.0, 0.0, "CONTROL PARAMETERS FOR SOLUTION", 2);
  }
  if (S.RHOMAX < 1.0e-37) S.RHOMAX = 1.0e37;
  E.RUNOPT.IXTOUT = M.NRE == 1 || M.NRE == 2 ? M.NRE : 0;

  // 10. Eigenvalue and dynamic records.
  ++LINECT;
  V.INEIG = 0;
  readInputRecord(kContro, 7, IINP, kE, V.IEIG, V.NSEIG, V.NROOT, V.NC, V.NITEM, V.IFSS, V.EPS,
                  V.SHIFT0, V.INEIG);
  ++LINECT;
  readInputRecord(kContro, 9, IINP, kD1, D.IMASS, D.IDAMP, D.IDYN, D.IMASSN, D.IDAMPN, D.IVELN,
                  D.IACCN);
  ++LINECT;
  if (Q.IOUTDR == 1) {
    // With a negative MPC in the file, the first three fields hold the projection axis instead of
    // damping and DELTA. DELTA is set to 0, so DYNCTL takes its default without a message.
    readInputRecord(kContro, 10, IINP, kD2, D.OUTDIR(1), D.OUTDIR(2), D.OUTDIR(3), D.ALPHA);
    D.ADAMP = 0.0;
    D.BDAMP = 0.0;
    D.DELTA = 0.0;
  } else {
    readInputRecord(kContro, 10, IINP, kD2, D.ADAMP, D.BDAMP, D.DELTA, D.ALPHA);
  }

  // 11. to 13.
  if ((V.IEIG == 3 || D.IDYN > 1) && D.IMASS == 0) D.IMASS = 3;
  if (D.IDYN == 0)
    L.NTCP = 1;
  else
    L.NTCP = L.NTCP <= 0 ? 101 : L.NTCP + 1;
  if (D.IDYN > 0) DYNCTL(D.IDYN, D.DELTA, D.ALPHA, D.THETA, D.C1, D.C2, D.C3);

  // 14. The two-run imperfection analysis.
  if (M.MODEX < 0) {
    const double sum = std::abs(E.IMPSCL(1)) + std::abs(E.IMPSCL(2)) + std::abs(E.IMPSCL(3));
    if (V.IEIG == 2) {
      M.IBUCKL = kTrue;
      M.IMPRUN = 0;
    } else if (sum > 1.0e-6) {
      M.IBUCKL = kFalse;
      // Both calls read the same negative MODEX and scale factors, so only IMPRUN tells them
      // apart: the first call takes it from 0 to 1, the second from 1 to 2 and switches to MODEX
      // 3.
      if (M.IMPRUN == 1) {
        M.IMPRUN = 2;
        M.MODEX = 3;
      } else {
        M.IMPRUN = 1;
      }
    } else {
      M.IMPRUN = 0;
      M.IBUCKL = kFalse;
    }
  }
  // 15. Its first run is a linear buckling analysis for the modes with a scale factor.
  if (M.IMPRUN == 1) {
    V.IEIG = 2;
    // The search runs downwards to find the highest mode needed: factors 0, 0.5, 0 give NROOT 2,
    // and the next line then NC = min(5, 10) = 5. If no single factor exceeds the threshold
    // although their sum does, the NROOT of the file stays.
    for (int k = 3; k >= 1; --k) {
      if (std::abs(E.IMPSCL(k)) > 1.0e-6) {
        V.NROOT = k;
        break;
      }
    }
    V.NC = std::min(2 * V.NROOT + 1, V.NROOT + 8);
    if (S.INCIS <= 1) M.MODEX = 2;
    E.RUNOPT.IXTOUT = 0;
    S.NSTEP = 1;
    V.EPS = 1.0e-6;
    S.INCIS = 0;
    V.NITEM = 50;
    V.IFSS = 0;
    V.INEIG = -2;
    S.ITOPT = 1;
  }

  // The eigenvalue analysis works on the skyline blocks of the stiffness file, which only the
  // skyline solver lays out: it takes that solver, and a solid model of any size keeps the
  // storage of the solid class 3.
  const bool skylineOnly = V.IEIG > 0;
  if (skylineOnly && M.NSOLVE != 0) {
    const float asked = static_cast<float>(M.NSOLVE);
    msgPutSimple(kMsgSkylineOnly, nullptr, 1, &asked);
    M.NSOLVE = 0;
  }

  // 16. to 18. Freedoms per node and the connection limit by model class.
  for (int k = 1; k <= 7; ++k) M.IDOF(k) = k;
  // Held in 64 bits so that NCNODE plus its margin cannot overflow before the size check below.
  int64_t candidate = 0;
  if (M.KMODEL <= 2) {
    M.NSF = 7;
    candidate = 250;
  } else if ((M.KMODEL == 3 && M.NSN < 1000000) || skylineOnly) {
    // Sets the class as well, because a class 4 model with an eigenvalue analysis also ends here.
    // A class 3 model of 1000000 nodes or more without one goes to the branch below and becomes
    // class 4.
    M.KMODEL = 3;
    M.NSF = 3;
    candidate = M.MPC != 0 ? 220 : 180;
  } else {
    M.NSF = 3;
    // An NCNODE of 26 gives 30 without constraints and 76 with them.
    candidate = static_cast<int64_t>(R.NCNODE) + (M.MPC != 0 ? 50 : 4);
    M.KMODEL = 4;
    // Eigenvalue runs never reach this branch, so the skyline solver chosen for them above is not
    // replaced.
    if (M.NSOLVE == 0 || M.NSOLVE == 1) M.NSOLVE = 3;
  }
  // The writer's largest neighbour count is the real need: a fixed limit below it would stop
  // a well-formed model.
  candidate = std::max<int64_t>(candidate, R.MAXCON);
  if (candidate > INT32_MAX / 2)
    refuse("STRUCTURE CONTROL DATA", "NCNODE", R.NCNODE, "CONNECTION COUNT TOO LARGE");
  // The limit counts only when IREDU asks for renumbering or the solver is not the skyline one;
  // otherwise it shrinks to 1.
  R.MAXCON = R.IREDU != 0 || M.NSOLVE != 0 ? static_cast<int>(candidate) : 1;

  // 19. Eigenvalue counts.
  if (V.IEIG > 0) {
    constexpr std::string_view ctx = "EIGENVALUE PARAMETERS";
    if (V.NROOT < 1) {
      ERRMSG(33, 0, 0, 0.0, 0.0, ctx, 3);
      V.NROOT = 1;
    }
    // Except for type 1, one vector more than the roots is needed, but never more than there are
    // equations: NROOT 5 needs 6 when NEQ is at least 6.
    const int need = V.IEIG == 1 ? V.NROOT : std::min(V.NROOT + 1, M.NEQ);
    if (V.NC < need) {
      ERRMSG(34, need, 0, 0.0, 0.0, ctx, 3);
      V.NC = need;
    }
    // The size of one triangle of a symmetric matrix of order NC: 5 vectors give 15. The largest
    // NC that fits an int is 65535; 65536 gives 2147516416 and is refused.
    const int64_t nnc = static_cast<int64_t>(V.NC) * (V.NC + 1) / 2;
    if (nnc > INT32_MAX) refuse("EIGENVALUE CONTROL DATA", "NC", V.NC, "TOO MANY ITERATION VECTORS");
    V.NNC = static_cast<int>(nnc);
  }
  // 20.
  if (M.MODEX != 2 && M.MODEX != 3) M.MODEX = 2;

  // 21. The echo; the restart step is kept counting from 0.
  controlEcho(IOUT, IFVERS);
  // A first run, with KSTEP 1 in the file or nothing useful there, leaves here with 0; the echo
  // above still shows 1.
  S.KSTEP -= 1;
}
