// One AMG-CG solve of one solution component (3-D Poisson, edge^3 equations, right-hand side 1,
// 2.5e-8) through the entry with the single-precision hierarchy, in its two one-component forms:
// form 0 the block form (upper-half storage, the parallel applier's float mode), form 1 the
// double-finest form (full storage, the driver asked for it: the mixed mode). Both with parts
// (every system of 1000 equations or more). Counters: the iterations, the set-up's time, the
// time per iteration (the solve less the set-up) and the threads.
//
//   amg_bench --benchmark_filter=AmgCgOneComponent
#include <benchmark/benchmark.h>
#include <omp.h>

#include <chrono>
#include <memory>
#include <vector>

#include "amg/apamg.h"
#include "krylov/drivers.h"
#include "krylov/tests/level1d.h"
#include "setup/setupamg.h"
#include "testsupport/sparsegen.h"

namespace {

struct System {
  int edge = 0;
  testsupport::SparseRows full, upper;
};

System& systemOf(int edge) {
  static std::unique_ptr<System> s;
  if (s && s->edge == edge) return *s;
  s = std::make_unique<System>();
  s->edge = edge;
  s->full = testsupport::gridLaplacian(edge, edge, edge).m;
  s->upper = testsupport::upperHalf(s->full);
  return *s;
}

void AmgCgOneComponent(benchmark::State& state) {
  const int edge = static_cast<int>(state.range(0));
  const int form = static_cast<int>(state.range(1));
  const int threads = static_cast<int>(state.range(2));
  System& s = systemOf(edge);
  testsupport::SparseRows m = form == 0 ? s.upper : s.full;
  const int n = m.n, nnz = m.nnz(), isolver = 3, iterinf = -99, idiffp1 = 35, idiffp2 = 1;
  const int nsys = 1, iamgpre = 0, ipsetup = 0, icnvtst = 0, icnvcrt = 0;
  std::vector<int> iu(static_cast<size_t>(n), 1), node(static_cast<size_t>(n));
  for (int i = 1; i <= n; ++i) node[static_cast<size_t>(i - 1)] = i;
  std::vector<double> b(static_cast<size_t>(n), 1.0), x;
  amg::DriverGuard drivers;
  if (form == 1) drivers.drivers().ACG_SGLBK = amgtest::acgSglbkLevel1D;
  int iters = 0, status = 0;
  double solveMs = 0, setupMs = 0;
  for (auto _ : state) {
    x.assign(static_cast<size_t>(n), 0.0);
    double tol = 2.5e-8, tolchg = 0, revlopt = 2.2;
    int maxiter = 100000, ihalfmx = form == 0 ? 1 : 0;
    const auto t0 = std::chrono::steady_clock::now();
    APAMG(m.a.data(), x.data(), b.data(), m.ia.data(), m.ja.data(), n, nnz, iu.data(),
          node.data(), maxiter, tol, tolchg, isolver, iterinf, idiffp1, idiffp2, revlopt,
          nsys, iamgpre, ihalfmx, threads, ipsetup, icnvtst, icnvcrt, status);
    solveMs +=
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    const amg::SetupTimes& t = amg::lastSetupTimes();
    setupMs += 1000.0 * (t.level1 + t.region + t.split + t.tail);
    iters = maxiter;
    benchmark::DoNotOptimize(x.data());
  }
  if (status > 0) state.SkipWithError("the solve failed");
  const double runs = static_cast<double>(state.iterations());
  state.counters["iterations"] = iters;
  state.counters["setup_ms"] = setupMs / runs;
  state.counters["ms_per_iteration"] = (solveMs - setupMs) / runs / iters;
  state.counters["threads"] = threads;
  state.counters["N"] = n;
}

}  // namespace

BENCHMARK(AmgCgOneComponent)
    ->ArgsProduct({{50, 80}, {0, 1}, {1, 2, 4, 8}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseRealTime();
