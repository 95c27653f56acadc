// The coarse-mesh post-processing ("-cos") on generated studies, hand-made engine listings and
// interface results: the joint table read into the coarse mesh, the data set 6250 of ".ow3"
// (read back byte by byte, rltbytes.h) on boxes two cells thick, which the collapse hands back
// unchanged (no layer to merge and no brim), the best fit of a free study, the extremes and the
// failures that end the run.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "model/wpmesh.h"
#include "post/wpcoarse.h"
#include "prepost/wpglobals.h"
#include "prepost/wpjobfiles.h"
#include "post/wplisting.h"
#include "prepost/wppost.h"
#include "prepost/wptetorder.h"
#include "rltbytes.h"
#include "rltdb/rltdbcalls.h"
#include "wpboxes.h"
#include "wpgridmesh.h"
#include "wplistingfixture.h"
#include "wpmsg.h"
#include "wppostfix.h"

namespace {

using wplisting::Listing;
using wplisting::Row;
using Vec = std::array<double, 3>;

// The generated 2 x 2 x 2-cell box of 0.01 m: 27 nodes, 48 tetrahedra; node (i, j, k) has
// label 1 + i + 3 (j + 3 k).
constexpr int kNodes = 27;
constexpr int kTets = 48;
constexpr const char* kClamped = "--cells 2 2 2 --clamp zmin --force zmax 0 0 -10";
constexpr const char* kFree = "--cells 2 2 2 --force zmax 0 0 -10";

// The node positions of a generated box of 0.01 m in nx x ny x nz cells: node (i, j, k) has
// label 1 + i + (nx + 1) (j + (ny + 1) k).
struct BoxGrid {
  int nx = 2, ny = 2, nz = 2;
  int nodes() const { return (nx + 1) * (ny + 1) * (nz + 1); }
  Vec node(int label) const {
    const int n = label - 1;
    return {0.01 / nx * (n % (nx + 1)), 0.01 / ny * ((n / (nx + 1)) % (ny + 1)),
            0.01 / nz * (n / ((nx + 1) * (ny + 1)))};
  }
};

std::vector<int> labelsUpTo(int n) {
  std::vector<int> v;
  for (int i = 1; i <= n; ++i) v.push_back(i);
  return v;
}

// Distinct rows (mm) for labels 1..n.
std::vector<Row> rowsFor(int n) {
  std::vector<Row> rows;
  for (int i = 0; i < n; ++i)
    rows.push_back({0.01 * (i + 1), -0.02 * (i + 0.5), 0.003 - 0.001 * i, 1e-4 * i, 0.0, 0.0});
  return rows;
}

float metres(double mm) {
  return static_cast<float>(mm) / 1000.0f;
}

class WpPostCos : public WpPostJobTest {
 protected:
  void TearDown() override {
    free_model(coarse_);
    WpPostJobTest::TearDown();
  }
  // A "-cos" job on a generated study with interface results "iface.lsp".
  void cosJob(const std::string& args, int order = 1) {
    job(args, order);
    wpSetName(wpGlobals.interfaceName, (dir_ / "iface").string().c_str());
    wpGlobals.interfaceResults = 1;
    make_job_file_names();
    wpGlobals.coarseMesh = 1;
  }
  // The part shrinkage of every node (1 %) as interface results.
  static void interfaceResults(int nodes) {
    CRltDatabase* db = RltDbOpen(wpGlobals.interfaceResultsFile, 1);
    ASSERT_NE(db, nullptr);
    const std::vector<int> labels = labelsUpTo(nodes);
    const std::vector<float> values(static_cast<size_t>(nodes), 1.0f);
    const int id = RltDbWriteIdBlock(db, 0, nodes, labels.data());
    ASSERT_GT(id, 0);
    ASSERT_GT(RltDbWriteNddt(db, 1621, 0, 0, nullptr, nodes, values.data(), id, 0), 0);
    RltDbClose(db);
  }
  // A linear static listing of nsn nodes (largest node number nsnmax) with the given rows.
  static void listing(int nsn, int nsnmax, const std::vector<int>& labels,
                      const std::vector<Row>& rows) {
    Listing l;
    l.structure(nsn, kTets, 1, nsnmax).group(1, "CURVED 3-D SOLID", kTets);
    l.linearTitle().loadCase("LOADS").step(1, 1.0).joints(labels, rows).end();
    l.save(wpGlobals.engineOutputFile);
  }
  // The one nodal data set 6250 of ".ow3" and its node labels.
  struct DataSet {
    std::vector<int> labels;
    std::vector<float> values;
  };
  DataSet coarseResults() const {
    rltbytes::File f(rltbytes::load((dir_ / "job.ow3").string()));
    EXPECT_TRUE(f.ok);
    EXPECT_EQ(f.entries.size(), 2u);
    DataSet d;
    for (const rltbytes::Entry& e : f.entries) {
      if (e.kind != 2) continue;
      EXPECT_EQ(e.resultId, 6250);
      const rltbytes::MeshBlock b = f.meshBlock(e);
      EXPECT_TRUE(b.indp.empty());
      EXPECT_EQ(b.extra, 0);
      const rltbytes::Entry* id = f.byBlock(b.idBlock);
      if (!id) {
        ADD_FAILURE() << "no node ID block";
        return d;
      }
      EXPECT_EQ(id->kind, 0);
      d.labels = f.idBlock(*id);
      d.values = b.values;
    }
    EXPECT_EQ(d.values.size(), 3 * d.labels.size());
    return d;
  }

