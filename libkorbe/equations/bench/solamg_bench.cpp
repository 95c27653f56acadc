// The engine's multigrid solve (NSOLVE 3: the library's AMG-CG with the single-precision
// hierarchy) on the linear-elastic boxes of 10-node tetrahedra of the type-33 benchmark
// (solext_bench.cpp; about 100 thousand, 300 thousand and a million nodes): the whole SOLAMG
// call, set-up plus iterations to the tolerance, on 1 and 8 threads. The library entry is
// wrapped: the solve runs once with the set-up kept (IPSETUP 1, the timed solve) and once more
// from the kept set-up (IPSETUP 3, untimed), so that the counters give the set-up's share
// (1 - restored / full), the complexity the library returns in REVLOPT and the iterations;
// cpu_s is the process CPU time of the timed solve. BM_SolamgTet10Serial is the same solve
// with a set-up that builds no parts, so that the library's serial preconditioner serves it
// (the program's call builds parts on every thread count, so that its results do not depend on
// it): one thread.
#include <benchmark/benchmark.h>

#include <chrono>
#include <ctime>
#include <vector>

#include "control/blocks.h"
#include "equations/solamg.h"
#include "equations/bench/tetboxes.h"
#include "krylov/acg.h"

namespace {

using tetboxes::model;
using tetboxes::nodesOf;

struct Seen {
  double full = 0.0, fullCpu = 0.0, restored = 0.0, revlopt = 0.0;
  int iterations = 0, error = 0;
} gSeen;

double now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// CPU time of the process (of all its threads): on one thread the figure that a loaded machine
// does not inflate.
double cpuNow() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return double(t.tv_sec) + 1e-9 * double(t.tv_nsec);
}

// The engine's call with the set-up kept, then the same solve from the kept set-up.
void timedEntry(double* A, double* X, double* B, const int* IA, int* JA, const int& N,
                const int& NNZ, int* IU, const int* NODENO, int& MAXITER, double& TOLRRSD,
                double& TOLRCHG, const int& ISOLVER, const int& ITERINF, const int& IDIFFP1,
                const int& IDIFFP2, double& REVLOPT, const int& NSYS, const int& IAMGPRE,
                int& IHALFMX, const int& NTHREAD, const int& /*IPSETUP*/, const int& ICNVTST,
                const int& ICNVCRT, int& IDERROR) {
  const std::vector<double> b(B, B + N);
  const int maxiter = MAXITER;
  const double tol = TOLRRSD, revl = REVLOPT;
  int keep = 1;
  double t0 = now();
  const double c0 = cpuNow();
  APAMG(A, X, B, IA, JA, N, NNZ, IU, NODENO, MAXITER, TOLRRSD, TOLRCHG, ISOLVER, ITERINF, IDIFFP1,
        IDIFFP2, REVLOPT, NSYS, IAMGPRE, IHALFMX, NTHREAD, keep, ICNVTST, ICNVCRT, IDERROR);
  gSeen.full = now() - t0;
  gSeen.fullCpu = cpuNow() - c0;
  gSeen.iterations = MAXITER;
  gSeen.revlopt = REVLOPT;
  gSeen.error = IDERROR;
  std::vector<double> x(static_cast<size_t>(N), 0.0), bb = b;
  int maxit = maxiter, err = 0;
  double tl = tol, chg = 0.0, rv = revl;
  keep = 3;
  t0 = now();
  APAMG(A, x.data(), bb.data(), IA, JA, N, NNZ, IU, NODENO, maxit, tl, chg, ISOLVER, ITERINF,
        IDIFFP1, IDIFFP2, rv, NSYS, IAMGPRE, IHALFMX, NTHREAD, keep, ICNVTST, ICNVCRT, err);
  gSeen.restored = now() - t0;
}

void solamgTet10(benchmark::State& st, int cubes, int threads) {
  const solvfix::System& m = model(cubes);
  const ApamgEntry before = solamgSetEntry(timedEntry);
  double full = 0.0, restored = 0.0, fullCpu = 0.0;
  for (auto _ : st) {
    solvfix::System s = m;
    std::vector<double> x(s.n);
    EngineState& E = engineState();
    E.SOLOPT.IAMGIN = -99;
    const int nsolve = 3, modex = 2, itopt = 1, kmodel = 3, nlc = 1, nnz = s.nnz();
    SOLAMG(nsolve, modex, itopt, kmodel, nlc, s.n, nnz, s.ia.data(), s.ja.data(), s.ak.data(),
           s.b.data(), x.data(), threads);
    benchmark::DoNotOptimize(x.data());
    full += gSeen.full;
    fullCpu += gSeen.fullCpu;
    restored += gSeen.restored;
    st.SetIterationTime(gSeen.full);
  }
  solamgSetEntry(before);
  st.counters["nodes"] = nodesOf(cubes);
  st.counters["equations"] = m.n;
  st.counters["iterations"] = gSeen.iterations;
  st.counters["revlopt"] = gSeen.revlopt;
  st.counters["error"] = gSeen.error;
  st.counters["setup_share"] = full > 0.0 ? 1.0 - restored / full : 0.0;
  st.counters["restored_s"] = restored / static_cast<double>(st.iterations());
  st.counters["cpu_s"] = fullCpu / static_cast<double>(st.iterations());
  st.counters["us/equation"] = 1e6 * full / (static_cast<double>(st.iterations()) * m.n);
}

void BM_SolamgTet10(benchmark::State& st) {
  solamgTet10(st, static_cast<int>(st.range(0)), static_cast<int>(st.range(1)));
}

void BM_SolamgTet10Serial(benchmark::State& st) {
  amg::AcgSeamsGuard<float> guard;
  guard.seams().setup = [](amg::AcgSetupStep<float>& s) {
    s.parts = false;
    amg::acgSetup<float>(s);
  };
  // Every application the serial preconditioner's: serial_form 1.
  bool serial = true;
  guard.seams().onPrecondition = [&serial](amg::AmgPrecForm form, double*, int) {
    serial = serial && form == amg::AmgPrecForm::kSingleSerial;
  };
  solamgTet10(st, static_cast<int>(st.range(0)), 1);
  st.counters["serial_form"] = serial ? 1 : 0;
}

BENCHMARK(BM_SolamgTet10)
    ->ArgsProduct({{23, 33}, {1, 8}})
    ->Unit(benchmark::kSecond)
    ->Iterations(1)
    ->UseManualTime();
// About 125 and 546 thousand equations on 1 to 8 threads.
BENCHMARK(BM_SolamgTet10)
    ->ArgsProduct({{17, 28}, {1, 2, 4, 8}})
    ->Unit(benchmark::kSecond)
    ->Iterations(1)
    ->UseManualTime();
BENCHMARK(BM_SolamgTet10)
    ->ArgsProduct({{50}, {1, 8}})
    ->Unit(benchmark::kSecond)
    ->Iterations(1)
    ->UseManualTime();

BENCHMARK(BM_SolamgTet10Serial)
    ->Arg(17)
    ->Arg(23)
    ->Arg(28)
    ->Arg(33)
    ->Arg(50)
    ->Unit(benchmark::kSecond)
    ->Iterations(1)
    ->UseManualTime();

}  // namespace
