// The load-case input.
#include "input/loadin.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <string_view>

#include "control/blocks.h"
#include "control/errmsg.h"
#include "control/partition.h"
#include "control/randio.h"
#include "control/textnum.h"
#include "control/vecops.h"
#include "control/workarr.h"
#include "input/elload.h"
#include "input/inperr.h"
#include "input/nodalo.h"
#include "control/grpblk.h"
#include "unitio/fio.h"
#include "unitio/fview.h"

using unitio::arr;

namespace {

// Fixes the length of RFAC wherever it is cleared, listed and written, and sets the lower bound of
// the load file's record length, so that the factor record also fits when there are fewer
// equations.
constexpr int kFactors = 1000;   // reals of RFAC
// An upper bound only: negative counts pass the check, since for initial stresses and strains the
// sign selects INISWA instead of the set-by-set input.
constexpr int kMaxSets = 10000;  // sets of one family (entries of ES and ET)
constexpr int kNameWords = 24;   // group control words at the head of a group block
// Stress components per element type 1..10.
constexpr int kNstr[11] = {0, 1, 1, 3, 3, 7, 4, 3, 8, 8, 6};

const LoadInputCalls kDefaultCalls = {INISWA, INISG2, FIRDEF, LODCV2};
const LoadInputCalls* gCalls = &kDefaultCalls;

std::string str(long long v) {
  return std::to_string(v);
}

// A text cut after its last non-blank character.
std::string_view trimmed(std::string_view text) {
  // A blank text leaves LAST at 0 and gives an empty view. The result points into TEXT, so it must
  // not outlive the caller's buffer.
  int last = 0;
  LSTNBL(text, 1, last);
  return text.substr(0, static_cast<size_t>(std::max(last, 0)));
}

// The scratch areas that the load input lays out above the last used word of A.
class Scratch {
 public:
  // The WorkArray is kept by reference and must outlive this object.
  Scratch(const WorkArray& w, int64_t mamax) : w_(w), mamax_(mamax) {}
  // The start of `nwords` words at `start`; stops the run with error 51 (CONTEXT) when they do
  // not fit A.
  int64_t take(int64_t start, int64_t nwords, std::string_view context) const {
    // Nothing is reserved here: the caller works out the starts and this checks the last word. 50
    // words at 101 end at 150 and fit when MAMAX is 150. An empty area ends one word before its
    // start, so it passes even at MAMAX + 1.
    const int64_t end = start + std::max<int64_t>(nwords, 0) - 1;
    if (end > mamax_ || start < 1)
      ERRMSG(51, clampWord(mamax_), clampWord(end), 0.0, 0.0, context, 3);
    return start;
  }
  // A slice of no entries is asked for as one entry, so callers may pass a count of 0.
  int32_t* ints(int64_t start, int64_t n) const { return w_.ints(start, std::max<int64_t>(n, 1)); }
  double* reals(int64_t start, int64_t n) const { return w_.reals(start, std::max<int64_t>(n, 1)); }

