// Initial stress and strain sets at the Gauss points: the words of the working array after
// LODCV2 for solids (cleared first, every point of the element's rule), plane, plate and shell
// slots at their offsets by kind and material model, layered slots through the thickness,
// yield words with their flag, 3-node shell resultants (with doubles of the constitutive and
// section routines), beams through a double of BMGATH, and the placements refused for leaving
// a slot or the element's column.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "control/blocks.h"
#include "elements/trirule.h"
#include "input/initst.h"
#include "input/tests/elloadfix.h"

namespace {

using eltest::Set;
using kortest::fmt;

constexpr int kNstr[11] = {0, 1, 1, 3, 3, 7, 4, 3, 8, 8, 6};
constexpr double kG = 0.5773502588272095;  // the 2-point Gauss abscissa

// One element group: the load tests' group (INFEL, NODEX, LM from its elements) with the
// Gauss-point words and orders of the placement.
struct Group : eltest::Group {
  int NMPS = 1, NGPS = 1, NWG = 14, NWA = 14, NGR = 1, NGS = 1, NGT = 1;
  std::vector<double> wa;
  std::vector<int> marks;
  std::vector<double> values;

  Group() {
    propm.assign(5, 0.0);
    propg.assign(1, 1.0);
  }
  int nele() const { return static_cast<int>(elements.size()); }
  double& w(int e, int word) { return wa[static_cast<size_t>((e - 1) * NWA + word - 1)]; }
  void fill(double v) { wa.assign(static_cast<size_t>(NWA) * elements.size(), v); }
  // The block length the load-case input passes.
  int block(int kind) const {
    if (ITYPE == 5 && MTMOD == 4 && kind == 5) return 21 * NNM;
    if (MTMOD == 7) return 3 * NGT * NNM;
    return kNstr[ITYPE] * NNM;
  }

