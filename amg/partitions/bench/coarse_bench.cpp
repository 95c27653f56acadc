// The marking of the coarse levels and the row lists of every component, on a synthetic
// hierarchy of three components (a grid of side^3 fine rows each, every-other-point coarsening,
// LVCC (3,4,5,6,7)) cut into 8 parts with the engine's threshold of 3000 rows:
//
//   CoarseMarking/side/team   the parallel marking of the 15 coarse levels
//   CoarseLists/side          ANBPIDBPDRV: the fine marking and the lists of all levels
//   FineMarking/side          the serial part of the lists: the three fine-level markings
//
//   amg_bench --benchmark_filter=Coarse\|FineMarking
#include <benchmark/benchmark.h>

#include "front/context.h"
#include "partitions/bplists.h"
#include "partitions/coarsegp.h"
#include "partitions/marking.h"
#include "partitions/storage.h"
#include "partitions/tests/hierfix.h"

namespace {

constexpr int kParts = 8;
constexpr int kLimit = 3000;
const std::array<int, 5> kLvcc = {3, 4, 5, 6, 7};

struct Bench {
  explicit Bench(int side)
      : s(amgtest::buildSystem({{side, side, side}, {side, side, side}, {side, side, side}}, 7,
                               kParts)) {
    H = s.views();
    iopt.fill(0);
    C.NSYS = 3;
    C.LVCC = kLvcc.data();
    C.NLEV = 7;
    C.NPGP = C.NP = kParts;
    C.NTHREAD = 8;
    C.IOPT = iopt.data();
    C.NROWLIM = kLimit;
    for (int k = 1; k <= 5; ++k) C.NSLC.at(static_cast<size_t>(k) - 1) = nslc.at(static_cast<size_t>(k) - 1).data();
    for (int b = 1; b <= 3; ++b)
      for (int k = 1; k <= 5; ++k) {
        const int rows = s.comp.at(static_cast<size_t>(b) - 1).rows(kLvcc.at(static_cast<size_t>(k) - 1));
        nslc.at(static_cast<size_t>(k) - 1).at(static_cast<size_t>(b) - 1) = rows;
        parts.push_back(rows > kLimit ? amgtest::levelParts(s, b, kLvcc.at(static_cast<size_t>(k) - 1), kParts)
                                      : std::vector<int>());
      }
  }
  // The partition vectors as the partition step leaves them.
  void fill(amg::CoarseLocals& W) const {
    size_t i = 0;
    for (int b = 1; b <= 3; ++b)
      for (int k = 1; k <= 5; ++k, ++i) {
        const std::vector<int>& p = parts.at(i);
        if (p.empty()) continue;
        W.BKPGRAC(k, b).allocate(static_cast<int64_t>(p.size()), "bench");
        std::copy(p.begin(), p.end(), W.BKPGRAC(k, b).data());
      }
  }
  int64_t coarseEntries() const {
    int64_t n = 0;
    for (const auto& c : s.comp)
      for (int k = 1; k <= 5; ++k) {
        const int L = kLvcc.at(static_cast<size_t>(k) - 1);
        if (c.rows(L) > kLimit)
          n += c.levelEnd(L) - c.IA.at(static_cast<size_t>(c.IMNA0.at(static_cast<size_t>(L) - 1)) - 1);
      }
    return n;
  }

  amgtest::SynthSystem s;
  amg::HierComponents H;
  std::array<int, 5> iopt{};
  std::array<std::array<int, 6>, 5> nslc{};
  amg::CoarseControls C;
  std::vector<std::vector<int>> parts;
};

Bench& bench(int side) {
  static std::map<int, std::unique_ptr<Bench>> cache;
  auto& b = cache[side];
  if (!b) b = std::make_unique<Bench>(side);
  return *b;
}

void CoarseMarking(benchmark::State& state) {
  Bench& B = bench(static_cast<int>(state.range(0)));
  B.C.NTHMRK = static_cast<int>(state.range(1));
  for (auto _ : state) {
    state.PauseTiming();
    amg::CoarseLocals W;
    B.fill(W);
    int err = 0;
    state.ResumeTiming();
    amg::markCoarseLevels(B.C, B.H, W, err);
    benchmark::DoNotOptimize(W.NPC(1).data());
  }
  state.counters["entries"] = static_cast<double>(B.coarseEntries());
}
BENCHMARK(CoarseMarking)->ArgsProduct({{50, 100}, {1, 2, 3}})->Unit(benchmark::kMillisecond)->UseRealTime();

void CoarseLists(benchmark::State& state) {
  Bench& B = bench(static_cast<int>(state.range(0)));
  B.C.NTHMRK = 3;
  amg::amgContextReset();
  int err = 0;
  amg::DMALLOCPARA(0, err);
  amg::CoarseLocals W;
  B.fill(W);
  amg::markCoarseLevels(B.C, B.H, W, err);
  amg::ListControls L;
  L.NSYS = 3;
  L.NP = kParts;
  L.LVCC = kLvcc.data();
  L.NLEV = 7;
  L.NROWLIM = kLimit;
  for (auto _ : state) {
    amg::ANBPIDBPDRV(B.H, W, B.s.GPGRAPH.data(), L, err);
    benchmark::DoNotOptimize(amg::amgContext().AMGPARTN.NMAX(1));
  }
  amg::amgContextReset();
}
BENCHMARK(CoarseLists)->Arg(50)->Arg(100)->Unit(benchmark::kMillisecond)->UseRealTime();

void FineMarking(benchmark::State& state) {
  Bench& B = bench(static_cast<int>(state.range(0)));
  const int n = B.s.comp.at(0).nF;
  std::vector<int> part(static_cast<size_t>(n)), mark(static_cast<size_t>(n)), count(129);
  for (auto _ : state) {
    for (int b = 1; b <= 3; ++b) {
      const amgtest::SynthComponent& c = B.s.comp.at(static_cast<size_t>(b) - 1);
      for (int i = 1; i <= n; ++i) part.at(static_cast<size_t>(i) - 1) = B.s.finePart(b, i);
      amg::MARKBNDPT(c.IA.data(), c.JA.data(), n, mark.data(), count.data(), part.data(), kParts,
                     129);
    }
    benchmark::DoNotOptimize(count.data());
  }
}
BENCHMARK(FineMarking)->Arg(50)->Arg(100)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
