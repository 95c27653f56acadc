// The thread split of the vector kernels: which blocks a range is cut into, and that the
// serial ranges are not split at all.
#include "kernels/blocks.h"

#include <gtest/gtest.h>
#include <omp.h>

#include <algorithm>
#include <cstdint>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "front/tests/amgfix.h"

namespace {

using Block = std::pair<int64_t, int64_t>;

// count blocks of `length` entries each.
struct BlockRun {
  int64_t count, length;
};

// The blocks of FIRST.. made of the runs, in order.
std::vector<Block> blocksOf(int64_t first, const std::vector<BlockRun>& runs) {
  std::vector<Block> blocks;
  int64_t lo = first;
  for (const BlockRun& r : runs)
    for (int64_t k = 0; k < r.count; ++k, lo += r.length)
      blocks.emplace_back(lo, lo + r.length - 1);
  return blocks;
}

// What a body was called with, from any thread, sorted; and whether a call ran inside an
// active parallel region.
class Recorder {
 public:
  auto body() {
    return [this](int64_t lo, int64_t hi) {
      const std::lock_guard<std::mutex> lock(mutex_);
      blocks_.emplace_back(lo, hi);
      if (omp_in_parallel()) inParallel_ = true;
    };
  }
  std::vector<Block> blocks() {
    std::sort(blocks_.begin(), blocks_.end());
    return blocks_;
  }
  bool inParallel() const { return inParallel_; }

 private:
  std::mutex mutex_;
  std::vector<Block> blocks_;
  bool inParallel_ = false;
};

class AmgKernelSplit : public amgtest::AmgTest {};

TEST_F(AmgKernelSplit, ElementWiseBlocksFollowTheRangeAndTheThreadCount) {
  struct Case {
    int64_t first, last;
    int nthread;
    std::vector<BlockRun> runs;  // one run of the whole range: serial
  };
  const Case cases[] = {
      {1, 20000, 3, {{2, 6667}, {1, 6666}}},
      {1, 10002, 10000, {{9999, 1}, {1, 3}}},
      {1, 10001, 8, {{7, 1251}, {1, 1244}}},
      {1, 10001, 6000, {{5999, 1}, {1, 4002}}},
      {1, 10003, 20000, {{10003, 1}}},  // more threads than entries: blocks of one
      {1, 10001, 2, {{1, 5001}, {1, 5000}}},
      {7, 10007, 2, {{1, 5001}, {1, 5000}}},  // 10001 entries from 7
      {1, 10000, 8, {{1, 10000}}},            // up to 10000 entries: serial
      {5, 10004, 6000, {{1, 10000}}},
      {1, 1000000, 1, {{1, 1000000}}},  // one thread: serial
      {1, 1, 4, {{1, 1}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.last - c.first + 1) + " entries from " + std::to_string(c.first) +
                 " on " + std::to_string(c.nthread));
    Recorder rec;
    amg::forKernelBlocks(c.first, c.last, c.nthread, rec.body());
    EXPECT_EQ(rec.blocks(), blocksOf(c.first, c.runs));
    const bool serial = c.runs.size() == 1 && c.runs[0].count == 1;
    EXPECT_EQ(rec.inParallel(), !serial);
  }
  for (const auto& [first, last] : std::vector<Block>{{1, 0}, {5, 4}, {1, -3}}) {
    Recorder rec;
    amg::forKernelBlocks(first, last, 8, rec.body());
    EXPECT_TRUE(rec.blocks().empty());
  }
}

// A kernel inside an enclosing region with nesting off still forms its blocks; one thread
// works through all of them.
TEST_F(AmgKernelSplit, BlocksStayInsideAnEnclosingRegion) {
  omp_set_max_active_levels(1);
  std::vector<Block> inner[3];
  int team = 0;
#pragma omp parallel num_threads(3)
  {
    Recorder rec;
    amg::forKernelBlocks(1, 20000, 3, rec.body());
    inner[omp_get_thread_num()] = rec.blocks();
#pragma omp single
    team = omp_get_num_threads();
  }
  ASSERT_GE(team, 1);
  for (int t = 0; t < team; ++t) EXPECT_EQ(inner[t], blocksOf(1, {{2, 6667}, {1, 6666}}));
}

TEST_F(AmgKernelSplit, TheFirstOfTwoRangesChoosesThePath) {
  struct Case {
    int64_t first1, last1, first2, last2;
    int nthread;
    std::vector<BlockRun> runs1, runs2;
  };
  const Case cases[] = {
      {1, 10000, 1, 1000000, 8, {{1, 10000}}, {{1, 1000000}}},  // serial whatever the second
      {1, 10001, 1, 5, 8, {{7, 1251}, {1, 1244}}, {{5, 1}}},
      {1, 10001, 3, 20002, 3, {{2, 3334}, {1, 3333}}, {{2, 6667}, {1, 6666}}},
      {1, 10001, 1, 0, 8, {{7, 1251}, {1, 1244}}, {}},  // an empty second range: no blocks
      {1, 0, 1, 100000, 8, {}, {{1, 100000}}},          // an empty first range: serial
      {1, 20000, 1, 20000, 1, {{1, 20000}}, {{1, 20000}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.last1 - c.first1 + 1) + " and " +
                 std::to_string(c.last2 - c.first2 + 1) + " on " + std::to_string(c.nthread));
    Recorder r1, r2;
    amg::forKernelBlockPair(c.first1, c.last1, c.first2, c.last2, c.nthread, r1.body(), r2.body());
    EXPECT_EQ(r1.blocks(), blocksOf(c.first1, c.runs1));
    EXPECT_EQ(r2.blocks(), blocksOf(c.first2, c.runs2));
  }
}

// The reductions' blocks depend on the entry count alone.
TEST_F(AmgKernelSplit, ReductionBlocksFollowTheEntryCountAlone) {
  struct Case {
    int64_t m;
    std::vector<BlockRun> runs;
  };
  const Case cases[] = {
      {1, {{1, 1}}},
      {10000, {{1, 10000}}},
      {10001, {{1, 5001}, {1, 5000}}},
      {30001, {{3, 7501}, {1, 7498}}},
      {10000000, {{1000, 10000}}},
      {20000000, {{1023, 19532}, {1, 18764}}},  // at most 1024 blocks
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.m);
    const amg::BlockSplit s = amg::reductionBlocks(c.m);
    std::vector<Block> blocks;
    for (int64_t k = 1; k <= s.nb; ++k) blocks.emplace_back(s.lo(k), s.hi(k));
    EXPECT_EQ(blocks, blocksOf(1, c.runs));
    for (int nthread : {1, 2, 3, 8, 6000}) {
      Recorder rec;
      const auto body = rec.body();
      const int64_t count =
          amg::sumKernelBlocks<int64_t>(c.m, nthread, [&](int64_t lo, int64_t hi) {
            body(lo, hi);
            return hi - lo + 1;
          });
      EXPECT_EQ(count, c.m);
      EXPECT_EQ(rec.blocks(), blocks) << nthread << " threads";
      EXPECT_EQ(rec.inParallel(), c.m > 10000 && nthread > 1) << nthread << " threads";
    }
  }
  EXPECT_EQ(amg::sumKernelBlocks<double>(0, 8, [](int64_t, int64_t) { return 1.0; }), 0.0);
}

}  // namespace