 private:
  const WorkArray& w_;
  int64_t mamax_;
};

// Control records of one element group in one load case.
struct GroupRecord {
  // UNUSED takes up the second field so that the following ones land in their columns. The last
  // line of fields stays 0 unless KMORE announces a second record.
  int NCLOAD = 0, unused = 0, NGTRAC = 0, NLTRAC = 0, NVLOAD = 0, NISTRS = 0, NISTRN = 0;
  int NEDGG[4] = {0, 0, 0, 0}, NEDGL[4] = {0, 0, 0, 0};
  int KMORE = 0, IDEFL = 0, NCSTRN = 0, NCSTRS = 0;
};

// Heading and values of a listing of step or case factors: (number, factor) pairs, four per
// line.
void listFactors(int IOUT, std::string_view head, const double* RFAC_, int n) {
  unitio::WRITE(IOUT, head);
  F1<const double> RFAC(RFAC_, kFactors);
  // Parsed once and kept for later calls. The pairs go out four to a line and the remainder on a
  // shorter one: six factors give a line of four (I = 1) and a line of two (I = 5). N must not
  // exceed kFactors.
  static const unitio::EditList pairs("(4(I4,2X,E11.4E3,3X))");
  for (int i = 1; i <= n; i += 4) {
    const int m = std::min(4, n - i + 1);
    switch (m) {
      case 1:
        unitio::WRITE(IOUT, pairs, i, RFAC(i));
        break;
      case 2:
        unitio::WRITE(IOUT, pairs, i, RFAC(i), i + 1, RFAC(i + 1));
        break;
      case 3:
        unitio::WRITE(IOUT, pairs, i, RFAC(i), i + 1, RFAC(i + 1), i + 2, RFAC(i + 2));
        break;
      default:
        unitio::WRITE(IOUT, pairs, i, RFAC(i), i + 1, RFAC(i + 1), i + 2, RFAC(i + 2), i + 3,
                      RFAC(i + 3));
        break;
    }
  }
}

constexpr const char* kSumHead =
    R"f((/,/,/,31X,16("*"),/,31X,"*",14X,"*",/,31X,"* SUM OF LOADS *",/,31X,"*",14X,"*",/,31X,16("*"),/,/,/,18X,"X-DIRECTION   Y-DIRECTION   Z-DIRECTION",/,18X,39("-"),/))f";
constexpr const char* kGroupEcho =
    R"f((/,/,18X,"NUMBER OF INITIAL STRESS SETS          = ",I4,/,18X,"NUMBER OF INITIAL STRAIN SETS          = ",I4,/,18X,"NUMBER OF CONSTANT INITIAL STRESS SETS = ",I4,/,18X,"NUMBER OF CONSTANT INITIAL STRAIN SETS = ",I4,/,18X,"INITIAL DISPLACEMENTS FLAG (0=NONE)    = ",I4))f";
constexpr const char* kTotals =
    R"f((/,/,18X,"TOTAL NUMBER OF INITIAL STRESS SETS",10X,"= ",I7,/,18X,"TOTAL NUMBER OF INITIAL STRAIN SETS          = ",I7,/,18X,"TOTAL NUMBER OF CONSTANT INITIAL STRESS SETS = ",I7,/,18X,"TOTAL NUMBER OF CONSTANT INITIAL STRAIN SETS = ",I7,/,18X,"INITIAL DISPLACEMENTS FLAG (0=NONE)          = ",I7))f";
constexpr const char* kTimeIncrements =
    R"f(("1",/,/,/,30X,19("*"),/,30X,"*",17X,"*",/,30X,"* TIME INCREMENTS *",/,30X,"*",17X,"*",/,30X,19("*"),/,/,/,4("STEP",3X,"INCREMENT",4X),/,77("-"),/))f";
constexpr const char* kCurveHead =
    R"f((/,/,/,30X,19("*"),/,30X,"*",17X,"*",/,30X,"* TIME CURVE DATA *",/,30X,"*",17X,"*",/,30X,19("*"),/))f";
constexpr const char* kPeriodic =
    R"f((/,/,18X,"LOAD CASE",I4," : PERIODIC FUNCTION TIME CURVE",/,18X,44("-"),/,/,18X,"PERIOD . . . . . . . . . . . =",E14.6E3,/,18X,"LOAD FACTOR AMPLITUDE. . . . =",E14.6E3,/,18X,"TIME ORIGIN SHIFT. . . . . . =",E14.6E3,/,18X,"LOAD FACTOR ORIGIN SHIFT . . =",E14.6E3,/,18X,"PERIODIC TIME START. . . . . =",E14.6E3))f";
// The last group in parentheses repeats for each point, which lets one WRITE print a curve of any
// length.
constexpr const char* kPiecewise =
    R"f((/,/,18X,"LOAD CASE",I4," : PIECEWISE LINEAR TIME CURVE",/,18X,43("-"),/,/,18X,"TIME (secs)",9X,"LOAD FACTOR",/,/,(15X,F14.8,E22.8E3)))f";
constexpr const char* kLoadFactors =
    R"f(("1",/,/,/,26X,28("*"),/,26X,"*",26X,"*",/,26X,"*      LOAD FACTORS        *",/,26X,"*",26X,"*",/,26X,28("*"),/,/,/,4("CASE",3X," FACTOR  ",4X),/,77("-"),/))f";
constexpr const char* kIncrementalFactors =
    R"f(("1",/,/,/,26X,28("*"),/,26X,"*",26X,"*",/,26X,"* INCREMENTAL LOAD FACTORS *",/,26X,"*",26X,"*",/,26X,28("*"),/,/,/,4("STEP",3X,"INCREMENT",4X),/,77("-"),/))f";
constexpr const char* kDisplacementIncrements =
    R"f(("1",/,/,/,26X,27("*"),/,26X,"*",25X,"*",/,26X,"* DISPLACEMENT INCREMENTS *",/,26X,"*",25X,"*",/,26X,27("*"),/,/,/,4("STEP",3X,"INCREMENT",4X),/,77("-"),/))f";

// The load factors: records of four values until a value below 1e-40 in magnitude, or until
// `wanted` values are stored (tested after each record), or the end of the file.
void readFactors(int IIN, double* RFAC_, int wanted) {
  int& LINECT = engineState().SOLOPT.LINECT;
  F1<double> RFAC(RFAC_, kFactors);
  int n = 0;
  // The count is tested between records, so up to three values beyond WANTED may be stored: with
  // WANTED = 5 two full records give eight.
  while (n < wanted) {
    double v[4] = {0, 0, 0, 0};
    const int ios = unitio::READ(IIN, "(4D20.14)", arr(v, 4));
    // The end of the file is a normal end of the list and is not counted as a line. For other
    // failures LINECT advances first, so that the message names the line that failed.
    if (ios == unitio::IOS_END) return;
    LINECT += 1;
    if (ios != 0) inputReadStop("LOADIN", 26, ios);
    // The whole record is checked before the search for the terminator, so a non-finite value is
    // refused even behind a zero.
    requireFinite("LOAD FACTORS", "VALUE", v, 4, LINECT, 4);
    for (const double x : v) {
      if (std::abs(x) < 1.0e-40) return;
      // As 1000 is a multiple of four, this can only trigger on the first value of the 251st
      // record, and only when WANTED is above 1000.
      if (n >= kFactors) refuseInput(1, "LOAD FACTORS", "MORE THAN " + str(kFactors) + " FACTORS");
      RFAC(++n) = x;
    }
  }
}

// The pre-processor summary at the end of the input: from the first line holding "====" on,
// every non-blank line goes to the summary file, behind a box.
void copySummary(int IIN, int ISUM) {
  int& LINECT = engineState().SOLOPT.LINECT;
  bool copying = false;
  for (;;) {
    char line[132];
    const int ios = unitio::READ(IIN, "(A132)", unitio::ftext(line, 132));
    if (ios != 0) {
      // The summary is a copy only: an over-long line ends it with a note, not the run.
      noteLongLine(ios);
      return;
    }
    LINECT += 1;
    const std::string_view text = trimmed(std::string_view(line, 132));
    if (text.empty()) continue;
    if (!copying) {
      // Lines before the marker are skipped but still counted in LINECT. The marker line itself
      // falls through to the write below and becomes the first line under the box.
      if (text.find("====") == std::string_view::npos) continue;
      copying = true;
      for (const char* l :
           {"(A)", "(A)", "(28X,25('*'))", "(28X,'*',23X,'*')", "(28X,'* PRE-PROCESSOR SUMMARY *')",
            "(28X,'*',23X,'*')", "(28X,25('*'))", "(A)"}) {
        // The format (A) needs an item to print a blank line; the other formats carry their own
        // text.
        if (std::string_view(l) == "(A)")
          unitio::WRITE(ISUM, l, " ");
        else
          unitio::WRITE(ISUM, l);
      }
    }
    unitio::WRITE(ISUM, "(A)", text);
  }
}

}  // namespace

