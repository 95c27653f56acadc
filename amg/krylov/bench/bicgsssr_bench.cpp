// Jacobi- and SSOR-preconditioned BiCGStab to tolerance 2.5e-8 on the 2-D convection-diffusion
// matrix (Peclet 50) of 316^2 = 10^5 and 1000^2 = 10^6 unknowns and on a generated full-storage
// system with the pattern of linear elasticity on a tetrahedral mesh (3 x 46^3 = 2.9 x 10^5
// unknowns), on 1 and 8 threads: iterations, time to tolerance, time per iteration. Beside it
// one application of PRSSOR_P8 over the 16-part partition of PPREPJSBICG. On the same systems,
// and on the 2-D convection-diffusion of Peclet 1 (316^2 and 1000^2), the whole entry APAMG
// with the AMG-preconditioned BiCGStab (ISOLVER 6; double family, and for one component also
// the single one with IDIFFP2 0) beside the SSOR BiCGStab (ISOLVER 5): time to tolerance,
// iterations, time per unknown and per iteration, and the set-up's share (the solve once with
// the set-up kept, IPSETUP 1, then from the kept set-up, IPSETUP 3).
//
//   amg_bench --benchmark_filter='BicgSsor|PrssorP8|AmgBicg'
#include <benchmark/benchmark.h>
#include <omp.h>

#include <chrono>
#include <memory>
#include <vector>

#include "amg/apamg.h"
#include "front/context.h"
#include "front/release.h"
#include "krylov/drivers.h"
#include "krylov/jsprep.h"
#include "krylov/ssor.h"
#include "partitions/bench/meshgraph.h"
#include "testsupport/matrixrows.h"

