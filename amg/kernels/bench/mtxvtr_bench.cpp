// y = A x on a generated system with the pattern of linear elasticity on a tetrahedral mesh
// (3 x 46^3 = 2.9 x 10^5 and 3 x 100^3 = 3 x 10^6 unknowns): MTXVTRMLT on full rows, MTXVTRMH,
// MTXVTRMLTH_P8 and MTXVTRM_P8 on the upper half, on 1, 2, 4 and 8 threads, over a
// whole-matrix partition into 8 or 16 parts. The partition's set-up (GLGRPHPART and
// GENCGMTRXABK) is timed once per system and reported with the boundary share NBKCG / N.
//
//   amg_bench --benchmark_filter=Mtxvtr
#include <benchmark/benchmark.h>
#include <omp.h>

#include <chrono>
#include <memory>
#include <vector>

#include "front/context.h"
#include "kernels/mtxvtr.h"
#include "partitions/bench/meshgraph.h"
#include "partitions/wholepart.h"

namespace {

struct System {
  int side = 0, parts = 0;
  meshbench::Pattern full, upper, graph;
  double setupMs = 0, boundaryShare = 0;
};

// The system of the given side with its partition into `parts` parts in the library's context.
const System& systemOf(int side, int parts) {
  static std::unique_ptr<System> s;
  if (s && s->side == side && s->parts == parts) return *s;
  amg::AmgContext& C = amg::amgContext();
  if (!s || s->side != side) {
    s = std::make_unique<System>();
    s->side = side;
    s->full = meshbench::elasticityLike(side, false);
    s->upper = meshbench::elasticityLike(side, true);
    s->graph = meshbench::meshGraph(side, false);
  }
  s->parts = parts;
  C.JSGRAPH.release();
  const int nodes = s->graph.n, n = s->upper.n;
  amg::Alloc1<int32_t>& ID = C.AMGHIERIDX.ID(1);
  ID.allocate(nodes, "BENCH ID1");
  for (int v = 1; v <= nodes; ++v) ID(v) = 3 * (v - 1) + 1;
  std::vector<int> gp(n), gp2(1);
  const int iopt[5] = {};
  int imvprod = 1, ierr = 0, iterinf = 0;
  const int kii = 1, nsys = 3, ihalf = 1, one = 1, nmx = 129;
  const int nnzii = static_cast<int>(s->graph.ja.size());
  const auto t0 = std::chrono::steady_clock::now();
  amg::GLGRPHPART(kii, s->upper.ia.data(), s->upper.ja.data(), s->graph.ia.data(),
                  s->graph.ja.data(), nnzii, s->upper.node.data(), n, nodes, nsys, ihalf, one,
                  imvprod, parts, parts, nmx, gp.data(), gp2.data(), iterinf, ierr, iopt);
  amg::GENCGMTRXABK(s->upper.a.data(), s->upper.ia.data(), s->upper.ja.data(), n,
                    C.JSGRAPH.IDGPL.data(), C.JSGRAPH.NGP(nmx), parts, iterinf, ierr);
  s->setupMs =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
  s->boundaryShare = double(C.JSGRAPH.NBKCG) / n;
  ID.release();
  return *s;
}

// args: side, parts, threads, kind (0 MTXVTRMLT full, 1 MTXVTRMH, 2 MTXVTRMLTH_P8, 3 MTXVTRM_P8).
void BM_Mtxvtr(benchmark::State& state) {
  const System& s = systemOf(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  const int threads = static_cast<int>(state.range(2)), kind = static_cast<int>(state.range(3));
  const int np = s.parts, n = s.full.n;
  const int prev = omp_get_max_threads();
  omp_set_num_threads(threads);
  std::vector<double> x(n), y(n, 0.0);
  for (int i = 0; i < n; ++i) x[i] = 1.0 + (i % 7) * 0.125;
  const meshbench::Pattern& f = s.full;
  const meshbench::Pattern& u = s.upper;
  for (auto _ : state) {
    switch (kind) {
      case 0:
        amg::MTXVTRMLT(n, f.a.data(), f.ja.data(), f.ia.data(), x.data(), y.data(), threads);
        break;
      case 1:
        amg::MTXVTRMH(n, u.a.data(), u.ja.data(), u.ia.data(), x.data(), y.data());
        break;
      case 2:
        amg::MTXVTRMLTH_P8(n, u.a.data(), u.ja.data(), u.ia.data(), x.data(), y.data(), np, 129);
        break;
      default:
        amg::MTXVTRM_P8(n, u.a.data(), u.ja.data(), u.ia.data(), x.data(), y.data(), np);
    }
    benchmark::DoNotOptimize(y.data());
  }
  omp_set_num_threads(prev);
  state.counters["unknowns"] = n;
  state.counters["boundary_share"] = s.boundaryShare;
  state.counters["setup_ms"] = s.setupMs;
}
// The system and its partition outermost, so that each is built once.
BENCHMARK(BM_Mtxvtr)
    ->Apply([](benchmark::internal::Benchmark* b) {
      for (int side : {46, 100})
        for (int parts : {8, 16})
          for (int kind : {0, 1, 2, 3})
            for (int threads : {1, 2, 4, 8}) b->Args({side, parts, threads, kind});
    })
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
