// Initial states read in records of their own: initial stresses and strains per element and
// Gauss point, initial strains of solid groups element by element, and initial deflections.
#include "input/initst.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "control/blocks.h"
#include "control/msgstop.h"
#include "control/skew.h"
#include "control/vecops.h"
#include "input/elload.h"
#include "input/inperr.h"
#include "unitio/fio.h"
#include "unitio/fview.h"

using unitio::arr;

namespace {

// Reads initial stresses, strains and deflections from the input unit and stores them in the
// caller's arrays. INISWA and INISG2 fill the element columns of WA, where the words of Gauss
// point k start at (k - 1) NWG + 1, and FIRDEF fills PREDEF by equation number. The shared line
// counter SOLOPT.LINECT is advanced before each input read, because the error messages take their
// line number from it. Sizes and locations are checked before values are stored, and a record that
// does not fit stops the run.
std::string str(long long v) {
  return std::to_string(v);
}

constexpr const char* kIniswaHead =
    R"f(("1",/,/,/,29X,20("*"),/,29X,"*",18X,"*",/,29X,"* ",A16," *",/,29X,"*",18X,"*",/,29X,20("*"),/,/,12X,"GP n m = DATA AT GAUSS POINT n, STARTING LOCATION m",/,/,/," ELEMENT CODE  . . VALUES . .",/,1X,79("-"),/))f";
constexpr const char* kFirdefHead =
    R"f((/,/,/,/,/,28X,23("*"),/,28X,"*",21X,"*",/,28X,"* INIT. DISPLACEMENTS *",/,28X,"*",23X,"*",/,28X,25("*"),/,/,/,1X,"JOINT",5X,"X-DISP",6X,"Y-DISP",6X,"Z-DISP",6X,"X-ROTA",6X,"Y-ROTA",6X,"Z-ROTA",/,1X,90("-"),/,/))f";

// Lines of n values read four to a line (one line also for none).
int valueLines(int64_t n) {
  // The division rounds up: 4 values give (4 - 1) / 4 + 1 = 1 line, 5 give 2. No values count as
  // 1, since a read takes a line even then.
  return static_cast<int>((std::max<int64_t>(n, 1) - 1) / 4 + 1);
}

}  // namespace

// ---- INISWA ----

