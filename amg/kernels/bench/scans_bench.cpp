// The matrix scans of every solve on a generated three-component (elasticity-like) system of
// 3·10^6 unknowns in upper-half storage, by thread count: the matrix check, the size check per
// component and the reordering by component.
#include <benchmark/benchmark.h>

#include <vector>

#include "front/checks.h"
#include "kernels/reorder.h"
#include "kernels/sizecheck.h"
#include "testsupport/sparsegen.h"

namespace {

// The generated matrix is cut to its upper half once, and every benchmark here reads this one
// system. The scans therefore differ only in kernel and thread count, not in input.
struct System {
  testsupport::SparseRows m;
  std::vector<int> iu, node;
  std::vector<double> b;
  System() {
    testsupport::GridSystem g = testsupport::gridLaplacian(100, 100, 100, 3, 0.3);
    m = testsupport::upperHalf(g.m);
    iu = g.iu;
    node = g.node;
    // One entry of 1.0 per unknown, so the vector's length follows the matrix order.
    b.assign(static_cast<size_t>(m.n), 1.0);
  }
};

// The function-local static is built on the first call, and each benchmark calls this before its
// timing loop, so generation is not measured. The reference is mutable and the system outlives
// each run, so a change made through it would carry over into later measurements.
System& shared() {
  static System s;
  return s;
}

void BM_CHCKMATRIX(benchmark::State& state) {
  System& s = shared();
  const int nthread = static_cast<int>(state.range(0)), nsys = 3, iterinf = -99;
  for (auto _ : state) {
    // Declared inside the loop so that each pass starts from the same values, whatever the
    // previous call left in them.
    int ihalfmx = 1, iprec = 0, nnegdg = 0, iderror = 0;
    amg::CHCKMATRIX(s.m.a.data(), s.m.ia.data(), s.m.ja.data(), s.m.n, ihalfmx, iprec, nnegdg,
                    iterinf, iderror, nthread, s.b.data(), s.m.nnz(), s.node.data(), s.iu.data(),
                    nsys);
    benchmark::DoNotOptimize(iderror);
  }
  // Counts stored upper-half entries per pass, which makes the reported rate comparable between
  // thread counts.
  state.SetItemsProcessed(state.iterations() * s.m.nnz());
}

void BM_MSIZECHK(benchmark::State& state) {
  System& s = shared();
  const int nthrw = static_cast<int>(state.range(0)), nsysw = 3, idfp2w = 0, ihierbk = 0;
  const int iterinf = -99;
  for (auto _ : state) {
    int q[18] = {}, iderror = 0;
    amg::MSIZECHK(s.m.a.data(), s.m.ja.data(), s.m.ia.data(), s.iu.data(), s.m.nnz(), nsysw, s.m.n,
                  q[0], q[1], q[2], q[3], q[4], q[5], q[6], q[7], q[8], q[9], q[10], q[11], idfp2w,
                  q[12], q[13], q[14], q[15], q[16], q[17], ihierbk, nthrw, iterinf, iderror);
    benchmark::DoNotOptimize(q);
  }
  state.SetItemsProcessed(state.iterations() * s.m.nnz());
}

// Each call gets the rows in their generated order again (not timed).
void BM_REARRMTX(benchmark::State& state) {
  System& s = shared();
  const int nthrw = static_cast<int>(state.range(0)), iterinf = -99;
  const int iopt[5] = {};
  std::vector<double> a;
  // The per-row arrays are sized once, outside the loop, so their allocation is not timed.
  std::vector<int> ja, iloend(static_cast<size_t>(s.m.n)), iupstr(iloend.size());
  for (auto _ : state) {
    state.PauseTiming();
    // Only the values and columns are copied; the row starts and component numbers are passed
    // straight from the shared system. After the first pass the assignments reuse the vectors'
    // storage.
    a = s.m.a;
    ja = s.m.ja;
    state.ResumeTiming();
    int iderror = 0;
    amg::REARRMTX(a.data(), s.m.ia.data(), ja.data(), s.m.n, s.iu.data(), iloend.data(),
                  iupstr.data(), nthrw, iterinf, iderror, iopt);
    benchmark::DoNotOptimize(ja.data());
  }
  state.SetItemsProcessed(state.iterations() * s.m.nnz());
}

// The argument is the thread count. Wall-clock time is used because the calling thread's CPU time
// would leave out work done on other threads.
BENCHMARK(BM_CHCKMATRIX)
    ->Arg(1)
    ->Arg(2)
    ->Arg(4)
    ->Arg(8)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MSIZECHK)
    ->Arg(1)
    ->Arg(2)
    ->Arg(4)
    ->Arg(8)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_REARRMTX)
    ->Arg(1)
    ->Arg(2)
    ->Arg(4)
    ->Arg(8)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
