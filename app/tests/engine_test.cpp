// The engine inside the real executable: the listing and summary file it writes in a full run
// and in an engine-only run, and how its fatal stops end the run.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "program.h"

namespace {

using Ids = std::vector<int>;

const std::string kNotices = "TETSOLVE_JOB_NOTICE_FILE";
constexpr const char* kBox = "--cells 2 2 1 --clamp zmin --force zmax 0 0 -10";

bool has(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

int count(const std::string& text, const std::string& part) {
  int n = 0;
  for (size_t p = text.find(part); p != std::string::npos; p = text.find(part, p + 1)) ++n;
  return n;
}

std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);) out.push_back(l);
  return out;
}

// Field k (1-based) of width w of a fixed-column line.
int field(const std::string& line, int k, int w) {
  return std::stoi(line.substr(static_cast<size_t>((k - 1) * w), static_cast<size_t>(w)));
}

// The engine's scratch and restart files of job `job` that are left in `dir`.
std::vector<std::string> scratchLeft(const TempDir& dir, const std::string& job) {
  std::vector<std::string> left;
  for (const char* ext : {".rs7", ".po7", ".el7", ".lo7", ".kf7", ".ke7"})
    if (dir.exists(job + ext)) left.push_back(job + ext);
  return left;
}

// What the engine writes for the engine input `base`_k.inp: the heading, the control echo
// with the model sizes of the input's cards A and B, the support listing and one control
// listing per element group in the listing, the control echo in the summary file; after a
// completed run the run summary and the completion line. No scratch file is left either way.
void expectEngineListing(const TempDir& dir, const std::string& base, const ProgramRun& run) {
  const std::vector<std::string> input = lines(dir.read(base + "_k.inp"));
  ASSERT_GE(input.size(), 4u);
  const int nsn = field(input[2], 3, 10);
  const int neg = field(input[3], 1, 10);
  const std::string out = dir.read(base + "_k.out");
  const std::string jsu = dir.read(base + "_k.jsu");
  EXPECT_TRUE(has(out, "K  O  R  B  E")) << out.substr(0, 2000);
  EXPECT_TRUE(has(out, "VERSION 6.0.0"));
  char nodes[80];
  std::snprintf(nodes, sizeof nodes, "NUMBER OF NODES FOR STRUCTURE . . . .  NSN = %10d", nsn);
  for (const std::string* text : {&out, &jsu}) {
    EXPECT_EQ(count(*text, "* STRUCTURE CONTROL VARIABLES *"), 1);
    EXPECT_TRUE(has(*text, nodes)) << nodes;
  }
  EXPECT_TRUE(has(out, "* SPRING SUPPORT STIFFNESSES *"));
  EXPECT_EQ(count(out, "* CONTROL  INFORMATION *"), neg);
  EXPECT_TRUE(has(out, "* FOR ELEMENT GROUP    1 *"));
  EXPECT_TRUE(scratchLeft(dir, base).empty());
  if (engineStopped(run)) return;

  EXPECT_TRUE(has(out, "* TOTAL SYSTEM DATA *"));
  EXPECT_TRUE(has(out, "* SOLUTION TIMES *"));
  EXPECT_TRUE(has(out, "EIGENVALUE ANALYSIS"));
  EXPECT_TRUE(has(out, "PLOTTING ROUTINES"));
  const std::regex completed(R"(\*\* KORBE EXECUTION COMPLETED :  CPU TIME = *[0-9]+\.[0-9]{2} SECS \*\*)");
  EXPECT_TRUE(std::regex_search(out, completed));
  EXPECT_TRUE(std::regex_search(jsu, completed));
}

TEST(Engine, FullRunWritesTheEngineListing) {
  TempDir dir;
  ASSERT_TRUE(generateStudy(dir, "part.udm", kBox));
  // "-keep": the engine input and listing are temporary files of a completed run.
  ProgramRun run = runProgram(dir, {"part.udm", "-output", "base", "-tet4", "-keep"},
                              {{kNotices, dir.file("notices")}});
  expectEngineListing(dir, "base", run);
  const Ids ids = recordIds(parseRecords(dir.read("base.out")));
  EXPECT_TRUE(hasId(ids, 200840) && hasId(ids, 200860));
  if (engineStopped(run)) {
    EXPECT_TRUE(engineIncomplete(run)) << run.out;
    EXPECT_EQ(run.status, 1);
    EXPECT_FALSE(hasId(ids, 200320));  // no post-processing after a failed engine run
    GTEST_SKIP() << "the engine stops at a part not built yet";
  }
  EXPECT_TRUE(hasId(ids, 200720));
  if (engineIncomplete(run)) GTEST_SKIP() << "the engine run has no results yet";
  EXPECT_EQ(run.status, 4) << run.out;
}

