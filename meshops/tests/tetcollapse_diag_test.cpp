// The checks of interactive runs on small hand meshes and generated boxes (lines, messages and
// result fields), and the kind-'1' steps: hybrid-interface chains through a registered stand-in
// of the study-model functions, and the highlight collection.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <set>
#include <string>
#include <vector>

#include "tetcollapse_fixture.h"
#include "tetcollapse_msgsink.h"
#include "tetcollapse_steps.h"

namespace {

// The values of every message with that id, in order.
std::vector<std::vector<std::string>> valuesOf(const std::vector<CollapseMessage>& messages,
                                               int id) {
  std::vector<std::vector<std::string>> out;
  for (const CollapseMessage& m : messages)
    if (m.id == id) out.push_back(m.values);
  return out;
}

std::string asFloat(double v) {
  char text[32];
  std::snprintf(text, sizeof text, "%.8g", static_cast<double>(static_cast<float>(v)));
  return text;
}

// A loaded mesh of an interactive run with its printed lines.
struct Interactive {
  explicit Interactive(ArrayHost& host) : loaded(host), lines(loaded.options()) {
    loaded.options()->interactive = 1;
  }
  TetCollapseMesh* mesh() const { return loaded.mesh(); }
  TetCollapseResult* result() const { return loaded.mesh()->result; }
  LoadedMesh loaded;
  PrintCapture lines;
};

// ---- volumes ----

// One good corner tetra and one flat tetra on its face in the plane z = 0: the zero-volume
// line, right aligned in five places, marks the mesh invalid; the total is the good tetra's
// volume.
TEST(TetCollapseDiagnostics, FlatTetraIsCountedAndMakesTheMeshInvalid) {
  ArrayHost host;
  host.nodes = {{1, {1, 0, 0}}, {2, {0, 1, 0}}, {3, {0, 0, 1}}, {4, {0, 0, 0}},
                {5, {1, 1, 0}}};
  host.addTet({1, 2, 3, 4});
  host.addTet({1, 2, 4, 5});
  Interactive m(host);
  CollapseMessageSink sink;
  const int answer = TetCollapseVolumeCheck(m.mesh());
  const auto messages = sink.take();
  EXPECT_EQ(answer, 0);
  EXPECT_NE(m.lines.text.find("Zero Volume Elements =     1\n"), std::string::npos)
      << m.lines.text;
  EXPECT_EQ(m.result()->invalid, 1);
  EXPECT_NEAR(m.result()->totalVolume, 1.0 / 6, 1e-15);
  const auto volume = valuesOf(messages, 1904010);
  ASSERT_EQ(volume.size(), 1u);
  EXPECT_EQ(volume[0], std::vector<std::string>{asFloat(1.0 / 6)});
}

// A regular tetra: every interfacial angle is acos(1/3), printed as 70.53 and 70.5; the volume
// line gives the smallest volume; four surface nodes make it a surface tetra, so the mesh is
// not clean.
TEST(TetCollapseDiagnostics, RegularTetraAngles) {
  ArrayHost host;
  host.nodes = {{1, {1, 1, 1}}, {2, {1, -1, -1}}, {3, {-1, 1, -1}}, {4, {-1, -1, 1}}};
  host.addTet({1, 2, 3, 4});
  Interactive m(host);
  CollapseMessageSink sink;
  EXPECT_EQ(TetCollapseDiagnostics(m.mesh()), 1);
  const auto messages = sink.take();
  EXPECT_NE(m.lines.text.find("Min Volume = 2.666667e+00\n"), std::string::npos) << m.lines.text;
  EXPECT_NE(m.lines.text.find("Min/Max interfacial angle: 70.53 70.5\n"), std::string::npos)
      << m.lines.text;
  const double angle = std::acos(1.0 / 3);
  EXPECT_NEAR(m.result()->minInterfacialAngle, angle, 1e-12);
  EXPECT_NEAR(m.result()->maxInterfacialAngle, angle, 1e-12);
  EXPECT_EQ(m.result()->invalid, 0);
  EXPECT_EQ(m.mesh()->clean, 0);
  EXPECT_EQ(valuesOf(messages, 1904005), (std::vector<std::vector<std::string>>{{"4", "1"}}));
  EXPECT_EQ(valuesOf(messages, 1904232), (std::vector<std::vector<std::string>>{{"1"}}));
  EXPECT_TRUE(valuesOf(messages, 1904230).empty());
  EXPECT_TRUE(valuesOf(messages, 1904029).empty());
}

// ---- inverted neighbours ----

// Two tetras on one face, the second folded back through it, are an inverted pair; the same
// two with the apex on the other side are not.
TEST(TetCollapseDiagnostics, InvertedNeighbours) {
  for (const double apex : {1.0, -1.0}) {
    SCOPED_TRACE(apex);
    ArrayHost host;
    host.nodes = {{1, {0, 0, 0}}, {2, {1, 0, 0}}, {3, {0, 1, 0}}, {4, {0.2, 0.2, 1}},
                  {5, {0.3, 0.3, apex * 0.5}}};
    host.addTet({1, 2, 3, 4});
    host.addTet({1, 2, 3, 5});
    Interactive m(host);
    CollapseMessageSink sink;
    const int found = TetCollapseCheckInvertedPairs(m.mesh());
    const auto messages = sink.take();
    const bool inverted = apex > 0;
    EXPECT_EQ(found, inverted ? 1 : 0);
    EXPECT_EQ(m.result()->invalid, inverted ? 1 : 0);
    EXPECT_EQ(valuesOf(messages, 1904230).size(), inverted ? 1u : 0u);
  }
}

// ---- surface fans ----

// Two corner tetras touching in node 1 only: its fan walk closes after three of its six
// triangles, so it is reported with its label; a box has no broken fan.
TEST(TetCollapseDiagnostics, SurfacePatchesTouchingInOneNode) {
  struct Case {
    const char* name;
    bool bowTie;
  };
  for (const Case& c : {Case{"two tetras touching in a node", true}, Case{"box", false}}) {
    SCOPED_TRACE(c.name);
    ArrayHost host = c.bowTie ? ArrayHost{} : makeBox(boxCells(3, 3, 3));
    if (c.bowTie) {
      host.nodes = {{1, {0, 0, 0}},  {2, {1, 0, 0}},  {3, {0, 1, 0}}, {4, {0, 0, 1}},
                    {5, {-1, 0, 0}}, {6, {0, 0, -1}}, {7, {0, -1, 0}}};
      host.addTet({1, 2, 3, 4});
      host.addTet({1, 5, 6, 7});
    }
    Interactive m(host);
    TetCollapseClassify(m.mesh());
    CollapseMessageSink sink;
    const int broken = TetCollapseCheckSurfaceFans(m.mesh());
    const auto messages = sink.take();
    EXPECT_EQ(broken, c.bowTie ? 1 : 0);
    EXPECT_EQ(m.result()->brokenFanFound, c.bowTie ? 1 : 0);
    EXPECT_EQ(m.result()->invalid, c.bowTie ? 1 : 0);
    if (c.bowTie) {
      EXPECT_EQ(valuesOf(messages, 1904029), (std::vector<std::vector<std::string>>{{"1"}}));
      ASSERT_NE(m.result()->labels, nullptr);
      EXPECT_EQ(m.result()->labels[0], 1);
    } else {
      EXPECT_TRUE(valuesOf(messages, 1904029).empty());
    }
    EXPECT_EQ(m.mesh()->brokenFanNodes, nullptr);
  }
}

// ---- thin walls ----

// In a plate one cell thick every inner edge joins the two faces: thin-wall pairs, reported
// with their number, and the mesh is not clean.
TEST(TetCollapseDiagnostics, PlateOneCellThickHasThinWalls) {
  BoxShape shape = boxCells(4, 3, 1);
  shape.hz = 0.25;
  ArrayHost host = makeBox(shape);
  Interactive m(host);
  CollapseMessageSink sink;
  TetCollapseDiagnostics(m.mesh());
  const auto messages = sink.take();
  EXPECT_GT(m.result()->thinWallPairs, 0);
  EXPECT_EQ(m.mesh()->clean, 0);
  EXPECT_EQ(valuesOf(messages, 1904231),
            (std::vector<std::vector<std::string>>{{std::to_string(m.result()->thinWallPairs)}}));
}

// ---- edge-length ratio ----

// The line appears only above 2.0: a box with thin cells at its surface has inner edges much
// longer than the spacing that spreads in from the surface; a uniform box has not.
TEST(TetCollapseDiagnostics, EdgeRatioLineAboveTwo) {
  for (const bool graded : {true, false}) {
    SCOPED_TRACE(graded ? "thin surface cells" : "uniform");
    const int n = 6;
    ArrayHost host = makeBox(boxCells(n, n, n));
    if (graded) {
      // Grid lines at 0, 0.1, 1.1, 2.1, ..., n - 1.9 and n - 1.8.
      auto at = [n](double k) { return k == 0 ? 0.0 : k == n ? n - 1.8 : k - 0.9; };
      for (auto& [label, p] : host.nodes.items())
        host.nodes[label] = {at(p[0]), at(p[1]), at(p[2])};
    }
    Interactive m(host);
    TetCollapseClassify(m.mesh());
    TetCollapseCheckEdgeRatio(m.mesh());
    const double ratio = m.result()->maxEdgeRatio;
    char line[100];
    std::snprintf(line, sizeof line, "Maximum edge length ratio (internal/surface): %.1f.\n",
                  ratio);
    if (graded) {
      EXPECT_GT(ratio, 2.0);
      EXPECT_EQ(m.lines.text, line);
    } else {
      EXPECT_LE(ratio, 2.0);
      EXPECT_EQ(m.lines.text, "");
    }
  }
}

// ---- kind '1' ----

// A mesh of kind '1' loaded from an array host that reports hybrid-interface elements, with a
// stand-in of the study-model functions giving the rows of `chains`.
class HybridMesh : public testing::Test {
 protected:
  void load(ArrayHost& a, int interfaces) {
    interfaces_ = interfaces;
    host_ = TetCollapseHostNew();
    options_ = TetCollapseOptionsNew();
    result_ = TetCollapseResultNew();
    mesh_ = TetCollapseMeshNew();
    ASSERT_TRUE(host_ && options_ && result_ && mesh_);
    a.bind(host_);
    host_->countHybridInterfaces = [](TetCollapseHost*) { return 1; };
    mesh_->options = options_;
    mesh_->result = result_;
    mesh_->kind = kTetCollapseKindHybrid;
    current_ = this;
    TetCollapseSetHybridInterfaceFunctions(
        [](void*) { return current_->interfaces_; },
        [](void*, int* buffer, int count, int rowLength) {
          for (int e = 0; e < count; ++e)
            for (int k = 0; k < rowLength; ++k)
              buffer[e * rowLength + k] = current_->chains[e][k];
          return count;
        });
    PrintCapture lines(options_);
    TetCollapseLoadHostMesh(mesh_, host_);
    printed = lines.text;
  }
  void TearDown() override {
    TetCollapseSetHybridInterfaceFunctions(nullptr, nullptr);
    current_ = nullptr;
    TetCollapseMeshFree(mesh_);
    TetCollapseResultFree(result_);
    TetCollapseOptionsFree(options_);
    TetCollapseHostFree(host_);
  }
  static HybridMesh* current_;
  int interfaces_ = 0;
  std::vector<std::vector<int>> chains;
  std::string printed;
  TetCollapseHost* host_ = nullptr;
  TetCollapseOptions* options_ = nullptr;
  TetCollapseResult* result_ = nullptr;
  TetCollapseMesh* mesh_ = nullptr;
};
HybridMesh* HybridMesh::current_ = nullptr;

// Three columns of a box six cells thick, seven labels each: three pairs of class 12 numbered
// 1 to 3 between the ends (surface kind 2); entry 3 is the pair's middle node, entries 1, 2,
// 4, 5 are on its chain; every inner entry gets kind 1 and the pair, and entries up to 3 their
// position as chain position and layer.
TEST_F(HybridMesh, ChainsBecomePairsOfClassTwelve) {
  const BoxShape shape = boxCells(4, 2, 6);
  ArrayHost host = makeBox(shape);
  for (int i = 1; i <= 3; ++i) {
    std::vector<int> row;
    for (int k = 0; k <= 6; ++k) row.push_back(boxNodeLabel(shape, i, 1, k));
    chains.push_back(row);
  }
  load(host, 3);
  EXPECT_NE(printed.find("Recovering hybrid interfaces\n"), std::string::npos) << printed;
  EXPECT_NE(printed.find("Recovered interface elements / total: 3 / 3\n"), std::string::npos)
      << printed;
  std::vector<int> numbers;
  for (const TetCollapseNodePair* p = mesh_->pairs; p; p = p->next) {
    numbers.push_back(p->number);
    ASSERT_GE(p->number, 1);
    ASSERT_LE(p->number, 3);
    const std::vector<int>& row = chains[p->number - 1];
    SCOPED_TRACE(p->number);
    EXPECT_EQ(p->pairClass, 12);
    EXPECT_EQ(std::set<int>({p->first->label, p->second->label}), std::set<int>({row[0], row[6]}));
    EXPECT_EQ(p->first->surfaceKind, 2);
    EXPECT_EQ(p->second->surfaceKind, 2);
    ASSERT_NE(p->midNode, nullptr);
    EXPECT_EQ(p->midNode->label, row[3]);
    std::set<int> chain;
    for (const TetCollapseLink* l = p->chain; l; l = l->next)
      chain.insert(TetCollapseItem<TetCollapseNode>(l)->label);
    EXPECT_EQ(chain, std::set<int>({row[1], row[2], row[4], row[5]}));
    for (int k = 1; k <= 5; ++k) {
      const TetCollapseNode* f = nodeByLabel(mesh_, row[k]);
      ASSERT_NE(f, nullptr);
      EXPECT_EQ(f->surfaceKind, 1) << k;
      EXPECT_EQ(f->firstPair, p) << k;
      EXPECT_EQ(f->chainPosition, k <= 3 ? k : -1) << k;
      EXPECT_EQ(f->layer, f->chainPosition) << k;
    }
  }
  std::sort(numbers.begin(), numbers.end());
  EXPECT_EQ(numbers, (std::vector<int>{1, 2, 3}));
}

// Without registered functions, or with no interface element, the step makes nothing.
TEST_F(HybridMesh, NoInterfaceElements) {
  ArrayHost host = makeBox(boxCells(2, 2, 2));
  load(host, 0);
  EXPECT_EQ(mesh_->pairs, nullptr);
  EXPECT_EQ(printed, "Recovering hybrid interfaces\n");
  TetCollapseSetHybridInterfaceFunctions(nullptr, nullptr);
  PrintCapture lines(options_);
  EXPECT_EQ(TetCollapseRecoverHybridInterfaces(mesh_, host_), 0);
}

// The surface tetras of a kind-'1' box are highlighted; the collection gives their number and
// host labels: each names four corners on the box's faces.
TEST_F(HybridMesh, HighlightsGiveTheirHostLabels) {
  const int n = 3;
  ArrayHost host = makeBox(boxCells(n, n, n));
  load(host, 0);
  TetCollapseClassify(mesh_);
  const int surface = TetCollapseFindSurfaceTetras(mesh_);
  ASSERT_GT(surface, 0);
  EXPECT_EQ(TetCollapseCollectHighlights(mesh_), surface);
  EXPECT_EQ(result_->labelCount, surface);
  ASSERT_NE(result_->labels, nullptr);
  ASSERT_NE(result_->values, nullptr);
  auto onFace = [n](const Point3& p) {
    return std::any_of(p.begin(), p.end(), [n](double c) { return c == 0 || c == n; });
  };
  int expected = 0;
  for (const Corners& c : host.tets)
    expected += std::all_of(c.begin(), c.end(), [&](int l) { return onFace(host.nodes.at(l)); });
  EXPECT_EQ(surface, expected);
  std::set<int> labels;
  for (int i = 0; i < surface; ++i) {
    const int label = result_->labels[i];
    ASSERT_GE(label, 1);
    ASSERT_LE(label, static_cast<int>(host.tets.size()));
    for (int corner : host.tets[label - 1]) EXPECT_TRUE(onFace(host.nodes.at(corner))) << label;
    EXPECT_EQ(result_->values[i], 0.0);
    labels.insert(label);
  }
  EXPECT_EQ(static_cast<int>(labels.size()), surface);
}

}  // namespace
