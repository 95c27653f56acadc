// One application of the serial single-precision preconditioner (SPAMGINTR) to the three
// components of elasticity boxes of about 125k and 517k equations, on one thread, each
// component on its hierarchy of cycle/bench/sparsehier.h. Counter per_equation: time per
// equation (flat when the application is linear in the system).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <random>
#include <vector>

#include "cycle/bench/sparsehier.h"
#include "cycle/tests/installhier.h"

namespace {

struct Installed {
  int cubes = 0, n = 0;
  amgtest::Components c;
  std::vector<double> r, w;
};

// The three hierarchies of one box in the library's arrays (one box at a time).
Installed& installed(int cubes) {
  static Installed now;
  if (now.cubes == cubes) return now;
  amg::amgContextReset();
  now = Installed();
  now.cubes = cubes;
  const testsupport::GridSystem& s = amgtest::elasticityBox(cubes);
  now.n = s.m.n;
  for (int k = 1; k <= 3; ++k) {
    std::vector<int> id;
    for (int i = 1; i <= s.m.n; ++i)
      if (s.iu[i - 1] == k) id.push_back(i);
    const amgtest::MadeHier& m = amgtest::madeHier(cubes, k);
    amgtest::TestHier<float> h = amgtest::packHier<float>(m.A, m.P, m.coarse);
    if (!amgtest::install(k, h, id, now.c)) std::abort();
  }
  std::mt19937 gen(2);
  std::uniform_real_distribution<double> val(-1.0, 1.0);
  now.r.resize(now.n);
  for (double& v : now.r) v = val(gen);
  return now;
}

void BM_SPAMGINTR(benchmark::State& st) {
  Installed& in = installed(int(st.range(0)));
  for (auto _ : st) {
    if (amgtest::apply(in.c, 3, in.n, in.r, in.w) != 0) std::abort();
    benchmark::ClobberMemory();
  }
  st.counters["equations"] = in.n;
  st.counters["per_equation"] =
      benchmark::Counter(double(in.n) * double(st.iterations()),
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

BENCHMARK(BM_SPAMGINTR)->Arg(34)->Arg(55)->Unit(benchmark::kMillisecond);

}  // namespace
