// Material sets of an element group: the sets of each material model as read (the records of
// the program's own engine-input writer for models 1, 10 and 11), the symmetric lay-ups of the
// layered models, the completion of layered and orthotropic sets by the group completion, and
// the group listing.
#include "input/matinp.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "control/blocks.h"
#include "elements/elcontext.h"
#include "elements/solid3d.h"
#include "input/matsvc.h"
#include "input/tests/elemfix.h"
#include "input/tests/matfix.h"

namespace {

using kortest::fmt;
using mattest::E;
using mattest::F;
using mattest::Group;
using mattest::lines;

class Materials : public mattest::MaterialInput {
 protected:
  // A fresh run reading the material sets of element group 1, sized for NMPS sets of NMP
  // values of model MTMOD with NGT layers.
  Group firstGroup(int mtmod, int ngt, int nmp, int nmps) {
    fresh();
    engineState().GRPCTL.IGRP = 1;
    Group g;
    g.mtmod = mtmod;
    g.ngt = ngt;
    g.nmp = nmp;
    g.nmps = nmps;
    g.size();
    return g;
  }
};

// ---- sets as read ----

struct ReadCase {
  const char* name;
  int mtmod, nmp;
  std::string text;
  std::vector<double> want;  // the set after the group completion
  int lines;
};

void PrintTo(const ReadCase& c, std::ostream* os) {
  *os << c.name;
}

std::vector<ReadCase> readCases() {
  // The isotropic card of the writer: E / 1e6, nu, 0, 0, density / 1e12.
  const std::string iso =
      E(2400.0, 16, 8) + E(0.38, 16, 8) + E(0.0, 16, 8) + E(0.0, 16, 8) + E(1.05e-9, 16, 8) + "\n";
  // 21 anisotropic coefficients / 1e6, seven to a line.
  std::vector<double> c21;
  std::string aniso;
  for (int k = 1; k <= 21; ++k) {
    c21.push_back(k * 125.5 - (k % 3) * 1000.25);
    aniso += E(c21.back(), 15, 7) + (k % 7 == 0 ? "\n" : "");
  }
  std::vector<double> c22 = c21;
  c22.push_back(0.0);
  const std::vector<double> vm = {2100.0, 0.3, 35.5, 120.0, 7.8e-9, 0.25, -4.0};
  return {
      {"isotropic_card_of_the_writer", 1, 5, iso, {2400.0, 0.38, 0.0, 0.0, 1.05e-9}, 1},
      {"orthotropic_plane_values", 2, 5, lines({1.0, 2.0, 3.0, 4.0, 5.0}), {1, 2, 3, 4, 5}, 1},
      {"von_mises_seven_values_on_two_lines", 4, 7, lines(vm), vm, 2},
      {"anisotropic_card_of_the_writer_as_read", 11, 22, aniso, c22, 3},
  };
}

class SetsAsRead : public Materials, public testing::WithParamInterface<ReadCase> {};

TEST_P(SetsAsRead, PropmHoldsTheSet) {
  const ReadCase& c = GetParam();
  Group g;
  g.mtmod = c.mtmod;
  g.nmp = c.nmp;
  g.nmps = 2;
  g.nodext = {11, 12, 13, 14};
  g.infel = {{1, 2, 1, 0, 501, 0}};
  g.nodes = {{1, 2, 3, 4}};
  g.size();
  read(g, c.text + c.text + "next record\n");
  EXPECT_EQ(engineState().SOLOPT.LINECT, 2 * c.lines);
  g.complete(out());
  for (int s = 1; s <= 2; ++s)
    for (int i = 1; i <= c.nmp; ++i)
      EXPECT_DOUBLE_EQ(g.P(i, s), c.want[static_cast<size_t>(i - 1)])
          << "set " << s << " value " << i;
}

INSTANTIATE_TEST_SUITE_P(Models, SetsAsRead, testing::ValuesIn(readCases()),
                         [](const auto& i) { return std::string(i.param.name); });

TEST_F(Materials, IsotropicLineOfAProgramWrittenFile) {
  // The first group of a file written by the program's pre-processing: its control record,
  // the override record, then the material.
  const std::vector<std::string> file = kortest::splitLines(kortest::goldenInput("cube10_k.inp"));
  const std::string override = "                             0    0    0    0    0    0";
  size_t at = 1;
  while (at < file.size() && file[at] != override) ++at;
  ASSERT_LT(at + 1, file.size());
  Group g;
  g.size();
  read(g, file[at + 1] + "\n");
  const double want[5] = {2400.0, 0.38, 0.0, 0.0, 0.0};
  for (int i = 1; i <= 5; ++i) EXPECT_DOUBLE_EQ(g.P(i, 1), want[i - 1]);
}

// ---- the orthotropic model 10 ----

// The 6 x 6 stiffness of orthotropic constants in the axes a, b, a x b, in global axes
// (strains xx, yy, zz, xy, xz, yz with engineering shears), from the compliance and the
// rotation of the strain tensor.
std::array<std::array<double, 6>, 6> orthotropicStiffness(const double Em[3], const double nu[3],
                                                          const double G[3], const double a[3],
                                                          const double b[3]) {
  using M6 = std::array<std::array<double, 6>, 6>;
  M6 S{};
  S[0][0] = 1 / Em[0];
  S[1][1] = 1 / Em[1];
  S[2][2] = 1 / Em[2];
  S[0][1] = S[1][0] = -nu[0] / Em[0];  // nu12
  S[1][2] = S[2][1] = -nu[1] / Em[1];  // nu23
  S[0][2] = S[2][0] = -nu[2] / Em[0];  // nu13
  S[3][3] = 1 / G[0];
  S[4][4] = 1 / G[1];
  S[5][5] = 1 / G[2];
  // Gauss-Jordan inverse with partial pivoting.
  M6 D{}, A = S;
  for (int i = 0; i < 6; ++i) D[i][i] = 1;
  for (int c = 0; c < 6; ++c) {
    int p = c;
    for (int r = c + 1; r < 6; ++r)
      if (std::abs(A[r][c]) > std::abs(A[p][c])) p = r;
    std::swap(A[c], A[p]);
    std::swap(D[c], D[p]);
    const double f = A[c][c];
    for (int j = 0; j < 6; ++j) {
      A[c][j] /= f;
      D[c][j] /= f;
    }
    for (int r = 0; r < 6; ++r)
      if (r != c) {
        const double m = A[r][c];
        for (int j = 0; j < 6; ++j) {
          A[r][j] -= m * A[c][j];
          D[r][j] -= m * D[c][j];
        }
      }
  }
  // T: global engineering strains to material-axis ones, column k from unit strain k.
  const double c[3] = {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2],
                       a[0] * b[1] - a[1] * b[0]};
  const double* Q[3] = {a, b, c};
  const int pair[6][2] = {{0, 0}, {1, 1}, {2, 2}, {0, 1}, {0, 2}, {1, 2}};
  M6 T{};
  for (int k = 0; k < 6; ++k) {
    double eps[3][3] = {};
    const int i = pair[k][0], j = pair[k][1];
    if (i == j)
      eps[i][i] = 1;
    else
      eps[i][j] = eps[j][i] = 0.5;
    for (int r = 0; r < 6; ++r) {
      const int p = pair[r][0], q = pair[r][1];
      double v = 0;
      for (int m = 0; m < 3; ++m)
        for (int n = 0; n < 3; ++n) v += Q[p][m] * eps[m][n] * Q[q][n];
      T[r][k] = p == q ? v : 2 * v;
    }
  }
  M6 out{};
  for (int i = 0; i < 6; ++i)
    for (int j = 0; j < 6; ++j)
      for (int k = 0; k < 6; ++k)
        for (int l = 0; l < 6; ++l) out[i][j] += T[k][i] * D[k][l] * T[l][j];
  return out;
}

