// Vector and array routines: the edge cases of the index and copy routines, rounding, empty
// vectors, in-place use, summation order, and results on 1 and 8 threads.
#include <gtest/gtest.h>
#include <omp.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <vector>

#include "control/vecops.h"
#include "shell/parloop.h"

namespace {

TEST(IndexRoutines, NextAddressAndPackedCopy) {
  struct Next { int start, length, next; };
  // With s = start + length the expected value is s - s % 2 + 3, which is odd: 1 + 10 = 11 gives
  // 13, 1 + 11 = 12 gives 15. The last case would leave the int range and is held at INT_MAX.
  for (const Next& c : {Next{1, 10, 13}, {1, 11, 15}, {0, 0, 3}, {13, 3015, 3031},
                        {INT_MAX - 1, 10, INT_MAX}}) {
    EXPECT_EQ(NXTADR(c.start, c.length), c.next) << c.start << " + " << c.length;
  }

  struct Packed { int ipos, n, inext; };
  // INEXT is the first odd position at or behind IPOS + N: 1 + 3 = 4 gives 5, 5 + 4 = 9 stays 9. A
  // negative N copies nothing but still enters the sum, so 7 - 2 gives 5.
  for (const Packed& c : {Packed{1, 4, 5}, {5, 4, 9}, {1, 3, 5}, {7, 0, 7}, {2, 0, 3}, {7, -2, 5}}) {
    const int src[4] = {11, 12, 13, 14};
    int dst[4] = {-1, -1, -1, -1};
    int inext = -99;
    ICOPYA(src, dst, c.n, c.ipos, inext);
    EXPECT_EQ(inext, c.inext) << "IPOS " << c.ipos << ", N " << c.n;
    // Elements from N on must keep their -1, which shows that nothing is written past the count.
    for (int i = 0; i < 4; ++i) EXPECT_EQ(dst[i], i < c.n ? src[i] : -1);
  }
}

TEST(IndexRoutines, SplitOfPackedCodes) {
  struct Case { int code, k, low, high; };
  // The code is split at 10**k. The low part keeps the sign and the high part is a magnitude:
  // -1200000003 with k = 8 gives -3 and 12. With k = 0 the low part is 0, and 10**12 exceeds an
  // int, so the whole code is the low part. INT_MIN has no positive counterpart in an int and
  // still has to give 21.
  for (const Case& c : {Case{1200000003, 8, 3, 12}, {-1200000003, 8, -3, 12},
                        {99999999, 8, 99999999, 0}, {-42, 8, -42, 0}, {0, 8, 0, 0},
                        {100000000, 8, 0, 1}, {123, 0, 0, 123}, {2147483647, 12, 2147483647, 0},
                        {INT_MIN, 8, -47483648, 21}}) {
    int high = -1;
    EXPECT_EQ(ISPLIT(c.code, high, c.k), c.low) << c.code;
    EXPECT_EQ(high, c.high) << c.code;
  }
}

// With overlapping ranges the copy is element by element in increasing index order.
TEST(IndexRoutines, OverlappingCopies) {
  // In the second case positions 2 and 3 receive 1 and 2 first, and are then read again for
  // positions 4 and 5. A copy that handled overlap like memmove would give 1 2 1 2 3 4 instead.
  struct Case { int from, to, n; std::vector<int> after; };
  for (const Case& c : {Case{2, 0, 4, {3, 4, 5, 6, 5, 6}},   // to a lower position
                        Case{0, 2, 4, {1, 2, 1, 2, 1, 2}},   // upwards: the copy repeats
                        Case{0, 0, 6, {1, 2, 3, 4, 5, 6}},
                        Case{1, 0, 0, {1, 2, 3, 4, 5, 6}}}) {
    std::vector<int> a = {1, 2, 3, 4, 5, 6};
    ICOPY2(a.data() + c.from, a.data() + c.to, c.n);
    EXPECT_EQ(a, c.after) << c.from << " -> " << c.to;
    std::vector<int> b = {1, 2, 3, 4, 5, 6};
    ICOPY(b.data() + c.from, b.data() + c.to, c.n);
    EXPECT_EQ(b, c.after);
  }
}

TEST(IndexRoutines, ClearingLeavesEmptyVectorsAlone) {
  std::vector<double> x = {1.0, 2.0, 3.0};
  std::vector<int> ix = {1, 2, 3};
  // Counts of 0 and below must clear nothing; the later calls with 2 must stop before the third
  // element.
  ZEROD(x.data(), 0);
  ZEROI(ix.data(), -1);
  EXPECT_EQ(x, (std::vector<double>{1.0, 2.0, 3.0}));
  EXPECT_EQ(ix, (std::vector<int>{1, 2, 3}));
  ZEROD(x.data(), 2);
  ZEROI(ix.data(), 2);
  EXPECT_EQ(x, (std::vector<double>{0.0, 0.0, 3.0}));
  EXPECT_EQ(ix, (std::vector<int>{0, 0, 3}));
}

TEST(Rounding, SevenSignificantDigits) {
  struct Case { double in, out; };
  // Results are compared exactly, so each must be the very double nearest to the seven-digit
  // decimal. 0.99999999 rounds up across a power of ten to 1.0, and the subnormal 1.0e-310 has to
  // come back as it is.
  for (const Case& c : {Case{1.0 / 3.0, 0.3333333}, {2.0 / 3.0, 0.6666667}, {0.0, 0.0},
                        {1.5, 1.5}, {1000.0, 1000.0}, {-1.0 / 3.0, -0.3333333},
                        {123456789.0, 123456800.0}, {2.0e-5 / 3.0, 6.666667e-6},
                        {1.0e300 / 3.0, 3.333333e299}, {0.99999999, 1.0}, {1.0e-310, 1.0e-310}}) {
    double x = c.in;
    RNDOFF(x);
    EXPECT_EQ(x, c.out) << c.in;
  }
  // Infinity has no digits to round and must pass through, not turn into a NaN.
  double inf = INFINITY;
  RNDOFF(inf);
  EXPECT_EQ(inf, INFINITY);
}

TEST(VectorRoutines, EmptyVectorsAndInPlaceUse) {
  // The 7.0 tells the two kinds of routine apart: VECPRS and SUMSQ2 set the result, so an empty
  // vector gives 0, while DOTACC adds to it and leaves 7.0.
  double s = 7.0;
  const double x[3] = {1.0, 2.0, 3.0};
  const double y[3] = {4.0, 5.0, 6.0};
  VECPRS(x, y, s, 0);
  EXPECT_EQ(s, 0.0);
  s = 7.0;
  DOTACC(x, y, s, 0);
  EXPECT_EQ(s, 7.0);
  s = 7.0;
  SUMSQ2(x, y, s, -3);
  EXPECT_EQ(s, 0.0);

  // Z is operand and result at once, and each call goes on from the previous values. They are all
  // exact in binary, so equality is a fair test.
  double z[3] = {1.0, 2.0, 3.0};
  VECADD(z, y, z, 3);
  EXPECT_EQ(std::vector<double>(z, z + 3), (std::vector<double>{5.0, 7.0, 9.0}));
  VECADF(z, y, z, 0.5, 3);  // z = z + 0.5 y
  EXPECT_EQ(std::vector<double>(z, z + 3), (std::vector<double>{7.0, 9.5, 12.0}));
  VECSBF(z, y, z, 0.5, 3);
  EXPECT_EQ(std::vector<double>(z, z + 3), (std::vector<double>{5.0, 7.0, 9.0}));
  VECSUB(z, x, z, 3);
  EXPECT_EQ(std::vector<double>(z, z + 3), (std::vector<double>{4.0, 5.0, 6.0}));
  VECSCL(z, z, -2.0, 3);
  EXPECT_EQ(std::vector<double>(z, z + 3), (std::vector<double>{-8.0, -10.0, -12.0}));
  // Only two elements are copied; the -12.0 of the scaling before stays in the third.
  VECCPY(x, z, 2);
  EXPECT_EQ(std::vector<double>(z, z + 3), (std::vector<double>{1.0, 2.0, -12.0}));

  VECPRS(x, y, s, 3);
  EXPECT_EQ(s, 32.0);
  // SUMSQ2 sums the squares of x + y: 5, 7 and 9 give 25 + 49 + 81.
  SUMSQ2(x, y, s, 3);
  EXPECT_EQ(s, 25.0 + 49.0 + 81.0);
  // DOTACC starts from the value given: 1 + 32 = 33.
  s = 1.0;
  DOTACC(x, y, s, 3);
  EXPECT_EQ(s, 33.0);
}

// DOTACC adds one term at a time in index order onto the value it is given.
TEST(VectorRoutines, AccumulationFollowsTheIndexOrder) {
  // The terms are chosen so that the order shows. In index order the 1 is lost against 1e16 and
  // the sum is 0; cancelling the two large terms first would leave 1.
  const double x[3] = {1.0e16, 1.0, -1.0e16};
  const double one[3] = {1.0, 1.0, 1.0};
  double s = 0.0;
  DOTACC(x, one, s, 3);
  EXPECT_EQ(s, 0.0);  // 1e16 + 1 rounds back to 1e16
  s = 1.0;
  DOTACC(x, one, s, 2);
  EXPECT_EQ(s, 1.0e16);
}

// The thread count is a setting that outlives a test. It is saved when the fixture is built,
// before the test body changes it, and restored even after a failed check.
class ThreadCount : public ::testing::Test {
 protected:
  void TearDown() override { omp_set_num_threads(saved_); }
  int saved_ = omp_get_max_threads();
};

// Long vectors: the element-by-element routines and the dot product give the same bits on
// 1, 3 and 8 threads; the dot product agrees with a long-double sum to rounding.
TEST_F(ThreadCount, SameResultsOnAnyThreadCount) {
  // Several times the serial threshold, so that the routines work on lengths where threads can
  // take part.
  const int n = 5 * static_cast<int>(kParSerialBelow) + 17;
  std::vector<double> x(n), y(n);
  for (int i = 0; i < n; ++i) {
    // Terms of varying size and sign make the last bits of the sum depend on the order of
    // addition, so a grouping that followed the thread count would be likely to show.
    x[i] = std::sin(0.001 * i) * 1.0e3 + 1.0 / (i + 1);
    y[i] = std::cos(0.0007 * i) - 0.5;
  }
  struct Result { std::vector<double> cpy, add, sub, adf; double prs; };
  auto run = [&](int threads) {
    omp_set_num_threads(threads);
    // The routines write through plain pointers, so the result vectors need their full length
    // beforehand.
    Result r{std::vector<double>(n), std::vector<double>(n), std::vector<double>(n),
             std::vector<double>(n), 0.0};
    VECCPY(x.data(), r.cpy.data(), n);
    VECADD(x.data(), y.data(), r.add.data(), n);
    VECSUB(x.data(), y.data(), r.sub.data(), n);
    VECADF(x.data(), y.data(), r.adf.data(), 0.37, n);
    VECPRS(x.data(), y.data(), r.prs, n);
    return r;
  };
  auto same = [&](const std::vector<double>& a, const std::vector<double>& b) {
    // Comparing bytes is stricter than ==, which would take 0.0 and -0.0 as equal.
    return std::memcmp(a.data(), b.data(), sizeof(double) * n) == 0;
  };
  const Result one = run(1);
  for (const int threads : {3, 8}) {
    const Result many = run(threads);
    EXPECT_TRUE(same(one.cpy, many.cpy)) << threads;
    EXPECT_TRUE(same(one.add, many.add)) << threads;
    EXPECT_TRUE(same(one.sub, many.sub)) << threads;
    EXPECT_TRUE(same(one.adf, many.adf)) << threads;
    EXPECT_EQ(std::memcmp(&one.prs, &many.prs, sizeof(double)), 0)
        << threads << ": " << one.prs << " " << many.prs;
  }
  // The one-thread results are themselves checked against plain expressions; agreement between
  // thread counts alone would not show that they are right.
  EXPECT_EQ(one.cpy, x);
  for (int i = 0; i < n; i += 997) {
    EXPECT_EQ(one.add[i], x[i] + y[i]);
    EXPECT_EQ(one.sub[i], x[i] - y[i]);
    EXPECT_EQ(one.adf[i], y[i] * 0.37 + x[i]);
  }

  long double ref = 0.0L;
  // The error of a dot product grows with the sum of the magnitudes of its terms, not with the
  // result, which cancellation can make small. The tolerance is therefore scaled by MAG.
  double mag = 0.0;
  for (int i = 0; i < n; ++i) {
    ref += static_cast<long double>(x[i]) * y[i];
    mag += std::fabs(x[i] * y[i]);
  }
  EXPECT_NEAR(one.prs, static_cast<double>(ref), 1e-13 * mag);
}

// Up to the serial threshold the dot product is the plain sum in index order; inside a
// parallel region a long one has the bits it has outside.
TEST_F(ThreadCount, DotProductOrder) {
  const int n = 2 * static_cast<int>(kParSerialBelow) + 5;
  std::vector<double> x(n), y(n);
  for (int i = 0; i < n; ++i) {
    x[i] = 1.0 / (i + 3);
    y[i] = (i % 7) - 3.1;
  }
  // Exactly the threshold, the longest vector that must still be summed in index order; DOTACC
  // adds that way and serves as the reference.
  const int m = static_cast<int>(kParSerialBelow);
  double plain = 0.0, s = 0.0;
  DOTACC(x.data(), y.data(), plain, m);
  VECPRS(x.data(), y.data(), s, m);
  EXPECT_EQ(s, plain);

  omp_set_num_threads(4);
  double outside = 0.0;
  VECPRS(x.data(), y.data(), outside, n);
  // OpenMP may start fewer threads than asked for. A slot that still holds -1.0 belongs to a
  // thread that never ran and is skipped in the check.
  std::vector<double> got(4, -1.0);
#pragma omp parallel num_threads(4)
  {
    // Each thread sums into its own variable and writes its own slot, so the calls share nothing
    // but the input; the checks wait until the region has ended.
    double t = 0.0;
    VECPRS(x.data(), y.data(), t, n);
    got[omp_get_thread_num()] = t;
  }
  for (int t = 0; t < 4; ++t) {
    if (got[t] != -1.0) {
      EXPECT_EQ(got[t], outside) << "thread " << t;
    }
  }
}

}  // namespace