  void place(int kind, int nsets) {
    build();
    const int nele = this->nele(), blklen = block(kind), ndf = this->ndf();
    if (wa.empty()) fill(0.0);
    marks.assign(static_cast<size_t>(nele), 0);
    values.assign(static_cast<size_t>(blklen) * std::max(nsets, 1), 0.0);
    std::vector<double> es(10000, 0.0), et(10000, 0.0);
    const IounitBlock& U = engineState().IOUNIT;
    const int none = 0;
    LODCV2(infel().data(), propm.data(), propg.data(), nodexArray().data(), lm().data(), wa.data(),
           marks.data(), values.data(), U.IUINP, nsets, ITYPE, ISTYP, MTMOD, nele, NMPS, NGPS, NMP,
           NGQ, NNM, NEX, ndf, NWG, NWA, NGR, NGS, NGT, blklen, U.IUOUT, none, kind, es.data(),
           et.data());
  }
};

// An element of `nnod` nodes (their positions play no part here).
eltest::Element element(int label, int shape, int nnod) {
  eltest::Element el;
  el.label = label;
  el.shape = shape;
  el.nodes.assign(static_cast<size_t>(nnod), eltest::Vec{0, 0, 0});
  return el;
}

// Group shapes used below.
Group solid(int shape, int nnod, int nwg, int npts) {
  Group g;
  g.NNM = nnod;
  g.NEX = std::max(nnod - (shape == 3 ? 4 : shape == 4 ? 6 : 8), 1);
  g.NWG = nwg;
  g.NWA = nwg * npts;
  eltest::Element el = element(1, shape, nnod);
  if (shape == 3 && nnod == 10) el.nodex = {5, 6, 7, 8, 9, 10};
  g.elements = {el};
  return g;
}
Group plane(int itype, int istyp, int shape, int nwg, int nwa, int nele = 1) {
  Group g;
  g.ITYPE = itype;
  g.ISTYP = istyp;
  g.NNM = 8;
  g.NEX = 4;
  g.NWG = nwg;
  g.NWA = nwa;
  g.NGR = g.NGS = 2;
  for (int e = 1; e <= nele; ++e) {
    g.elements.push_back(element(10 + e, shape, shape == 1 ? 3 : 4));
  }
  return g;
}

// The same values at every node position (a constant set) on the listed elements.
Set constant(const std::vector<double>& v, const std::vector<int>& elements) {
  Set s;
  s.values = v;
  s.npts = 1;
  s.nval = static_cast<int>(v.size());
  s.elements = elements;
  return s;
}

// Doubles of the element routines: the bilinear quadrilateral at its Gauss points, the isotropic
// and orthotropic plane-stress constants, the section stiffness of a homogeneous section, and a
// recorder of BMGATH.
struct Doubles {
  static inline double angle = 0.0;
  static inline std::vector<std::string> log;
  static double xg(int i, int n) { return n == 1 ? 0.0 : i == 1 ? -kG : kG; }
  static void gauspt(const int*, double* H, double* HD, double& r, double& s, double& w, const int&,
                     const int& nr, const int& ns, const int& i, const int& j, const int&) {
    r = xg(i, nr);
    s = xg(j, ns);
    w = 1.0;
    const double rn[4] = {1, -1, -1, 1}, sn[4] = {1, 1, -1, -1};
    for (int k = 0; k < 4; ++k) {
      H[k] = (1 + rn[k] * r) * (1 + sn[k] * s) / 4;
      HD[2 * k] = rn[k] * (1 + sn[k] * s) / 4;
      HD[2 * k + 1] = sn[k] * (1 + rn[k] * r) / 4;
    }
  }
  // Plane stress: isotropic from words 1, 2 (MTMOD 1), orthotropic at angle 0 from words 1, 2,
  // 6, 7 (MTMOD 7).
  static void elacon(const double& a, const double* p, const int&, const int& mtmod, double* d,
                     double&, double&, double&, double&) {
    angle = a;
    std::fill(d, d + 9, 0.0);
    if (mtmod == 7) {
      const double A = 1 - p[1] * p[1] * p[5] / p[0];
      d[0] = p[0] / A, d[1] = p[1] * p[5] / A, d[3] = p[5] / A, d[5] = p[6];
    } else {
      const double E = p[0], nu = p[1], f = E / (1 - nu * nu);
      d[0] = f, d[1] = nu * f, d[3] = f, d[5] = f * (1 - nu) / 2;
    }
  }
  static void pltsec(double* ds, const double* d, const double&, const double&, const double&,
                     const double&, const double&, const double&, const double&, const double& t,
                     const int&) {
    std::fill(ds, ds + 64, 0.0);
    const int pk[3][3] = {{0, 1, 2}, {1, 3, 4}, {2, 4, 5}};
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) {
        ds[j * 8 + i] = t * d[pk[i][j]];
        ds[(j + 3) * 8 + i + 3] = t * t * t / 12 * d[pk[i][j]];
      }
  }
  static void bmgath(const double*, const double*, const int* mps, const int* gps, const int*,
                     double* wa, const int* marks, const double* values, const int& mtmod,
                     const int& nele, const int&, const int&, const int&, const int&, const int&,
                     const int&, const int& nwg, const int& nwa, const int& ngr, const int& ngt,
                     const int& nvpn, const int& blklen, const int& nsets, const int& kind) {
    log.push_back(
        fmt("MTMOD %d NELE %d NWG %d NWA %d NGR %d NGT %d NVPN %d BLKLEN %d SETS %d "
            "KIND %d MPS %d GPS %d MARK %d VALUE %g",
            mtmod, nele, nwg, nwa, ngr, ngt, nvpn, blklen, nsets, kind, mps[0], gps[0], marks[0],
            values[0]));
    wa[0] = 1.0;
  }
};

class GaussStates : public eltest::ElementLoads {
 protected:
  void SetUp() override {
    ElementLoads::SetUp();
    calls_ = initialStateCalls();
    calls_.elacon = Doubles::elacon;
    calls_.pltsec = Doubles::pltsec;
    calls_.bmgath = Doubles::bmgath;
    setInitialStateCallsForTest(&calls_);
    loads_ = elementLoadCalls();
    loads_.gauspt = Doubles::gauspt;
    setElementLoadCallsForTest(&loads_);
    Doubles::log.clear();
  }
  void TearDown() override {
    setInitialStateCallsForTest(nullptr);
    setElementLoadCallsForTest(nullptr);
    ElementLoads::TearDown();
  }
  // LODCV2 on the sets; "done" or "stopped".
  std::string place(Group& g, int kind, const std::vector<Set>& s) {
    sets(s);
    return run([&] { g.place(kind, static_cast<int>(s.size())); });
  }
  void expectStop(Group& g, int kind, const std::vector<Set>& s, const std::string& what) {
    ASSERT_EQ(place(g, kind, s), "stopped");
    EXPECT_NE(listing().find(what), std::string::npos) << listing();
  }
  InitialStateCalls calls_{};
  ElementLoadCalls loads_{};
};

