// Collapse library on generated plates eight cells thick, by size (tetras): loading with the
// classification and one merging pass (counters: nanoseconds per tetra, and pool allocations
// per tetra made while loading and while merging); the merging passes and the brim step; the
// whole run with the hand-back to the host (nanoseconds and peak heap bytes per tetra).
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <string>

#include "shell/cmdline.h"
#include "shell/msgcat.h"
#include "shell/msgvw.h"
#include "shell/vekmem.h"
#include "tetcollapse_host.h"
#include "tetcollapse_steps.h"

namespace {

// The messages of the runs go nowhere; the catalogue is the source tree's.
void quiet() {
  static const bool once = [] {
    std::string root = __FILE__;
    root = root.substr(0, root.rfind("/meshops/"));
    setenv("TETSOLVE_DAT", root.c_str(), 0);
    msgCatalogueSetPath((root + "/data/dat/kvmesage.dat").c_str());
    msgSetFiles(0);
    std::strcpy(cmdOptions().screen, "OFF");
    msgSetScreen(0);
    return true;
  }();
  (void)once;
}

// A plate of n x n cells of 0.5 x 0.5 x 0.25, eight cells thick, slightly jittered: 48 n^2
// tetras.
const ArrayHost& plateHost(int n) {
  static std::map<int, std::unique_ptr<ArrayHost>> hosts;
  auto& h = hosts[n];
  if (!h) {
    BoxShape shape;
    shape.nx = shape.ny = n;
    shape.nz = 8;
    shape.hx = shape.hy = 0.5;
    shape.hz = 0.25;
    shape.jitter = 0.1;
    h = std::make_unique<ArrayHost>(makeBox(shape));
  }
  return *h;
}

// The same plate with a flange one cell thick along one side, a quarter of its width: the
// flange's rim is a brim.
const ArrayHost& flangeHost(int n) {
  static std::map<int, std::unique_ptr<ArrayHost>> hosts;
  auto& h = hosts[n];
  if (!h) {
    BoxShape shape;
    shape.nx = n + n / 4;
    shape.ny = n;
    shape.nz = 8;
    shape.hx = shape.hy = 0.5;
    shape.hz = 0.25;
    shape.jitter = 0.1;
    shape.keepCell = [n](int i, int, int k) { return i < n || k == 0; };
    h = std::make_unique<ArrayHost>(makeBox(shape));
  }
  return *h;
}

// Pool allocations counted through the external memory-manager hooks.
std::atomic<long> gAllocations{0};
void* countMalloc(size_t n) {
  ++gAllocations;
  return std::malloc(n);
}
void* countCalloc(size_t c, size_t n) {
  ++gAllocations;
  return std::calloc(c, n);
}
void* countRealloc(void* p, size_t n) {
  ++gAllocations;
  return std::realloc(p, n);
}

struct Run {
  TetCollapseHost* host = TetCollapseHostNew();
  TetCollapseOptions* options = TetCollapseOptionsNew();
  TetCollapseResult* result = TetCollapseResultNew();
  TetCollapseMesh* mesh = TetCollapseMeshNew();
  explicit Run(ArrayHost& a) {
    a.bind(host);
    options->workingMaxAspect = options->maxAspect;
    mesh->options = options;
    mesh->result = result;
    mesh->kind = kTetCollapseKindRun;
  }
  ~Run() {
    TetCollapseMeshFree(mesh);
    TetCollapseResultFree(result);
    TetCollapseOptionsFree(options);
    TetCollapseHostFree(host);
  }
  void load() const {
    TetCollapseLoadHostMesh(mesh, host);
    TetCollapseAspectStatistics(mesh);
    TetCollapseClassify(mesh);
    TetCollapseClassifySurfaceNodes(mesh);
  }
};

void BM_LoadClassifyMerge(benchmark::State& state) {
  quiet();
  ArrayHost host = plateHost(static_cast<int>(state.range(0)));
  const double tets = static_cast<double>(host.tets.size());
  int merged = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto run = std::make_unique<Run>(host);
    state.ResumeTiming();
    run->load();
    merged = TetCollapseMergeInternalNodes(run->mesh, 0);
    state.PauseTiming();
    run.reset();
    state.ResumeTiming();
  }
  // One more run with the pool hooks counting (both phases apart).
  {
    vekMemHooks(countMalloc, countCalloc, countRealloc, std::free);
    Run run(host);
    gAllocations = 0;
    run.load();
    const long atLoad = gAllocations.exchange(0);
    TetCollapseMergeInternalNodes(run.mesh, 0);
    const long atMerge = gAllocations.exchange(0);
    state.counters["alloc_per_tet_load"] = static_cast<double>(atLoad) / tets;
    state.counters["alloc_per_tet_merge"] = static_cast<double>(atMerge) / tets;
  }
  vekMemHooks(nullptr, nullptr, nullptr, nullptr);
  state.counters["tets"] = tets;
  state.counters["merged"] = merged;
  state.counters["ns_per_tet"] = benchmark::Counter(
      tets * 1e-9, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// About 250k, 500k and 1M tetras.
BENCHMARK(BM_LoadClassifyMerge)->Arg(72)->Arg(102)->Arg(144)->Unit(benchmark::kMillisecond);

// The merging passes of the run (up to ten, until one merges nothing) and then, with the second
// argument 1, the brim step; loading and classification are not timed. The brim step's share
// is reported as its time over the merging time.
void BM_MergeAndBrims(benchmark::State& state) {
  quiet();
  ArrayHost host = flangeHost(static_cast<int>(state.range(0)));
  const bool brims = state.range(1) != 0;
  const double tets = static_cast<double>(host.tets.size());
  double mergeSeconds = 0, brimSeconds = 0;
  int pairs = 0, created = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto run = std::make_unique<Run>(host);
    run->load();
    state.ResumeTiming();
    const auto start = std::chrono::steady_clock::now();
    for (int pass = 0; pass < 10 && TetCollapseMergeInternalNodes(run->mesh, 0) > 0; ++pass) {
    }
    TetCollapseRemoveOrphanNodes(run->mesh);
    const auto merged = std::chrono::steady_clock::now();
    if (brims) TetCollapseTreatBrims(run->mesh);
    const auto end = std::chrono::steady_clock::now();
    mergeSeconds += std::chrono::duration<double>(merged - start).count();
    brimSeconds += std::chrono::duration<double>(end - merged).count();
    state.PauseTiming();
    pairs = run->mesh->pairCount;
    created = 0;
    for (const TetCollapseNode* n = run->mesh->nodes; n; n = n->next) created += n->state == 16;
    run.reset();
    state.ResumeTiming();
  }
  state.counters["tets"] = tets;
  state.counters["pairs"] = pairs;
  state.counters["brim_nodes"] = created;
  state.counters["brim_share"] = mergeSeconds > 0 ? brimSeconds / mergeSeconds : 0;
  state.counters["ns_per_tet"] = benchmark::Counter(
      tets * 1e-9, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

BENCHMARK(BM_MergeAndBrims)
    ->Args({72, 0})
    ->Args({72, 1})
    ->Args({102, 0})
    ->Args({102, 1})
    ->Args({144, 0})
    ->Args({144, 1})
    ->Unit(benchmark::kMillisecond);

// Resident-set sizes of the process in bytes from /proc/self/status: the present one (VmRSS)
// and the peak (VmHWM); writing 5 to /proc/self/clear_refs resets the peak to the present.
long long statusBytes(const char* key) {
  std::ifstream in("/proc/self/status");
  std::string name;
  long long kb = -1;
  while (in >> name) {
    if (name == key) {
      in >> kb;
      break;
    }
    in.ignore(1 << 16, '\n');
  }
  return kb < 0 ? -1 : kb * 1024;
}

bool resetPeak() {
  std::ofstream out("/proc/self/clear_refs");
  out << "5";
  return static_cast<bool>(out);
}

// The whole run as the coarse-mesh driver makes it (default options, mode 2) and the hand-back
// to the host, on the plates eight cells thick. Peak memory: the growth of the resident set's
// peak over one run, measured once per process before the timed runs, with the host's
// hand-back arrays already touched; it is only meaningful for the first size a process runs
// (freed pool and heap pages stay resident), so run each size on its own
// (--benchmark_filter=BM_RunAndReturn/144).
void BM_RunAndReturn(benchmark::State& state) {
  quiet();
  ArrayHost host = plateHost(static_cast<int>(state.range(0)));
  const double tets = static_cast<double>(host.tets.size());
  host.added.assign(host.nodes.size(), {});
  host.addedTets.assign(host.tets.size(), {});
  auto once = [&host](TetCollapseResult* result) {
    host.added.clear();
    host.addedTets.clear();
    TetCollapseHost* h = TetCollapseHostNew();
    TetCollapseOptions* options = TetCollapseOptionsNew();
    host.bind(h);
    TetCollapseMesh* mesh = TetCollapseRun(h, options, result);
    if (mesh) TetCollapseReturnMesh(mesh, h);
    TetCollapseOptionsFree(options);
    TetCollapseHostFree(h);
  };
  // Measured at the first call for a size (the library calls a benchmark more than once).
  static std::map<int64_t, double> peakPerTet;
  if (!peakPerTet.count(state.range(0)) && resetPeak()) {
    const long long before = statusBytes("VmRSS:");
    TetCollapseResult* result = TetCollapseResultNew();
    once(result);
    TetCollapseResultFree(result);
    const long long peak = statusBytes("VmHWM:");
    peakPerTet[state.range(0)] =
        before > 0 && peak > 0 ? static_cast<double>(peak - before) / tets : -1;
  }
  if (peakPerTet.count(state.range(0)))
    state.counters["peak_bytes_per_tet"] = peakPerTet[state.range(0)];
  int nodes = 0, kept = 0;
  for (auto _ : state) {
    TetCollapseResult* result = TetCollapseResultNew();
    once(result);
    nodes = result->nodeCount;
    kept = result->tetraCount;
    TetCollapseResultFree(result);
  }
  state.counters["tets"] = tets;
  state.counters["coarse_nodes"] = nodes;
  state.counters["coarse_tets"] = kept;
  state.counters["ns_per_tet"] = benchmark::Counter(
      tets * 1e-9, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

BENCHMARK(BM_RunAndReturn)->Arg(72)->Arg(102)->Arg(144)->Unit(benchmark::kMillisecond);

}  // namespace
