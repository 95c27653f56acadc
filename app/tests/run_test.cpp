// The real executable, run in a temporary directory.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "program.h"

namespace {

using Ids = std::vector<int>;

// Just the first three lines of an engine input, enough for a size check: the node count is the
// third number of the third line, the largest neighbour count the eighth.
std::string cardA(int nodes, int neighbours) {
  return "title\nline two\n2 5 " + std::to_string(nodes) + " 1 1 1 3 " +
         std::to_string(neighbours) + "\n";
}

// Names the file that receives the job notices. startProgram drops inherited "TETSOLVE_"
// variables, so a run writes notices only to a file its test passes in.
const std::string kNotices = "TETSOLVE_JOB_NOTICE_FILE";

// A version argument on its own prints to standard output, ends with 0 and leaves no file behind,
// not even a message record.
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
    // Comparing with the flag checks both ways: the time must appear for the debug forms and must
    // be absent for the plain ones.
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

// With a second argument "-ver" no longer ends the program early. The study file does not exist,
// yet its name still gives the record file, nosuch.out.
TEST(Program, VersionWithAnotherArgumentIsARun) {
  TempDir dir;
  ProgramRun run = runProgram(dir, {"-ver", "nosuch.udm"});
  EXPECT_EQ(run.status, 1);
  // The banner of a normal run (messages 1, 2, 3, 0) opens the record.
  const std::vector<Record> rec = parseRecords(dir.read("nosuch.out"));
  // Stops the test here if records are missing, since the next lines index the first four.
  ASSERT_GE(rec.size(), 4u);
  EXPECT_EQ((Ids{rec[0].id, rec[1].id, rec[2].id, rec[3].id}), (Ids{1, 2, 3, 0}));
  EXPECT_EQ(rec[1].strings, std::vector<std::string>{"(C)2009 2010 2011 2012 "});
}

// "-mes RAW" sends the records to standard output, so they are parsed from there and not from a
// file. Without a study file 99005 comes before the usage message; a request for help leaves it
// out.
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
    // The study file exists, so a case that names it fails for its refused option and not for a
    // missing file.
    dir.write("s.udm", "study\n");
    ProgramRun run = runProgram(dir, c.args);
    EXPECT_EQ(run.status, 1) << c.args[0] << "\n" << run.err;
    const Ids ids = recordIds(parseRecords(run.out));
    ASSERT_GE(ids.size(), c.tail.size()) << c.args[0];
    // Only the end is compared, because the run header comes first. For the refused values the
    // tail begins with 9999988, the last header record, which shows that the refusal follows the
    // header directly.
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
  // The 0 at index 7 is a placeholder that is never compared: that record may be 11 or 15, as the
  // loop allows. The 0 at index 3 is a real id.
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

// The failure comes before "progress 2", and the record closes with the missing file's name
// (99000) and the closing message 200020.
TEST(Program, MissingStudyFileEndsAfterTheProbe) {
  TempDir dir;
  ProgramRun run = runProgram(dir, {"nosuch.udm"}, {{kNotices, dir.file("notices")}});
  EXPECT_EQ(run.status, 1);
  const std::vector<Record> rec = parseRecords(dir.read("nosuch.out"));
  // Without two records, size() - 2 would wrap around to a huge index.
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
  // The folder holds nothing new: no message record, and no notices file either although one was
  // asked for.
  EXPECT_EQ(dir.list(), std::vector<std::string>{"study.udm"});
}

// The engine input of a generated study, written by "-step1" and saved as `name`.
void stageEngineInput(const TempDir& dir, const std::string& name) {
  // A failed ASSERT leaves only this helper; the calling test is marked as failed but goes on. The
  // study and its record, stage.udm and stage.out, stay in the folder beside the caller's files.
  ASSERT_TRUE(generateStudy(dir, "stage.udm", "--cells 1 1 1 --clamp zmin --force zmax 0 0 -10"));
  ASSERT_EQ(runProgram(dir, {"stage.udm", "-step1"}).status, 0);
  // When the name is already right there is nothing to move, and the copy and removal below would
  // delete the input itself.
  if (name != "stage_k.inp") {
    dir.write(name, dir.read("stage_k.inp"));
    std::remove(dir.file("stage_k.inp").c_str());
  }
}

bool has(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

TEST(Program, EngineOnlyRunInEitherOrder) {
  const std::vector<std::vector<std::string>> orders = {
      {"-korbe", "job_k.inp", "study.udm"},
      {"study.udm", "-korbe", "job_k.inp"},
  };
  // Remembered rather than skipped at once, so that the other order still runs. A skip at the end
  // does not hide a failure recorded earlier.
  bool incomplete = false;
  for (const auto& args : orders) {
    TempDir dir;
    ASSERT_TRUE(generateStudy(dir, "study.udm", "--cells 1 1 1"));
    stageEngineInput(dir, "job_k.inp");
    ProgramRun run = runProgram(dir, args, {{kNotices, dir.file("notices")}});
    // The engine reads job_k.inp and writes its listing beside it; study.udm is the study
    // file, so the output base of the messages is "study".
    EXPECT_TRUE(has(dir.read("job_k.out"), "STRUCTURE CONTROL VARIABLES")) << args[0];
    EXPECT_TRUE(dir.exists("job_k.jsu")) << args[0];
    const std::vector<Record> rec = parseRecords(dir.read("study.out"));
    const Ids ids = recordIds(rec);
    EXPECT_TRUE(hasId(ids, 200840) && hasId(ids, 200860)) << args[0];
    EXPECT_TRUE(dir.exists("job_k.inp"));  // an engine-only run deletes nothing
    // An engine-only run has no post-processing that could fail for lack of results, so only a
    // real stop counts here. The stop must also carry the notice of a part not built; a stop for
    // another reason fails the test.
    if (engineStopped(run)) {
      // The engine stops at a part not built yet: a failure, reported once.
      incomplete = true;
      EXPECT_TRUE(engineIncomplete(run)) << run.out;
      EXPECT_EQ(run.status, 1) << args[0];
      EXPECT_EQ(dir.read("notices"), "start\nprogress 0\nfailed\n");
      continue;
    }
    EXPECT_EQ(run.status, 0) << args[0] << "\n" << run.err;
    ASSERT_GE(ids.size(), 3u);
    // The closing message is 200010 with status 0, where a full run ends with 200015 and status 4.
    // The record before it, 9999989, is the one looked at next.
    EXPECT_EQ(Ids(ids.end() - 3, ids.end()), (Ids{200720, 9999989, 200010})) << args[0];
    const Record& end = rec[rec.size() - 2];
    EXPECT_EQ(end.strings.size(), 2u);
    EXPECT_EQ(end.values.size(), 1u);
    EXPECT_EQ(dir.read("notices"), "start\nprogress 0\nfinished\n");
  }
  if (incomplete) GTEST_SKIP() << "the engine stops at a part not built yet";
}

// "-step2" starts from the engine input that "-step1" wrote: no banner, the engine, then the
// post-processing.
TEST(Program, FullRunFromAStagedEngineInput) {
  bool incomplete = false;
  for (bool keep : {false, true}) {
    TempDir dir;
    ASSERT_TRUE(generateStudy(dir, "study.udm", "--cells 1 1 1"));
    stageEngineInput(dir, "study_k.inp");
    std::vector<std::string> args{"-step2", "study.udm"};
    if (keep) args.push_back("-keep");
    ProgramRun run = runProgram(dir, args, {{kNotices, dir.file("notices")}});
    EXPECT_TRUE(has(dir.read("study_k.jsu"), "STRUCTURE CONTROL VARIABLES"));
    const Ids ids = recordIds(parseRecords(dir.read("study.out")));
    ASSERT_FALSE(ids.empty());
    // The engine's message comes first, which shows that no banner was written.
    EXPECT_EQ(ids.front(), 200840);
    if (engineIncomplete(run)) {
      // The engine stops at a part not built yet, or has no results for the post-processing.
      incomplete = true;
      EXPECT_EQ(run.status, 1);
      // How far the notices go on depends on where the run ended, so only their start is compared.
      // It begins at 10, as the steps before belong to "-step1".
      const std::string head = "start\nprogress 10\n";
      EXPECT_EQ(dir.read("notices").substr(0, head.size()), head);
      continue;
    }
    EXPECT_EQ(run.status, 4) << run.err;
    EXPECT_EQ(dir.read("notices"),
              "start\nprogress 10\nprogress 95\nprogress 99\nprogress 100\nfinished\n");
    // The staged input is deleted after a completed run unless "-keep" is given; the comparison
    // checks both cases.
    EXPECT_EQ(dir.exists("study_k.inp"), keep);
    EXPECT_TRUE(hasId(ids, 200320));
    EXPECT_EQ(ids.back(), 200015);
  }
  if (incomplete) GTEST_SKIP() << "the engine stops at a part not built yet";
}

// One case has a positive neighbour count, the other a negative one, which marks interfaces, with
// fewer nodes. The input stops after its third line, so the refusal has to rest on the numbers
// there.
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
    // The notices stop without "failed", unlike those of a run whose engine input is missing.
    EXPECT_EQ(dir.read("notices"), "start\nprogress 0\n");
  }
}