const std::vector<double> kSix = {1, 2, 3, 4, 5, 6};

// ---- solids ----

// A constant set reaches words 7 to 12 of every point of the element's rule; the rest of the
// group's working array is cleared (the slot beyond the points, the unmarked element): a
// 10-node tetrahedron of NGT 4 with NWG 20 has its second point in words 27 to 32; NGT 0
// takes the element's own rule (4 points for 10 nodes); a 6-node wedge with NGR 2 and NGT 2
// fills 6 points whatever NGS holds; a hexahedron with 2 x 2 x 2 points 8.
TEST_F(GaussStates, SolidsAtEveryPointOfTheRule) {
  const struct {
    const char* name;
    int shape, nnod, nwg, ngr, ngs, ngt, npts;
  } cases[] = {{"tet10 NGT 4", 3, 10, 20, 1, 1, 4, 4},
               {"tet10 NGT 0", 3, 10, 14, 1, 1, 0, 4},
               {"tet4 NGT 1", 3, 4, 14, 1, 1, 1, 1},
               {"wedge6", 4, 6, 14, 2, 7, 2, 6},
               {"hex8", 5, 8, 14, 2, 2, 2, 8}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fresh();
    Group g = solid(c.shape, c.nnod, c.nwg, c.npts + 1);
    g.NGR = c.ngr, g.NGS = c.ngs, g.NGT = c.ngt;
    g.elements.push_back(g.elements[0]);
    g.elements[1].label = 2;
    g.fill(5.0);
    ASSERT_EQ(place(g, 8, {constant(kSix, {1})}), "done") << listing();
    for (int e = 1; e <= 2; ++e)
      for (int k = 1; k <= g.NWA; ++k) {
        const int p = (k - 1) / c.nwg + 1, m = (k - 1) % c.nwg + 1;
        const double want = e == 1 && p <= c.npts && m >= 7 && m <= 12 ? m - 6.0 : 0.0;
        EXPECT_NEAR(g.w(e, k), want, 1e-6) << "element " << e << " word " << k;
      }
    if (c.nwg == 20) {
      EXPECT_NEAR(g.w(1, 27), 1.0, 1e-6);
    }
  }
}

// A linear field over a 4-node tetrahedron: at the centroid (NGT 1) the mean of the corner
// values; over the 4 points of NGT 4 the four values sum to four times that mean. A second
// family replaces the first.
TEST_F(GaussStates, SolidsInterpolateTheNodeValues) {
  Set lin;
  lin.npts = 4;
  lin.nval = 6;
  for (int l = 1; l <= 4; ++l)
    for (int m = 1; m <= 6; ++m) lin.values.push_back(10.0 * l + m);
  lin.elements = {1};
  for (int ngt : {1, 4}) {
    SCOPED_TRACE(ngt);
    fresh();
    Group g = solid(3, 4, 14, ngt);
    g.NGT = ngt;
    ASSERT_EQ(place(g, 5, {constant(kSix, {1})}), "done");
    ASSERT_EQ(place(g, 6, {lin}), "done") << listing();
    for (int m = 1; m <= 6; ++m) {
      double sum = 0.0;
      for (int p = 0; p < ngt; ++p) sum += g.w(1, 14 * p + 6 + m);
      EXPECT_NEAR(sum, ngt * (25.0 + m), 1e-4) << m;
    }
  }
}

