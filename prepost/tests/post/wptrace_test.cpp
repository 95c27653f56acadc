// Optical stress traces: the combination rule, the label index, and a whole post-processing run
// of a plate with interface results written by the results-database calls; the output database
// is read back byte by byte (rltbytes.h).
#include "post/wptrace.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "prepost/wpglobals.h"
#include "prepost/wpjobfiles.h"
#include "prepost/wppost.h"
#include "rltbytes.h"
#include "rltdb/rltdbcalls.h"
#include "testsupport/tempdir.h"
#include "wpgenstudy.h"
#include "wplistingfixture.h"
#include "wpmsg.h"

namespace {

using Tensor = std::array<double, 6>;  // xx, yy, zz, xy, yz, xz

TEST(WpTrace, AccumulateScaledStress) {
  struct Case {
    std::array<float, 6> target, change;
    double a, b;
    std::array<float, 6> want;
  };
  const Case cases[] = {
      {{1, 2, 3, 4, 5, 6}, {1, 1, 1, 1, 1, 1}, 2.0, 0.0, {3, 4, 5, 6, 7, 8}},
      // b times the change's trace goes to the three normal components only.
      {{0, 0, 0, 0, 0, 0}, {1, 2, 3, -1, 0.5, 0}, 0.0, 0.5, {3, 3, 3, 0, 0, 0}},
      {{1, 0, 0, 0, 0, 0}, {2, -1, 1, 4, 0, -2}, 0.5, 2.0, {6, 3.5, 4.5, 2, 0, -1}},
  };
  for (const Case& c : cases) {
    std::array<float, 6> t = c.target;
    accumulate_scaled_stress(t.data(), c.change.data(), c.a, c.b);
    for (int k = 0; k < 6; ++k) EXPECT_FLOAT_EQ(t[k], c.want[k]) << k;
  }
}

TEST(WpTrace, LabelIndexGivesTheFirstPosition) {
  const int32_t labels[] = {7, 3, 9, 3, -4};
  const WpLabelIndex index(labels, 5);
  EXPECT_EQ(find_label_index(index, 7), 0);
  EXPECT_EQ(find_label_index(index, 3), 1);
  EXPECT_EQ(find_label_index(index, 9), 2);
  EXPECT_EQ(find_label_index(index, -4), 4);
  EXPECT_EQ(find_label_index(index, 8), -1);
  EXPECT_EQ(find_label_index(WpLabelIndex(nullptr, 0), 7), -1);
}

// A plate of 10 x 10 x 2 mm in 4 x 4 x 1 cells: 50 nodes, 96 tetrahedra.
constexpr int kA = 4, kB = 4;
constexpr double kThickness = 0.002;
constexpr int kNodes = (kA + 1) * (kB + 1) * 2;
constexpr int kTets = 6 * kA * kB;
int nodeLabel(int i, int j, int k) { return 1 + i + (kA + 1) * (j + (kB + 1) * k); }

// Stress-optical coefficients of the generator's part material (item 1750 times 1e-12).
constexpr double kC1 = 2500.0e-12, kC2 = 4000.0e-12;
// Engine stress as listed (MPa, columns xx, yy, zz, xy, yz, xz), the interface stress (Pa) and
// the interface optical tensor.
constexpr Tensor kListed = {1.5, -0.25, 2.0, 0.75, 0.5, -1.25};
constexpr Tensor kInterfaceStress = {1.0e6, 0.5e6, 1.5e6, 0.25e6, 0.0, 2.0e5};
constexpr Tensor kOptical = {1.0e-3, 2.0e-3, -5.0e-4, 4.0e-4, 1.0e-4, -2.0e-4};

// The combined tensor, computed here from the rule: optical + C1 change + C2 trace on normals.
Tensor combined(const Tensor& optical) {
  Tensor change{}, t = optical;
  for (int k = 0; k < 6; ++k) change[k] = kListed[k] * 1e6 - kInterfaceStress[k];
  const double trace = change[0] + change[1] + change[2];
  for (int k = 0; k < 6; ++k) t[k] += kC1 * change[k];
  for (int k = 0; k < 3; ++k) t[k] += kC2 * trace;
  return t;
}

class WpTraceRun : public testing::Test {
 protected:
  void SetUp() override {
    wpGlobalsReset();
    const std::string study = studies_.generate(
        "plate.udm", "--plate 0.01 0.01 0.002 --cells 4 4 1 --clamp zmin --force zmax 0 0 -1");
    wpGlobalsReset();
    wpSetName(wpGlobals.studyFile, study.c_str());
    wpSetName(wpGlobals.outputBase, (dir_ / "job").string().c_str());
    wpSetName(wpGlobals.interfaceName, (dir_ / "iface").string().c_str());
    wpGlobals.interfaceResults = 1;
    make_job_file_names();
    wpGlobals.elementOrder = 1;
    wpGlobals.interfacePresent = 1;
    writeListing();
  }
  void TearDown() override {
    wpMessagesReset();
    wpGlobalsReset();
  }