TEST_F(Materials, OrthotropicCardBecomesTheGlobalStiffnessWithTheDensityInWord22) {
  struct Axes {
    double a[3], b[3];
  };
  const Axes axes[] = {{{0.6, 0.8, 0.0}, {-0.8, 0.6, 0.0}}, {{0.6, 0.0, 0.8}, {0.0, 1.0, 0.0}}};
  const double Em[3] = {2400.0, 1800.0, 1200.0}, nu[3] = {0.38, 0.41, 0.35};
  const double G[3] = {870.0, 800.0, 650.0}, rho = 1.05e-9;
  // The orthotropic card of the writer: E1 E2 E3, nu12 nu23 nu13, G12 G13 / G23, density,
  // the two material axes.
  std::string text;
  for (const Axes& x : axes) {
    for (double e : Em) text += E(e, 15, 7);
    for (double v : nu) text += F(v, 8, 5);
    text += E(G[0], 15, 7) + E(G[1], 15, 7) + "\n" + E(G[2], 15, 7) + E(rho, 15, 7);
    for (double v : x.a) text += F(v, 10, 6);
    for (double v : x.b) text += F(v, 10, 6);
    text += "\n";
  }
  Group g;
  g.mtmod = 10;
  g.nmp = 22;
  g.nmps = 2;
  g.nodext = {1, 2, 3, 4};
  g.infel = {{1, 1, 1, 0, 501, 0}, {2, 2, 1, 0, 501, 0}};
  g.nodes = {{1, 2, 3, 4}, {1, 2, 3, 4}};
  g.size();
  read(g, text);
  EXPECT_EQ(engineState().SOLOPT.LINECT, 4);
  EXPECT_DOUBLE_EQ(g.P(10, 1), rho);  // as read: the density is the tenth value
  g.complete(out());

  ASSERT_EQ(densityWord(10, 10), 22);
  for (int s = 1; s <= 2; ++s) {
    SCOPED_TRACE("set " + std::to_string(s));
    const auto D = orthotropicStiffness(Em, nu, G, axes[s - 1].a, axes[s - 1].b);
    int k = 0;
    for (int i = 0; i < 6; ++i)
      for (int j = i; j < 6; ++j) EXPECT_NEAR(g.P(++k, s), D[i][j], 1e-9 * 4000.0) << i << j;
    EXPECT_EQ(g.P(22, s), rho);
    // The 3-D solid builds its material matrix from the completed set.
    double d[36];
    solidMaterial(10, 0.0, 0.0, 0.0, &g.P(1, s), 1.0, d);
    for (int i = 0; i < 6; ++i)
      for (int j = 0; j < 6; ++j) EXPECT_NEAR(d[i + 6 * j], D[i][j], 1e-9 * 4000.0);
  }
}