void INISWA(const int* NUME, double* WA_, const int& NWG, const int& NWA, const int& IIN,
            const int& N, const int& NELE, const int& MTMOD, const int& IOUT, const int& KIND) {
  // These material models take no records of this kind: the file holds none for them.
  if (MTMOD >= 3 && MTMOD <= 6) return;
  EngineState& E = engineState();
  // A reference to the shared counter, not a copy: the error routines must see every step made
  // here.
  int& LINECT = E.SOLOPT.LINECT;
  const bool listing = E.RUNOPT.IXTOUT == 2;
  if (listing) {
    const char* label = KIND == 6   ? "INITIAL STRAINS "
                        : KIND == 7 ? "CONST.IN.STRAINS"
                                    : "INITIAL STRESSES";
    unitio::WRITE(IOUT, kIniswaHead, label);
  }
  static const unitio::EditList control("(I10,4I5)");
  static const unitio::EditList values("(4D20.14)");
  static const unitio::EditList echo("(1X,I7,' GP ',I2,1X,I2,1X,(9E12.4E3))");
  // Finds the column of WA from an element number; 0 means that the number is not in this group.
  const ElementIndex index(NUME, NELE);
  F2<double> WA(WA_, std::max(NWA, 1), std::max(NELE, 0));
  std::vector<double> buffer;

  for (int rec = 1; rec <= N; ++rec) {
    int IEL = 0, NGP = 0, M1 = 0, M2 = 0, NPTS = 0;
    LINECT += 1;
    readInputRecord("INISWA", 30, IIN, control, IEL, NGP, M1, M2, NPTS);
    // A record without points has no value lines behind it, so the next line is already the next
    // control record.
    if (NGP <= 0) continue;
    // Kept as read, because M2 is cut to NWG below, while the skip branch and the messages need
    // the number in the file.
    const int given = M2;
    // Blank or zero fields take defaults: as many points to fill as are given, and the locations 1
    // to NWG.
    if (NPTS <= 0) NPTS = NGP;
    if (M1 <= 0) M1 = 1;
    if (M2 <= 0 || M2 > NWG) M2 = NWG;
    const int j = index.find(IEL);
    const std::string what = "ELEMENT " + str(IEL) + ", LOCATIONS " + str(M1) + " TO ";

    // A record beyond the element's words, or of an element of another group, is passed over
    // with its value lines: the values per point are those of its own locations M1 .. M2.
    if (j == 0 || M1 > NWA) {
      // With M1 beyond the column, the cut M2 can lie below M1 and would give a wrong line count.
      // For NWG 12, NWA 96 and locations 101 to 106, the number as read gives 6 values, so 2 lines
      // per point.
      const int last = M1 > NWA && given >= M1 ? given : M2;
      const int64_t per = int64_t{last} - M1 + 1;
      if (per < 1)
        refuseInput(1, "INITIAL STATE RECORD",
                    what + str(given) + ": THE RECORD GIVES NO VALUES AT ITS POINTS");
      // The skipped values still need a target; reading them keeps the file in step for the next
      // control record.
      buffer.resize(static_cast<size_t>(per));
      for (int k = 1; k <= NGP; ++k) {
        LINECT += valueLines(per);
        readInputRecord("INISWA", 31, IIN, values, arr(buffer.data(), static_cast<int>(per)));
      }
      continue;
    }

    // No placement leaves the point's words or the element's column.
    if (M1 > M2)
      refuseInput(1, "INITIAL STATE RECORD",
                  what + str(given) + ": NO WORDS OF A GAUSS POINT OF " + str(NWG) + " WORDS");
    // The highest word touched, taken in 64 bits so that a large point count cannot overflow: 4
    // points of 12 words with M2 = 12 reach 3 * 12 + 12 = 48.
    const int64_t lastWord = int64_t{NPTS - 1} * NWG + M2;
    if (lastWord > NWA)
      refuseInput(1, "INITIAL STATE RECORD",
                  "ELEMENT " + str(IEL) + ": " + str(NPTS) + " POINTS OF " + str(NWG) +
                      " WORDS REACH WORD " + str(lastWord) + " OF ITS " + str(NWA));
    const int per = M2 - M1 + 1;
    // Runs to the larger count: lines beyond NPTS must still be consumed, and points beyond NGP
    // must still be filled.
    for (int k = 1; k <= std::max(NPTS, NGP); ++k) {
      // First word of point k in the column: M1 = 7, NWG = 12 and k = 3 give 7 + 24 = 31.
      const int64_t o = M1 + int64_t{k - 1} * NWG;
      if (k <= NGP) {
        LINECT += valueLines(per);
        if (k > NPTS) {
          // Points given beyond those to fill: their lines are read, not stored.
          buffer.resize(static_cast<size_t>(per));
          readInputRecord("INISWA", 31, IIN, values, arr(buffer.data(), per));
          continue;
        }
        double* at = &WA(static_cast<int>(o), j);
        const int first = LINECT - valueLines(per) + 1;
        readInputRecord("INISWA", 31, IIN, values, arr(at, per));
        requireFinite("INITIAL STATE RECORD OF ELEMENT " + str(IEL) + ", POINT " + str(k), "VALUE",
                      at, per, first, 4);
        if (listing) unitio::WRITE(IOUT, echo, IEL, k, M1, arr(at, per));
      } else {
        // Points without lines of their own repeat the last given one, which an earlier pass has
        // stored. With NGP = 1 and NPTS = 4, points 2 to 4 copy point 1.
        const int64_t from = M1 + int64_t{NGP - 1} * NWG;
        for (int i = 0; i < per; ++i)
          WA(static_cast<int>(o) + i, j) = WA(static_cast<int>(from) + i, j);
      }
    }
  }
}

// ---- INISG2 ----

