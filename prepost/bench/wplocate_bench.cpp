// Point location of the coarse-mesh path on nested cube meshes: n^3 coarse cells and (3n)^3
// fine cells of 6 tetrahedra each. In the "outside" runs the fine cube is 2 % larger, so that
// its surface nodes lie outside the coarse mesh and every one of them goes through the rings
// and the last-resort search; the scan run shows what that search would cost as a plain scan
// of every coarse tetrahedron in label order.
#include <benchmark/benchmark.h>

#include "../tests/wpgridmesh.h"
#include "prepost/wpboundary.h"
#include "prepost/wpglobals.h"
#include "prepost/wplocate.h"
#include "prepost/wpmesh.h"
#include "prepost/wptopo.h"

namespace {

constexpr double kSide = 0.1;

wpMesh* cube(int cells, double scale) {
  GridBody b;
  for (int a = 0; a < 3; ++a) {
    b.origin[a] = kSide * (1.0 - scale) / 2.0;
    b.cell[a] = kSide * scale / cells;
    b.cells[a] = cells;
  }
  GridModel g;
  g.add(b);
  wpMesh* m = g.build();
  build_node_connectivity(m);
  check_tet_mesh(m);
  return m;
}

void locate(benchmark::State& state, double scale) {
  wpGlobalsReset();
  const int n = static_cast<int>(state.range(0));
  wpMesh* coarse = cube(n, 1.0);
  wpMesh* fine = cube(3 * n, scale);
  for (auto _ : state) locate_nodes_in_coarse_tets(fine, coarse);
  int64_t located = 0, reached = 0;
  for (int32_t i = 0; i < fine->maxNodeNumber; ++i) {
    located += fine->nodes[i]->mark == 1;
    reached += fine->nodes[i]->mark == -1;
  }
  state.counters["coarse tets"] = coarse->tetCount;
  state.counters["fine nodes"] = fine->nodeCount;
  state.counters["located"] = static_cast<double>(located);
  state.counters["not located"] = static_cast<double>(reached);
  free_model(fine);
  free_model(coarse);
}

void BM_LocateInside(benchmark::State& state) {
  locate(state, 1.0);
}
BENCHMARK(BM_LocateInside)->Arg(8)->Arg(16)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_LocateOutside(benchmark::State& state) {
  locate(state, 1.02);
}
BENCHMARK(BM_LocateOutside)->Arg(8)->Arg(16)->Unit(benchmark::kMillisecond)->Iterations(1);

// The last-resort search of the surface nodes of the "outside" run as a scan of every coarse
// tetrahedron.
void BM_LastResortScan(benchmark::State& state) {
  wpGlobalsReset();
  const int n = static_cast<int>(state.range(0));
  wpMesh* coarse = cube(n, 1.0);
  wpMesh* fine = cube(3 * n, 1.02);
  locate_nodes_in_coarse_tets(fine, coarse);
  int64_t hits = 0, nodes = 0;
  for (auto _ : state) {
    for (int32_t i = 0; i < fine->maxNodeNumber; ++i) {
      const iNodeP* node = fine->nodes[i];
      if (node->mark != -1) continue;
      ++nodes;
      for (int32_t t = 0; t < coarse->maxTetENumber; ++t)
        if (point_in_tet(&node->x, kWpLastResortTolerance, coarse->tets[t])) {
          ++hits;
          break;
        }
    }
  }
  benchmark::DoNotOptimize(hits);
  state.counters["scanned nodes"] = static_cast<double>(nodes);
  free_model(fine);
  free_model(coarse);
}
BENCHMARK(BM_LastResortScan)->Arg(8)->Arg(16)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