// The writer's groups of the orthotropic and anisotropic models through the element-group
// input: the group blocks on the element-data file hold the completed sets.
class WrittenGroups : public eltest::ElementInput {};

TEST_F(WrittenGroups, OrthotropicAndAnisotropicTetrahedraReachTheGroupBlocks) {
  const double Em[3] = {2400.0, 1800.0, 1200.0}, nu[3] = {0.38, 0.41, 0.35};
  const double G[3] = {870.0, 800.0, 650.0};
  const double rho[2] = {1.05e-9, 1.2e-9};
  const double a[2][3] = {{1.0, 0.0, 0.0}, {0.6, 0.8, 0.0}},
               b[2][3] = {{0.0, 1.0, 0.0}, {-0.8, 0.6, 0.0}};
  eltest::Nodes nodes;
  for (int i = 1; i <= 10; ++i) {
    nodes.labels.push_back(i);
    nodes.xyz.push_back({double(i % 2), double(i % 3), double(i % 5)});
  }
  const auto groupLine = [](int istyp, int mtmod, int values) {
    std::string s;
    for (int v : {10, istyp, 0, mtmod, 2, 2, 1, 1, values, 0, 1, 1, 4, 0}) s += fmt("%5d", v);
    return s + "\n                             0    0    0    0    0    0\n";
  };
  // Group 1: two 4-node members with an orthotropic card each (MTMOD 10, 16 values).
  std::string text = groupLine(4, 10, 16);
  for (int m = 0; m < 2; ++m) {
    for (double e : Em) text += E(e, 15, 7);
    for (double v : nu) text += F(v, 8, 5);
    text += E(G[0], 15, 7) + E(G[1], 15, 7) + "\n" + E(G[2], 15, 7) + E(rho[m], 15, 7);
    for (double v : a[m]) text += F(v, 10, 6);
    for (double v : b[m]) text += F(v, 10, 6);
    text += "\n";
  }
  for (int m = 1; m <= 2; ++m)
    text += fmt("%5d%5d%5d%5d%5d%5d%5d%5d%5d%5d\n", m, m, 0, 0, 0, m, 1, 2, 3, 4);
  // Group 2: two 10-node members with 21 coefficients each (MTMOD 11).
  text += groupLine(3, 11, 21);
  for (int m = 0; m < 2; ++m)
    for (int k = 1; k <= 21; ++k) text += E(100.0 * m + k, 15, 7) + (k % 7 == 0 ? "\n" : "");
  for (int m = 1; m <= 2; ++m) {
    text += fmt("%5d%5d%5d%5d%5d%5d", 10 + m, m, 0, 0, 0, m);
    for (int j = 1; j <= 10; ++j) text += fmt("%5d", j);
    text += "\n";
  }
  model(nodes, 10, 12, 2);
  input(text);
  run();
  EXPECT_EQ(engineState().SOLOPT.LINECT, 2 + 4 + 2 + 2 + 6 + 2);

  const eltest::Block b1 = block(1);
  EXPECT_EQ(b1.nume(10), 10);
  ASSERT_EQ(b1.nume(14), 22);
  for (int s = 1; s <= 2; ++s) {
    SCOPED_TRACE("orthotropic set " + std::to_string(s));
    const auto D = orthotropicStiffness(Em, nu, G, a[s - 1], b[s - 1]);
    int k = 0;
    for (int i = 0; i < 6; ++i)
      for (int j = i; j < 6; ++j) EXPECT_NEAR(b1.propm(++k, s), D[i][j], 4e-6);
    EXPECT_EQ(b1.propm(22, s), rho[s - 1]);
  }
  const eltest::Block b2 = block(2);
  EXPECT_EQ(b2.nume(10), 11);
  ASSERT_EQ(b2.nume(14), 22);
  for (int s = 1; s <= 2; ++s) {
    for (int k = 1; k <= 21; ++k) EXPECT_EQ(b2.propm(k, s), 100.0 * (s - 1) + k);
    EXPECT_EQ(b2.propm(22, s), 0.0);  // the anisotropic card has no density
  }
}

// ---- layered models ----

struct LayerCase {
  int mtmod, ngt;
  int given;  // layers on the input
};

void PrintTo(const LayerCase& c, std::ostream* os) {
  *os << "MTMOD " << c.mtmod << " NGT " << c.ngt;
}

class LayUps : public Materials, public testing::WithParamInterface<LayerCase> {};