  // A linear run whose stress tables list the tetrahedra from the last to the first, every
  // Gauss point with the same stresses.
  static void writeListing() {
    wplisting::Listing l;
    l.structure(kNodes, kTets, 1, kNodes).group(1, "CURVED 3-D SOLID", kTets);
    std::vector<int> nodes;
    std::vector<wplisting::Row> rows;
    for (int n = 1; n <= kNodes; ++n) {
      nodes.push_back(n);
      rows.push_back({0.001 * n, 0.0, -0.002 * n, 0.0, 0.0, 0.0});
    }
    l.linearTitle().loadCase("LOADS").step(1, 1.0).joints(nodes, rows);
    std::vector<int> tets;
    std::vector<std::array<wplisting::Point, 4>> points;
    const wplisting::Point p = {kListed[0], kListed[1], kListed[2],
                                kListed[3], kListed[4], kListed[5]};
    for (int t = kTets; t >= 1; --t) {
      tets.push_back(t);
      points.push_back({p, p, p, p});
    }
    l.solidStresses(1, tets, points).end().save(wpGlobals.engineOutputFile);
  }
  // The interface results: 1302 for every tetrahedron but the first and for a label the model
  // does not have; 1303 (unless left out) for every tetrahedron.
  static void writeInterface(bool withStress) {
    CRltDatabase* db = RltDbOpen(wpGlobals.interfaceResultsFile, 1);
    ASSERT_NE(db, nullptr);
    std::vector<int> ids;
    std::vector<float> optical;
    for (int t = 2; t <= kTets + 1; ++t) {
      ids.push_back(t == kTets + 1 ? 999 : t);
      for (double v : kOptical) optical.push_back(static_cast<float>(v));
    }
    const int block = RltDbWriteIdBlock(db, 0, static_cast<int>(ids.size()), ids.data());
    ASSERT_GT(block, 0);
    ASSERT_GT(RltDbWriteEldt(db, kRltOpticalTensor, 0, 0, nullptr,
                             static_cast<int>(optical.size()), optical.data(), block, 0),
              0);
    if (withStress) {
      std::vector<int> all;
      std::vector<float> stress;
      for (int t = 1; t <= kTets; ++t) {
        all.push_back(t);
        for (double v : kInterfaceStress) stress.push_back(static_cast<float>(v));
      }
      const int allBlock = RltDbWriteIdBlock(db, 0, kTets, all.data());
      ASSERT_GT(RltDbWriteEldt(db, kRltInterfaceStress, 0, 0, nullptr,
                               static_cast<int>(stress.size()), stress.data(), allBlock, 0),
                0);
    }
    RltDbClose(db);
  }

