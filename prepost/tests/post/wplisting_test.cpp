// The engine listing reader on listings written with the engine's own edit lists, and on
// damaged ones.
#include "post/wplisting.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "model/wpmesh.h"
#include "prepost/wpglobals.h"
#include "testsupport/tempdir.h"
#include "wplistingfixture.h"
#include "wpmsg.h"
#include "wpordermodel.h"

namespace {

using wplisting::Listing;
using wplisting::Point;
using wplisting::Row;

// Writes a listing, opens it and runs the readers on it. The open file carries the reading
// position, so the order of reader calls in a test matters: read_load_step called twice gives two
// successive steps, not the same one.
class WpListing : public testing::Test {
 protected:
  void SetUp() override {
    wpGlobalsReset();
    // 4-node elements and a linear analysis are the starting point for each test; JointTables
    // overrides both per case, and the reset in TearDown keeps that from reaching other tests.
    wpGlobals.elementOrder = 1;
    wpGlobals.analysisKind = 1;
    path_ = dir_.file("job_k.out");
  }
  void TearDown() override {
    wpListingClose(file_);
    free_model(model_);
    wpGlobalsReset();
  }
  // Saves the listing and opens it.
  WpListingFile& open(const Listing& l) {
    l.save(path_);
    // A test may call this more than once. The result is the same member each time, so a reference
    // from an earlier call then refers to the new listing, at its start.
    wpListingClose(file_);
    EXPECT_TRUE(wpListingOpen(file_, path_.c_str()));
    return file_;
  }
  // Runs `read` on the listing in a child that must end with status 1 after message 200400
  // naming the listing and matching `detail`.
  void expectDamaged(const Listing& l, const std::function<void(WpListingFile&)>& read,
                     const std::string& detail) {
    // In this style the child process runs the test again from its beginning up to the
    // EXPECT_EXIT, so the listing is also saved there, in the child's own scratch folder. The
    // pattern therefore fixes the file name but not the folder.
    testing::FLAGS_gtest_death_test_style = "threadsafe";
    l.save(path_);
    // The raw message comes as lines: the number, a 2, the listing's path and the detail text.
    // `detail` is inserted as a regular expression, so callers must escape characters such as "+";
    // it may match anywhere within the last line.
    const std::string pattern = "200400\n2\n[^\n]*job_k\\.out\n[^\n]*" + detail;
    // If `read` returns instead of ending the process, the expectation fails. The child uses its
    // own file object and leaves file_ alone.
    EXPECT_EXIT(
        {
          wpRawMessagesToStderr();
          WpListingFile f;
          wpListingOpen(f, path_.c_str());
          read(f);
        },
        testing::ExitedWithCode(1), pattern);
  }