TEST_F(GaussStates, SolidPlacementsThatDoNotFitStopTheRun) {
  const struct {
    int nwg, nwa, ngt;
    const char* what;
  } cases[] = {
      {10, 40, 4,
       "INITIAL STATE SET (LINE 4): INITIAL STRESSES, ELEMENT 1: A GAUSS POINT OF 10 "
       "WORDS HAS NO WORDS 7 TO 12"},
      {14, 28, 4, "ELEMENT 1: 4 GAUSS POINTS REACH WORD 56 OF THE 28 WORDS OF THE ELEMENT"},
      {14, 56, 3, "ELEMENT 1: ORDERS 1, 1, 3 FIT NO TETRAHEDRON RULE"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fresh();
    Group g = solid(3, 4, c.nwg, 1);
    g.NWA = c.nwa;
    g.NGT = c.ngt;
    expectStop(g, 5, {constant(kSix, {1})}, c.what);
  }
}

// ---- plane, plate and shell slots ----

// Offsets by kind and material model on a one-point triangle: kinds 5 and 8 at word 1, 6
// behind NSTR, 7 behind 2 NSTR, 10 further for MTMOD 5 and 6, all at word 1 above MTMOD 6.
// The values are added to what the words hold.
TEST_F(GaussStates, SlotOffsetsByKindAndModel) {
  const struct {
    int itype, mtmod, nwg, kind, first, nv;
  } cases[] = {
      {9, 1, 26, 5, 1, 6}, {9, 1, 26, 6, 9, 6},  {9, 1, 26, 7, 17, 6},
      {9, 1, 26, 8, 1, 6}, {9, 5, 35, 6, 19, 6}, {9, 5, 35, 7, 27, 6},
      {9, 7, 26, 7, 1, 6}, {6, 1, 10, 6, 5, 4},  {7, 1, 18, 7, 7, 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << "ITYPE " << c.itype << " MTMOD " << c.mtmod << " kind " << c.kind);
    fresh();
    Group g = plane(c.itype, 1, 1, c.nwg, c.nwg);
    g.MTMOD = c.mtmod;
    g.NGR = 1;
    g.fill(0.5);
    const std::vector<double> v(kSix.begin(), kSix.begin() + c.nv);
    ASSERT_EQ(place(g, c.kind, {constant(v, {11})}), "done") << listing();
    for (int k = 1; k <= c.nwg; ++k) {
      const bool at = k >= c.first && k < c.first + c.nv;
      EXPECT_NEAR(g.w(1, k), 0.5 + (at ? k - c.first + 1.0 : 0.0), 1e-12) << "word " << k;
    }
  }
}

// A quadrilateral shell (ITYPE 9, ISTYP 1) with 2 x 2 points and NGT 3 takes each point once in
// its own slot of 26 words, nothing beyond word 104; the points run r outer, s inner, and a
// linear field gives each point its own value. Two families add up.
TEST_F(GaussStates, QuadrilateralPointsInTheirSlots) {
  Group g = plane(9, 1, 2, 26, 114);
  g.NGT = 3;
  g.fill(0.0);
  // Node k at (r, s) = (1, 1), (-1, 1), (-1, -1), (1, -1): f = 10 + 2 r + 3 s in component 1.
  Set lin;
  lin.npts = 4;
  lin.nval = 6;
  const double rn[4] = {1, -1, -1, 1}, sn[4] = {1, 1, -1, -1};
  for (int k = 0; k < 4; ++k) {
    lin.values.insert(lin.values.end(), {10 + 2 * rn[k] + 3 * sn[k], 1, 0, 0, 0, 0});
  }
  lin.elements = {11};
  ASSERT_EQ(place(g, 5, {lin}), "done") << listing();
  ASSERT_EQ(place(g, 8, {constant({0, 0, 0, 0, 0, 7}, {11})}), "done");
  const double r[4] = {-kG, -kG, kG, kG}, s[4] = {-kG, kG, -kG, kG};
  for (int q = 0; q < 4; ++q) {
    SCOPED_TRACE(q);
    EXPECT_NEAR(g.w(1, 26 * q + 1), 10 + 2 * r[q] + 3 * s[q], 1e-12);
    EXPECT_NEAR(g.w(1, 26 * q + 2), 1.0, 1e-12);
    EXPECT_NEAR(g.w(1, 26 * q + 6), 7.0, 1e-12);
    for (int k = 7; k <= 26; ++k) EXPECT_EQ(g.w(1, 26 * q + k), 0.0) << k;
  }
  for (int k = 105; k <= 114; ++k) EXPECT_EQ(g.w(1, k), 0.0) << k;
}

// A truss group: the points of the line element's Gauss rule along it, one word each.
TEST_F(GaussStates, TrussPointsAlongTheElement) {
  Group g = plane(2, 0, 6, 6, 12);
  g.NNM = 3;
  g.NEX = 1;
  g.NGS = 1;
  g.elements[0].nodes.resize(2);
  Set lin;
  lin.npts = 2;
  lin.nval = 1;
  lin.values = {4.0, 8.0};
  lin.elements = {11};
  ASSERT_EQ(place(g, 5, {lin}), "done") << listing();
  EXPECT_NEAR(g.w(1, 1), 6.0 - 2.0 * kG, 1e-12);
  EXPECT_NEAR(g.w(1, 7), 6.0 + 2.0 * kG, 1e-12);
}

// In a group of MTMOD 3 or 4 every point's last two words take the yield value (word 3 of
// the material set) and the flag 1 in the first four bytes of the last word, whose other four
// bytes keep what they held (in a shell of MTMOD 3 the orientation angle), also in elements
// no set names.
TEST_F(GaussStates, YieldWordsOfEveryElement) {
  Group g = plane(9, 1, 1, 26, 78, 2);
  g.MTMOD = 3;
  g.propm = {1.0, 0.3, 250.0, 0.0, 0.0};
  g.fill(0.0);
  const double angle = 30.0;
  int32_t angleWords[2];
  std::memcpy(angleWords, &angle, 8);
  for (int e = 1; e <= 2; ++e) g.w(e, 26) = angle;
  ASSERT_EQ(place(g, 5, {constant(kSix, {11})}), "done") << listing();
  for (int e = 1; e <= 2; ++e)
    for (int p = 0; p < 3; ++p) {
      SCOPED_TRACE(testing::Message() << "element " << e << " point " << p + 1);
      EXPECT_EQ(g.w(e, 26 * p + 25), 250.0);
      int32_t words[2];
      std::memcpy(words, &g.w(e, 26 * p + 26), 8);
      EXPECT_EQ(words[0], 1);
      EXPECT_EQ(words[1], p == 0 ? angleWords[1] : 0);
      EXPECT_EQ(g.w(e, 26 * p + 1), e == 1 ? 1.0 : 0.0);
    }
}

// Layered groups (MTMOD 4): the layer points at -t/2 + (k - 1) t / (NGT - 1), each with a
// slot of 8 words; constant stresses n + z m, stresses n / t + 12 z m / t^3 (a plate's three
// values are its moments); the layer slots of the second in-plane point start NWG words after
// the first's (word 50 for ITYPE 8 with NGT 5, word 58 for ITYPE 9 with ISTYP 2).
TEST_F(GaussStates, LayersThroughTheThickness) {
  const struct {
    int itype, istyp, ngt, nwg, kind;
  } cases[] = {{8, 0, 5, 49, 8}, {9, 2, 5, 57, 8}, {8, 0, 3, 33, 5}, {7, 0, 3, 33, 5}};
  const double t = 0.4;
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << "ITYPE " << c.itype << " NGT " << c.ngt << " kind " << c.kind);
    fresh();
    Group g = plane(c.itype, c.istyp, 1, c.nwg, 3 * c.nwg);
    g.MTMOD = 4;
    g.NGT = c.ngt;
    g.propm = {1.0, 0.3, 99.0, 0.0, 0.0};
    g.propg = {t};
    g.fill(0.0);
    const std::vector<double> v =
        c.itype == 7 ? std::vector<double>{4, 5, 6} : std::vector<double>{1, 2, 3, 4, 5, 6};
    ASSERT_EQ(place(g, c.kind, {constant(v, {11})}), "done") << listing();
    for (int p = 0; p < 3; ++p)
      for (int k = 1; k <= c.ngt; ++k) {
        const int at = p * c.nwg + 8 * (k - 1);
        const double z = -t / 2 + (k - 1) * t / (c.ngt - 1);
        for (int m = 1; m <= 3; ++m) {
          const double n = c.itype == 7 ? 0.0 : m, mm = 3.0 + m;
          const double want = c.kind == 8 ? n + z * mm : n / t + 12 * z * mm / (t * t * t);
          EXPECT_NEAR(g.w(1, at + m), want, 1e-9) << "point " << p + 1 << " layer " << k;
        }
        EXPECT_EQ(g.w(1, at + 7), 99.0);
      }
    if (c.nwg == 49) {
      EXPECT_NEAR(g.w(1, 50), 1.0 - 0.2 * 4, 1e-12);
    }
    if (c.nwg == 57) {
      EXPECT_NEAR(g.w(1, 58), 1.0 - 0.2 * 4, 1e-12);
    }
  }
}