  const testsupport::TempDir tmp_{"wptrace_"};
  const std::filesystem::path dir_ = tmp_.path();
  WpGeneratedStudies studies_{"wptrace_studies"};
};

// Nodal values of one trace data set by node label, with the labels of its ID block.
std::map<int, float> nodalValues(rltbytes::File& f, int resultId, std::vector<int>* ids) {
  std::map<int, float> v;
  for (const rltbytes::Entry& e : f.entries) {
    if (e.resultId != resultId) continue;
    EXPECT_EQ(e.kind, 2);
    const rltbytes::MeshBlock b = f.meshBlock(e);
    *ids = f.idBlock(*f.byBlock(b.idBlock));
    EXPECT_EQ(b.values.size(), ids->size());
    for (size_t k = 0; k < ids->size() && k < b.values.size(); ++k) v[(*ids)[k]] = b.values[k];
  }
  return v;
}

TEST_F(WpTraceRun, CombinedTensorAndBothViews) {
  writeInterface(true);
  wpRawMessages();
  testing::internal::CaptureStdout();
  run_post_processing();
  std::fflush(stdout);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(out.find("1763\n"), std::string::npos) << out;

  rltbytes::File f(rltbytes::load((dir_ / "job.ow4").string()));
  ASSERT_TRUE(f.ok);
  std::vector<int> order;
  for (const rltbytes::Entry& e : f.entries)
    if (e.kind != 0) order.push_back(e.resultId);
  EXPECT_EQ(order, (std::vector<int>{6520, 6160, 6235, 6185, 6236, 6186}));

  // 6160: six values per element, in the order of the listing's stress tables.
  const rltbytes::Entry* eldt = nullptr;
  for (const rltbytes::Entry& e : f.entries)
    if (e.resultId == kRltCombinedOptical) eldt = &e;
  ASSERT_NE(eldt, nullptr);
  EXPECT_EQ(eldt->kind, 3);
  const rltbytes::MeshBlock b = f.meshBlock(*eldt);
  const std::vector<int> elements = f.idBlock(*f.byBlock(b.idBlock));
  ASSERT_EQ(elements.size(), static_cast<size_t>(kTets));
  ASSERT_EQ(b.values.size(), 6u * kTets);
  const Tensor full = combined(kOptical);
  const Tensor bare = combined({});  // tetrahedron 1 is not in 1302
  for (int i = 0; i < kTets; ++i) {
    EXPECT_EQ(elements[i], kTets - i);
    const Tensor& want = elements[i] == 1 ? bare : full;
    for (int k = 0; k < 6; ++k)
      EXPECT_NEAR(b.values[6 * i + k], want[k], 1e-6 * std::fabs(want[k]) + 1e-12) << i << k;
  }

  // The in-plane principal difference of the tensor integrated through the thickness, at the
  // nodes inside the entry face away from tetrahedron 1 (it lies in the cell at the origin).
  const double difference =
      kThickness * std::sqrt((full[0] - full[1]) * (full[0] - full[1]) + 4 * full[3] * full[3]);
  const double phase = 6.2831852 * difference / 5.461e-7;
  struct View {
    int difference, phase, k;
  };
  for (const View v : {View{6235, 6185, 0}, View{6236, 6186, 1}}) {
    SCOPED_TRACE(v.difference);
    std::vector<int> ids, phaseIds;
    const std::map<int, float> d = nodalValues(f, v.difference, &ids);
    const std::map<int, float> p = nodalValues(f, v.phase, &phaseIds);
    EXPECT_EQ(ids, phaseIds);
    ASSERT_FALSE(ids.empty());
    EXPECT_EQ(d.count(0), 0u);  // no closing entry of label 0
    for (int j = 1; j < kB; ++j)
      for (int i = 1; i < kA; ++i) {
        if (i == 1 && j == 1) continue;
        const int n = nodeLabel(i, j, v.k);
        ASSERT_TRUE(d.count(n)) << n;
        EXPECT_NEAR(d.at(n), difference, 1e-5 * difference) << n;
        EXPECT_NEAR(p.at(n), phase, 1e-5 * phase) << n;
      }
  }
}

using WpTraceRunDeath = WpTraceRun;

TEST_F(WpTraceRunDeath, MissingInterfaceStressEndsTheRun) {
  testing::FLAGS_gtest_death_test_style = "threadsafe";
  writeInterface(false);
  EXPECT_EXIT(
      {
        wpRawMessagesToStderr();
        run_post_processing();
      },
      testing::ExitedWithCode(1), "1763\n1\n[^\n]*job_k\\.out\n");
}

}  // namespace