void INISG2(const int* NUME_, double* WA_, const int& ITYPE, const int& NELE, const int& NWA,
            const int& NGT, const int& IIN) {
  if (ITYPE != 10) return;
  EngineState& E = engineState();
  const GrpctlBlock& G = E.GRPCTL;
  int& LINECT = E.SOLOPT.LINECT;
  const int NWG = G.NWG;
  // Elements whose count is neither 1 nor 4 keep these zeros. The product is formed in 64 bits and
  // limited to what the int count can hold.
  ZEROD(WA_, static_cast<int>(std::min<int64_t>(int64_t{NWA} * std::max(NELE, 0), INT32_MAX)));
  F1<const int> NUME(NUME_, std::max(NELE, 1));
  F2<double> WA(WA_, std::max(NWA, 1), std::max(NELE, 0));
  // The points that receive an element's constant strains: every Gauss point the element
  // integrates (a tetrahedron group with NGT 1 has one, whatever its slots).
  const bool tetGroup = G.ISTYP == 3 || G.ISTYP == 4;
  const int constantPoints = tetGroup && NGT == 1 ? 1 : std::max(G.NPT, 1);
  static const unitio::EditList count("(I5)");
  static const unitio::EditList strains("(3E20.14E3)");
  static const unitio::EditList label("(15I10)");

  for (int j = 1; j <= NELE; ++j) {
    int g = 0;
    LINECT += 1;
    readInputRecord("INISG2", 32, IIN, count, g);
    // Any other count means no strain lines; the label line below is read all the same.
    if (g == 1 || g == 4) {
      if (g == 4 && NGT == 1) WRTMSG("NGT IS SMALLER THAN INITIAL STRAIN POINTS");
      const int points = g == 1 ? constantPoints : 4;
      // The strains take words 7 to 12 of a point, so the last point ends the range: 8 points of
      // 20 words need 7 * 20 + 12 = 152. A slot under 12 words would let them run into the next
      // point.
      const int64_t last = int64_t{points - 1} * NWG + 12;
      if (NWG < 12 || last > NWA)
        refuseInput(1, "INITIAL STRAIN RECORD",
                    "ELEMENT " + str(NUME(j)) + ": STRAINS AT " + str(points) + " POINTS OF " +
                        str(NWG) + " WORDS NEED " + str(std::max<int64_t>(last, 12)) +
                        " WORDS, THE ELEMENT HAS " + str(NWA));
      // The count g is also the number of strain records, each of six values on two lines.
      for (int k = 1; k <= g; ++k) {
        LINECT += 2;
        readInputRecord("INISG2", 29, IIN, strains, arr(&WA((k - 1) * NWG + 7, j), 6));
        requireFinite("INITIAL STRAIN RECORD OF ELEMENT " + str(NUME(j)) + ", POINT " + str(k),
                      "STRAIN", &WA((k - 1) * NWG + 7, j), 6, LINECT - 1, 3);
      }
      // Only a count of 1 spreads the strains of point 1; with 4, each point has read its own.
      for (int k = 2; g == 1 && k <= points; ++k)
        for (int m = 7; m <= 12; ++m) WA((k - 1) * NWG + m, j) = WA(m, j);
    }
    int labels[15] = {};
    LINECT += 1;
    readInputRecord("INISG2", 33, IIN, label, arr(labels, 15));
    // Only the first of the 15 fields is compared. A mismatch means the records no longer follow
    // the group's element order, so the strains just stored may belong to another element.
    if (labels[0] != NUME(j)) {
      WRTMSG(" INITIAL STRAIN INPUT MISMATCHED ELE NUMBER.");
      refuseInput(1, "INITIAL STRAIN RECORD",
                  "ELEMENT NUMBER " + str(labels[0]) + " WHERE ELEMENT " + str(NUME(j)) +
                      " OF THE GROUP IS DUE");
    }
  }
}

// ---- FIRDEF ----

void FIRDEF(const int* ID_, const int* IDSET_, const double* DIRCOS, double* PREDEF_,
            const int* IDOF, const int& NSN, const int& NSF, const int& IOUT, const int& IIN,
            const int& NEQ, const int& NLA) {
  int& LINECT = engineState().SOLOPT.LINECT;
  unitio::WRITE(IOUT, kFirdefHead);
  static const unitio::EditList values("(3D16.8)");
  static const unitio::EditList line("(I5,2X,7E12.4E3)");
  F2<const int> ID(ID_, std::max(NSF, 1), std::max(NSN, 0));
  F1<const int> IDSET(IDSET_, std::max(NSN, 1));
  F1<double> PREDEF(PREDEF_, std::max(NEQ, 1));
  // A record has six values whatever NSF is; only components with a row in ID are stored.
  const int ndof = std::min(6, NSF);
  for (int i = 1; i <= NSN; ++i) {
    double v[6] = {0, 0, 0, 0, 0, 0};
    LINECT += 2;
    readInputRecord("FIRDEF", 28, IIN, values, arr(v, 6));
    requireFinite("INITIAL DEFLECTION RECORD " + str(i), "VALUE", v, 6, LINECT - 1, 3);
    // Listed before the turn below, so the listing shows the values as read.
    unitio::WRITE(IOUT, line, i, arr(v, 6));
    if (IDSET(i) > 0) {
      const int zero = 0, mode = -3;
      SKWTRN(ID_, IDSET_, DIRCOS, nullptr, nullptr, v, nullptr, nullptr, NSN, NLA, NSF, IDOF, i,
             zero, zero, zero, zero, zero, zero, zero, mode);
    }
    for (int k = 1; k <= ndof; ++k) {
      // The sign of an ID entry is dropped, 0 means no equation, and numbers above NEQ lie outside
      // PREDEF. Values are assigned, not added, so where nodes share an equation the last one
      // stands.
      const int e = std::abs(ID(k, i));
      if (e != 0 && e <= NEQ) PREDEF(e) = v[k - 1];
    }
  }
  unitio::WRITE(IOUT, "()");
}
