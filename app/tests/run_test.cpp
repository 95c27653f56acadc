// The real executable, run in a temporary directory.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "listing.h"
#include "program.h"

namespace {

using Ids = std::vector<int>;

// An engine input file whose card A gives `nodes` and the signed neighbour count.
std::string engineInput(int nodes, int neighbours) {
  return " Warpage analysis using Tetrahedral elements\n"
         " a second line of the engine input, longer than a short buffer would hold\n"
         "    2    5 " +
         std::to_string(nodes) + "    1    1    1    3 " + std::to_string(neighbours) + "\n";
}

std::string cardA(int nodes, int neighbours) {
  return "title\nline two\n2 5 " + std::to_string(nodes) + " 1 1 1 3 " +
         std::to_string(neighbours) + "\n";
}

const std::string kNotices = "TETSOLVE_JOB_NOTICE_FILE";

TEST(Program, VersionPrintsTheBannerAndEnds) {
  // No environment is set: the program finds its catalogue through its ".ini" file.
  struct Case {
    const char* arg;
    bool debug;
  };
  for (Case c : {Case{"-ver", false}, Case{"-version", false}, Case{"-verdbg", true},
                 Case{"-verdbgx", true}}) {
    TempDir dir;
    ProgramRun run = runProgram(dir, {c.arg});
    EXPECT_EQ(run.status, 0) << c.arg << "\n" << run.err;
    EXPECT_NE(run.out.find("12293"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("18-Jul-2012"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("2009 2010 2011 2012"), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find("20:13:42") != std::string::npos, c.debug) << run.out;
    EXPECT_EQ(run.err, "") << c.arg;
    EXPECT_TRUE(dir.list().empty()) << c.arg;
  }
}

TEST(Program, AloneShowsTheUsage) {
  TempDir dir;
  ProgramRun run = runProgram(dir, {});
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.out.find(TETSOLVE_EXE), std::string::npos) << run.out;  // the usage names it
  EXPECT_TRUE(dir.list().empty());
}

TEST(Program, VersionWithAnotherArgumentIsARun) {
  TempDir dir;
  ProgramRun run = runProgram(dir, {"-ver", "nosuch.udm"});
  EXPECT_EQ(run.status, 1);
  // The banner of a normal run (messages 1, 2, 3, 0) opens the record.
  const std::vector<Record> rec = parseRecords(dir.read("nosuch.out"));
  ASSERT_GE(rec.size(), 4u);
  EXPECT_EQ((Ids{rec[0].id, rec[1].id, rec[2].id, rec[3].id}), (Ids{1, 2, 3, 0}));
  EXPECT_EQ(rec[1].strings, std::vector<std::string>{"(C)2009 2010 2011 2012 "});
}

TEST(Program, UsageEndsWithStatusOne) {
  struct Case {
    std::vector<std::string> args;
    Ids tail;  // the last records on standard output
  };
  const Case cases[] = {
      {{"-mes", "RAW"}, {99005, 200005, 200020}},
      {{"-h", "-mes", "RAW"}, {200005, 200020}},
      {{"-help", "-mes", "RAW"}, {200005, 200020}},
      {{"-mes", "RAW", "-output", "run"}, {99005, 200005, 200020}},
      // A refused value is named (99006, 99007) before the usage message.
      {{"-mes", "RAW", "-mem", "0", "s.udm"}, {9999988, 99006, 200005, 200020}},
      {{"-mes", "RAW", "-mem", "lots", "s.udm"}, {9999988, 99006, 200005, 200020}},
      {{"-mes", "RAW", "-korbe", "a.i", "s.udm"}, {9999988, 99006, 200005, 200020}},
      {{"-mes", "RAW", "-output", std::string(300, 'o'), "s.udm"},
       {9999988, 99007, 200005, 200020}},
  };
  for (const Case& c : cases) {
    TempDir dir;
    dir.write("s.udm", "study\n");
    ProgramRun run = runProgram(dir, c.args);
    EXPECT_EQ(run.status, 1) << c.args[0] << "\n" << run.err;
    const Ids ids = recordIds(parseRecords(run.out));
    ASSERT_GE(ids.size(), c.tail.size()) << c.args[0];
    EXPECT_EQ(Ids(ids.end() - c.tail.size(), ids.end()), c.tail) << c.args[0];
    const std::vector<Record> rec = parseRecords(run.out);
    for (const Record& r : rec) {
      if (r.id == 200005) {
        EXPECT_EQ(r.strings, std::vector<std::string>{TETSOLVE_EXE});
      }
    }
  }
}

TEST(Program, RunHeaderInOrder) {
  TempDir dir;
  ProgramRun run = runProgram(dir, {"-h", "-mes", "RAW"});
  const std::vector<Record> rec = parseRecords(run.out);
  const Ids ids = recordIds(rec);
  const Ids expected{1, 2, 3, 0, 200001, 10, 14, 0, 9999988, 200005, 200020};
  ASSERT_EQ(ids.size(), expected.size()) << run.out;
  for (size_t i = 0; i < ids.size(); ++i) {
    if (i == 7) {
      EXPECT_TRUE(ids[i] == 11 || ids[i] == 15);
    } else {
      EXPECT_EQ(ids[i], expected[i]) << i;
    }
  }
  EXPECT_EQ(rec[5].strings, (std::vector<std::string>{"2012.1-corvatine_main", "12293-003"}));
  EXPECT_EQ(rec[7].strings.size(), 3u);
  EXPECT_EQ(rec[7].values.size(), 2u);
  EXPECT_GE(rec[7].values[0], 1.0);
  ASSERT_EQ(rec[8].strings.size(), 1u);
  EXPECT_GT(std::stoll(rec[8].strings[0]), 1600000000LL);
}

TEST(Program, MissingStudyFileEndsAfterTheProbe) {
  TempDir dir;
  ProgramRun run = runProgram(dir, {"nosuch.udm"}, {{kNotices, dir.file("notices")}});
  EXPECT_EQ(run.status, 1);
  const std::vector<Record> rec = parseRecords(dir.read("nosuch.out"));
  ASSERT_GE(rec.size(), 2u);
  EXPECT_EQ(rec[rec.size() - 2].id, 99000);
  EXPECT_EQ(rec[rec.size() - 2].strings, std::vector<std::string>{"nosuch.udm"});
  EXPECT_EQ(rec.back().id, 200020);
  EXPECT_EQ(dir.read("notices"), "start\nprogress 0\nfailed\n");
}

TEST(Program, StagedSecondStepInCheckModeEndsAtOnce) {
  TempDir dir;
  dir.write("study.udm", "study\n");
  ProgramRun run =
      runProgram(dir, {"study.udm", "-step2", "-check"}, {{kNotices, dir.file("notices")}});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(dir.list(), std::vector<std::string>{"study.udm"});
}

TEST(Program, EngineOnlyRunInEitherOrder) {
  const std::vector<std::vector<std::string>> orders = {
      {"-korbe", "job_k.inp", "study.udm"},
      {"study.udm", "-korbe", "job_k.inp"},
  };
  for (const auto& args : orders) {
    TempDir dir;
    ASSERT_TRUE(generateStudy(dir, "study.udm", "--cells 1 1 1"));
    dir.write("job_k.inp", cardA(1000, 12));
    ProgramRun run = runProgram(dir, args, {{kNotices, dir.file("notices")}});
    EXPECT_EQ(run.status, 0) << args[0] << "\n" << run.err;
    // study.udm is the study file: the output base is "study".
    EXPECT_FALSE(dir.exists("job_k.out"));
    const std::vector<Record> rec = parseRecords(dir.read("study.out"));
    const Ids ids = recordIds(rec);
    ASSERT_GE(ids.size(), 3u);
    EXPECT_EQ(Ids(ids.end() - 3, ids.end()), (Ids{200840, 9999989, 200010})) << args[0];
    const Record& end = rec[rec.size() - 2];
    EXPECT_EQ(end.strings.size(), 2u);
    EXPECT_EQ(end.values.size(), 1u);
    EXPECT_EQ(dir.read("notices"), "start\nprogress 0\nfinished\n");
    EXPECT_TRUE(dir.exists("job_k.inp"));  // an engine-only run deletes nothing
  }
}

// The staged engine input is read for its card A only (sizes of the work array); the listing
// placed where the engine writes it stands for the engine's results.
TEST(Program, FullRunFromAStagedEngineInput) {
  for (bool keep : {false, true}) {
    TempDir dir;
    ASSERT_TRUE(generateStudy(dir, "study.udm", "--cells 1 1 1"));
    dir.write("study_k.inp", engineInput(1000, 12));
    dir.write("study_k.out", linearListing(8, 6));
    std::vector<std::string> args{"-step2", "study.udm"};
    if (keep) args.push_back("-keep");
    ProgramRun run = runProgram(dir, args, {{kNotices, dir.file("notices")}});
    EXPECT_EQ(run.status, 4) << run.err;
    EXPECT_EQ(dir.read("notices"),
              "start\nprogress 10\nprogress 95\nprogress 99\nprogress 100\nfinished\n");
    EXPECT_EQ(dir.exists("study_k.inp"), keep);
    const Ids ids = recordIds(parseRecords(dir.read("study.out")));
    // No banner on a staged second step; the post-processing, then the elapsed time.
    EXPECT_EQ(ids, (Ids{200840, 200320, 9999989, 302134, 200015}));
  }
}

TEST(Program, ModelTooLargeForTheEngine) {
  struct Case {
    int nodes, neighbours;
  };
  for (Case c : {Case{4294970, 10}, Case{2386090, -334}}) {
    TempDir dir;
    ASSERT_TRUE(generateStudy(dir, "study.udm", "--cells 1 1 1"));
    dir.write("job_k.inp", cardA(c.nodes, c.neighbours));
    ProgramRun run =
        runProgram(dir, {"study.udm", "-korbe", "job_k.inp"}, {{kNotices, dir.file("notices")}});
    EXPECT_EQ(run.status, 1);
    const Ids ids = recordIds(parseRecords(dir.read("study.out")));
    ASSERT_FALSE(ids.empty());
    EXPECT_EQ(ids.back(), 200620);  // ends directly, without the closing message
    EXPECT_EQ(dir.read("notices"), "start\nprogress 0\n");
  }
}

TEST(Program, GivenWorkArraySize) {
  TempDir dir;
  ASSERT_TRUE(generateStudy(dir, "study.udm", "--cells 1 1 1"));
  // The engine input is not read when "-mem" gives the size.
  ProgramRun run = runProgram(dir, {"study.udm", "-mem", "10", "-korbe", "none_k.inp"});
  EXPECT_EQ(run.status, 0) << run.err;
}

TEST(Program, MissingEngineInputFails) {
  TempDir dir;
  ASSERT_TRUE(generateStudy(dir, "study.udm", "--cells 1 1 1"));
  ProgramRun run =
      runProgram(dir, {"study.udm", "-korbe", "none_k.inp"}, {{kNotices, dir.file("notices")}});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(dir.read("notices"), "start\nprogress 0\nfailed\n");
}

}  // namespace
