// The partition of one level graph: the graph construction on 1 and 8 threads, the partitioner
// call, the whole KMETBK, and the completion of a one-sided pattern, on the node graph of a
// tetrahedral mesh.
//
//   amg_bench --benchmark_filter=Kmetbk
#include <benchmark/benchmark.h>

#include <map>
#include <vector>

#include "front/alloc.h"
#include "partitions/bench/meshgraph.h"
#include "partitions/graph.h"
#include "partitions/metis4.h"

namespace {

using meshbench::Pattern;
using meshbench::meshGraph;

// Side of the grid of about 10^5 (46^3) and 10^6 (100^3) nodes.
int sideOf(int64_t nodes) { return nodes >= 1000000 ? 100 : 46; }

const Pattern& cached(int side, bool upperOnly) {
  static std::map<std::pair<int, bool>, Pattern> cache;
  auto it = cache.find({side, upperOnly});
  if (it == cache.end()) it = cache.emplace(std::pair{side, upperOnly}, meshGraph(side, upperOnly)).first;
  return it->second;
}

struct Graph {
  std::vector<int> xadj, adjncy, vwgt, adjwgt, options;
};

Graph emptyGraph(const Pattern& p) {
  const int m = p.ia.back() - 1 - p.n;
  return Graph{std::vector<int>(p.n + 1), std::vector<int>(m), std::vector<int>(p.n),
               std::vector<int>(m), std::vector<int>(5)};
}

void build(const Pattern& p, Graph& g, int threads) {
  int nv = 0, wf = 0, nf = 0, vol = 0, iterinf = 0, ierr = 0;
  const int nnz = p.ia.back() - 1;
  amg::PREMETIS(p.n, nnz, p.ia.data(), p.ja.data(), g.xadj.data(), g.adjncy.data(), g.vwgt.data(),
                g.adjwgt.data(), g.options.data(), nv, wf, nf, vol, threads, iterinf, ierr);
}

// The construction as KMETBK runs it (the same row-block code), into arrays allocated once;
// args: nodes, threads.
void BM_KmetbkGraphConstruction(benchmark::State& state) {
  const Pattern& p = cached(sideOf(state.range(0)), false);
  const int threads = static_cast<int>(state.range(1));
  Graph g = emptyGraph(p);
  for (auto _ : state) {
    build(p, g, threads);
    benchmark::DoNotOptimize(g.adjncy.data());
  }
  state.counters["rows"] = p.n;
  state.counters["entries"] = static_cast<double>(p.ja.size());
}
BENCHMARK(BM_KmetbkGraphConstruction)
    ->ArgsProduct({{100000, 1000000}, {1, 8}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// args: nodes, parts.
void BM_KmetbkPartitioner(benchmark::State& state) {
  const Pattern& p = cached(sideOf(state.range(0)), false);
  const int nparts = static_cast<int>(state.range(1));
  Graph g = emptyGraph(p);
  build(p, g, 8);
  std::vector<int> part(p.n);
  const int nv = p.n, wf = 0, nf = 0;
  for (auto _ : state) {
    int vol = 0;
    const int rc = amg::metis4::METIS_PartGraphVKway(&nv, g.xadj.data(), g.adjncy.data(),
                                                     g.vwgt.data(), g.adjwgt.data(), &wf, &nf,
                                                     &nparts, g.options.data(), &vol, part.data());
    if (rc != 0) state.SkipWithError("partitioner failed");
    state.counters["volume"] = vol;
  }
}
BENCHMARK(BM_KmetbkPartitioner)
    ->ArgsProduct({{100000, 1000000}, {8, 64}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The whole routine on the full pattern (args: nodes, parts; 8 threads).
void BM_KmetbkWhole(benchmark::State& state) {
  const Pattern& p = cached(sideOf(state.range(0)), false);
  const int nparts = static_cast<int>(state.range(1));
  std::vector<int> part(p.n);
  const int iopt[5] = {};
  for (auto _ : state) {
    int memreq = -1, iterinf = 0, ierr = 0;
    amg::KMETBK(p.n, 1, 1, p.ia.data(), p.ja.data(), p.ia.back() - 1, part.data(), nparts, 8,
                memreq, iterinf, ierr, iopt);
    if (ierr != 0) state.SkipWithError("KMETBK failed");
  }
}
BENCHMARK(BM_KmetbkWhole)
    ->ArgsProduct({{100000, 1000000}, {8, 64}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The completion of the upper half (every coupling one-sided), args: nodes.
void BM_KmetbkCompletion(benchmark::State& state) {
  const Pattern& p = cached(sideOf(state.range(0)), true);
  for (auto _ : state) {
    int nadd = 0, iterinf = 0, ierr = 0;
    bool selfrep = false;
    amg::Alloc1<int32_t> iaadd, jaadd;
    amg::MISSTRANSP(p.n, 1, 1, p.ia.data(), p.ja.data(), nadd, iaadd, jaadd, selfrep,
                    {"B IADD", "B IADDID", "B IAADD"}, iterinf, ierr);
    benchmark::DoNotOptimize(jaadd.data());
    state.counters["added"] = nadd;
  }
}
BENCHMARK(BM_KmetbkCompletion)
    ->Arg(100000)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
