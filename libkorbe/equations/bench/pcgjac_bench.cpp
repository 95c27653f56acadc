// The scaled conjugate-gradient solver on a linear-elastic box of 4-node tetrahedra with about
// a million equations (the face x = 0 held by penalty supports, a force on the top face):
// one iteration (the two level-scheduled sweeps, the vector updates and the dot products,
// with the memory it streams) and a whole solve to a tolerance of 1e-6, on 1 and 8 threads.
#include <benchmark/benchmark.h>
#include <omp.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <numeric>
#include <string>
#include <vector>

#include "control/blocks.h"
#include "control/vecops.h"
#include "equations/cgutil.h"
#include "equations/eqsolv.h"
#include "equations/sgssweep.h"
#include "equations/sparsk.h"
#include "equations/tests/solvfix.h"
#include "equations/tests/tetbox.h"
#include "testsupport/tempdir.h"
#include "unitio/fview.h"
#include "unitio/units.h"

namespace {

constexpr int kCells = 69;  // 70^3 nodes, about 1.01 million equations

struct Model {
  solvfix::System s;
  std::vector<double> scaled;  // the coefficients scaled to a unit diagonal
  std::unique_ptr<SgsSweeps> sgs;

  Model() {
    s = solvfix::largeElasticBox(kCells, kCells, kCells, 4);
    // The scaled matrix of the iteration benchmark.
    scaled = s.ak;
    F1<const int> IA(s.ia.data()), JA(s.ja.data());
    F1<double> AK(scaled.data());
    std::vector<double> f(s.n);
    F1<double> F(f.data(), s.n);
    for (int i = 1; i <= s.n; ++i) F(i) = 1.0 / std::sqrt(AK(IA(i)));
    for (int i = 1; i <= s.n; ++i)
      for (int p = IA(i); p < IA(i + 1); ++p) AK(p) *= F(i) * F(JA(p));
    sgs = std::make_unique<SgsSweeps>(s.n, s.ia.data(), s.ja.data(), scaled.data());
  }
};

Model& model() {
  static Model m;
  return m;
}

// One iteration of the solver's loop on the scaled matrix.
void BM_PcgjacIteration(benchmark::State& st) {
  Model& m = model();
  omp_set_num_threads(static_cast<int>(st.range(0)));
  const int n = m.s.n;
  std::vector<double> x(n, 0.0), r = m.s.b, p = m.s.b, w(n), v(n);
  double rr = cgDot(r.data(), r.data(), n);
  // The sweeps build their levels and their plan at their first call in parallel.
  m.sgs->lower(w.data());
  m.sgs->upper(v.data());
  for (auto _ : st) {
    VECCPY(p.data(), w.data(), n);
    m.sgs->lower(w.data());
    VECSUB(p.data(), w.data(), v.data(), n);
    m.sgs->upper(v.data());
    VECADD(v.data(), w.data(), v.data(), n);
    const double alpha = rr / cgDot(p.data(), v.data(), n);
    benchmark::DoNotOptimize(cgDot(p.data(), p.data(), n) + cgDot(x.data(), x.data(), n));
    VECADF(x.data(), p.data(), x.data(), alpha, n);
    VECADF(r.data(), v.data(), r.data(), -alpha, n);
    const double rrNew = cgDot(r.data(), r.data(), n);
    VECADF(r.data(), p.data(), p.data(), rrNew / rr, n);
    rr = rrNew;
  }
  // Streamed per iteration: the upper triangle twice (column, value) and eleven vector
  // passes of reads and writes.
  const double bytes = 2.0 * 12.0 * m.s.nnz() + 26.0 * 8.0 * n;
  st.counters["GB/s"] =
      benchmark::Counter(bytes * st.iterations() / 1e9, benchmark::Counter::kIsRate);
  st.counters["equations"] = n;
  st.counters["nnz"] = m.s.nnz();
  st.counters["levels"] = m.sgs->upperLevels() + m.sgs->lowerLevels();
}

// A whole solve; the iteration count comes from the table on the summary file.
void BM_PcgjacSolve(benchmark::State& st) {
  Model& m = model();
  omp_set_num_threads(static_cast<int>(st.range(0)));
  const testsupport::TempDir dir("pcgjac_bench_");
  const std::string path = dir.file("bench.sum");
  const int n = m.s.n, nnz = m.s.nnz();
  std::vector<double> x(n), w(n), p(n), v(n), r(n), scal(n);
  int its = 0;
  for (auto _ : st) {
    st.PauseTiming();
    std::vector<double> ak = m.s.ak, b = m.s.b;
    unitio::OpenRequest req;
    req.file = path;
    unitio::unitOpen(54, req);
    engineState().IOUNIT.IUSUM = 54;
    st.ResumeTiming();
    double time = 0.0;
    const double ctol = 1e-6;
    PCGJAC(n, nnz, m.s.ia.data(), m.s.ja.data(), ak.data(), b.data(), x.data(), w.data(), p.data(),
           v.data(), r.data(), scal.data(), ctol, time);
    st.PauseTiming();
    unitio::unitClose(54);
    std::ifstream f(path);
    std::string line, last;
    while (std::getline(f, line))
      if (!line.empty()) last = line;
    its = std::stoi(last.substr(0, 9));
    std::remove(path.c_str());
    st.ResumeTiming();
  }
  st.counters["iterations"] = its;
  st.counters["s/iteration"] =
      benchmark::Counter(static_cast<double>(its) * st.iterations(),
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

BENCHMARK(BM_PcgjacIteration)
    ->Arg(1)
    ->Arg(2)
    ->Arg(4)
    ->Arg(8)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_PcgjacSolve)->Arg(1)->Arg(8)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

}  // namespace
