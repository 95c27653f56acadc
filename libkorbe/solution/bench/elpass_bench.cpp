// One element pass (stiffness of every element into the sparse matrix, the program's solver
// path) over a generated box of tetrahedra, by element kind and thread count; elements per
// second. The group blocks are read from the element-group file as in a run.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "control/blocks.h"
#include "control/vecops.h"
#include "solution/elloop.h"
#include "control/grpblk.h"
#include "solution/solhlp.h"
#include "solution/tests/passfix.h"
#include "solution/timfun.h"
#include "testsupport/tempdir.h"

namespace {

// About a million 4-node elements (55^3 cubes) or a quarter million 10-node ones (35^3).
struct Box {
  passfix::Model model;
  std::unique_ptr<passfix::PassRun> run;
  int istyp = 0;
};

Box& box(int istyp) {
  static Box b;
  if (b.istyp == istyp && b.run) return b;
  b.run.reset();
  resetEngineState();
  const int n = istyp == 4 ? 55 : 35;
  const bool skew = false, springs = true;
  b.model = passfix::twoGroupModel(n, n, n, 7, skew, springs, istyp);
  {
    // Every file is open once the run is made: their names, and the folder, are no longer
    // needed.
    const testsupport::TempDir dir("elpass.");
    b.run = std::make_unique<passfix::PassRun>(b.model, dir.path(), 2, 1);
  }
  b.istyp = istyp;
  return b;
}

void BM_ElementPass(benchmark::State& state) {
  const int istyp = static_cast<int>(state.range(0));
  const int nthrd = static_cast<int>(state.range(1));
  Box& b = box(istyp);
  KpstatBlock& K = engineState().KPSTAT;
  K.KPASS = 1;
  K.NOMAT1 = 0;
  K.NOMAT3 = 1;
  for (auto _ : state) {
    b.run->pass(nthrd);
    benchmark::DoNotOptimize(b.run->aa());
  }
  const double nele = static_cast<double>(b.model.mesh.tets.size());
  state.counters["elements/s"] =
      benchmark::Counter(nele * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["elements"] = nele;
}

// The element loop alone on the group in memory (the block already read): what the threads
// share out, without the serial reading of the group block and the clearing of the matrix.
void BM_ElementLoop(benchmark::State& state) {
  const int istyp = static_cast<int>(state.range(0));
  const int nthrd = static_cast<int>(state.range(1));
  Box& b = box(istyp);
  passfix::PassRun& r = *b.run;
  EngineState& E = engineState();
  const PointrBlock& P = E.POINTR;
  const int neq = b.model.neq, one = 1;
  readGroupBlock(one, r.L.ints(P.LEL), r.L.IA, r.L.mamax);
  const GroupArrays g = groupArrays(r.L.IA, r.L.mamax);
  ElementLoopArgs L;
  groupLoopArgs(L, g, r.L.IA, r.L.mamax, neq);
  L.AA = r.aa();
  L.KPSTAT[2] = 1;  // KPASS
  L.KPSTAT[3] = 1;  // KSTEP
  L.KPSTAT[4] = 2;
  L.KPSTAT[6] = 1;
  L.KPSTAT[8] = 1;
  L.MODEX = 2;
  L.FACPRV = L.FACCUR = 1.0;
  L.KFILST = r.kfilst;
  L.KFLAG = r.kflag;
  L.LFORM = true;
  int count = 0;
  L.NELCNT = &count;
  L.NTHRD = nthrd;
  for (auto _ : state) {
    state.PauseTiming();
    ZEROD(r.aa(), r.nnz);
    count = 0;
    state.ResumeTiming();
    ELLOOP(L);
    benchmark::DoNotOptimize(r.aa());
  }
  const double nele = static_cast<double>(b.model.mesh.tets.size());
  state.counters["elements/s"] =
      benchmark::Counter(nele * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

BENCHMARK(BM_ElementLoop)
    ->ArgNames({"istyp", "threads"})
    ->Args({4, 1})
    ->Args({4, 8})
    ->Args({3, 1})
    ->Args({3, 8})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);

BENCHMARK(BM_ElementPass)
    ->ArgNames({"istyp", "threads"})
    ->Args({4, 1})
    ->Args({4, 8})
    ->Args({3, 1})
    ->Args({3, 8})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);

}  // namespace
