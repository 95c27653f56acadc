// Node, local-axes and support input.
#include "input/nodein.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "control/blocks.h"
#include "control/errmsg.h"
#include "control/fileopen.h"
#include "control/geomops.h"
#include "control/msgstop.h"
#include "control/randio.h"
#include "control/textnum.h"
#include "control/vecops.h"
#include "input/inperr.h"
#include "shell/msgvw.h"
#include "unitio/fio.h"
#include "unitio/fview.h"

namespace {

constexpr std::string_view kName = "NODEIN";
constexpr std::string_view kNodeRecord = "NODE RECORD";

// Records of the post-processing file.
constexpr int kRecNodext = 2;
constexpr int kRecIdset = 3;
constexpr int kRecKlt = 4;
constexpr int kRecXy = 6;
constexpr int kRecDircos = 7;
constexpr int kRecSpring = 8;

// Orthogonality tolerance of the two axes of a local axes set.
constexpr double kAxesTol = 1.0e-6;
// Spring values that fix a freedom: always from kRigid on, from kStiff on for the engine's
// own solvers (NSOLVE up to 3).
constexpr double kRigid = 1.0e54;
constexpr double kStiff = 1.0e50;
// Scale factors below this are no mode of the imperfection.
constexpr double kNoMode = 1.0e-6;

// The words of a count of n 4-byte words, for the block routines.
int words(int64_t n) { return static_cast<int>(n); }

// The mode file's name, without trailing blanks.
std::string modeFileName() {
  const std::string_view n = engineState().ENGFIL.PFCNAM.view();
  return std::string(n.substr(0, static_cast<size_t>(LENTRM(n))));
}

// The stop for a nodal-field file NAME: message ID naming it; a read that met an over-long
// line (status IOS) names that line first.
[[noreturn]] void fieldFileStop(int id, std::string_view NAME, int IOS = 0) {
  noteLongLine(IOS);
  const std::string name(NAME.substr(0, static_cast<size_t>(LENTRM(NAME))));
  int len = static_cast<int>(name.size());
  MSGPUT(id, 1, len, name.c_str(), 0, nullptr);
  STPRUN("STOP");
}

[[noreturn]] void modeFileStop(int id, int IOS = 0) {
  fieldFileStop(id, modeFileName(), IOS);
}

// Adds NFLD nodal fields of the open unit IUNIT into V1, V2, V3 (NSN each): per field a factor
// record (D20.10), then one record (I10,3D20.10) per node in node order. Field k is scaled by
// FAC(k), or by its own factor record when FAC is null. Returns false at a record that cannot
// be read or a node out of order (IOS: its read status).
bool addNodalFields(const int& IUNIT, const int& NFLD, const int& NSN, const double* FAC_,
                    double* V1_, double* V2_, double* V3_, int& IOS) {
  F1<double> V1(V1_, NSN), V2(V2_, NSN), V3(V3_, NSN);
  static const unitio::EditList fieldHead("(D20.10)");
  static const unitio::EditList fieldRow("(I10,3D20.10)");
  IOS = 0;
  for (int k = 1; k <= NFLD; ++k) {
    double own = 0.0;
    if ((IOS = unitio::READ(IUNIT, fieldHead, own)) != 0) return false;
    const double f = FAC_ ? F1<const double>(FAC_, NFLD)(k) : own;
    for (int i = 1; i <= NSN; ++i) {
      int idx = 0;
      double u_[3] = {0.0, 0.0, 0.0};
      IOS = unitio::READ(IUNIT, fieldRow, idx, unitio::arr(u_, 3));
      if (IOS != 0 || idx != i) return false;
      const F1<const double> u(u_, 3);
      V1(i) += u(1) * f;
      V2(i) += u(2) * f;
      V3(i) += u(3) * f;
    }
  }
  return true;
}

// Local axes sets: two axes per set, normalised and checked, the third their cross product.
void readLocalAxes(double* DIRCOS_, const int& NLA, const int& IINP) {
  int& LINECT = engineState().SOLOPT.LINECT;
  F2<double> D(DIRCOS_, 9, NLA);
  for (int s = 1; s <= NLA; ++s) {
    double v_[6];
    F1<double> v(v_, 6);
    LINECT += 2;
    readInputRecord(kName, 11, IINP, "(3D20.14)", unitio::arr(v_, 6));
    double r1 = 0.0, r2 = 0.0;
    VNORML(&v(1), &D(1, s), r1, 3);
    VNORML(&v(4), &D(4, s), r2, 3);
    double dot = 0.0;
    for (int i = 1; i <= 3; ++i) dot += D(i, s) * D(3 + i, s);
    // An axis of length 0 (or not a number) is no axis either.
    if (!(r1 > 0.0) || !(r2 > 0.0) || !(std::abs(dot) <= kAxesTol))
      ERRMSG(11, s, 0, 0.0, 0.0, "DIRECTION COSINE SET " + std::to_string(s), 3);
    CROSSP(&D(1, s), &D(4, s), &D(7, s));
  }
}

void listLocalAxes(const double* DIRCOS_, const int& NLA, const int& IOUT) {
  static const unitio::EditList head(
      "('1',/,/,/,30X,19('*'),/,30X,'*',17X,'*',/,30X,'* LOCAL AXES SETS *',/,30X,'*',17X,"
      "'*',/,30X,19('*'),/,/,34X,'LOCAL  1-2-3',/,34X,'GLOBAL X-Y-Z',/,/,/,1X,'SET NO',4X,"
      "'1-X',5X,'1-Y',5X,'1-Z',5X,'2-X',5X,'2-Y',5X,'2-Z',5X,'3-X',5X,'3-Y',5X,'3-Z',/,1X,"
      "79('-'),/,/)");
  static const unitio::EditList row("(I5,3X,9F8.4)");
  F2<const double> D(DIRCOS_, 9, NLA);
  unitio::WRITE(IOUT, head);
  for (int s = 1; s <= NLA; ++s) unitio::WRITE(IOUT, row, s, unitio::arr(&D(1, s), 9));
}

void listSprings(const double* SPRING_, const int& NBS, const int& NSF, const int& IOUT) {
  static const unitio::EditList head(
      "('1',/,/,/,25X,30('*'),/,25X,'*',28X,'*',/,25X,'* SPRING SUPPORT STIFFNESSES *',/,25X,"
      "'*',28X,'*',/,25X,30('*'),/,/,/,' SET NO',3X,'TRANS-X',5X,'TRANS-Y',5X,'TRANS-Z',6X,"
      "'ROTA-X',6X,'ROTA-Y',6X,'ROTA-Z',7X,'WARP',/,1X,90('-'),/,/)");
  static const unitio::EditList row("(I5,2X,7E18.4E3)");
  F2<const double> SP(SPRING_, NSF, NBS);
  unitio::WRITE(IOUT, head);
  for (int s = 1; s <= NBS; ++s) unitio::WRITE(IOUT, row, s, unitio::arr(&SP(1, s), NSF));
}

void listNodes(const int32_t* NODEXT_, const double* XY_, const int32_t* KLT_,
               const int32_t* IDSET_, const double* SPRING_, const int& NSN, const int& NBS,
               const int& NSF, const int* IDOF_, const int& IOUT) {
  static const unitio::EditList head(
      "('1',/,/,/,28X,23('*'),/,28X,'*',21X,'*',/,28X,'*  NODAL COORDINATES  *',/,28X,"
      "'* SUPPORT  CONDITIONS *',/,28X,'*',21X,'*',/,28X,23('*'),/,/,24X,"
      "'R = RIGID, S = SPRING, F = FREE',/,/,/,' NODE',2X,'X-COORDINATE',2X,'Y-COORDINATE',2X,"
      "'Z-COORDINATE',3X,'AXES SET',2X,'SPRING SET',3X,'CODE',/,1X,78('-'),/,/)");
  static const unitio::EditList row("(I5,3E14.5E3,5X,I3,7X,I4,6X,A7)");
  F1<const int32_t> NODEXT(NODEXT_, NSN), KLT(KLT_, NSN), IDSET(IDSET_, NSN);
  F2<const double> XY(XY_, NSN, 3);
  F2<const double> SP(SPRING_, NSF, std::max(NBS, 1));
  F1<const int> IDOF(IDOF_, 7);
  unitio::WRITE(IOUT, head);
  for (int j = 1; j <= NSN; ++j) {
    char code_[7];
    F1<char> code(code_, 7);
    for (int i = 1; i <= 7; ++i) code(i) = i <= NSF ? 'F' : ' ';
    const int s = KLT(j);
    if (s > 0) {
      for (int k = 1; k <= NSF; ++k) {
        const double q = SP(k, s);
        if (q > 0.0) code(IDOF(k)) = q > kStiff ? 'R' : 'S';
      }
    }
    unitio::WRITE(IOUT, row, NODEXT(j), XY(j, 1), XY(j, 2), XY(j, 3), IDSET(j), s,
                  unitio::ftext(code_, 7));
  }
}

// A label given twice: the run stops naming both lines.
void checkUniqueLabels(const int32_t* NODEXT_, const int& NSN, int firstLine) {
  F1<const int32_t> NODEXT(NODEXT_, NSN);
  std::vector<int64_t> key(static_cast<size_t>(NSN));
  for (int j = 1; j <= NSN; ++j)
    key[static_cast<size_t>(j - 1)] = (static_cast<int64_t>(NODEXT(j)) << 32) | j;
  std::sort(key.begin(), key.end());
  for (size_t p = 1; p < key.size(); ++p) {
    if ((key[p] >> 32) != (key[p - 1] >> 32)) continue;
    const int j1 = static_cast<int>(key[p - 1] & 0xffffffff);
    const int j2 = static_cast<int>(key[p] & 0xffffffff);
    engineState().SOLOPT.LINECT = firstLine + j2 - 1;
    refuseInput(2, kNodeRecord,
                "LABEL " + std::to_string(key[p] >> 32) + " GIVEN TWICE, ALSO ON LINE " +
                    std::to_string(firstLine + j1 - 1));
  }
}

// The scaled buckling modes of the first run added to the coordinates.
void addImperfection(double* XY_, const int& NSN, const int& IUPF) {
  const EngineState& E = engineState();
  if (OPNOLD(IUPF, modeFileName(), 999, 0) != 0) modeFileStop(200500);
  int m = 0;
  for (int k = 3; k >= 1 && m == 0; --k)
    if (std::abs(E.IMPSCL(k)) > kNoMode) m = k;
  F2<double> XY(XY_, NSN, 3);
  const double scale[3] = {E.IMPSCL(1), E.IMPSCL(2), E.IMPSCL(3)};
  const auto column = [&](int c) { return NSN >= 1 ? &XY(1, c) : XY_; };
  int ios = 0;
  if (!addNodalFields(IUPF, m, NSN, scale, column(1), column(2), column(3), ios))
    modeFileStop(200510, ios);
}

}  // namespace