TEST_P(LayUps, LowerHalfMirrorsAndAnOddMiddleLayerStandsAlone) {
  const LayerCase& c = GetParam();
  Group g;
  g.mtmod = c.mtmod;
  g.ngt = c.ngt;
  g.nmp = layeredSetSize(c.mtmod, c.ngt, 0);
  g.size();
  std::vector<double> v;
  for (int j = 1; j <= c.given; ++j)
    for (int k = 1; k <= 10; ++k) v.push_back(100.0 * j + k);
  read(g, lines(v));
  EXPECT_EQ(engineState().SOLOPT.LINECT, 2 * c.given);
  for (int j = 1; j <= c.ngt; ++j) {
    const int from = c.mtmod == 9 ? j : std::min(j, c.ngt + 1 - j);
    for (int k = 1; k <= 10; ++k)
      EXPECT_EQ(g.P(10 * (j - 1) + k, 1), 100.0 * from + k) << "layer " << j << " value " << k;
  }
  for (int i = 10 * c.ngt + 1; i <= g.nmp; ++i) EXPECT_EQ(g.P(i, 1), 0.0) << i;
}

INSTANTIATE_TEST_SUITE_P(Models, LayUps,
                         testing::Values(LayerCase{7, 8, 4}, LayerCase{8, 8, 4}, LayerCase{7, 7, 4},
                                         LayerCase{8, 9, 5}, LayerCase{9, 8, 8},
                                         LayerCase{7, 1, 1}));

TEST(LayeredSetSize, RoomForTheLayersAndTheCompletedSection) {
  const struct {
    int mtmod, ngt, nmp, want;
  } cases[] = {{7, 8, 0, 160},    {8, 15, 0, 160}, {7, 16, 0, 160},  {8, 16, 0, 163},
               {9, 16, 170, 170}, {9, 20, 0, 200}, {8, 18, 190, 190}};
  for (const auto& c : cases)
    EXPECT_EQ(layeredSetSize(c.mtmod, c.ngt, c.nmp), c.want)
        << c.mtmod << " " << c.ngt << " " << c.nmp;
}

// A layer integration of our own: section values from the thickness, the first layer angle
// of the element and the first value of the set; every call recorded.
struct LayerCall {
  double t, angle, first;
};
std::vector<LayerCall> gLayerCalls;
void fakeLayint(const int& NGT, const int& NWG, const int&, const int&, const int& MTMOD,
                const double& T, const double* WA, const double* PROPM, double* DS, double& VNUM,
                double& VNUE, double& RHOM) {
  EXPECT_EQ(MTMOD, 8);
  const double angle = WA[3 * NWG];
  gLayerCalls.push_back({T, angle, PROPM[0]});
  for (int k = 0; k < 64; ++k) DS[k] = 1000.0 * T + k + angle;
  double v = 0.0, de = 0.0;
  for (int j = 0; j < NGT; ++j) {
    v += PROPM[10 * j + 1];
    de += PROPM[10 * j + 4];
  }
  VNUM = v / NGT;
  RHOM = de / NGT;
  VNUE = 0.5 + T;
}

class LayeredSections : public Materials {
 protected:
  void SetUp() override {
    Materials::SetUp();
    gLayerCalls.clear();
    materialServices().layint = &fakeLayint;
  }
  // A shell group of model `mtmod` with NGT layers: three elements of set 1, the last on
  // geometric set 2 of thickness t2; layer values 100 j + k.
  Group shells(int mtmod, int ngt, double t2) {
    Group g;
    g.itype = 9;
    g.istyp = 5;
    g.mtmod = mtmod;
    g.ngt = ngt;
    g.nnm = 3;
    g.ngps = 2;
    g.ngq = 9;
    g.nwg = 8;
    g.nwa = 3 * 8 + ngt;
    g.nmp = layeredSetSize(mtmod, ngt, 0);
    g.nodext = {1, 2, 3, 4};
    g.infel = {{1, 1, 1, 0, 501, 1}, {2, 1, 1, 0, 501, 1}, {3, 1, 2, 0, 501, 1}};
    g.nodes = {{1, 2, 3}, {2, 3, 4}, {1, 3, 4}};
    g.size();
    g.propg[0] = 2.0;
    g.propg[9] = t2;
    for (int j = 1; j <= ngt; ++j) {
      for (int k = 1; k <= 10; ++k) g.P(10 * (j - 1) + k, 1) = 100.0 * j + k;
      for (int e = 1; e <= 3; ++e) g.WA(3 * 8 + j, e) = 15.0 * j;
    }
    return g;
  }
};

