// Initial states read in records of their own: the words of the working array after the
// per-Gauss-point records (copies to further points, records passed over with their value
// lines, refusals naming the line and the element, the listing), the element-by-element
// strains of solid groups, and the initial deflections in PREDEF.
#include "input/initst.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "control/blocks.h"
#include "input/tests/elloadfix.h"

namespace {

using kortest::fmt;

constexpr double kUnset = -7.0;  // what the words hold before a reader runs

// Values four to a line, as the per-point records hold them.
std::string values4(const std::vector<double>& v) {
  std::string t;
  for (size_t i = 0; i < v.size(); ++i) {
    t += fmt("%20.12e", v[i]);
    if (i % 4 == 3 || i + 1 == v.size()) t += "\n";
  }
  if (v.empty()) t += "\n";
  return t;
}
std::string controlLine(int iel, int ngp, int m1, int m2, int npts) {
  return fmt("%10d%5d%5d%5d%5d\n", iel, ngp, m1, m2, npts);
}
std::vector<double> ramp(int n, double first) {
  std::vector<double> v;
  for (int i = 0; i < n; ++i) v.push_back(first + i);
  return v;
}

class InitialStates : public eltest::ElementLoads {
 protected:
  // A group of two elements (57, 58) with NWG words per point and NWA per element.
  int nwg = 14, nwa = 56;
  std::vector<int> nume = {57, 58};
  std::vector<double> wa;

  double& w(int e, int word) { return wa[static_cast<size_t>((e - 1) * nwa + word - 1)]; }
  int lines() const { return engineState().SOLOPT.LINECT; }

