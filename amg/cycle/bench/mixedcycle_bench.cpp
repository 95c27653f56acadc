// One application of the serial single-precision preconditioner on one-component 3-D Poisson
// (about 125k and 512k equations, one thread), in the double-finest form (level 1 the double
// matrix, IHALFMX 0) and in the block form (level 1 in float, IHALFMX 1), on the same
// hierarchy of cycle/bench/sparsehier.h. BM_SerialIterations1D runs a preconditioned conjugate-gradient
// solve to a relative residual of 2.5e-8 with each form and reports its iteration count.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <map>
#include <memory>
#include <random>
#include <vector>

#include "cycle/bench/sparsehier.h"
#include "cycle/tests/installhier.h"

namespace {

struct Installed {
  int edge = 0, form = -1, n = 0;
  testsupport::SparseRows m;
  amgtest::Components c;
  std::vector<double> r, w;
};

// form 0: double-finest, 1: block. One system and form at a time in the library's arrays.
Installed& installed(int edge, int form) {
  static Installed now;
  if (now.edge == edge && now.form == form) return now;
  amg::amgContextReset();
  now = Installed();
  now.edge = edge;
  now.form = form;
  now.m = testsupport::gridLaplacian(edge, edge, edge).m;
  now.n = now.m.n;
  static std::map<int, std::unique_ptr<amgtest::MadeHier>> made;
  if (!made[edge]) made[edge] = amgtest::makeHier(now.m);
  const amgtest::MadeHier& mh = *made[edge];
  amgtest::TestHier<float> h = amgtest::packHier<float>(mh.A, mh.P, mh.coarse);
  std::vector<int> id(size_t(now.n));
  for (int i = 1; i <= now.n; ++i) id[size_t(i - 1)] = i;
  if (form == 0 ? !amgtest::installMixed(h, now.m, now.c) : !amgtest::install(1, h, id, now.c))
    std::abort();
  std::mt19937 gen(2);
  std::uniform_real_distribution<double> val(-1.0, 1.0);
  now.r.resize(size_t(now.n));
  for (double& v : now.r) v = val(gen);
  return now;
}

int applyForm(Installed& in, const std::vector<double>& r, std::vector<double>& w) {
  return in.form == 0 ? amgtest::apply(in.c, 1, in.n, r, w, 0, 1, &in.m)
                      : amgtest::apply(in.c, 1, in.n, r, w, 1, 1);
}

void BM_SerialApply1D(benchmark::State& st) {
  Installed& in = installed(int(st.range(0)), int(st.range(1)));
  for (auto _ : st) {
    if (applyForm(in, in.r, in.w) != 0) std::abort();
    benchmark::ClobberMemory();
  }
  st.SetLabel(st.range(1) == 0 ? "double-finest" : "block");
  st.counters["equations"] = in.n;
  st.counters["levels"] = in.c.nlev[0];
}

double dot(const std::vector<double>& x, const std::vector<double>& y) {
  double s = 0;
  for (size_t i = 0; i < x.size(); ++i) s += x[i] * y[i];
  return s;
}

// Preconditioned conjugate gradients from zero for A x = r; the iterations to 2.5e-8.
int pcg(Installed& in) {
  const testsupport::SparseRows& m = in.m;
  const size_t n = size_t(in.n);
  std::vector<double> x(n, 0.0), res = in.r, z, p, q(n);
  const double b = std::sqrt(dot(res, res));
  if (applyForm(in, res, z) != 0) std::abort();
  p = z;
  double rz = dot(res, z);
  for (int it = 1; it <= 500; ++it) {
    q = testsupport::multiply(m, p);
    const double alpha = rz / dot(p, q);
    for (size_t i = 0; i < n; ++i) {
      x[i] += alpha * p[i];
      res[i] -= alpha * q[i];
    }
    if (std::sqrt(dot(res, res)) <= 2.5e-8 * b) return it;
    if (applyForm(in, res, z) != 0) std::abort();
    const double rz1 = dot(res, z);
    for (size_t i = 0; i < n; ++i) p[i] = z[i] + rz1 / rz * p[i];
    rz = rz1;
  }
  return -1;
}

void BM_SerialIterations1D(benchmark::State& st) {
  Installed& in = installed(int(st.range(0)), int(st.range(1)));
  int its = 0;
  for (auto _ : st) its = pcg(in);
  st.SetLabel(st.range(1) == 0 ? "double-finest" : "block");
  st.counters["iterations"] = its;
}

BENCHMARK(BM_SerialApply1D)
    ->ArgsProduct({{50, 80}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime();
BENCHMARK(BM_SerialIterations1D)->ArgsProduct({{50, 80}, {0, 1}})->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace
