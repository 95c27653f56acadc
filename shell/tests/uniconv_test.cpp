// Units table: reading, lookup, conversion, loading through the data-file finder.
#include "shell/uniconv.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "finder_env.h"
#include "kvenv_sandbox.h"
#include "msgfmt_internal.h"
#include "shell/msgfmt.h"
#include "shell/kvtree.h"
#include "testsupport/envguard.h"
#include "testsupport/files.h"
#include "testsupport/tempdir.h"
#include "uniconv_internal.h"

namespace fs = std::filesystem;

namespace {

// A table read from text, with lookups into it.
class Table {
 public:
  // Status and problem text are kept rather than checked, so that the tests for malformed text can
  // use this class too. The creation check is an EXPECT because the ASSERT macros return from the
  // function and cannot be used in a constructor.
  explicit Table(const std::string& text) {
    EXPECT_EQ(unitsCreateTable(&systems_), 0);
    status_ = unitsParseText(text.data(), text.size(), systems_, &problem_);
  }
  ~Table() { unitsDestroyTable(&systems_); }
  // A copy would hold the same tree and destroy it a second time.
  Table(const Table&) = delete;
  Table& operator=(const Table&) = delete;

  int status() const { return status_; }
  const std::string& problem() const { return problem_; }
  int systems() {
    int n = 0;
    kvTreeCount(systems_, &n);
    return n;
  }
  const unitsSystem* system(const char* name) {
    // The search key is a record with only its name filled in. The cast is needed because the name
    // field is a plain char pointer. The record found stays with the table, so callers use it only
    // while the Table lives.
    unitsSystem key{const_cast<char*>(name), nullptr};
    void* item = nullptr;
    return kvTreeFind(systems_, &key, &item) == 0 ? static_cast<unitsSystem*>(item) : nullptr;
  }
  // Looks up in two steps, since each system has its own tree of entries: first the system, then
  // the quantity within it. Null means that either one is missing.
  const unitsEntry* entry(const char* sys, const char* quantity) {
    const unitsSystem* s = system(sys);
    if (!s) return nullptr;
    unitsEntry key{nullptr, const_cast<char*>(quantity), 0, 0};
    void* item = nullptr;
    return kvTreeFind(s->entries, &key, &item) == 0 ? static_cast<unitsEntry*>(item) : nullptr;
  }
  int entries(const char* sys) {
    const unitsSystem* s = system(sys);
    // Stays at -1 for an unknown system, which keeps it apart from a known system with 0 entries.
    int n = -1;
    if (s) kvTreeCount(s->entries, &n);
    return n;
  }

