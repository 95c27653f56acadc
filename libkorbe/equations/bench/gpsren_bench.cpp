// The node renumbering on a box of 4-node tetrahedra (40 x 40 x 40 cells, 68921 nodes) whose
// nodes are shuffled: bandwidth and profile mode, with the semi-bandwidth and profile before
// and after.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <numeric>
#include <random>
#include <vector>

#include "control/blocks.h"
#include "equations/gpsren.h"
#include "equations/tests/tetbox.h"

namespace {

struct Graph {
  int n = 0, mcon = 0;
  std::vector<int> table;  // n rows x mcon columns, column by column
};

const Graph& shuffledBox() {
  static const Graph g = [] {
    const tetbox::Mesh plain = tetbox::box(40, 40, 40, 4);
    std::vector<int> perm(static_cast<size_t>(plain.nsn));
    std::iota(perm.begin(), perm.end(), 1);
    std::mt19937 rng(2);
    std::shuffle(perm.begin(), perm.end(), rng);
    const auto nb = tetbox::neighbours(tetbox::relabel(plain, perm));
    Graph r;
    r.n = plain.nsn;
    for (const auto& row : nb) r.mcon = std::max(r.mcon, static_cast<int>(row.size()));
    r.table.assign(static_cast<size_t>(r.n) * r.mcon, 0);
    for (int i = 0; i < r.n; ++i)
      for (size_t k = 0; k < nb[i].size(); ++k) r.table[k * r.n + i] = nb[i][k];
    return r;
  }();
  return g;
}

// range(0): 1 bandwidth, 2 profile.
void BM_Gpsren(benchmark::State& st) {
  const Graph& g = shuffledBox();
  EngineState& E = engineState();
  std::vector<int> w(7 * static_cast<size_t>(g.n) + 1);
  for (auto _ : st) {
    E.RENCTL.MCON = g.mcon;
    E.RENCTL.IREDU = static_cast<int>(st.range(0));
    E.MODSIZ.NSF = 1;
    int* order = w.data();
    int* newnum = order + g.n;
    int* ndeg = newnum + g.n + 1;
    GPSREN(g.table.data(), order, newnum, ndeg, ndeg + g.n, ndeg + 2 * g.n, ndeg + 3 * g.n,
           ndeg + 4 * g.n, g.n);
  }
  st.counters["IBW1"] = E.RENCTL.IBW1;
  st.counters["IBW2"] = E.RENCTL.IBW2;
  st.counters["IPF1"] = E.RENCTL.IPF1;
  st.counters["IPF2"] = E.RENCTL.IPF2;
}
BENCHMARK(BM_Gpsren)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

}  // namespace