TEST_F(GaussStates, SlotPlacementsThatDoNotFitStopTheRun) {
  const struct {
    int itype, mtmod, nwg, nwa, ngt, kind;
    const char* what;
  } cases[] = {
      {6, 1, 10, 30, 1, 7,
       "CONSTANT INITIAL STRAINS, ELEMENT 11: WORDS 9 TO 12 LEAVE A GAUSS POINT OF 10 WORDS"},
      {9, 1, 26, 52, 1, 5, "ELEMENT 11: 3 GAUSS POINTS REACH WORD 78 OF THE 52 WORDS"},
      {8, 4, 30, 90, 5, 5, "ELEMENT 11: 5 LAYER POINTS OF 8 WORDS DO NOT FIT A GAUSS POINT OF 30"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fresh();
    Group g = plane(c.itype, 0, 1, c.nwg, c.nwa);
    g.MTMOD = c.mtmod;
    g.NGT = c.ngt;
    g.propm = {1.0, 0.3, 1.0, 0.0, 0.0};
    expectStop(g, c.kind, {constant({1, 2, 3}, {11})}, c.what);
  }
}

// ---- 3-node shells ----

Group shell3(int mtmod, int nwg, int ngt = 1, int istyp = 4) {
  Group g = plane(9, istyp, 1, nwg, 3 * nwg + (mtmod == 7 ? ngt : 1), 2);
  g.MTMOD = mtmod;
  g.NGT = ngt;
  g.propg = {0.2};
  return g;
}

// Initial stresses: the six values replace words o0 + 1 .. o0 + 6 of all three points (o0 8
// for MTMOD 1, 18 for MTMOD 5); the element no set names keeps its words.
TEST_F(GaussStates, ThreeNodeShellStresses) {
  for (int mtmod : {1, 5}) {
    SCOPED_TRACE(mtmod);
    fresh();
    const int o0 = mtmod == 1 ? 8 : 18, nwg = mtmod == 1 ? 16 : 26;
    Group g = shell3(mtmod, nwg);
    g.fill(3.0);
    ASSERT_EQ(place(g, 5, {constant(kSix, {11})}), "done") << listing();
    for (int k = 1; k <= g.NWA; ++k) {
      const int m = (k - 1) % nwg + 1;
      const bool at = k <= 3 * nwg && m > o0 && m <= o0 + 6;
      EXPECT_EQ(g.w(1, k), at ? m - o0 : 3.0) << k;
      EXPECT_EQ(g.w(2, k), 3.0) << k;
    }
  }
}

// Initial strains (membrane strains, then curvatures) are turned into resultants by the
// section stiffness and subtracted: D from the plane-stress constants at the element's
// material angle (word 3 NWG + 1, degrees) and the thickness, or the material set's first 64
// values for MTMOD 8.
TEST_F(GaussStates, ThreeNodeShellStrains) {
  const std::vector<double> eps = {1e-3, -2e-3, 5e-4, 0.1, 0.2, -0.3};
  for (int mtmod : {1, 8}) {
    SCOPED_TRACE(mtmod);
    fresh();
    Group g = shell3(mtmod, 16);
    g.NMP = mtmod == 8 ? 66 : 5;
    g.propm.assign(static_cast<size_t>(g.NMP), 0.0);
    double D[6][6] = {};
    const double t = 0.2;
    if (mtmod == 1) {
      const double E = 2000.0, nu = 0.25, f = E / (1 - nu * nu);
      g.propm[0] = E, g.propm[1] = nu;
      const double Q[3][3] = {{f, nu * f, 0}, {nu * f, f, 0}, {0, 0, f * (1 - nu) / 2}};
      for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
          D[i][j] = t * Q[i][j];
          D[i + 3][j + 3] = t * t * t / 12 * Q[i][j];
        }
    } else {
      for (int j = 0; j < 8; ++j)
        for (int i = 0; i < 8; ++i) {
          g.propm[static_cast<size_t>(8 * j + i)] = 1.0 + i + 10.0 * j;
          if (i < 6 && j < 6) D[i][j] = 1.0 + i + 10.0 * j;
        }
    }
    g.fill(0.5);
    g.w(1, 3 * 16 + 1) = 30.0;
    ASSERT_EQ(place(g, 6, {constant(eps, {11})}), "done") << listing();
    for (int p = 0; p < 3; ++p)
      for (int j = 0; j < 6; ++j) {
        double a = 0.0;
        for (int m = 0; m < 6; ++m) a += D[j][m] * eps[static_cast<size_t>(m)];
        EXPECT_NEAR(g.w(1, 16 * p + 8 + j + 1), 0.5 - a, 1e-9) << "point " << p + 1 << " j " << j;
      }
    if (mtmod == 1) {
      EXPECT_NEAR(Doubles::angle, 30.0 / 57.295779513082, 1e-15);
    }
  }
}

