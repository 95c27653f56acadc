// One Jacobi- or SSOR-preconditioned CG solve (the partition's preparation and the iterations)
// on a generated system with the pattern of linear elasticity on a tetrahedral mesh, upper
// half, 3 x 46^3 = 2.9 x 10^5 and 3 x 100^3 = 3 x 10^6 unknowns, on 1 and 8 threads. Counters:
// the iterations, the time per iteration and the preparation's share of the solve (the
// preparation timed on its own, PPREPJSCG).
//
//   amg_bench --benchmark_filter=CgSsor
#include <benchmark/benchmark.h>
#include <omp.h>

#include <chrono>
#include <memory>
#include <vector>

#include "front/release.h"
#include "krylov/drivers.h"
#include "krylov/jsprep.h"
#include "partitions/bench/meshgraph.h"

namespace {

struct System {
  int side = 0;
  meshbench::Pattern upper;
  std::vector<int> iu;
};

System& systemOf(int side) {
  static std::unique_ptr<System> s;
  if (s && s->side == side) return *s;
  s = std::make_unique<System>();
  s->side = side;
  s->upper = meshbench::elasticityLike(side, true);
  s->iu.resize(static_cast<size_t>(s->upper.n));
  for (int i = 0; i < s->upper.n; ++i) s->iu[static_cast<size_t>(i)] = i % 3 + 1;
  return *s;
}

void CgSsor(benchmark::State& state) {
  const int side = static_cast<int>(state.range(0));
  const int isolver = static_cast<int>(state.range(1));
  const int threads = static_cast<int>(state.range(2));
  System& s = systemOf(side);
  meshbench::Pattern& m = s.upper;
  const int n = m.n, np1 = n + 1, nnz = static_cast<int>(m.ja.size()), nsys = 3, half = 1;
  const int iterinf = -99, icnvcrt = 0;
  omp_set_num_threads(threads);
  std::vector<double> b(static_cast<size_t>(n), 1.0), x, r(b), z(b), p(b), q(b);
  int iopt[5] = {};
  int iters = 0;
  double solveMs = 0, prepMs = 0;
  for (auto _ : state) {
    // The preparation alone.
    int iparmode = 1, npart = 1, ldg = 1, ierr = 0;
    auto t0 = std::chrono::steady_clock::now();
    amg::PPREPJSCG(m.ja.data(), m.ia.data(), s.iu.data(), m.node.data(), np1, nnz, n, nsys, half,
                   isolver, threads, iparmode, npart, 128, ldg, 129, iterinf, ierr, iopt);
    prepMs +=
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    amg::FREEJSALL();
    // The solve.
    x.assign(static_cast<size_t>(n), 0.0);
    double tol = 2.5e-8, tolchg = 0;
    int maxiter = 100000;
    t0 = std::chrono::steady_clock::now();
    amg::CG_SSOR(b.data(), x.data(), m.a.data(), tol, tolchg, m.ja.data(), m.ia.data(), s.iu.data(),
                 maxiter, np1, nnz, n, half, nsys, isolver, iterinf, ierr, icnvcrt, m.node.data(),
                 threads, r.data(), z.data(), p.data(), q.data(), iopt);
    solveMs +=
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    iters = maxiter;
    benchmark::DoNotOptimize(x.data());
  }
  const double runs = static_cast<double>(state.iterations());
  state.counters["iterations"] = iters;
  state.counters["ms_per_iteration"] = (solveMs - prepMs) / runs / iters;
  state.counters["prep_share"] = prepMs / solveMs;
  state.counters["N"] = n;
}

}  // namespace

BENCHMARK(CgSsor)
    ->ArgNames({"side", "isolver", "threads"})
    ->ArgsProduct({{46, 100}, {1, 2}, {1, 8}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseRealTime();
