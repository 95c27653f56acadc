// Matrix listings in column blocks and lines of labelled values.
#include "control/printrt.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "control/tests/consolefix.h"
#include "unitio/fview.h"
#include "unitio/units.h"

namespace {

using kortest::Console;

class Primat : public kortest::Console {
 protected:
  void SetUp() override {
    Console::SetUp();
    engineState().IOUNIT.IUOUT = 8;
    unitio::OpenSpec spec;
    spec.file = file("listing.txt");
    spec.status = unitio::FileStatus::New;
    ASSERT_EQ(unitio::unitOpen(8, spec), 0);
  }
  std::string listing() {
    unitio::unitClose(8);
    return kortest::slurp(file("listing.txt"));
  }
  static std::string heading(const std::string& title, int rows, int cols) {
    char line[64];
    std::snprintf(line, sizeof line, " %12s MATRIX%4d ROWS%4d COLUMNS\n", title.c_str(), rows,
                  cols);
    return "\n\n\n\n" + std::string(line) + " " + std::string(38, '-') + "\n";
  }
};

TEST_F(Primat, IntegerMatrixInTwoBlocks) {
  std::vector<int> ia(2 * 12);
  F2<int> a(ia.data(), 2);
  for (int j = 1; j <= 12; ++j)
    for (int i = 1; i <= 2; ++i) a(i, j) = 100 * i + j;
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
  const struct { int cols, blocks; } cases[] = {{10, 1}, {11, 2}, {20, 2}, {21, 3}, {0, 0}};
  for (const auto& c : cases) {
    TearDown();
    SetUp();
    std::vector<int> ia(3 * 21, 7);
    PRIMAT(nullptr, ia.data(), 0, 0, 3, c.cols, 10, 6, "I", 0, 5, 1, "CONNECTION  ");
    const std::string s = listing();
    // One row line of row 3 per block.
    size_t n = 0;
    for (size_t p = s.find("\n   3"); p != std::string::npos; p = s.find("\n   3", p + 1)) ++n;
    EXPECT_EQ(n, static_cast<size_t>(c.blocks)) << c.cols;
  }
}

TEST_F(Primat, RealMatrix) {
  const double a[4] = {1.5, -2.0, 0.25, 1.0e10};  // 2 x 2 by columns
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
  const std::string body = s.substr(s.find(std::string(38, '-')) + 39);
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
  for (int p = 1; p <= 36; ++p) a[static_cast<size_t>(p - 1)] = p;
  PRIMAT(a.data(), nullptr, 8, 8, 0, 0, 6, 11, "E", 4, 4, 3, "(AR)");
  const std::string s = listing();
  const std::string body = s.substr(s.find(std::string(38, '-')) + 39);
  // The exponent of E11.4 has two digits: 0.1000E+01.
  std::string want = "\n\n\n\n";
  const int starts[9] = {1, 9, 16, 22, 27, 31, 34, 36, 37};
  for (int r = 1; r <= 8; ++r) {
    for (int p = starts[r - 1]; p < starts[r]; p += 6) {
      char head[24];
      std::snprintf(head, sizeof head, " %4d    ", p);
      std::string line = head;
      for (int q = p; q < std::min(p + 6, starts[r]); ++q) {
        char f[32];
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
  unitio::OpenSpec spec;
  spec.file = file("sum.txt");
  spec.status = unitio::FileStatus::New;
  ASSERT_EQ(unitio::unitOpen(54, spec), 0);
  WRTI3(54, 1, 22, 333, "Neltot", "NEQ", "NSN");
  WRTLBL(54, 1.0, -2.5, 3.0e-10, 4.0e100, "a", "b", "c", "arcle");
  unitio::unitClose(54);
  EXPECT_EQ(kortest::slurp(file("sum.txt")),
            "\n     Neltot     NEQ     NSN            1      22     333\n"
            "\n          a       b       c   arcle        0.10000E+001   -0.25000E+001"
            "    0.30000E-009    0.40000E+101\n");
}

}  // namespace
