// The post-processing driver on generated studies and engine listings of every analysis kind;
// the results database it writes is read back byte by byte (rltbytes.h), not by its own reader.
#include "prepost/wppost.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "prepost/wpglobals.h"
#include "prepost/wpjobfiles.h"
#include "rltbytes.h"
#include "wplistingfixture.h"
#include "wpmsg.h"
#include "wppostfix.h"

namespace {

using wplisting::Listing;
using wplisting::Row;

// A 2 x 2 x 1-cell box: 18 nodes, 24 tetrahedra.
constexpr const char* kBox = "--cells 2 2 1 --clamp zmin --force zmax 0 0 -10";
constexpr int kNodes = 18;
constexpr int kTets = 24;

std::vector<int> labelsUpTo(int n) {
  std::vector<int> v;
  for (int i = 1; i <= n; ++i) v.push_back(i);
  return v;
}

// The joint rows of result r (mm, or mode-shape units): distinct in every row and result.
std::vector<Row> rowsOf(int r, int n) {
  std::vector<Row> rows;
  for (int i = 0; i < n; ++i)
    rows.push_back({0.01 * (r + 1) * (i + 1), -0.02 * (i + 0.5), 0.003 * (r + 1) - 0.001 * i,
                    1e-4 * i, 0.0, -1e-4 * r});
  return rows;
}

class WpPost : public WpPostJobTest {
 protected:
  // The listing of a linear static run over `nsn` nodes, of which the table lists `rows`.
  static Listing linear(int nsn, const std::vector<Row>& rows) {
    Listing l;
    l.structure(nsn, kTets, 1, nsn).group(1, "CURVED 3-D SOLID", kTets);
    l.linearTitle().loadCase("LOADS").step(1, 1.0).joints(labelsUpTo(nsn), rows);
    return l;
  }
  rltbytes::File database() const {
    return rltbytes::File(rltbytes::load((dir_ / "job.ow4").string()));
  }
};

// The blocks of one result in file order.
std::vector<rltbytes::MeshBlock> blocksOf(rltbytes::File& f, int resultId) {
  std::vector<rltbytes::MeshBlock> v;
  for (const rltbytes::Entry& e : f.entries)
    if (e.resultId == resultId && e.kind == 2) v.push_back(f.meshBlock(e));
  return v;
}

// Checks a nodal data set: the node ID block lists 1..n and the values are the listed rows
// times `scale` (three per node).
void expectNodal(rltbytes::File& f, const rltbytes::MeshBlock& b, const std::vector<Row>& rows,
                 int n, double scale) {
  const rltbytes::Entry* id = f.byBlock(b.idBlock);
  ASSERT_NE(id, nullptr);
  EXPECT_EQ(id->kind, 0);
  EXPECT_EQ(f.idBlock(*id), labelsUpTo(n));
  ASSERT_EQ(b.values.size(), 3u * n);
  EXPECT_EQ(b.extra, 0);
  for (int i = 0; i < n; ++i)
    for (int k = 0; k < 3; ++k) {
      const double want = rows[i][k] * scale;
      EXPECT_NEAR(b.values[3 * i + k], want, 2e-7 * std::fabs(want) + 1e-15) << i << " " << k;
    }
}

TEST_F(WpPost, LinearStaticDisplacementsInMetres) {
  for (int order : {1, 2}) {
    SCOPED_TRACE(order);
    job(kBox, order);
    // With 10-node tetrahedra the engine lists the mid-side nodes after the corners; the table
    // is read up to the largest corner label.
    const int nsn = order == 1 ? kNodes : kNodes + 5;
    const std::vector<Row> rows = rowsOf(0, nsn);
    linear(nsn, rows).save(wpGlobals.engineOutputFile);
    const std::string out = run();
    EXPECT_NE(out.find("200320\n0\n0\n"), std::string::npos);
    EXPECT_EQ(out.find("200400\n"), std::string::npos) << out;
    rltbytes::File f = database();
    ASSERT_TRUE(f.ok);
    const auto sets = blocksOf(f, 6520);
    ASSERT_EQ(sets.size(), 1u);
    EXPECT_TRUE(sets[0].indp.empty());
    expectNodal(f, sets[0], rows, kNodes, 1e-3);
    EXPECT_EQ(f.entries.size(), 2u);  // the node ID block and 6520
  }
}

TEST_F(WpPost, EveryAnalysisKind) {
  struct Case {
    const char* name;
    const char* args;
    int resultId;
    std::vector<float> indp;  // one block per value
    double scale;
    int kinit = 0;            // nonlinear listings: 1 materially, 2 geometrically
  };
  const std::string box = kBox;
  const Case cases[] = {
      {"nonlinear, geometric", "--analysis 2", 6530, {25.0f, 50.0f, 100.0f}, 1e-3, 2},
      {"creep, materially nonlinear", "--analysis 5", 6530, {50.0f, 100.0f}, 1e-3, 1},
      {"buckling", "--analysis 3", 6270, {3.5f, 7.25f}, 1.0},
      {"modal frequencies", "--analysis 4", 6540, {100.0f, 250.0f}, 1.0},
      {"kind 0, linear listing", "--param 610=0", 6250, {}, 1e-3},
      {"kind 0, geometric listing", "--param 610=0", 6260, {40.0f, 100.0f}, 1e-3, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    job(box + " " + c.args);
    const int results = c.indp.empty() ? 1 : static_cast<int>(c.indp.size());
    std::vector<std::vector<Row>> rows;
    for (int r = 0; r < results; ++r) rows.push_back(rowsOf(r, kNodes));
    Listing l;
    l.structure(kNodes, kTets, 1, kNodes).group(1, "CURVED 3-D SOLID", kTets);
    if (c.kinit) {
      l.nonlinearControls(results);
      l.nonlinearTitle(c.kinit);
      for (int r = 0; r < results; ++r) {
        if (r > 0) l.pageMark();
        l.loadCase("LOADS").step(r + 1, c.indp[r] / 100.0);
        l.joints(labelsUpTo(kNodes), rows[r], r + 1 == results);
      }
    } else if (c.resultId == 6270 || c.resultId == 6540) {
      const int ieig = c.resultId == 6270 ? 2 : 3;
      l.eigenControls(ieig, results);
      // The static step before the eigenvalue analysis is not a result of these kinds.
      l.linearTitle().loadCase("LOADS").step(1, 1.0).joints(labelsUpTo(kNodes), rowsOf(9, kNodes));
      l.eigenTitle(ieig, results);
      for (int r = 0; r < results; ++r) {
        if (ieig == 2)
          l.bucklingMode(r + 1, c.indp[r]);
        else
          l.vibrationMode(r + 1, 6.283185307 * c.indp[r], c.indp[r], 1.0 / c.indp[r]);
        l.eigenvector(labelsUpTo(kNodes), rows[r]);
      }
    } else {
      l.linearTitle().loadCase("LOADS").step(1, 1.0).joints(labelsUpTo(kNodes), rows[0]);
    }
    l.end().save(wpGlobals.engineOutputFile);
    const std::string out = run();
    EXPECT_EQ(out.find("200400\n"), std::string::npos) << out;
    rltbytes::File f = database();
    ASSERT_TRUE(f.ok);
    const auto sets = blocksOf(f, c.resultId);
    ASSERT_EQ(sets.size(), static_cast<size_t>(results));
    for (int r = 0; r < results; ++r) {
      SCOPED_TRACE(r);
      if (c.indp.empty()) {
        EXPECT_TRUE(sets[r].indp.empty());
      } else {
        ASSERT_EQ(sets[r].indp.size(), 1u);
        EXPECT_FLOAT_EQ(sets[r].indp[0], c.indp[r]);
      }
      // Every data set of the run refers to the one node ID block.
      EXPECT_EQ(sets[r].idBlock, sets[0].idBlock);
      expectNodal(f, sets[r], rows[r], kNodes, c.scale);
    }
    EXPECT_EQ(f.entries.size(), 1u + results);
  }
}

TEST_F(WpPost, EigenvalueCountZeroWritesNoModes) {
  job(std::string(kBox) + " --analysis 3");
  Listing l;
  l.structure(kNodes, kTets, 1, kNodes).group(1, "CURVED 3-D SOLID", kTets);
  l.eigenTitle(2, 0).end().save(wpGlobals.engineOutputFile);
  run();
  rltbytes::File f = database();
  ASSERT_TRUE(f.ok);
  EXPECT_TRUE(f.entries.empty());
}

// A damaged or missing listing: the study's extra generator arguments, the listing (none when
// null), and the message record that ends the run.
struct Damaged {
  const char* name;
  const char* args;
  Listing (*listing)();
  int id;
  const char* strings;
};

Listing sized() {
  Listing l;
  l.structure(kNodes, kTets, 1, kNodes).group(1, "CURVED 3-D SOLID", kTets);
  return l;
}

const Damaged kDamaged[] = {
    {"NoListing", "", nullptr, 200401, "2\n[^\n]*job_k\\.out\n"},
    {"TruncatedJointTable", "",
     [] {
       Listing l = sized();
       l.linearTitle().loadCase("LOADS").step(1, 1.0);
       return l.joints(labelsUpTo(kNodes - 3), rowsOf(0, kNodes - 3));
     },
     200400, "2\n[^\n]*job_k\\.out\n[^\n]*the joint table ends after 15 of its 18 rows"},
    {"BadStepNumber", "--analysis 2",
     [] {
       Listing l = sized();
       l.nonlinearTitle(2).loadCase("LOADS").step(1, 0.5);
       l.joints(labelsUpTo(kNodes), rowsOf(0, kNodes)).pageMark().loadCase("LOADS");
       return l.step(321, 1.0).joints(labelsUpTo(kNodes), rowsOf(1, kNodes));
     },
     200400, "2\n[^\n]*job_k\\.out\n[^\n]*the load step number 321 is outside 1 to 199"},
    {"NonlinearWithoutLoadStep", "--analysis 2", [] { return sized().nonlinearTitle(2); }, 200400,
     "2\n[^\n]*job_k\\.out\n[^\n]*it ends before a line with \"JOINT     X-DISP\""},
    {"NoStructureSizes", "", [] { return Listing().linearTitle(); }, 200400,
     "2\n[^\n]*job_k\\.out\n[^\n]*NUMBER OF NODES FOR STRUCTURE"},
};

class WpPostDamaged : public WpPost, public testing::WithParamInterface<Damaged> {};

TEST_P(WpPostDamaged, EndsTheRunWithAMessage) {
  const Damaged& d = GetParam();
  job(std::string(kBox) + " " + d.args);
  if (d.listing) d.listing().save(wpGlobals.engineOutputFile);
  expectFailure(d.id, d.strings);
}

INSTANTIATE_TEST_SUITE_P(WpPost, WpPostDamaged, testing::ValuesIn(kDamaged),
                         [](const testing::TestParamInfo<Damaged>& info) {
                           return std::string(info.param.name);
                         });

using WpPostDeath = WpPost;

TEST_F(WpPostDeath, StudyFileThatCannotBeOpened) {
  job(kBox);
  wpSetName(wpGlobals.studyFile, (dir_ / "none.udm").string().c_str());
  expectFailure(200090, "1\n[^\n]*none\\.udm\n");
}

TEST_F(WpPostDeath, FailedWritesEndTheRun) {
  testing::FLAGS_gtest_death_test_style = "threadsafe";
  job(kBox);
  const int labels[2] = {1, 2};
  const float values[6] = {};
  const auto write = [&](int n, const float* v) {
    wpRawMessagesToStderr();
    ASSERT_EQ(OpenResultsDatabase(), 0);
    int32_t idBlock = -1;
    WriteResultDataSet(n, labels, v, nullptr, 6520, &idBlock);
  };
  // No node: the node ID block cannot be written.
  EXPECT_EXIT(write(0, values), testing::ExitedWithCode(1), "200390\n1\n[^\n]*job_k\\.out\n");
  // No values: the data set cannot be written; the message names it and the database.
  EXPECT_EXIT(write(2, nullptr), testing::ExitedWithCode(1), "200392\n2\n6520\n[^\n]*job\\.ow4\n");
}

// The disk fills while the results are written: within the header and the first index block
// (3 KB together), or at the data set.
TEST_F(WpPostDeath, AFullDiskLeavesTheEarlierDatabase) {
  for (rlim_t limit : {1024, 3050}) {
    SCOPED_TRACE(limit);
    job(kBox);
    linear(kNodes, rowsOf(0, kNodes)).save(wpGlobals.engineOutputFile);
    expectFullDisk(dir_ / "job.ow4", limit);
  }
}

}  // namespace