void NODEIN(int32_t* NODEXT_, double* XY_, int32_t* KLT_, int32_t* IDSET_, int32_t* ID_,
            double* DIRCOS, double* SPRING_, int32_t* MHT_, int32_t* LMPN_, const int& NSN,
            const int& NLA, const int& NBS, const int& NSF, const int* IDOF, const int& IOUT,
            const int& IINP, const int& IUPO, const int& IUPF, int32_t* INDPP,
            const int& LINDPO) {
  EngineState& E = engineState();
  ModsizBlock& M = E.MODSIZ;
  int& LINECT = E.SOLOPT.LINECT;
  const int nsn = std::max(NSN, 0);
  F1<int32_t> NODEXT(NODEXT_, nsn), KLT(KLT_, nsn), IDSET(IDSET_, nsn);
  F2<double> XY(XY_, nsn, 3);
  F2<int32_t> ID(ID_, NSF, nsn);
  static constexpr char kAxes[3] = {'X', 'Y', 'Z'};
  const F1<const char> axis(kAxes, 3);

  // 1. and 2. Local axes sets.
  ZEROI(IDSET_, nsn);
  readLocalAxes(DIRCOS, NLA, IINP);
  if (NLA >= 1) listLocalAxes(DIRCOS, NLA, IOUT);
  RANDWR(DIRCOS, INDPP, IUPO, IOUT, kRecDircos, words(int64_t{9} * std::max(NLA, 0) * kNWDBL),
         LINDPO);

  // 3. The node records; every value that later indexes a table is checked here.
  if (nsn >= 1) {
    const int ncon = words(static_cast<int64_t>(E.RENCTL.MAXCON) * nsn);
    ZEROI(MHT_, ncon);
    F1<int32_t> MHT(MHT_, nsn);
    static const unitio::EditList v6("(I10,3D20.14,3I5)");
    static const unitio::EditList v5("(I10,3D20.14,2I5)");
    const bool withCounts = E.RSTCTL.IFVERS > 5;
    // Only large solid models take their connection rows from the counts; for the others the
    // slice is the connection table that the element groups fill, and stays cleared.
    const bool keepCounts = M.KMODEL >= 4;
    const int firstLine = LINECT + 1;
    std::vector<int> counts(withCounts ? static_cast<size_t>(nsn) : 0);
    F1<int> COUNT(counts.data(), nsn);
    auto parse = [&](int j, std::string_view line) {
      if (withCounts)
        return unitio::READ(line, v6, NODEXT(j), XY(j, 1), XY(j, 2), XY(j, 3), KLT(j), IDSET(j),
                            COUNT(j));
      return unitio::READ(line, v5, NODEXT(j), XY(j, 1), XY(j, 2), XY(j, 3), KLT(j), IDSET(j));
    };
    auto check = [&](int j) {
      const int label = NODEXT(j);
      for (int c = 1; c <= 3; ++c)
        if (!std::isfinite(XY(j, c)))
          refuseValue(kNodeRecord, LINECT,
                      std::string(1, axis(c)) + "-COORDINATE OF NODE " + std::to_string(label),
                      XY(j, c), "NOT A FINITE NUMBER");
      if (label < 1 || label > M.NSNMAX)
        refuseInput(2, kNodeRecord,
                    "LABEL " + std::to_string(label) + " OUTSIDE 1 .. " +
                        std::to_string(M.NSNMAX));
      if (KLT(j) < 0 || KLT(j) > NBS)
        refuseInput(1, kNodeRecord,
                    "SUPPORT SET " + std::to_string(KLT(j)) + " OF NODE " +
                        std::to_string(label) + " OUTSIDE 0 .. " + std::to_string(NBS));
      if (IDSET(j) < 0 || IDSET(j) > NLA)
        refuseInput(10, kNodeRecord,
                    "LOCAL AXES SET " + std::to_string(IDSET(j)) + " OF NODE " +
                        std::to_string(label) + " OUTSIDE 0 .. " + std::to_string(NLA));
      if (keepCounts) {
        const int count = withCounts ? COUNT(j) : 0;
        if (count < 0)
          refuseInput(1, kNodeRecord,
                      "CONNECTION COUNT " + std::to_string(count) + " OF NODE " +
                          std::to_string(label) + " IS NEGATIVE");
        MHT(j) = count;
      }
    };
    readInputRecords(kName, 12, IINP, nsn, 1, LINECT, parse, check);
    const int lastLine = LINECT;
    checkUniqueLabels(NODEXT_, nsn, firstLine);
    LINECT = lastLine;

    // 4. The counts of large solid models with constraint equations.
    if (M.MPC > 0 && M.KMODEL >= 4 && LMPN_) ICOPY(MHT_, LMPN_, nsn);
  }

  // 5. The buckling modes of a two-run imperfection analysis.
  if (M.IMPRUN == 1) {
    int mode = 0;
    if (OPNNEW(IUPF, modeFileName(), mode, 999, 0) != 0) modeFileStop(200500);
  } else if (M.IMPRUN == 2) {
    addImperfection(XY_, nsn, IUPF);
  }

  // 6. The node tables.
  RANDWR(IDSET_, INDPP, IUPO, IOUT, kRecIdset, nsn, LINDPO);
  RANDWR(NODEXT_, INDPP, IUPO, IOUT, kRecNodext, nsn, LINDPO);
  RANDWR(XY_, INDPP, IUPO, IOUT, kRecXy, words(int64_t{3} * nsn * kNWDBL), LINDPO);

  // 7. Spring sets and the support code of every freedom (free unless a spring fixes it).
  M.NROTN = 0;
  const int nbs = std::max(NBS, 0);
  F2<double> SP(SPRING_, NSF, std::max(nbs, 1));
  if (nbs >= 1) {
    static const unitio::EditList springs("(3D20.10,/,4D20.10)");
    for (int s = 1; s <= nbs; ++s) {
      LINECT += 2;
      readInputRecord(kName, 13, IINP, springs, unitio::arr(&SP(1, s), NSF));
    }
    listSprings(SPRING_, nbs, NSF, IOUT);
    RANDWR(SPRING_, INDPP, IUPO, IOUT, kRecSpring, words(int64_t{NSF} * nbs * kNWDBL), LINDPO);
    RANDWR(KLT_, INDPP, IUPO, IOUT, kRecKlt, nsn, LINDPO);
  }
  const bool ownSolver = M.NSOLVE <= 3;
  for (int j = 1; j <= nsn; ++j) {
    for (int k = 1; k <= NSF; ++k) ID(k, j) = 2;
    const int s = KLT(j);
    if (s <= 0 || nbs < 1) continue;
    ++M.NROTN;
    for (int k = 1; k <= NSF; ++k) {
      const double q = SP(k, s);
      if (q >= kRigid || (q >= kStiff && ownSolver)) ID(k, j) = 1;
    }
  }

  // 8. The node listing.
  if (E.RUNOPT.IXTOUT == 2)
    listNodes(NODEXT_, XY_, KLT_, IDSET_, SPRING_, nsn, nbs, NSF, IDOF, IOUT);
}

void NDREAD(const int& IUNIT, std::string_view NAME, const int& NFLD, const int& NSN, double* V1,
            double* V2, double* V3) {
  if (OPNOLD(IUNIT, NAME, 999, 0) != 0) fieldFileStop(200500, NAME);
  int ios = 0;
  if (!addNodalFields(IUNIT, std::clamp(NFLD, 0, 3), std::max(NSN, 0), nullptr, V1, V2, V3, ios))
    fieldFileStop(200510, NAME, ios);
  CLSUNI(IUNIT, " ", "K");
}

void NEWUNI(const int& IUNIT, std::string_view NAME) {
  int mode = 0;
  if (OPNNEW(IUNIT, NAME, mode, 999, 0) != 0) fieldFileStop(200500, NAME);
}