// Layered 3-node shells (MTMOD 7): layer stresses (given, or -Q e of the layer's own
// constants and angle) at words o0 + 9 onward, the resultants N = sum h s, M = sum z h s over
// layers of thickness h = t H / 2 from -t/2, and the o0 words copied to points 2 and 3.
TEST_F(GaussStates, LayeredThreeNodeShells) {
  const int ngt = 2, o0 = 5 * ngt + 8, nwg = 10 * ngt + 16;
  const std::vector<double> given = {10, 20, 30, 40, 50, 60};
  // Subtype 6 takes the states as 4 and 5 do.
  for (const auto& [kind, istyp] :
       {std::pair{8, 4}, std::pair{8, 6}, std::pair{6, 4}, std::pair{6, 6}}) {
    SCOPED_TRACE(std::to_string(kind) + " subtype " + std::to_string(istyp));
    fresh();
    Group g = shell3(7, nwg, ngt, istyp);
    g.NMP = 10 * ngt;
    g.propm.assign(static_cast<size_t>(g.NMP), 0.0);
    for (int k = 0; k < ngt; ++k) {
      double* L = &g.propm[static_cast<size_t>(10 * k)];
      L[0] = 1000.0 * (k + 1), L[1] = 0.3, L[5] = 400.0, L[6] = 150.0, L[9] = 1.0;
    }
    g.fill(0.0);
    ASSERT_EQ(place(g, kind, {constant(given, {11})}), "done") << listing();
    const double t = 0.2, h = t * 1.0 / 2;
    double s[2][3], N[3] = {}, M[3] = {};
    for (int k = 0; k < ngt; ++k) {
      const double* L = &g.propm[static_cast<size_t>(10 * k)];
      const double A = 1 - L[1] * L[1] * L[5] / L[0];
      const double Q[3][3] = {
          {L[0] / A, L[1] * L[5] / A, 0}, {L[1] * L[5] / A, L[5] / A, 0}, {0, 0, L[6]}};
      for (int i = 0; i < 3; ++i) {
        s[k][i] = given[static_cast<size_t>(3 * k + i)];
        if (kind == 6) {
          s[k][i] = 0.0;
          for (int j = 0; j < 3; ++j) s[k][i] -= Q[i][j] * given[static_cast<size_t>(3 * k + j)];
        }
        const double zmid = -t / 2 + (k + 0.5) * h;
        N[i] += h * s[k][i];
        M[i] += zmid * h * s[k][i];
      }
    }
    for (int p = 0; p < 3; ++p) {
      const int b = p * nwg + o0;
      for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(g.w(1, b + 1 + i), N[i], 1e-9) << p;
        EXPECT_NEAR(g.w(1, b + 4 + i), M[i], 1e-9) << p;
        for (int k = 0; k < ngt; ++k) EXPECT_NEAR(g.w(1, b + 9 + 3 * k + i), s[k][i], 1e-9) << p;
      }
      EXPECT_EQ(g.w(1, b + 7), 0.0);
    }
  }
}

