// The partition steps of the set-up on a synthetic hierarchy of three components of side^3
// fine rows each (7-point levels, transfer mode 0, double family), 8 threads, 8 parts, the
// thresholds 3000 (rows, boundary rows, transfer rows):
//
//   PartitionSteps/side        all steps: coarse partitions, regrouping, blocks, boundary
//                              partitions, restriction tables
//   Regroup/side               the regrouping of the boundary rows alone
//   Blocks/side                the boundary blocks alone
//   Tables/side                the restriction tables alone
//
// The coarse partitions and the boundary partitions take the rest of the whole steps.
// Side 34 gives 117 912 equations, side 56 526 848.
//
//   amg_bench --benchmark_filter='PartitionSteps|Regroup|Blocks|Tables'
#include <benchmark/benchmark.h>
#include <omp.h>

#include <map>
#include <memory>
#include <vector>

#include "front/context.h"
#include "partitions/storage.h"
#include "partitions/tests/hierfix.h"
#include "setup/bkblocks.h"
#include "setup/bkreorder.h"
#include "setup/partsteps.h"
#include "setup/pprestc.h"
#include "setup/tests/partfix.h"

namespace {

constexpr int kParts = 8, kThreads = 8, kLimit = 3000;

size_t ix(int oneBased) { return static_cast<size_t>(oneBased) - 1; }

struct Setup {
  explicit Setup(int side) : s(amgtest::buildSystem({{side, side, side}, {side, side, side},
                                                     {side, side, side}}, 6, kParts)) {
    amg::coarseLevelTable(0, lvcc.data(), levpar);
    iopt = {1, 0, 0, 0, 0};
    for (int c = 1; c <= 5; ++c)
      for (int k = 1; k <= 3; ++k) nslc.at(ix(c)).at(ix(k)) = s.comp.at(ix(k)).rows(lvcc.at(ix(c)));
  }
  // A fresh context with the hierarchy, then every step once.
  void prepare() {
    amg::amgContextReset();
    int err = 0;
    amg::DMALLOCPARA(0, err);
    for (int k = 1; k <= 6; ++k) amg::amgContext().AMGPARTN.NTHBK(k) = 2;
    for (int k = 1; k <= 3; ++k) amgtest::loadComponent<double>(k, s.comp.at(ix(k)), 7u + k);
    steps();
  }
  void steps() {
    int err = 0, lp = 0;
    amg::PartitionStepsArgs S;
    S.NSYS = 3;
    S.NPART = S.NTHMAX = kParts;
    S.NTHREAD = kThreads;
    S.NTHCMP = 3;
    S.IHALFMX = 1;
    S.GPGRAPH = S.GPGRAPH2 = s.GPGRAPH.data();
    S.NROWLIM = S.NBPLIM = S.NTRLIM = kLimit;
    for (int k = 1; k <= 3; ++k) {
      S.N.at(ix(k)) = s.comp.at(ix(k)).nF;
      S.NLEV.at(ix(k)) = s.comp.at(ix(k)).depth;
      S.OFF.at(ix(k)) = s.comp.at(ix(k)).nF + 2;
    }
    S.IOPT = iopt.data();
    amg::PARTITIONSTEPS<double>(S, lp, err);
  }
  void regroup() {
    amg::ReorderControls C;
    C.NP = kParts;
    C.NSYS = 3;
    C.LVCC = lvcc.data();
    C.NTHREAD = kThreads;
    C.NROWLIM = C.NBPLIM = kLimit;
    for (int k = 1; k <= 3; ++k) C.N.at(ix(k)) = s.comp.at(ix(k)).nF;
    for (int c = 1; c <= 5; ++c) C.NSLC.at(ix(c)) = nslc.at(ix(c)).data();
    int err = 0;
    amg::RPPGSSLDB<double>(C, err);
  }
  void blocks() {
    amg::BlockControls C;
    C.NSYS = 3;
    C.NBPLIM = kLimit;
    C.LEVPAR = levpar;
    C.NP = kParts;
    for (int k = 1; k <= 3; ++k) C.NLEV.at(ix(k)) = s.comp.at(ix(k)).depth;
    int err = 0;
    amg::GENABKC<double>(C, err);
  }
  void tables() {
    amg::RestrictControls C;
    C.NSYS = 3;
    C.NP = kParts;
    C.NTRLIM = kLimit;
    for (int k = 1; k <= 3; ++k) {
      C.NLEV.at(ix(k)) = s.comp.at(ix(k)).depth;
      C.OFF.at(ix(k)) = s.comp.at(ix(k)).nF + 2;
    }
    int err = 0;
    amg::PPRESTC<double>(C, err);
  }
  amgtest::SynthSystem s;
  std::array<int, 5> lvcc{}, iopt{};
  int levpar = 0;
  std::array<std::array<int, 6>, 5> nslc{};
};

Setup& setup(int side) {
  static std::map<int, std::unique_ptr<Setup>> cache;
  auto& p = cache[side];
  if (!p) p = std::make_unique<Setup>(side);
  p->prepare();
  return *p;
}

template <void (Setup::*Step)()>
void run(benchmark::State& state) {
  omp_set_num_threads(kThreads);
  Setup& S = setup(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    (S.*Step)();
    benchmark::ClobberMemory();
  }
  state.counters["equations"] = 3.0 * S.s.comp.at(0).nF;
}

void PartitionSteps(benchmark::State& state) { run<&Setup::steps>(state); }
void Regroup(benchmark::State& state) { run<&Setup::regroup>(state); }
void Blocks(benchmark::State& state) { run<&Setup::blocks>(state); }
void Tables(benchmark::State& state) { run<&Setup::tables>(state); }

BENCHMARK(PartitionSteps)->Arg(34)->Arg(56)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Regroup)->Arg(34)->Arg(56)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Blocks)->Arg(34)->Arg(56)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Tables)->Arg(34)->Arg(56)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