const LoadInputCalls& loadInputCalls() {
  return *gCalls;
}
void setLoadInputCallsForTest(const LoadInputCalls* calls) {
  // Only the pointer is kept, so the table must live as long as it is in use. LOADIN picks up the
  // table on entry.
  gCalls = calls ? calls : &kDefaultCalls;
}

// Flags are set but not cleared: LOADIN zeroes them once before the load cases, so an equation
// marked by any case stays marked. The bound is exclusive, and either sign counts.
void PDFLAG(const double* R_, int* IPD_, const int& N) {
  F1<const double> R(R_, N);
  F1<int> IPD(IPD_, N);
  for (int i = 1; i <= N; ++i)
    if (std::abs(R(i)) > 5.0e34) IPD(i) = 1;
}

// Clears the element working array point by point but keeps the last word of each point's NWG
// words. With NWG = 7 the second point starts at word 8 and words 8 to 13 are cleared, while 14
// keeps its value. Type 9 with ISTYP 4 to 6 instead loses its first 3 * NWG words entirely. NWA
// caps both ranges.
void WAZERO(double* WA_, const int& NWA, const int& NWG, const int& NELE, const int& NPT,
            const int& ITYPE, const int& ISTYP) {
  if (NWA <= 0 || NELE <= 0) return;
  F2<double> WA(WA_, NWA, NELE);
  for (int e = 1; e <= NELE; ++e) {
    if (ITYPE == 9 && ISTYP >= 4 && ISTYP <= 6) {
      for (int i = 1; i <= std::min(3 * NWG, NWA); ++i) WA(i, e) = 0.0;
      continue;
    }
    for (int j = 1; j <= NPT; ++j) {
      const int64_t first = int64_t{j - 1} * NWG + 1;
      const int64_t last = std::min<int64_t>(first + NWG - 2, NWA);
      for (int64_t i = first; i <= last; ++i) WA(static_cast<int>(i), e) = 0.0;
    }
  }
}