// A 3-node shell group defined without initial-state words (8 words per point for MTMOD 1)
// refuses the set; MTMOD 9 takes none and writes nothing.
TEST_F(GaussStates, ThreeNodeShellsWithoutStateWords) {
  Group g = shell3(1, 8);
  expectStop(g, 5, {constant(kSix, {12})},
             "ELEMENT 12: THE GROUP HOLDS NO INITIAL-STATE WORDS: 8 WORDS PER GAUSS POINT, 14 "
             "NEEDED (A GROUP DEFINED WITH NCO 0)");
  fresh();
  Group g9 = shell3(9, 16);
  g9.fill(2.0);
  ASSERT_EQ(place(g9, 5, {constant(kSix, {11})}), "done");
  for (double x : g9.wa) EXPECT_EQ(x, 2.0);
}

// ---- beams ----

Group beam(int mtmod, int ngr, int ngt, int nwg) {
  Group g;
  g.ITYPE = 5;
  g.ISTYP = 0;
  g.MTMOD = mtmod;
  g.NNM = 3;
  g.NGR = ngr;
  g.NGT = ngt;
  g.NWG = nwg;
  g.NWA = ngr * nwg;
  g.NGQ = 24;
  g.elements = {element(5, 6, 2)};
  g.propm = {2e5, 0.3, 300.0, 0.0, 0.0};
  g.propg.assign(24, 0.0);
  return g;
}