namespace {

struct System {
  int kind = -1;
  int n = 0;
  std::vector<int> ia, ja, iu, node;
  std::vector<double> a;
};

// kind 0, 1: convection-diffusion of 316^2, 1000^2 (Peclet 50); kind 2: elasticity pattern of
// 46^3 nodes; kind 3, 4: convection-diffusion of 316^2, 1000^2 (Peclet 1).
System& systemOf(int kind) {
  static std::unique_ptr<System> s;
  if (s && s->kind == kind) return *s;
  s = std::make_unique<System>();
  s->kind = kind;
  if (kind != 2) {
    const int side = kind == 0 || kind == 3 ? 316 : 1000;
    const double c = kind < 2 ? 50.0 : 1.0;
    const fx::AmgForm f = fx::ToAmg(fx::ConvectionDiffusion2D(side, side, c, c), false);
    s->n = f.n;
    s->ia = f.ia;
    s->ja = f.ja;
    s->a = f.a;
    s->iu = f.iu;
    s->node = f.node;
  } else {
    meshbench::Pattern p = meshbench::elasticityLike(46, false);
    s->n = p.n;
    s->ia = std::move(p.ia);
    s->ja = std::move(p.ja);
    s->a = std::move(p.a);
    s->node = std::move(p.node);
    s->iu.resize(static_cast<size_t>(s->n));
    for (int i = 0; i < s->n; ++i) s->iu[static_cast<size_t>(i)] = i % 3 + 1;
  }
  return *s;
}

void BicgSsor(benchmark::State& state) {
  const int kind = static_cast<int>(state.range(0));
  const int isolver = static_cast<int>(state.range(1));
  const int threads = static_cast<int>(state.range(2));
  System& s = systemOf(kind);
  const int n = s.n, nnz = static_cast<int>(s.ja.size()), nsys = kind == 2 ? 3 : 1;
  const int iterinf = -99, icnvcrt = 0;
  omp_set_num_threads(threads);
  std::vector<double> b(static_cast<size_t>(n), 1.0), x, r(b), work(6 * b.size());
  int iopt[5] = {1, 0, 0, 0, 0};
  int iters = 0;
  double ms = 0;
  for (auto _ : state) {
    x.assign(static_cast<size_t>(n), 0.0);
    double tol = 2.5e-8, tolchg = 0;
    int maxiter = 100000, ierr = 0;
    const auto t0 = std::chrono::steady_clock::now();
    amg::BICGSSSR(s.a.data(), s.ja.data(), s.ia.data(), n, x.data(), r.data(), b.data(),
                  work.data(), tol, tolchg, nnz, maxiter, s.iu.data(), nsys, isolver, iterinf, ierr,
                  icnvcrt, s.node.data(), threads, iopt);
    ms += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    iters = maxiter;
    benchmark::DoNotOptimize(x.data());
  }
  state.counters["iterations"] = iters;
  state.counters["ms_per_iteration"] = ms / static_cast<double>(state.iterations()) / iters;
  state.counters["N"] = n;
}

void PrssorP8(benchmark::State& state) {
  const int kind = static_cast<int>(state.range(0));
  const int threads = static_cast<int>(state.range(1));
  System& s = systemOf(kind);
  const int n = s.n, np1 = n + 1, nnz = static_cast<int>(s.ja.size()), nsys = kind == 2 ? 3 : 1;
  const int isolver = 5, iterinf = 0;
  const int iopt[5] = {1, 0, 0, 0, 0};
  int iparmode = 1, npart = 1, ldg = 1, ierr = 0;
  amg::PPREPJSBICG(s.a.data(), s.ja.data(), s.ia.data(), s.iu.data(), s.node.data(), nnz, n, nsys,
                   isolver, threads, iparmode, npart, 128, 129, ldg, iterinf, ierr, iopt);
  const amg::JsGraphGroup& G = amg::amgContext().JSGRAPH;
  omp_set_num_threads(threads);
  std::vector<double> rr(static_cast<size_t>(n), 1.0), z(rr), zvec(rr);
  for (auto _ : state) {
    amg::PRSSOR_P8(z.data(), rr.data(), n, s.a.data(), np1, nnz, s.ja.data(), s.ia.data(),
                   zvec.data(), G.NGP.data(), G.IDGPF.data(), G.IDGPL.data(), ldg, npart, 129,
                   iterinf, ierr);
    benchmark::DoNotOptimize(z.data());
  }
  state.counters["parts"] = npart;
  amg::FREEJSALL();
}

// One APAMG call of solver ISOLVER on system s, full rows, the engine's tolerance (IDIFFP2 0:
// the single family for one component); seconds.
double entrySolve(System& s, int isolver, int idiffp2, int threads, int ipsetup, int& iters,
                  int& ierr) {
  const int n = s.n, nnz = static_cast<int>(s.ja.size()), nsys = s.kind == 2 ? 3 : 1;
  std::vector<double> b(static_cast<size_t>(n), 1.0), x(b.size(), 0.0);
  double tol = 2.5e-8, tolchg = 0.0, revlopt = 2.2;
  int maxiter = 100000, ihalfmx = 0;
  const auto t0 = std::chrono::steady_clock::now();
  APAMG(s.a.data(), x.data(), b.data(), s.ia.data(), s.ja.data(), n, nnz, s.iu.data(),
        s.node.data(), maxiter, tol, tolchg, isolver, -99, 35, idiffp2, revlopt, nsys, nsys > 1 ? 1 : 0,
        ihalfmx, threads, ipsetup, 0, 0, ierr);
  iters = maxiter;
  benchmark::DoNotOptimize(x.data());
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

void AmgBicg(benchmark::State& state) {
  const int kind = static_cast<int>(state.range(0));
  const int isolver = static_cast<int>(state.range(1));
  const int threads = static_cast<int>(state.range(2));
  const int idiffp2 = static_cast<int>(state.range(3));
  System& s = systemOf(kind);
  int iters = 0, ierr = 0;
  double full = 0.0, restored = 0.0;
  for (auto _ : state) {
    const double t = entrySolve(s, isolver, idiffp2, threads, isolver == 6 ? 1 : 0, iters, ierr);
    state.SetIterationTime(t);
    full += t;
    if (isolver == 6) {
      int it = 0, err = 0;
      restored += entrySolve(s, isolver, idiffp2, threads, 3, it, err);
    }
  }
  const double runs = static_cast<double>(state.iterations());
  state.counters["iterations"] = iters;
  state.counters["error"] = ierr;
  state.counters["N"] = s.n;
  state.counters["us_per_unknown"] = 1e6 * full / runs / s.n;
  state.counters["ms_per_iteration"] = 1e3 * full / runs / iters;
  if (isolver == 6) state.counters["setup_share"] = 1.0 - restored / full;
}

}  // namespace

BENCHMARK(AmgBicg)
    ->ArgNames({"system", "isolver", "threads", "idiffp2"})
    ->ArgsProduct({{0, 3, 2, 1, 4}, {5, 6}, {1, 8}, {1}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseManualTime();
BENCHMARK(AmgBicg)
    ->ArgNames({"system", "isolver", "threads", "idiffp2"})
    ->ArgsProduct({{0, 3, 1, 4}, {6}, {1, 8}, {0}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseManualTime();
BENCHMARK(BicgSsor)
    ->ArgNames({"system", "isolver", "threads"})
    ->ArgsProduct({{0, 1, 2}, {4, 5}, {1, 8}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseRealTime();
BENCHMARK(PrssorP8)
    ->ArgNames({"system", "threads"})
    ->ArgsProduct({{0, 1, 2}, {1, 8}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
