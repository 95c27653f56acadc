// The skyline solver on a banded symmetric positive-definite matrix (20000 equations, a
// semi-bandwidth of 400: 8 million coefficients, about 1.6e9 multiply-adds per factorisation):
// the factorisation in one block in memory and in blocks of a million coefficients through
// the stiffness file, and the solution of 1 and 8 right-hand sides. The solver runs on one
// thread by design.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "control/blocks.h"
#include "control/randio.h"
#include "equations/skyset.h"
#include "solution/skysol.h"
#include "testsupport/tempdir.h"
#include "unitio/units.h"

namespace {

constexpr int kNeq = 20000, kBand = 400, kUnit = 56, kOut = 8;

struct Banded {
  std::vector<int> maxa, ncol, ncop;
  int nwk = 0, mk = 0, istor = 0, nblock = 0;
  std::vector<double> values;  // the whole matrix as one block
  std::vector<int> index;
  int lind = 0;
  const testsupport::TempDir tmp{"skysolbench."};
  const std::filesystem::path dir = tmp.path();

  // The matrix, divided into blocks of at most `istor` coefficients (the whole when 0).
  explicit Banded(int istorLimit) {
    maxa.assign(kNeq + 1, 1);
    for (int n = 1; n <= kNeq; ++n) maxa[n] = maxa[n - 1] + std::min(n - 1, kBand) + 1;
    nwk = maxa[kNeq] - 1;
    mk = kBand + 1;
    values.assign(static_cast<size_t>(nwk), 0.0);
    std::mt19937 rng(1);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    for (int n = 1; n <= kNeq; ++n) {
      const int h = maxa[n] - maxa[n - 1] - 1;
      values[maxa[n - 1] - 1] = 2.0 * kBand + 1.0;
      for (int k = 1; k <= h; ++k) values[maxa[n - 1] - 1 + k] = u(rng);
    }
    std::vector<int> nc(kNeq);
    int neq = kNeq, idum = 0, nwdbl = 2, nlt = 1, ieig = 0;
    istor = istorLimit > 0 ? istorLimit : nwk;
    STOSIZ(maxa.data(), nc.data(), neq, idum, nblock, mk, nwk, nwdbl, istor, idum, nlt, ieig);
    ncol.assign(nc.begin(), nc.begin() + nblock);
    ncop.assign(static_cast<size_t>(nblock), 1);

    EngineState& E = engineState();
    E.IOUNIT.IUKF = kUnit;
    E.ENGFIL.KF7NAM.set((dir / "job.kf7").string());
    lind = 4 * nblock + 9;
    index.assign(static_cast<size_t>(lind), 0);
    const int lrs = 4000;
    RANDIO(index.data(), index.data(), kUnit, kOut, lrs, lind);
    int neq1 = kNeq + 1, none = 0;
    BLKOUT(index.data(), maxa.data(), ncol.data(), ncop.data(), idum, kOut, kUnit, none, neq1,
           nblock);
  }
  ~Banded() { unitio::unitClose(kUnit); }
  // The factorisation of the blocks at records IOFF + j (KFILST(1) set) or of AA (one block,
  // KFILST clear), the factor written over them when on the file.
  void factor(std::vector<double>& aa, std::vector<double>& bb, std::vector<double>& dd,
              int* kfilst) {
    std::vector<int> id(kNeq), nodext{1};
    for (int i = 0; i < kNeq; ++i) id[i] = i + 1;
    int nsn = 1, nsf = kNeq, neq = kNeq, neq1 = kNeq + 1, nfact = 0, kposd = 0, negpv = 0;
    int kstep = 1, kpass = 2, nwpr = 2, iwrite = isTrue(kfilst[0]) ? kTrue : kFalse;
    const int ioff = nblock;
    double stol = 0.0, detk = 0.0, detlog = 0.0, tfac = 0.0;
    SKYFAC(nodext.data(), id.data(), maxa.data(), ncol.data(), ncop.data(), index.data(),
           dd.data(), aa.data(), bb.data(), nsn, nsf, ioff, ioff, neq, neq1, nblock, istor, stol,
           nfact, kposd, detk, detlog, negpv, kstep, kOut, kUnit, tfac, kpass, nwpr, lind, kfilst,
           iwrite);
  }
  // Block j of the matrix, ISTOR values.
  void writeBlocks(int ioffa) {
    std::vector<double> aa(static_cast<size_t>(istor));
    int f = 1;
    for (int j = 1; j <= nblock; ++j) {
      const int l = f + ncol[j - 1] - 1, a0 = maxa[f - 1], a1 = maxa[l];
      std::fill(aa.begin(), aa.end(), 0.0);
      std::copy(values.begin() + (a0 - 1), values.begin() + (a1 - 1), aa.begin());
      const int rec = ioffa + j, nw = 2 * istor;
      RANDWR(aa.data(), index.data(), kUnit, kOut, rec, nw, lind);
      f = l + 1;
    }
  }
};

// Factorisation: range(0) 0 in memory (one block), else blocks of that many coefficients on
// the stiffness file.
void BM_Skyfac(benchmark::State& st) {
  const int limit = static_cast<int>(st.range(0));
  Banded b(limit);
  std::vector<double> aa(static_cast<size_t>(b.istor)), bb(limit > 0 ? aa.size() : 1),
      dd(kNeq);
  const int ioff = b.nblock;
  if (limit > 0) b.writeBlocks(ioff);
  for (auto _ : st) {
    st.PauseTiming();
    int kfilst[3] = {limit > 0 ? kTrue : kFalse, kFalse, kFalse};
    if (limit == 0) aa = b.values;
    st.ResumeTiming();
    b.factor(aa, bb, dd, kfilst);
    // The factor replaced the assembled blocks: write them again for the next round.
    st.PauseTiming();
    if (limit > 0) b.writeBlocks(ioff);
    st.ResumeTiming();
  }
  st.counters["blocks"] = b.nblock;
  st.counters["coefs"] = b.nwk;
  // About NEQ b^2 / 2 multiply-adds per factorisation.
  st.counters["GMAC/s"] = benchmark::Counter(0.5 * kNeq * kBand * kBand * 1e-9,
                                            benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_Skyfac)->Arg(0)->Arg(1000000)->Unit(benchmark::kMillisecond);

// Reduction and back-substitution: range(0) right-hand sides, range(1) as for BM_Skyfac.
void BM_Skysol(benchmark::State& st) {
  const int nv = static_cast<int>(st.range(0)), limit = static_cast<int>(st.range(1));
  Banded b(limit);
  std::vector<double> aa = limit > 0 ? std::vector<double>(static_cast<size_t>(b.istor)) : b.values;
  std::vector<double> bb(aa.size()), dd(kNeq);
  const int ioff = b.nblock;
  if (limit > 0) b.writeBlocks(ioff);
  int kfilst[3] = {limit > 0 ? kTrue : kFalse, kFalse, kFalse};
  b.factor(aa, bb, dd, kfilst);
  std::vector<double> r(static_cast<size_t>(kNeq) * nv, 1.0), v(r.size());
  for (auto _ : st) {
    int kcopy = 0, nreds = 0, kpass = 2, nwpr = 2, neq1 = kNeq + 1, ld = kNeq, ncopy = kNeq * nv;
    double tsol = 0.0;
    SKYSOL(b.maxa.data(), b.ncol.data(), b.index.data(), dd.data(), aa.data(), r.data(), v.data(),
           kcopy, kOut, kUnit, ioff, nreds, kpass, nwpr, tsol, neq1, b.nblock, ld, nv, ncopy,
           b.istor, b.lind, kfilst);
    benchmark::DoNotOptimize(v.data());
  }
  st.counters["blocks"] = b.nblock;
}
BENCHMARK(BM_Skysol)->Args({1, 0})->Args({8, 0})->Args({1, 1000000})->Args({8, 1000000})
    ->Unit(benchmark::kMillisecond);

}  // namespace