  wpMesh* coarse_ = nullptr;
};

TEST_F(WpPostCos, JointTableIntoCornersAndMidSideNodes) {
  // One cell of six tetrahedra made 10-node: 8 corners (M = 8) and 19 sides.
  GridModel g;
  g.add(GridBody{});
  coarse_ = g.build();
  wpTestConnect(coarse_);
  wpRawMessages();
  testing::internal::CaptureStdout();
  convert_all_tet10(coarse_, 0);
  testing::internal::GetCapturedStdout();
  ASSERT_EQ(coarse_->sideCount, 19);
  const std::string path = (dir_ / "coarse_k.out").string();
  // Corners, mid-side nodes 9 .. 27, a label past the sides, then a row that is not read.
  std::vector<int> labels = labelsUpTo(27);
  labels.push_back(40);
  labels.push_back(5);
  std::vector<Row> rows = rowsFor(29);
  // The analysed model's largest node label decides which rows can be coarse nodes or sides;
  // a side without a row takes the mean of its corners.
  struct Case {
    const char* name;
    int nodeCount, maxNode, modelMaxNode;
    int read;  // rows taken as nodes or sides
  };
  const Case cases[] = {{"row count", 28, 50, 1000, 28},
                        {"largest node number", 40, 8, 1000, 8},
                        {"analysed model of the corners", 28, 50, 8, 8}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (int32_t i = 0; i < coarse_->sideCount; ++i)
      std::fill(coarse_->sideAddress[i]->disp, coarse_->sideAddress[i]->disp + 3, 0.0f);
    Listing().linearTitle().joints(labels, rows).end().save(path);
    WpListingFile l;
    ASSERT_TRUE(wpListingOpen(l, path.c_str()));
    read_coarse_displacements(coarse_, l, c.maxNode, c.nodeCount, c.modelMaxNode);
    wpListingClose(l);
    for (int label = 1; label <= 8; ++label) {
      const iNodeP* n = coarse_->nodes[label - 1];
      EXPECT_EQ(n->mark, 1) << label;
      for (int a = 0; a < 3; ++a) EXPECT_EQ(n->disp[a], metres(rows[label - 1][a])) << label;
    }
    for (int s = 0; s < 19; ++s) {
      const iSideP* side = coarse_->sideAddress[s];
      EXPECT_EQ(side->midLabel, 9 + s);
      for (int a = 0; a < 3; ++a) {
        const float mean = 0.5f * (metres(rows[side->node1->label - 1][a]) +
                                   metres(rows[side->node2->label - 1][a]));
        const float want = 8 + s < c.read ? metres(rows[8 + s][a]) : mean;
        EXPECT_EQ(side->disp[a], want) << "side " << s;
      }
    }
  }
  // A table that ends before its row count and before the largest node number.
  Listing().linearTitle().joints(labelsUpTo(3), rowsFor(3)).end().save(path);
  testing::FLAGS_gtest_death_test_style = "threadsafe";
  EXPECT_EXIT(
      {
        wpRawMessagesToStderr();
        WpListingFile l;
        wpListingOpen(l, path.c_str());
        read_coarse_displacements(coarse_, l, 27, 27, 1000);
      },
      testing::ExitedWithCode(1),
      "200400\n2\n[^\n]*coarse_k\\.out\n[^\n]*the joint table ends after 3 of its 27 rows");
}

TEST_F(WpPostCos, ClampedStudyWritesTheListedDisplacements) {
  for (int order : {1, 2}) {
    SCOPED_TRACE(order);
    cosJob(kClamped, order);
    interfaceResults(kNodes);
    // A 10-node listing has mid-side nodes after the corners; they are the coarse mesh's.
    const int nsn = order == 1 ? kNodes : kNodes + 30;
    const std::vector<Row> rows = rowsFor(nsn);
    listing(nsn, nsn, labelsUpTo(nsn), rows);
    const std::string out = run();
    EXPECT_NE(out.find("200325\n0\n0\n"), std::string::npos) << out;
    EXPECT_NE(out.find("200320\n0\n0\n"), std::string::npos);
    // The study's constraints: no best fit and no extremes.
    EXPECT_EQ(out.find("201030\n"), std::string::npos);
    EXPECT_EQ(out.find("200400\n"), std::string::npos) << out;
    EXPECT_FALSE(std::filesystem::exists(dir_ / "job.ow4"));
    const DataSet d = coarseResults();
    ASSERT_EQ(d.labels, labelsUpTo(kNodes));
    for (int k = 0; k < kNodes; ++k)
      for (int a = 0; a < 3; ++a)
        EXPECT_FLOAT_EQ(d.values[3 * k + a], metres(rows[k][a])) << "node " << k + 1;
  }
}

TEST_F(WpPostCos, NodesOfCornersWithoutDisplacementAreLeftOut) {
  cosJob(kClamped);
  interfaceResults(kNodes);
  // The table ends at node 26: node 27 has no displacement, so no tetrahedron at it maps.
  const std::vector<Row> rows = rowsFor(kNodes);
  listing(kNodes, kNodes - 1, labelsUpTo(kNodes), rows);
  run();
  const DataSet d = coarseResults();
  ASSERT_FALSE(d.labels.empty());
  EXPECT_LT(d.labels.size(), static_cast<size_t>(kNodes));
  EXPECT_EQ(std::count(d.labels.begin(), d.labels.end(), kNodes), 0);
  for (size_t k = 0; k < d.labels.size(); ++k)
    for (int a = 0; a < 3; ++a)
      EXPECT_FLOAT_EQ(d.values[3 * k + a], metres(rows[d.labels[k] - 1][a]));
}

// Listing rows (mm) of the box's nodes: a stretch of `strain` in x about the box centre, then a
// turn of 0.05 rad about (1, 1, 2) through the origin and a shift. The stretch of each node
// (m) goes to `stretch`.
std::vector<Row> movedBox(double strain, std::vector<double>& stretch, BoxGrid box = {}) {
  const double angle = 0.05;
  const Vec axis = {1 / std::sqrt(6.0), 1 / std::sqrt(6.0), 2 / std::sqrt(6.0)};
  const Vec centre = {0.005, 0.005, 0.005};
  const Vec shift = {2e-4, -1e-4, 5e-4};
  std::vector<Row> rows;
  stretch.clear();
  for (int label = 1; label <= box.nodes(); ++label) {
    const Vec p = box.node(label);
    const double e = strain * (p[0] - centre[0]);
    const Vec q = {p[0] + e, p[1], p[2]};
    // Rodrigues: q cos + (axis x q) sin + axis (axis . q)(1 - cos).
    const double c = std::cos(angle), s = std::sin(angle);
    const double dot = axis[0] * q[0] + axis[1] * q[1] + axis[2] * q[2];
    const Vec x = {axis[1] * q[2] - axis[2] * q[1], axis[2] * q[0] - axis[0] * q[2],
                   axis[0] * q[1] - axis[1] * q[0]};
    Row r{};
    for (int a = 0; a < 3; ++a)
      r[a] = 1000.0 * (q[a] * c + x[a] * s + axis[a] * dot * (1 - c) + shift[a] - p[a]);
    rows.push_back(r);
    stretch.push_back(e);
  }
  return rows;
}

TEST_F(WpPostCos, FreeStudyLosesItsRigidMotion) {
  cosJob(kFree);
  interfaceResults(kNodes);
  // The fit stops at a step below 1e-4 rad, which it does not apply; for this turn the steps
  // are 0.05, about 1e-3, then far below.
  std::vector<double> stretch;
  const std::vector<Row> rows = movedBox(1e-3, stretch);
  listing(kNodes, kNodes, labelsUpTo(kNodes), rows);
  const std::string out = run();
  const DataSet d = coarseResults();
  ASSERT_EQ(d.labels, labelsUpTo(kNodes));
  // The box's nodes are symmetric about its centre, so the stretch carries no rotation and is
  // what remains.
  for (int k = 0; k < kNodes; ++k) {
    EXPECT_NEAR(d.values[3 * k], stretch[k], 2e-8) << "node " << k + 1;
    EXPECT_NEAR(d.values[3 * k + 1], 0.0, 2e-8) << "node " << k + 1;
    EXPECT_NEAR(d.values[3 * k + 2], 0.0, 2e-8) << "node " << k + 1;
  }
  // The extremes of what was written, in mm, from value 0 and label 0; a new minimum is not
  // also a maximum.
  const char* names[3] = {"Trans-X", "Trans-Y", "Trans-Z"};
  std::string want = "201030\n0\n0\n";
  for (int a = 0; a < 3; ++a) {
    float lo = 0, hi = 0;
    int loAt = 0, hiAt = 0;
    for (int k = 0; k < kNodes; ++k) {
      const float v = d.values[3 * k + a];
      if (v < lo) {
        lo = v;
        loAt = k + 1;
      } else if (v > hi) {
        hi = v;
        hiAt = k + 1;
      }
    }
    char line[200];
    std::snprintf(line, sizeof line, "201040\n1\n%s\n4\n%d\n%.8g\n%d\n%.8g\n", names[a], loAt,
                  static_cast<double>(lo * 1000.0f), hiAt, static_cast<double>(hi * 1000.0f));
    want += line;
  }
  want += "201045\n0\n0\n";
  EXPECT_NE(out.find(want), std::string::npos) << out << "\nwanted\n" << want;
}

TEST_F(WpPostCos, StudyWithAnInsertLosesItsRigidMotion) {
  // The bodies come from the automatic constraints through the part's and the insert's
  // boundary meshes (4 x 4 x 2 cells: 192 tetrahedra, the 12 of one corner column an insert),
  // and the coarse states region by region. A rigid motion of the whole model is removed from
  // every body, however the nodes are split into bodies.
  const BoxGrid box{4, 4, 2};
  cosJob("--cells 4 4 2 --insert 0 0.0025 0 0.0025 0 0.01 --force zmax 0 0 -10");
  interfaceResults(box.nodes());
  std::vector<double> stretch;
  listing(box.nodes(), box.nodes(), labelsUpTo(box.nodes()), movedBox(0.0, stretch, box));
  const std::string out = run();
  EXPECT_NE(out.find("201030\n"), std::string::npos) << out;
  EXPECT_EQ(out.find("cavity"), std::string::npos) << out;
  const DataSet d = coarseResults();
  ASSERT_EQ(d.labels, labelsUpTo(box.nodes()));
  for (int k = 0; k < box.nodes(); ++k)
    for (int a = 0; a < 3; ++a) EXPECT_NEAR(d.values[3 * k + a], 0.0, 2e-8) << "node " << k + 1;
}

TEST_F(WpPostCos, ExtremesStartFromZeroAtLabelZero) {
  // Without the best fit the listed values are written: x all positive, y all negative, z from
  // +0.003 mm at node 1 down to -0.023 mm at node 27.
  cosJob(kFree);
  wpGlobals.bestFit = 0;
  interfaceResults(kNodes);
  const std::vector<Row> rows = rowsFor(kNodes);
  listing(kNodes, kNodes, labelsUpTo(kNodes), rows);
  const std::string out = run();
  const DataSet d = coarseResults();
  ASSERT_EQ(d.labels, labelsUpTo(kNodes));
  for (int k = 0; k < kNodes; ++k)
    for (int a = 0; a < 3; ++a) EXPECT_FLOAT_EQ(d.values[3 * k + a], metres(rows[k][a]));
  auto mm = [](double v) { return static_cast<double>(metres(v) * 1000.0f); };
  struct Want {
    const char* name;
    int loAt;
    double lo;
    int hiAt;
    double hi;
  };
  const int last = kNodes - 1;
  const Want want[3] = {{"Trans-X", 0, 0.0, kNodes, mm(rows[last][0])},
                        {"Trans-Y", kNodes, mm(rows[last][1]), 0, 0.0},
                        {"Trans-Z", kNodes, mm(rows[last][2]), 1, mm(rows[0][2])}};
  std::string text = "201030\n0\n0\n";
  for (const Want& w : want) {
    char line[200];
    std::snprintf(line, sizeof line, "201040\n1\n%s\n4\n%d\n%.8g\n%d\n%.8g\n", w.name, w.loAt,
                  w.lo, w.hiAt, w.hi);
    text += line;
  }
  text += "201045\n0\n0\n";
  EXPECT_NE(out.find(text), std::string::npos) << out << "\nwanted\n" << text;
}

TEST_F(WpPostCos, WithoutInterfaceResultsTheRunEnds) {
  // The shrinkage of the moulding analysis decides which nodes take part.
  cosJob(kClamped);
  listing(kNodes, kNodes, labelsUpTo(kNodes), rowsFor(kNodes));
  expectFailure(200820, "2\n[^\n]*iface\\.lsp\n");
  EXPECT_FALSE(std::filesystem::exists(dir_ / "job.ow3"));
}

TEST_F(WpPostCos, AFullDiskLeavesTheEarlierDatabase) {
  cosJob(kClamped);
  interfaceResults(kNodes);
  listing(kNodes, kNodes, labelsUpTo(kNodes), rowsFor(kNodes));
  expectFullDisk(dir_ / "job.ow3", 1024);
}

}  // namespace
