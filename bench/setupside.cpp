// The multigrid library's set-up (DSETUPAMG and SSETUPAMG, three components side by side)
// beside the solver family's type 33 set-up (renumbering and the component hierarchies), on
// the same matrices: elasticity boxes of 4-node tetrahedra (testsupport's generator, face x = 0
// clamped), upper-half storage as the engine hands them over. Interleaved and repeated on each
// thread count; every run is printed, then the minimum of each kind, the time per equation and
// the ratios.
//
//   tetsolve_setupside [--cubes 34,55] [--threads 1,8] [--repeat 3] [--parts 3] [--revlopt 2.2]
//
// Cubes 34 give about 125 thousand equations, 55 about 517 thousand. --parts is the library's
// partition switch (0: no parts; above 0: 16 parts, the count the system's size fixes);
// --revlopt its starting storage factor (2.2 as the solvers start; smaller ones make the
// set-up regrow its storage).
//
// The library's set-up is timed as the solvers run it: the size check and the storage
// ("prepare"), then the driver, whose stages the library records (level-1 matrices, the
// component region, level split with the coarsest factors, the tail with the partitions).
// The OpenMP threads wait as in the program, a short spin and then sleep, unless
// OMP_WAIT_POLICY or GOMP_SPINCOUNT is set (the benchmark starts itself again with it).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <map>
#include <numeric>
#include <sstream>
#include <string>
#include <vector>

#include "shell/ompwait.h"
#include "setup/tests/setupcall.h"
#include "zseqamgkorbe.h"