TEST_F(LayeredSections, ModelNineBecomesEightWithTheSectionOfEachPair) {
  Group g = shells(9, 8, 2.0);
  g.complete(out());
  EXPECT_EQ(engineState().GRPCTL.MTMOD, 8);
  // One integration for (set 1, geometric set 1) and one for (set 1, geometric set 2), both
  // from the layers as read.
  ASSERT_EQ(gLayerCalls.size(), 2u);
  for (const LayerCall& c : gLayerCalls) {
    EXPECT_EQ(c.t, 2.0);
    EXPECT_EQ(c.angle, 15.0);
    EXPECT_EQ(c.first, 101.0);
  }
  for (int k = 1; k <= 64; ++k) EXPECT_EQ(g.P(k, 1), 2000.0 + (k - 1) + 15.0) << k;
  const int from[6] = {1, 6, 2, 7, 9, 10};  // E1, E2, V12, G12, G23, H of a layer as read
  for (int j = 1; j <= 8; ++j)
    for (int i = 0; i < 6; ++i)
      EXPECT_EQ(g.P(59 + 6 * j + i, 1), 100.0 * j + from[i]) << "layer " << j << " value " << i;
  for (int i = 65 + 6 * 8; i <= g.nmp - 3; ++i) EXPECT_EQ(g.P(i, 1), 0.0) << i;
  EXPECT_EQ(g.P(g.nmp - 2, 1), 2.5);                 // the shear ratio
  EXPECT_DOUBLE_EQ(g.P(g.nmp - 1, 1), 450.0 + 5.0);  // mean DE: 100 (1 + ... + 8) / 8 + 5
  EXPECT_DOUBLE_EQ(g.P(g.nmp, 1), 450.0 + 2.0);      // mean V12
}

TEST_F(LayeredSections, SixteenLayersKeepTheLastLayerApartFromTheScalars) {
  Group g = shells(8, 16, 2.0);
  ASSERT_EQ(g.nmp, 163);
  g.complete(out());
  EXPECT_EQ(g.P(59 + 6 * 16 + 5, 1), 1610.0);  // H of layer 16 at 160
  EXPECT_EQ(g.P(161, 1), 2.5);
}

TEST_F(LayeredSections, AThicknessOfAnotherSectionForTheSameSetStops) {
  Group g = shells(8, 8, 3.0);
  EXPECT_TRUE(stops([&] { g.complete(out()); }));
  const std::string s = summary();
  EXPECT_NE(s.find("ERROR NO.   1"), std::string::npos) << s;
  EXPECT_NE(s.find("INPUT OF MATERIAL SETS OF ELEMENT GROUP 1: ELEMENT 3 OF MATERIAL SET 1 AND "
                   "GEOMETRIC SET 2 (THICKNESS 3) NEEDS ANOTHER SECTION THAN ELEMENT 1 OF "
                   "GEOMETRIC SET 1"),
            std::string::npos)
      << s;
}

TEST_F(LayeredSections, SevenLayersAreTheLeastForModelEight) {
  Group g = shells(8, 7, 2.0);
  EXPECT_FALSE(stops([&] { g.complete(out()); }));
  g = shells(9, 6, 2.0);
  EXPECT_TRUE(stops([&] { g.complete(out()); }));
  EXPECT_NE(screen().find("NGT MUST BE LARGER THAN 7 FOR MTMOD=8!\n"), std::string::npos);
}

TEST_F(LayeredSections, ModelSevenStaysAsRead) {
  Group g = shells(7, 8, 3.0);
  const std::vector<double> before = g.propm;
  g.complete(out());
  EXPECT_TRUE(gLayerCalls.empty());
  EXPECT_EQ(g.propm, before);
  EXPECT_EQ(engineState().GRPCTL.MTMOD, 7);
}

TEST_F(LayeredSections, TheLayeredShellIntegratesTheSection) {
  resetMaterialServices();
  Group g = shells(8, 8, 2.0);
  // Eight equal layers of one isotropic material at angles 15 j: E 200, nu 0.3, DE 7.8.
  const double E = 200.0, nu = 0.3, G = E / (2.0 * (1.0 + nu));
  for (int j = 1; j <= 8; ++j) {
    const double rec[10] = {E, nu, 0.0, 0.0, 7.8, E, G, G, G, 0.25};
    for (int k = 1; k <= 10; ++k) g.P(10 * (j - 1) + k, 1) = rec[k - 1];
  }
  g.complete(out());
  const double t = 2.0, C = E / (1.0 - nu * nu);
  const auto ds = [&](int i, int j) { return g.P(8 * (j - 1) + i, 1); };
  EXPECT_NEAR(ds(1, 1), t * C, 1e-9 * C);
  EXPECT_NEAR(ds(1, 2), t * nu * C, 1e-9 * C);
  EXPECT_NEAR(ds(3, 3), t * G, 1e-9 * C);
  EXPECT_NEAR(ds(4, 4), t * t * t / 12.0 * C, 1e-9 * C);
  EXPECT_NEAR(ds(6, 6), t * t * t / 12.0 * G, 1e-9 * C);
  EXPECT_NEAR(ds(7, 7), t * G / 1.2, 1e-6 * t * G);
  for (int i = 1; i <= 3; ++i)
    for (int j = 4; j <= 6; ++j) {
      EXPECT_NEAR(ds(i, j), 0.0, 1e-9 * C) << i << " " << j;
      EXPECT_NEAR(ds(j, i), 0.0, 1e-9 * C) << i << " " << j;
    }
  EXPECT_NEAR(g.P(g.nmp - 2, 1), nu, 1e-12);  // 1 - 2 sum(G13 + G23) / sum(...) is nu here
  EXPECT_DOUBLE_EQ(g.P(g.nmp - 1, 1), 7.8);
  EXPECT_DOUBLE_EQ(g.P(g.nmp, 1), nu);
}

