// The first three parts of a coarsening step on level 1 of each component of elasticity boxes
// of about 125k and 517k equations (the engine's level-1 factor 0.98), on 1 and 8 threads: the
// row sort, the transposed counts and the C/F splitting, each timed alone over the three
// components. Counters: time per strong coupling (flat when the cost is linear in them) and
// the memory of the per-block count matrix INUTMP (n × NB integers of the largest component).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

#include "setup/cfsplit.h"
#include "setup/strength.h"
#include "testsupport/sparsegen.h"

namespace {

struct Level {
  int n = 0;
  std::vector<int> ia, ja;
  std::vector<float> a;
};

// The block of component k with float values (the level-1 layout, arrays from element 0).
Level componentLevel(const testsupport::SparseRows& m, const std::vector<int>& iu, int k) {
  const testsupport::SparseRows b = testsupport::componentBlock(m, iu, k);
  return Level{b.n, b.ia, b.ja, std::vector<float>(b.a.begin(), b.a.end())};
}

constexpr float kFactors[2] = {0.98f, 0.35f};

// The three components of a box, unsorted and sorted, with their counts.
struct Box {
  explicit Box(int cubes) {
    const testsupport::GridSystem s = testsupport::boxElasticity(cubes, cubes, cubes);
    for (int k = 1; k <= 3; ++k) {
      raw.push_back(componentLevel(s.m, s.iu, k));
      Level l = raw.back();
      int iderror = 0;
      amg::SRWSRTSNC01(kFactors, l.a.data(), l.ia.data(), l.ja.data(), 1, l.n, 1, 0, iderror);
      sorted.push_back(l);
      std::vector<int> iwf(l.n + 1), r(l.n);
      int s = 0, m = 0;
      amg::SNWKJSTRT(l.ia.data(), l.ja.data(), iwf.data(), r.data(), s, m, 0, 1, l.n, 1, 0,
                     iderror);
      strong += s;
      largest = std::max(largest, l.n);
      iwfs.push_back(iwf);
      starts.push_back(r);
      counts.push_back(s);
      maxima.push_back(m);
    }
  }
  std::vector<Level> raw, sorted;
  std::vector<std::vector<int>> iwfs, starts;
  std::vector<int> counts, maxima;
  double strong = 0;
  int largest = 0;
};

const Box& box(int cubes) {
  static const Box small(34), large(55);
  return cubes == 34 ? small : large;
}

void counters(benchmark::State& st, const Box& b, int threads) {
  st.counters["strong"] = b.strong;
  st.counters["per_strong"] = benchmark::Counter(
      b.strong * static_cast<double>(st.iterations()),
      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  st.counters["INUTMP_MB"] =
      threads == 1 ? 0.0 : 4.0 * b.largest * std::min(threads, b.largest) / 1e6;
}

void BM_RowSort(benchmark::State& st) {
  const Box& b = box(static_cast<int>(st.range(0)));
  const int threads = static_cast<int>(st.range(1));
  std::vector<Level> work = b.raw;
  for (auto _ : st) {
    st.PauseTiming();
    for (int k = 0; k < 3; ++k) {
      std::copy(b.raw[k].a.begin(), b.raw[k].a.end(), work[k].a.begin());
      std::copy(b.raw[k].ja.begin(), b.raw[k].ja.end(), work[k].ja.begin());
    }
    st.ResumeTiming();
    for (Level& l : work) {
      int iderror = 0;
      amg::SRWSRTSNC01(kFactors, l.a.data(), l.ia.data(), l.ja.data(), 1, l.n, threads, 0,
                       iderror);
    }
    benchmark::DoNotOptimize(work[0].ja.data());
  }
  counters(st, b, threads);
}

void BM_StrongCounts(benchmark::State& st) {
  const Box& b = box(static_cast<int>(st.range(0)));
  const int threads = static_cast<int>(st.range(1));
  std::vector<std::vector<int>> iwf = b.iwfs, r = b.starts;
  for (auto _ : st) {
    for (int k = 0; k < 3; ++k) {
      const Level& l = b.sorted[k];
      int s = 0, m = 0, iderror = 0;
      amg::SNWKJSTRT(l.ia.data(), l.ja.data(), iwf[k].data(), r[k].data(), s, m, 0, 1, l.n,
                     threads, 0, iderror);
    }
    benchmark::DoNotOptimize(r[0].data());
  }
  counters(st, b, threads);
}

void BM_CFSplit(benchmark::State& st) {
  const Box& b = box(static_cast<int>(st.range(0)));
  const int threads = static_cast<int>(st.range(1));
  std::vector<std::vector<int>> r = b.starts, marks;
  for (int k = 0; k < 3; ++k) marks.emplace_back(b.sorted[k].n);
  for (auto _ : st) {
    st.PauseTiming();
    r = b.starts;
    st.ResumeTiming();
    for (int k = 0; k < 3; ++k) {
      const Level& l = b.sorted[k];
      const int threshold = 2 * b.counts[k] / l.n, base = l.n + 1,
                top = l.n + b.maxima[k] + 11, unread = 0;
      int iderror = 0;
      amg::SPRCLR01(l.ia.data(), l.ja.data(), b.iwfs[k].data(), &unread, &unread,
                    marks[k].data(), r[k].data(), b.counts[k], 0, 1, l.n, threshold, base, top,
                    threads, 0, iderror);
    }
    benchmark::DoNotOptimize(marks[0].data());
  }
  counters(st, b, threads);
}

#define COARSEN_BENCH(fn)                      \
  BENCHMARK(fn)                                \
      ->ArgsProduct({{34, 55}, {1, 8}})        \
      ->ArgNames({"cubes", "threads"})         \
      ->Unit(benchmark::kMillisecond)          \
      ->UseRealTime()
COARSEN_BENCH(BM_RowSort);
COARSEN_BENCH(BM_StrongCounts);
COARSEN_BENCH(BM_CFSplit);

}  // namespace
