/*
 * Runs the command-line parser on made-up argument lists and checks the options it stores, the
 * output base derived from the study name, the check mode and the study name read from a file in
 * the working directory. The parser keeps its options in state shared by the whole process.
 * parse() therefore resets that state, runs cmdParse and hands back copies, and later calls such
 * as cmdOutputBase see what the last parse() left. The file tests move into a temporary directory
 * first.
 */
#include "shell/cmdline.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "testsupport/tempdir.h"

namespace {

// The order of the fields matters: the table below fills them by position.
struct Parsed {
  int result;
  std::string study, output, interface, mes, unit, screen;
};

// The strings of the local args back the argv pointers, so those are taken only after the program
// name is inserted.
Parsed parse(std::vector<std::string> args) {
  cmdReset();
  args.insert(args.begin(), "tetsolve");
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  int argc = static_cast<int>(argv.size());
  Parsed p;
  p.result = cmdParse(&argc, argv.data());
  const CommandLineOptions& o = cmdOptions();
  p.study = o.studyName;
  p.output = o.outputBase;
  p.interface = o.interfaceName;
  p.mes = o.messageMode;
  p.unit = o.unitSystem;
  p.screen = o.screen;
  return p;
}

struct ParseCase {
  const char* what;
  std::vector<std::string> args;
  Parsed want;
};

// Each row is one fresh parse. In the dash case -output stores -mes as its value, yet the result
// is 1; in the RAW case the exact upper-case value turns the screen back on.
TEST(CmdParse, Table) {
  const ParseCase cases[] = {
      {"defaults", {}, {0, "", "", "", "", "SI", "ON"}},
      {"value options",
       {"-inp", "a.udm", "-output", "out/b", "-interface", "c", "-unit", "cgs"},
       {0, "a.udm", "out/b", "c", "", "cgs", "ON"}},
      {"value beginning with a dash", {"-output", "-mes"}, {1, "", "-mes", "", "", "SI", "ON"}},
      {"prefix match", {"-message", "raw"}, {0, "", "", "", "raw", "SI", "ON"}},
      {"no_screen", {"-no_screen"}, {0, "", "", "", "", "SI", "OFF"}},
      {"RAW keeps the screen on", {"-no_screen", "-mes", "RAW"}, {0, "", "", "", "RAW", "SI", "ON"}},
      {"lower-case raw is not RAW here", {"-no_screen", "-mes", "raw"},
       {0, "", "", "", "raw", "SI", "OFF"}},
      {"option at the end without value", {"plate.udm", "-output"},
       {0, "plate.udm", "", "", "", "SI", "ON"}},
      {"second bare name with extension replaces", {"plate", "plate.udm"},
       {0, "plate.udm", "", "", "", "SI", "ON"}},
      {"first bare name with extension stays", {"a.udm", "b.udm"},
       {0, "a.udm", "", "", "", "SI", "ON"}},
      {"product value skipped, other options ignored",
       {"-product", "x.y", "-tet10", "-korbe", "s.udm"}, {0, "s.udm", "", "", "", "SI", "ON"}},
  };
  for (const ParseCase& c : cases) {
    SCOPED_TRACE(c.what);
    Parsed p = parse(c.args);
    EXPECT_EQ(p.result, c.want.result);
    EXPECT_EQ(p.study, c.want.study);
    EXPECT_EQ(p.output, c.want.output);
    EXPECT_EQ(p.interface, c.want.interface);
    EXPECT_EQ(p.mes, c.want.mes);
    EXPECT_EQ(p.unit, c.want.unit);
    EXPECT_EQ(p.screen, c.want.screen);
  }
}

TEST(CmdParse, OverlongValueIsRefusedNotCut) {
  Parsed p = parse({"-output", std::string(300, 'o'), "s.udm"});
  EXPECT_EQ(p.result & CMD_VALUE_TOO_LONG, CMD_VALUE_TOO_LONG);
  EXPECT_EQ(p.output, "");
  // Reads the shared options, so it must come before the next parse() resets them.
  EXPECT_STREQ(cmdOptions().rejected, "-output");
  EXPECT_EQ(p.study, "s.udm");
  p = parse({std::string(271, 's')});
  EXPECT_EQ(p.result, 0);
  EXPECT_EQ(p.study.size(), 271u);
}

// -checker begins with -check and must not match, which a prefix comparison would let through.
TEST(CmdCheckMode, WholeArgumentOnly) {
  cmdReset();
  std::vector<std::string> a = {"tetsolve", "-checker", "s.udm"};
  std::vector<char*> v;
  for (auto& s : a) v.push_back(s.data());
  int n = 3;
  EXPECT_EQ(cmdCheckMode(&n, v.data()), 0);
  EXPECT_EQ(cmdIsCheckMode(), 0);
  a[1] = "-check";
  // Assigning to the string may move its text, so the pointer is taken again.
  v[1] = a[1].data();
  EXPECT_EQ(cmdCheckMode(&n, v.data()), 1);
  EXPECT_EQ(cmdIsCheckMode(), 1);
}

TEST(CmdOutputBase, CutsExtensionOfLastComponentOnly) {
  const std::pair<const char*, const char*> cases[] = {
      {"plate.udm", "plate"},
      {"../plate", "../plate"},
      {"run.v2/plate.udm", "run.v2/plate"},
      {"run.v2/plate", "run.v2/plate"},
      {"a.b.udm", "a.b"},
  };
  for (auto [study, base] : cases) {
    parse({"-inp", study});
    ASSERT_NE(cmdOutputBase(), nullptr) << study;
    EXPECT_STREQ(cmdOutputBase(), base) << study;
  }
  // A given -output is used as it stands; with neither a study name nor -output the base is null.
  parse({"-inp", "plate.udm", "-output", "res/x"});
  EXPECT_STREQ(cmdOutputBase(), "res/x");
  parse({});
  EXPECT_EQ(cmdOutputBase(), nullptr);
}

class CflcomTest : public testing::Test {
 protected:
  void SetUp() override {
    old_ = std::filesystem::current_path();
    std::filesystem::current_path(dir_.path());
  }
  // Leaves the temporary directory before dir_ is destroyed, since members go after TearDown.
  void TearDown() override { std::filesystem::current_path(old_); }
  void write(const char* text) {
    std::FILE* f = std::fopen("cflcom.fnm", "w");
    std::fputs(text, f);
    std::fclose(f);
  }
  const testsupport::TempDir dir_{"cflcom_"};
  std::filesystem::path old_;
};

// cmdInputName picks up each rewrite of the file without a reset: a missing or empty file gives
// null, an empty first line gives "", and the line end is cut with its carriage return. The output
// base stays null because cmdOutputBase does not take the name from the file.
TEST_F(CflcomTest, FirstLineNamesTheStudyButNotTheOutputBase) {
  parse({});
  EXPECT_EQ(cmdInputName(), nullptr);
  write("from_file.udm\r\nsecond line\n");
  ASSERT_NE(cmdInputName(), nullptr);
  EXPECT_STREQ(cmdInputName(), "from_file.udm");
  EXPECT_EQ(cmdOutputBase(), nullptr);
  write("\nx\n");
  ASSERT_NE(cmdInputName(), nullptr);
  EXPECT_STREQ(cmdInputName(), "");
  write("");
  EXPECT_EQ(cmdInputName(), nullptr);
  parse({"cmd.udm"});
  EXPECT_STREQ(cmdInputName(), "cmd.udm");
}

}  // namespace
