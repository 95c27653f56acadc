// Matrix listings in column blocks and lines of labelled values.
#include "control/printrt.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "control/tests/consolefix.h"
#include "unitio/fview.h"
#include "unitio/units.h"

namespace {

using kortest::Console;

// Unit 54 connected to a new file.
bool openOn54(const std::string& path) {
  unitio::OpenRequest req;
  req.file = path;
  req.status = unitio::FileStatus::New;
  // Status New asks for a file that is being created, and a zero return counts as success. The
  // tests wrap this call in ASSERT_TRUE, so a failed open ends the test before anything is written
  // to unit 54.
  return unitio::unitOpen(54, req) == 0;
}

// Gives each PRIMAT test its own listing on unit 8. The expected text is built from heading() plus
// the body, and the real text comes from listing(), which closes the unit, so all printing has to
// come before it.
class Primat : public kortest::Console {
 protected:
  void SetUp() override {
    Console::SetUp();
    // PRIMAT takes no unit argument. This setting sends its output to unit 8, so it must match the
    // unit opened below.
    engineState().IOUNIT.IUOUT = 8;
    unitio::OpenRequest req;
    req.file = file("listing.txt");
    req.status = unitio::FileStatus::New;
    ASSERT_EQ(unitio::unitOpen(8, req), 0);
  }
  std::string listing() {
    // Closing comes first so that the whole listing is in the file before it is read back.
    unitio::unitClose(8);
    return kortest::slurp(file("listing.txt"));
  }
  static std::string heading(const std::string& title, int rows, int cols) {
    char line[64];
    // The title is right-aligned in 12 places: "(AR)" gets eight blanks in front, "COLUMN NO LM"
    // none. With such titles the line has 42 characters, well inside the buffer.
    std::snprintf(line, sizeof line, " %12s MATRIX%4d ROWS%4d COLUMNS\n", title.c_str(), rows,
                  cols);
    return "\n\n\n\n" + std::string(line) + " " + std::string(38, '-') + "\n";
  }
};

TEST_F(Primat, IntegerMatrixInTwoBlocks) {
  std::vector<int> ia(2 * 12);
  F2<int> a(ia.data(), 2);
  // Each value spells out its own place, so a(2, 11) is 211. Swapped rows and columns, or a wrong
  // start of the second block, would show in the text.
  for (int j = 1; j <= 12; ++j)
    for (int i = 1; i <= 2; ++i) a(i, j) = 100 * i + j;
  // Ten columns go in a block and each value takes five places, so 12 columns split into 1 to 10
  // and 11 to 12. The integer matrix comes in the second pointer, the real one is null.
  PRIMAT(nullptr, ia.data(), 0, 0, 2, 12, 10, 5, "I", 0, 12, 1, "COLUMN NO LM");
  const std::string pad(17, ' '), ix(12, ' ');
  EXPECT_EQ(listing(), heading("COLUMN NO LM", 2, 12) + "\n\n" + pad +
                           "  1    2    3    4    5    6    7    8    9   10\n\n\n"
                           "   1" +
                           ix +
                           "  101  102  103  104  105  106  107  108  109  110\n"
                           "   2" +
                           ix +
                           "  201  202  203  204  205  206  207  208  209  210\n"
                           "\n\n" +
                           pad +
                           " 11   12\n\n\n"
                           "   1" +
                           ix +
                           "  111  112\n"
                           "   2" +
                           ix + "  211  212\n");
}

TEST_F(Primat, BlockCount) {
  // The count is the number of columns divided by ten, rounded up: 20 still fits two blocks, 21
  // needs a third. With no columns there is no row line at all.
  const struct { int cols, blocks; } cases[] = {{10, 1}, {11, 2}, {20, 2}, {21, 3}, {0, 0}};
  for (const auto& c : cases) {
    // listing() closes unit 8, so every case needs a fresh fixture. The first TearDown pairs with
    // the SetUp that the framework ran, and the framework's final TearDown pairs with the last
    // SetUp here.
    TearDown();
    SetUp();
    std::vector<int> ia(3 * 21, 7);
    PRIMAT(nullptr, ia.data(), 0, 0, 3, c.cols, 10, 6, "I", 0, 5, 1, "CONNECTION  ");
    const std::string s = listing();
    // One row line of row 3 per block.
    size_t n = 0;
    // The newline in the pattern ties the match to a row label at the start of a line, so column
    // numbers and values are not counted.
    for (size_t p = s.find("\n   3"); p != std::string::npos; p = s.find("\n   3", p + 1)) ++n;
    EXPECT_EQ(n, static_cast<size_t>(c.blocks)) << c.cols;
  }
}

TEST_F(Primat, RealMatrix) {
  const double a[4] = {1.5, -2.0, 0.25, 1.0e10};  // 2 x 2 by columns
  // The closing 2 goes with a full matrix stored by columns, so row 1 prints a[0] and a[2]. The
  // packed tests below pass 3.
  PRIMAT(a, nullptr, 2, 2, 0, 0, 6, 11, "E", 4, 4, 2, "(AR)");
  EXPECT_EQ(listing(), heading("(AR)", 2, 2) + "\n\n" + std::string(12, ' ') +
                           "  1          2\n\n\n"
                           "    1     0.1500E+01 0.2500E+00\n"
                           "    2    -0.2000E+01 0.1000E+11\n");
}

TEST_F(Primat, PackedSymmetricStaircase) {
  const double a[6] = {1, 2, 3, 4, 5, 6};  // (1,1) (1,2) (1,3) (2,2) (2,3) (3,3)
  PRIMAT(a, nullptr, 3, 3, 0, 0, 6, 11, "E", 4, 4, 3, "(BR)");
  const std::string s = listing();
  // Skips the heading: 38 dashes and their newline make 39 characters.
  const std::string body = s.substr(s.find(std::string(38, '-')) + 39);
  // Entries below the diagonal are left blank, 11 places each. Row 2 therefore has 4 + 11 = 15
  // blanks after its number and row 3 has 4 + 22 = 26.
  EXPECT_EQ(body, "\n\n" + std::string(12, ' ') +
                      "  1          2          3\n\n\n"
                      "    1     0.1000E+01 0.2000E+01 0.3000E+01\n"
                      "    2" +
                      std::string(15, ' ') +
                      " 0.4000E+01 0.5000E+01\n"
                      "    3" +
                      std::string(26, ' ') + " 0.6000E+01\n");
}

TEST_F(Primat, PackedSymmetricInPieces) {
  std::vector<double> a(36);
  // Order 8 packs into 8 * 9 / 2 = 36 values. Each value equals its 1-based position, so one
  // counter gives both the line label and the numbers.
  for (int p = 1; p <= 36; ++p) a[static_cast<size_t>(p - 1)] = p;
  PRIMAT(a.data(), nullptr, 8, 8, 0, 0, 6, 11, "E", 4, 4, 3, "(AR)");
  const std::string s = listing();
  const std::string body = s.substr(s.find(std::string(38, '-')) + 39);
  // The exponent of E11.4 has two digits: 0.1000E+01.
  std::string want = "\n\n\n\n";
  // Packed position where each row starts; row r holds 9 - r values. The ninth entry, 37, is only
  // the end mark for row 8.
  const int starts[9] = {1, 9, 16, 22, 27, 31, 34, 36, 37};
  for (int r = 1; r <= 8; ++r) {
    for (int p = starts[r - 1]; p < starts[r]; p += 6) {
      char head[24];
      std::snprintf(head, sizeof head, " %4d    ", p);
      std::string line = head;
      for (int q = p; q < std::min(p + 6, starts[r]); ++q) {
        char f[32];
        // Builds the four-digit mantissa in integers: 7 becomes 0.7000E+01 and 15 becomes
        // 0.1500E+02. This holds for values from 1 to 99.
        std::snprintf(f, sizeof f, " 0.%04dE+%02d", q < 10 ? q * 1000 : q * 100, q < 10 ? 1 : 2);
        line += f;
      }
      want += line + "\n";
    }
    want += "0\n";
  }
  EXPECT_EQ(body, want);
  EXPECT_NE(body.find("\n    1    "), std::string::npos);
  EXPECT_NE(body.find("\n    7    "), std::string::npos);
  EXPECT_NE(body.find("\n    9    "), std::string::npos);
  EXPECT_NE(body.find("\n   15    "), std::string::npos);
}

TEST_F(Console, LabelledValueLines) {
  ASSERT_TRUE(openOn54(file("sum.txt")));
  WRTI3(54, 1, 22, 333, "Neltot", "NEQ", "NSN");
  // 4.0e100 needs all three exponent digits, as the mantissa below one raises it to E+101.
  WRTLBL(54, 1.0, -2.5, 3.0e-10, 4.0e100, "a", "b", "c", "arcle");
  unitio::unitClose(54);
  EXPECT_EQ(kortest::slurp(file("sum.txt")),
            "\n     Neltot     NEQ     NSN            1      22     333\n"
            "\n          a       b       c   arcle        0.10000E+001   -0.25000E+001"
            "    0.30000E-009    0.40000E+101\n");
}

// The other labelled-value lines: labels right-aligned in 6 columns, then the values.
TEST_F(Console, MoreLabelledValueLines) {
  ASSERT_TRUE(openOn54(file("sum.txt")));
  WRTTXT(54, "twelve chars");
  WRTI1(54, -7, "one");
  WRTI2(54, 12, -3, "ab", "cdefgh");
  WRTI4(54, 1, 2, 3, 4, "a", "b", "c", "d");
  WRTI5(54, 1, 2, 3, 4, 5, "a", "b", "c", "d", "e");
  WRTR1(54, 1.5, "x");
  WRTR2(54, 1.5, -2.0, "x", "y");
  WRTR3(54, 1.5, -2.0, 0.0, "x", "y", "z");
  WRTR5(54, 1.0, 2.0, 3.0, 4.0, 5.0e-20, "p", "q", "r", "s", "t");
  unitio::unitClose(54);
  const std::string l = "     ";
  // The gap between labels and values grows from three values on: 3 to 5 blanks before the 8-place
  // integers, 2 to 4 before the 16-place reals.
  EXPECT_EQ(kortest::slurp(file("sum.txt")),
            "\n" + l + std::string(18, ' ') + "twelve chars\n"
            "\n" + l + "   one         -7\n"
            "\n" + l + "    ab  cdefgh         12      -3\n"
            "\n" + l + "     a       b       c       d            1       2       3       4\n"
            "\n" + l + "     a       b       c       d       e            1       2       3       4"
            "       5\n"
            "\n" + l + "     x      0.15000E+001\n"
            "\n" + l + "     x       y      0.15000E+001   -0.20000E+001\n"
            "\n" + l + "     x       y       z        0.15000E+001   -0.20000E+001"
            "    0.00000E+000\n"
            "\n" + l + "     p       q       r       s       t        0.10000E+001"
            "    0.20000E+001    0.30000E+001    0.40000E+001    0.50000E-019\n");
}

// The vector and matrix dumps: their headings and rows.
TEST_F(Console, VectorAndMatrixDumps) {
  ASSERT_TRUE(openOn54(file("dump.txt")));
  const int iv[3] = {1, -22, 333};
  WRTIV(54, iv, 3, "iv");
  const double v[2] = {2.0, -0.5};
  // Each value fills 11 places including its sign, so a negative one follows its neighbour without
  // a blank.
  WRTDV(54, v, 2, "dv");
  WRTDV6(54, v, 2, "dv6");
  const float sv[1] = {0.25f};
  WRTSV(54, sv, 1, "sv");
  const int im[6] = {1, 2, 3, 4, 5, 6};  // 2 x 3, column by column
  WRTIM(54, im, 2, 3, "im");
  // The same two numbers as a 2 x 1 matrix take one line per row, while the vector dump puts them
  // side by side.
  WRTDM(54, v, 2, 1, "dm");
  unitio::unitClose(54);
  EXPECT_EQ(kortest::slurp(file("dump.txt")),
            "\n         iv( 1 :      3)\n"
            "     1         -22         333\n"
            "\n         dv( 1 :      2)\n"
            " 0.200E+001-0.500E+000\n"
            "\n        dv6( 1 :      2)\n"
            " 0.200E+001-0.500E+000\n"
            "\n         sv( 1 :      1)\n"
            " 0.250E+000\n"
            "\n         im( 1 :      2, 1 :      3)\n"
            "     1     3     5\n"
            "     2     4     6\n"
            "\n         dm( 1 :      2, 1 :      1)\n"
            " 0.200E+001\n"
            "-0.500E+000\n");
}

// WRTDM of a matrix wider than 12 columns: a "LINE NO." line before each row of ten values
// a line.
TEST_F(Console, WideMatrixDumpNamesItsLines) {
  ASSERT_TRUE(openOn54(file("dump.txt")));
  std::vector<double> a(13, 1.0);
  // The single row of 13 values breaks into a line of ten and a line of three under one "LINE NO."
  // line.
  WRTDM(54, a.data(), 1, 13, "wide");
  unitio::unitClose(54);
  std::string ten;
  for (int i = 0; i < 10; ++i) ten += " 0.100E+001";
  EXPECT_EQ(kortest::slurp(file("dump.txt")),
            "\n       wide( 1 :      1, 1 :     13)\n"
            "\n  LINE NO.   1\n" + ten + "\n 0.100E+001 0.100E+001 0.100E+001\n");
}

// STIFDP: the label and order on the unit, the full matrix on the screen and on stiff.dat,
// then the row sums on the screen.
TEST_F(Console, PackedStiffnessDump) {
  ASSERT_TRUE(openOn54(file("dump.txt")));
  const std::filesystem::path before = std::filesystem::current_path();
  // STIFDP is given no path for stiff.dat, so the working directory decides where it lands. The
  // old directory is restored right after the call, before any check can fail.
  std::filesystem::current_path(file(""));
  const double sp[3] = {4.0, -1.0, 2.0};  // [[4, -1], [-1, 2]]
  STIFDP(54, sp, 0, 2, "K");
  std::filesystem::current_path(before);
  unitio::unitClose(54);
  EXPECT_EQ(kortest::slurp(file("dump.txt")), "\n          K              2\n\n");
  EXPECT_EQ(kortest::slurp(file("stiff.dat")),
            "   0.4000000000E+001  -0.1000000000E+001\n"
            "  -0.1000000000E+001   0.2000000000E+001\n");
  // The screen shows two digits where stiff.dat has ten. The last line holds the row sums, 4 - 1 =
  // 3 and -1 + 2 = 1, so the off-diagonal value stored once counts in both rows.
  EXPECT_EQ(screen(), " 0.40E+001-0.10E+001\n-0.10E+001 0.20E+001\n\n 0.30E+001 0.10E+001\n");
}

}  // namespace
