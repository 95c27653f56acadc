// The level-1 matrices of the components (SGENAPPMTX, the engine's settings: three components,
// upper half, positive couplings kept) on elasticity boxes of about 125k and 517k equations, on
// 1 and 8 threads: time per entry of the system, for the linear growth with the entry count.
// Each iteration sizes and fills A1-A3/JA1-JA3/IA1-IA3 anew, as a set-up does.
#include <benchmark/benchmark.h>

#include <vector>

#include "front/context.h"
#include "front/release.h"
#include "setup/appmtx.h"
#include "setup/storage.h"
#include "testsupport/sparsegen.h"

namespace {

struct Box {
  explicit Box(int cubes) {
    const testsupport::GridSystem s = testsupport::boxElasticity(cubes, cubes, cubes);
    half = testsupport::upperHalf(s.m);
    iu = s.iu;
    counts = testsupport::countByComponent(s.m, s.iu, 3);
  }
  testsupport::SparseRows half;
  std::vector<int> iu;
  testsupport::ComponentCounts counts;
};

const Box& box(int cubes) {
  static const Box small(34), large(55);
  return cubes == 34 ? small : large;
}

void BM_SGENAPPMTX(benchmark::State& st) {
  const Box& b = box(static_cast<int>(st.range(0)));
  const int threads = static_cast<int>(st.range(1));
  const testsupport::ComponentCounts& c = b.counts;
  amg::amgContextReset();
  int n[6], nnzf[6], lena[6], lenr[6], iderror = 0;
  for (int x = 0; x < 6; ++x) {
    n[x] = c.n[x] == 0 ? 1 : c.n[x];
    nnzf[x] = c.rows[x];
  }
  const int N = b.half.n;
  amg::SALLCAMGPRE(b.iu.data(), 3, 0, 20, N, n[0], n[1], n[2], n[3], n[4], n[5], lena[0],
                   lena[1], lena[2], lena[3], lena[4], lena[5], lenr[0], lenr[1], lenr[2],
                   lenr[3], lenr[4], lenr[5], 0, iderror);
  int nnzb[6], nnzh[6], lba[6], lbia1 = 0;
  float faca[6], ratb[6];
  for (auto _ : st) {
    for (int x = 0; x < 6; ++x) {
      nnzb[x] = c.block[x];
      nnzh[x] = c.half[x];
    }
    amg::SGENAPPMTX(b.half.a.data(), b.half.ia.data(), b.half.ja.data(), b.iu.data(), 2.2f, 2.5f,
                    3, 1, 300, threads, 0, 1, N, n[0], n[1], n[2], n[3], n[4], n[5],
                    b.half.nnz(), nnzf[0], nnzf[1], nnzf[2], nnzf[3], nnzf[4], nnzf[5], nnzf[0],
                    nnzf[1], nnzf[2], nnzf[3], nnzf[4], nnzf[5], nnzb[0], nnzb[1], nnzb[2],
                    nnzb[3], nnzb[4], nnzb[5], lenr[0], lenr[1], lenr[2], lenr[3], lenr[4],
                    lenr[5], lena[0], lena[1], lena[2], lena[3], lena[4], lena[5], faca[0],
                    faca[1], faca[2], faca[3], faca[4], faca[5], ratb[0], ratb[1], ratb[2],
                    ratb[3], ratb[4], ratb[5], lbia1, lba[0], lba[1], lba[2], lba[3], lba[4],
                    lba[5], nnzh[0], nnzh[1], nnzh[2], nnzh[3], nnzh[4], nnzh[5], 0, iderror);
    benchmark::DoNotOptimize(amg::amgContext().SAMGHIER.A(1).data());
  }
  if (iderror != 0) st.SkipWithError("the construction failed");
  st.counters["equations"] = N;
  st.counters["entries"] = 2.0 * b.half.nnz() - N;
  // Time per entry of the full system: flat when the construction is linear.
  st.counters["per_entry"] = benchmark::Counter(
      (2.0 * b.half.nnz() - N) * static_cast<double>(st.iterations()),
      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  amg::SFREEAMG();
}
BENCHMARK(BM_SGENAPPMTX)
    ->ArgsProduct({{34, 55}, {1, 8}})
    ->ArgNames({"cubes", "threads"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
