// The parallel vector routines around their serial threshold: the routines as they run, and
// the same loops always opening a parallel region, from element-sized to model-sized vectors.
#include <benchmark/benchmark.h>
#include <omp.h>

#include <vector>

#include "control/vecops.h"

namespace {

// Times two library vector routines beside hand-written loops that enter an OpenMP region on every
// pass, so the length where threading starts to pay can be read from each pair. The registrations
// at the end supply the length through range(0), and each benchmark builds its vectors before the
// timed loop, which keeps allocation and filling out of the result. The last benchmark instead
// makes many short calls from inside one parallel loop.
struct Vectors {
  explicit Vectors(int n) : x(n), y(n), z(n) {
    for (int i = 0; i < n; ++i) {
      x[i] = 1.0 / (i + 1);
      y[i] = 0.5 - (i % 13);
    }
  }
  std::vector<double> x, y, z;
};

void BM_VECADF(benchmark::State& st) {
  const int n = static_cast<int>(st.range(0));
  Vectors v(n);
  for (auto _ : st) {
    VECADF(v.x.data(), v.y.data(), v.z.data(), 0.3, n);
    benchmark::DoNotOptimize(v.z.data());
  }
  st.SetItemsProcessed(st.iterations() * n);
}

void BM_VECADF_AlwaysParallel(benchmark::State& st) {
  const int n = static_cast<int>(st.range(0));
  Vectors v(n);
  double* z = v.z.data();
  const double *x = v.x.data(), *y = v.y.data();
  for (auto _ : st) {
#pragma omp parallel for schedule(static)
    for (int i = 0; i < n; ++i) z[i] = y[i] * 0.3 + x[i];
    benchmark::DoNotOptimize(z);
  }
  st.SetItemsProcessed(st.iterations() * n);
}

void BM_VECPRS(benchmark::State& st) {
  const int n = static_cast<int>(st.range(0));
  Vectors v(n);
  double s = 0.0;
  for (auto _ : st) {
    VECPRS(v.x.data(), v.y.data(), s, n);
    benchmark::DoNotOptimize(s);
  }
  st.SetItemsProcessed(st.iterations() * n);
}

void BM_VECPRS_AlwaysParallel(benchmark::State& st) {
  const int n = static_cast<int>(st.range(0));
  Vectors v(n);
  const double *x = v.x.data(), *y = v.y.data();
  for (auto _ : st) {
    // Starts from zero on each pass because the reduction adds the threads' partial sums to the
    // value already held.
    double s = 0.0;
#pragma omp parallel for schedule(static) reduction(+ : s)
    for (int i = 0; i < n; ++i) s += x[i] * y[i];
    benchmark::DoNotOptimize(s);
  }
  st.SetItemsProcessed(st.iterations() * n);
}

// Element-sized calls inside a parallel loop, as the element routines make them.
void BM_VECADD_ElementLoop(benchmark::State& st) {
  const int nel = 20000, n = static_cast<int>(st.range(0));
  // One set of vectors per thread, indexed by thread number, keeps concurrent calls from writing
  // the same z.
  std::vector<Vectors> per(omp_get_max_threads(), Vectors(n));
  for (auto _ : st) {
#pragma omp parallel for schedule(static)
    for (int e = 0; e < nel; ++e) {
      Vectors& v = per[omp_get_thread_num()];
      VECADD(v.x.data(), v.y.data(), v.z.data(), n);
    }
    benchmark::ClobberMemory();
  }
  // An item here is one call, not one vector entry as in the benchmarks above.
  st.SetItemsProcessed(st.iterations() * nel);
}

}  // namespace

// Wall time is the measure, since the main thread's CPU time would leave out the worker threads.
BENCHMARK(BM_VECADF)->RangeMultiplier(2)->Range(1 << 10, 1 << 20)->UseRealTime();
BENCHMARK(BM_VECADF_AlwaysParallel)->RangeMultiplier(2)->Range(1 << 10, 1 << 20)->UseRealTime();
BENCHMARK(BM_VECPRS)->RangeMultiplier(2)->Range(1 << 10, 1 << 20)->UseRealTime();
BENCHMARK(BM_VECPRS_AlwaysParallel)->RangeMultiplier(2)->Range(1 << 10, 1 << 20)->UseRealTime();
BENCHMARK(BM_VECADD_ElementLoop)->Arg(12)->Arg(30)->UseRealTime();
