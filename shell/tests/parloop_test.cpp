/*
 * Checks the loop helpers that split a length into blocks: how many blocks a length gives, that an
 * ordered floating-point sum has the same bits on different OpenMP thread counts, and that a loop
 * passes each index to its body once. The sum test runs generated values through sumOn, which
 * changes the OpenMP thread count for one call, and compares raw bits.
 */
#include "shell/parloop.h"

#include <gtest/gtest.h>
#include <omp.h>

#include <cstring>
#include <vector>

namespace {

// Values whose sum depends on the order of the additions in its last bits.
std::vector<double> roughValues(int64_t n) {
  std::vector<double> v(static_cast<size_t>(n));
  uint64_t x = 88172645463325252ull;
  for (auto& e : v) {
    x ^= x << 13;
    x ^= x >> 7;
    x ^= x << 17;
    // Odd x give positive values up to about 1e3, even x negative ones up to about 1e8 in size.
    // Mixing such magnitudes makes the rounding depend on the order of addition.
    e = static_cast<double>(x % 1000003) * 1e-3 * ((x & 1) ? 1.0 : -1e5);
  }
  return v;
}

double sumOn(int threads, const std::vector<double>& v) {
  // Put back after the sum, so that later tests run with the thread count they started with.
  const int saved = omp_get_max_threads();
  omp_set_num_threads(threads);
  const double s = parSum<double>(static_cast<int64_t>(v.size()), [&](int64_t lo, int64_t hi) {
    double p = 0.0;
    for (int64_t i = lo; i < hi; ++i) p += v[static_cast<size_t>(i)];
    return p;
  });
  omp_set_num_threads(saved);
  return s;
}

uint64_t bits(double d) {
  uint64_t u;
  std::memcpy(&u, &d, sizeof u);
  return u;
}

TEST(ParLoop, BlocksDependOnTheLengthOnly) {
  struct Case {
    int64_t n, blocks;
  };
  // One item past kParBlockMin opens a second block. Past kParBlockMin * kParMaxBlocks the count
  // stays put and the blocks grow longer instead.
  const Case cases[] = {{0, 0}, {1, 1}, {kParBlockMin, 1}, {kParBlockMin + 1, 2},
                        {kParBlockMin * kParMaxBlocks, kParMaxBlocks},
                        {kParBlockMin * kParMaxBlocks * 3 + 5, kParMaxBlocks}};
  for (const Case& c : cases) {
    EXPECT_EQ(parBlockCount(c.n), c.blocks) << c.n;
    if (c.n > 0) {
      EXPECT_GE(parBlockLength(c.n) * parBlockCount(c.n), c.n) << c.n;
    }
  }
}

TEST(ParLoop, OrderedSumHasTheSameBitsOnAnyThreadCount) {
  for (int64_t n : {int64_t{100}, kParSerialBelow + 3, int64_t{1000003}}) {
    const std::vector<double> v = roughValues(n);
    const double one = sumOn(1, v);
    for (int t : {2, 3, 8}) EXPECT_EQ(bits(sumOn(t, v)), bits(one)) << n << " on " << t;
    // The blocks are added in order: the sum is that of the block sums, block after block.
    const int64_t len = parBlockLength(n);
    double expect = 0.0;
    for (int64_t lo = 0; lo < n; lo += len) {
      double p = 0.0;
      for (int64_t i = lo; i < std::min(n, lo + len); ++i) p += v[static_cast<size_t>(i)];
      expect = lo == 0 ? p : expect + p;
    }
    EXPECT_EQ(bits(one), bits(expect)) << n;
  }
}

TEST(ParLoop, ForVisitsEveryItemOnce) {
  const int64_t n = 3 * kParBlockMin + 11;
  std::vector<int> seen(static_cast<size_t>(n), 0);
  parFor(n, [&](int64_t lo, int64_t hi) {
    for (int64_t i = lo; i < hi; ++i) ++seen[static_cast<size_t>(i)];
  });
  for (int64_t i = 0; i < n; ++i) ASSERT_EQ(seen[static_cast<size_t>(i)], 1) << i;
  int calls = 0;
  parFor(0, [&](int64_t, int64_t) { ++calls; });
  EXPECT_EQ(calls, 0);
}

}  // namespace
