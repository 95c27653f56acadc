// Message text formatter: value specifications and the directive language.
#include "shell/msgfmt.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "finder_env.h"
#include "msgfmt_internal.h"
#include "testsupport/envguard.h"
#include "uniconv_internal.h"

namespace {

struct Expansion {
  std::string text;
  // Passed on by reference as the running counter. It also counts directives that found no value,
  // so it can end above the number of values given.
  int values;   // value counter after the part
  int strings;  // string counter after the part
};

// Builds the tables as the catalogue does, reads `spec` when given and expands `part`.
Expansion expand(const char* part, const char* spec, const std::vector<float>& values,
                 const std::vector<const char*>& strings = {}, int repeats = 0) {
  // The tables get at least one entry, so data() points at a real element even when there are no
  // values.
  const int count = static_cast<int>(values.size());
  const size_t room = values.empty() ? 1 : values.size();
  std::vector<std::string> labels(room, " ");
  std::vector<int> index(room, 0), modes(room, 0);
  std::vector<double> table(room, 0.0);
  // Without a specification the value table keeps its zeros and the labels their single blank.
  // That is why "%g|" with the value 5 gives "0  |": the number, a separating blank and the blank
  // label.
  if (spec)
    msgParseValueSpecs(spec, count, repeats, labels.data(), index.data(), table.data(),
                       modes.data(), values.data());
  Expansion e{{}, 0, 0};
  msgFormatPart(part, labels.data(), index.data(), modes.data(), e.values, e.strings, count,
                table.data(), static_cast<int>(strings.size()), strings.data(), e.text);
  return e;
}

class MsgFormat : public ::testing::Test {
 protected:
  // The environment is set before the resets, so that a units table loaded later comes from the
  // test data and not from whatever an earlier test had loaded.
  void SetUp() override {
    env_.set("PRODUCT_DAT", TEST_DATA_DIR "/units");
    env_.set("PRODUCT_HOME", TEST_DATA_DIR);
    unitsResetForTests();
    msgResetUnitSystem();
  }
  // The loaded units and the selected system outlive a single test, so both are dropped here as
  // well; a test that selects METRIC would otherwise change the expectations of later ones.
  void TearDown() override {
    unitsResetForTests();
    msgResetUnitSystem();
  }
  FinderEnv env_;
};

struct Case {
  const char* what;
  const char* part;
  const char* spec;
  std::vector<float> values;
  std::vector<const char*> strings;
  const char* expected;
  // Expected value of the counter, not the number of values printed: "%d|%.2f|%.10f" with one
  // value ends at 3.
  int valuesUsed;
  int stringsUsed;
};

// Every directive of the language, with the texts the messages rely on. Parts start with "x"
// where the expansion would otherwise begin with three blanks (and lose four characters).
const std::vector<Case> kDirectives = {
    {"percent", "a%%b\n", nullptr, {}, {}, "a%b\n", 0, 0},
    {"unknown letter copies it and two more", "%qab%d\n", "n, 2, 1", {7}, {}, "%qab7\n", 1, 0},
    {"unknown letter: scanning goes on after three", "%qa%d\n", "n, 2, 1", {7}, {}, "%qa%d\n", 0,
     0},
    {"point without digits", "%.x%d\n", "n, 2, 1", {4}, {}, "%.x4\n", 1, 0},
    {"string", "<%s>\n", nullptr, {}, {"abc"}, "<abc>\n", 0, 1},
    {"string none left", "<%s%s>\n", nullptr, {}, {"abc"}, "<abc>\n", 0, 2},
    {"d truncates", "%d|%d\n", "a, 2, 1\nb, 2, 2", {-3.7f, 9.99f}, {}, "-3|9\n", 2, 0},
    {"d with label", "%d\n", "mm, 0, 1", {12}, {}, "12 mm\n", 1, 0},
    {"g of 2.5e8", "%g\n", "n, 2, 1", {2.5e8f}, {}, "2.5e+008\n", 1, 0},
    {"G of 2.5e8", "%G\n", "n, 2, 1", {2.5e8f}, {}, "2.5E+008\n", 1, 0},
    {"g six digits", "%g\n", "n, 2, 1", {3.14159265f}, {}, "3.14159\n", 1, 0},
    {"g label rule", "%g\n", "mm, 1, 1", {1.5f}, {}, "1.5 mm\n", 1, 0},
    {"g no label at mode 2", "%g\n", "mm, 2, 1", {1.5f}, {}, "1.5\n", 1, 0},
    {"g empty label", "%g|\n", ", 0, 1", {1.5f}, {}, "1.5|\n", 1, 0},
    {"no specification part", "%g|%d|\n", nullptr, {5, 6}, {}, "0  |0  |\n", 2, 0},
    {".pf is general form", "%.3f|\n", "n, 0, 1", {123456}, {}, "1.23e+005 n|\n", 1, 0},
    {".pf blank even without label", "%.3f|\n", ", 0, 1", {1.5f}, {}, "1.5 |\n", 1, 0},
    {".pF lowercase exponent", "%.3F|\n", ", 2, 1", {123456}, {}, "1.23e+005|\n", 1, 0},
    {".pg of 123456", "%.3g\n", "n, 2, 1", {123456}, {}, " 1.23e+05\n", 1, 0},
    {".pG of 150000", "x%.2G\n", "n, 2, 1", {150000}, {}, "x 1.5E+05\n", 1, 0},
    {".pg without exponent", "%.3g\n", "n, 2, 1", {12.5f}, {}, "12.5\n", 1, 0},
    {".pg label rule", "%.3g\n", "mm, 0, 1", {12.5f}, {}, "12.5 mm\n", 1, 0},
    {".p other letter", "%.2q%d\n", "a, 2, 1\nb, 2, 2", {1, 2}, {}, "%.2q2\n", 2, 0},
    {"6u", "[%6u]\n", "mm, 0, 1", {1}, {}, "[ (mm) ]\n", 1, 0},
    {"6u long label", "[%6u]\n", "abcdefgh, 0, 1", {1}, {}, "[(abcde)]\n", 1, 0},
    {"7u odd room", "[%7u]\n", "mm, 0, 1", {1}, {}, "[ (mm)  ]\n", 1, 0},
    {"u empty label", "[%6u]\n", ", 0, 1", {1}, {}, "[]\n", 1, 0},
    {"u default label", "[%5u]\n", nullptr, {1}, {}, "[ ( ) ]\n", 1, 0},
    {"wd", "x%5d|\n", "n, 2, 1", {42}, {}, "x   42|\n", 1, 0},
    {"wd label", "x%5d\n", "mm, 0, 1", {42}, {}, "x   42 mm\n", 1, 0},
    {"wg", "x%12g|\n", "n, 2, 1", {2.5e8f}, {}, "x    2.5e+008|\n", 1, 0},
    {"wG", "x%12G|\n", "n, 2, 1", {2.5e8f}, {}, "x    2.5E+008|\n", 1, 0},
    {"wV without string", "x%12V|\n", "n, 2, 1", {2.5e8f}, {}, "x    2.5E+008|\n", 1, 0},
    {"wg label", "x%8g\n", "mm, 0, 1", {1.5f}, {}, "x     1.5 mm\n", 1, 0},
    {"w.pf", "x%8.3f\n", "mm, 0, 1", {3.14159f}, {}, "x   3.142 mm\n", 1, 0},
    {"w.pF", "x%8.3F|\n", "mm, 2, 1", {3.14159f}, {}, "x   3.142|\n", 1, 0},
    {"0.pf label alone", "<%0.3f>\n", "mm, 0, 1", {3.14159f}, {}, "<mm>\n", 1, 0},
    {"w.pf width not above precision", "%3.5f %d\n", "a, 0, 1\nb, 2, 2", {1, 2}, {},
     "%3.5f 2\n", 2, 0},
    {"w. without precision", "x%8.f|\n", "n, 2, 1", {3.14159f}, {}, "x       3|\n", 1, 0},
    {"w.pe", "x%10.2e|\n", "n, 2, 1", {150000}, {}, "x 1.50e+05|\n", 1, 0},
    {"w.pE", "x%10.2E|\n", "n, 2, 1", {150000}, {}, "x 1.50E+05|\n", 1, 0},
    {"w.pe of an infinite value", "x%12.2e|\n", "n, 2, 1", {1e30f * 1e30f}, {},
     "x         inf|\n", 1, 0},
    {"w.pe negative", "x%11.3e|\n", "n, 2, 1", {-0.0001234f}, {}, "x-1.234e-04|\n", 1, 0},
    {"w.pe too narrow", "%5.2e %d\n", "a, 2, 1\nb, 2, 2", {1, 2}, {}, "%5.2e 2\n", 2, 0},
    {"w.pG small", "x%10.3G|\n", "n, 2, 1", {0.0001234f}, {}, "x 1.234E-04|\n", 1, 0},
    {"w.pG fixed", "x%10.3G|\n", "n, 2, 1", {12.5f}, {}, "x    12.500|\n", 1, 0},
    {"w.pG zero is fixed", "x%10.3G|\n", "n, 2, 1", {0}, {}, "x     0.000|\n", 1, 0},
    {"w.pG negative small", "x%10.3G|\n", "n, 2, 1", {-0.0001234f}, {}, "x-1.234E-04|\n", 1, 0},
    {"w.pg large", "x%10.3g|\n", "n, 2, 1", {123456}, {}, "x 1.235e+05|\n", 1, 0},
    {"w.pg label", "x%10.3g\n", "mm, 1, 1", {12.5f}, {}, "x    12.500 mm\n", 1, 0},
    {"w.pg too narrow", "%3.3g %d\n", "a, 2, 1\nb, 2, 2", {1, 2}, {}, "%3.3g 2\n", 2, 0},
    {"w other letter", "%5q%d\n", "a, 2, 1\nb, 2, 2", {1, 2}, {}, "%5q2\n", 2, 0},
    {"w.p other letter", "%5.2q%d\n", "a, 2, 1\nb, 2, 2", {1, 2}, {}, "%5.2q2\n", 2, 0},
    // Value directives with no entry left.
    {"none left: d vanishes", "%d|%d\n", "n, 2, 1", {5}, {}, "5|\n", 2, 0},
    {"none left: w.pf", "%d|%8.2f\n", "n, 2, 1", {5}, {}, "5|%8.2f\n", 2, 0},
    {"none left: .pf", "%d|%.2f|%.10f\n", "n, 2, 1", {5}, {}, "5|%.2f|%.10f\n", 3, 0},
    {"none left: wu", "%d|%6u\n", "n, 2, 1", {5}, {}, "5|%6u\n", 2, 0},
    {"none left at all", "%g%5d%.3g\n", nullptr, {}, {}, "%5d%.3g\n", 3, 0},
    {"none left: v keeps the string", "%d|%v|%s\n", "n, 2, 1", {5}, {"length"}, "5||length\n",
     2, 1},
    // Line rule.
    {"three blanks lose four", "   X rest\n", nullptr, {}, {}, " rest\n", 0, 0},
    {"two blanks stay", "  X\n", nullptr, {}, {}, "  X\n", 0, 0},
    {"three blanks alone vanish", "a\n   \nb\n", nullptr, {}, {}, "a\nb\n", 0, 0},
    {"text after the last line end", "a\nbc", nullptr, {}, {}, "a\n", 0, 0},
    {"expansion with three blanks", "%5d|\n", "n, 2, 1", {42}, {}, "2|\n", 1, 0},
    // Ends of the part.
    {"percent at the end", "a%", nullptr, {}, {}, "", 0, 0},
    {"width at the end", "a\n%12", "n, 2, 1", {1}, {}, "a\n", 0, 0},
    {"precision at the end", "a\n%.", "n, 2, 1", {1}, {}, "a\n", 0, 0},
    {"width and point at the end", "a\n%1.2", "n, 2, 1", {1}, {}, "a\n", 0, 0},
    {"unknown near the end", "%q\n", nullptr, {}, {}, "%q\n", 0, 0},
};

// The rows run independently, each with fresh tables and counters. The line rule is the easiest
// one to trip over when adding a row: "%5d|" with 42 expands to "   42|", starts with three
// blanks, loses four characters and leaves "2|". Text after the last line end is dropped too, so a
// row normally needs a closing "\n" to show anything.
TEST_F(MsgFormat, DirectiveTable) {
  for (const Case& c : kDirectives) {
    SCOPED_TRACE(c.what);
    // Standard output is captured only to keep it out of the test log; the text is thrown away and
    // nothing is checked on it.
    testing::internal::CaptureStdout();
    const Expansion e = expand(c.part, c.spec, c.values, c.strings);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(e.text, c.expected);
    EXPECT_EQ(e.values, c.valuesUsed);
    EXPECT_EQ(e.strings, c.stringsUsed);
  }
}

TEST_F(MsgFormat, ExponentOfHundredAndMoreKeepsThreeDigits) {
  // Doubles reach exponents that floats cannot: drive the table directly.
  std::string labels[1] = {""};
  // Mode 2 together with the empty label keeps labels out of the picture, so the expected texts
  // show the number formatting alone.
  int index[1] = {0}, modes[1] = {2};
  double values[1] = {1.5e120};
  // Plain %g pads a short exponent to three digits, as in 2.5e+008, but 120 already has three and
  // gets no further zero. In "%12.2e" the text 1.50e+120 takes nine places, which leaves three
  // blanks in front.
  for (const auto& [part, expected] : std::vector<std::pair<const char*, const char*>>{
           {"x%12.2e|\n", "x   1.50e+120|\n"},
           {"x%.2G|\n", "x 1.5E+120|\n"},
           {"x%g|\n", "x1.5e+120|\n"}}) {
    int vc = 0, sc = 0;
    std::string out;
    msgFormatPart(part, labels, index, modes, vc, sc, 1, values, 0, nullptr, out);
    EXPECT_EQ(out, expected) << part;
  }
}

TEST_F(MsgFormat, CountersAreSharedAcrossParts) {
  std::vector<std::string> labels = {"a", "b"};
  std::vector<int> index = {0, 1}, modes = {2, 2};
  std::vector<double> values = {1, 2};
  const char* strings[] = {"s1", "s2"};
  // Both counters start at 0 once and are not reset between the calls. The second call therefore
  // begins at value 2 and string "s2", and its line is appended to out, not written over the
  // first.
  int vc = 0, sc = 0;
  std::string out;
  msgFormatPart("%g %s\n", labels.data(), index.data(), modes.data(), vc, sc, 2, values.data(), 2,
                strings, out);
  msgFormatPart("%g %s\n", labels.data(), index.data(), modes.data(), vc, sc, 2, values.data(), 2,
                strings, out);
  EXPECT_EQ(out, "1 s1\n2 s2\n");
  EXPECT_EQ(vc, 2);
  EXPECT_EQ(sc, 2);
}

TEST_F(MsgFormat, NullStringArgumentsShowNothing) {
  const Expansion e = expand("<%s|%U|%T>\n", nullptr, {}, {nullptr, nullptr, nullptr});
  EXPECT_EQ(e.text, "<||>\n");
  // A null string prints nothing but still uses up its place, so the counter reaches 3.
  EXPECT_EQ(e.strings, 3);
}

TEST_F(MsgFormat, TimeDirectives) {
  // Held in an optional so that the guard can be ended in the middle of the test, before the zone
  // is read again. The tzset() calls are needed because the C library keeps the zone it read
  // earlier.
  std::optional<testsupport::EnvGuard> utc(std::in_place, "TZ", "UTC");
  tzset();
  struct T {
    const char* arg;
    const char* expected;
  };
  // The argument is read as an unsigned 32-bit count of seconds: 4294967295 is still a time, while
  // 4294967296 is copied as text. So are "12ab" and "-5", which are not plain digits. An empty
  // string counts as 0.
  for (const T& t : std::vector<T>{{"0", "Thu Jan  1 00:00:00 1970"},
                                   {"", "Thu Jan  1 00:00:00 1970"},
                                   {"86400", "Fri Jan  2 00:00:00 1970"},
                                   {"4294967295", "Sun Feb  7 06:28:15 2106"},
                                   {"4294967296", "4294967296"},
                                   {"12ab", "12ab"},
                                   {"-5", "-5"}}) {
    EXPECT_EQ(expand("[%T]\n", nullptr, {}, {t.arg}).text, std::string("[") + t.expected + "]\n")
        << t.arg;
  }
  EXPECT_EQ(expand("[%T]\n", nullptr, {}, {}).text, "[]\n");
  utc.reset();
  tzset();

  const Expansion e = expand("%t", nullptr, {});
  const std::string stamp = msgTimeStamp();
  // "Time: " has 6 characters, a text such as "Thu Jan  1 00:00:00 1970" has 24, and the line end
  // adds 1.
  ASSERT_EQ(stamp.size(), 6u + 24u + 1u);
  EXPECT_EQ(stamp.substr(0, 6), "Time: ");
  EXPECT_EQ(stamp.back(), '\n');
  // Only the prefix is compared, because the clock may move on between the expansion and the call
  // of msgTimeStamp(). The part has no line end of its own; the stamp brings one.
  EXPECT_EQ(e.text.substr(0, 6), "Time: ");
}

TEST_F(MsgFormat, CountDirectives) {
  EXPECT_EQ(msgCountDirectives("no directives\n"), 0);
  EXPECT_EQ(msgCountDirectives("%d and %s\n"), 2);
  // "%%" counts as one directive, and the d after it is plain text.
  EXPECT_EQ(msgCountDirectives("%%d\n"), 1);
  EXPECT_EQ(msgCountDirectives(nullptr), 0);
}

// --- Value specifications -----------------------------------------------------------------

struct Tables {
  // The same defaults as in expand(), so an entry that the reading left alone can be recognised by
  // its blank label and zero value.
  explicit Tables(int n) : labels(n, " "), index(n, 0), modes(n, 0), values(n, 0.0) {}
  std::vector<std::string> labels;
  std::vector<int> index, modes;
  std::vector<double> values;
  // The value count comes from v, not from the size of the tables. A test must therefore build the
  // tables with at least as many entries as it passes values.
  void read(const char* spec, const std::vector<float>& v, int repeats = 0) {
    msgParseValueSpecs(spec, static_cast<int>(v.size()), repeats, labels.data(), index.data(),
                       values.data(), modes.data(), v.data());
  }
};

TEST_F(MsgFormat, SpecificationFields) {
  Tables t(3);
  // The first line fills entry 0: the label is the first word only, the mode is 1, and position 3
  // gives index 2. The blank lines take no entry, so the "mm" line fills entry 1.
  t.read("  temp  extra , 1, 3\n \t\r\n\nmm,2,1,0\n", {10, 20, 30});
  EXPECT_EQ(t.labels[0], "temp");
  EXPECT_EQ(t.modes[0], 1);
  EXPECT_EQ(t.index[0], 2);
  // A value is stored at the position that a line names, not at the entry of the line: entry 0
  // names position 3, so slot 2 is filled. No line names position 2, which leaves slot 1 at 0.
  EXPECT_EQ(t.values[2], 30.0);
  EXPECT_EQ(t.labels[1], "mm");
  EXPECT_EQ(t.modes[1], 2);
  EXPECT_EQ(t.index[1], 0);
  EXPECT_EQ(t.values[0], 10.0);
  EXPECT_EQ(t.labels[2], " ");  // untouched
  EXPECT_EQ(t.values[1], 0.0);
}

TEST_F(MsgFormat, StrideLaysOutRepeatedGroups) {
  // One fixed value, three per repetition, ten values: three repetitions.
  std::vector<float> v;
  for (int k = 1; k <= 10; ++k) v.push_back(static_cast<float>(k));
  Tables t(10);
  // The fourth field is the distance to the same value in the next repetition. The B line starts
  // at position 2 and goes on to 5 and 8, and it fills entries 1, 4 and 7. Entries thus lie group
  // by group, not line by line, and a running value counter meets them in printing order.
  t.read("A, 2, 1\nB, 2, 2, 3\nC, 2, 3, 3\nD, 2, 4, 3\n", v, 3);
  const char* expected = "ABCDBCDBCD";
  for (int e = 0; e < 10; ++e) {
    EXPECT_EQ(t.index[e], e) << e;
    EXPECT_EQ(t.labels[e], std::string(1, expected[e])) << e;
    EXPECT_EQ(t.values[e], e + 1.0) << e;
  }

  int vc = 0, sc = 0;
  std::string out;
  // Captures the counters and the output by reference, so successive calls continue through the
  // value list as the parts of one message do.
  auto part = [&](const char* text) {
    msgFormatPart(text, t.labels.data(), t.index.data(), t.modes.data(), vc, sc, 10,
                  t.values.data(), 0, nullptr, out);
  };
  part("first %g\n");
  for (int r = 0; r < 3; ++r) part("%g %g %g\n");
  EXPECT_EQ(out, "first 1\n2 3 4\n5 6 7\n8 9 10\n");
}

TEST_F(MsgFormat, StrideNeverWritesPastTheTables) {
  Tables t(4);
  // Repeating these strides would lead to position -2 for A and 104 for B, both outside the four
  // values. Only the first use of each line may be stored.
  t.read("A, 2, 1, -3\nB, 2, 4, 100\n", {1, 2, 3, 4}, 5);
  EXPECT_EQ(t.index[0], 0);
  EXPECT_EQ(t.index[1], 3);
  EXPECT_EQ(t.values[3], 4.0);
}

TEST_F(MsgFormat, BadSpecificationsWarnAndStop) {
  struct Bad {
    const char* spec;
    int filled;  // entries filled before the bad line
  };
  // Positions count from 1 and end at the number of values, so with two values both 0 and 3 are
  // refused. A missing field or a field that is not a number is refused as well. Lines before the
  // bad one keep their entries; lines after it are not read, even when they are well formed.
  for (const Bad& b : std::vector<Bad>{{"a, 0, 0\nb, 0, 1\n", 0},
                                       {"a, 0, 1\nb, 0, 3\nc, 0, 2\n", 1},
                                       {"a, 0, 1\nno commas here\nc, 0, 2\n", 1},
                                       {"a, 0\n", 0},
                                       {"a, x, 1\n", 0},
                                       {"a, 0, y\n", 0}}) {
    Tables t(2);
    testing::internal::CaptureStderr();
    t.read(b.spec, {1, 2});
    const std::string err = testing::internal::GetCapturedStderr();
    // The warning quotes the whole specification, not just the line that failed.
    EXPECT_EQ(err, std::string("WARNING: Error in the following message: \n") + b.spec + "\n");
    EXPECT_EQ(t.labels[0], b.filled ? "a" : " ") << b.spec;
    EXPECT_EQ(t.labels[1], " ") << b.spec;
  }
}

TEST_F(MsgFormat, LinesBeyondTheValueCountAreCheckedButNotStored) {
  Tables t(1);
  testing::internal::CaptureStderr();
  // The second line finds no free entry, but its position 1 is valid, so it is skipped without a
  // warning. In the second half of the test position 2 is beyond the single value, and that is
  // reported although the line would not have been stored.
  t.read("a, 0, 1\nb, 0, 1\n", {5});
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(t.labels[0], "a");

  Tables u(1);
  testing::internal::CaptureStderr();
  u.read("a, 0, 1\nb, 0, 2\n", {5});
  EXPECT_NE(testing::internal::GetCapturedStderr(), "");
}

TEST_F(MsgFormat, OverlongSpecificationLineEndsTheReading) {
  Tables t(1);
  // The first line is over 1100 characters long. It ends the reading without a warning, and the
  // short, valid line behind it is not stored either.
  const std::string spec = "a" + std::string(1100, ' ') + ", 0, 1\nb, 0, 1\n";
  testing::internal::CaptureStderr();
  t.read(spec.c_str(), {5});
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(t.labels[0], " ");
  EXPECT_EQ(t.values[0], 0.0);
}

// --- Units ---------------------------------------------------------------------------------

TEST_F(MsgFormat, SpecificationsConvertOnlyWithASelectedSystem) {
  // Unselected ("SI"): nothing converted, labels as written.
  EXPECT_EQ(expand("%g\n", "temperature, 1, 1", {373.15f}).text, "373.15 temperature\n");

  msgSetUnitSystem("METRIC");
  struct C {
    const char* spec;
    const char* expected;
  };
  // Mode 1 converts the value and replaces the label by the unit, 373.15 becoming "100 C". Mode 2
  // converts but shows no label, and mode 0 leaves both as they are. The quantity is found in
  // either letter case, and "pressure", for which no conversion takes place, keeps its value and
  // label.
  for (const C& c : std::vector<C>{{"temperature, 1, 1", "100 C\n"},
                                   {"TEMPERATURE, 1, 1", "100 C\n"},
                                   {"temperature, 2, 1", "100\n"},
                                   {"temperature, 0, 1", "373.15 temperature\n"},
                                   {"pressure, 1, 1", "373.15 pressure\n"}}) {
    EXPECT_EQ(expand("%g\n", c.spec, {373.15f}).text, c.expected) << c.spec;
  }
  // Repeated entries convert the same way.
  EXPECT_EQ(expand("%g %g\n", "length, 1, 1, 1", {0.5f, 0.25f}, {}, 2).text, "500 mm 250 mm\n");
}

TEST_F(MsgFormat, MetricSelectedInOtherCase) {
  msgSetUnitSystem("Metric");
  EXPECT_EQ(expand("%g\n", "length, 1, 1", {0.25f}).text, "250 mm\n");
}

TEST_F(MsgFormat, UnknownSystemLeavesValuesAndLabels) {
  msgSetUnitSystem("FPS");  // not in the test table
  testing::internal::CaptureStdout();
  EXPECT_EQ(expand("%g\n", "length, 1, 1", {0.25f}).text, "0.25 length\n");
  // A system that is not in the table is passed over silently; nothing may appear on standard
  // output.
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

TEST_F(MsgFormat, UnitDirectives) {
  // Without a selected system v, V and U look the quantity up in "SI".
  EXPECT_EQ(expand("%v\n", "n, 0, 1", {2}, {"length"}).text, "2 m\n");
  EXPECT_EQ(expand("[%U]\n", nullptr, {}, {"length"}).text, "[m]\n");
  // A quantity without an entry is shown by its own name.
  EXPECT_EQ(expand("[%U]\n", nullptr, {}, {"speed"}).text, "[speed]\n");

  msgSetUnitSystem("METRIC");
  struct C {
    const char* what;
    const char* part;
    const char* spec;
    std::vector<float> values;
    std::vector<const char*> strings;
    const char* expected;
    int stringsUsed;
  };
  // Two rows depend on when the conversion happens. In "%v|%g" both specification lines name
  // position 1: %v turns 0.002 into 2 and stores it back, so %g prints 2 as well. In "%10.3v" the
  // notation is chosen before converting: 0.0005 asks for an exponent, and the converted 0.5 is
  // therefore printed as 5.000e-01.
  for (const C& c : std::vector<C>{
           {"v converts and names", "%v\n", "n, 0, 1", {0.002f}, {"length"}, "2 mm\n", 1},
           {"V", "%V\n", "n, 0, 1", {250000}, {"length"}, "2.5E+008 mm\n", 1},
           {"v without string is g", "%v\n", "n, 2, 1", {0.002f}, {}, "0.002\n", 0},
           {"v with null string is g", "%v\n", "n, 2, 1", {0.002f}, {nullptr}, "0.002\n", 1},
           {"v mode 2 hides the unit", "%v\n", "n, 2, 1", {0.002f}, {"length"}, "2\n", 1},
           {"v unknown quantity", "%v\n", "n, 0, 1", {0.002f}, {"speed"}, "0.002 speed\n", 1},
           {"converted value stays converted", "%v|%g\n", "a, 0, 1\nb, 2, 1", {0.002f, 9},
            {"length"}, "2 mm|2\n", 1},
           {".pv", "%.3v\n", "n, 0, 1", {0.0012345f}, {"length"}, "1.23 mm\n", 1},
           {"wv", "x%6v\n", "n, 0, 1", {0.002f}, {"length"}, "x     2 mm\n", 1},
           {"w.pv notation from the unconverted value", "x%10.3v\n", "n, 0, 1", {0.0005f},
            {"length"}, "x 5.000e-01 mm\n", 1},
           {"w.pv fixed", "x%10.3v\n", "n, 0, 1", {0.002f}, {"length"}, "x     2.000 mm\n", 1},
           {"w.pv too narrow uses no string", "%3.3v|%s\n", "n, 0, 1", {1}, {"length"},
            "%3.3v|length\n", 1},
           {"U in the selected system", "[%U]\n", nullptr, {}, {"temperature"}, "[C]\n", 1},
       }) {
    SCOPED_TRACE(c.what);
    const Expansion e = expand(c.part, c.spec, c.values, c.strings);
    EXPECT_EQ(e.text, c.expected);
    EXPECT_EQ(e.strings, c.stringsUsed);
  }
}

TEST_F(MsgFormat, MissingUnitsTableShowsValuesUnconverted) {
  // SetUp has just dropped the loaded units, and both variables change before the first
  // conversion. The table is looked for during expand(), with the capture already running, so the
  // failure can be read from it.
  env_.unset("PRODUCT_DAT");
  env_.set("PRODUCT_HOME", "/nonexistent-tetsolve-home");
  msgSetUnitSystem("METRIC");
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  EXPECT_EQ(expand("%g|%v\n", "length, 1, 1\nn, 0, 2", {0.5f, 0.25f}, {"length"}).text,
            "0.5 length|0.25 length\n");
  const std::string out = testing::internal::GetCapturedStdout();
  // Ends the capture; what went to standard error is not checked.
  testing::internal::GetCapturedStderr();
  EXPECT_NE(out.find("ERROR: Loading units table failed."), std::string::npos);
}

}  // namespace