// ---- refusals ----

TEST_F(Materials, UnknownModelsAndSetsTooSmallStop) {
  const struct {
    int mtmod, ngt, nmp;
    const char* what;
  } cases[] = {
      {12, 1, 5, "INPUT OF MATERIAL SETS OF ELEMENT GROUP 1: MATERIAL MODEL 12 IS NOT 1 TO 11"},
      {0, 1, 5, "MATERIAL MODEL 0 IS NOT 1 TO 11"},
      {8, 16, 160, "MATERIAL MODEL 8 WITH 16 LAYERS STORES 163 VALUES PER SET, NMP IS 160"},
      {9, 0, 160, "A LAYERED MATERIAL NEEDS LAYERS, NGT IS 0"},
      {10, 1, 16, "MATERIAL MODEL 10 STORES 22 VALUES PER SET, NMP IS 16"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Group g = firstGroup(c.mtmod, c.ngt, c.nmp, 1);
    EXPECT_TRUE(stops([&] { read(g, lines(std::vector<double>(200, 1.0))); }));
    EXPECT_NE(summary().find(c.what), std::string::npos) << summary();
  }
}

TEST_F(Materials, UnreadableSetStopsNamingTheLine) {
  Group g;
  g.nmps = 2;
  g.size();
  engineState().SOLOPT.LINECT = 40;
  EXPECT_TRUE(stops([&] { read(g, lines({1, 0.2, 3, 4, 5}) + "   1.0  x\n"); }));
  const std::string s = summary();
  EXPECT_NE(s.find("[ELEDEF- 17] Problem reading material properties"), std::string::npos) << s;
  EXPECT_NE(s.find("Problem in the input file at line #        42"), std::string::npos) << s;
}

// Sets the engine cannot take stop the run at the line of the value, naming it: an isotropic
// Young's modulus not above 0, a Poisson's ratio outside (-1, 0.5), an orthotropic or layer
// modulus not above 0, any value that is not a finite number. Orthotropic Poisson's ratios
// beyond 0.5 and the limits just inside are taken.
TEST_F(Materials, ValuesTheEngineCannotTakeStop) {
  struct Case {
    const char* name;
    int mtmod, nmp, ngt;
    std::vector<double> set;  // the second set (the first is valid)
    const char* context;      // after "MATERIAL SET 2 OF ELEMENT GROUP 1 (LINE "; "" if taken
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  // V with value k (1-based) changed.
  const auto with = [](std::vector<double> v, int k, double x) {
    v.resize(std::max(v.size(), static_cast<size_t>(k)), 0.0);
    v[static_cast<size_t>(k - 1)] = x;
    return v;
  };
  const std::vector<double> iso = {2400.0, 0.38, 0.0, 0.0, 1e-9};
  const std::vector<double> iso7 = with(iso, 7, 0.0);
  const std::vector<double> ortho = {2400, 1800, 1200, 0.38, 0.41, 0.35, 870, 800,
                                     650,  1e-9, 1,    0,    0,    0,    1,   0};
  const std::vector<double> aniso(21, 100.0);
  std::vector<double> layers;
  for (int j = 1; j <= 2; ++j)
    for (double v : {2000.0, 0.3, 0.0, 0.0, 0.5, 1500.0, 700.0, 600.0, 500.0, 1.0})
      layers.push_back(v);
  const Case cases[] = {
      {"ZeroModulus", 1, 5, 0, with(iso, 1, 0.0), "2): YOUNG'S MODULUS YM = 0, MUST BE ABOVE 0"},
      {"NegativeModulusVonMises", 4, 7, 0, with(iso7, 1, -2100.0),
       "3): YOUNG'S MODULUS YM = -2100, MUST BE ABOVE 0"},
      {"HalfPoisson", 1, 5, 0, with(iso, 2, 0.5),
       "2): POISSON'S RATIO PR = 0.5, MUST BE ABOVE -1 AND BELOW 0.5"},
      {"MinusOnePoissonIvanov", 3, 5, 0, with(iso, 2, -1.0),
       "2): POISSON'S RATIO PR = -1, MUST BE ABOVE -1 AND BELOW 0.5"},
      {"PoissonNotANumber", 1, 5, 0, with(iso, 2, nan), "2): VALUE 2 = NAN, NOT A FINITE NUMBER"},
      {"DensityInfinite", 1, 5, 0, with(iso, 5, inf), "2): VALUE 5 = INF, NOT A FINITE NUMBER"},
      {"SixthValueOnTheSecondLine", 1, 7, 0, with(iso7, 6, nan),
       "4): VALUE 6 = NAN, NOT A FINITE NUMBER"},
      {"OrthotropicPlaneModulus", 2, 5, 0, with(iso, 1, -1.0),
       "2): MODULUS E1 = -1, MUST BE ABOVE 0"},
      {"OrthotropicE3", 10, 22, 0, with(ortho, 3, 0.0), "3): MODULUS E3 = 0, MUST BE ABOVE 0"},
      {"OrthotropicG23OnItsSecondLine", 10, 22, 0, with(ortho, 9, -650.0),
       "4): MODULUS G23 = -650, MUST BE ABOVE 0"},
      {"OrthotropicAxisNotANumber", 10, 22, 0, with(ortho, 14, nan),
       "4): VALUE 14 = NAN, NOT A FINITE NUMBER"},
      {"LayerShearModulus", 9, 0, 2, with(layers, 18, 0.0),
       "8): LAYER 2 MODULUS G13 = 0, MUST BE ABOVE 0"},
      {"AnisotropicNotANumber", 11, 22, 0, with(aniso, 15, nan),
       "6): VALUE 15 = NAN, NOT A FINITE NUMBER"},
      {"PoissonJustInside", 1, 5, 0, with(iso, 2, 0.4999), ""},
      {"NegativePoissonJustInside", 1, 5, 0, with(iso, 2, -0.9999), ""},
      {"OrthotropicPoissonAboveAHalf", 10, 22, 0, with(ortho, 4, 0.7), ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Group gr = firstGroup(c.mtmod, c.ngt, c.mtmod == 9 ? layeredSetSize(9, c.ngt, 0) : c.nmp, 2);
    // A set's records as the writer lays them out (models 10 and 11 in 15 columns).
    const auto records = [&](const std::vector<double>& v) {
      if (c.mtmod < 10) return lines(v);
      std::string t;
      for (size_t k = 0; k < v.size(); ++k) {
        const bool ratio = c.mtmod == 10 && k >= 3 && k < 6, axis = c.mtmod == 10 && k >= 10;
        t += ratio ? F(v[k], 8, 5) : axis ? F(v[k], 10, 6) : E(v[k], 15, 7);
        if (c.mtmod == 10 ? k == 7 || k == 15 : k % 7 == 6) t += "\n";
      }
      return t;
    };
    const std::vector<double>& first = c.mtmod == 10  ? ortho
                                       : c.mtmod == 9  ? layers
                                       : c.mtmod == 11 ? aniso
                                       : c.nmp == 7    ? iso7
                                                       : iso;
    const bool stopped = stops([&] { read(gr, records(first) + records(c.set)); });
    const std::string sum = summary();
    if (!*c.context) {
      EXPECT_FALSE(stopped) << sum;
      continue;
    }
    const std::string want =
        std::string("INPUT OF MATERIAL SET 2 OF ELEMENT GROUP 1 (LINE ") + c.context;
    EXPECT_TRUE(stopped);
    EXPECT_NE(sum.find(want), std::string::npos) << want << "\n" << sum;
    EXPECT_NE(listing().find(want), std::string::npos);
  }
}

// ---- listing and element loop ----

TEST_F(Materials, ListingOfSetsAndConnectivitiesWithLongLabels) {
  Group g;
  g.nmp = 6;
  g.nsnmax = 200000;  // wide records
  g.nodext = {100001, 100002, 100003, 7};
  g.infel = {{123456789, 1, 1, 2, 501, 0}};
  g.nodes = {{1, 2, 4, 3}};
  g.size();
  for (int i = 1; i <= 6; ++i) g.P(i, 1) = 10.0 * i;
  g.complete(out());
  const std::string l = listing();
  const std::string s11(11, ' ');
  EXPECT_NE(l.find("\n\n" + std::string(16, ' ') +
                   "MATERIAL SET NUMBER      1 - ELASTIC ISOTROPIC       \n" +
                   std::string(16, ' ') + std::string(53, '-') + "\n\n" + s11 +
                   " PROP( 1)  YOUNG`S MODULUS . . . .  YM = 0.100000E+002\n" + s11 +
                   " PROP( 2)  POISSON`S RATIO . . . .  PR = 0.200000E+002\n" + s11 +
                   " PROP( 3)  YIELD STRESS  . . . . . YLD = 0.300000E+002\n" + s11 +
                   " PROP( 4)  STRAIN HARDENING MOD. .  HP = 0.400000E+002\n" + s11 +
                   " PROP( 5)  MASS DENSITY  . . . . . . . = 0.500000E+002\n" + s11 +
                   " PROP( 6)  FURTHER VALUE . . . . . . . = 0.600000E+002\n"),
            std::string::npos)
      << l;
  EXPECT_NE(
      l.find(" ELEM  MPS  GPS  MOS  BIR  DEA NODE1 NODE2 NODE3 NODE4 NODE5 NODE6 NODE7 NODE 8\n " +
             std::string(79, '-') + "\n\n" +
             "  23456789    1    1    0    2  501    100001    100002         7    100003\n"),
      std::string::npos)
      << l;
  // The first word of each element's working array is cleared, the rest kept.
  EXPECT_EQ(g.WA(1, 1), 0.0);
  EXPECT_EQ(g.WA(2, 1), 7.0);
}

// The set listings of the orthotropic, anisotropic and layered models as pieces of their own.
TEST_F(Materials, ListingPiecesOfOrthotropicAnisotropicAndLayeredSets) {
  const double ortho[16] = {1e5, 2e5, 3e5, 0.3, 0.25, 0.2, 4e4, 5e4, 6e4, 1.2e-9,
                            1, 0, 0, 0, 1, 0};
  MATL10(ortho, out());
  double aniso[21];
  for (int k = 0; k < 21; ++k) aniso[k] = k + 1.0;
  MATL11(aniso, out());
  double layers[20];
  for (int k = 0; k < 20; ++k) layers[k] = 0.0;
  const double first[10] = {2e5, 0.3, 1.5, 2.5, 0.01, 1e4, 5e3, 4e3, 3e3, 0.125};
  for (int k = 0; k < 10; ++k) layers[k] = layers[10 + k] = first[k];
  const double angles[2] = {45.0, -45.0};
  LAYANG(layers, angles, 2, out());
  LAYTAB(layers, 1, out());
  const std::string l = listing();
  const std::string want =
      "  0.100E+006  0.200E+006  0.300E+006 0.300 0.250 0.200  0.400E+005  0.500E+005\n"
      "  0.600E+005  0.120E-008 1.000 0.000 0.000 0.000 1.000 0.000\n"
      "        0.100E+001        0.200E+001        0.300E+001        0.400E+001"
      "        0.500E+001        0.600E+001        0.700E+001\n"
      "        0.800E+001        0.900E+001        0.100E+002        0.110E+002"
      "        0.120E+002        0.130E+002        0.140E+002\n"
      "        0.150E+002        0.160E+002        0.170E+002        0.180E+002"
      "        0.190E+002        0.200E+002        0.210E+002\n"
      "\nLAY      E1       V12           DE            E2           G12           G13"
      "           G23        ANGLE\n"
      " 1 0.200000E+006 0.30000 0.100000E-001 0.100000E+005 0.500000E+004 0.400000E+004"
      " 0.300000E+004     45.0\n"
      " 2 0.200000E+006 0.30000 0.100000E-001 0.100000E+005 0.500000E+004 0.400000E+004"
      " 0.300000E+004    -45.0\n"
      "\nLAY      E1       V12       C1      C2           DE            E2           G12"
      "           G13           G23        H\n"
      " 1 0.200000E+006 0.30000   1.5000   2.5000 0.100000E-001 0.100000E+005 0.500000E+004"
      " 0.400000E+004 0.300000E+004 0.1250000\n";
  EXPECT_EQ(l, want);
}

TEST_F(Materials, OutputLevelBelowTwoListsNothing) {
  engineState().RUNOPT.IXTOUT = 1;
  Group g;
  g.nodext = {1, 2, 3, 4};
  g.infel = {{1, 1, 1, 0, 501, 0}};
  g.nodes = {{1, 2, 3, 4}};
  g.size();
  g.complete(out());
  EXPECT_EQ(listing(), "");
  EXPECT_EQ(g.WA(1, 1), 0.0);
}

TEST_F(Materials, SpaceFrameSectionsAtEveryOutputLevel) {
  static int calls = 0, ngps = 0, ngq = 0;
  calls = 0;
  materialServices().bmsect = +[](double*, const int& n, const int& q, const int&) {
    ++calls;
    ngps = n;
    ngq = q;
  };
  engineState().RUNOPT.IXTOUT = 0;
  Group g;
  g.itype = 5;
  g.ngps = 3;
  g.ngq = 32;
  g.size();
  g.complete(out());
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(ngps, 3);
  EXPECT_EQ(ngq, 32);
}

TEST_F(Materials, OrientationAndGeometricListingsOfShells) {
  Group g;
  g.itype = 9;
  g.istyp = 5;
  g.mtmod = 1;
  g.nnm = 3;
  g.ngq = 9;
  g.nmos = 6;
  g.nwg = 8;
  g.nwa = 25;
  g.size();
  g.propg = {1.5, 2.5, 3.5, 0, 0, 0, 0, 0, 0.25};
  for (int s = 1; s <= 6; ++s) g.angmos[static_cast<size_t>(s - 1)] = 15.0 * s;
  g.complete(out());
  const std::string l = listing();
  EXPECT_NE(l.find(std::string(19, ' ') + "GEOMETRIC PROPERTIES FOR SET NUMBER      1\n" +
                   std::string(19, ' ') + std::string(42, '-') + "\n\n" + std::string(11, ' ') +
                   " THICKNESS( 1) . . . . . . . . . . . . = 0.150000E+001\n"),
            std::string::npos)
      << l;
  EXPECT_NE(l.find(" MIDSURFACE ECCENTRICITY . . . . . . . = 0.250000E+000\n"), std::string::npos);
  // Five pairs (1X,I4,F9.2,2X) to a line; the blanks at the end of a line are not written.
  std::string pairs;
  for (int s = 1; s <= 6; ++s) {
    pairs += kortest::fmt(" %4d%9.2f  ", s, 15.0 * s);
    if (s % 5 == 0 || s == 6) {
      pairs.erase(pairs.find_last_not_of(' ') + 1);
      pairs += "\n";
    }
  }
  EXPECT_NE(l.find(std::string(78, '-') + "\n\n" + pairs), std::string::npos) << l;
}

}  // namespace
