// The OpenCL coupled multigrid solver (type 64) beside the processor one (type 34) on the same
// system, for regressions only: on PoCL's processor device its speed says nothing about a
// graphics device. The tetrahedron elasticity box of the family's benchmarks (bottom face
// held, three components), handed over as upper-triangle rows through the engine entry.
//
//   tetsolve_gpuside [--cells 32] [--repeat 3]
//
// Cells 32 give 107 811 equations (104 544 active). Each repeat solves with 34 and then 64,
// interleaved; every run is printed (time, iterations, error against the known solution),
// then the minimum of each and their ratio.
//
// Then the host memory of the set-up of each adapter (the rewrite of the hand-over rows done
// first): the peak of the bytes held through operator new during SetUp above those held when
// it starts, and what SetUp leaves held. The device solver frees every level's host arrays at
// the level's upload, so its peak must stay within the processor solver's plus one dense
// coarsest array. The OpenCL staging (the row index and one vector, from malloc) is not
// counted; its size is printed beside. The first type-64 solve of the process includes the
// run-time build of the kernel program: the minimum of the repeats leaves it out. The OpenMP
// threads wait as in the program, a short spin and then sleep (with the runtime's long spin
// beside PoCL's own workers on a loaded machine both solvers ran many times slower), unless
// OMP_WAIT_POLICY or GOMP_SPINCOUNT is set.
#include <malloc.h>
#include <omp.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

#include "elasticbox.h"
#include "shell/ompwait.h"
#include "gpu/clbuffer.h"
#include "gpu/pocl.h"
#include "gpu/zseqamgkorbedevice.h"
#include "matrixsolver/eqsolverentry.h"
#include "shell/vekmem.h"
#include "zseqamgkorbe.h"

// ---- the bytes held through operator new ----

// The program's operator new allocates through the shell's memory pool; the bench installs
// counting functions as its external memory manager, so every new and delete (the aligned
// ones aside) passes through them.
namespace {

std::atomic<int64_t> gLive{0}, gPeak{0};

void held(int64_t bytes) {
  const int64_t now = gLive.fetch_add(bytes, std::memory_order_relaxed) + bytes;
  int64_t peak = gPeak.load(std::memory_order_relaxed);
  while (now > peak && !gPeak.compare_exchange_weak(peak, now, std::memory_order_relaxed)) {
  }
}
int64_t usable(void* p) { return p ? static_cast<int64_t>(malloc_usable_size(p)) : 0; }
void* countedMalloc(size_t n) {
  void* p = std::malloc(n);
  held(usable(p));
  return p;
}
void* countedCalloc(size_t count, size_t n) {
  void* p = std::calloc(count, n);
  held(usable(p));
  return p;
}
void* countedRealloc(void* block, size_t n) {
  const int64_t before = usable(block);
  void* p = std::realloc(block, n);
  if (p || n == 0) held(usable(p) - before);
  return p;
}
void countedFree(void* block) {
  held(-usable(block));
  std::free(block);
}

}  // namespace

