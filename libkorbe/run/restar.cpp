// The restart menu: the nonlinear control parameters of the loaded state shown and edited on
// the console, turned on X into the state the restarted solution continues from; and the
// realignment of the listing and the summary file at the restart step.
#include "run/restar.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <string>
#include <string_view>

#include "control/blocks.h"
#include "control/geomops.h"
#include "control/msgstop.h"
#include "control/prompts.h"
#include "control/textnum.h"
#include "control/vecops.h"
#include "control/workarr.h"
#include "run/rstfil.h"
#include "unitio/fio.h"
#include "unitio/fview.h"
#include "unitio/units.h"

namespace {

// ---- the dialogue ----

constexpr std::string_view kMenu = "K S C D A P T M N F L I X ?";
constexpr int kChoiceExit = 13;   // X
constexpr int kChoiceTable = 14;  // ?
constexpr std::string_view kValuePrompt = "Enter Value";
// The menu repeats until a valid answer and does not list its letters (they are in the
// table); the value questions repeat and show their range. Messages on.
constexpr int kMenuMode = 3;
constexpr int kValueMode = 1;
constexpr int kMessages = 0;

int keyboard() {
  return engineState().IOUNIT.IUKEY;
}
int screen() {
  return engineState().IOUNIT.IUSCR;
}

// The prompts repeat until the answer is valid, so they come back without one only when the
// input has ended: nothing more can be chosen, and nothing has been changed yet.
[[noreturn]] void inputEnded() {
  WRTMSG(" RESTART MENU: THE INPUT ENDED BEFORE X (EXIT AND EXECUTE); NOTHING WAS CHANGED");
  STPRUN("READ");
}

int menuChoice(std::string_view deflt) {
  int st = 0;
  const int k = RDMENU(keyboard(), " ", kMenu, deflt, kMenuMode, kMessages, st);
  if (st != 0) inputEnded();
  return k;
}

int askInt(int low, int upp, int def) {
  int st = 0;
  const int v = RDINTG(keyboard(), kValuePrompt, low, upp, def, kValueMode, kMessages, st);
  if (st != 0) inputEnded();
  return v;
}

// A real asked in single precision between `low` and `upp` (kUndefReal: no bound), kept
// inside the bounds (an answer within the comparison tolerance of a bound becomes the bound)
// and rounded to seven digits.
double askReal(std::string_view prompt, float low, float upp, double def) {
  int st = 0;
  const float f =
      RDREAL(keyboard(), prompt, low, upp, static_cast<float>(def), kValueMode, kMessages, st);
  if (st != 0) inputEnded();
  double x = f;
  if (low != kUndefReal) x = std::max(x, static_cast<double>(low));
  if (upp != kUndefReal) x = std::min(x, static_cast<double>(upp));
  RNDOFF(x);
  return x;
}

void writeTable(int l) {
  const SolctlBlock& S = engineState().SOLCTL;
  unitio::WRITE(
      screen(),
      "(/,/,8X,40('*'),/,8X,'*',38X,'*',/,8X,'* RESTAR: NONLINEAR CONTROL PARAMETERS *',/,"
      "8X,'*',38X,'*',/,8X,40('*'),/,/,"
      "' K)  DESIRED RESTART STEP. . . . . . . .(',I10,')',/,"
      "' S)  INITIAL SOLUTION STRATEGY . . . . .(',I10,')',/,"
      "' C)  CONTROL(1=load,2=disp,3=auto,4=arc)(',I10,')',/,"
      "' D)  FACTOR FOR MAXIMUM STEP SIZE  . . .(',E10.3E3,')',/,"
      "' A)  NO.ITERATIONS ALWAYS PERFORMED  . .(',I10,')',/,"
      "' P)  PERMITTED NUMBER OF ITERATIONS  . .(',I10,')',/,"
      "' T)  RELATIVE CONVERGENCE TOLERANCE  . .(',E10.3E3,')',/,"
      "' M)  MAXIMUM LOAD FACTOR . . . . . . . .(',E10.3E3,')',/,"
      "' N)  OBSERVED NODE . . . . . . . . . . .(',I10,')',/,"
      "' F)  OBSERVED DEGREE OF FREEDOM  . . . .(',I10,')',/,"
      "' L)  LIMIT ON NUMBER OF STEPS  . . . . .(',I10,')',/,"
      "' I)  LOAD OR DISPLACEMENT INCREMENTS',/,"
      "'     Number of additional steps  . . . .(',I10,')',/,"
      "' X)  EXIT AND EXECUTE',/,/)",
      S.KSTEP, S.NIREF, S.ITOPT, S.DLMAX, S.ITEMIN, S.ITEMAX, S.RTOL, S.RHOMAX, S.LIMEQ1, S.LIMEQ2,
      S.NSTEP, l);
}

void writeNoSteps() {
  unitio::WRITE(screen(),
                "(/,' Sorry, restart is not available because there were no',"
                "' steps in the previous analysis',/,' Use option R to',"
                "' return to main menu',/)");
}

// The table RFAC has 500 rows: an increment for restart step K + j - 1 beyond them is refused.
void refuseBeyondTable(int step) {
  std::string line;
  unitio::WRITE(line,
                "(' INCREMENT REFUSED: STEP',I6,' LIES BEYOND THE',I4,"
                "' STEPS OF THE LOAD FACTOR TABLE')",
                step, kRfacRows);
  WRTMSG(line);
}

// I: the increments of the steps from the chosen restart step on, up to an entry 0.
void askIncrements(RestartIncrements& inc) {
  const SolctlBlock& S = engineState().SOLCTL;
  const bool load = S.ITOPT == 1;
  const float bound = static_cast<float>(S.RHOMAX);
  const float low = load ? -bound : kUndefReal, upp = load ? bound : kUndefReal;
  F1<double> step(inc.step.data(), kRfacRows);
  inc.l = kRfacRows;
  for (int j = 1; j <= kRfacRows; ++j) {
    if (S.KSTEP - 1 + j > kRfacRows) {
      refuseBeyondTable(S.KSTEP - 1 + j);
      inc.l = j - 1;
      return;
    }
    step(j) = askReal("Enter step, 0 to end", low, upp, 0.0);
    if (RELCMP(static_cast<float>(step(j)), "EQ", 0.0f)) {
      inc.l = j - 1;
      return;
    }
  }
}

void writeLines(std::initializer_list<std::string_view> lines) {
  for (std::string_view l : lines) WRTMSG(l);
}

}  // namespace

