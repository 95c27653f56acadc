// The collapse run and the hand-back of its mesh through the array host: what is printed, when
// the run answers null, the passes and modes, the order and labels of what the host receives,
// and the in-place hand-back of interactive runs.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "tetcollapse_fixture.h"
#include "tetcollapse_steps.h"

namespace {

// Host table, options and result of one run over an array host; the process-wide hooks, which
// a run replaces, come back when it goes.
class RunRecords {
 public:
  explicit RunRecords(ArrayHost& a) : saved_(TetCollapseCurrentHooks()) {
    host = TetCollapseHostNew();
    options = TetCollapseOptionsNew();
    result = TetCollapseResultNew();
    a.bind(host);
  }
  ~RunRecords() {
    TetCollapseResultFree(result);
    TetCollapseOptionsFree(options);
    TetCollapseHostFree(host);
    TetCollapseCurrentHooks() = saved_;
  }
  RunRecords(const RunRecords&) = delete;
  RunRecords& operator=(const RunRecords&) = delete;
  TetCollapseMesh* run() const { return TetCollapseRun(host, options, result); }

  TetCollapseHost* host;
  TetCollapseOptions* options;
  TetCollapseResult* result;

 private:
  TetCollapseHooks saved_;
};

// A plate 4 cells thick (6 x 4 cells of 0.5 x 0.5 x 0.25, jittered) with a flange one cell
// thick along one side: merging inside the plate, brims on the flange's rim.
BoxShape flangePlate() {
  BoxShape s;
  s.nx = 8;
  s.ny = 4;
  s.nz = 4;
  s.hx = s.hy = 0.5;
  s.hz = 0.25;
  s.jitter = 0.1;
  s.seed = 3;
  s.keepCell = [](int i, int, int k) { return i < 6 || k == 0; };
  return s;
}

// The nodes (label, position) and the tetras (corner labels) of the mesh in list order, as the
// hand-back must deliver them.
struct ListOrder {
  std::vector<std::pair<int, Point3>> nodes;
  std::vector<Corners> tets;
};

ListOrder listOrder(const TetCollapseMesh* mesh) {
  ListOrder o;
  for (const TetCollapseNode* n = mesh->nodes; n; n = n->next)
    if (n->state != 4 && n->state != 5) o.nodes.push_back({n->label, pointOf(n)});
  for (const TetCollapseTetra* t = mesh->tetras; t; t = t->next)
    o.tets.push_back({t->nodes[0]->label, t->nodes[1]->label, t->nodes[2]->label,
                      t->nodes[3]->label});
  return o;
}

// Signed volume of a tetra the host received, from the positions it was handed.
double receivedVolume(const std::map<int, Point3>& at, const Corners& c) {
  return tetVolume(at.at(c[0]), at.at(c[1]), at.at(c[2]), at.at(c[3]));
}

// ---- the run ----

// A fresh host table has no callbacks: a run on it loads nothing, hands back no mesh and leaves
// the result's counts at zero. Releasing null records is harmless.
TEST(TetCollapseRecords, FreshHostLoadsNothing) {
  TetCollapseHost* host = TetCollapseHostNew();
  TetCollapseOptions* options = TetCollapseOptionsNew();
  TetCollapseResult* result = TetCollapseResultNew();
  ASSERT_TRUE(host && options && result);
  EXPECT_EQ(TetCollapseRun(host, options, result), nullptr);
  EXPECT_EQ(result->nodeCount, 0);
  EXPECT_EQ(result->tetraCount, 0);
  EXPECT_EQ(result->labels, nullptr);
  TetCollapseResultFree(result);
  TetCollapseOptionsFree(options);
  TetCollapseHostFree(host);
  TetCollapseResultFree(nullptr);
  TetCollapseOptionsFree(nullptr);
  TetCollapseHostFree(nullptr);
}

// Default options print nothing: not the run's lines, not the loading's messages, not even
// "Mesh has no tetras."; hosts without active tetras or without node labels give null with
// zero counts.
TEST(TetCollapseRun, DefaultOptionsPrintNothing) {
  struct Case {
    const char* name;
    bool inactive, noNodeExists, mesh;
  };
  const Case cases[] = {{"box", false, false, true},
                        {"all tetras inactive", true, false, false},
                        {"no node labels", false, true, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ArrayHost host = makeBox(boxCells(3, 3, 3));
    if (c.inactive) std::fill(host.active.begin(), host.active.end(), false);
    RunRecords r(host);
    if (c.noNodeExists) r.host->nodeExists = nullptr;
    testing::internal::CaptureStdout();
    TetCollapseMesh* mesh = r.run();
    if (mesh) {
      EXPECT_EQ(TetCollapseReturnMesh(mesh, r.host), 1);
    }
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(mesh != nullptr, c.mesh);
    if (!c.mesh) {
      EXPECT_EQ(r.result->nodeCount, 0);
      EXPECT_EQ(r.result->tetraCount, 0);
      EXPECT_TRUE(host.added.empty());
      EXPECT_TRUE(host.addedTets.empty());
    }
  }
  EXPECT_EQ(TetCollapseReturnMesh(nullptr, nullptr), 0);
}

TEST(TetCollapseRun, InteractiveRunWithoutTetrasSaysSo) {
  ArrayHost host = makeBox(boxCells(2, 2, 2));
  std::fill(host.active.begin(), host.active.end(), false);
  RunRecords r(host);
  r.options->interactive = 1;
  PrintCapture lines(r.options);
  EXPECT_EQ(r.run(), nullptr);
  EXPECT_EQ(lines.text, std::string(60, '-') + "\nCollapse tetra mesh\nMesh has no tetras.\n");
}

// The small mesh of two tetras (labels with a gap, a third tetra naming the missing node): the
// counts and labels of the result, and a hand-back in list order.
TEST(TetCollapseRun, ResultCountsOfASmallMesh) {
  ArrayHost host;
  host.nodes = {{1, {0, 0, 0}}, {2, {1, 0, 0}}, {4, {0, 1, 0}}, {5, {0, 0, 1}}, {6, {1, 1, 1}}};
  host.tets = {{1, 2, 4, 5}, {2, 4, 5, 6}, {1, 2, 3, 5}};
  host.active = {true, true, true};
  RunRecords r(host);
  TetCollapseMesh* mesh = r.run();
  ASSERT_NE(mesh, nullptr);
  EXPECT_EQ(r.result->nodeCount, 5);
  EXPECT_EQ(r.result->tetraCount, 2);
  EXPECT_EQ(r.result->maxNodeLabel, 6);
  EXPECT_EQ(r.result->lastTetraLabel, 3);
  const ListOrder order = listOrder(mesh);
  EXPECT_EQ(TetCollapseReturnMesh(mesh, r.host), 1);
  EXPECT_EQ(host.added, order.nodes);
  EXPECT_EQ(host.addedTets, order.tets);
  EXPECT_EQ(host.largestTet, 2);
  std::vector<std::pair<int, Point3>> added = host.added;
  std::sort(added.begin(), added.end());
  EXPECT_EQ(added, host.nodes.items());
}

// Merging and brims on the flange plate: the host receives the nodes in list order under their
// own labels (kept ones at their positions, created ones above the host's largest) and the
// tetras in list order numbered from 1; the coarse mesh has no free node, fewer nodes than the
// host, positive volumes and the host's volume.
TEST(TetCollapseRun, HandBackInListOrderUnderTheNodesOwnLabels) {
  const BoxShape shape = flangePlate();
  ArrayHost host = makeBox(shape);
  const ArrayHost original = host;
  const int hostMax = host.nodes.largest();
  RunRecords r(host);
  TetCollapseMesh* mesh = r.run();
  ASSERT_NE(mesh, nullptr);
  for (const std::string& f : meshFaults(mesh)) ADD_FAILURE() << f;
  const ListOrder order = listOrder(mesh);
  ASSERT_EQ(TetCollapseReturnMesh(mesh, r.host), 1);

  EXPECT_EQ(host.added, order.nodes);
  EXPECT_EQ(host.addedTets, order.tets);
  EXPECT_EQ(static_cast<int>(host.addedTets.size()), r.result->tetraCount);
  EXPECT_EQ(host.largestTet, r.result->tetraCount);  // numbered 1, 2, ... after a reset to 0
  EXPECT_EQ(static_cast<int>(host.added.size()), r.result->nodeCount);

  std::map<int, Point3> at;
  int created = 0, kept = 0, largest = 0;
  for (const auto& [label, p] : host.added) {
    EXPECT_TRUE(at.emplace(label, p).second) << "node " << label << " handed back twice";
    largest = std::max(largest, label);
    if (label > hostMax) {
      ++created;
    } else {
      ++kept;
      ASSERT_TRUE(original.nodes.count(label)) << label;
      EXPECT_EQ(p, original.nodes.at(label)) << "node " << label;
    }
  }
  EXPECT_GT(created, 0);
  EXPECT_LT(kept, original.nodes.size());
  EXPECT_EQ(r.result->maxNodeLabel, largest);

  std::set<int> used;
  double volume = 0;
  for (const Corners& c : host.addedTets) {
    const double v = receivedVolume(at, c);
    EXPECT_GT(v, 0);
    volume += v;
    used.insert(c.begin(), c.end());
  }
  EXPECT_EQ(used.size(), at.size());  // every node handed back has a tetra
  const double want = hostVolume(original);
  EXPECT_NEAR(volume, want, 1e-12 * want);
}

// Mode 2 merges; any other mode runs no merging pass but still treats the brims.
TEST(TetCollapseRun, OnlyModeTwoMergesBrimsAlways) {
  const ArrayHost original = makeBox(flangePlate());
  const int hostMax = original.nodes.largest();
  for (int mode : {2, 3}) {
    SCOPED_TRACE(mode);
    ArrayHost host = original;
    RunRecords r(host);
    r.options->mode = mode;
    TetCollapseMesh* mesh = r.run();
    ASSERT_NE(mesh, nullptr);
    TetCollapseReturnMesh(mesh, r.host);
    int created = 0, kept = 0;
    for (const auto& [label, p] : host.added) (label > hostMax ? created : kept) += 1;
    EXPECT_GT(created, 0);
    if (mode == 2)
      EXPECT_LT(kept, original.nodes.size());
    else
      EXPECT_EQ(kept, original.nodes.size());
  }
}

// A cube of 12 x 12 x 24 cells of 1 x 1 x 0.8 still merges in its eleventh pass; the run stops
// after ten: its mesh is the one of ten passes followed by the run's remaining steps.
TEST(TetCollapseRun, TenthPassEndsTheMerging) {
  BoxShape shape;
  shape.nx = shape.ny = 12;
  shape.nz = 24;
  shape.hz = 0.8;
  ArrayHost host = makeBox(shape);
  std::string tenPasses;
  {
    LoadedMesh m(host);
    m.classify();
    for (int pass = 1; pass <= 10; ++pass)
      ASSERT_GT(TetCollapseMergeInternalNodes(m.mesh(), 0), 0) << "pass " << pass;
    TetCollapseRemoveOrphanNodes(m.mesh());
    TetCollapseAspectStatistics(m.mesh());
    TetCollapseTreatBrims(m.mesh());
    tenPasses = dumpMesh(m.mesh());
    EXPECT_GT(TetCollapseMergeInternalNodes(m.mesh(), 0), 0) << "pass 11";
  }
  RunRecords r(host);
  TetCollapseMesh* mesh = r.run();
  ASSERT_NE(mesh, nullptr);
  EXPECT_EQ(dumpMesh(mesh), tenPasses);
  TetCollapseReturnMesh(mesh, r.host);
}

// The interactive run prints its steps, runs the checks and hands the mesh back in place: the
// host's loaded nodes are moved, the created ones added, and the tetras are those (in the same
// order) that the plain hand-back gives; the run answers null.
TEST(TetCollapseRun, InteractiveRunHandsBackInPlace) {
  const ArrayHost original = makeBox(flangePlate());
  const int hostMax = original.nodes.largest();
  ArrayHost plain = original;
  {
    RunRecords r(plain);
    TetCollapseMesh* mesh = r.run();
    ASSERT_NE(mesh, nullptr);
    TetCollapseReturnMesh(mesh, r.host);
  }

  ArrayHost host = original;
  RunRecords r(host);
  r.host->updateNode = [](TetCollapseHost* h, int label, double x, double y, double z) {
    ArrayHost::of(h).updated[label] = {x, y, z};
  };
  r.options->interactive = 1;
  PrintCapture lines(r.options);
  EXPECT_EQ(r.run(), nullptr);
  for (const char* line : {"Collapse tetra mesh\n", "Merged internal nodes = ",
                           "Created nodes on brims: ", "Min/Max interfacial angle: "})
    EXPECT_NE(lines.text.find(line), std::string::npos) << line << "\n" << lines.text;
  EXPECT_EQ(lines.text.find("Tetra mesh returned"), std::string::npos);

  EXPECT_EQ(host.addedTets, plain.addedTets);
  std::map<int, Point3> want(plain.added.begin(), plain.added.end());
  std::map<int, Point3> got;
  for (const auto& [label, p] : host.updated) {
    EXPECT_LE(label, hostMax);
    EXPECT_EQ(p, original.nodes.at(label)) << "node " << label;
    got[label] = p;
  }
  EXPECT_FALSE(host.added.empty());
  for (const auto& [label, p] : host.added) {
    EXPECT_GT(label, hostMax);
    got[label] = p;
  }
  EXPECT_EQ(got, want);
  EXPECT_EQ(r.result->tetraCount, static_cast<int>(host.addedTets.size()));
  EXPECT_EQ(r.host->cleanMesh, 0);  // the one-cell flange has thin walls
}

}  // namespace
