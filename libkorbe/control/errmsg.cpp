// Engine error and warning messages by code, and the allocation-failure stop.
#include "control/errmsg.h"

#include <omp.h>

#include <algorithm>
#include <mutex>
#include <string>
#include <utility>

#include "control/blocks.h"
#include "control/engfiles.h"
#include "control/engstop.h"
#include "control/fileopen.h"
#include "control/msgstop.h"
#include "control/textnum.h"
#include "shell/exitrun.h"
#include "shell/msgvw.h"
#include "unitio/fio.h"

namespace {

constexpr int kMsgAllocFailed = 302137;
// A fatal error box, with its code and the engine listing that holds it.
constexpr int kMsgEngineError = 200582;

// A fatal error raised inside a parallel region: the stop exception, with what ERRMSGREPLAY
// needs to report it.
struct DeferredError : EngineStop {
  // CONTXT arrives as a view that may point into the throwing function's own storage; the string
  // copy keeps the text valid after the stack has been unwound and until the replay.
  DeferredError(int code, int int1, int int2, double real1, double real2, std::string context,
                int nunit)
      : EngineStop(1, "engine error in a parallel region"),
        code(code),
        int1(int1),
        int2(int2),
        real1(real1),
        real2(real2),
        context(std::move(context)),
        nunit(nunit) {}
  int code, int1, int2;
  double real1, real2;
  std::string context;
  int nunit;
};
// Held while a thread inside a parallel region reports, so that the several writes of one box, on
// one to three units, are not mixed with another thread's box.
std::mutex errorMutex;
// Both the size of kCodes and the highest code looked up in it. A new code needs this number
// raised and a row added at the end; a missing row would still compile and leave an entry of kind
// Fatal with a null text.
constexpr int kLastCode = 71;

// The kind decides how ERRMSG ends: Fatal stops the run, or throws inside a parallel region;
// Warning returns after the last unit; Heading returns after the first unit, without a text.
enum class Kind { Fatal, Warning, Heading };
// What a code's text prints, in order.
enum class Args { None, I1, I1I2, I1Twice, I2, R1, R1R2, I1R1, I1I2R1, TextI1I2, Code };

struct Entry {
  Kind kind;
  Args args;
  // The value edits in this list must match in number, order and type what Args makes writeText
  // pass. Code 23, with I4 and then E12.6E3, therefore needs I1R1.
  const char* text;  // edit list
};

constexpr Entry F(Args a, const char* t) {
  return {Kind::Fatal, a, t};
}
constexpr Entry W(Args a, const char* t) {
  return {Kind::Warning, a, t};
}
// The null text is never written, because ERRMSG returns for a heading before it calls writeText.
constexpr Entry H() {
  return {Kind::Heading, Args::None, nullptr};
}
using A = Args;

// Codes 1 to 71.
constexpr Entry kCodes[kLastCode] = {
    /* 1 */ F(A::None, R"f((15X,"IMPOSSIBLE CONTROL NUMBER",/,/))f"),
    /* 2 */ F(A::None, R"f((15X,"NODE NO. BIGGER THAN MAX. SPECIFIED",/,/))f"),
    /* 3 */ F(A::None, R"f((15X,"ELEMENT NO. BIGGER THAN MAX. SPECIFIED",/,/))f"),
    /* 4 */ F(A::None, R"f((15X,"SECTION NO. BIGGER THAN MAX. SPECIFIED",/,/))f"),
    /* 5 */ F(A::None, R"f((15X,"BOUNDARY CONDITION UNEQUAL TO 1 OR O",/,/))f"),
    /* 6 */ F(A::None, R"f((15X,"DEGREE OF FREEDOM FIXED OR OUT OF BOUND",/,/))f"),
    /* 7 */ F(A::None, R"f((15X,"ORIENTATION ANGLES ARE NOT AVAILABLE",/,/))f"),
    /* 8 */ F(A::None, R"f((15X,"IMPROPER TYPE OF DATA (iteger/real)",/,/))f"),
    /* 9 */ F(A::I1, R"f((15X,"VECTOR COMPONENT < > 1 FOR SET NO:",I5,/,/))f"),
    /* 10 */ F(A::None, R"f((15X,"AXES SET NUMBER BIGGER THAN MAXIMUM SPECIFIED",/,/))f"),
    /* 11 */ F(A::None, R"f((15X,"LOCAL X AND Y AXES ARE NOT ORTHOGONAL",/,/))f"),
    /* 12 */ F(A::None, R"f((15X,"NODE RESTRAINED IN A DIFFERENT AXES SET",/,/))f"),
    /* 13 */
    W(A::I1,
      R"f((15X,"WARNING: WARPING IS INCORRECTLY SPECIFIED",/,15X,"WARPING WILL BE IGNORED FOR SET NO:",I5,/,/))f"),
    /* 14 */
    W(A::I1I2,
      R"f((15X,"WARNING: LOADED SUPPORT, LOAD IGNORED",/,/,15X,"NODE =",I6,", DOF =",I2,/,/))f"),
    /* 15 */ W(A::I1, R"f((15X,"POISSON'S RATIO (mu21) > 0.5 FOR SET NO:",I5,/,/))f"),
    /* 16 */ F(A::None, R"f((15X,"INITIAL STRAINS ARE NOT AVAILABLE FOR MTMOD ="," 3 OR 4",/,/))f"),
    /* 17 */ F(A::None, R"f((15X,"INCOMPATIBLE HYPERELASTIC MATERIAL DATA",/,/))f"),
    /* 18 */ F(A::I1, R"f((15X,"INCOMPATIBLE ELASTIC MODULI FOR DIRECTION",I2,/,/))f"),
    /* 19 */
    F(A::I1,
      R"f((15X,"UNABLE TO PROCESS STRESS-STRAIN DATA FOR CURVE"," NO.",I4,/,15X,"THE CURVE'S FIRST SEGMENT MUST HAVE"," A HIGHER SLOPE THAN",/,15X,"THE FOLLOWING SEGMENTS.",/))f"),
    /* 20 */
    W(A::None,
      R"f((15X,"WARNING: LOAD CONTROL IS MANDATORY FOR LINEAR"," BUCKLING ANALYSIS",/,15X,"ITOPT RESET TO 1 AND RFAC(1) RESET TO 1.0",/,/))f"),
    /* 21 */ W(A::I1I2, R"f((15X,"WARNING: NLOPT SET TO ",I1," FOR ELEMENT GROUP ",I3,/,/))f"),
    /* 22 */
    F(A::I1, R"f((15X,"TIME CURVE NUMBER",I4,/,15X,"LOWER TIME LIMIT MUST BE >= 0.0 ",/,/))f"),
    /* 23 */
    F(A::I1R1,
      R"f((15X,"TIME CURVE NUMBER",I4,/,15X,"UPPER TIME LIMIT MUST BE >= ",E12.6E3,/,/))f"),
    /* 24 */ F(A::R1, R"f((15X,"TIME STEP DY1 = ",E12.6E3," IS TOO SMALL"))f"),
    /* 25 */
    W(A::R1,
      R"f((15X,"WARNING: TIME INTEGRATION PARAMETER THETA =",F6.3," IS INADMISSIBLE",/,15X,"THETA HAS BEEN RESET TO 1.40",/,/))f"),
    /* 26 */
    W(A::R1,
      R"f((15X,"WARNING: TIME INTEGRATION PARAMETER DELTA =",F6.3," IS INADMISSIBLE",/,15X,"DELTA HAS BEEN RESET TO 0.50",/,/))f"),
    /* 27 */
    W(A::R1R2,
      R"f((15X,"WARNING: TIME INTEGRATION PARAMETER ALPHA =",F6.3," IS INADMISSIBLE",/,15X,"ALPHA HAS BEEN RESET TO",F6.3,/,/))f"),
    /* 28 */ F(A::None, R"f((15X,"SORRY: HOUBOLT INTEGRATION IS NOT YET ","IMPLEMENTED",/,/))f"),
    /* 29 */
    F(A::None, R"f((15X,"SORRY: CENTRAL-DIFFERENCE INTEGRATION IS NOT ","YET IMPLEMENTED",/,/))f"),
    /* 30 */ W(A::None, R"f((15X,"WARNING: LOAD CONTROL IS MANDATORY, ITOPT ","RESET TO 1",/,/))f"),
    /* 31 */
    W(A::None,
      R"f((15X,"WARNING: THE SPECIFIED CONSTANT STRAIN FIELD IS NOT ","BALANCED BY AN ",/,15X,"INITIAL DISPLACEMENT FIELD",/,/))f"),
    /* 32 */
    F(A::None, R"f((15X,"SORRY: ONLY ONE SET OF INITIAL DEFLECTIONS IS ","ALLOWED",/,/))f"),
    /* 33 */ W(A::None, R"f((15X,"WARNING: NOT ENOUGH ROOTS (min = 1), NROOT ","RESET TO 1",/))f"),
    /* 34 */
    W(A::I1Twice,
      R"f((15X,"WARNING: NOT ENOUGH ITERATION VECTORS (min = ",I3,"), NC RESET TO ",I3,/))f"),
    /* 35 */
    W(A::I1Twice, R"f((15X,"WARNING: TOO MANY ROOTS (max = ",I6,"), NROOT ","RESET TO ",I3,/))f"),
    /* 36 */
    W(A::I1Twice,
      R"f((15X,"WARNING: TOO MANY ITERATION VECTORS (max = ",I6,"), NC RESET TO ",I3,/))f"),
    /* 37 */
    W(A::None,
      R"f((15X,"WARNING: MASS DISTRIBUTION FLAG IMASS MUST BE > 0 ","IMASS RESET TO 3",/))f"),
    /* 38 */ F(A::I1, R"f((15X,"ZERO OR NEGATIVE STRESS VALUE DETECTED ON CURVE ","NO.",I4,/,/))f"),
    /* 39 */
    F(A::I1, R"f((15X,"ZERO OR NEGATIVE STRAIN INTERVAL DETECTED ON CURVE ","NO.",I4,/,/))f"),
    /* 40 */ F(A::None, R"f((15X,"INCORRECT FORMAT OF THE HEADER IN INPUT KORBE FILE",/))f"),
    /* 41 */ W(A::I1, R"f((15X,"WARNING: NPRIN CONTROL TERM HAS BEEN RESET TO",I5,/))f"),
    /* 42 */
    W(A::None,
      R"f((15X,"WARNING: THE CURVATURE OF THE STRAIN-STRESS DATA ","IS TOO SMALL",/,15X,"MATERIAL WILL BE TREATED AS ","LINEAR ELASTIC USING TANGENT ",/,15X,"MODULI ","DEFINED AT THE ORIGIN",/,/))f"),
    /* 43 */
    F(A::I1I2,
      R"f((15X," MAXIMUM COLUMN HEIGHT ",I10," EXCEEDS MAXIMUM LENGTH"," OF STIFFNESS BLOCK ",I10,/,/))f"),
    /* 44 */ H(),
    /* 45 */ H(),
    /* 46 */ H(),
    /* 47 */ H(),
    /* 48 */ H(),
    /* 49 */ H(),
    /* 50 */
    F(A::TextI1I2,
      R"f((15X,"LOCATI: NOT ENOUGH STORAGE FOR ",(A),/,15X,43("-"),/,15X,"AVAILABLE SPACE IN COMMON BLOCK A ",I9,/,15X,"REQUIRED SPACE. . . . . . . . . . ",I9,/,/))f"),
    /* 51 */
    F(A::TextI1I2,
      R"f((15X,"LOADIN: NOT ENOUGH STORAGE FOR ",(A),/,15X,43("-"),/,15X,"AVAILABLE SPACE IN COMMON BLOCK A ",I9,/,15X,"REQUIRED SPACE. . . . . . . . . . ",I9,/,/))f"),
    /* 52 */
    F(A::I1I2R1,
      R"f((15X,"SMALL OR NEGATIVE PIVOT DETECTED IN COLSOL",/,15X,"NODE ",I5,", DOF ",I2,", PIVOT = ",E17.10E3,/,15X,"PROBABLY STRUCTURE IS NOT PROPERLY SUPPORTED",/))f"),
    /* 53 */
    F(A::I1I2,
      R"f((15X,"NO. OF ITERATION VECTORS (NC) EXCEEDS THE NO.",/,15X,"OF POSITIVE PIVOTS (NPIV) IN GEOM/MASS MATRIX",/,/,15X,"NC =",I4,", NPIV =",I4,/,/))f"),
    /* 54 */
    F(A::I1I2R1,
      R"f((15X,"STIFFNESS MATRIX IS NOT POSITIVE DEFINITE",/,15X,"CHECK THAT STRUCTURE IS PROPERLY SUPPORTED",/,/,15X,"ITERATION NO.   = ",I6,/,15X,"EQUATION NO.    = ",I6,/,15X,"PIVOT           = ",E17.10E3,/,/))f"),
    /* 55 */
    F(A::I1R1,
      R"f((15X,"TRANSFORMATION EQUATIONS HAVE NO REAL ROOTS",/,15X,"ITERATION NO.     = ",I6,/,15X,"(discriminant)^^2 = ",E17.10E3,/,/))f"),
    /* 56 */ F(A::I1, R"f((15X,"ZERO JACOBIAN DETERMINANT FOR ELEMENT NO. ",I4,/,/))f"),
    /* 57 */ F(A::I2, R"f((15X,"NUMBER OF CONNECTED NODES > ",I3,/,/))f"),
    /* 58 */ F(A::I1, R"f((15X,"PLASTIC STRAIN IN ELEMENT ",I7," IS TOO HIGH",/,/))f"),
    /* 59 */ F(A::None, R"f((15X,"LOCAL NR ITERATION HAS FAILED TO CONVERGE",/,/))f"),
    /* 60 */ F(A::None, R"f((15X,"DETERMINANT IS ZERO **",/,/))f"),
    /* 61 */ W(A::None, R"f((15X,"SORRY: MAXIMUM NUMBER OF POINTS IS FIVE",/,/))f"),
    /* 62 */
    F(A::R1,
      R"f((15X,"CURRENT TIME LIES OUTSIDE TIME-CURVE RANGE",/,/,15X,"TIME = ",E17.10E3,/,/))f"),
    /* 63 */
    F(A::I1R1,
      R"f((15X,"THE NATURAL FREQUENCY FOR MODE NO.",I4," IS COMPLEX",/,15X,"EIGENVALUE = ",E17.10E3,/,/))f"),
    /* 64 */
    F(A::R1,
      R"f((15X,"SORRY: NEGATIVE PERIODIC START TIMES ARE NOT ALLOWED",/,15X,"PERIODIC START TIME = ",E12.4E3,/,/))f"),
    /* 65 */
    F(A::None,
      R"f((15X,"SORRY: NONLINEAR STATIC ANALYSIS IS NOT AVAILABLE ","WITH MULTIPLE ",/,15X,"LOAD CASES",/,/))f"),
    /* 66 */
    F(A::I1I2,
      R"f((15X,"ZERO OR NEGATIVE TIME INTERVAL DETECTED ON TIME ","CURVE NO.",I4," INTERVAL NO.",I4,/,/))f"),
    /* 67 */
    W(A::None,
      R"f((15X,"WARNING: SUBSPACE CONTAINS NEGATIVE EIGENVALUES - ","STURM SEQUENCE CHECK NOT USED",/,/))f"),
    /* 68 */
    F(A::I1I2, R"f((15X,"THE DENSITY FOR ELEMENT GROUP ",I3," MATERIAL SET ",I5," IS ZERO",/,/))f"),
    /* 69 */ F(A::None, R"f((15X,"NO REAL ROOT IN ARC-LENGTH METHOD",/))f"),
    /* 70 */ F(A::None, R"f((15X,"NOT SUPPORT YET FOR HUGE MCON & MPC ",/))f"),
    /* 71 */ F(A::None, R"f((15X,"THE MASS MATRIX HAS AN EMPTY DIAGONAL",/,/))f"),
};

// A code the table does not know: reported and treated as a fatal computation error.
constexpr Entry kUnknown = F(A::Code, R"f((15X,"UNKNOWN ERROR CODE",I12,/,/))f");

// Passes just the values the edit list has places for. ERRMSG gets two integers and two reals for
// every code, and this switch drops those a code does not print.
void writeText(int unit, const Entry& e, int code, int i1, int i2, double r1, double r2,
               std::string_view context) {
  switch (e.args) {
    case A::None:
      unitio::WRITE(unit, e.text);
      break;
    case A::I1:
      unitio::WRITE(unit, e.text, i1);
      break;
    case A::I1I2:
      unitio::WRITE(unit, e.text, i1, i2);
      break;
    // One value serves as both the limit and the reset: code 34 with INT1 = 4 prints 4 as the
    // minimum and again as the new NC.
    case A::I1Twice:
      unitio::WRITE(unit, e.text, i1, i1);
      break;
    case A::I2:
      unitio::WRITE(unit, e.text, i2);
      break;
    case A::R1:
      unitio::WRITE(unit, e.text, r1);
      break;
    case A::R1R2:
      unitio::WRITE(unit, e.text, r1, r2);
      break;
    case A::I1R1:
      unitio::WRITE(unit, e.text, i1, r1);
      break;
    case A::I1I2R1:
      unitio::WRITE(unit, e.text, i1, i2, r1);
      break;
    // Codes 50 and 51 print the context inside the text itself, so they need a real one: "none"
    // would drop the context line above but still appear here.
    case A::TextI1I2:
      unitio::WRITE(unit, e.text, context, i1, i2);
      break;
    case A::Code:
      unitio::WRITE(unit, e.text, code);
      break;
  }
}

}  // namespace

void ERRMSG(const int& ICODE, const int& INT1, const int& INT2, const double& REAL1,
            const double& REAL2, std::string_view CONTXT, const int& NUNIT) {
  EngineState& E = engineState();
  const StduniBlock& N = E.STDUNI;
  const int code = ICODE;
  // The code is clamped only for the lookup: 0 takes row 0, the text of code 1, while the heading
  // still prints 0. Code 71 takes row 70, and 72 goes to kUnknown, which is Fatal.
  const Entry& e = code > kLastCode ? kUnknown : kCodes[std::max(code, 1) - 1];
  // Created unlocked, so calls outside a parallel region take no lock; once locked below, it is
  // released by any return or by the throw.
  std::unique_lock<std::mutex> lock(errorMutex, std::defer_lock);
  if (omp_in_parallel()) {
    lock.lock();
    // A fatal error must write and close nothing here: another thread may still meet an error that
    // comes earlier in the loop, and the files have to stay open for its report. An exception may
    // not leave an OpenMP region, so the same thread has to catch it inside.
    if (e.kind == Kind::Fatal)
      throw DeferredError(code, INT1, INT2, REAL1, REAL2, std::string(CONTXT), NUNIT);
  }

  // Summary, screen, output listing.
  const int units[3] = {N.at(5), N.SCRUNI, N.at(8)};
  // Any NUNIT is brought into 1 to 3: 0 writes to the summary alone, 7 to all three units.
  const int nunit = std::clamp(NUNIT, 1, 3);
  const bool context = CONTXT.substr(0, 4) != "none";
  for (int k = 0; k < nunit; ++k) {
    const int unit = units[k];
    unitio::WRITE(
        unit,
        R"f((/,/,27X,23("*"),/,27X,"*",21X,"*",/,27X,"*    ERROR NO.",I4,"    *",/,27X,"*",21X,"*",/,27X,23("*"),/,/))f",
        code);
    if (context) {
      // Code 51 reads COMPUTATION OF here, although the closing below handles it with the input
      // errors; the two limits, 50 and 51, are separate.
      unitio::WRITE(unit, R"f((15X,A,A,/,15X,50("-"),/))f",
                    code <= 50 ? "INPUT OF " : "COMPUTATION OF ", CONTXT);
    }
    if (e.kind == Kind::Heading) return;
    writeText(unit, e, code, INT1, INT2, REAL1, REAL2, CONTXT);
  }
  if (e.kind == Kind::Warning) return;

  // The error's record in the message files, and its line on the screen after the box.
  {
    // The string has to live through the MSGPUT call, which gets a pointer into it. A blank OUTNAM
    // gives length 0 and a one-blank text instead of an empty one.
    const std::string listing(trimmedText(E.ENGFIL.OUTNAM.view()));
    int length = static_cast<int>(listing.size());
    const int oneString = 1, oneValue = 1;
    // MSGPUT is given its value as a float; each code in the table is far below 2^24, so it
    // converts exactly.
    const float value = static_cast<float>(code);
    MSGPUT(kMsgEngineError, oneString, length, length > 0 ? listing.c_str() : " ", oneValue,
           &value);
  }

  // The fatal ending, by class: input errors (up to 51) delete the restart file and keep the
  // rest; computation errors delete the scratch, restart and imperfection files.
  const int iusum = N.at(5), iuout = N.at(8), iuinp = N.at(11), iurs = N.at(12);
  if (code <= 51) {
    // CLSFIL deletes the restart file for 4 or more, so 5 asks for the deletion. It does not close
    // the summary; the loop below does.
    const int deleteRestart = 5;
    CLSFIL(iuout, iuinp, iurs, deleteRestart);
    for (int unit : {iusum, iuinp, iuout}) CLSUNI(unit, " ", "K");
  } else {
    // .KF7, .PO7, .LO7, .RS7, .KE7, .PFC
    for (int k : {6, 9, 10, 12, 3, 13}) CLSUNI(N.at(k), " ", "D");
    for (int unit : {iuinp, iuout, iusum}) CLSUNI(unit, " ", "K");
  }
  STPRUN("STOP");
}

// Must run after the region has ended: inside it ERRMSG would find itself in parallel and throw
// the error again instead of reporting it.
void ERRMSGREPLAY(const std::exception_ptr& CAUGHT) {
  if (!CAUGHT) return;
  try {
    // Rethrowing gives access to the object behind the pointer, so that its type can be tested.
    // The EngineStop that ERRMSG raises from the handler below is not caught by the catch (...)
    // beside it and goes on to the caller.
    std::rethrow_exception(CAUGHT);
  } catch (const DeferredError& d) {
    ERRMSG(d.code, d.int1, d.int2, d.real1, d.real2, d.context, d.nunit);
    STPRUN("STOP");  // fatal codes do not return; kept in case a code's class changes
  } catch (...) {
  }
}

// Call it only from a catch block, since current_exception is null elsewhere. The lock makes the
// test and both writes one step. Failures at 7, 3 and 5, met in this order, keep 7, replace it by
// 3 and ignore 5.
void FirstFailure::keep(int64_t at) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (at >= first_.load()) return;
  error_ = std::current_exception();
  // skip() reads this without the lock; a thread that still sees the old number merely runs an
  // item too many, and the test above drops its failure.
  first_.store(at);
}

void allocStopOutput() {
  int length = 0;
  const int oneString = 1, noValues = 0;
  MSGPUT(kMsgAllocFailed, oneString, length, " ", noValues, nullptr);
  JOBFAIL();
  msgCheckModeNotice();
}

void ALCSTP() {
  allocStopOutput();
  // Throwing instead of ending the process lets the callers' destructors run on the way to the
  // handler at the program entry.
  throw EngineStop(1);
}