void restartDialogue(const int& MAMAX, int32_t* IA, RestartIncrements& inc) {
  EngineState& E = engineState();
  SolctlBlock& S = E.SOLCTL;
  const ModsizBlock& M = E.MODSIZ;
  const WorkArray w(IA, MAMAX);
  const bool bounded = isTrue(M.NSTPSW);
  const auto limit = [](int k) { return std::clamp(k, 1, kRfacRows); };
  inc = RestartIncrements{};

  // 1. to 3.
  int KMAX = 1;
  int choice = 0;
  if (M.LSTSTP == 0) {
    writeNoSteps();
    S.KSTEP = 1;
  } else {
    // The observed node by its label (its lowest eight digits, with the sign).
    if (S.LIMEQ1 >= 1 && S.LIMEQ1 <= M.NSN) {
      F1<const int32_t> NODEXT(w.ints(E.POINTR.LNN, M.NSN), M.NSN);
      int high = 0;
      S.LIMEQ1 = ISPLIT(NODEXT(S.LIMEQ1), high, 8);
    }
    KMAX = limit(bounded ? std::min(M.LSTSTP + 1, S.NSTEP) : M.LSTSTP + 1);
    S.KSTEP = M.LSTSTP;
    writeTable(inc.l);
    choice = menuChoice("K");
    if (choice == kChoiceTable) choice = 1;
  }

  // 4. and 5.
  for (;; choice = 0) {
    if (choice == 0) choice = menuChoice("?");
    switch (choice) {
      case 1:  // K
        S.KSTEP = askInt(1, KMAX, S.KSTEP);
        break;
      case 2:  // S
        writeLines({" 0. Initial Stiffness", " 1. Modified Newton Raphson (1 reformation/step)",
                    " 2. Modified Newton Raphson (2 reformation/step)", " 3. Full Newton Raphson",
                    " "});
        S.NIREF = askInt(0, 3, S.NIREF);
        break;
      case 3: {  // C: the spherical arc length (4) is kept as 5
        writeLines({" 1. Load Control", " 2. Fixed Displacement Control",
                    " 3. Automatic Displacement Control", " 4. Spherical Arc-Length Method", " "});
        const int c = askInt(1, 4, std::clamp(S.ITOPT, 1, 4));
        S.ITOPT = c == 4 ? 5 : c;
        break;
      }
      case 4:  // D
        S.DLMAX = askReal(kValuePrompt, 0.0f, 10.0f, S.DLMAX);
        break;
      case 5:  // A
        S.ITEMIN = askInt(0, 50, S.ITEMIN);
        break;
      case 6:  // P
        S.ITEMAX = askInt(1, 50, S.ITEMAX);
        break;
      case 7:  // T
        S.RTOL = askReal(kValuePrompt, 0.0f, 1.0f, S.RTOL);
        break;
      case 8:  // M
        S.RHOMAX = askReal(kValuePrompt, 0.0f, kUndefReal, S.RHOMAX);
        break;
      case 9:  // N: a node label, up to the largest label of the model
        S.LIMEQ1 = askInt(1, std::max({M.NSN, M.NSNMAX, 1}), S.LIMEQ1);
        break;
      case 10:  // F
        S.LIMEQ2 = askInt(1, std::max(M.NSF, 1), S.LIMEQ2);
        break;
      case 11:  // L
        S.NSTEP = askInt(S.KSTEP, kRfacRows, std::max(S.NSTEP, S.KSTEP));
        if (!bounded) KMAX = limit(S.NSTEP + 1);
        break;
      case 12:  // I
        askIncrements(inc);
        break;
      case kChoiceExit:
        return;
      case kChoiceTable:
        writeTable(inc.l);
        break;
      default:
        break;
    }
  }
}