// Reads the load part of the input in its fixed order: masses, dampers and initial motion, then
// per load case a title and the control records and loads of each element group, then the factors,
// the time curves and the summary. R, R2 and PREDEF gather the equation values and go to the load
// file; initial states go into the groups' working arrays on the element-data file. The reads
// follow the file sequentially, so their order cannot be changed.
void LOADIN(const int& MAMAX, int32_t* IA, double* /*A*/, double* W3, double* W4) {
  EngineState& E = engineState();
  ModsizBlock& M = E.MODSIZ;
  SolctlBlock& S = E.SOLCTL;
  PointrBlock& P = E.POINTR;
  IounitBlock& U = E.IOUNIT;
  LodctlBlock& L = E.LODCTL;
  DyndatBlock& D = E.DYNDAT;
  MpcptrBlock& Q = E.MPCPTR;
  GrpctlBlock& G = E.GRPCTL;
  int& LINECT = E.SOLOPT.LINECT;
  const LoadInputCalls& C = *gCalls;
  const int64_t mamax = MAMAX;
  const WorkArray w(IA, MAMAX);
  const Scratch scratch(w, mamax);
  const int IOUT = U.IUOUT, IIN = U.IUINP, ISUM = U.IUSUM, IULO = U.IULO;
  const int NEQ = M.NEQ, NSN = M.NSN, NSF = M.NSF, NLC = L.NLC, NEG = M.NEG;
  const int NWDBL = Q.NWDBL;
  const int64_t neq = std::max(NEQ, 0);
  const int neqWords = clampWord(neq * NWDBL);

  // The slices of the node input.
  const int32_t* NODEXT = w.ints(P.LNN, std::max(NSN, 1));
  const int32_t* ID = w.ints(P.LID, std::max<int64_t>(int64_t{NSF} * NSN, 1));
  const int32_t* KLT = w.ints(P.LST, std::max(NSN, 1));
  const double* SPRING = w.reals(P.LSP, std::max<int64_t>(int64_t{NSF} * M.NBS, 1));
  const int32_t* IDSET = w.ints(P.LDS, std::max(NSN, 1));
  const double* DIRCOS = w.reals(P.LDC, std::max<int64_t>(9 * int64_t{M.NLA}, 1));
  int32_t* INDE = w.ints(P.LEB, std::max(U.LINDEL, 1));
  int32_t* LEST = w.ints(P.LEL, std::max(NEG, 1));
  double* R = w.reals(P.LLV, std::max<int64_t>(neq, 1));
  double* PREDEF = w.reals(P.LDP, std::max<int64_t>(neq, 1));
  double* RFAC = w.reals(P.LLF, kFactors);
  const int ntc = clampWord(timeCurveReals(L.NTCP, D.IDYN));
  double* TCURVE = w.reals(P.LTC, std::max(ntc, 1));
  int32_t* INDLO = L.INDLO.data();

  // 1. The load file, and the node map and value area of the nodal records.
  U.LINDLO = 3 * NLC + 7;
  U.LRSLO = clampWord(std::max<int64_t>(neq, kFactors) * NWDBL);
  RANDIO(IA, INDLO, IULO, IOUT, U.LRSLO, U.LINDLO);
  const int LINDLO = U.LINDLO;
  const int64_t base = P.MAM;
  // The four nodal reads run one after the other and share one value area, so it is sized for the
  // largest count, not for the sum.
  const int nmotion = std::max({D.IMASSN, D.IDAMPN, D.IVELN, D.IACCN, 0});
  const int64_t lval = nextStart(base, NSN);
  scratch.take(base, lval - base + realWords(int64_t{NSF} * nmotion), "LOAD VECTOR ");
  int32_t* NODMAP = scratch.ints(base, NSN);
  double* VALUES = scratch.reals(lval, int64_t{NSF} * nmotion);
  // NODALO adds up sums in every call; those of masses, dampers and initial motion are not wanted
  // and end up here.
  double unusedSums[7] = {0, 0, 0, 0, 0, 0, 0};
  // KIND is 1 for masses, 2 for dampers, 3 and 4 for the initial VEL and ACC, and 5 for the
  // concentrated loads of a group. NODALO takes R2 ahead of the target, the reverse of the order
  // here.
  auto nodal = [&](double* target, double* r2, double* sums, int* map, double* values, int count,
                   int kind) {
    NODALO(NODEXT, ID, IDSET, DIRCOS, KLT, SPRING, r2, target, map, values, sums, M.IDOF.data(),
           NSN, NSF, M.NBS, M.NLA, IOUT, IIN, NEQ, count, M.NSNMAX, kind);
  };

  // 2. to 4. Masses, dampers and the initial motion.
  double* VEL = nullptr;
  double* ACC = nullptr;
  if (D.IDYN >= 1) {
    VEL = w.reals(P.LVL, std::max<int64_t>(neq, 1));
    ACC = w.reals(P.LAC, std::max<int64_t>(neq, 1));
    ZEROD(VEL, NEQ);
    ZEROD(ACC, NEQ);
    // PDFLAG only sets flags, so they have to start from zero here.
    ZEROI(w.ints(P.LPD, std::max<int64_t>(neq, 1)), NEQ);
  }
  if (D.IMASSN > 0) {
    // R serves as a buffer: the masses, and then the dampers, are written to their own records
    // before R is cleared for the next use.
    ZEROD(R, NEQ);
    nodal(R, R, unusedSums, NODMAP, VALUES, D.IMASSN, 1);
    RANDWR(R, INDLO, IULO, IOUT, 3 * NLC + 3, neqWords, LINDLO);
  }
  if (D.IDAMPN > 0) {
    ZEROD(R, NEQ);
    nodal(R, R, unusedSums, NODMAP, VALUES, D.IDAMPN, 2);
    RANDWR(R, INDLO, IULO, IOUT, 3 * NLC + 4, neqWords, LINDLO);
  }
  if (D.IDYN >= 1) {
    if (D.IVELN > 0) nodal(VEL, VEL, unusedSums, NODMAP, VALUES, D.IVELN, 3);
    if (D.IACCN > 0) nodal(ACC, ACC, unusedSums, NODMAP, VALUES, D.IACCN, 4);
  }

  // 5.
  if (S.NSTEP == 0) return;

  // 6. The load cases. R2 lies above the last used word; each group's areas follow it.
  ZEROD(PREDEF, NEQ);
  int ideflMax = 0, ideflSum = 0, constantStrains = 0;
  // R2 takes over the words of the node map and nodal values above, which is possible because the
  // mass and motion reads are finished.
  const int64_t lr2 = base;
  scratch.take(lr2, realWords(neq), "LOAD VECTOR ");
  double* R2 = scratch.reals(lr2, neq);
  const int64_t lgroup = nextStart(lr2, realWords(neq));
  for (int k = 1; k <= NLC; ++k) {
    ZEROD(R, NEQ);
    ZEROD(R2, NEQ);
    FixedText<80>& title = Q.LCTITL(k);
    title.set("");
    LINECT += 1;
    readInputRecord("LOADIN", 24, IIN, "(A80)", unitio::ftext(title.data(), 80));
    unitio::WRITE(IOUT, "('1',/,/,/)");
    std::string heading;
    unitio::WRITE(heading, "(' LOAD CASE',1X,I3,1X,A)", k, title.view());
    unitio::WRITE(IOUT, "(A)", trimmed(heading));
    double sums_[7] = {0, 0, 0, 0, 0, 0, 0};
    F1<double> sums(sums_, 7);
    int totals[4] = {0, 0, 0, 0};
    // Starts anew for each case, so after the loop it holds the sum of the last case, whereas
    // ideflMax runs over all cases.
    ideflSum = 0;

    for (int ig = 1; ig <= NEG; ++ig) {
      // The group's control words in G and its arrays change with this call, so the constants
      // below are taken after it.
      readGroupBlock(ig, LEST, IA, mamax);
      const GroupArrays ga = groupArrays(IA, mamax);
      const int ITYPE = G.ITYPE, ISTYP = G.ISTYP, MTMOD = G.MTMOD, NELE = G.NELE, NNM = G.NNM;
      // Each load case starts from a cleared state, so the initial stresses of the case before do
      // not carry over into the block written for this one.
      WAZERO(ga.WA, G.NWA, G.NWG, NELE, G.NPT, ITYPE, ISTYP);

      // 3. and 4. Control records and their echo.
      GroupRecord g;
      LINECT += 1;
      // The first field grows from 7 to 10 columns when NSNMAX has more than seven digits, which
      // moves the other fields three columns to the right. The second record keeps its 7 columns.
      readInputRecord("LOADIN", 25, IIN, M.NSNMAX > 9999999 ? "(I10,14I5,I2)" : "(I7,14I5,I2)",
                      g.NCLOAD, g.unused, g.NGTRAC, g.NLTRAC, g.NVLOAD, g.NISTRS, g.NISTRN,
                      arr(g.NEDGG, 4), arr(g.NEDGL, 4), g.KMORE);
      if (g.KMORE != 0) {
        LINECT += 1;
        readInputRecord("LOADIN", 25, IIN, "(I7,14I5,I2)", g.IDEFL, g.NCSTRN, g.NCSTRS);
      }
      L.NCLOAD = g.NCLOAD;
      L.NGTRAC = g.NGTRAC;
      L.NLTRAC = g.NLTRAC;
      L.NVLOAD = g.NVLOAD;
      L.NISTRS = g.NISTRS;
      L.NISTRN = g.NISTRN;
      // Tests for non-zero, not for positive, since a negative count also asks for initial
      // strains.
      if ((g.NISTRN != 0 || g.NCSTRN != 0) && (MTMOD == 3 || MTMOD == 4))
        ERRMSG(16, 0, 0, 0.0, 0.0, "INITIAL STRAINS", 3);
      const struct {
        const char* name;
        int count;
      } families[] = {{"NGTRAC", g.NGTRAC},     {"NLTRAC", g.NLTRAC},     {"NVLOAD", g.NVLOAD},
                      {"NISTRS", g.NISTRS},     {"NISTRN", g.NISTRN},     {"NCSTRS", g.NCSTRS},
                      {"NCSTRN", g.NCSTRN},     {"NEDGG(1)", g.NEDGG[0]}, {"NEDGG(2)", g.NEDGG[1]},
                      {"NEDGG(3)", g.NEDGG[2]}, {"NEDGG(4)", g.NEDGG[3]}, {"NEDGL(1)", g.NEDGL[0]},
                      {"NEDGL(2)", g.NEDGL[1]}, {"NEDGL(3)", g.NEDGL[2]}, {"NEDGL(4)", g.NEDGL[3]}};
      for (const auto& f : families)
        if (f.count > kMaxSets)
          refuseInput(1, "LOAD CONTROL RECORD",
                      std::string(f.name) + " = " + str(f.count) + " IN ELEMENT GROUP " + str(ig) +
                          ": AT MOST " + str(kMaxSets) + " SETS");
      unitio::WRITE(IOUT, kGroupEcho, std::abs(g.NISTRS), std::abs(g.NISTRN), std::abs(g.NCSTRS),
                    std::abs(g.NCSTRN), g.IDEFL);
      totals[0] += std::abs(g.NISTRS);
      totals[1] += std::abs(g.NISTRN);
      totals[2] += std::abs(g.NCSTRS);
      totals[3] += std::abs(g.NCSTRN);
      ideflSum += g.IDEFL;
      ideflMax = std::max(ideflMax, g.IDEFL);

      // 5. The group's integer area (node map, element marks) and real area (set values).
      const int64_t nstr = kNstr[std::clamp(ITYPE, 1, 10)];
      // Edge loads get room for at least eight nodes per set: a group with NNM = 4 needs 24 reals
      // per edge set but 12 per traction set.
      const int64_t nnm = std::max(NNM, 1), npos = std::max<int64_t>(nnm, 8);
      int64_t stressBlock = nstr * nnm;
      if (MTMOD == 7) stressBlock = 3 * int64_t{Q.NGT} * nnm;
      // Only the initial stresses take this larger block: type 5 with eight nodes needs 7 * 8 = 56
      // reals per set, and 21 * 8 = 168 with MTMOD 4.
      const int64_t stressBlock5 = ITYPE == 5 && MTMOD == 4 ? 21 * nnm : stressBlock;
      int64_t need = int64_t{NSF} * std::max(g.NCLOAD, 0);
      // Takes the maximum, as the families use the same area in turn. With NNM = 4, five NGTRAC
      // sets need 60 reals and three edge sets 72, so 72 are laid out. The count is widened to 64
      // bits before the product.
      auto fit = [&](int count, int64_t block) {
        need = std::max(need, std::abs(int64_t{count}) * block);
      };
      fit(g.NGTRAC, 3 * nnm);
      fit(g.NLTRAC, 3 * nnm);
      fit(g.NVLOAD, 3 * nnm);
      fit(g.NISTRS, stressBlock5);
      fit(g.NISTRN, stressBlock);
      fit(g.NCSTRS, stressBlock);
      fit(g.NCSTRN, stressBlock);
      for (int j = 0; j < 4; ++j) {
        fit(g.NEDGG[j], 3 * npos);
        fit(g.NEDGL[j], 3 * npos);
      }
      // MARKS is a node map for the concentrated loads and a list of element marks for the other
      // families, so it must hold the larger of the two.
      const int64_t nint = std::max(NSN, NELE);
      const int64_t lreal = nextStart(lgroup, nint);
      scratch.take(lgroup, lreal - lgroup + realWords(need), "LOAD VECTOR");
      int32_t* MARKS = scratch.ints(lgroup, nint);
      double* SETV = scratch.reals(lreal, need);
      const ElementIndex index(ga.INFEL, NELE);

      // 6. The loads and initial states in the order of the records.
      auto family = [&](int count, int64_t block) {
        ZEROD(SETV, clampWord(int64_t{count} * block));
        ZEROI(MARKS, NELE);
      };
      // The block length must agree with the one given to fit above, or the sets overrun SETV.
      // EDGE is 0 for loads that are not edge loads.
      auto lodcv1 = [&](int count, int kind, int edge) {
        if (count <= 0) return;
        const int block = clampWord(3 * (edge >= 1 ? npos : nnm));
        family(count, block);
        LODCV1(ID, IDSET, DIRCOS, ga.INFEL, ga.PROPM, ga.PROPG, ga.XYZ, ga.NODEX, ga.LM, R, MARKS,
               SETV, R2, sums_, IIN, count, NSN, M.NLA, NSF, M.IDOF.data(), ITYPE, ISTYP, G.LINK,
               MTMOD, NELE, G.NMP, G.NGQ, NNM, G.NEX, G.NNF, G.NDF, block, IOUT, edge, kind, NEQ,
               W3, W4, &index);
      };
      // Has no guard for empty counts: the callers enter with a positive count and set G.NCO
      // first.
      auto lodcv2 = [&](int count, int kind, int64_t block) {
        family(count, block);
        const int blk = clampWord(block), none = 0;
        C.lodcv2(ga.INFEL, ga.PROPM, ga.PROPG, ga.NODEX, ga.LM, ga.WA, MARKS, SETV, IIN, count,
                 ITYPE, ISTYP, MTMOD, NELE, G.NMPS, G.NGPS, G.NMP, G.NGQ, NNM, G.NEX, G.NDF, G.NWG,
                 G.NWA, Q.NGR, Q.NGS, Q.NGT, blk, IOUT, none, kind, W3, W4);
      };
      // Turns the negative count into the number of records to read. The values go straight to WA,
      // without SETV.
      auto iniswa = [&](int count, int kind) {
        ZEROI(MARKS, NELE);
        const int n = std::abs(count);
        C.iniswa(ga.INFEL, ga.WA, G.NWG, G.NWA, IIN, n, NELE, MTMOD, IOUT, kind);
      };
      const bool linear = S.NLT < 1;
      if (g.IDEFL > 0)
        C.firdef(ID, IDSET, DIRCOS, PREDEF, M.IDOF.data(), NSN, NSF, IOUT, IIN, NEQ, M.NLA);
      if (g.NCLOAD > 0) nodal(R, R2, sums_, MARKS, SETV, g.NCLOAD, 5);
      lodcv1(g.NGTRAC, 2, 0);
      lodcv1(g.NLTRAC, 3, 0);
      lodcv1(g.NVLOAD, 4, 0);
      if (g.NISTRS < 0) {
        iniswa(g.NISTRS, 5);
      } else if (g.NISTRS > 0) {
        G.NCO = linear ? 4 : 6;
        lodcv2(g.NISTRS, 5, stressBlock5);
      }
      if (g.NCSTRS < 0) {
        iniswa(g.NCSTRS, 8);
      } else if (g.NCSTRS > 0) {
        G.NCO = 2;
        lodcv2(g.NCSTRS, 8, stressBlock);
      }
      if (g.NISTRN < 0) {
        iniswa(g.NISTRN, 6);
      } else if (g.NISTRN > 0) {
        G.NCO = linear ? 3 : 5;
        // From KMODEL 3 on INISG2 reads the initial strains; it is given neither a set count nor a
        // value area.
        if (M.KMODEL < 3) {
          lodcv2(g.NISTRN, 6, stressBlock);
        } else {
          ZEROI(MARKS, NELE);
          C.inisg2(ga.INFEL, ga.WA, ITYPE, NELE, G.NWA, Q.NGT, IIN);
        }
      }
      if (g.NCSTRN < 0) {
        iniswa(g.NCSTRN, 7);
      } else if (g.NCSTRN > 0) {
        G.NCO = 1;
        lodcv2(g.NCSTRN, 7, stressBlock);
      }
      for (int j = 1; j <= 4; ++j) lodcv1(g.NEDGG[j - 1], 2, j);
      for (int j = 1; j <= 4; ++j) lodcv1(g.NEDGL[j - 1], 3, j);
      // Overwritten group by group in the last case, so it ends as that case's total over the
      // groups.
      if (k == NLC) constantStrains = totals[3];

      // 7. The working array per load case; the group block once.
      int block = 0;
      LOCIDX(k, NEG, ig, S.NPRIN, block);
      RANDWR(ga.WA, INDE, U.IUEL, IOUT, block, clampWord(int64_t{NELE} * G.NWA * NWDBL), U.LINDEL);
      // The group block does not depend on the case and is written once: with the first case in a
      // static analysis, with the last in a dynamic one. The control words go back to its head
      // first, so that changes made above, such as G.NCO, can be stored.
      if ((D.IDYN == 0 && k == 1) || (D.IDYN > 0 && k == NLC)) {
        G.getWords(w.ints(P.LNU, kNameWords), kNameWords);
        writeGroupBlock(ig, LEST, IA, mamax);
      }
    }

    // 8. to 11. Sums, flags, the vectors on the load file and the totals.
    unitio::WRITE(IOUT, kSumHead);
    unitio::WRITE(IOUT, "(15X,3E14.4E3)", sums(1), sums(2), sums(3));
    if (std::abs(sums(1)) > 1.0e-20 || std::abs(sums(2)) > 1.0e-20 || std::abs(sums(3)) > 1.0e-20) {
      unitio::WRITE(ISUM, kSumHead);
      unitio::WRITE(ISUM, "(' LOAD CASE',I5,3E14.4E3)", k, sums(1), sums(2), sums(3));
    }
    if (D.IDYN > 0) PDFLAG(R, w.ints(P.LPD, std::max<int64_t>(neq, 1)), NEQ);
    RANDWR(R, INDLO, IULO, IOUT, k, neqWords, LINDLO);
    RANDWR(R2, INDLO, IULO, IOUT, k + NLC + 2, neqWords, LINDLO);
    for (const int unit : {IOUT, ISUM})
      unitio::WRITE(unit, kTotals, totals[0], totals[1], totals[2], totals[3], ideflMax);
  }

  // 7. The load factors.
  ZEROD(RFAC, kFactors);
  readFactors(IIN, RFAC, std::max(NLC, S.NFAC));
  F1<double> RF(RFAC, kFactors);
  const int nsteps = std::clamp(S.NSTEP, 0, kFactors);

  if (D.IDYN != 0) {
    // 8. Dynamic analysis: the time increments and the time curves.
    if (S.ITOPT != 1) {
      ERRMSG(30, 0, 0, 0.0, 0.0, "NONLINEAR ANALYSIS CONTROLS", 3);
      S.ITOPT = 1;
    }
    if (RF(1) < 1.0e-20) {
      if (D.IDYN == 1)
        RF(1) = 1.0;
      else
        ERRMSG(24, 0, 0, RF(1), 0.0, "DYNAMIC CONTROLS", 3);
    }
    listFactors(IOUT, kTimeIncrements, RFAC, nsteps);
    double T = 0.0;
    for (int m = 1; m <= nsteps; ++m) {
      // The last increment given holds for the remaining steps. With ten steps and increments 0.1
      // and 0.2, the loop stops at M = 3 with T = 0.3 + 8 * 0.2 = 1.9.
      if (m >= 2 && std::abs(RF(m)) < 1.0e-40) {
        T += (nsteps - m + 1) * RF(m - 1);
        break;
      }
      T += RF(m);
    }
    unitio::WRITE(IOUT, kCurveHead);
    F1<double> TC(TCURVE, std::max(ntc, 1));
    const int npoints = std::clamp(L.NTCP, 1, std::max(ntc / 2, 1));
    for (int k = 1; k <= NLC; ++k) {
      ZEROD(TCURVE, ntc);
      const std::string curve = "TIME CURVE " + str(k);
      LINECT += 1;
      readInputRecord("LOADIN", 27, IIN, "(2D20.14)", TC(1), TC(2));
      requireFinite(curve, "VALUE", &TC(1), 2, LINECT, 2);
      // The first value decides the kind of curve: above zero it is the period of a periodic
      // function, otherwise it is the time of the first point of a piecewise linear one, which has
      // to be 0.
      if (TC(1) > 0.0) {
        LINECT += 1;
        readInputRecord("LOADIN", 27, IIN, "(2D20.14)", TC(3), TC(4));
        LINECT += 1;
        readInputRecord("LOADIN", 27, IIN, "(2D20.14)", TC(5), TC(6));
        // Checks both records at once; the first of them is on line LINECT - 1.
        requireFinite(curve, "VALUE", &TC(3), 4, LINECT - 1, 2);
        if (TC(5) < 0.0) ERRMSG(64, 0, 0, TC(5), 0.0, "PERIODIC TIME CURVE", 3);
        unitio::WRITE(IOUT, kPeriodic, k, TC(1), TC(2), TC(3), TC(4), TC(5));
      } else {
        int n = 1;
        while (n < npoints) {
          // Read into a local pair so that the closing record, with a time of 0 or less, does not
          // enter the curve. That record is still counted as a line.
          double point[2] = {0.0, 0.0};
          const int ios = unitio::READ(IIN, "(2D20.14)", arr(point, 2));
          if (ios == unitio::IOS_END) break;
          LINECT += 1;
          if (ios != 0) inputReadStop("LOADIN", 27, ios);
          requireFinite(curve, "VALUE", point, 2, LINECT, 2);
          const double t = point[0], f = point[1];
          if (t <= 0.0) break;
          ++n;
          TC(2 * n - 1) = t;
          TC(2 * n) = f;
        }
        if (TC(1) < 0.0) ERRMSG(22, k, 0, 0.0, 0.0, "TIME CURVES", 3);
        if (n >= 2 && TC(2 * n - 1) - TC(2 * n - 3) <= 0.0)
          ERRMSG(66, k, n - 1, 0.0, 0.0, "TIME CURVES", 3);
        // The curve has to reach the end time T of the steps; with T = 1.9 a last point at 1.5 is
        // reported.
        if (TC(2 * n - 1) < T) ERRMSG(23, k, 0, T, 0.0, "TIME CURVES", 3);
        unitio::WRITE(IOUT, kPiecewise, k, arr(TCURVE, 2 * n));
      }
      RANDWR(TCURVE, INDLO, IULO, IOUT, 2 * NLC + 2 + k, clampWord(int64_t{ntc} * NWDBL), LINDLO);
    }
  } else {
    // 9. Static analysis: the factors, the buckling controls and the initial-state checks.
    ZEROD(TCURVE, ntc);
    if (S.NLT == 0)
      listFactors(IOUT, kLoadFactors, RFAC, std::min(NLC, kFactors));
    else
      listFactors(IOUT, S.ITOPT <= 1 ? kIncrementalFactors : kDisplacementIncrements, RFAC, nsteps);
    if (E.EIGCTL.IEIG == 2) {
      // This case sets ITOPT to 1 without a message, so the test below cannot report it.
      if (M.IMPRUN == 1) {
        RF(1) = 1.0;
        S.ITOPT = 1;
      }
      if ((S.NLT == 0 || S.NSTEP == 1) && S.ITOPT != 1) {
        S.ITOPT = 1;
        RF(1) = 1.0;
        ERRMSG(20, 0, 0, 0.0, 0.0, "BUCKLING ANALYSIS CONTROLS", 3);
      }
    }
    if (constantStrains > 0 && ideflMax == 0)
      ERRMSG(31, 0, 0, 0.0, 0.0, "CONSTANT INITIAL STRAINS", 3);
    if (ideflSum > 1) ERRMSG(32, 0, 0, 0.0, 0.0, "INITIAL DEFLECTIONS", 3);
  }

  // 10. and 11.
  RANDWR(RFAC, INDLO, IULO, IOUT, NLC + 1, kFactors * NWDBL, LINDLO);
  RANDWR(PREDEF, INDLO, IULO, IOUT, NLC + 2, neqWords, LINDLO);
  // Has to come last, as it reads on to the end of the input.
  copySummary(IIN, ISUM);
}