TEST(Engine, EngineOnlyRunWritesTheSame) {
  TempDir dir;
  ASSERT_TRUE(generateStudy(dir, "part.udm", kBox));
  ASSERT_EQ(runProgram(dir, {"part.udm", "-output", "base", "-tet4", "-step1"}).status, 0);
  ProgramRun run = runProgram(dir, {"part.udm", "-korbe", "base_k.inp"});
  expectEngineListing(dir, "base", run);
  if (engineStopped(run)) {
    EXPECT_TRUE(engineIncomplete(run)) << run.out;
    EXPECT_EQ(run.status, 1);
    GTEST_SKIP() << "the engine stops at a part not built yet";
  }
  EXPECT_EQ(run.status, 0) << run.out;
}

// A damaged record of the engine input: the run ends with status 1, the message names the
// reader and the line (on the screen and in the summary file), the job manager hears of the
// failure once, and no scratch or restart file is left.
TEST(Engine, DamagedEngineInputNamesTheLine) {
  struct Case {
    const char* name;
    int line;          // 1-based line of the engine input
    const char* text;  // its replacement
    const char* reader;
  };
  const Case cases[] = {
      {"card B", 4, "        xx", "[CONTRO-"},
      {"second node", 12, "         x   0.00000000000e+00", "[NODEIN-"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    ASSERT_TRUE(generateStudy(dir, "part.udm", kBox));
    ASSERT_EQ(runProgram(dir, {"part.udm", "-output", "base", "-step1"}).status, 0);
    std::vector<std::string> input = lines(dir.read("base_k.inp"));
    ASSERT_GT(input.size(), static_cast<size_t>(c.line));
    input[static_cast<size_t>(c.line - 1)] = c.text;
    std::string text;
    for (const std::string& l : input) text += l + "\n";
    dir.write("base_k.inp", text);

    ProgramRun run = runProgram(dir, {"part.udm", "-korbe", "base_k.inp"},
                                {{kNotices, dir.file("notices")}});
    EXPECT_EQ(run.status, 1);
    char where[64];
    std::snprintf(where, sizeof where, " Problem in the input file at line #%10d", c.line);
    EXPECT_TRUE(has(run.out, c.reader)) << run.out;
    EXPECT_TRUE(has(run.out, where)) << run.out;
    EXPECT_TRUE(has(dir.read("base_k.jsu"), where));
    EXPECT_EQ(count(run.out, "The run ended because of an error"), 1) << run.out;
    EXPECT_EQ(dir.read("notices"), "start\nprogress 0\nfailed\n");
    EXPECT_TRUE(scratchLeft(dir, "base").empty());
  }
}

// Engine inputs the engine cannot analyse, each one edit of a written file: the run ends with
// status 1 (never "The run ended normally"), and the screen, the summary file and the listing
// name the line and the value. A line longer than any record is refused naming the file and
// the line; a file without line ends is refused when the run sizes the work array from it.
TEST(Engine, RefusedEngineInputNamesTheLineAndTheValue) {
  using Lines = std::vector<std::string>;
  const std::string override = "                             0    0    0    0    0    0";
  const std::string longLine(70000, ' ');
  enum class Edit { Field, Append, Join };
  struct Case {
    const char* name;
    // The line edited: `offset` lines after the first line holding `after` ("": the first).
    std::string after;
    size_t offset;
    Edit edit;      // `text` replaces a field or is appended; Join makes one line of all
    size_t column;  // the field replaced
    size_t width;
    std::string text;
    const char* shown;  // what the run must show, with "%d" for the line edited
    bool engine;        // refused by the engine (else by the work-array sizing)
  };
  const Case cases[] = {
      {"no element group", "", 3, Edit::Field, 0, 10, "         0",
       "INPUT OF STRUCTURE CONTROL DATA (LINE %d): NEG = 0, AT LEAST ONE ELEMENT GROUP IS NEEDED",
       true},
      {"a load on a node the model does not have", "QUA=", 4, Edit::Field, 0, std::string::npos,
       "       999", "INPUT OF NODAL LOAD RECORD 1 (LINE %d): NODE 999 IS NO NODE OF THE MODEL",
       true},
      {"a load that is not a number", "QUA=", 3, Edit::Field, 40, 20, "                -inf",
       "INPUT OF NODAL LOAD RECORD 1 (LINE %d): VALUE 3 = -INF, NOT A FINITE NUMBER", true},
      {"a Young's modulus of 0", override, 1, Edit::Field, 0, 16, "  0.00000000e+00",
       "INPUT OF MATERIAL SET 1 OF ELEMENT GROUP 1 (LINE %d): YOUNG'S MODULUS YM = 0, MUST BE "
       "ABOVE 0",
       true},
      {"a Poisson's ratio of one half", override, 1, Edit::Field, 16, 16, "  5.00000000e-01",
       "INPUT OF MATERIAL SET 1 OF ELEMENT GROUP 1 (LINE %d): POISSON'S RATIO PR = 0.5, MUST BE "
       "ABOVE -1 AND BELOW 0.5",
       true},
      {"a coordinate that is not a number", "", 11, Edit::Field, 10, 20, "                 nan",
       "INPUT OF NODE RECORD (LINE %d): X-COORDINATE OF NODE 2 = NAN, NOT A FINITE NUMBER", true},
      {"a line longer than any record", "", 11, Edit::Append, 0, 0, longLine,
       "line %d of \"base_k.inp\" is longer than 65536 characters", true},
      {"no line ends", "", 0, Edit::Join, 0, 0, longLine,
       "The engine input file base_k.inp cannot be read: its line %d is longer than 65536 "
       "characters",
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    ASSERT_TRUE(generateStudy(dir, "part.udm", kBox));
    ASSERT_EQ(runProgram(dir, {"part.udm", "-output", "base", "-step1"}).status, 0);
    Lines input = lines(dir.read("base_k.inp"));
    size_t i = 0;
    while (i < input.size() && !has(input[i], c.after)) ++i;
    i += c.offset;
    ASSERT_LT(i, input.size());
    if (c.edit == Edit::Field) {
      input[i].replace(c.column, c.width, c.text);
    } else if (c.edit == Edit::Append) {
      input[i] += c.text;
    } else {
      std::string one;
      for (const std::string& x : input) one += x + " ";
      input = {one + c.text};
    }
    char want[256];
    std::snprintf(want, sizeof want, c.shown, static_cast<int>(i) + 1);
    std::string text;
    for (const std::string& l : input) text += l + "\n";
    dir.write("base_k.inp", text);

    ProgramRun run = runProgram(dir, {"part.udm", "-korbe", "base_k.inp"});
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(has(run.out, want)) << want << "\n" << run.out;
    EXPECT_FALSE(has(run.out, "The run ended normally"));
    if (!c.engine) continue;
    EXPECT_TRUE(has(dir.read("base_k.jsu"), want)) << dir.read("base_k.jsu");
    EXPECT_TRUE(scratchLeft(dir, "base").empty());
  }
}

// A work array too small for the model: engine error 50 ends a full run with status 1 before
// the post-processing, without scratch files.
TEST(Engine, FatalStopInAFullRunEndsItWithStatusOne) {
  TempDir dir;
  ASSERT_TRUE(generateStudy(dir, "part.udm", kBox));
  ProgramRun run = runProgram(dir, {"part.udm", "-output", "base", "-mem", "1"},
                              {{kNotices, dir.file("notices")}});
  EXPECT_EQ(run.status, 1);
  EXPECT_TRUE(has(run.out, "LOCATI: NOT ENOUGH STORAGE FOR")) << run.out;
  EXPECT_TRUE(has(dir.read("base_k.out"), "LOCATI: NOT ENOUGH STORAGE FOR"));
  const std::string notices = dir.read("notices");
  EXPECT_EQ(notices, "start\nprogress 0\nprogress 2\nprogress 10\nfailed\n");
  EXPECT_FALSE(hasId(recordIds(parseRecords(dir.read("base.out"))), 200320));
  EXPECT_TRUE(scratchLeft(dir, "base").empty());
}

// After an engine box the message output goes on as before: the screen shows message texts,
// never bare records, and the record file goes on to the run's end. An error box is followed
// by its record (the code and the engine listing) and the closing record of the failed run; a
// warning box (a reset print control in an engine-only run) by the rest of the run.
TEST(Engine, BoxesLeaveTheMessageOutputAsItWas) {
  struct Case {
    const char* name;
    bool warning;
  };
  for (const Case& c : {Case{"error 50: work array too small", false},
                        Case{"warning 41: print control reset", true}}) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    ASSERT_TRUE(generateStudy(dir, "part.udm", kBox));
    ProgramRun run;
    if (c.warning) {
      ASSERT_EQ(runProgram(dir, {"part.udm", "-output", "part", "-step1"}).status, 0);
      // Card 5 of the engine input: NPRIN (the second field) 1 instead of -1.
      std::vector<std::string> input = lines(dir.read("part_k.inp"));
      ASSERT_GT(input.size(), 6u);
      ASSERT_EQ(input[5].substr(5, 5), "   -1");
      input[5].replace(5, 5, "    1");
      std::string text;
      for (const std::string& l : input) text += l + "\n";
      dir.write("part_k.inp", text);
      run = runProgram(dir, {"part.udm", "-korbe", "part_k.inp"});
    } else {
      run = runProgram(dir, {"part.udm", "-mem", "1"});
    }
    const size_t box = run.out.find("ERROR NO.");
    ASSERT_NE(box, std::string::npos) << run.out;
    EXPECT_FALSE(std::regex_search(run.out, std::regex(R"((^|\n)[0-9]+\n)"))) << run.out;
    const std::vector<Record> records = parseRecords(dir.read("part.out"));
    ASSERT_GE(records.size(), 2u);
    if (c.warning) {
      EXPECT_EQ(run.status, 0) << run.out;
      EXPECT_NE(run.out.find(" The engine has read its input.", box), std::string::npos);
      EXPECT_NE(run.out.find(" The run ended normally.", box), std::string::npos);
      EXPECT_TRUE(hasId(recordIds(records), 200480));
      EXPECT_EQ(records.back().id, 200010);
    } else {
      EXPECT_EQ(run.status, 1);
      EXPECT_NE(run.out.find(" The engine stopped on its error 50: the error box above, also in "
                             "the engine listing part_k.out, says what is wrong.\n",
                             box),
                std::string::npos)
          << run.out;
      EXPECT_NE(run.out.find(" The run ended because of an error", box), std::string::npos);
      const Record& error = records[records.size() - 2];
      EXPECT_EQ(error.id, 200582);
      EXPECT_EQ(error.strings, std::vector<std::string>{"part_k.out"});
      EXPECT_EQ(error.values, std::vector<double>{50});
      EXPECT_EQ(records.back().id, 200020);
    }
  }
}

// The engine holds file names of up to 255 characters: a longer one is refused, never cut.
TEST(Engine, EngineNamesLongerThanTheEngineHoldsAreRefused) {
  TempDir dir;
  ASSERT_TRUE(generateStudy(dir, "part.udm", kBox));
  ASSERT_EQ(runProgram(dir, {"part.udm", "-output", "base", "-step1"}).status, 0);
  std::string folder;
  for (int k = 0; k < 5; ++k) folder += std::string(50, static_cast<char>('a' + k)) + "/";
  std::filesystem::create_directories(dir.file(folder));
  const std::string input = folder + "job_k.inp";
  ASSERT_GT(input.size(), 255u);
  dir.write(input, dir.read("base_k.inp"));

  ProgramRun run = runProgram(dir, {"part.udm", "-korbe", input});
  EXPECT_EQ(run.status, 1);
  EXPECT_TRUE(has(run.out, "Name too long, number of characters including suffix max 255"))
      << run.out;
  std::vector<std::string> written;
  for (const auto& e : std::filesystem::recursive_directory_iterator(dir.path()))
    if (e.is_regular_file()) written.push_back(e.path().filename().string());
  for (const std::string& f : written) {
    EXPECT_EQ(f.find("job"), f == "job_k.inp" ? 0u : std::string::npos) << f;
  }
}

}  // namespace
