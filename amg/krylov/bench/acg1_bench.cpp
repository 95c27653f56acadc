// One-component 3-D Poisson (edge^3 equations) through the entry's AMG-CG with the single-
// precision hierarchy, in its two one-component forms: form 0 the block form (upper-half
// storage, the parallel applier's float mode), form 1 the double-finest form (full storage, the
// driver asked for it: the mixed mode); both with parts. The solve keeps its set-up; the
// benchmark then times one application of the one-component parallel applier on that
// hierarchy as the driver makes it, on 1, 2, 4 and 8 threads. Counters: the solve's
// iterations (2.5e-8), its set-up time, the threads, the time per level-1 entry.
//
//   amg_bench --benchmark_filter=AmgCgOneComponent
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "amg/apamg.h"
#include "cycle/papply1d.h"
#include "front/release.h"
#include "front/savset.h"
#include "krylov/acg.h"
#include "krylov/drivers.h"
#include "krylov/tests/level1d.h"
#include "setup/setupamg.h"
#include "testsupport/sparsegen.h"

namespace {

// A kept set-up of one system in one form, with the words the driver hands the applier.
struct Kept {
  int edge = 0, form = -1;
  testsupport::SparseRows m;
  std::vector<double> b, z;
  amg::AmgSetupWords W;
  int iterations = 0, ihalfmx = 0, ihierbk = 0, entries = 0;
  int itrans = 0, nparmin = 0, nbndser = 0, nrstmin = 0;  // the driver's words
  double setupMs = 0;
};

Kept& keptOf(int edge, int form) {
  static std::unique_ptr<Kept> k;
  if (k && k->edge == edge && k->form == form) return *k;
  // The kept set-up of the last system goes (the last one stays until the program ends).
  amg::releaseAmgRecord();
  amg::SFREEALL();
  k.reset();
  k = std::make_unique<Kept>();
  k->edge = edge;
  k->form = form;
  const testsupport::SparseRows full = testsupport::gridLaplacian(edge, edge, edge).m;
  k->m = form == 0 ? testsupport::upperHalf(full) : full;
  k->entries = full.nnz();
  k->ihalfmx = form == 0 ? 1 : 0;
  k->ihierbk = form;
  const int n = k->m.n, nnz = k->m.nnz(), isolver = 3, iterinf = -99, idiffp1 = 35, idiffp2 = 1;
  const int nsys = 1, iamgpre = 0, threads = 1, ipsetup = 1, icnvtst = 0, icnvcrt = 0;
  std::vector<int> iu(static_cast<size_t>(n), 1), node(static_cast<size_t>(n));
  for (int i = 1; i <= n; ++i) node[size_t(i - 1)] = i;
  k->b.assign(size_t(n), 1.0);
  k->z.assign(size_t(n), 0.0);
  std::vector<double> x(size_t(n), 0.0);
  amg::DriverGuard drivers;
  if (form == 1) drivers.drivers().ACG_SGLBK = amgtest::acgSglbkLevel1D;
  amg::AcgSeamsGuard<float> seams;
  Kept* kept = k.get();
  seams.seams().setup = [kept](amg::AcgSetupStep<float>& s) {
    amg::acgSetup<float>(s);
    kept->W = *s.W;
    kept->itrans = s.a->IDFCLS;
    kept->nparmin = s.a->NROWPAR1;
    kept->nbndser = s.a->NROWPAR2;
    kept->nrstmin = s.a->NROWPAR3;
    const amg::SetupTimes& t = amg::lastSetupTimes();
    kept->setupMs = 1000.0 * (t.level1 + t.region + t.split + t.tail);
  };
  double tol = 2.5e-8, tolchg = 0, revlopt = 2.2;
  int maxiter = 100000, ihalfmx = k->ihalfmx, status = 0;
  APAMG(k->m.a.data(), x.data(), k->b.data(), k->m.ia.data(), k->m.ja.data(), n, nnz, iu.data(),
        node.data(), maxiter, tol, tolchg, isolver, iterinf, idiffp1, idiffp2, revlopt, nsys,
        iamgpre, ihalfmx, threads, ipsetup, icnvtst, icnvcrt, status);
  k->iterations = status <= 0 ? maxiter : -1;
  return *k;
}

void AmgCgOneComponent(benchmark::State& state) {
  const int edge = static_cast<int>(state.range(0));
  const int form = static_cast<int>(state.range(1));
  const int threads = static_cast<int>(state.range(2));
  Kept& k = keptOf(edge, form);
  if (k.iterations < 0 || k.W.NPART < 2) {
    state.SkipWithError("the solve failed or built no parts");
    return;
  }
  int status = 0;
  amg::Apply1dpArgs p = amg::component1ApplyArgs();
  p.A = k.m.a.data();
  p.IA = k.m.ia.data();
  p.JA = k.m.ja.data();
  p.X = k.z.data();
  p.B = k.b.data();
  p.NROW1 = k.W.NEQ[0];
  p.KSTAT = k.W.ISTUP[0];
  p.LUFLAG = k.W.LUFLAG[0];
  p.NLEV = k.W.NLEV[0];
  p.MAPOFF = k.W.IMAPOFF[0];
  p.IHALFMX = k.ihalfmx;
  p.I1DFORM = k.ihierbk;
  p.NSYS = 1;
  p.ITRANS = k.itrans;
  p.NTHREAD = threads;
  p.NPART = k.W.NPLEV;
  p.NLVPT = k.W.LVPART;
  p.NPARMIN = k.nparmin;
  p.NBNDSER = k.nbndser;
  p.NRSTMIN = k.nrstmin;
  p.ITERINF = -99;
  p.IDERROR = &status;
  for (auto _ : state) {
    amg::SPAMGINTR1DP(p);
    benchmark::DoNotOptimize(k.z.data());
  }
  if (status > 0) state.SkipWithError("the application failed");
  state.counters["iterations"] = k.iterations;
  state.counters["setup_ms"] = k.setupMs;
  state.counters["threads"] = threads;
  state.counters["N"] = k.m.n;
  state.counters["ns_per_entry"] = benchmark::Counter(
      double(k.entries) * 1e-9,
      benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

}  // namespace

BENCHMARK(AmgCgOneComponent)
    ->ArgsProduct({{50, 80}, {0, 1}, {1, 2, 4, 8}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
