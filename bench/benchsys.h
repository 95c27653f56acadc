// What the hand-run benchmark programs of bench/ share: the free system in the solver
// family's hand-over form, its true residual, type 33 (the engine's default solver) timed in
// its stages, and the run records they print.
#pragma once

#include <sys/resource.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <numeric>
#include <string>
#include <vector>

#include "zseqamgkorbe.h"

namespace bench {

using Clock = std::chrono::steady_clock;
inline double secondsSince(Clock::time_point t) {
  return std::chrono::duration<double>(Clock::now() - t).count();
}

// The free system in the family's hand-over form: 0-based upper-triangle rows, each row's
// diagonal first; row r belongs to node node[r] (three rows per node).
struct FreeSystem {
  int n = 0;
  std::vector<int32_t> rowStart, cols, node;
  std::vector<double> vals, b;
  int64_t stored() const { return static_cast<int64_t>(vals.size()); }
};

inline double norm2(const std::vector<double>& v) {
  double s = 0.0;
  for (double x : v) s += x * x;
  return std::sqrt(s);
}

// |b - A x| / |b| with A the symmetric matrix of the stored upper triangle.
inline double trueRelativeResidual(const FreeSystem& f, const std::vector<double>& x) {
  std::vector<double> r = f.b;
  for (int i = 0; i < f.n; ++i) {
    const int p0 = f.rowStart[i];
    r[i] -= f.vals[p0] * x[i];
    for (int p = p0 + 1; p < f.rowStart[i + 1]; ++p) {
      r[i] -= f.vals[p] * x[f.cols[p]];
      r[f.cols[p]] -= f.vals[p] * x[i];
    }
  }
  return norm2(r) / norm2(f.b);
}

struct Run {
  std::string solver;  // "type33" or "peer"
  int workers = 0;     // threads or ranks
  double renumber = 0, hierarchy = 0, setup = 0, solve = 0;
  int iterations = 0;
  double relres = 0;
  double load = 0;  // one-minute load average of the machine as the run started
  bool ok = false;
  double total() const { return setup + solve; }
};

inline double loadAverage() {
  double load = 0.0;
  if (std::FILE* f = std::fopen("/proc/loadavg", "r")) {
    if (std::fscanf(f, "%lf", &load) != 1) load = 0.0;
    std::fclose(f);
  }
  return load;
}

using Korbe33 = ZSEqSolverAmgKorbe<ZSEqSolverAmgCoupled<ZSEqSolverPCG>>;

// Type 33 as the driver sets it up, timed in its three stages: the renumbering, the component
// hierarchies, the iterations.
inline Run solveType33(const FreeSystem& f, int threads) {
  Run run;
  run.solver = "type33";
  run.workers = threads;
  run.load = loadAverage();
  std::vector<int32_t> rows = f.rowStart, cols = f.cols, active(f.n);
  std::iota(active.begin(), active.end(), 0);
  std::vector<double> vals = f.vals, b = f.b, x(f.n, 0.0);
  EqSolverStatusReset();
  {
    Korbe33 z(3);
    SetSolverThreads(&z, threads, true);
    z.mMaxIterations = 10000;
    z.SetSize(f.n);
    z.SetMatrix(nullptr, rows.data(), cols.data(), vals.data(), b.data(), x.data());
    z.SetCoupledDofs(0, nullptr);
    z.SetActiveDofs(f.n, active.data());
    SetTolerances(&z, 2.5e-8 * norm2(f.b), 1e-6);
    const Clock::time_point t0 = Clock::now();
    z.RenumberAndExpand();
    run.renumber = secondsSince(t0);
    const Clock::time_point t1 = Clock::now();
    z.SetUp();
    run.hierarchy = secondsSince(t1);
    run.setup = run.renumber + run.hierarchy;
    if (z.GetErrorCode() < 0) return run;
    const Clock::time_point t2 = Clock::now();
    z.Iterate();
    run.solve = secondsSince(t2);
    run.iterations = z.mIterations;
    // The solution in the caller's numbering, as the solve gives it back.
    std::vector<double> back(f.n);
    for (int i = 0; i < f.n; ++i) back[z.newToOld[i]] = x[i];
    x.swap(back);
    z.ReleaseComponents();
  }
  run.relres = trueRelativeResidual(f, x);
  run.ok = EqSolverStatusGet() >= 0 && run.relres <= 2.5e-8 * 1.0001;
  return run;
}

inline double peakRssGb() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_maxrss / 1048576.0;
}

inline std::vector<int> intList(const char* text) {
  std::vector<int> v;
  for (const char* p = text; *p;) {
    v.push_back(std::atoi(p));
    while (*p && *p != ',') ++p;
    if (*p == ',') ++p;
  }
  return v;
}

}  // namespace bench