 private:
  kvTree* systems_ = nullptr;
  int status_ = -1;
  std::string problem_;
};

TEST(UnitsParse, LayoutExample) {
  // The order inside UNIT is unit name, quantity, factor, offset. A value converts as factor *
  // value + offset, so 100 in q2 becomes 1.8 * 100 + 32 = 212.
  Table t("USYS { S1 UNIT { u1 q1 2.5 0 } UNIT { u2 q2 1.8 32 } }");
  ASSERT_EQ(t.status(), 0);
  const unitsEntry* q1 = t.entry("S1", "q1");
  const unitsEntry* q2 = t.entry("S1", "q2");
  ASSERT_TRUE(q1 && q2);
  EXPECT_STREQ(q1->unitName, "u1");
  EXPECT_EQ(q1->factor, 2.5);
  EXPECT_EQ(q1->offset, 0.0);
  EXPECT_STREQ(q2->unitName, "u2");
  EXPECT_EQ(q2->factor * 100 + q2->offset, 212.0);
}

TEST(UnitsParse, KeysIgnoreLetterCase) {
  Table t("USYS { METRIC UNIT { mm Length 1000 0 } }");
  for (const char* name : {"METRIC", "Metric", "metric"}) EXPECT_NE(t.system(name), nullptr);
  for (const char* q : {"length", "LENGTH", "Length"}) EXPECT_NE(t.entry("Metric", q), nullptr);
  // Whole names are compared, not prefixes: one extra letter makes a name unknown in either tree.
  EXPECT_EQ(t.entry("METRIC", "lengthx"), nullptr);
  EXPECT_EQ(t.entry("METRICS", "length"), nullptr);
}

TEST(UnitsParse, FirstSystemOfANameWins) {
  // s1 is the same name as S1, so the second block is dropped as a whole. Its new quantity r is
  // not merged into the first block either, and only S1 and S2 are counted.
  Table t(
      "USYS { S1 UNIT { a q 1 0 } }\n"
      "USYS { s1 UNIT { b q 2 0 } UNIT { c r 3 0 } }\n"
      "USYS { S2 UNIT { d q 4 0 } }\n");
  ASSERT_EQ(t.status(), 0);
  EXPECT_EQ(t.systems(), 2);
  EXPECT_EQ(t.entries("S1"), 1);
  EXPECT_STREQ(t.entry("S1", "q")->unitName, "a");
  EXPECT_EQ(t.entry("S1", "r"), nullptr);
  EXPECT_STREQ(t.entry("S2", "q")->unitName, "d");
}

TEST(UnitsParse, RepeatedQuantityEndsTheSystem) {
  // The second A ends the reading of S: a and b are kept, while a2 and the later c are dropped,
  // which leaves 2 entries.
  Table t(
      "USYS { S UNIT { a A 1 0 } UNIT { b B 2 0 } UNIT { a2 A 3 0 } UNIT { c C 4 0 } }\n"
      "USYS { T UNIT { t A 5 0 } }\n");
  ASSERT_EQ(t.status(), 0);
  EXPECT_EQ(t.entries("S"), 2);
  EXPECT_STREQ(t.entry("S", "A")->unitName, "a");
  EXPECT_NE(t.entry("S", "B"), nullptr);
  EXPECT_EQ(t.entry("S", "C"), nullptr);
  // The rest of the block is skipped and the next system reads normally.
  EXPECT_EQ(t.entry("T", "A")->factor, 5.0);
}

TEST(UnitsParse, Tokens) {
  struct C {
    const char* what;
    const char* text;
    const char* system;
    const char* quantity;
    const char* unit;
    double factor;
    double offset;
  };
  // Numbers are read as far as they make sense: "1.5abc" gives 1.5, "2e3x" gives 2000, "1e" gives
  // 1 because the exponent has no digits, and "abc" gives 0. None of these is a syntax error. The
  // first row also has an extra brace between the system name and UNIT, which is passed over like
  // other unexpected tokens.
  for (const C& c : std::vector<C>{
           {"braces touching words", "USYS{S1{UNIT{u1 q1 2 0}}}", "S1", "q1", "u1", 2, 0},
           {"quoted token with blanks", "USYS { S UNIT { \"deg C\" temp 1 -273.15 } }", "S", "temp",
            "deg C", 1, -273.15},
           {"quoted token keeps braces", "USYS { S UNIT { \"{x}\" q 1 0 } }", "S", "q", "{x}", 1, 0},
           {"line ends separate tokens", "USYS\n{\nS\nUNIT\n{\nu\nq\n3\n4\n}\n}\n", "S", "q", "u", 3,
            4},
           {"CRLF line ends", "USYS {\r\n S\r\n UNIT { u q 3 4 }\r\n}\r\n", "S", "q", "u", 3, 4},
           {"tab is part of a token", "USYS { S UNIT { u\tv q 1 0 } }", "S", "q", "u\tv", 1, 0},
           {"comment lines", "// USYS { X UNIT { a q 9 9 } }\nUSYS { S // note\n UNIT { u q 1 0 } }",
            "S", "q", "u", 1, 0},
           {"comment at the end without line end", "USYS { S UNIT { u q 1 0 } }\n// end", "S",
            "q", "u", 1, 0},
           {"single slash dropped", "USYS { S UNIT { u q /7 0 } }", "S", "q", "u", 7, 0},
           {"other tokens ignored", "junk 1 2 } USYS { S foo bar UNIT { u q 1 0 } } more",
            "S", "q", "u", 1, 0},
           {"leading number of a token", "USYS { S UNIT { u q 1.5abc 2e3x } }", "S", "q", "u",
            1.5, 2000},
           {"not a number reads 0", "USYS { S UNIT { u q abc 1e } }", "S", "q", "u", 0, 1},
       }) {
    SCOPED_TRACE(c.what);
    Table t(c.text);
    ASSERT_EQ(t.status(), 0) << t.problem();
    const unitsEntry* e = t.entry(c.system, c.quantity);
    ASSERT_NE(e, nullptr);
    EXPECT_STREQ(e->unitName, c.unit);
    EXPECT_DOUBLE_EQ(e->factor, c.factor);
    EXPECT_DOUBLE_EQ(e->offset, c.offset);
  }
}

TEST(UnitsParse, OverlongTokensAreCut) {
  // A token keeps its first 127 characters, so the 300-letter name is stored as 127 letters. The
  // name given to a lookup is not cut in the same way, and the full name therefore finds nothing.
  const std::string longName(300, 'q');
  Table t("USYS { S UNIT { u " + longName + " 1 0 } }");
  ASSERT_EQ(t.status(), 0);
  EXPECT_NE(t.entry("S", std::string(127, 'q').c_str()), nullptr);
  EXPECT_EQ(t.entry("S", longName.c_str()), nullptr);
}

TEST(UnitsParse, SyntaxErrors) {
  struct C {
    const char* text;
    const char* line;  // start of the problem text
  };
  for (const C& c : std::vector<C>{{"USYS S1 UNIT { u q 1 0 } }", "line 1"},
                                   {"USYS", "line 1"},
                                   {"USYS {", "line 1"},
                                   {"USYS { S\n UNIT u q 1 0 }", "line 2"},
                                   {"USYS { S\n UNIT { u", "line 2"},
                                   {"USYS { S UNIT { u q 1", "line 1"},
                                   {"USYS { S UNIT { u q 1 0", "line 1"},
                                   {"USYS { S UNIT { } }", "line 1"}}) {
    SCOPED_TRACE(c.text);
    Table t(c.text);
    EXPECT_EQ(t.status(), UNITS_SYNTAX);
    EXPECT_EQ(t.problem().rfind(c.line, 0), 0u) << t.problem();
  }
  // Entries read before the error stay in the table it was given; the loader drops the table.
  Table t("USYS { S UNIT { u q 1 0 } UNIT x }");
  EXPECT_EQ(t.status(), UNITS_SYNTAX);
}

TEST(UnitsParse, EmptyAndBlockless) {
  EXPECT_EQ(Table("").status(), 0);
  EXPECT_EQ(Table("nothing here at all").status(), 0);
  // The empty block adds no system and does not stop the reading, so only S is counted.
  Table t("USYS { } USYS { S UNIT { u q 1 0 } }");
  EXPECT_EQ(t.status(), 0);
  EXPECT_EQ(t.systems(), 1);
}

// --- Loading through the finder -----------------------------------------------------------

class UnitsLoad : public ::testing::Test {
 protected:
  // The loaded table is shared by the whole process, so it is dropped before and after each test;
  // otherwise a test could convert with the table of the one before. The directory is created
  // without a units file, which each test writes if it needs one.
  void SetUp() override {
    unitsResetForTests();
    fs::create_directories(dir_ / "data" / "dat");
    env_.set("PRODUCT_HOME", dir_.string());
  }
  void TearDown() override { unitsResetForTests(); }
  void write(const std::string& text) {
    testsupport::writeFile(dir_ / "data" / "dat" / "units97.dat", text);
  }
  FinderEnv env_;
  const testsupport::TempDir tmp_{"units_load_"};
  // Initialised from tmp_, so it must stay declared after it.
  const fs::path dir_ = tmp_.path();
};

// The framed report text with its wrapped lines joined again.
std::string unframed(std::string text) {
  // Each pass replaces one line end and its frame mark, three characters, by a single blank. The
  // loop ends when none is left, and a sentence wrapped in the report can then be searched for as
  // one string.
  for (size_t p; (p = text.find("\n| ")) != std::string::npos;) text.replace(p, 3, " ");
  return text;
}

constexpr const char* kLoadFailed =
    "ERROR: Loading units table failed.  Check and see if the\n"
    "       correct units data file is used, or something else\n"
    "       is wrong.\n";

TEST_F(UnitsLoad, ConvertsThroughTheFoundTable) {
  write("USYS { S1 UNIT { u1 q1 2.5 0 } UNIT { u2 q2 1.8 32 } }\n");
  double out = 0;
  // No load is requested beforehand: the first conversion finds and reads the file itself.
  EXPECT_EQ(unitsConvert(&out, "S1", "q2", 100), 0);
  EXPECT_EQ(out, 212.0);
  EXPECT_EQ(unitsConvert(&out, "s1", "Q1", 2), 0);
  EXPECT_EQ(out, 5.0);
  EXPECT_TRUE(unitsLoadedForTests());

  char* name = nullptr;
  EXPECT_EQ(unitsName(&name, "S1", "q2"), 0);
  ASSERT_NE(name, nullptr);
  EXPECT_STREQ(name, "u2");
  // The caller owns the string from unitsName and releases it with free. The name that unitsLookup
  // puts into its entry is not released by the caller.
  std::free(name);

  unitsEntry e{};
  EXPECT_EQ(unitsLookup("S1", "q1", &e), 0);
  EXPECT_STREQ(e.unitName, "u1");

  unitsFree();
  EXPECT_FALSE(unitsLoadedForTests());
}

TEST_F(UnitsLoad, UnknownSystemOrQuantity) {
  write("USYS { S1 UNIT { u1 q1 2.5 0 } }\n");
  testing::internal::CaptureStdout();
  // Starts at a value that none of the calls pass in, so the checks below show that a failed
  // conversion still writes its result: the input, unchanged.
  double out = -1;
  EXPECT_EQ(unitsConvert(&out, "S2", "q1", 7), UNITS_NOTFOUND);
  EXPECT_EQ(out, 7.0);
  EXPECT_EQ(unitsConvert(&out, "S1", "q9", 8), UNITS_NOTFOUND);
  EXPECT_EQ(out, 8.0);
  EXPECT_EQ(unitsConvert(&out, "S1", nullptr, 9), UNITS_NOTFOUND);
  EXPECT_EQ(out, 9.0);
  EXPECT_EQ(unitsConvert(&out, nullptr, "q1", 10), UNITS_NOTFOUND);
  EXPECT_EQ(out, 10.0);
  EXPECT_EQ(unitsConvert(&out, "S1", std::string(200, 'q').c_str(), 11), UNITS_NOTFOUND);
  // Any non-null address will do as a start value. With a table loaded, an unknown quantity sets
  // the name to null, whereas a failed load leaves it untouched.
  char* name = reinterpret_cast<char*>(&out);
  EXPECT_EQ(unitsName(&name, "S1", "q9"), UNITS_NOTFOUND);
  EXPECT_EQ(name, nullptr);
  EXPECT_EQ(unitsLookup("S1", nullptr, nullptr), UNITS_NOTFOUND);
  // A name missing from a loaded table is reported through the return value alone; only a failed
  // load prints.
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

TEST_F(UnitsLoad, MissingFileReportsOnEveryCall) {
  env_.unset("PRODUCT_HOME");
  // The second round shows that a failure is not remembered: the call tries to load again and
  // prints the same texts again.
  for (int call = 0; call < 2; ++call) {
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    double out = 0;
    EXPECT_EQ(unitsConvert(&out, "S1", "q1", 3), UNITS_NOTFOUND);
    EXPECT_EQ(out, 3.0);
    const std::string stdoutText = testing::internal::GetCapturedStdout();
    const std::string stderrText = unframed(testing::internal::GetCapturedStderr());
    EXPECT_EQ(stdoutText,
              std::string("Cannot find units data file: environment variable \"TETSOLVE_HOME\" "
                          "unset\n") +
                  kLoadFailed);
    EXPECT_NE(stderrText.find("Cannot find units data file: environment variables "
                              "\"TETSOLVE_HOME\" or \"TETSOLVE_DAT\" unset"),
              std::string::npos);
    EXPECT_FALSE(unitsLoadedForTests());
  }
  // unitsName leaves its result alone when the load fails.
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  char marker = 0;
  char* name = &marker;
  EXPECT_EQ(unitsName(&name, "S1", "q1"), UNITS_NOTFOUND);
  EXPECT_EQ(name, &marker);
  // Only one capture per stream can be active at a time, so both are ended here even though their
  // text is not checked.
  testing::internal::GetCapturedStdout();
  testing::internal::GetCapturedStderr();
}

TEST_F(UnitsLoad, VariablesSetButNoFile) {
  // The variables now have values that lead to no file, which changes the wording from "unset" to
  // "incorrectly set".
  fs::remove_all(dir_ / "data");
  env_.set("PRODUCT_DAT", (dir_ / "nowhere").string());
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  double out = 0;
  EXPECT_EQ(unitsConvert(&out, "S1", "q1", 3), UNITS_NOTFOUND);
  const std::string stdoutText = testing::internal::GetCapturedStdout();
  const std::string stderrText = unframed(testing::internal::GetCapturedStderr());
  EXPECT_EQ(stdoutText,
            std::string("Cannot find units data file: environment variable \"TETSOLVE_HOME\" "
                        "incorrectly set\n") +
                kLoadFailed);
  EXPECT_NE(stderrText.find("\"TETSOLVE_HOME\" and \"TETSOLVE_DAT\" incorrectly set"),
            std::string::npos);
}

TEST_F(UnitsLoad, MalformedFileFailsTheLoad) {
  write("USYS { S1 UNIT { u1 q1 2.5 0 } }\nUSYS S2\n");
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  double out = 0;
  EXPECT_EQ(unitsConvert(&out, "S1", "q1", 2), UNITS_NOTFOUND);
  EXPECT_EQ(out, 2.0);  // the records read before the error are dropped
  // The file was found, so standard output has no "Cannot find" line, just the general failure
  // text. The file name, line and cause go to standard error.
  EXPECT_EQ(testing::internal::GetCapturedStdout(), kLoadFailed);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("units97.dat\": line 2: \"{\" expected after USYS"), std::string::npos) << err;
  EXPECT_FALSE(unitsLoadedForTests());

  // Mended file: the next call loads it.
  write("USYS { S1 UNIT { u1 q1 2.5 0 } }\n");
  EXPECT_EQ(unitsConvert(&out, "S1", "q1", 2), 0);
  EXPECT_EQ(out, 5.0);
}

TEST_F(UnitsLoad, UnreadableFileIsNotFound) {
  fs::create_directories(dir_ / "data" / "dat" / "units97.dat");  // a directory, not a file
  // The directory itself exists, but its units97.dat entry cannot be read as a file. That gives
  // the same message as a file that is not there.
  env_.set("PRODUCT_DAT", (dir_ / "data" / "dat").string());
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  double out = 0;
  EXPECT_EQ(unitsConvert(&out, "S1", "q1", 2), UNITS_NOTFOUND);
  EXPECT_NE(testing::internal::GetCapturedStdout().find("incorrectly set"), std::string::npos);
  testing::internal::GetCapturedStderr();
}

// --- The product's own table ---------------------------------------------------------------

TEST(UnitsTable, ProductTableCoversEverySystemAndQuantity) {
  // Reads the file directly into a tree of its own, past the finder and the shared table, so this
  // test needs no environment set up.
  kvTree* systems = nullptr;
  ASSERT_EQ(unitsCreateTable(&systems), 0);
  std::string problem;
  ASSERT_EQ(unitsReadFile(TETSOLVE_SOURCE_DIR "/data/dat/units97.dat", systems, &problem), 0)
      << problem;

  auto entry = [&](const char* sys, const char* quantity) -> const unitsEntry* {
    unitsSystem skey{const_cast<char*>(sys), nullptr};
    void* item = nullptr;
    if (kvTreeFind(systems, &skey, &item) != 0) return nullptr;
    unitsEntry ekey{nullptr, const_cast<char*>(quantity), 0, 0};
    void* e = nullptr;
    if (kvTreeFind(static_cast<unitsSystem*>(item)->entries, &ekey, &e) != 0) return nullptr;
    return static_cast<unitsEntry*>(e);
  };

  const char* quantities[] = {"length", "displacement", "thickness", "area", "volume", "mass",
                              "density", "time", "frequency", "temperature",
                              "temperature_difference", "expansion_coefficient", "pressure",
                              "stress", "modulus", "force", "line_load", "moment", "energy",
                              "velocity", "acceleration", "stiffness", "rotational_stiffness"};
  // METRIC and Metric name the same system, since letter case is ignored; both spellings are tried
  // because callers use both.
  for (const char* sys : {"SI", "METRIC", "Metric", "CGS", "ENGLISH", "FPS"}) {
    for (const char* q : quantities) EXPECT_NE(entry(sys, q), nullptr) << sys << " " << q;
  }
  // SI is the base of the table: its entries change nothing, and the factors of the other systems
  // convert from SI values.
  for (const char* q : quantities) {
    EXPECT_EQ(entry("SI", q)->factor, 1.0) << q;
    EXPECT_EQ(entry("SI", q)->offset, 0.0) << q;
  }

  // Independent values: 1 in = 0.0254 m, 1 ft = 0.3048 m, 1 lb = 0.45359237 kg,
  // 1 lbf = 4.4482216152605 N, 100 C = 373.15 K = 212 F.
  struct V {
    const char* sys;
    const char* quantity;
    double si;
    double shown;
    const char* unit;
  };
  // A temperature needs the offset, a temperature difference must not have it: 373.15 K shows as
  // 1.8 * 373.15 - 459.67 = 212 F, but a difference of 100 K as 180 F. The expansion coefficient
  // is per degree and goes the other way, so 1.8 per K is 1 per F.
  for (const V& v : std::vector<V>{
           {"METRIC", "temperature", 373.15, 100, "C"},
           {"ENGLISH", "temperature", 373.15, 212, "F"},
           {"FPS", "temperature", 273.15, 32, "F"},
           {"ENGLISH", "temperature_difference", 100, 180, "F"},
           {"METRIC", "length", 0.0254, 25.4, "mm"},
           {"CGS", "length", 0.0254, 2.54, "cm"},
           {"ENGLISH", "length", 0.0254, 1, "in"},
           {"FPS", "length", 0.3048, 1, "ft"},
           {"METRIC", "stress", 2.5e6, 2.5, "MPa"},
           {"CGS", "pressure", 0.1, 1, "dyn/cm^2"},
           {"ENGLISH", "stress", 4.4482216152605 / (0.0254 * 0.0254), 1, "psi"},
           {"FPS", "pressure", 4.4482216152605 / (0.3048 * 0.3048), 1, "lbf/ft^2"},
           {"ENGLISH", "mass", 0.45359237, 1, "lb"},
           {"METRIC", "density", 1000, 1, "g/cm^3"},
           {"ENGLISH", "density", 0.45359237 / (0.0254 * 0.0254 * 0.0254), 1, "lb/in^3"},
           {"FPS", "density", 0.45359237 / (0.3048 * 0.3048 * 0.3048), 1, "lb/ft^3"},
           {"ENGLISH", "force", 4.4482216152605, 1, "lbf"},
           {"CGS", "force", 1e-5, 1, "dyn"},
           {"ENGLISH", "moment", 4.4482216152605 * 0.0254, 1, "lbf.in"},
           {"FPS", "moment", 4.4482216152605 * 0.3048, 1, "lbf.ft"},
           {"ENGLISH", "stiffness", 4.4482216152605 / 0.0254, 1, "lbf/in"},
           {"ENGLISH", "volume", 0.0254 * 0.0254 * 0.0254, 1, "in^3"},
           {"FPS", "area", 0.3048 * 0.3048, 1, "ft^2"},
           {"ENGLISH", "expansion_coefficient", 1.8, 1, "1/F"},
       }) {
    const unitsEntry* e = entry(v.sys, v.quantity);
    ASSERT_NE(e, nullptr);
    // The tolerance is relative for shown values above 1 and absolute below, which leaves room for
    // factors written with a limited number of decimals.
    EXPECT_NEAR(e->factor * v.si + e->offset, v.shown, 1e-9 * std::max(1.0, std::abs(v.shown)))
        << v.sys << " " << v.quantity;
    EXPECT_STREQ(e->unitName, v.unit) << v.sys << " " << v.quantity;
  }
  unitsDestroyTable(&systems);
}

// --- Through the product environment ------------------------------------------------------

// The product's own table, found from the product home through kvGetEnv.
class UnitsProduct : public KvSandbox {
 protected:
  // The base fixture goes first. The guards then clear the variables that could lead to another
  // data file, and the resets come last so that nothing read under earlier settings is used.
  void SetUp() override {
    KvSandbox::SetUp();
    for (const char* v : {"TETSOLVE_DAT", "TETSOLVE_LOCALE", "TETSOLVE_DAT_PREFIX"})
      saved_.emplace_back(v, nullptr);
    configSetFile(TETSOLVE_SOURCE_DIR "/data/zkproducts.xml");
    setenv("TETSOLVE_HOME", TETSOLVE_SOURCE_DIR, 1);
    kvResetForTests();
    unitsResetForTests();
    msgResetUnitSystem();
  }
  void TearDown() override {
    unitsResetForTests();
    msgResetUnitSystem();
    // Ends the guards before the base fixture takes down its own settings, the reverse of the
    // order in SetUp. Left to the destructor, they would restore their variables after the base
    // had finished.
    saved_.clear();
    KvSandbox::TearDown();
  }

 private:
  std::vector<testsupport::EnvGuard> saved_;
};

TEST_F(UnitsProduct, MessagesConvertWithTheProductTable) {
  double out = 0;
  ASSERT_EQ(unitsConvert(&out, "ENGLISH", "temperature", 373.15), 0);
  EXPECT_NEAR(out, 212.0, 1e-9);

  msgSetUnitSystem("Metric");
  std::string labels[1] = {" "};
  int index[1] = {0}, modes[1] = {0};
  double values[1] = {0};
  // 2.5e6 Pa times the METRIC stress factor of 1e-6 gives 2.5 MPa. The value is a whole number
  // small enough for a float to hold exactly.
  const float given[1] = {2.5e6f};
  msgParseValueSpecs("stress, 1, 1\n", 1, 0, labels, index, values, modes, given);
  int vc = 0, sc = 0;
  std::string text;
  // The format has a place for the number only, so the unit name in the expected text is added by
  // the formatter.
  msgFormatPart("Stress %.3g\n", labels, index, modes, vc, sc, 1, values, 0, nullptr, text);
  EXPECT_EQ(text, "Stress 2.5 MPa\n");
}

}  // namespace
