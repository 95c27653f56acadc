// Full runs of the real executable on generated studies, with the engine's listing placed where
// the engine writes it: the run ends with exit code 4 and the results database holds the
// listing's displacements in metres, read back byte by byte (rltbytes.h).
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "listing.h"
#include "program.h"
#include "rltbytes.h"

namespace {

using Ids = std::vector<int>;

const std::string kNotices = "TETSOLVE_JOB_NOTICE_FILE";


TEST(PostRun, FullRunsWriteTheDisplacements) {
  struct Case {
    const char* name;
    const char* args;
    const char* order;  // empty: automatic
    int corners;        // nodes of the study
    int tets;
  };
  const Case cases[] = {
      {"4-node box", "--cells 2 2 2 --clamp zmin --force zmax 0 0 -10", "-tet4", 27, 48},
      {"10-node box", "--cells 2 2 2 --clamp zmin --force zmax 0 0 -10", "-tet10", 27, 48},
      {"thin plate", "--plate 0.02 0.02 0.001 --cells 4 4 1 --clamp xmin --force xmax 0 0 -1", "",
       50, 96},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    ASSERT_TRUE(generateStudy(dir, "part.udm", c.args));
    std::vector<std::string> args{"part.udm"};
    if (*c.order) args.push_back(c.order);
    // The first step gives the engine's node count (with the mid-side nodes of 10-node runs).
    std::vector<std::string> first = args;
    first.push_back("-step1");
    ASSERT_EQ(runProgram(dir, first).status, 0);
    const int nsn = engineNodeCount(dir.read("part_k.inp"));
    ASSERT_GE(nsn, c.corners);
    if (std::string(c.order) == "-tet10") {
      EXPECT_GT(nsn, c.corners);
    }
    dir.write("part_k.out", linearListing(nsn, c.tets));

    ProgramRun run = runProgram(dir, args, {{kNotices, dir.file("notices")}});
    EXPECT_EQ(run.status, 4) << run.out << run.err;
    EXPECT_EQ(dir.read("notices"),
              "start\nprogress 0\nprogress 2\nprogress 10\nprogress 95\nprogress 99\n"
              "progress 100\nfinished\n");
    EXPECT_FALSE(dir.exists("part_k.out"));  // removed at the end without "-keep"
    const Ids ids = recordIds(parseRecords(dir.read("part.out")));
    EXPECT_TRUE(hasId(ids, 200320));
    EXPECT_FALSE(hasId(ids, 200400));

    rltbytes::File f(rltbytes::load(dir.file("part.ow4")));
    ASSERT_TRUE(f.ok);
    ASSERT_EQ(f.entries.size(), 2u);
    const rltbytes::Entry& data = f.entries[1];
    EXPECT_EQ(data.resultId, 6520);
    EXPECT_EQ(data.kind, 2);
    const rltbytes::MeshBlock b = f.meshBlock(data);
    EXPECT_TRUE(b.indp.empty());
    // One row per node of the study: the mid-side nodes listed after the corners are not read.
    const std::vector<int> labels = f.idBlock(*f.byBlock(b.idBlock));
    ASSERT_EQ(labels.size(), static_cast<size_t>(c.corners));
    ASSERT_EQ(b.values.size(), 3u * c.corners);
    for (int i = 0; i < c.corners; ++i) {
      EXPECT_EQ(labels[i], i + 1);
      const std::array<double, 3> mm = listedDisplacement(i + 1);
      for (int k = 0; k < 3; ++k)
        EXPECT_NEAR(b.values[3 * i + k], mm[k] / 1000.0, 2e-7 * std::fabs(mm[k] / 1000.0))
            << i << " " << k;
    }
  }
}

TEST(PostRun, MissingOrDamagedListingEndsTheRun) {
  struct Case {
    const char* name;
    bool listing;  // a listing whose table is four rows short, or none
    int id;
  };
  for (const Case& c : {Case{"no listing", false, 200401}, Case{"truncated", true, 200400}}) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    ASSERT_TRUE(generateStudy(dir, "part.udm", "--cells 2 2 1 --clamp zmin --force zmax 0 0 -1"));
    if (c.listing) dir.write("part_k.out", linearListing(18, 24, 14));
    ProgramRun run = runProgram(dir, {"part.udm", "-tet4"}, {{kNotices, dir.file("notices")}});
    EXPECT_EQ(run.status, 1) << run.out << run.err;
    const std::string notices = dir.read("notices");
    EXPECT_EQ(notices.substr(notices.size() - std::string("progress 95\nfailed\n").size()),
              "progress 95\nfailed\n");
    const std::vector<Record> rec = parseRecords(dir.read("part.out"));
    const Record* r = findRecord(rec, c.id);
    ASSERT_NE(r, nullptr);
    ASSERT_EQ(r->strings.size(), 2u);
    EXPECT_EQ(r->strings[0], "part_k.out");
    if (c.listing) {
      EXPECT_NE(r->strings[1].find("the joint table ends after 14 of its 18 rows"),
                std::string::npos)
          << r->strings[1];
    }
    EXPECT_FALSE(hasId(recordIds(rec), 200015));  // not reported as a completed analysis
  }
}

}  // namespace