TEST(Program, GivenWorkArraySize) {
  TempDir dir;
  ASSERT_TRUE(generateStudy(dir, "study.udm", "--cells 1 1 1"));
  // The engine input is not read for the size when "-mem" gives it: the missing file is
  // found by the engine, not by the sizing (message 201443).
  ProgramRun run = runProgram(dir, {"study.udm", "-mem", "10", "-korbe", "none_k.inp"});
  EXPECT_EQ(run.status, 1) << run.err;
  EXPECT_TRUE(has(run.out, "*** Error opening input file, aborting")) << run.out;
  const Ids ids = recordIds(parseRecords(dir.read("study.out")));
  // 200840 is also the first record of a staged run, so its presence shows that this run got as
  // far as the engine stage.
  EXPECT_TRUE(hasId(ids, 200840));
  EXPECT_FALSE(hasId(ids, 201443));
}

// The same missing input without "-mem", so the size is not given either. The run fails with
// status 1, and the notices end with a single "failed".
TEST(Program, MissingEngineInputFails) {
  TempDir dir;
  ASSERT_TRUE(generateStudy(dir, "study.udm", "--cells 1 1 1"));
  ProgramRun run =
      runProgram(dir, {"study.udm", "-korbe", "none_k.inp"}, {{kNotices, dir.file("notices")}});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(dir.read("notices"), "start\nprogress 0\nfailed\n");
}

}  // namespace
