// Point location of the coarse-mesh path on nested cube meshes: n^3 coarse cells and (3n)^3
// fine cells of 6 tetrahedra each. In the "outside" runs the fine cube is 2 % larger, so that
// its surface nodes lie outside the coarse mesh and every one of them goes through the rings
// and the last-resort search; in the "hollow" runs the coarse cube's middle is empty, so the
// fine nodes there go the same way from inside the coarse mesh's box. The scan runs show what
// that search would cost as a plain scan of every coarse tetrahedron in label order.
#include <benchmark/benchmark.h>

#include "model/wpmesh.h"
#include "model/wptopo.h"
#include "post/wplocate.h"
#include "prepost/wpboundary.h"
#include "prepost/wpglobals.h"
#include "wpgridmesh.h"

namespace {

constexpr double kSide = 0.1;

// The coarse cube of n^3 cells; with `hollow` its middle half (in each direction) is left empty.
wpMesh* cube(int cells, double scale, bool hollow = false) {
  GridBody b;
  for (int a = 0; a < 3; ++a) {
    b.origin[a] = kSide * (1.0 - scale) / 2.0;
    b.cell[a] = kSide * scale / cells;
    b.cells[a] = cells;
  }
  if (hollow) {
    const int lo = cells / 4, hi = cells - cells / 4;
    b.filled = [lo, hi](int i, int j, int k) {
      return !(i >= lo && i < hi && j >= lo && j < hi && k >= lo && k < hi);
    };
  }
  GridModel g;
  g.add(b);
  wpMesh* m = g.build();
  build_node_connectivity(m);
  check_tet_mesh(m);
  return m;
}

// The three runs: the fine cube inside the coarse one, 2 % larger than it, and filling a
// coarse cube whose middle is empty (its nodes there lie inside the coarse mesh's box but in
// no coarse tetrahedron).
enum Kind { kInside, kOutside, kHollow };

struct Models {
  wpMesh* coarse;
  wpMesh* fine;
  Models(Kind kind, int n)
      : coarse(cube(n, 1.0, kind == kHollow)), fine(cube(3 * n, kind == kOutside ? 1.02 : 1.0)) {}
  ~Models() {
    free_model(fine);
    free_model(coarse);
  }
  Models(const Models&) = delete;
  Models& operator=(const Models&) = delete;
};

void locate(benchmark::State& state, Kind kind) {
  wpGlobalsReset();
  const Models m(kind, static_cast<int>(state.range(0)));
  for (auto _ : state) locate_nodes_in_coarse_tets(m.fine, m.coarse);
  int64_t located = 0, reached = 0;
  for (int32_t i = 0; i < m.fine->maxNodeNumber; ++i) {
    located += m.fine->nodes[i]->mark == 1;
    reached += m.fine->nodes[i]->mark == -1;
  }
  state.counters["coarse tets"] = m.coarse->tetCount;
  state.counters["fine nodes"] = m.fine->nodeCount;
  state.counters["located"] = static_cast<double>(located);
  state.counters["not located"] = static_cast<double>(reached);
}

void BM_LocateInside(benchmark::State& state) {
  locate(state, kInside);
}
BENCHMARK(BM_LocateInside)->Arg(8)->Arg(16)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_LocateOutside(benchmark::State& state) {
  locate(state, kOutside);
}
BENCHMARK(BM_LocateOutside)->Arg(8)->Arg(16)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_LocateHollow(benchmark::State& state) {
  locate(state, kHollow);
}
BENCHMARK(BM_LocateHollow)->Arg(8)->Arg(16)->Unit(benchmark::kMillisecond)->Iterations(1);

// The last-resort search of the nodes that the location leaves unlocated, as a scan of every
// coarse tetrahedron in label order.
void lastResortScan(benchmark::State& state, Kind kind) {
  wpGlobalsReset();
  const Models m(kind, static_cast<int>(state.range(0)));
  locate_nodes_in_coarse_tets(m.fine, m.coarse);
  int64_t hits = 0, nodes = 0;
  for (auto _ : state) {
    for (int32_t i = 0; i < m.fine->maxNodeNumber; ++i) {
      const iNodeP* node = m.fine->nodes[i];
      if (node->mark != -1) continue;
      ++nodes;
      for (int32_t t = 0; t < m.coarse->maxTetENumber; ++t) {
        const iTetEP* tet = m.coarse->tets[t];
        if (tet && point_in_tet(&node->x, kWpLastResortTolerance, tet)) {
          ++hits;
          break;
        }
      }
    }
  }
  benchmark::DoNotOptimize(hits);
  state.counters["scanned nodes"] = static_cast<double>(nodes);
}

void BM_LastResortScanOutside(benchmark::State& state) {
  lastResortScan(state, kOutside);
}
BENCHMARK(BM_LastResortScanOutside)->Arg(8)->Arg(16)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_LastResortScanHollow(benchmark::State& state) {
  lastResortScan(state, kHollow);
}
BENCHMARK(BM_LastResortScanHollow)->Arg(8)->Arg(16)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
