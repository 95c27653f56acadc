// Face matching and interface search on generated models: hollow boxes with walls two cells
// thick, from about 10^4 to 10^6 tetrahedra. The growth with the model size shows that the
// candidate searches are not quadratic.
#include <benchmark/benchmark.h>

#include "model/wpmesh.h"
#include "model/wptopo.h"
#include "prepost/wpboundary.h"
#include "prepost/wpglobals.h"
#include "prerun/wpmatch_internal.h"
#include "wpgridmesh.h"

namespace {

// A hollow box of n^3 cells (1 mm) with walls two cells thick, jittered a little.
wpMesh* hollowBox(int n) {
  GridModel g;
  GridBody b;
  b.cells[0] = b.cells[1] = b.cells[2] = n;
  b.filled = [n](int i, int j, int k) {
    auto wall = [n](int v) { return v < 2 || v >= n - 2; };
    return wall(i) || wall(j) || wall(k);
  };
  b.jitter = 0.05;
  g.add(b);
  wpMesh* m = g.build();
  build_node_connectivity(m);
  check_tet_mesh(m);
  return m;
}

// n for about 10^4, 3 x 10^4, 10^5, 3 x 10^5 and 10^6 tetrahedra.
void sizes(benchmark::internal::Benchmark* b) {
  for (int n : {12, 20, 34, 58, 100}) b->Arg(n);
  b->Unit(benchmark::kMillisecond);
}

void BM_MatchBoundaryFaces(benchmark::State& state) {
  wpGlobalsReset();
  wpMesh* m = hollowBox(static_cast<int>(state.range(0)));
  int64_t tris = 0;
  for (auto _ : state) {
    state.PauseTiming();
    bdMesh* bd = build_part_boundary_mesh(m);
    tris = bd->triCount;
    state.ResumeTiming();
    match_boundary_faces(bd);
    state.PauseTiming();
    free_boundary_mesh(bd);
    state.ResumeTiming();
  }
  state.counters["tets"] = m->tetCount;
  state.counters["triangles"] = static_cast<double>(tris);
  free_model(m);
}
BENCHMARK(BM_MatchBoundaryFaces)->Apply(sizes);

// The candidate search alone, with the mean number of candidates per triangle.
void BM_FaceCandidates(benchmark::State& state) {
  wpGlobalsReset();
  wpMesh* m = hollowBox(static_cast<int>(state.range(0)));
  bdMesh* bd = build_part_boundary_mesh(m);
  double total = 0;
  for (auto _ : state) {
    const WpFaceIndex index(bd);
    std::vector<int32_t> cand;
    total = 0;
    for (int32_t i = 0; i < bd->triCount; ++i) {
      index.candidates(i, cand);
      total += static_cast<double>(cand.size());
    }
  }
  state.counters["candidates"] = total / bd->triCount;

  free_boundary_mesh(bd);
  free_model(m);
}
BENCHMARK(BM_FaceCandidates)->Apply(sizes);

void BM_BuildPartBoundaryMesh(benchmark::State& state) {
  wpGlobalsReset();
  wpMesh* m = hollowBox(static_cast<int>(state.range(0)));
  for (auto _ : state) free_boundary_mesh(build_part_boundary_mesh(m));
  state.counters["tets"] = m->tetCount;
  free_model(m);
}
BENCHMARK(BM_BuildPartBoundaryMesh)->Apply(sizes);

void BM_CheckTetMesh(benchmark::State& state) {
  wpGlobalsReset();
  wpMesh* m = hollowBox(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    state.PauseTiming();
    for (int32_t i = 0; i < m->maxTetENumber; ++i)
      for (iTetEP*& nb : m->tets[i]->neighbour) nb = nullptr;
    state.ResumeTiming();
    check_tet_mesh(m);
  }
  state.counters["tets"] = m->tetCount;
  free_model(m);
}
BENCHMARK(BM_CheckTetMesh)->Apply(sizes);

// The part's boundary nodes against the boundary of the same body: every node finds the
// triangles around it.
void BM_InterfaceSearch(benchmark::State& state) {
  wpGlobalsReset();
  wpMesh* m = hollowBox(static_cast<int>(state.range(0)));
  bdMesh* bd = build_part_boundary_mesh(m);
  match_boundary_faces(bd);
  std::vector<iTetEP*> targets;
  for (auto _ : state) {
    wpIfaceTargets(bd, bd, targets);
    benchmark::DoNotOptimize(targets.data());
  }
  state.counters["nodes"] = bd->nodeCount;
  free_boundary_mesh(bd);
  free_model(m);
}
BENCHMARK(BM_InterfaceSearch)->Apply(sizes);

}  // namespace
