// The real executable on damaged and hostile studies (the smallest input that shows each
// case): every run ends with exit code 1 and a message naming the cause, leaves no engine
// input behind and never writes the study file.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <regex>
#include <string>
#include <vector>

#include "program.h"

namespace {

// One cell of 10 mm, clamped at the bottom with a force on top: 8 nodes, 6 tetrahedra; node 8
// is a corner of every tetrahedron.
constexpr const char* kCube = "--no-comments --cells 1 1 1 --clamp zmin --force zmax 0 0 -10";

std::string cubeStudy(const TempDir& dir) {
  EXPECT_TRUE(generateStudy(dir, "gen.udm", kCube));
  return dir.read("gen.udm");
}

// Node 8 (its record and every reference to it) gets another label.
std::string relabelNode8(std::string text, const std::string& label) {
  text = std::regex_replace(text, std::regex(R"(NODE\{8 )"), "NODE{" + label + " ");
  return std::regex_replace(text, std::regex(R"( 8\}\n)"), " " + label + "}\n");
}

std::string replaced(std::string text, const std::string& from, const std::string& to) {
  const size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

bool has(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// A refused run: exit code 1, the text on the screen, no engine input, the study as it was.
void expectRefused(const TempDir& dir, const std::string& study,
                   const std::vector<std::string>& args, const std::string& screen) {
  const std::string before = dir.read(study);
  std::vector<std::string> all{study};
  all.insert(all.end(), args.begin(), args.end());
  ProgramRun run = runProgram(dir, all);
  EXPECT_EQ(run.status, 1) << run.out << run.err;
  EXPECT_TRUE(has(run.out, screen)) << run.out;
  for (const std::string& f : dir.list())
    EXPECT_EQ(f.find("_k.inp") == std::string::npos || f == study, true) << f;
  EXPECT_EQ(dir.read(study), before);
}

TEST(BadInput, LabelsBeyondWhatTheModelCanHold) {
  struct Case {
    const char* name;
    std::string (*edit)(const std::string&);
    const char* order;
    const char* screen;
  };
  const Case cases[] = {
      {"mid-side labels past 32 bits",
       [](const std::string& t) { return relabelNode8(t, "2147483647"); }, "-tet10",
       "Node label 2147483647 of the study file s.udm leaves no room for the mid-side node"},
      {"a node label near 2^31 on eight nodes",
       [](const std::string& t) { return relabelNode8(t, "2147483000"); }, "-tet4",
       "The NODE labels of the study file s.udm are too sparse: the largest is 2147483000 for 8"},
      {"an element label near 2^31 on six tetrahedra",
       [](const std::string& t) { return replaced(t, "TET4{1 ", "TET4{2147483000 "); }, "-tet4",
       "The TET4 labels of the study file s.udm are too sparse: the largest is 2147483000 for 6"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    dir.write("s.udm", c.edit(cubeStudy(dir)));
    const auto start = std::chrono::steady_clock::now();
    expectRefused(dir, "s.udm", {"-step1", c.order}, c.screen);
    // Refused before anything is allocated for the labels.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
  }
}

TEST(BadInput, CoordinatesThatAreNotFinite) {
  TempDir dir;
  const std::string text = cubeStudy(dir);
  const std::string node8 = "NODE{8 0 1 0 0.01 0.01 0.01 0.01}";
  dir.write("huge.udm", replaced(text, node8, "NODE{8 0 1 0 0.01 1e308 0.01 0.01}"));
  expectRefused(dir, "huge.udm", {"-step1"},
                "Node 8: its x coordinate is 1e+308 m, which is not a finite number");
  // "nan" is no number: the node's data set is skipped, and that is what the run names.
  dir.write("nan.udm", replaced(text, node8, "NODE{8 0 1 0 0.01 nan 0.01 0.01}"));
  ProgramRun run = runProgram(dir, {"nan.udm", "-step1"});
  EXPECT_EQ(run.status, 1);
  EXPECT_TRUE(has(run.out, "the NODE data set could not be read")) << run.out;
  EXPECT_FALSE(has(run.out, "which is not in the study file")) << run.out;
}

TEST(BadInput, TheStudyFileIsNeverAnOutput) {
  struct Case {
    const char* study;
    std::vector<std::string> args;
    const char* screen;
  };
  const Case cases[] = {
      {"x_k.inp", {"-output", "x", "-step1"},
       "The engine input file x_k.inp would overwrite the study file x_k.inp."},
      {"x.out", {"-step1"}, "The message file x.out would overwrite the study file x.out."},
      {"x.err", {"-step1"}, "The message file x.err would overwrite the study file x.err."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.study);
    TempDir dir;
    dir.write(c.study, cubeStudy(dir));
    expectRefused(dir, c.study, c.args, c.screen);
    // Not even a message file was opened.
    std::vector<std::string> files = dir.list();
    EXPECT_EQ(files, (std::vector<std::string>{"gen.udm", c.study})) << c.study;
  }
}

TEST(BadInput, DamagedRecordsAreNotSkippedSilently) {
  struct Case {
    const char* name;
    const char* from;
    const char* to;
    const char* what;
  };
  const Case cases[] = {
      {"tetrahedron", "TET4{3 0 1 0 0 \"\" 50400 1 1 4 3 8}", "TET4{3 0 1 0 0 \"\" 50400 1 1 4 3 8.}",
       "the TET4 data set"},
      {"support", "NDBC{3 0 1 0 0 40104 1 2}", "NDBC{3 0 1 0 0 40104 1 2x}", "the NDBC data set"},
      {"load", "TCOD{30330 \"Fz\" -2.5}", "TCOD{30330 \"Fz\" -2.5x}",
       "a TCOD item of the TSET data set"},
      {"repeated label", "TET4{3 0 1 0 0 \"\" 50400 1 1 4 3 8}",
       "TET4{2 0 1 0 0 \"\" 50400 1 1 4 3 8}", "the TET4 data set, whose label is already in use,"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    dir.write("s.udm", replaced(cubeStudy(dir), c.from, c.to));
    expectRefused(dir, "s.udm", {"-step1"}, std::string(c.what) + " could not be read, so the");
    // The warning of the skip, whatever ZIKWAREN_UDM_PRINT_ERROR says, then the refusal.
    const std::vector<int> ids = recordIds(parseRecords(dir.read("s.out")));
    EXPECT_TRUE(hasId(ids, 201451));
    EXPECT_TRUE(hasId(ids, 201452));
  }
}

TEST(BadInput, TetrahedraAndMaterialsTheEngineCannotTake) {
  struct Case {
    const char* name;
    const char* generator;  // extra arguments
    const char* from;       // an edit of the study, or null
    const char* to;
    const char* screen;
  };
  const Case cases[] = {
      {"repeated corner", "", "TET4{3 0 1 0 0 \"\" 50400 1 1 4 3 8}",
       "TET4{3 0 1 0 0 \"\" 50400 1 1 4 4 8}", "Tetrahedron 3 has the corner node 4 twice"},
      {"no volume", "", "NODE{8 0 1 0 0.01 0.01 0.01 0.01}", "NODE{8 0 1 0 0.01 0.01 0.01 0.0}",
       "has no volume (its four corners lie in one plane)"},
      {"Young's modulus", " --E=-2.4e9", nullptr, nullptr,
       "the Young's modulus of its material is -2.4e+09 Pa; it must be above 0."},
      {"Poisson's ratio", " --nu 0.5", nullptr, nullptr,
       "the Poisson's ratio of its material is 0.5; it must be above -1 and below 0.5."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    ASSERT_TRUE(generateStudy(dir, "s.udm", std::string(kCube) + c.generator));
    if (c.from) dir.write("s.udm", replaced(dir.read("s.udm"), c.from, c.to));
    expectRefused(dir, "s.udm", {"-step1"}, c.screen);
  }
}

TEST(BadInput, TheOutputFolderIsCheckedFirst) {
  TempDir dir;
  dir.write("s.udm", cubeStudy(dir));
  expectRefused(dir, "s.udm", {"-output", "nodir/x", "-step1"},
                "The output files cannot be written in the folder nodir: it does not exist.");
  // A base that is a folder would make hidden files such as "out/.out".
  ASSERT_EQ(mkdir(dir.file("out").c_str(), 0755), 0);
  expectRefused(dir, "s.udm", {"-output", "out/", "-step1"}, "The output base out/ names a folder");
  EXPECT_EQ(runProgram(dir, {"s.udm", "-output", "out/x", "-step1"}).status, 0);
  EXPECT_TRUE(dir.exists("out/x_k.inp"));
  if (geteuid() != 0) {  // a read-only folder means nothing to root
    ASSERT_EQ(mkdir(dir.file("ro").c_str(), 0555), 0);
    expectRefused(dir, "s.udm", {"-output", "ro/x", "-step1"},
                  "The output files cannot be written in the folder ro: no file can be written");
  }
}

TEST(BadInput, InterfaceResults) {
  TempDir dir;
  dir.write("s.udm", cubeStudy(dir));
  expectRefused(dir, "s.udm", {"-interface", "nosuch", "-step1"},
                "The interface-results file nosuch.lsp cannot be read: No such file or directory.");
  // With interface results the part is active when its boundary is collected: a thin plate
  // gets the 10-node order as it does without them.
  ASSERT_TRUE(generateStudy(dir, "plate.udm",
                            "--plate 0.02 0.02 0.0006 --cells 8 8 1 --clamp xmin "
                            "--force xmax 0 0 -1"));
  dir.write("earlier.lsp", "not a results database\n");
  for (const std::vector<std::string>& extra :
       {std::vector<std::string>{}, std::vector<std::string>{"-interface", "earlier"}}) {
    std::vector<std::string> args{"plate.udm", "-step1"};
    args.insert(args.end(), extra.begin(), extra.end());
    ProgramRun run = runProgram(dir, args);
    EXPECT_EQ(run.status, 0) << run.out;
    EXPECT_TRUE(hasId(recordIds(parseRecords(dir.read("plate.out"))), 201290)) << extra.size();
  }
}

}  // namespace
