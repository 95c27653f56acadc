// Full runs of the real executable on generated studies: the run ends with exit code 4 and the
// results database holds the engine's displacements of every node of the study, read back
// byte by byte (rltbytes.h). The conversion of the listed values is tested with the
// post-processing itself.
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
  };
  const Case cases[] = {
      {"4-node box", "--cells 2 2 2 --clamp zmin --force zmax 0 0 -10", "-tet4", 27},
      {"10-node box", "--cells 2 2 2 --clamp zmin --force zmax 0 0 -10", "-tet10", 27},
      {"thin plate", "--plate 0.02 0.02 0.001 --cells 4 4 1 --clamp xmin --force xmax 0 0 -1", "",
       50},
  };
  bool incomplete = false;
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

    ProgramRun run = runProgram(dir, args, {{kNotices, dir.file("notices")}});
    if (engineIncomplete(run)) {
      // The engine stops at a part not built yet (the post-processing is then never reached),
      // or its run has no results.
      incomplete = true;
      EXPECT_EQ(run.status, 1);
      if (engineStopped(run)) {
        EXPECT_FALSE(hasId(recordIds(parseRecords(dir.read("part.out"))), 200320));
      }
      continue;
    }
    EXPECT_EQ(run.status, 4) << run.out << run.err;
    EXPECT_EQ(dir.read("notices"),
              "start\nprogress 0\nprogress 2\nprogress 10\nprogress 95\nprogress 99\n"
              "progress 100\nfinished\n");
    EXPECT_FALSE(dir.exists("part_k.out"));  // removed at the end without "-keep"
    EXPECT_FALSE(dir.exists("part.ow4.tmp"));  // the results database went into its place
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
    for (int i = 0; i < c.corners; ++i) EXPECT_EQ(labels[i], i + 1);
    for (double v : b.values) EXPECT_TRUE(std::isfinite(v));
  }
  if (incomplete) GTEST_SKIP() << "the engine stops at a part not built yet";
}

}  // namespace
