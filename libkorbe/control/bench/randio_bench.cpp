// Scratch-file blocks: a block written and read back through RANDWR and RANDRD (one transfer
// of its consecutive records), against the same records moved one by one, from an element's
// block to a stiffness-sized one, in records of 4095 words.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <numeric>
#include <string>
#include <vector>

#include "control/blocks.h"
#include "control/randio.h"
#include "testsupport/tempdir.h"
#include "unitio/units.h"

namespace {

namespace fs = std::filesystem;

constexpr int kUnit = 7, kLrs = 4095, kLind = 3015;

// A fresh engine with the element-data file of unit 7 in a temporary folder.
struct ScratchFile {
  ScratchFile() {
    resetEngineState();
    EngineState& E = engineState();
    E.IOUNIT.IUEL = kUnit;
    E.IOUNIT.IUOUT = 8;
    E.IOUNIT.IUSUM = 54;
    E.ENGFIL.EL7NAM.set((dir / "bench.el7").string());
    indx.assign(kLind, 0);
    RANDIO(nullptr, indx.data(), kUnit, E.IOUNIT.IUOUT, kLrs, kLind);
  }
  ~ScratchFile() {
    RANDGN(indx.data(), indx.data(), kUnit, engineState().IOUNIT.IUOUT, kLind, kLind, 5);
    resetEngineState();
  }
  const testsupport::TempDir tmp{"randio_bench."};
  const fs::path dir = tmp.path();
  std::vector<int32_t> indx;
};

void BM_RandioBlock(benchmark::State& st) {
  const int nw = static_cast<int>(st.range(0));
  ScratchFile f;
  std::vector<int32_t> a(static_cast<size_t>(nw)), b(a.size());
  std::iota(a.begin(), a.end(), 1);
  const int iout = engineState().IOUNIT.IUOUT;
  for (auto _ : st) {
    RANDWR(a.data(), f.indx.data(), kUnit, iout, 1, nw, kLind);
    RANDRD(b.data(), f.indx.data(), kUnit, iout, 1, nw, kLind);
    benchmark::DoNotOptimize(b.data());
  }
  if (a != b) st.SkipWithError("block read back differs");
  st.SetBytesProcessed(st.iterations() * int64_t{nw} * 8);
}

// The same block moved as one transfer per record.
void BM_RecordByRecord(benchmark::State& st) {
  const int nw = static_cast<int>(st.range(0));
  ScratchFile f;
  std::vector<int32_t> a(static_cast<size_t>(nw)), b(a.size());
  std::iota(a.begin(), a.end(), 1);
  const int64_t first = (kLind - 1) / kLrs + 2;
  const int nr = (nw - 1) / kLrs + 1;
  for (auto _ : st) {
    for (int r = 0; r < nr; ++r) {
      const int n = std::min(kLrs, nw - r * kLrs);
      unitio::unitWriteDirect(kUnit, first + r, a.data() + int64_t{r} * kLrs, size_t(n) * 4);
    }
    for (int r = 0; r < nr; ++r) {
      const int n = std::min(kLrs, nw - r * kLrs);
      unitio::unitReadDirect(kUnit, first + r, b.data() + int64_t{r} * kLrs, size_t(n) * 4);
    }
    benchmark::DoNotOptimize(b.data());
  }
  if (a != b) st.SkipWithError("block read back differs");
  st.SetBytesProcessed(st.iterations() * int64_t{nw} * 8);
}

// Many small blocks rewritten in place, as the element loop does with working arrays.
void BM_RandioRewriteSmall(benchmark::State& st) {
  const int nw = static_cast<int>(st.range(0));
  ScratchFile f;
  std::vector<int32_t> a(static_cast<size_t>(nw), 5);
  const int iout = engineState().IOUNIT.IUOUT;
  for (int k = 1; k <= kLind - 3; ++k) RANDWR(a.data(), f.indx.data(), kUnit, iout, k, nw, kLind);
  int k = 0;
  for (auto _ : st) {
    k = k % (kLind - 3) + 1;
    RANDWR(a.data(), f.indx.data(), kUnit, iout, k, nw, kLind);
  }
  st.SetItemsProcessed(st.iterations());
}

BENCHMARK(BM_RandioBlock)->RangeMultiplier(16)->Range(256, 1 << 22)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RecordByRecord)->RangeMultiplier(16)->Range(256, 1 << 22)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RandioRewriteSmall)->Arg(64)->Arg(2000);

}  // namespace
