// Small-matrix routines against dense products written out here, and the stops of the two
// inversions.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "control/blocks.h"
#include "control/engstop.h"
#include "control/matops.h"
#include "testsupport/files.h"
#include "testsupport/tempdir.h"
#include "unitio/units.h"

namespace {

// Column-major element (i, j), 1-based, of a matrix with leading dimension ld.
double& at(std::vector<double>& a, int ld, int i, int j) { return a[(i - 1) + (j - 1) * ld]; }

// The screen unit connected to a file while a test runs.
class ScreenCapture {
 public:
  ScreenCapture() {
    unitio::OpenRequest req;
    req.file = path_;
    req.status = unitio::FileStatus::Unknown;
    EXPECT_EQ(unitio::unitOpen(engineState().STDUNI.SCRUNI, req), 0);
  }
  ~ScreenCapture() { finish(); }
  // What was written so far; the screen goes back to standard output.
  std::string text() {
    finish();
    return testsupport::readFile(path_);
  }

 private:
  void finish() {
    if (open_) unitio::unitClose(engineState().STDUNI.SCRUNI, unitio::CloseDisp::Keep);
    open_ = false;
  }
  const testsupport::TempDir dir_{"korbe_screen_"};
  const std::string path_ = dir_.file("screen.txt");
  bool open_ = true;
};

TEST(MatrixProduct, IdentityEmptyAndGeneral) {
  std::vector<double> id = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  std::vector<double> b = {2, -1, 4, 0.5, 3, 7, -6, 8, 1.25};
  std::vector<double> p(9, 99.0);
  MATPRD(id.data(), b.data(), p.data(), 3, 3, 3);
  EXPECT_EQ(p, b);
  MATPRD(b.data(), id.data(), p.data(), 3, 3, 3);
  EXPECT_EQ(p, b);

  std::vector<double> untouched(9, 99.0);
  MATPRD(b.data(), id.data(), untouched.data(), 3, 3, 0);
  MATPRD(b.data(), id.data(), untouched.data(), 0, 3, 3);
  EXPECT_EQ(untouched, std::vector<double>(9, 99.0));
  MATPRD(b.data(), id.data(), untouched.data(), 3, 0, 2);  // no terms: cleared
  EXPECT_EQ(std::vector<double>(untouched.begin(), untouched.begin() + 6),
            std::vector<double>(6, 0.0));
  EXPECT_EQ(untouched[6], 99.0);

  // (2 x 3) (3 x 2)
  std::vector<double> a = {1, 4, 2, 5, 3, 6};         // [1 2 3; 4 5 6]
  std::vector<double> c = {7, 9, 11, 8, 10, 12};      // [7 8; 9 10; 11 12]
  std::vector<double> r(4);
  MATPRD(a.data(), c.data(), r.data(), 2, 3, 2);
  EXPECT_EQ(r, (std::vector<double>{58, 139, 64, 154}));
}

TEST(PackedAccumulation, UpperTriangleOfBtDB) {
  const int nr = 3, nc = 4;
  std::vector<double> bm(nr * nc), d = {4, 1, 0, 1, 3, -1, 0, -1, 2};
  for (int j = 1; j <= nc; ++j)
    for (int i = 1; i <= nr; ++i) at(bm, nr, i, j) = 0.5 * i - j + 0.25 * i * j;
  std::vector<double> db(nr * nc, 0.0);
  for (int j = 1; j <= nc; ++j)
    for (int i = 1; i <= nr; ++i)
      for (int k = 1; k <= nr; ++k) at(db, nr, i, j) += at(d, nr, i, k) * at(bm, nr, k, j);

  std::vector<double> s(nc * (nc + 1) / 2, 0.0);
  BTDB(bm.data(), db.data(), s.data(), nr, nc);
  int pos = 0;
  for (int i = 1; i <= nc; ++i) {
    for (int j = i; j <= nc; ++j) {
      double k = 0.0;
      for (int l = 1; l <= nr; ++l) k += at(bm, nr, l, i) * at(db, nr, l, j);
      EXPECT_DOUBLE_EQ(s[pos], k) << i << "," << j;
      ++pos;
    }
  }
  double b11 = 0.0, b22 = 0.0;
  for (int l = 1; l <= nr; ++l) {
    b11 += at(bm, nr, l, 1) * at(db, nr, l, 1);
    b22 += at(bm, nr, l, 2) * at(db, nr, l, 2);
  }
  EXPECT_EQ(s[0], b11);
  EXPECT_EQ(s[nc], b22);  // S(NC + 1) is entry (2, 2)

  std::vector<double> once = s;
  BTDB(bm.data(), db.data(), s.data(), nr, nc);
  for (size_t i = 0; i < s.size(); ++i) EXPECT_EQ(s[i], 2.0 * once[i]);
}

TEST(Transpose, CopyAndInPlace) {
  std::vector<double> a = {1, 4, 2, 5, 3, 6};  // 2 x 3
  std::vector<double> b(6, 0.0);
  MTRANS(a.data(), b.data(), 2, 3, 1);
  EXPECT_EQ(b, (std::vector<double>{1, 2, 3, 4, 5, 6}));  // 3 x 2

  std::vector<double> sq = {1, 2, 3, 4, 5, 6, 7, 8, 9};
  std::vector<double> spare(9, -1.0);
  MTRANS(sq.data(), spare.data(), 3, 3, 0);
  EXPECT_EQ(sq, (std::vector<double>{1, 4, 7, 2, 5, 8, 3, 6, 9}));
  EXPECT_EQ(spare, std::vector<double>(9, -1.0));
}

TEST(Inverse3x3, IdentityGeneralAndInPlace) {
  std::vector<double> id = {1, 0, 0, 0, 1, 0, 0, 0, 1}, inv(9);
  INV3X3(id.data(), inv.data());
  EXPECT_EQ(inv, id);

  std::vector<double> a = {4, -2, 1, 3, 6, -4, 2, 1, 8};
  INV3X3(a.data(), inv.data());
  for (int i = 1; i <= 3; ++i) {
    for (int j = 1; j <= 3; ++j) {
      double s = 0.0;
      for (int k = 1; k <= 3; ++k) s += at(a, 3, i, k) * at(inv, 3, k, j);
      EXPECT_NEAR(s, i == j ? 1.0 : 0.0, 1e-14) << i << "," << j;
    }
  }
  std::vector<double> b = a;
  INV3X3(b.data(), b.data());
  EXPECT_EQ(b, inv);
}

TEST(Inverse3x3, ZeroDeterminantStopsWithError60) {
  resetEngineState();
  std::vector<double> a = {1, 2, 3, 0, 0, 0, 4, 5, 6}, inv(9, 7.0);
  ScreenCapture screen;
  EXPECT_THROW(INV3X3(a.data(), inv.data()), EngineStop);
  const std::string out = screen.text();
  EXPECT_NE(out.find("ERROR NO.  60"), std::string::npos) << out;
  EXPECT_NE(out.find("3*3 INVERSE"), std::string::npos) << out;
  EXPECT_EQ(inv, std::vector<double>(9, 7.0));
}

TEST(Inverse6x6, DiagonalAndGeneral) {
  std::vector<double> a(36, 0.0), b(36, -1.0);
  for (int i = 1; i <= 6; ++i) at(a, 6, i, i) = 2.0;
  INVERT(a.data(), b.data());
  for (int i = 1; i <= 6; ++i)
    for (int j = 1; j <= 6; ++j) EXPECT_EQ(at(b, 6, i, j), i == j ? 0.5 : 0.0);

  // A diagonally dominant matrix needs no exchanges.
  for (int j = 1; j <= 6; ++j)
    for (int i = 1; i <= 6; ++i) at(a, 6, i, j) = i == j ? 10.0 + i : 1.0 / (i + 2 * j);
  const std::vector<double> keep = a;
  INVERT(a.data(), b.data());
  EXPECT_EQ(a, keep);
  for (int i = 1; i <= 6; ++i) {
    for (int j = 1; j <= 6; ++j) {
      double s = 0.0;
      for (int k = 1; k <= 6; ++k) s += at(a, 6, i, k) * at(b, 6, k, j);
      EXPECT_NEAR(s, i == j ? 1.0 : 0.0, 1e-14) << i << "," << j;
    }
  }
}

// Without exchanges a zero leading pivot stops the run even for a regular matrix; so does a
// pivot that is not a number.
TEST(Inverse6x6, SingularityLineAndStop) {
  resetEngineState();
  struct Case { int row, col; double value; int reported; };
  for (const Case& c : {Case{1, 1, 0.0, 1}, {6, 6, 0.0, 6}, {3, 3, NAN, 3}, {2, 2, 1e-31, 2}}) {
    std::vector<double> a(36, 0.0), b(36, 5.0);
    for (int i = 1; i <= 6; ++i) at(a, 6, i, i) = 1.0;
    at(a, 6, 2, 1) = 3.0;  // regular, but row 1 needs an exchange when A(1,1) = 0
    at(a, 6, 1, 2) = c.row == 1 ? 1.0 : 0.0;
    at(a, 6, c.row, c.col) = c.value;
    ScreenCapture screen;
    EXPECT_THROW(INVERT(a.data(), b.data()), EngineStop) << "row " << c.row;
    char line[64];
    std::snprintf(line, sizeof line, " ** SINGULARITY IN ROW %5d** in INVERT\n", c.reported);
    EXPECT_NE(screen.text().find(line), std::string::npos) << "row " << c.row;
  }
}

// The four product modes against the textbook sums, with zero entries in A and B that the
// skipping modes pass over: the same values, summed in the same order.
TEST(Matmlt, ProductModesAndThePackedTriangle) {
  const int L = 3, M = 3, N = 4;
  // Column by column: A is L x M, B is M x N.
  const std::vector<double> A = {1.5, 0.0, -2.0, 0.25, 3.0, 0.0, 0.0, -1.0, 4.5};
  const std::vector<double> B = {2.0, 0.0, 1.0, -3.0, 0.5, 0.0, 0.0, 0.0, 0.0, 7.0, -1.5, 2.5};
  auto a = [&](int i, int k) { return A[(i - 1) + (k - 1) * L]; };
  auto b = [&](int k, int j) { return B[(k - 1) + (j - 1) * M]; };
  for (const int mode : {1, 2, 3, 0}) {
    SCOPED_TRACE(mode);
    std::vector<double> P(L * N, 99.0), a2 = A;
    MATMLT(a2.data(), B.data(), P.data(), L, M, N, 1.0, mode);
    for (int j = 1; j <= N; ++j)
      for (int i = 1; i <= L; ++i) {
        double s = 0.0;
        for (int k = 1; k <= M; ++k) s += a(i, k) * b(k, j);
        EXPECT_EQ(P[(i - 1) + (j - 1) * L], s) << i << " " << j;
      }
  }
  // Mode 4: F times the upper triangle of B^T P (B: L x M here, P: L x N), row by row.
  const double F = -0.5;
  std::vector<double> out(M * N, 0.0), Pin = B, Bin = A;
  MATMLT(out.data(), Bin.data(), Pin.data(), L, M, N, F, 4);
  int next = 0;
  for (int k = 1; k <= M; ++k)
    for (int c = k; c <= N; ++c) {
      double s = 0.0;
      for (int i = 1; i <= L; ++i) s += A[(i - 1) + (k - 1) * M] * B[(i - 1) + (c - 1) * L];
      EXPECT_EQ(out[next++], F * s) << k << " " << c;
    }
  EXPECT_EQ(next, 9);
}

TEST(Mvprod, ReplacesTheVectorByTheProduct) {
  for (const int n : {1, 2, 6}) {
    SCOPED_TRACE(n);
    std::vector<double> A(n * n), v(n), want(n, 0.0);
    for (int i = 0; i < n * n; ++i) A[i] = 0.5 * i - 3.0;
    for (int i = 0; i < n; ++i) v[i] = 1.0 + i * i;
    for (int i = 0; i < n; ++i)
      for (int k = 0; k < n; ++k) want[i] += A[i + k * n] * v[k];
    MVPROD(A.data(), v.data(), n);
    for (int i = 0; i < n; ++i) EXPECT_DOUBLE_EQ(v[i], want[i]) << i;
  }
  // More than six entries: the vector is left alone.
  std::vector<double> A(49, 1.0), v(7, 2.0);
  MVPROD(A.data(), v.data(), 7);
  for (double x : v) EXPECT_EQ(x, 2.0);
}

}  // namespace