namespace {

using Clock = std::chrono::steady_clock;
double secondsSince(Clock::time_point t) {
  return std::chrono::duration<double>(Clock::now() - t).count();
}

std::vector<int> intList(const char* text) {
  std::vector<int> v;
  std::stringstream in(text);
  std::string item;
  while (std::getline(in, item, ','))
    if (!item.empty()) v.push_back(std::atoi(item.c_str()));
  return v;
}

struct Run {
  std::string kind;  // "D", "S" (the library's families) or "type33"
  int threads = 0;
  double prepare = 0, driver = 0, region = 0;  // the library's runs
  double total() const { return prepare + driver; }
  bool ok = false;
};

float gRevlopt = 2.2f;  // the storage factor the solvers start from

template <class T>
Run librarySetup(const amgtest::ComponentSystem& s, int threads, int parts) {
  Run r;
  r.kind = amg::AmgPrec<T>::kFamily == 'D' ? "D" : "S";
  r.threads = threads;
  amg::amgContextReset();
  amgtest::SetupCall<T> call(s, threads, parts);
  call.X.REVLOPT = gRevlopt;
  call.X.ITERINF = -99;
  const Clock::time_point t0 = Clock::now();
  const int prepared = call.prepare();
  r.prepare = secondsSince(t0);
  const Clock::time_point t1 = Clock::now();
  if (prepared == 0) amg::SETUPAMG<T>(call.X);
  r.driver = secondsSince(t1);
  r.region = amg::lastSetupTimes().region;
  r.ok = prepared == 0 && (call.X.IDERROR == 0 || call.X.IDERROR == 1);
  amg::amgContextReset();
  return r;
}

using Korbe33 = ZSEqSolverAmgKorbe<ZSEqSolverAmgCoupled<ZSEqSolverPCG>>;

Run type33Setup(const amgtest::ComponentSystem& s, int threads) {
  Run r;
  r.kind = "type33";
  r.threads = threads;
  const int n = s.m.n;
  // 0-based upper-triangle rows, each row's diagonal first.
  std::vector<int32_t> rows(s.m.ia.begin(), s.m.ia.end()), cols(s.m.ja.begin(), s.m.ja.end());
  for (int32_t& v : rows) --v;
  for (int32_t& v : cols) --v;
  std::vector<int32_t> active(static_cast<size_t>(n));
  std::iota(active.begin(), active.end(), 0);
  std::vector<double> vals = s.m.a, b(static_cast<size_t>(n), 1.0), x(static_cast<size_t>(n), 0.0);
  EqSolverStatusReset();
  Korbe33 z(3);
  SetSolverThreads(&z, threads, true);
  z.SetSize(n);
  z.SetMatrix(nullptr, rows.data(), cols.data(), vals.data(), b.data(), x.data());
  z.SetCoupledDofs(0, nullptr);
  z.SetActiveDofs(n, active.data());
  const Clock::time_point t0 = Clock::now();
  z.RenumberAndExpand();
  r.prepare = secondsSince(t0);
  const Clock::time_point t1 = Clock::now();
  z.SetUp();
  r.driver = secondsSince(t1);
  r.ok = z.GetErrorCode() >= 0;
  z.ReleaseComponents();
  return r;
}

void printRun(const Run& r) {
  std::printf("  %-7s %3d  %9.3f %9.3f %9.3f %9.3f %s\n", r.kind.c_str(), r.threads, r.prepare,
              r.driver, r.region, r.total(), r.ok ? "" : "FAILED");
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  restartWithShortSpin(argv);
  std::vector<int> cubes = {34, 55}, threads = {1, 8};
  int repeat = 3, parts = 3;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string opt = argv[i];
    if (opt == "--cubes") cubes = intList(argv[i + 1]);
    else if (opt == "--threads") threads = intList(argv[i + 1]);
    else if (opt == "--repeat") repeat = std::max(1, std::atoi(argv[i + 1]));
    else if (opt == "--parts") parts = std::atoi(argv[i + 1]);
    else if (opt == "--revlopt") gRevlopt = static_cast<float>(std::atof(argv[i + 1]));
    else {
      std::fprintf(stderr, "unknown option %s\n", opt.c_str());
      return 2;
    }
  }
  std::printf("OpenMP wait policy %s, spin count %s; partition switch %d\n",
              std::getenv("OMP_WAIT_POLICY") ? std::getenv("OMP_WAIT_POLICY") : "(default)",
              std::getenv("GOMP_SPINCOUNT") ? std::getenv("GOMP_SPINCOUNT") : "(default)", parts);
  for (int c : cubes) {
    const amgtest::ComponentSystem s = amgtest::elasticity(c, c, c, true);
    std::printf("\nbox of %d^3 cubes: %d equations, %d stored entries\n", c, s.m.n, s.m.nnz());
    std::printf("  kind    thr   prepare    driver    region     total\n");
    std::map<std::pair<std::string, int>, Run> best;
    const auto keep = [&](const Run& r) {
      printRun(r);
      if (!r.ok) return;
      auto [it, fresh] = best.try_emplace({r.kind, r.threads}, r);
      if (fresh) return;
      Run& b = it->second;
      b.prepare = std::min(b.prepare, r.prepare);
      b.driver = std::min(b.driver, r.driver);
      b.region = std::min(b.region, r.region);
    };
    for (int rep = 0; rep < repeat; ++rep)
      for (int t : threads) {
        keep(librarySetup<double>(s, t, parts));
        keep(librarySetup<float>(s, t, parts));
        keep(type33Setup(s, t));
      }
    std::printf("  minimum of each kind (seconds; total per equation in microseconds):\n");
    for (const auto& [key, r] : best)
      std::printf("  %-7s %3d  %9.3f %9.3f %9.3f %9.3f  %6.2f us/eq\n", key.first.c_str(),
                  key.second, r.prepare, r.driver, r.region, r.total(),
                  1e6 * r.total() / s.m.n);
    if (threads.size() >= 2) {
      const int t1 = threads.front(), t8 = threads.back();
      for (const char* k : {"D", "S", "type33"}) {
        auto a = best.find({k, t1}), b = best.find({k, t8});
        if (a == best.end() || b == best.end()) continue;
        std::printf("  %-6s %d over %d threads: total %.2fx", k, t1, t8,
                    a->second.total() / b->second.total());
        if (std::string(k) != "type33")
          std::printf(", driver %.2fx, region %.2fx", a->second.driver / b->second.driver,
                      a->second.region / b->second.region);
        std::printf("\n");
      }
    }
    for (int t : threads)
      for (const char* k : {"D", "S"}) {
        auto a = best.find({k, t}), b = best.find({"type33", t});
        if (a == best.end() || b == best.end()) continue;
        std::printf("  %s over type 33 on %d threads: total %.2f\n", k, t,
                    a->second.total() / b->second.total());
      }
  }
  return 0;
}
