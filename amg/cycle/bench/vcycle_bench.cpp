// One serial V-cycle (SSOL_AMG, DSOL_AMG) on component 1 of elasticity boxes of about 125k
// and 517k equations, on one thread, with the level-1 sweeps and the coarsest-level solve
// timed alone for their shares. The hierarchy: cycle/bench/sparsehier.h, the coarsest level
// factorised. Counter complexity: entries of all levels over those of level 1.
// Counter per_entry: time per level-1 entry (flat when the cycle is linear in the hierarchy).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <memory>
#include <random>
#include <type_traits>
#include <vector>

#include "cycle/bench/sparsehier.h"
#include "cycle/vcycle.h"
#include "front/context.h"
#include "setup/coarselu.h"
#include "testsupport/sparsegen.h"

namespace {

// A packed hierarchy in precision T, with its level-1 right-hand side and the figures the counters
// report. Its arrays count from 1, hence the data() + 1 in the library calls below.
template <class T>
struct Bench {
  amgtest::TestHier<T> h;
  int k = 0;  // the component whose factor arrays hold the coarsest level
  double entries = 0, complexity = 0;
};

// Builds the hierarchy at the first request for a size and keeps it in a static map for each
// precision, since the benchmark library may call a benchmark function several times while it
// settles the iteration count. Later calls get the same object, so code that alters one of its
// arrays must put it back.
template <class T>
Bench<T>& bench(int cubes) {
  static std::map<int, std::unique_ptr<Bench<T>>> all;
  std::unique_ptr<Bench<T>>& b = all[cubes];
  if (!b) {
    b = std::make_unique<Bench<T>>();
    const amgtest::MadeHier& m = amgtest::madeHier(cubes, 1);
    b->h = amgtest::packHier<T>(m.A, m.P, m.coarse);
    amgtest::TestHier<T>& h = b->h;
    // The factors live in the shared context under a component index, so each pair of precision
    // and size needs its own: with 34 cubes float takes 1 and double 2, with 55 cubes float takes
    // 3 and double 4. Another size would share an index with one of these and replace factors that
    // a cached Bench still needs.
    b->k = (std::is_same_v<T, float> ? 1 : 2) + (cubes > 40 ? 2 : 0);
    int izpiv = 0, iderror = 0;
    const int istup = 0, iterinf = 0;
    if constexpr (std::is_same_v<T, float>)
      amg::SCMLUDECOMP(h.a.data() + 1, h.ia.data() + 1, h.ja.data() + 1, h.imna0.data() + 1,
                       h.imxa0.data() + 1, istup, h.nlev, b->k, izpiv, iterinf, iderror);
    else
      amg::DCMLUDECOMP(h.a.data() + 1, h.ia.data() + 1, h.ja.data() + 1, h.imna0.data() + 1,
                       h.imxa0.data() + 1, istup, h.nlev, b->k, izpiv, iterinf, iderror);
    // Without usable factors the coarsest solve would make the timings meaningless, so the run
    // ends here.
    if (izpiv != 0 || iderror != 0) std::abort();
    // The fixed seed repeats the same right-hand side, and float gets the rounded values of the
    // double draw.
    std::mt19937 gen(1);
    std::uniform_real_distribution<double> val(-1.0, 1.0);
    for (int i = 1; i <= h.n(1); ++i) h.rhs[i] = T(val(gen));
    // Row starts count from 1, so the slot after the last level-1 row is one more than the entry
    // count: rows of 3 and 2 entries start at 1 and 4, the next slot holds 6, and 6 - 1 = 5.
    b->entries = h.ia[h.imxa0[1] + 1] - 1;
    // Element 0 of m.A is an empty placeholder and adds nothing. Levels of 1000, 300 and 50
    // entries give 1350 / 1000 = 1.35.
    double all = 0;
    for (const amgtest::SparseLevel& l : m.A)
      for (const auto& row : l) all += double(row.size());
    b->complexity = all / b->entries;
  }
  return *b;
}

// Relies on the factors that bench() stored under index k; a context reset in between would lose
// them, because the cached Bench is not built again. The float routine takes two arguments more
// than the double one, unread and iterinf.
template <class T>
void cycle(Bench<T>& b) {
  amgtest::TestHier<T>& h = b.h;
  amg::AmgLuFacGroup& lu = amg::amgContext().AMGLUFAC;
  const int k = b.k, luflag = 2, nsys = 1, itrmod = 0, iamgpre = 0, unread = 0, iterinf = 0;
  int status = 0;
  if constexpr (std::is_same_v<T, float>)
    amg::SSOL_AMG(h.a.data() + 1, h.ia.data() + 1, h.ja.data() + 1, h.uval.data() + 1,
                  h.rhs.data() + 1, h.iwf.data() + 1, luflag, h.lend.data() + 1, h.nlev, nsys,
                  unread, itrmod, h.imna0.data() + 1, h.imxa0.data() + 1, h.imnaw.data() + 1,
                  h.imxaw.data() + 1, h.imapoff, iamgpre, lu.AU(k).data(), lu.AL(k).data(),
                  lu.IAU(k).data(), lu.JAU(k).data(), lu.IAL(k).data(), lu.JAL(k).data(),
                  lu.IPVT(k).data(), iterinf, status);
  else
    amg::DSOL_AMG(h.a.data() + 1, h.ia.data() + 1, h.ja.data() + 1, h.uval.data() + 1,
                  h.rhs.data() + 1, h.iwf.data() + 1, luflag, h.lend.data() + 1, h.nlev, nsys,
                  itrmod, h.imna0.data() + 1, h.imxa0.data() + 1, h.imnaw.data() + 1,
                  h.imxaw.data() + 1, h.imapoff, iamgpre, lu.AU(k).data(), lu.AL(k).data(),
                  lu.IAU(k).data(), lu.JAU(k).data(), lu.IAL(k).data(), lu.JAL(k).data(),
                  lu.IPVT(k).data(), status);
}

template <class T>
void counters(benchmark::State& st, const Bench<T>& b) {
  st.counters["levels"] = b.h.nlev;
  st.counters["level1_entries"] = b.entries;
  st.counters["coarsest_rows"] = b.h.n(b.h.nlev);
  st.counters["complexity"] = b.complexity;
  // The inverted rate is seconds per entry: 2 s for 100 iterations over 1,000,000 entries gives
  // 2e-8.
  st.counters["per_entry"] =
      benchmark::Counter(b.entries * double(st.iterations()),
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

template <class T>
void BM_Cycle(benchmark::State& st) {
  Bench<T>& b = bench<T>(int(st.range(0)));
  for (auto _ : st) {
    cycle(b);
    benchmark::ClobberMemory();
  }
  counters(st, b);
}

// The forward and the backward sweep of level 1, its slot patched as in the cycle.
template <class T>
void BM_Level1Sweeps(benchmark::State& st) {
  Bench<T>& b = bench<T>(int(st.range(0)));
  amgtest::TestHier<T>& h = b.h;
  const int l = 1, s1 = h.ia[h.imxa0[1] + 1];
  // This slot closes the last row of level 1. The minimum can only lower it: with s1 = 101 and 95
  // in iwf the row ends before entry 95, with 120 in iwf it stays at 101.
  h.ia[h.imxa0[1] + 1] = std::min(s1, h.iwf[h.imnaw[1]]);
  for (auto _ : st) {
    if constexpr (std::is_same_v<T, float>) {
      amg::SGSFWLV(l, h.a.data() + 1, h.uval.data() + 1, h.rhs.data() + 1, h.ia.data() + 1,
                   h.ja.data() + 1, h.imna0.data() + 1, h.imxa0.data() + 1);
      amg::SGSBWLV(l, h.a.data() + 1, h.uval.data() + 1, h.rhs.data() + 1, h.ia.data() + 1,
                   h.ja.data() + 1, h.imna0.data() + 1, h.imxa0.data() + 1);
    } else {
      amg::DGSFWLV(l, h.a.data() + 1, h.uval.data() + 1, h.rhs.data() + 1, h.ia.data() + 1,
                   h.ja.data() + 1, h.imna0.data() + 1, h.imxa0.data() + 1);
      amg::DGSBWLV(l, h.a.data() + 1, h.uval.data() + 1, h.rhs.data() + 1, h.ia.data() + 1,
                   h.ja.data() + 1, h.imna0.data() + 1, h.imxa0.data() + 1);
    }
    benchmark::ClobberMemory();
  }
  // The hierarchy is cached and shared with the other benchmarks, so the slot gets its saved value
  // back.
  h.ia[h.imxa0[1] + 1] = s1;
  counters(st, b);
}

// Runs the coarsest solve with the same factors and luflag as the cycle. Its per_entry is also
// divided by the level-1 entries, so it compares directly with that of BM_Cycle.
template <class T>
void BM_Coarsest(benchmark::State& st) {
  Bench<T>& b = bench<T>(int(st.range(0)));
  amgtest::TestHier<T>& h = b.h;
  amg::AmgLuFacGroup& lu = amg::amgContext().AMGLUFAC;
  const int k = b.k, luflag = 2, iterinf = 0, L = h.nlev;
  int status = 0;
  for (auto _ : st) {
    if constexpr (std::is_same_v<T, float>)
      amg::SCRSSOLVE(L, h.a.data() + 1, h.uval.data() + 1, h.rhs.data() + 1, h.ia.data() + 1,
                     h.ja.data() + 1, h.imna0.data() + 1, h.imxa0.data() + 1, luflag,
                     lu.AU(k).data(), lu.AL(k).data(), lu.IAU(k).data(), lu.JAU(k).data(),
                     lu.IAL(k).data(), lu.JAL(k).data(), lu.IPVT(k).data(), iterinf, status);
    else
      amg::DCRSSOLVE(L, h.a.data() + 1, h.uval.data() + 1, h.rhs.data() + 1, h.ia.data() + 1,
                     h.ja.data() + 1, h.imna0.data() + 1, h.imxa0.data() + 1, luflag,
                     lu.AU(k).data(), lu.AL(k).data(), lu.IAU(k).data(), lu.JAU(k).data(),
                     lu.IAL(k).data(), lu.JAL(k).data(), lu.IPVT(k).data(), status);
    benchmark::ClobberMemory();
  }
  counters(st, b);
}

BENCHMARK(BM_Cycle<float>)->Arg(34)->Arg(55)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Cycle<double>)->Arg(34)->Arg(55)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Level1Sweeps<float>)->Arg(34)->Arg(55)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Level1Sweeps<double>)->Arg(34)->Arg(55)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Coarsest<float>)->Arg(34)->Arg(55)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Coarsest<double>)->Arg(34)->Arg(55)->Unit(benchmark::kMillisecond);

}  // namespace
