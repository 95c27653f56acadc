// The partitions of the boundary points of the smoother levels (CRSGPGSLDB) on a synthetic
// hierarchy of three components of side^3 fine rows (LVCC (3,4,5,6,7)), its row lists from
// COARSEGP by inheritance into 8 parts, the engine's threshold of 3000 boundary points:
//
//   Crsgpgsldb/side           the whole call (partitions, marking, extended lists)
//   BoundaryKmetbk/side/m     one KMETBK of level m (0 the fine level) of component 1; the
//                             counters give its boundary points and, after a whole call, the
//                             share of them left in the remainder
//
//   amg_bench --benchmark_filter='Crsgpgsldb|BoundaryKmetbk'
#include <benchmark/benchmark.h>

#include <map>
#include <memory>
#include <vector>

#include "front/context.h"
#include "partitions/coarsegp.h"
#include "partitions/extbound.h"
#include "partitions/graph.h"
#include "partitions/storage.h"
#include "partitions/tests/hierfix.h"

namespace {

constexpr int kParts = 8;
constexpr int kLimit = 3000;
const std::array<int, 5> kLvcc = {3, 4, 5, 6, 7};

size_t ix(int oneBased) { return static_cast<size_t>(oneBased) - 1; }

struct Setup {
  explicit Setup(int side)
      : s(amgtest::buildSystem({{side, side, side}, {side, side, side}, {side, side, side}}, 7,
                               kParts)) {
    amgtest::listByInheritance(s, kLvcc, kParts, kLimit);
    for (int k = 1; k <= 3; ++k) bm.push_back(amgtest::boundaryMatrix(s.comp.at(ix(k)), k, 7));
  }
  amg::BoundaryComponents components() {
    amg::BoundaryComponents B;
    for (int k = 1; k <= 3; ++k) {
      amgtest::BoundaryMatrix& m = bm.at(ix(k));
      B(k).IA = amg::BoundedView<const int>(m.IA.data());
      B(k).JA = amg::BoundedView<const int>(m.JA.data());
      B(k).NBPL = m.NBPL.data();
    }
    return B;
  }
  amg::BoundaryControls controls() {
    amg::BoundaryControls C;
    C.NSYS = 3;
    C.LVCC = kLvcc.data();
    C.LVMAX = 7;
    C.NTHMRK = 3;
    C.NP = kParts;
    C.NTHREAD = 8;
    C.NTHBK = nthbk.data();
    C.IHALFMX = 1;
    C.NBPLIM = kLimit;
    C.IOPT = iopt.data();
    for (int k = 1; k <= 5; ++k) C.NSLC.at(ix(k)) = nslc.at(ix(k)).data();
    return C;
  }
  amgtest::SynthSystem s;
  std::vector<amgtest::BoundaryMatrix> bm;
  std::array<std::array<int, 6>, 5> nslc{};
  std::array<int, 5> iopt{};
  std::array<int, 6> nthbk{};
};

Setup& setup(int side) {
  static std::map<int, std::unique_ptr<Setup>> cache;
  auto& p = cache[side];
  if (!p) p = std::make_unique<Setup>(side);
  return *p;
}

void Crsgpgsldb(benchmark::State& state) {
  Setup& S = setup(static_cast<int>(state.range(0)));
  int err = 0;
  for (auto _ : state) {
    amg::CRSGPGSLDB(S.controls(), S.components(), err);
    benchmark::DoNotOptimize(amg::amgContext().AMGPARTN.NMAXL(1));
  }
  int partitioned = 0;
  for (const auto& m : S.bm)
    for (int L : {1, 3, 4, 5, 6, 7}) partitioned += m.NBPL.at(ix(L + 1)) - m.NBPL.at(ix(L)) > kLimit;
  state.counters["levels"] = partitioned;
}
BENCHMARK(Crsgpgsldb)->Arg(100)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

void BoundaryKmetbk(benchmark::State& state) {
  Setup& S = setup(static_cast<int>(state.range(0)));
  const int m = static_cast<int>(state.range(1));
  const amgtest::BoundaryMatrix& B = S.bm.at(0);
  const int L = m == 0 ? 1 : kLvcc.at(ix(m));
  const int f = B.NBPL.at(ix(L)), n = B.NBPL.at(ix(L + 1)) - f;
  state.counters["points"] = n;
  if (n <= kLimit) {
    for (auto _ : state) {
    }
    return;
  }
  std::vector<int> part(ix(n + 1));
  const int e0 = B.IA.at(ix(f));
  for (auto _ : state) {
    int mem = 0, err = 0;
    amg::KMETBK(n, f, e0, &B.IA.at(ix(f)), &B.JA.at(ix(e0)), B.IA.at(ix(f + n)) - e0, part.data(),
                kParts, 8, mem, 0, err, S.iopt.data());
    benchmark::DoNotOptimize(part.data());
  }
  // The remainder of the level after a whole call: marked points over boundary points.
  int err = 0;
  amg::CRSGPGSLDB(S.controls(), S.components(), err);
  const amg::AmgPartnGroup& P = amg::amgContext().AMGPARTN;
  state.counters["remainder"] =
      static_cast<double>(P.NBPXL(1)(L + 1) - P.NBPXL(1)(L)) / static_cast<double>(n);
}
BENCHMARK(BoundaryKmetbk)
    ->ArgsProduct({{100}, {0, 1, 2, 3, 4, 5}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);

}  // namespace