void applyRestartChoices(const int& MAMAX, int32_t* IA, const RestartIncrements& inc) {
  EngineState& E = engineState();
  SolctlBlock& S = E.SOLCTL;
  DyndatBlock& D = E.DYNDAT;
  const ModsizBlock& M = E.MODSIZ;
  const PointrBlock& P = E.POINTR;
  const WorkArray w(IA, MAMAX);
  F2<double> RFAC = w.realMatrix(P.LLF, kRfacRows, 2);
  F1<const double> step(inc.step.data(), kRfacRows);

  // 1. The run continues from the last completed step K - 1.
  const int K = std::clamp(S.KSTEP, 1, kRfacRows);
  int l = std::clamp(inc.l, 0, kRfacRows);
  if (K - 1 + l > kRfacRows) {
    refuseBeyondTable(K + l - 1);
    l = kRfacRows - (K - 1);
  }
  S.RLAST = 0.0;
  S.RPREV = 0.0;
  D.TCUR = 0.0;
  S.KSTEP = K - 1;
  S.NSTEP = std::max(S.NSTEP, K - 1 + l);

  // 2. and 3. The load levels, and the time reached.
  if (K - 1 >= 1) {
    S.RLAST = RFAC(K - 1, 2);
    S.RPREV = K - 2 >= 1 ? RFAC(K - 2, 2) : 0.0;
  }
  if (D.IDYN > 0) {
    double t = 0.0;
    for (int i = 1; i <= K - 1; ++i) t += RFAC(i, 1);
    D.TCUR = t;
    D.TLAST = t;
  }

  // 4. The steps to be computed again, with the increments entered.
  if (l == 0) {
    for (int i = K; i <= std::min(S.NSTEP, kRfacRows); ++i) RFAC(i, 2) = 0.0;
  } else {
    double largest = 0.0;
    for (int j = 1; j <= l; ++j) {
      RFAC(K + j - 1, 1) = step(j);
      RFAC(K + j - 1, 2) = 0.0;
      largest = std::max(largest, std::fabs(step(j)));
    }
    if (S.ITOPT == 1 && largest > S.RHOMAX) S.RHOMAX = largest;
  }

  // 5. The observed freedom: the node of the label given, or the largest translation.
  const int NSN = M.NSN, NSF = M.NSF;
  const int64_t nid = int64_t{NSN} * NSF;
  OBSNOD(w.ints(P.LNN, NSN), w.ints(P.LID, nid), w.reals(P.LDT, M.NEQ), NSN, NSF, M.IDOF.data(),
         M.NEQ, S.LIMEQN, S.ITOPT, S.LIMEQ1, S.LIMEQ2);
}

void RESTAR(const int& MAMAX, int32_t* IA, double* A) {
  EngineState& E = engineState();
  RestartIncrements inc;
  restartDialogue(MAMAX, IA, inc);
  applyRestartChoices(MAMAX, IA, inc);

  // 6. The edited state saved; the save finishes the scratch files and closes the listing and
  // the restart file, which the load opens again for the rest of the run.
  const int save = 2, load = 1, keep = kTrue;
  RSTFIL(save, keep, MAMAX, A, IA);
  RSTFIL(load, keep, MAMAX, A, IA);

  // 7. A saved run of the other kind (linear against nonlinear) starts from the beginning.
  SolctlBlock& S = E.SOLCTL;
  const ModsizBlock& M = E.MODSIZ;
  if ((M.MODEX == 2 && M.NLTRST >= 1) || (M.MODEX == 3 && M.NLTRST == 0)) {
    S.KSTEP = 0;
    S.RLAST = 0.0;
    S.RPREV = 0.0;
    E.DYNDAT.TCUR = 0.0;
    E.DYNDAT.TLAST = 0.0;
  }

  // 8.
  RSTALN(M.LSTSTP, S.KSTEP, E.IOUNIT.IUSCR, E.IOUNIT.IUOUT);
}