  std::string iniswa(const std::string& text, int n, int mtmod = 1, int kind = 5) {
    input(text);
    wa.assign(static_cast<size_t>(nwa) * nume.size(), kUnset);
    const IounitBlock& U = engineState().IOUNIT;
    const int nele = static_cast<int>(nume.size());
    return run(
        [&] { INISWA(nume.data(), wa.data(), nwg, nwa, U.IUINP, n, nele, mtmod, U.IUOUT, kind); });
  }
  // Every word of the group: `want` where given, kUnset elsewhere.
  void expectWords(const std::map<std::pair<int, int>, double>& want) {
    for (int e = 1; e <= static_cast<int>(nume.size()); ++e)
      for (int k = 1; k <= nwa; ++k) {
        const auto it = want.find({e, k});
        EXPECT_EQ(w(e, k), it == want.end() ? kUnset : it->second)
            << "element " << e << " word " << k;
      }
  }
};

// ---- INISWA ----

// One point given, four filled: the values of point 1 at locations 3 to 6 and their copies at
// 17 to 20, 31 to 34 and 45 to 48; with M2 0 the locations run to NWG (9 values, 3 lines per
// point). A record after them is read where it starts.
TEST_F(InitialStates, PointsGivenAndCopied) {
  std::string t = controlLine(57, 1, 3, 6, 4) + values4({1, 2, 3, 4});
  t += controlLine(58, 2, 6, 0, 0) + values4(ramp(9, 10)) + values4(ramp(9, 20));
  t += controlLine(58, 1, 1, 1, 1) + values4({99});
  ASSERT_EQ(iniswa(t, 3), "done") << summary();
  EXPECT_EQ(lines(), 2 + 7 + 2);
  std::map<std::pair<int, int>, double> want;
  for (int p = 0; p < 4; ++p)
    for (int i = 0; i < 4; ++i) want[{1, 3 + 14 * p + i}] = 1 + i;
  for (int i = 0; i < 9; ++i) {
    want[{2, 6 + i}] = 10 + i;
    want[{2, 20 + i}] = 20 + i;
  }
  want[{2, 1}] = 99;
  expectWords(want);
}

// Records passed over keep the line count and the reading position: an element of another
// group, a first location beyond the element's words (its values run from M1 to M2 as given),
// points given beyond those to fill, and a record without points.
TEST_F(InitialStates, RecordsPassedOverWithTheirValueLines) {
  std::string t = controlLine(99, 2, 1, 5, 0) + values4(ramp(5, 1)) + values4(ramp(5, 1));
  t += controlLine(57, 1, 60, 63, 1) + values4({1, 2, 3, 4});
  t += controlLine(58, 3, 2, 3, 1) + values4({5, 6}) + values4({7, 8}) + values4({9, 10});
  t += controlLine(57, 0, 1, 14, 4);
  t += controlLine(57, 1, 14, 14, 1) + values4({42});
  ASSERT_EQ(iniswa(t, 5), "done") << summary();
  EXPECT_EQ(lines(), 5 + 2 + 4 + 1 + 2);
  expectWords({{{2, 2}, 5.0}, {{2, 3}, 6.0}, {{1, 14}, 42.0}});
}

// Groups of MTMOD 3 to 6 take no records of this kind: nothing is read.
TEST_F(InitialStates, MaterialModelsWithoutRecords) {
  for (int mtmod : {3, 4, 5, 6}) {
    SCOPED_TRACE(mtmod);
    fresh();
    ASSERT_EQ(iniswa(controlLine(57, 1, 1, 4, 1) + values4({1, 2, 3, 4}), 1, mtmod), "done");
    EXPECT_EQ(lines(), 0);
    expectWords({});
  }
}

// A record whose words leave the element's Gauss-point words stops the run, naming its line
// and the element; so does one whose locations give no values.
TEST_F(InitialStates, RecordsOutsideThePointsStopTheRun) {
  const struct {
    std::string text;
    const char* what;
  } cases[] = {
      {controlLine(58, 1, 1, 6, 0) + values4(ramp(6, 1)) + controlLine(57, 1, 3, 6, 5),
       "INITIAL STATE RECORD (LINE 4): ELEMENT 57: 5 POINTS OF 14 WORDS REACH WORD 62 OF ITS 56"},
      {controlLine(57, 1, 5, 2, 1),
       "(LINE 1): ELEMENT 57, LOCATIONS 5 TO 2: NO WORDS OF A GAUSS POINT OF 14 WORDS"},
      {controlLine(57, 1, 20, 0, 1), "(LINE 1): ELEMENT 57, LOCATIONS 20 TO 0: NO WORDS"},
      {controlLine(58, 1, 60, 0, 1),
       "(LINE 1): ELEMENT 58, LOCATIONS 60 TO 0: THE RECORD GIVES NO VALUES AT ITS POINTS"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fresh();
    ASSERT_EQ(iniswa(c.text, 2), "stopped");
    EXPECT_NE(listing().find(c.what), std::string::npos) << listing();
  }
}

// At extra-output level 2 the family's heading and each point read: element, point, M1 and
// the values; at other levels nothing.
TEST_F(InitialStates, ListingAtLevelTwo) {
  for (int level : {2, 0}) {
    SCOPED_TRACE(level);
    fresh();
    engineState().RUNOPT.IXTOUT = level;
    ASSERT_EQ(iniswa(controlLine(57, 2, 3, 6, 2) + values4({1, 2, 3, 4}) + values4({5, 6, 7, 8}), 1,
                     1, 6),
              "done");
    const std::string l = listing();
    if (level != 2) {
      EXPECT_EQ(l, "");
      continue;
    }
    EXPECT_NE(l.find("\n" + std::string(29, ' ') + "* INITIAL STRAINS  *\n"), std::string::npos)
        << l;
    EXPECT_NE(l.find("GP n m = DATA AT GAUSS POINT n, STARTING LOCATION m"), std::string::npos);
    EXPECT_NE(l.find("\n ELEMENT CODE  . . VALUES . .\n"), std::string::npos);
    EXPECT_NE(l.find("\n      57 GP  1  3  0.1000E+001 0.2000E+001 0.3000E+001 0.4000E+001\n"),
              std::string::npos)
        << l;
    EXPECT_NE(l.find("\n      57 GP  2  3  0.5000E+001"), std::string::npos) << l;
  }
}

// Unreadable control and value lines go to the input-error reporter with their items.
TEST_F(InitialStates, ReadErrors) {
  const struct {
    std::string text;
    const char* item;
  } cases[] = {{"      abcd\n", "[INISWA- 30]"},
               {controlLine(57, 1, 1, 2, 1) + "  x.y\n", "[INISWA- 31]"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.item);
    fresh();
    ASSERT_EQ(iniswa(c.text, 1), "stopped");
    EXPECT_NE(screen().find(c.item), std::string::npos) << screen();
  }
}

// ---- INISG2 ----

class SolidStrains : public InitialStates {
 protected:
  // Solid group words: subtype, points per element, NGT.
  std::string inisg2(const std::string& text, int istyp, int npt, int ngt, int itype = 10) {
    GrpctlBlock& G = engineState().GRPCTL;
    G.ISTYP = istyp;
    G.NPT = npt;
    G.NWG = nwg;
    input(text);
    wa.assign(static_cast<size_t>(nwa) * nume.size(), kUnset);
    const IounitBlock& U = engineState().IOUNIT;
    const int nele = static_cast<int>(nume.size());
    return run([&] { INISG2(nume.data(), wa.data(), itype, nele, nwa, ngt, U.IUINP); });
  }
  static std::string strains(double first) {
    return fmt("%20.12e%20.12e%20.12e\n%20.12e%20.12e%20.12e\n", first, first + 1, first + 2,
               first + 3, first + 4, first + 5);
  }
  static std::string element(int g, const std::vector<double>& firsts, int label) {
    std::string t = fmt("%5d\n", g);
    for (double f : firsts) t += strains(f);
    return t + fmt("%10d\n", label);
  }
};

// Constant strains of an element go to words 7 to 12 of every point it integrates (four with
// NGT 4, five with NGT 5, eight in a 2 x 2 x 2 hexahedron group); a 10-node tetrahedron group
// with NGT 1 integrates one point, whatever its slots; four given points go to their own
// slots. The rest of the working array is cleared.
TEST_F(SolidStrains, StrainsAtThePoints) {
  const struct {
    int istyp, npt, ngt, g;
    std::vector<double> given;
    std::vector<double> atPoint;  // first value at each point, 0 none
  } cases[] = {
      {4, 4, 4, 1, {1}, {1, 1, 1, 1}},
      {3, 4, 1, 1, {1}, {1, 0, 0, 0}},
      {3, 5, 5, 1, {1}, {1, 1, 1, 1, 1}},
      {0, 8, 2, 1, {1}, {1, 1, 1, 1, 1, 1, 1, 1}},
      {4, 4, 4, 4, {1, 10, 20, 30}, {1, 10, 20, 30}},
      {4, 4, 4, 2, {}, {0, 0, 0, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "ISTYP " << c.istyp << " NGT " << c.ngt << " g " << c.g);
    fresh();
    nume = {57};
    nwa = nwg * c.npt;
    ASSERT_EQ(inisg2(element(c.g, c.given, 57), c.istyp, c.npt, c.ngt), "done") << summary();
    EXPECT_EQ(lines(), 2 + 2 * static_cast<int>(c.given.size()));
    for (int p = 1; p <= c.npt; ++p)
      for (int k = 1; k <= nwg; ++k) {
        const double first = c.atPoint[static_cast<size_t>(p - 1)];
        const double want = k >= 7 && k <= 12 && first != 0 ? first + k - 7 : 0.0;
        EXPECT_EQ(w(1, (p - 1) * nwg + k), want) << "point " << p << " word " << k;
      }
  }
}

// Initial stresses and strains that are not finite numbers stop the run naming the element,
// the point, the line and the value, both per Gauss point and element by element.
TEST_F(SolidStrains, ValuesThatAreNotNumbersStop) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  nume = {57};
  nwa = nwg * 4;
  ASSERT_EQ(iniswa(controlLine(57, 1, 3, 6, 1) + values4({1, nan, 3, 4}), 1), "stopped");
  EXPECT_NE(summary().find("INITIAL STATE RECORD OF ELEMENT 57, POINT 1 (LINE 2): VALUE 2 = NAN, "
                           "NOT A FINITE NUMBER"),
            std::string::npos)
      << summary();
  fresh();
  nume = {57};
  nwa = nwg * 4;
  ASSERT_EQ(inisg2(element(1, {inf}, 57), 4, 4, 4), "stopped");
  EXPECT_NE(summary().find("INITIAL STRAIN RECORD OF ELEMENT 57, POINT 1 (LINE 2): STRAIN 1 = "
                           "INF, NOT A FINITE NUMBER"),
            std::string::npos)
      << summary();
}

// Groups of other types read nothing and keep their words.
TEST_F(SolidStrains, OtherGroupsReadNothing) {
  ASSERT_EQ(inisg2(element(1, {1}, 57) + element(1, {1}, 58), 0, 4, 4, 6), "done");
  EXPECT_EQ(lines(), 0);
  expectWords({});
}

// Four points for an element that stores one, and an element number out of turn, stop the
// run; the screen gets the lines of the reader first.
TEST_F(SolidStrains, StopsNamingTheElement) {
  nwa = 14;
  ASSERT_EQ(inisg2(element(4, {1, 2, 3, 4}, 57), 4, 1, 1), "stopped");
  EXPECT_NE(screen().find("NGT IS SMALLER THAN INITIAL STRAIN POINTS"), std::string::npos);
  EXPECT_NE(listing().find("INITIAL STRAIN RECORD (LINE 1): ELEMENT 57: STRAINS AT 4 POINTS OF 14 "
                           "WORDS NEED 54 WORDS, THE ELEMENT HAS 14"),
            std::string::npos)
      << listing();

  fresh();
  nwa = 56;
  ASSERT_EQ(inisg2(element(1, {1}, 57) + element(1, {1}, 59), 4, 4, 4), "stopped");
  EXPECT_NE(screen().find(" INITIAL STRAIN INPUT MISMATCHED ELE NUMBER."), std::string::npos);
  EXPECT_NE(listing().find("(LINE 8): ELEMENT NUMBER 59 WHERE ELEMENT 58 OF THE GROUP IS DUE"),
            std::string::npos)
      << listing();
}

TEST_F(SolidStrains, ReadErrors) {
  const struct {
    std::string text;
    const char* item;
  } cases[] = {{"    x\n", "[INISG2- 32]"},
               {"    1\n  nonsense\n", "[INISG2- 29]"},
               {fmt("%5d\n", 2) + "      five\n", "[INISG2- 33]"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.item);
    fresh();
    ASSERT_EQ(inisg2(c.text, 4, 4, 4), "stopped");
    EXPECT_NE(screen().find(c.item), std::string::npos) << screen();
  }
}

// ---- FIRDEF ----

class Deflections : public InitialStates {
 protected:
  std::vector<int> id, idset;
  std::vector<double> dircos, predef;
  int nsf = 3, neq = 7;

  std::string firdef(const std::vector<std::vector<double>>& nodes) {
    std::string t;
    for (const auto& v : nodes)
      t += fmt("%16.8e%16.8e%16.8e\n%16.8e%16.8e%16.8e\n", v[0], v[1], v[2], v[3], v[4], v[5]);
    input(t);
    predef.assign(static_cast<size_t>(neq), kUnset);
    const IounitBlock& U = engineState().IOUNIT;
    const int nsn = static_cast<int>(nodes.size()), nla = static_cast<int>(dircos.size() / 9);
    const int idof[7] = {1, 2, 3, 4, 5, 6, 7};
    if (idset.empty()) idset.assign(static_cast<size_t>(nsn), 0);
    return run([&] {
      FIRDEF(id.data(), idset.data(), dircos.empty() ? nullptr : dircos.data(), predef.data(), idof,
             nsn, nsf, U.IUOUT, U.IUINP, neq, nla);
    });
  }
};

// With three freedoms per node only the translations are stored, at the magnitude of each
// equation number; freedoms without an equation and slave numbers above NEQ are skipped. The
// listing shows the six values of each node.
TEST_F(Deflections, TranslationsAtTheirEquations) {
  id = {1, 0, 2, 3, -4, 0, 5, 9, 6};
  ASSERT_EQ(firdef({{1, 2, 3, 4, 5, 6}, {7, 8, 9, 10, 11, 12}, {13, 14, 15, 16, 17, 18}}), "done")
      << summary();
  EXPECT_EQ(predef, (std::vector<double>{1, 3, 7, 8, 13, 15, kUnset}));
  EXPECT_EQ(lines(), 6);
  const std::string l = listing();
  EXPECT_NE(l.find("\n" + std::string(28, ' ') + "* INIT. DISPLACEMENTS *\n"), std::string::npos)
      << l;
  EXPECT_NE(
      l.find("\n JOINT     X-DISP      Y-DISP      Z-DISP      X-ROTA      Y-ROTA      Z-ROTA\n"),
      std::string::npos)
      << l;
  EXPECT_NE(l.find("\n    2   0.7000E+001 0.8000E+001 0.9000E+001 0.1000E+002 0.1100E+002 "
                   "0.1200E+002\n"),
            std::string::npos)
      << l;
}

// A node with local axes takes its values in those axes (each local component the dot product
// of the global vector with that axis, for translations and rotations); the listing keeps the
// values as read.
TEST_F(Deflections, LocalAxesOfANode) {
  nsf = 6;
  neq = 12;
  id = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
  idset = {0, 1};
  const double c = 0.6, s = 0.8;
  dircos = {c, s, 0, -s, c, 0, 0, 0, 1};  // the local axes one after the other
  ASSERT_EQ(firdef({{1, 2, 3, 4, 5, 6}, {1, 2, 3, 4, 5, 6}}), "done") << summary();
  const std::vector<double> local = {c * 1 + s * 2, -s * 1 + c * 2, 3,
                                     c * 4 + s * 5, -s * 4 + c * 5, 6};
  for (int k = 0; k < 6; ++k) {
    EXPECT_EQ(predef[static_cast<size_t>(k)], k + 1.0);
    EXPECT_NEAR(predef[static_cast<size_t>(6 + k)], local[static_cast<size_t>(k)], 1e-14) << k;
  }
  EXPECT_NE(listing().find("\n    2   0.1000E+001 0.2000E+001"), std::string::npos) << listing();
}

// An initial deflection that is not a finite number stops the run at its line.
TEST_F(Deflections, ValuesThatAreNotNumbersStop) {
  id = {1, 2, 3, 4, 5, 6, 7};
  ASSERT_EQ(firdef({{1, 2, 3, 4, 5, 6}, {1, 2, 3, 4, std::numeric_limits<double>::quiet_NaN(), 6}}),
            "stopped");
  EXPECT_NE(summary().find("INITIAL DEFLECTION RECORD 2 (LINE 4): VALUE 5 = NAN, NOT A FINITE"),
            std::string::npos)
      << summary();
}

// A line that cannot be read goes to the input-error reporter as item 28 on the summary file
// and the screen.
TEST_F(Deflections, ReadErrorStopsTheRun) {
  id = {1, 2, 3};
  input(fmt("%16.8e%16.8e%16.8e\n", 1.0, 2.0, 3.0) + "   not a number\n");
  predef.assign(7, 0.0);
  const IounitBlock& U = engineState().IOUNIT;
  const int nsn = 1, nla = 0, idof[7] = {1, 2, 3, 4, 5, 6, 7};
  idset = {0};
  ASSERT_EQ(run([&] {
              FIRDEF(id.data(), idset.data(), nullptr, predef.data(), idof, nsn, nsf, U.IUOUT,
                     U.IUINP, neq, nla);
            }),
            "stopped");
  EXPECT_NE(screen().find("[FIRDEF- 28] Problem reading initial deflections"), std::string::npos)
      << screen();
  EXPECT_NE(summary().find("[FIRDEF- 28]"), std::string::npos);
}

}  // namespace