  // As a member, the folder outlives TearDown, which closes the listing before the folder goes.
  const testsupport::TempDir dir_{"wplisting_"};
  std::string path_;
  WpListingFile file_;
  wpMesh* model_ = nullptr;
};

// The 1-based number of the line of `text` that starts with `start`.
int lineStarting(const std::string& text, const std::string& start) {
  const size_t at = text.find("\n" + start);
  EXPECT_NE(at, std::string::npos) << start;
  // The newline found at `at` ends the line before the match and is not counted by the loop, hence
  // the start at 2: a match right after the first line gives 2. The first line itself can never
  // match, since the search needs a newline ahead of `start`.
  int line = 2;
  for (size_t i = 0; i < at; ++i) line += text[i] == '\n';
  return line;
}

// The text with line `n` (1-based) cut to its first `keep` characters.
std::string cutLine(const std::string& text, int n, size_t keep) {
  // Steps over n - 1 newlines to reach the line. The line's own newline is kept, so later lines
  // keep their numbers; `keep` must not exceed the line's length, or text after it would appear
  // twice.
  size_t begin = 0;
  for (int i = 1; i < n; ++i) begin = text.find('\n', begin) + 1;
  const size_t end = text.find('\n', begin);
  return text.substr(0, begin + keep) + text.substr(end);
}

std::vector<int> iota(int first, int n) {
  std::vector<int> v;
  for (int i = 0; i < n; ++i) v.push_back(first + i);
  return v;
}

// Rows with distinct values: row i holds (i + 0.5, -2i, 1e-3 i, 0.1, 0.2, 0.3) mm.
std::vector<Row> rowsFor(int n) {
  std::vector<Row> rows;
  for (int i = 0; i < n; ++i)
    rows.push_back({i + 0.5, -2.0 * i, 1e-3 * i, 0.1, 0.2, 0.3});
  return rows;
}

TEST_F(WpListing, SizesAndGroupCountsOfTheInputEcho) {
  // The four sizes all differ, and the largest label (30) exceeds the node count (27), so a
  // swapped output would show. The group counts add up to the element count: 40 + 8 = 48.
  Listing l;
  l.structure(27, 48, 2, 30).group(1, "CURVED 3-D SOLID", 40).group(2, "CURVED 3-D SOLID", 8);
  WpListingFile& f = open(l);
  int32_t nodes = -1, elements = -1, groups = -1, maxNode = -1;
  read_korbe_output_sizes(f, &nodes, &elements, &groups, &maxNode);
  EXPECT_EQ(nodes, 27);
  EXPECT_EQ(elements, 48);
  EXPECT_EQ(groups, 2);
  EXPECT_EQ(maxNode, 30);
  int32_t counts[2] = {-1, -1};
  read_element_group_sizes(f, 2, counts);
  EXPECT_EQ(counts[0], 40);
  EXPECT_EQ(counts[1], 8);
}

TEST_F(WpListing, JointTables) {
  struct Case {
    const char* name;
    int order;
    int kind;
    bool wide;
    int listed;   // rows in the listing
    int rows;     // row count asked for
    int largest;  // label that ends a table of element order 2
    int expectRows;
    double scale;
  };
  // Static results are scaled from mm to m, mode shapes are not. With order 2 the table ends at
  // the largest label or at the row count, whichever comes first: of 9 rows with largest label 6,
  // asking for 9 gives 6 and asking for 4 gives 4.
  const Case cases[] = {
      {"4-node, linear", 1, 1, true, 6, 6, 0, 6, 1e-3},
      {"4-node, nonlinear, narrow rows", 1, 2, false, 6, 6, 0, 6, 1e-3},
      {"4-node, fewer rows asked", 1, 1, true, 6, 4, 0, 4, 1e-3},
      {"buckling mode kept as listed", 1, 3, true, 5, 5, 0, 5, 1.0},
      {"vibration mode kept as listed", 1, 4, true, 5, 5, 0, 5, 1.0},
      {"10-node: ends at the largest label", 2, 1, true, 9, 9, 6, 6, 1e-3},
      {"10-node: row count limits", 2, 1, true, 9, 4, 6, 4, 1e-3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    wpGlobals.elementOrder = c.order;
    wpGlobals.analysisKind = c.kind;
    Listing l;
    const std::vector<Row> rows = rowsFor(c.listed);
    if (c.kind == 3 || c.kind == 4)
      l.eigenvector(iota(1, c.listed), rows);
    else
      l.linearTitle().loadCase("LOADS").step(1, 1.0).joints(iota(1, c.listed), rows, c.wide);
    // A marker behind the table, to show below that the reader takes no line too many.
    l.line("the next section");
    WpListingFile& f = open(l);
    // In: the number of rows asked for, which is also the room in the arrays. Out: the number of
    // rows read.
    int32_t n = c.rows;
    std::vector<int32_t> labels(static_cast<size_t>(c.rows), -1);
    std::vector<float> t(3 * static_cast<size_t>(c.rows), -1.0f), r = t;
    read_nodal_displacements(f, c.largest, &n, labels.data(), t.data(), r.data());
    ASSERT_EQ(n, c.expectRows);
    // Eight digits in the wide rows, four in the narrow ones; translations are floats.
    const double precision = c.wide ? 2e-7 : 1e-4;
    for (int i = 0; i < n; ++i) {
      EXPECT_EQ(labels[i], i + 1);
      for (int k = 0; k < 3; ++k) {
        const double listed = rows[i][k];
        // The relative part follows the digits printed; the small absolute part covers listed
        // zeros, such as the y and z values of row 0, where a relative tolerance would be zero.
        EXPECT_NEAR(t[3 * i + k], listed * c.scale, std::fabs(listed * c.scale) * precision + 1e-12)
            << i << " " << k;
        EXPECT_NEAR(r[3 * i + k], rows[i][3 + k], 1e-6);  // rotations are not scaled
      }
    }
    // The reader stops at the table's end: the next line is the one after its last row.
    ASSERT_TRUE(wpListingNextLine(f));
    // After a whole table the marker comes next. When the reader stopped early, the next line is
    // the following row: labels run from 1, so after 4 of 6 rows it starts with 5.
    if (c.expectRows == c.listed)
      EXPECT_STREQ(f.text, "the next section\n");
    else
      EXPECT_EQ(std::atoi(f.text), c.expectRows + 1);
  }
}

TEST_F(WpListing, RowValuesBelowTheTwoDigitExponentRange) {
  // E18.8 writes 1e-120 as "0.10000000-119" (no exponent letter); the row still reads.
  Listing l;
  l.joints({1, 2}, {{1.0, 2.0, 3.0, 1e-120, 0.0, 0.0}, {4.0, 5.0, 6.0, 0.0, 0.0, 0.0}});
  // Makes sure the listing really holds the form without the letter; otherwise the test could pass
  // without trying it.
  ASSERT_NE(l.text().find("0.10000000-119"), std::string::npos) << l.text();
  WpListingFile& f = open(l);
  int32_t n = 2, labels[2];
  float t[6], r[6];
  read_nodal_displacements(f, 0, &n, labels, t, r);
  EXPECT_EQ(n, 2);
  // The last translation of row 2, 6 mm, shows that the odd field did not disturb the row after
  // it.
  EXPECT_FLOAT_EQ(t[5], 6.0e-3f);
  // 1e-120 is far below the smallest float, so it becomes zero when stored.
  EXPECT_EQ(r[0], 0.0f);
}

using WpListingDeath = WpListing;

TEST_F(WpListingDeath, DamagedJointTablesEndTheRun) {
  // Makes a reader that asks for the given number of rows. The inner function keeps its own copy
  // of `rows`, because it runs after this call has returned.
  const auto read = [](int rows) {
    return [rows](WpListingFile& f) {
      int32_t n = rows;
      std::vector<int32_t> labels(static_cast<size_t>(rows));
      std::vector<float> t(3 * static_cast<size_t>(rows)), r = t;
      read_nodal_displacements(f, 0, &n, labels.data(), t.data(), r.data());
    };
  };
  const std::vector<Row> rows = rowsFor(4);
  {
    SCOPED_TRACE("truncated table");
    Listing l;
    l.joints(iota(1, 4), rows).line("").line(" SUPPORT REACTIONS");
    expectDamaged(l, read(6), "line [0-9]+: the joint table ends after 4 of its 6 rows");
  }
  {
    SCOPED_TRACE("file ends inside the table");
    Listing l;
    l.joints(iota(1, 4), rows);
    expectDamaged(l, read(5), "the joint table ends after 4 of its 5 rows");
  }
  {
    SCOPED_TRACE("row cut short");
    Listing l;
    // A label with two of its six values, placed as the third row so that the two good rows are
    // read first.
    l.joints(iota(1, 2), rowsFor(2)).line("         3    0.1E+00    0.2E+00");
    const int at = lineStarting(l.text(), "         3 ");
    expectDamaged(l, read(3),
                  "line " + std::to_string(at) +
                      ": \"         3    0.1E\\+00    0.2E\\+00\" is not a joint row");
  }
  {
    SCOPED_TRACE("text in a value field");
    Listing l;
    l.joints({1}, rowsFor(1)).line("         2   0.1E+00   0.2E+00   x.3E+00   0.0   0.0   0.0");
    expectDamaged(l, read(2), "is not a joint row");
  }
  {
    SCOPED_TRACE("no joint table");
    Listing l;
    // A title and a load case but no table heading, so the search runs to the end of the file.
    l.linearTitle().loadCase("LOADS");
    expectDamaged(l, read(2), "it ends before a line with \"JOINT     X-DISP\"");
  }
  {
    SCOPED_TRACE("label zero");
    Listing l;
    l.joints({1, 0}, rowsFor(2));
    expectDamaged(l, read(2), "the node label 0 of a joint row is not positive");
  }
}

TEST_F(WpListing, LoadStepsAndFactors) {
  Listing l;
  l.nonlinearControls(30).nonlinearTitle(2).loadCase("LOADS").step(1, 0.25);
  l.joints({1}, rowsFor(1)).pageMark().loadCase("LOADS").step(7, 1.5).joints({1}, rowsFor(1));
  WpListingFile& f = open(l);
  // Indexed by step number, so entry 0 belongs to no step. Factors are stored in percent: 0.25 at
  // step 1 gives 25 in entry 1, and 1.5 at step 7 gives 150 in entry 7.
  std::vector<float> factors(kWpStepTable, 0.0f);
  int32_t s = -1;
  read_load_step(f, &s, factors.data());
  EXPECT_EQ(s, 1);
  EXPECT_FLOAT_EQ(factors[1], 25.0f);
  read_load_step(f, &s, factors.data());
  EXPECT_EQ(s, 7);
  EXPECT_FLOAT_EQ(factors[7], 150.0f);
  read_load_step(f, &s, factors.data());
  EXPECT_EQ(s, 0);  // the end of the file: no further step
}

TEST_F(WpListingDeath, LoadStepNumbersOutsideTheTable) {
  // 200 is the first number past the table's last entry, 199.
  for (int step : {200, 9999}) {
    SCOPED_TRACE(step);
    Listing l;
    l.nonlinearTitle(1).loadCase("LOADS").step(step, 1.0);
    expectDamaged(
        l,
        [](WpListingFile& f) {
          std::vector<float> factors(kWpStepTable);
          int32_t s = 0;
          read_load_step(f, &s, factors.data());
        },
        "the load step number " + std::to_string(step) + " is outside 1 to 199");
  }
}

TEST_F(WpListing, EigenvaluesOfBothAnalyses) {
  {
    Listing l;
    // The title announces three modes though two are written: the count comes from the
    // announcement, not from counting modes. Mode numbers start at 1 in the listing, while the
    // table index passed to the reader starts at 0.
    l.eigenControls(2, 3).eigenTitle(2, 3).bucklingMode(1, 12.5).bucklingMode(2, -3.25e-2);
    WpListingFile& f = open(l);
    EXPECT_EQ(read_eigenvalue_count(f), 3);
    float table[kWpEigenTable] = {};
    read_buckling_eigenvalue(f, 0, table);
    read_buckling_eigenvalue(f, 1, table);
    EXPECT_FLOAT_EQ(table[0], 12.5f);
    EXPECT_FLOAT_EQ(table[1], -3.25e-2f);
  }
  {
    // A vibration line with the values a, b and c after its "=" keeps b (the frequency in Hz).
    Listing l;
    // The values belong together: 628.3185307 is 2 pi times 100, and 0.01 is 1 / 100. As they
    // differ, the result shows which one was kept.
    l.eigenTitle(3, 1).vibrationMode(1, 628.3185307, 100.0, 0.01);
    WpListingFile& f = open(l);
    EXPECT_EQ(read_eigenvalue_count(f), 1);
    float table[kWpEigenTable] = {};
    read_vibration_eigenvalue(f, 0, table);
    EXPECT_FLOAT_EQ(table[0], 100.0f);
  }
}

TEST_F(WpListingDeath, EigenvalueCountsBeyondTheTable) {
  Listing l;
  // One more than the 20 eigenvalues allowed.
  l.eigenTitle(2, 21);
  expectDamaged(
      l, [](WpListingFile& f) { read_eigenvalue_count(f); },
      "the number of eigenvalues 21 is outside 0 to 20");
}

TEST_F(WpListing, GeometricBannerOrRewind) {
  Listing l;
  l.linearTitle().loadCase("LOADS");
  WpListingFile& f = open(l);
  // Moves past the title first, so that finding it again below proves the rewind.
  ASSERT_TRUE(wpListingFind(f, "LOAD CASE:"));
  EXPECT_EQ(is_geometrically_nonlinear(f), 0);
  // Rewound: the title is found again, on its own line number.
  ASSERT_TRUE(wpListingFind(f, "L I N E A R   S T A T I C"));
  EXPECT_EQ(f.line, lineStarting(l.text(), "      S O L U T I O N"));
  Listing g;
  g.nonlinearTitle(2);
  EXPECT_EQ(is_geometrically_nonlinear(open(g)), 1);
}

TEST_F(WpListing, LongLinesAreReadInPieces) {
  Listing l;
  l.line(std::string(300, 'a')).line("short");
  WpListingFile& f = open(l);
  ASSERT_TRUE(wpListingNextLine(f));
  // One read takes at most 255 characters. Of the 300, 45 and the newline are left for the second
  // read, and the line number stays 1 because both pieces belong to the same line.
  EXPECT_EQ(std::string(f.text).size(), 255u);
  ASSERT_TRUE(wpListingNextLine(f));
  EXPECT_EQ(std::string(f.text), std::string(45, 'a') + "\n");
  EXPECT_EQ(f.line, 1);
  ASSERT_TRUE(wpListingNextLine(f));
  EXPECT_EQ(f.line, 2);
}

// Four Gauss points of an element: point j holds base + j in every column, except the values
// given in `set` (point, column, value).
std::array<Point, 4> points(double base, std::vector<std::tuple<int, int, double>> set = {}) {
  std::array<Point, 4> p{};
  // With base 1 the values are 1, 1.125, 1.25 and 1.375, so the last point has the largest
  // magnitude; with base -2 they run from -2 to -1.625 and the first point has it.
  for (int j = 0; j < 4; ++j)
    for (int k = 0; k < 6; ++k) p[j][k] = base + 0.125 * j;
  for (const auto& [j, k, v] : set) p[j][k] = v;
  return p;
}

TEST_F(WpListing, SolidStressTables) {
  model_ = wpTwoTets();
  // Group 1 lists tetra 2 and an element without a record (7); group 2 lists tetra 1.
  Listing l;
  l.linearTitle().loadCase("LOADS").step(1, 1.0).joints({1}, rowsFor(1));
  l.solidStresses(1, {2, 7},
                  {points(1.0, {{0, 0, -5.0}, {2, 0, 5.0}, {0, 1, 4.0}, {1, 1, -6.0},
                                {3, 4, 9.0}, {2, 5, -8.0}}),
                   points(3.0)});
  l.solidStresses(2, {1}, {points(-2.0)});
  l.w("(' SUPPORT REACTIONS')");
  WpListingFile& f = open(l);
  // This is the last rotation in the single joint row, so the stress reader starts right behind
  // that table.
  ASSERT_TRUE(wpListingFind(f, "0.30000000E+00"));  // past the joint table
  const int32_t groupCounts[2] = {2, 1};
  int32_t labels[3] = {-1, -1, -1};
  // Labels come back in listing order across the groups. Element 7 keeps its place among them
  // although the model has no tetra to store its stresses in.
  EXPECT_EQ(read_element_stresses(f, model_, 2, groupCounts, 3, labels), 1);
  EXPECT_EQ((std::vector<int32_t>{labels[0], labels[1], labels[2]}),
            (std::vector<int32_t>{2, 7, 1}));
  // Largest magnitude per column, the first point winning ties; MPa to Pa; columns 5 and 6
  // (yz, xz) kept in their places.
  const double* s2 = model_->tets[1]->ini_strnP;
  EXPECT_DOUBLE_EQ(s2[0], -5e6);   // -5 at point 1 and +5 at point 3
  EXPECT_DOUBLE_EQ(s2[1], -6e6);   // +4 at point 1 and -6 at point 2
  // No value was set in this column, so point 4 wins with 1 + 3 * 0.125 = 1.375 MPa.
  EXPECT_DOUBLE_EQ(s2[2], 1.375e6);
  EXPECT_DOUBLE_EQ(s2[3], 1.375e6);
  EXPECT_DOUBLE_EQ(s2[4], 9e6);
  EXPECT_DOUBLE_EQ(s2[5], -8e6);
  const double* s1 = model_->tets[0]->ini_strnP;
  for (int k = 0; k < 6; ++k) EXPECT_DOUBLE_EQ(s1[k], -2e6) << k;
}

TEST_F(WpListing, ResultsWithoutStressTables) {
  model_ = wpOneTet();
  const int32_t counts[2] = {1, 1};
  int32_t labels[2] = {0, 0};
  {
    SCOPED_TRACE("the next load case comes first");
    Listing l;
    // The stress tables here belong to the second load case. The reader must stop at that heading
    // and return 0, or the first case would be given the stresses of the second.
    l.loadCase("LOADS").step(1, 1.0).joints({1}, rowsFor(1)).pageMark().loadCase("LOADS");
    l.solidStresses(1, {1}, {points(1.0)});
    WpListingFile& f = open(l);
    ASSERT_TRUE(wpListingFind(f, "JOINT     X-DISP"));
    EXPECT_EQ(read_element_stresses(f, model_, 1, counts, 2, labels), 0);
  }
  {
    SCOPED_TRACE("the output starts with group 2");
    Listing l;
    l.solidStresses(2, {1}, {points(1.0)});
    EXPECT_EQ(read_element_stresses(open(l), model_, 2, counts, 2, labels), 0);
  }
  // Neither listing may leave a value in the model.
  EXPECT_EQ(wpTetInitialStrain(model_->tets[0], 0), 0.0);
}

TEST_F(WpListing, StressTablesCutShortGiveNoResult) {
  model_ = wpOneTet();
  wpRawMessages();
  Listing l;
  l.solidStresses(1, {1}, {points(1.0)});
  // The file ends before the last Gauss-point line.
  std::string text = l.text();
  // The text ends in a newline, so the search starts one character before it and finds the end of
  // the last line but one; everything after that goes.
  text.erase(text.rfind('\n', text.size() - 2) + 1);
  Listing cut;
  cut.raw(text);
  const int32_t counts[1] = {1};
  int32_t labels[1] = {0};
  testing::internal::CaptureStdout();
  EXPECT_EQ(read_element_stresses(open(cut), model_, 1, counts, 1, labels), 0);
  std::fflush(stdout);
  const std::string out = testing::internal::GetCapturedStdout();
  // The damage is reported with the same message number as in the death tests, but here the reader
  // returns 0 and the run goes on.
  EXPECT_NE(out.find("200400\n2\n"), std::string::npos) << out;
  EXPECT_NE(out.find("it ends inside the Gauss-point stress tables"), std::string::npos) << out;
  // TearDown of this fixture does not restore the message output, so the test does it itself.
  wpMessagesReset();
}

TEST_F(WpListingDeath, DamagedStressTablesEndTheRun) {
  // `capacity` is both the element count given to the reader and the size of the label array. The
  // counts stand for two elements in group 1 and one in group 2.
  const auto read = [this](int32_t groups, int32_t capacity) {
    return [this, groups, capacity, counts = std::vector<int32_t>{2, 1}](WpListingFile& f) {
      model_ = wpTwoTets();
      std::vector<int32_t> labels(static_cast<size_t>(capacity));
      read_element_stresses(f, model_, groups, counts.data(), capacity, labels.data());
    };
  };
  {
    SCOPED_TRACE("more elements than the structure has");
    Listing l;
    // Three elements are listed with room for two, so element 3 is the one too many.
    l.solidStresses(1, {1, 2}, {points(1.0), points(2.0)}).solidStresses(2, {3}, {points(1.0)});
    expectDamaged(l, read(2, 2), "the stress tables list more elements than the 2");
  }
  {
    SCOPED_TRACE("group number beyond the group count");
    Listing l;
    l.solidStresses(1, {1, 2}, {points(1.0), points(2.0)}).solidStresses(3, {3}, {points(1.0)});
    expectDamaged(l, read(2, 3), "the group number 3 is outside 1 to 2");
  }
  {
    SCOPED_TRACE("a Gauss-point line cut short");
    Listing l;
    l.solidStresses(1, {1, 2}, {points(1.0), points(2.0)});
    // Point 3 of element 1 keeps its number and two stresses.
    const int at = lineStarting(l.text(), "       1") + 2;
    Listing cut;
    // The line keeps 8 columns for the point number and two values of 12 columns, 32 characters in
    // all. Point 3 holds 1 + 2 * 0.125 = 1.25, which is the 0.1250E+01 in the expected text.
    cut.raw(cutLine(l.text(), at, 8 + 2 * 12));
    expectDamaged(cut, read(2, 3),
                  "line " + std::to_string(at) + ": \"       3  0.1250E\\+01  0.1250E\\+01\" "
                  "is not a Gauss-point line");
  }
}

}  // namespace