// ---- the realignment ----

namespace {

// The searches run with their own messages off.
constexpr int kSilent = 999;
// Summary rows are found by their numbers alone; other words on them do not count.
constexpr int kAnyWords = 1000;

bool rewound(int unit) {
  return unitio::unitRewind(unit) == 0;
}

bool back(int unit, int n) {
  for (int i = 1; i <= n; ++i)
    if (unitio::unitBackspace(unit) != 0) return false;
  return true;
}

// The next line holding PATTERN (option "CD": as written); the last number of the line in
// `number` when asked for (WHICH -2). False at the end of the file or on a read error.
bool findLine(int unit, std::string_view pattern, std::string_view option, int which, float& number,
              std::string* text = nullptr) {
  char line[256];
  float values[kMaxNums];
  int st = 0;
  number = FNDPAT(unit, pattern, option, which, values, line, kSilent, st);
  if (text) text->assign(line, sizeof line);
  return st == 0;
}

// The line the solution phase writes after its last step: "@" alone (an "@" inside another
// line, a title for one, is not the mark).
bool findEndMark(int unit) {
  std::string text;
  float ignored = 0.0f;
  while (findLine(unit, "@", " ", 0, ignored, &text))
    if (trimmedText(text) == "@") return true;
  return false;
}

// The next line with at least `m` numbers, its first number rounded in `first`: 0, or -1 at
// the end of the file, -2 on a read error.
int nextRow(int unit, int m, int& first) {
  float values[kMaxNums];
  int nums = 0, st = 0;
  RDNXTN(unit, " ", m, kAnyWords, nums, values, kSilent, st);
  if (st == 0) first = static_cast<int>(std::lround(values[0]));
  return st;
}

bool realignListing(int IOUT, int K, int L) {
  float number = 0.0f;
  if (!rewound(IOUT)) return false;
  if (K > 0 && K == L) return findEndMark(IOUT) && back(IOUT, 1);
  if (K < L) {
    do {
      if (!findLine(IOUT, "LOAD STEP  . .", "CD", -2, number)) return false;
    } while (number <= static_cast<float>(K));
    return back(IOUT, K == 0 ? 18 : 9);
  }
  return findLine(IOUT, "LOWEST", "CD", 0, number) && back(IOUT, 65);
}

bool realignSummary(int ISUM, int K, int L, int m) {
  float number = 0.0f;
  int first = 0;
  if (!rewound(ISUM)) return false;
  if (L <= 0) return findLine(ISUM, "LOWEST", "CD", 0, number) && back(ISUM, 4);
  if (K <= 0) return nextRow(ISUM, m, first) == 0 && back(ISUM, 16);
  bool rows = false;
  int st = 0;
  while ((st = nextRow(ISUM, m, first)) == 0) {
    rows = true;
    if (first > K) return back(ISUM, 1);
  }
  // Progress rows that all belong to steps up to K (a run that ended after its last step):
  // the summary continues at its end.
  constexpr int kEndOfFile = -1;
  return rows && st == kEndOfFile && back(ISUM, 1);
}

// The failure: the message on the screen and at the end of the other file, then the stop.
[[noreturn]] void cannotRealign(std::string_view what, int ISCR, int other) {
  std::string fmt = "(/,' FATAL RESTART ERROR:',/,' UNABLE TO REALIGN ";
  fmt.append(what).append(" FILE POINTER',/)");
  unitio::WRITE(ISCR, fmt);
  if (unitio::unitAppend(other) == 0) unitio::WRITE(other, fmt);
  STPRUN("STOP");
}

}  // namespace

void RSTALN(const int& LSTSTP, const int& KSTEP, const int& ISCR, const int& IOUT) {
  const EngineState& E = engineState();
  const int K = KSTEP, L = LSTSTP;
  const int m = E.DYNDAT.IDYN == 0 ? 9 : 10;
  const int ISUM = E.IOUNIT.IUSUM;
  const bool listing = LENTRM(E.ENGFIL.OUTNAM.view()) > 0;
  const bool summary = LENTRM(E.ENGFIL.JSUNAM.view()) > 0;

  // 1. and 2.
  if (listing && !realignListing(IOUT, K, L)) cannotRealign("OUTPUT", ISCR, ISUM);
  if (summary && !realignSummary(ISUM, K, L, m)) cannotRealign("SUMMARY", ISCR, IOUT);
}
