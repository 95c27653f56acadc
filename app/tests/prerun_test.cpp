// The pre-processing path of the real executable on generated studies: "-step1" writes the
// engine input file, "-msc" the diagnostic files, "-check" stops after the order choice.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "listing.h"
#include "program.h"

namespace {

using Ids = std::vector<int>;

const std::string kNotices = "TETSOLVE_JOB_NOTICE_FILE";

// Line `n` (1-based) of a text.
std::string lineOf(const std::string& text, int n) {
  std::istringstream in(text);
  std::string line;
  for (int i = 0; i < n && std::getline(in, line); ++i) {
  }
  return line;
}

// The integers of card A (third line) of an engine input file: seven 10-wide fields, then two
// 5-wide ones.
std::vector<long> cardA(const std::string& text) {
  const std::string line = lineOf(text, 3);
  std::vector<long> values;
  for (size_t at = 0, i = 0; i < 9 && at < line.size(); ++i) {
    const size_t width = i < 7 ? 10 : 5;
    values.push_back(std::stol(line.substr(at, width)));
    at += width;
  }
  return values;
}

// The nine 10-wide integers of card B (fourth line).
std::vector<long> cardB(const std::string& text) {
  const std::string line = lineOf(text, 4);
  std::vector<long> values;
  for (size_t at = 0; at + 10 <= line.size(); at += 10) values.push_back(std::stol(line.substr(at, 10)));
  return values;
}

// A 2 x 2 x 2-cell cube of 10 mm: 27 nodes, 48 tetrahedra, 98 distinct edges.
constexpr const char* kCube = "--cells 2 2 2 --clamp zmin --force zmax 0 0 -10";
constexpr int kCubeNodes = 27;
constexpr int kCubeEdges = 98;

TEST(PreRun, FirstStepWritesTheEngineInput) {
  struct Case {
    const char* name;
    std::vector<std::string> options;
    int order;  // 1 four-node, 2 ten-node
  };
  const Case cases[] = {
      {"automatic, thick", {}, 1},
      {"-tet4", {"-tet4"}, 1},
      {"-tet10", {"-tet10"}, 2},
      {"-tet10 then -tetmix", {"-tet10", "-tetmix"}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    ASSERT_TRUE(generateStudy(dir, "cube.udm", kCube));
    std::vector<std::string> args{"cube.udm", "-step1"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    ProgramRun run = runProgram(dir, args, {{kNotices, dir.file("notices")}});
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    ASSERT_TRUE(dir.exists("cube_k.inp"));
    const std::vector<long> a = cardA(dir.read("cube_k.inp"));
    ASSERT_EQ(a.size(), 9u);
    EXPECT_EQ(a[2], c.order == 1 ? kCubeNodes : kCubeNodes + kCubeEdges);
    EXPECT_EQ(a[3], 48);                       // active tetrahedra
    EXPECT_EQ(a[4], kCubeNodes + (c.order == 1 ? 0 : kCubeEdges));  // node and side slots
    EXPECT_EQ(a[6], c.order == 1 ? 3 : 4);     // model code
    const std::vector<Record> rec = parseRecords(dir.read("cube.out"));
    const Ids ids = recordIds(rec);
    for (int id : {200080, 200120, 200103, 200310}) EXPECT_TRUE(hasId(ids, id)) << id;
    const Record* size = findRecord(rec, c.order == 1 ? 201280 : 201290);
    ASSERT_NE(size, nullptr);
    EXPECT_EQ(size->values[0], kCubeNodes);
    if (c.order == 2) {
      EXPECT_EQ(size->values[1], kCubeEdges);
    }
    // "-step1" ends without a closing message.
    EXPECT_FALSE(hasId(ids, 200010));
    EXPECT_FALSE(hasId(ids, 200020));
    EXPECT_EQ(dir.read("notices"), "start\nprogress 0\nprogress 2\nprogress 10\n");
  }
}

TEST(PreRun, ThinPlateGetsTenNodeTetrahedra) {
  struct Case {
    const char* thickness;
    int sizeMessage;
  };
  for (Case c : {Case{"0.0006", 201290}, Case{"0.002", 201280}}) {
    SCOPED_TRACE(c.thickness);
    TempDir dir;
    ASSERT_TRUE(generateStudy(dir, "plate.udm",
                              std::string("--plate 0.02 0.02 ") + c.thickness +
                                  " --cells 8 8 1 --clamp xmin --force xmax 0 0 -1"));
    ProgramRun run = runProgram(dir, {"plate.udm", "-step1"});
    EXPECT_EQ(run.status, 0) << run.err;
    const Ids ids = recordIds(parseRecords(dir.read("plate.out")));
    EXPECT_TRUE(hasId(ids, c.sizeMessage));
  }
}

// Inserts and a second shot: the interfaces are matched (also with a fixed order), and the
// neighbour count of card A is negative. The generator's bodies share their nodes, so only
// nodes on the outer surface can be linked.
TEST(PreRun, InsertAndSecondShotModels) {
  struct Case {
    const char* name;
    const char* args;
    const char* order;
  };
  const Case cases[] = {
      {"insert", "--cells 4 4 4 --clamp zmin --traction zmax 0 0 -100000 "
                 "--insert 0.004 0.006 0.004 0.006 0 0.01", "-tetmix"},
      {"insert, 4-node", "--cells 4 4 4 --clamp zmin --traction zmax 0 0 -100000 "
                         "--insert 0.004 0.006 0.004 0.006 0 0.01", "-tet4"},
      {"second shot", "--cells 4 2 2 --clamp xmin --force xmax 0 -5 0 "
                      "--second-shot 0.005 0.01 0 0.01 0 0.01 --second-material pp", "-tet10"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    ASSERT_TRUE(generateStudy(dir, "two.udm", c.args));
    ProgramRun run = runProgram(dir, {"two.udm", "-step1", c.order});
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    const std::vector<long> a = cardA(dir.read("two_k.inp"));
    ASSERT_GE(a.size(), 8u);
    EXPECT_LT(a[7], 0);
    const std::vector<long> b = cardB(dir.read("two_k.inp"));
    ASSERT_EQ(b.size(), 9u);
    EXPECT_EQ(b[5] % 3, 0);  // three link equations per kept link
  }
}

TEST(PreRun, StagedRunFromTheFirstStep) {
  TempDir dir;
  ASSERT_TRUE(generateStudy(dir, "cube.udm", kCube));
  ASSERT_EQ(runProgram(dir, {"cube.udm", "-step1", "-tet10"}).status, 0);
  const int nodes = engineNodeCount(dir.read("cube_k.inp"));
  ProgramRun run = runProgram(dir, {"cube.udm", "-step2"});
  // The engine reads the staged input: its listing echoes the node count of the first step.
  char echo[80];
  std::snprintf(echo, sizeof echo, "NUMBER OF NODES FOR STRUCTURE . . . .  NSN = %10d", nodes);
  // The summary file stays after a completed run (the listing is a temporary file).
  EXPECT_NE(dir.read("cube_k.jsu").find(echo), std::string::npos) << echo;
  if (engineIncomplete(run)) {
    EXPECT_EQ(run.status, 1);
    GTEST_SKIP() << "the engine stops at a part not built yet";
  }
  EXPECT_EQ(run.status, 4) << run.err;
  EXPECT_FALSE(dir.exists("cube_k.inp"));  // removed at the end without "-keep"
}

TEST(PreRun, DiagnosticRunWritesItsFilesAndEndsWithTwo) {
  for (const char* order : {"-tetmix", "-tet4", "-tet10"}) {
    SCOPED_TRACE(order);
    TempDir dir;
    ASSERT_TRUE(generateStudy(dir, "cube.udm", kCube));
    ProgramRun run = runProgram(dir, {"cube.udm", "-msc", order},
                                {{kNotices, dir.file("notices")}});
    EXPECT_EQ(run.status, 2) << run.err;
    for (const char* f : {"cube.nda", "cube.ela", "cube.pdx", "cube_2.pat", "cube_3.pat"})
      EXPECT_TRUE(dir.exists(f)) << f;
    EXPECT_FALSE(dir.exists("cube_k.inp"));
    // A 2 x 2 x 2 cube has 8 x 6 boundary triangles on 26 nodes.
    const std::string pdx = dir.read("cube.pdx");
    EXPECT_NE(pdx.find("     26 nodes,    highest no.=    27\n"), std::string::npos) << pdx;
    EXPECT_NE(pdx.find("     48 elements, highest no.=    48\n"), std::string::npos) << pdx;
    EXPECT_EQ(dir.read("cube_3.pat").substr(0, 67 + 40),
              "25       0       0       1       0       0       0       0       0\n"
              "Finite Element (3D) Mesh - From Torvex \n");
    EXPECT_NE(dir.read("cube_3.pat").find("26       0       0       1      27      48       0"),
              std::string::npos);
    EXPECT_NE(dir.read("cube_2.pat").find("26       0       0       1      26      48       0"),
              std::string::npos);
    // The order choice traces its ratios in the automatic mode.
    EXPECT_EQ(run.out.find(" match_ratio th (x,y,z)Len") != std::string::npos,
              std::string(order) == "-tetmix")
        << run.out;
    // The checking end makes the order once more: the 10-node conversion reports 201292.
    const Ids ids = recordIds(parseRecords(dir.read("cube.out")));
    EXPECT_EQ(hasId(ids, 201292), std::string(order) == "-tet10");
    EXPECT_EQ(dir.read("notices"), "start\nprogress 0\n");
  }
}

TEST(PreRun, CheckModeEndsWithTwoAndWritesNothing) {
  TempDir dir;
  ASSERT_TRUE(generateStudy(dir, "cube.udm", kCube));
  ProgramRun run = runProgram(dir, {"cube.udm", "-check", "-msc"});
  EXPECT_EQ(run.status, 2) << run.err;
  std::vector<std::string> files = dir.list();
  for (const char* f : {"cube.nda", "cube_2.pat", "cube_3.pat", "cube_k.inp"})
    EXPECT_EQ(std::count(files.begin(), files.end(), f), 0) << f;
  const Ids ids = recordIds(parseRecords(dir.read("cube.out")));
  EXPECT_TRUE(hasId(ids, 201280));
}

TEST(PreRun, UnreadableStudyModel) {
  // The probe accepts the file, the model reader does not.
  TempDir dir;
  ASSERT_TRUE(generateStudy(dir, "cube.udm", kCube));
  std::string text = dir.read("cube.udm");
  dir.write("broken.udm", text.substr(0, text.size() / 2));
  ProgramRun run = runProgram(dir, {"broken.udm", "-step1"});
  EXPECT_NE(run.status, 0);
  EXPECT_FALSE(dir.exists("broken_k.inp"));
}

}  // namespace
