// The multigrid preconditioners inside the whole AMG-CG solve through the entry (the library's
// set-up, engine settings, upper half, NSYS 3) on elasticity boxes of 4-node tetrahedra of
// 34^3 and 55^3 cubes (124 950 and 517 440 equations), on 1, 2, 4 and 8 threads:
//   family 0  single precision, block Jacobi (SPAMGINTRPDO, the system has parts)
//   family 1  double precision by the matrix check (modulus 1e11), block Jacobi (DPAMGINTRPDO)
//   family 2  double precision, symmetric block Gauss-Seidel (IAMGPRE 1)
// Counters: the solve (set-up plus iterations) in seconds, the iterations, and the mean time of
// one preconditioner application in ms, taken from the driver's seams as the time from the end
// of one iteration's product to the next direction: the application plus the residual update,
// the convergence test and two vector operations (a few per cent of it); apply_cpu_ms is the
// calling thread's CPU time of it (all of it on one thread). product_ms is the
// product with its dot product. Family 0 also runs from its kept set-up with the pause switched
// off (NTHXTR = 0 in the record): apply_m0_ms.
//
//   amg_bench --benchmark_filter=AcgApply
#include <benchmark/benchmark.h>

#include <chrono>
#include <ctime>
#include <map>
#include <memory>
#include <vector>

#include "amg/apamg.h"
#include "front/context.h"
#include "krylov/acg.h"
#include "testsupport/sparsegen.h"

namespace {

double now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// CPU time of the calling thread: on one thread the figure a loaded machine does not inflate.
double cpuNow() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) + 1e-9 * double(t.tv_nsec);
}

struct Box {
  testsupport::SparseRows m;  // upper half
  std::vector<int> iu, node;
};

const Box& box(int cubes, double e) {
  static std::map<std::pair<int, double>, std::unique_ptr<Box>> cache;
  auto& p = cache[{cubes, e}];
  if (!p) {
    const testsupport::GridSystem s = testsupport::boxElasticity(cubes, cubes, cubes, 1.0, e);
    p = std::make_unique<Box>();
    p->m = testsupport::upperHalf(s.m);
    p->iu = s.iu;
    p->node = s.node;
  }
  return *p;
}

// The intervals of the iterations, from the seams of family T.
template <class T>
struct Intervals {
  double lastSigma = 0.0, lastDirection = 0.0, apply = 0.0, product = 0.0;
  double lastSigmaCpu = 0.0, applyCpu = 0.0;
  int applies = 0, products = 0;
  amg::AcgSeamsGuard<T> guard;
  Intervals() {
    guard.seams().onDirection = [this](int iter, int, int, bool) {
      const double t = now(), c = cpuNow();
      if (iter >= 2) {
        apply += t - lastSigma;
        applyCpu += c - lastSigmaCpu;
        ++applies;
      }
      lastDirection = t;
    };
    guard.seams().onSigma = [this](int, double&) {
      lastSigma = now();
      lastSigmaCpu = cpuNow();
      product += lastSigma - lastDirection;
      ++products;
    };
  }
  double applyMs() const { return applies > 0 ? 1e3 * apply / applies : 0.0; }
  double applyCpuMs() const { return applies > 0 ? 1e3 * applyCpu / applies : 0.0; }
  double productMs() const { return products > 0 ? 1e3 * product / products : 0.0; }
};

struct Solve {
  double seconds = 0.0;
  int iterations = 0, error = 0;
};

// One solve of the box; ipsetup as the entry takes it.
Solve solve(const Box& b, int iamgpre, int threads, int ipsetup) {
  testsupport::SparseRows m = b.m;
  std::vector<int> iu = b.iu, node = b.node;
  std::vector<double> x(static_cast<size_t>(m.n), 0.0), rhs(static_cast<size_t>(m.n), 1.0);
  int n = m.n, nnz = m.nnz(), maxiter = 1000000, isolver = 3, iterinf = -99, idiffp1 = 35,
      idiffp2 = 1, nsys = 3, ihalfmx = 1, icnvtst = 0, icnvcrt = 0, error = 0;
  double tol = 2.5000000292152436e-08, chg = 0.0, revlopt = 2.200000047683716;
  const double t0 = now();
  APAMG(m.a.data(), x.data(), rhs.data(), m.ia.data(), m.ja.data(), n, nnz, iu.data(),
        node.data(), maxiter, tol, chg, isolver, iterinf, idiffp1, idiffp2, revlopt, nsys, iamgpre,
        ihalfmx, threads, ipsetup, icnvtst, icnvcrt, error);
  return {now() - t0, maxiter, error};
}

template <class T>
void run(benchmark::State& st, const Box& b, int iamgpre, int threads) {
  double applyMs = 0.0, productMs = 0.0, applyM0 = 0.0, applyCpuMs = 0.0;
  Solve s;
  for (auto _ : st) {
    amg::amgContextReset();
    {
      Intervals<T> t;
      s = solve(b, iamgpre, threads, std::is_same_v<T, float> ? 1 : 0);
      applyMs = t.applyMs();
      applyCpuMs = t.applyCpuMs();
      productMs = t.productMs();
    }
    if constexpr (std::is_same_v<T, float>) {
      amg::AmgContext& C = amg::amgContext();
      if (C.AMGSAVSET.INTSET.allocated()) {
        C.AMGSAVSET.INTSET(55) = 0;  // NTHXTR: no pause
        Intervals<T> t;
        solve(b, iamgpre, threads, 3);
        applyM0 = t.applyMs();
      }
    }
    st.SetIterationTime(s.seconds);
  }
  st.counters["equations"] = b.m.n;
  st.counters["iterations"] = s.iterations;
  st.counters["error"] = s.error;
  st.counters["apply_ms"] = applyMs;
  st.counters["apply_cpu_ms"] = applyCpuMs;
  st.counters["product_ms"] = productMs;
  if (std::is_same_v<T, float>) st.counters["apply_m0_ms"] = applyM0;
}

void AcgApply(benchmark::State& st) {
  const int cubes = static_cast<int>(st.range(0)), family = static_cast<int>(st.range(1)),
            threads = static_cast<int>(st.range(2));
  if (family == 0) run<float>(st, box(cubes, 1.0), 0, threads);
  if (family == 1) run<double>(st, box(cubes, 1e11), 0, threads);
  if (family == 2) run<double>(st, box(cubes, 1.0), 1, threads);
}
BENCHMARK(AcgApply)
    ->ArgsProduct({{34, 55}, {0, 1, 2}, {1, 2, 4, 8}})
    ->Unit(benchmark::kSecond)
    ->Iterations(1)
    ->UseManualTime();

}  // namespace
