// The marking of the coarse levels and the row lists of every component, on a synthetic
// hierarchy of three components (a grid of side^3 fine rows each, every-other-point coarsening,
// LVCC (3,4,5,6,7)) cut into 8 parts with the engine's threshold of 3000 rows:
//
//   CoarseMarking/side/team   the parallel marking of the coarse levels
//   CoarseLists/side          ANBPIDBPDRV: the fine markings and the lists of all levels
//   FineMarking/side          the serial part of the lists: the three fine-level markings
//   CoarsegpWay/side/metis/threads  the whole COARSEGP, by inheritance (0) or through KMETBK (1)
//   KmetbkLevel/side/k        one KMETBK of coarse level k of component 1
//
//   amg_bench --benchmark_filter='Coarse|FineMarking'
#include <benchmark/benchmark.h>

#include <algorithm>
#include <map>
#include <memory>
#include <vector>

#include "front/context.h"
#include "partitions/bplists.h"
#include "partitions/graph.h"
#include "partitions/coarsegp.h"
#include "partitions/marking.h"
#include "partitions/storage.h"
#include "partitions/tests/hierfix.h"

namespace {

// Times the stages of the coarse-level partition separately and as a whole, on a cached synthetic
// hierarchy per grid side. Bench prepares the inputs a stage would receive from its predecessor,
// so marking and listing can run without the partition step. The benchmarks share that cached
// object, and those that change its controls set the value they need before use. List results land
// in the global context, which the list and whole-run benchmarks reset before and after.
constexpr int kParts = 8;
constexpr int kLimit = 3000;
const std::array<int, 5> kLvcc = {3, 4, 5, 6, 7};

// Also serves as a size: ix(n + 1) is n. An argument of 0 wraps to a huge index, which at()
// rejects.
size_t ix(int oneBased) { return static_cast<size_t>(oneBased) - 1; }

// C holds raw pointers into iopt and nslc of the same object, so a Bench must stay where it was
// built; a copy would still point into the original.
struct Bench {
  explicit Bench(int side)
      : s(amgtest::buildSystem({{side, side, side}, {side, side, side}, {side, side, side}}, 7,
                               kParts)) {
    H = s.views();
    C.NSYS = 3;
    C.LVCC = kLvcc.data();
    C.NLEV = 7;
    C.NPGP = C.NP = kParts;
    C.NTHREAD = 8;
    C.IOPT = iopt.data();
    C.NROWLIM = kLimit;
    // COARSEGP stores these row counts in its first phase, which the marking benchmarks skip, so
    // the constructor fills them.
    for (int k = 1; k <= 5; ++k) C.NSLC.at(ix(k)) = nslc.at(ix(k)).data();
    for (int b = 1; b <= 3; ++b)
      for (int k = 1; k <= 5; ++k) {
        const int rows = s.comp.at(ix(b)).rows(kLvcc.at(ix(k)));
        nslc.at(ix(k)).at(ix(b)) = rows;
        // Appended component by component, level by level; fill() relies on this order. A level of
        // 3000 rows or fewer gets an empty vector as placeholder, keeping the positions aligned.
        parts.push_back(rows > kLimit ? amgtest::levelParts(s, b, kLvcc.at(ix(k)), kParts)
                                      : std::vector<int>());
      }
  }
  // The partition vectors as the partition step leaves them.
  void fill(amg::CoarseLocals& W) const {
    size_t i = 0;
    for (int b = 1; b <= 3; ++b)
      for (int k = 1; k <= 5; ++k, ++i) {
        const std::vector<int>& p = parts.at(i);
        // A level without a partition stays unallocated but still advances i.
        if (p.empty()) continue;
        W.BKPGRAC(k, b).allocate(static_cast<int64_t>(p.size()), "bench");
        std::copy(p.begin(), p.end(), W.BKPGRAC(k, b).data());
      }
  }
  // Entries of the levels the marking works on.
  int64_t coarseEntries() const {
    int64_t n = 0;
    for (const auto& c : s.comp)
      for (int k = 1; k <= 5; ++k) {
        const int L = kLvcc.at(ix(k));
        if (c.rows(L) > kLimit) n += c.levelEnd(L) - c.IA.at(ix(c.IMNA0.at(ix(L))));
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

// Built on first use per side, before the caller's timed loop starts.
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
    // Each iteration marks a fresh W, and both its filling and its release stay outside the
    // measured time.
    state.PauseTiming();
    amg::CoarseLocals W;
    B.fill(W);
    int err = 0;
    state.ResumeTiming();
    amg::markCoarseLevels(B.C, B.H, W, err);
    benchmark::DoNotOptimize(W.NPC(1).data());
    state.PauseTiming();
    W.release();
    state.ResumeTiming();
  }
  state.counters["entries"] = static_cast<double>(B.coarseEntries());
}
// Wall time is reported because the work is spread over a thread team, which the main thread's CPU
// time would understate.
BENCHMARK(CoarseMarking)
    ->ArgsProduct({{50, 100}, {1, 2, 3}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void CoarseLists(benchmark::State& state) {
  Bench& B = bench(static_cast<int>(state.range(0)));
  B.C.NTHMRK = 3;
  amg::amgContextReset();
  int err = 0;
  amg::DMALLOCPARA(0, err);
  amg::CoarseLocals W;
  B.fill(W);
  // Marked once: ANBPIDBPDRV takes W as const, so every iteration lists the same marks.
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
  // One size serves all three components, as their grids are equal.
  const int n = B.s.comp.at(0).nF;
  std::vector<int> part(ix(n + 1)), mark(ix(n + 1)), count(129);
  for (auto _ : state) {
    for (int b = 1; b <= 3; ++b) {
      const amgtest::SynthComponent& c = B.s.comp.at(ix(b));
      // A copy, because the last row start is replaced by the end of level 1 and the cached
      // hierarchy must stay intact. This copy and the gathering of part are timed too.
      std::vector<int> ia(c.IA.begin(), c.IA.begin() + n + 1);
      ia.back() = c.levelEnd(1);
      for (int i = 1; i <= n; ++i) part.at(ix(i)) = B.s.finePart(b, i);
      amg::MARKBNDPT(ia.data(), c.JA.data(), n, mark.data(), count.data(), part.data(), kParts,
                     129);
    }
    benchmark::DoNotOptimize(count.data());
  }
}
BENCHMARK(FineMarking)->Arg(50)->Arg(100)->Unit(benchmark::kMillisecond)->UseRealTime();

void CoarsegpWay(benchmark::State& state) {
  Bench& B = bench(static_cast<int>(state.range(0)));
  // A copy keeps the changes below out of the cached Bench, but its pointers still lead there,
  // hence the new NSLC targets.
  amg::CoarseControls C = B.C;
  // The sense is inverted: argument 1 gives IOPT(1) = 0, which sends COARSEGP to KMETBK, and
  // argument 0 gives 1, which selects inheritance.
  std::array<int, 5> iopt = {state.range(1) == 1 ? 0 : 1, 0, 0, 0, 0};
  std::array<int, 6> nthbk;
  nthbk.fill(3);
  C.IOPT = iopt.data();
  C.NTHBK = nthbk.data();
  C.GPGRAPH = C.GPGRAPH2 = B.s.GPGRAPH.data();
  C.NTHREAD = static_cast<int>(state.range(2));
  // With 1 thread the marking team is 1; with 8 it is 3.
  C.NTHMRK = std::min(3, C.NTHREAD);
  std::array<std::array<int, 6>, 5> nslc{};
  for (int k = 1; k <= 5; ++k) C.NSLC.at(ix(k)) = nslc.at(ix(k)).data();
  amg::amgContextReset();
  int err = 0;
  amg::DMALLOCPARA(0, err);
  for (auto _ : state) {
    amg::COARSEGP(C, B.H, err);
    benchmark::DoNotOptimize(amg::amgContext().AMGPARTN.NMAX(1));
  }
  amg::amgContextReset();
}
BENCHMARK(CoarsegpWay)
    ->ArgsProduct({{100}, {0, 1}, {1, 8}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);

void KmetbkLevel(benchmark::State& state) {
  Bench& B = bench(static_cast<int>(state.range(0)));
  const int k = static_cast<int>(state.range(1));
  const amgtest::SynthComponent& c = B.s.comp.at(0);
  const int L = kLvcc.at(ix(k));
  const int first = c.IMNA0.at(ix(L)), rows = c.rows(L);
  // Takes rows + 1 starts in the hierarchy's concatenated numbering; the last is then overwritten
  // with the level's own end, as cutParts does. KMETBK receives first and start along with them.
  std::vector<int> ia(c.IA.begin() + first - 1, c.IA.begin() + first + rows);
  ia.back() = c.levelEnd(L);
  const int start = ia.front(), entries = ia.back() - start;
  std::vector<int> part(ix(rows + 1));
  std::array<int, 5> iopt{};
  for (auto _ : state) {
    int mem = 0, err = 0;
    // No threshold test precedes the call, so levels that COARSEGP would skip as too small are cut
    // here as well.
    amg::KMETBK(rows, first, start, ia.data(), &c.JA.at(ix(start)), entries, part.data(), kParts,
                8, mem, 0, err, iopt.data());
    benchmark::DoNotOptimize(part.data());
  }
  state.counters["rows"] = rows;
}
BENCHMARK(KmetbkLevel)
    ->ArgsProduct({{100}, {1, 2, 3, 4, 5}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);

}  // namespace
