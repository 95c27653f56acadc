// The step listing of a linear run on large node sets: the joint displacement table (one
// formatted row per node) with its post-processing record, by node count; nodes per second.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "control/blocks.h"
#include "control/randio.h"
#include "solution/stpout.h"
#include "testsupport/tempdir.h"
#include "unitio/units.h"

namespace {

// Measures how fast STPOUT writes the step listing for a made-up model with three equations per
// node. The setup function opens the output units and fills the arrays, which stay in one static
// object, while the units and case titles live in the engine state. It must therefore run before
// the benchmark reads the unit numbers; the timed loop then repeats only the rewind, STPOUT and
// the flush.
struct Listing {
  int nsn = 0;
  std::vector<int> nodext, id, klt, idset;
  std::vector<double> disp, dispi, vel, acc, defini, fint, tcurve, rots, dircos, spring;
  std::vector<int32_t> indpp;
  std::optional<testsupport::TempDir> folder;
  std::string dir;
};

// A repeated call with the same node count returns the arrays as they stand; another count resets
// the engine state and refills the same object, so earlier references see the new sizes.
Listing& listing(int nsn) {
  static Listing L;
  if (L.nsn == nsn) return L;
  resetEngineState();
  EngineState& E = engineState();
  L.folder.emplace("stpout.");
  L.dir = L.folder->path();
  IounitBlock& U = E.IOUNIT;
  U.IUOUT = 8;
  U.IUSUM = 54;
  U.IUPO = 9;
  U.IULO = 50;
  U.LINDPO = 3015;
  for (int unit : {8, 54}) {
    unitio::OpenRequest req;
    req.file = L.dir + (unit == 8 ? "/job.out" : "/job.jsu");
    req.status = unitio::FileStatus::Unknown;
    if (unitio::unitOpen(unit, req) != 0) std::abort();
  }
  E.ENGFIL.PO7NAM.set(L.dir + "/job.po7");
  // The length must equal LINDPO, which RANDIO and STPOUT receive as the size of this index.
  L.indpp.assign(3015, 0);
  int32_t none = 0;
  const int lrs = 4095;
  RANDIO(&none, L.indpp.data(), U.IUPO, U.IUOUT, lrs, U.LINDPO);
  L.nsn = nsn;
  const size_t neq = 3 * static_cast<size_t>(nsn);
  L.nodext.resize(static_cast<size_t>(nsn));
  for (int i = 0; i < nsn; ++i) L.nodext[static_cast<size_t>(i)] = i + 1;
  L.id.resize(neq);
  for (size_t e = 0; e < neq; ++e) L.id[e] = static_cast<int>(e + 1);
  L.klt.assign(static_cast<size_t>(nsn), 0);
  L.idset.assign(static_cast<size_t>(nsn), 0);
  L.disp.resize(neq);
  // Repeatable values from -0.4 to 0.599 with mixed signs: e = 0 gives -0.4, e = 1 gives 0.919 -
  // 0.4 = 0.519. The product passes 32 bits at a million nodes, hence size_t.
  for (size_t e = 0; e < neq; ++e) L.disp[e] = 1e-3 * static_cast<double>((e * 7919) % 1000) - 0.4;
  L.dispi.assign(neq, 0.0);
  L.vel = L.acc = L.defini = L.fint = L.dispi;
  L.tcurve.assign(6, 0.0);
  L.rots.assign(1, 0.0);
  L.dircos.assign(9, 0.0);
  L.spring.assign(3, 0.0);
  for (int k = 1; k <= 10; ++k) E.MPCPTR.LCTITL(k).set("BENCHMARK LOAD CASE");
  return L;
}

void BM_StepListing(benchmark::State& state) {
  const int nsn = static_cast<int>(state.range(0));
  Listing& L = listing(nsn);
  EngineState& E = engineState();
  const IounitBlock& U = E.IOUNIT;
  const int modex = 2, lstop = kTrue, nbs = 0, nla = 0, nsf = 3, neq = 3 * nsn, nref = 1, nite = 0,
            kinit = 0, nstep = 1, kstep = 1, nwpr = 2, kstra = 1, ieig = 0, nlc = 1, incis = 0,
            idyn = 0, nptc = 0, nprv = 0, npra = 0, kmodel = 3, nsolve = 2, mode = 1,
            knotst = 0;
  const int idof[7] = {1, 2, 3, 0, 0, 0, 0};
  double rho = 1.0, detk = 0.0, time = 0.0, tprint = 0.0;
  for (auto _ : state) {
    // Each round writes over the previous listing, so the file does not grow with the iteration
    // count.
    unitio::unitRewind(U.IUOUT);
    STPOUT(L.indpp.data(), L.nodext.data(), L.id.data(), L.klt.data(), L.spring.data(),
           L.idset.data(), L.dircos.data(), L.dispi.data(), L.disp.data(), L.vel.data(),
           L.acc.data(), L.defini.data(), L.fint.data(), L.tcurve.data(), L.rots.data(),
           E.MPCPTR.LCTITL.data(), modex, lstop, nsn, nbs, nla, nsf, idof, U.IUOUT, U.IULO,
           U.IUPO, U.LINDPO, U.LINDLO, neq, detk, nref, nite, rho, kinit, nstep, kstep, tprint,
           nwpr, kstra, ieig, nlc, E.LODCTL.INDLO.data(), incis, idyn, time, nptc, nprv, npra,
           kmodel, nsolve, mode, knotst);
    // Flushed inside the timed loop, so buffered output counts towards the round that produced it.
    unitio::unitFlush(U.IUOUT);
  }
  // The rate is nodes times iterations over elapsed time: 10 rounds of 100000 nodes in 2 s give
  // 500000.
  state.counters["nodes/s"] =
      benchmark::Counter(static_cast<double>(nsn), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_StepListing)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

}  // namespace
