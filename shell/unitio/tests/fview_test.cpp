// 1-based views: indexing, column-major layout, and the debug bounds check.
#include <gtest/gtest.h>

#include "unitio/fview.h"

namespace {
// y(i) = y(i) + a * x(i), i = 1..n, in the engine's routine style.
void VECADF(double* y_, const double* x_, const double& a, const int& n) {
  F1<double> y(y_);
  F1<const double> x(x_);
  for (int i = 1; i <= n; ++i) y(i) += a * x(i);
}
}  // namespace

TEST(FView, OneBasedVectorsAndColumnMajorMatrices) {
  double y[3] = {1, 2, 3}, x[3] = {1, 1, 1};
  VECADF(y, x, 2.0, 3);
  EXPECT_EQ(y[0], 3.0);
  EXPECT_EQ(y[2], 5.0);

  int a_[6] = {11, 21, 31, 12, 22, 32};  // 3 x 2, leading dimension 3
  F2<int> a(a_, 3, 2);
  EXPECT_EQ(a(1, 1), 11);
  EXPECT_EQ(a(3, 1), 31);
  EXPECT_EQ(a(2, 2), 22);
  EXPECT_EQ(&a(1, 2), a_ + 3);  // a column starts one leading dimension further
  F1<int> col(&a(1, 2), 3);
  EXPECT_EQ(col(3), 32);
}

#ifndef NDEBUG
TEST(FViewDeathTest, IndicesOutsideAGivenExtentStop) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  int v[4] = {};
  F1<int> f(v, 4);
  EXPECT_DEATH(f(5), "F1 index 5 outside 1..4");
  EXPECT_DEATH(f(0), "F1 index 0");
  F2<int> m(v, 2, 2);
  EXPECT_DEATH(m(3, 1), "F2 row index 3");
  EXPECT_DEATH(m(1, 3), "F2 column index 3");
  F1<int> open(v);  // no extent: no check
  EXPECT_EQ(&open(4), v + 3);
}
#endif