namespace {

using Clock = std::chrono::steady_clock;
using Processor = ZSEqSolverAmgKorbe<ZSEqSolverAmgCoupled<ZSEqSolverBiCGStab>>;
using Device = ZSEqSolverAmgKorbe<ZSEqSolverOpenCLAmgCoupled<ZSEqSolverOpenCLBiCGStab>>;

constexpr double kRelativeTol = 1e-8;
constexpr double kMiB = 1024.0 * 1024.0;

struct Run {
  double seconds = 0.0;
  int32_t code = 1, type = 0, iterations = 0;
  double error = 0.0;  // largest |x - x*| over the largest |x*|
};

// One engine-entry solve of `type` on a fresh copy of the hand-over rows.
Run solve(int32_t type, const benchbox::Box& box, const fx::UpperCsr& u) {
  std::vector<int32_t> rows = u.rowStart, cols = u.cols, active = box.active;
  std::vector<double> vals = u.vals, b = box.b, x(box.m.n, 0.0);
  const int32_t n = box.m.n, nnz = static_cast<int32_t>(cols.size()), nc = 3,
                count = static_cast<int32_t>(active.size()), flags = 0,
                threads = omp_get_max_threads(), unused = 0;
  const double tol = kRelativeTol * fx::Norm(b), frac = 1.0;
  Run r;
  const Clock::time_point t0 = Clock::now();
  r.code = EqSolverEngineEntry(&type, vals.data(), x.data(), b.data(), &n, rows.data(),
                               cols.data(), &nnz, &nc, &count, active.data(), &tol, &frac,
                               &flags, &threads, &unused, &r.code);
  r.seconds = std::chrono::duration<double>(Clock::now() - t0).count();
  EqSolverReport report{};
  EqSolverLastReport(&report);
  r.type = report.type;
  r.iterations = report.iterations;
  double big = 0.0, err = 0.0;
  for (int32_t i = 0; i < n; ++i) {
    big = std::max(big, std::fabs(box.x[i]));
    err = std::max(err, std::fabs(x[i] - box.x[i]));
  }
  r.error = err / big;
  return r;
}

struct SetUpMemory {
  double peak = 0.0, kept = 0.0;  // MiB above the bytes held when SetUp starts
  int32_t coarsest = 0;           // largest coarsest-level size of the components
  int64_t staging = 0;            // bytes of the OpenCL staging (not counted above)
};

// The set-up of adapter S on the box: loaded and rewritten, then SetUp measured.
template <class S>
SetUpMemory measureSetUp(const benchbox::Box& box, const fx::UpperCsr& u) {
  std::vector<int32_t> rows = u.rowStart, cols = u.cols, active = box.active;
  std::vector<double> vals = u.vals, b = box.b, x(box.m.n, 0.0);
  SetUpMemory m;
  EqSolverStatusReset();
  S s(3);
  SetSolverThreads(&s, omp_get_max_threads(), true);
  s.SetSize(box.m.n);
  s.SetMatrix(nullptr, rows.data(), cols.data(), vals.data(), b.data(), x.data());
  s.SetCoupledDofs(0, nullptr);
  s.SetActiveDofs(static_cast<int32_t>(active.size()), active.data());
  if constexpr (std::is_same_v<S, Device>) {
    s.ExpandHandOver();
  } else {
    s.RenumberAndExpand();
  }
  const int64_t start = gLive.load();
  gPeak.store(start);
  s.SetUp();
  m.peak = static_cast<double>(gPeak.load() - start) / kMiB;
  m.kept = static_cast<double>(gLive.load() - start) / kMiB;
  if (EqSolverStatusGet() < 0) std::printf("  set-up status %g\n", EqSolverStatusGet());
  if constexpr (std::is_same_v<S, Device>) {
    for (const auto& c : s.mComponents) {
      if (!c) continue;
      decltype(c->mNextLevel.get()) l = c.get();
      while (l->mNextLevel) l = l->mNextLevel.get();
      if (l->mCoarsestLu) m.coarsest = std::max(m.coarsest, l->mCoarsestLu->mSysSize);
    }
    m.staging = static_cast<int64_t>(s.mDeviceSize + 2) * sizeof(int32_t) +
                static_cast<int64_t>(s.mDeviceSize + 1) * sizeof(double);
  }
  return m;
}

}  // namespace

int main(int argc, char** argv) {
  restartWithShortSpin(argv);
  int cells = 32, repeat = 3;
  for (int a = 1; a + 1 < argc; a += 2) {
    if (!std::strcmp(argv[a], "--cells")) cells = std::atoi(argv[a + 1]);
    else if (!std::strcmp(argv[a], "--repeat")) repeat = std::atoi(argv[a + 1]);
  }
  vekMemHooks(countedMalloc, countedCalloc, countedRealloc, countedFree);
  gputest::UsePocl pocl;  // in force for the whole run: the device environment is made once
  if (!clProcessEnvironment()->usable) {
    std::fprintf(stderr, "the PoCL device did not open\n");
    return 1;
  }
  const benchbox::Box& box = benchbox::ElasticBox(cells);
  const fx::UpperCsr u = fx::ToUpper(box.m);
  std::printf("elasticity box %d^3 cells: %d equations, %zu active, %zu stored entries, %d "
              "threads\n",
              cells, box.m.n, box.active.size(), u.cols.size(), omp_get_max_threads());

  std::vector<Run> runs[2];
  const int32_t types[2] = {34, 64};
  for (int k = 0; k < repeat; ++k)
    for (int t = 0; t < 2; ++t) {
      const Run r = solve(types[t], box, u);
      std::printf("  type %d (ran %d): %8.3f s, %3d iterations, error %.2e, code %d\n", types[t],
                  r.type, r.seconds, r.iterations, r.error, r.code);
      runs[t].push_back(r);
    }
  double best[2];
  for (int t = 0; t < 2; ++t) {
    best[t] = runs[t][0].seconds;
    for (const Run& r : runs[t]) best[t] = std::min(best[t], r.seconds);
  }
  std::printf("minimum: type 34 %.3f s, type 64 %.3f s, 64/34 = %.2f\n", best[0], best[1],
              best[1] / best[0]);

  const SetUpMemory cpu = measureSetUp<Processor>(box, u);
  const SetUpMemory dev = measureSetUp<Device>(box, u);
  const double dense = static_cast<double>(dev.coarsest) * dev.coarsest * sizeof(double) / kMiB;
  std::printf("set-up host memory (operator new, MiB above its start): type 34 peak %.1f kept "
              "%.1f; type 64 peak %.1f kept %.1f\n",
              cpu.peak, cpu.kept, dev.peak, dev.kept);
  std::printf("bound for type 64: %.1f + dense coarsest array (%d^2 values, %.2f MiB) = %.1f "
              "MiB: %s; OpenCL staging beside it %.2f MiB\n",
              cpu.peak, dev.coarsest, dense, cpu.peak + dense,
              dev.peak <= cpu.peak + dense ? "within" : "EXCEEDED",
              static_cast<double>(dev.staging) / kMiB);
  return 0;
}