// The beam words go to BMGATH with the group's words, six values per node and the block of
// the set read; yield values that would pass the element's column, and section stresses of a
// section whose points do not match the group's, are refused first.
TEST_F(GaussStates, BeamsThroughBmgath) {
  Group g = beam(1, 2, 1, 25);
  ASSERT_EQ(place(g, 6, {constant(kSix, {5})}), "done") << listing();
  ASSERT_EQ(Doubles::log.size(), 1u);
  EXPECT_EQ(Doubles::log[0],
            "MTMOD 1 NELE 1 NWG 25 NWA 50 NGR 2 NGT 1 NVPN 6 BLKLEN 21 SETS 1 KIND 6 MPS 1 GPS 1 "
            "MARK 1 VALUE 1");

  fresh();
  Group g4 = beam(4, 3, 2, 31);
  g4.propg[5] = 2;   // median-line points
  g4.propg[6] = 1;   // segments
  g4.propg[20] = 2;  // NSTAT of segment 1
  g4.propg[21] = 1;  // NLAYR
  ASSERT_EQ(place(g4, 5, {constant(kSix, {5})}), "done") << listing();
  EXPECT_EQ(Doubles::log.size(), 1u);

  fresh();
  g4.propg[20] = 3;
  expectStop(g4, 5, {constant(kSix, {5})},
             "ELEMENT 5: ITS SECTION HAS 3 SECTION POINTS, THE GROUP STORES 2 PER GAUSS POINT");

  fresh();
  Group g3 = beam(3, 3, 2, 25);
  expectStop(g3, 5, {constant(kSix, {5})},
             "ELEMENT 5: THE YIELD VALUES OF 3 POINTS OF 2 SECTION POINTS REACH WORD 76 OF THE 75");
  EXPECT_TRUE(Doubles::log.empty());
}

// With the element library's own ELACON and PLTSEC (factor 1, full shear), an initial-strain
// set on an isotropic 3-node shell lowers every point's resultant words by D e, D the section
// of plane-stress constants written out here.
TEST_F(GaussStates, ThreeNodeShellStrainsThroughTheRealSection) {
  setInitialStateCallsForTest(nullptr);
  const std::vector<double> eps = {1e-3, -2e-3, 5e-4, 0.1, 0.2, -0.3};
  Group g = shell3(1, 16);
  const double E = 2000.0, nu = 0.25, t = 0.2, f = E / (1 - nu * nu);
  g.propm = {E, nu, 0.0, 0.0, 0.0};
  g.fill(0.5);
  ASSERT_EQ(place(g, 6, {constant(eps, {11})}), "done") << listing();
  const double Q[3][3] = {{f, nu * f, 0}, {nu * f, f, 0}, {0, 0, E / (2 * (1 + nu))}};
  for (int p = 0; p < 3; ++p)
    for (int j = 0; j < 6; ++j) {
      const int b = j / 3, r = j % 3;
      const double h = b == 0 ? t : t * t * t / 12;
      double a = 0.0;
      for (int m = 0; m < 3; ++m) a += h * Q[r][m] * eps[static_cast<size_t>(3 * b + m)];
      EXPECT_NEAR(g.w(1, 16 * p + 8 + j + 1), 0.5 - a, 1e-12) << "point " << p + 1 << " j " << j;
    }
}

// Beams are placed by the space-frame element's own BMGATH.
TEST_F(GaussStates, BeamsThroughTheRealBmgath) {
  setInitialStateCallsForTest(nullptr);
  Group g = beam(1, 2, 1, 25);
  ASSERT_EQ(place(g, 6, {constant(kSix, {5})}), "done") << listing();
  EXPECT_EQ(g.w(1, 9), 1.0);  // the first strain of the second set, word NWG - 16
}

}  // namespace
