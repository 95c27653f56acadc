// One application of the one-component partition-parallel preconditioner (SPAMGINTR1DP) on 3-D
// Poisson of about 125k and 512k equations, in the float mode (level 1 in float, the block
// hierarchy) and the mixed mode (level 1 the double matrix), 16 parts cut by the library's
// partitioner adapter, the front end's thresholds for one component (10000 each), at 1, 2, 4
// and 8 threads. Counters: ns per level-1 entry, KPAR. BM_ParallelIterations1D: a preconditioned
// conjugate-gradient solve to 2.5e-8 with each mode at 4 threads, its iteration count.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <map>
#include <memory>
#include <vector>

#include "cycle/papply1d.h"
#include "cycle/solamgp.h"
#include "front/context.h"
// The hierarchy builder of the tests (its definitions are compiled into this binary by
// solamgp_bench.cpp).
#include "cycle/tests/mixedrun.h"

namespace {

constexpr int kLimit = 10000;

const cyctest::Hier& hier(int edge) {
  static std::map<int, std::unique_ptr<cyctest::Hier>> cache;
  auto& h = cache[edge];
  if (!h) {
    const cyctest::HierOptions o = cyctest::benchHierOptions();
    h = std::make_unique<cyctest::Hier>(
        cyctest::buildHier(testsupport::gridLaplacian(edge, edge, edge).m, o));
  }
  return *h;
}

// Both layouts of one hierarchy and the record of one application in a mode.
struct Run {
  const cyctest::Hier& h;
  cyctest::HierRun<float> block;
  cyctest::MixedRun mixed;
  std::vector<double> b, x;
  explicit Run(const cyctest::Hier& hh)
      : h(hh), block(hh), mixed(hh), b(cyctest::randomVector(hh.n[1], 1)), x(hh.n[1], 0.0) {
    if (!mixed.workVector()) std::abort();
  }
  amg::Apply1dpArgs args(bool mixedMode, int threads, const double* B, double* X) {
    amg::Apply1dpArgs a = mixed.args(X, B, threads);
    a.NPARMIN = a.NBNDSER = a.NRSTMIN = kLimit;
    if (!mixedMode) {
      a.IHALFMX = 1;
      a.LEVEL1D = 0;
      a.A1 = block.A.data();
      a.RHS1 = block.RHS.data();
      a.UVAL1 = block.UVAL.data();
      a.IA1 = block.IA.data();
      a.JA1 = h.JA.data();
      a.LEND1 = h.LEND.data();
      a.ADLBK1 = block.ADLBK.data();
      a.IADLBK1 = h.IADLBK.data();
      a.JADLBK1 = h.JADLBK.data();
      a.ARC1 = block.ARC.data();
    }
    return a;
  }
};

Run& run(int edge) {
  static std::map<int, std::unique_ptr<Run>> cache;
  auto& r = cache[edge];
  if (!r) r = std::make_unique<Run>(hier(edge));
  return *r;
}

void BM_ParallelApply1D(benchmark::State& st) {
  Run& r = run(int(st.range(0)));
  const bool mixedMode = st.range(1) == 1;
  const amg::Apply1dpArgs a = r.args(mixedMode, int(st.range(2)), r.b.data(), r.x.data());
  for (auto _ : st) {
    amg::SPAMGINTR1DP(a);
    if (*a.IDERROR != 0) std::abort();
    benchmark::DoNotOptimize(r.x.data());
  }
  const cyctest::Hier& h = r.h;
  const double entries = h.IA[size_t(h.n[1])] - h.IA[0];
  st.SetLabel(mixedMode ? "mixed" : "float");
  st.counters["KPAR"] = amg::PARLEVEL(h.IMNA0.data(), h.IMXA0.data(), h.NLEV, h.NLVPT, kLimit);
  st.counters["ns_per_entry"] =
      benchmark::Counter(entries * 1e-9, benchmark::Counter::kIsIterationInvariantRate |
                                             benchmark::Counter::kInvert);
}

double dot(const std::vector<double>& p, const std::vector<double>& q) {
  double s = 0;
  for (size_t i = 0; i < p.size(); ++i) s += p[i] * q[i];
  return s;
}

// y := A x with level 1 of the mixed layout (the double matrix).
void multiply(const cyctest::MixedRun& m, const std::vector<double>& x, std::vector<double>& y) {
  for (int i = 1; i <= m.n1; ++i) {
    double s = 0;
    for (int p = m.IA[size_t(i - 1)]; p < m.IA[size_t(i)]; ++p)
      s += m.A[size_t(p - 1)] * x[size_t(m.JA[size_t(p - 1)] - 1)];
    y[size_t(i - 1)] = s;
  }
}

void BM_ParallelIterations1D(benchmark::State& st) {
  Run& r = run(int(st.range(0)));
  const bool mixedMode = st.range(1) == 1;
  const size_t n = r.b.size();
  int its = -1;
  for (auto _ : st) {
    std::vector<double> x(n, 0.0), res = r.b, z(n), p, q(n);
    const auto precondition = [&] {
      const amg::Apply1dpArgs a = r.args(mixedMode, 4, res.data(), z.data());
      amg::SPAMGINTR1DP(a);
    };
    const double bn = std::sqrt(dot(res, res));
    precondition();
    p = z;
    double rz = dot(res, z);
    for (int it = 1; it <= 500; ++it) {
      multiply(r.mixed, p, q);
      const double alpha = rz / dot(p, q);
      for (size_t i = 0; i < n; ++i) {
        x[i] += alpha * p[i];
        res[i] -= alpha * q[i];
      }
      if (std::sqrt(dot(res, res)) <= 2.5e-8 * bn) {
        its = it;
        break;
      }
      precondition();
      const double rz1 = dot(res, z);
      for (size_t i = 0; i < n; ++i) p[i] = z[i] + rz1 / rz * p[i];
      rz = rz1;
    }
  }
  st.SetLabel(mixedMode ? "mixed" : "float");
  st.counters["iterations"] = its;
}

BENCHMARK(BM_ParallelApply1D)
    ->ArgsProduct({{50, 80}, {0, 1}, {1, 2, 4, 8}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_ParallelIterations1D)->ArgsProduct({{50, 80}, {0, 1}})->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace
