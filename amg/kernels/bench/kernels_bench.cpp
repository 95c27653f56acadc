// The vector kernels of the Krylov drivers beside a plain OpenMP loop of the same operation
// (Args: entries, threads), and the dense LU by order.
#include <benchmark/benchmark.h>
#include <omp.h>

#include <cstdint>
#include <map>
#include <memory>
#include <random>
#include <vector>

#include "kernels/copy.h"
#include "kernels/denselu.h"
#include "kernels/norms.h"
#include "kernels/vector.h"

namespace {

// The operands of the vector benchmarks, filled from one generator with a fixed seed, so a given
// length starts from the same values in every run.
struct Vectors {
  explicit Vectors(int n) : x(n), y(n), p(n), q(n), r(n), id(n) {
    std::mt19937_64 gen(5);
    std::uniform_real_distribution<double> val(-1.0, 1.0);
    for (int i = 0; i < n; ++i) {
      x[i] = val(gen);
      y[i] = val(gen);
      p[i] = val(gen);
      q[i] = val(gen);
      r[i] = val(gen);
      // The map is 1-based, which is why the plain gather loop subtracts 1 before it reads x.
      id[i] = i + 1;
    }
    // A gather map that jumps a little, as a component's map into the full vector does.
    for (int i = 0; i + 3 < n; i += 4) std::swap(id[i], id[i + 3]);
  }
  std::vector<double> x, y, p, q, r;
  // Still a permutation of 1..n after the swaps, so a gather reads each entry of x exactly once.
  // For n = 8 it is 4, 2, 3, 1, 8, 6, 7, 5.
  std::vector<int> id;
};

// Builds the vectors of a length on first use and keeps them until the program ends, so set-up is
// not repeated for each thread count. The kernel and plain benchmarks of one length share them,
// and the operations that update vectors in place leave their results to whichever runs next.
Vectors& vectorsOf(int n) {
  static std::map<int, std::unique_ptr<Vectors>> made;
  // Indexing the map inserts an empty pointer for a new length. As v is a reference, filling it
  // below stores the vectors in the map itself.
  std::unique_ptr<Vectors>& v = made[n];
  if (!v) v = std::make_unique<Vectors>(n);
  return *v;
}

// Bytes moved per entry, for the bandwidth counters.
void account(benchmark::State& state, int n, int vectorsTouched) {
  // Eight bytes per entry for each vector counted, where a vector that is both read and written
  // counts twice: XQRSAXPY reads four and writes two, hence 6. At 10000000 entries that makes
  // 480000000 bytes an iteration.
  state.SetBytesProcessed(state.iterations() * int64_t(n) * vectorsTouched * 8);
}

// The kernel, then the same loop under a plain "omp parallel for" (one thread: no region).
#define KERNEL_PAIR(NAME, TOUCHED, KERNEL_CALL, LOOP_BODY)                                        \
  void BM_##NAME(benchmark::State& state) {                                                       \
    const int n = static_cast<int>(state.range(0));                                               \
    const int nt = static_cast<int>(state.range(1));                                              \
    Vectors& v = vectorsOf(n);                                                                    \
    int e = 0;                                                                                    \
    double sink = 0.0;                                                                            \
    for (auto _ : state) {                                                                        \
      KERNEL_CALL;                                                                                \
      benchmark::DoNotOptimize(sink);                                                             \
      benchmark::ClobberMemory();                                                                 \
    }                                                                                             \
    account(state, n, TOUCHED);                                                                   \
  }                                                                                               \
  void BM_##NAME##_plain(benchmark::State& state) {                                               \
    const int n = static_cast<int>(state.range(0));                                               \
    const int nt = static_cast<int>(state.range(1));                                              \
    Vectors& v = vectorsOf(n);                                                                    \
    double* x = v.x.data();                                                                       \
    double* y = v.y.data();                                                                       \
    double* p = v.p.data();                                                                       \
    double* q = v.q.data();                                                                       \
    double* r = v.r.data();                                                                       \
    const int* id = v.id.data();                                                                  \
    (void)x, (void)y, (void)p, (void)q, (void)r, (void)id;                                        \
    for (auto _ : state) {                                                                        \
      double sink = 0.0;                                                                          \
      if (nt == 1) {                                                                              \
        for (int i = 0; i < n; ++i) LOOP_BODY;                                                    \
      } else {                                                                                    \
        _Pragma(                                                                                  \
            "omp parallel for num_threads(nt) schedule(static) reduction(+ : sink)") for (int i = \
                                                                                              0;  \
                                                                                          i < n;  \
                                                                                          ++i)    \
            LOOP_BODY;                                                                            \
      }                                                                                           \
      benchmark::DoNotOptimize(sink);                                                             \
      benchmark::ClobberMemory();                                                                 \
    }                                                                                             \
    account(state, n, TOUCHED);                                                                   \
  }

// The drivers' scalars: alpha small enough that repeated updates stay bounded.
constexpr double kA = 1e-9, kB = -1e-9;

// The macro pastes its arguments as text, so n, v, nt, e and sink are the locals of the generated
// function, and x, y and i those of the plain one. PDOT returns its result, which is added to
// sink, while L2NORMV receives sink as its output. Loop bodies with two assignments need the outer
// parentheses, or their comma would split them into two macro arguments.
KERNEL_PAIR(PDOT, 2, sink += amg::PDOT(n, v.x.data(), v.y.data(), nt, 0, e), sink += x[i] * y[i])
KERNEL_PAIR(L2NORMV, 1, amg::L2NORMV(sink, v.x.data(), n, nt, 0, e), sink += x[i] * x[i])
KERNEL_PAIR(XQRSAXPY, 6,
            amg::XQRSAXPY(n, kA, v.p.data(), v.x.data(), kB, v.q.data(), v.r.data(), nt, 0, e),
            (x[i] = p[i] * kA + x[i], r[i] = q[i] * kB + r[i]))
KERNEL_PAIR(DCOPYSAXPY, 4, amg::DCOPYSAXPY(n, kA, v.x.data(), v.y.data(), nt, 0, e),
            (x[i] = y[i] = x[i] * kA + y[i]))
KERNEL_PAIR(DPSASBXYZ2, 4,
            amg::DPSASBXYZ2(n, 1.0, kB, v.x.data(), v.y.data(), v.p.data(), nt, 0, e),
            p[i] = (p[i] - y[i] * kB) * 1.0 + x[i])
KERNEL_PAIR(DPCOPY, 2, amg::DPCOPY(1, n, v.y.data(), v.x.data(), nt, 0, e), y[i] = x[i])
KERNEL_PAIR(DPCOPYID, 3, amg::DPCOPYID(1, n, v.y.data(), v.x.data(), v.id.data(), nt, 0, e),
            y[i] = x[id[i] - 1])

void vectorArgs(benchmark::internal::Benchmark* b) {
  // The order of the pair is fixed by the benchmark bodies, which read the length from range(0)
  // and the thread count from range(1). Three lengths and four counts make twelve runs per
  // benchmark.
  for (int n : {10000, 1000000, 10000000})
    for (int t : {1, 2, 4, 8}) b->Args({n, t});
  // By default the library measures the CPU time of the main thread, which leaves out work done by
  // the other OpenMP threads. Wall-clock time makes the bandwidths comparable across thread
  // counts.
  b->UseRealTime();
}

// Each kernel is registered directly before its plain loop, so the two appear one after the other
// in the results. A new KERNEL_PAIR needs both registrations, since the macro only defines the
// functions.
BENCHMARK(BM_PDOT)->Apply(vectorArgs);
BENCHMARK(BM_PDOT_plain)->Apply(vectorArgs);
BENCHMARK(BM_L2NORMV)->Apply(vectorArgs);
BENCHMARK(BM_L2NORMV_plain)->Apply(vectorArgs);
BENCHMARK(BM_XQRSAXPY)->Apply(vectorArgs);
BENCHMARK(BM_XQRSAXPY_plain)->Apply(vectorArgs);
BENCHMARK(BM_DCOPYSAXPY)->Apply(vectorArgs);
BENCHMARK(BM_DCOPYSAXPY_plain)->Apply(vectorArgs);
BENCHMARK(BM_DPSASBXYZ2)->Apply(vectorArgs);
BENCHMARK(BM_DPSASBXYZ2_plain)->Apply(vectorArgs);
BENCHMARK(BM_DPCOPY)->Apply(vectorArgs);
BENCHMARK(BM_DPCOPY_plain)->Apply(vectorArgs);
// Both variants read x through the shuffled map but write y in order, so set against DPCOPY they
// show the cost of indirect reads.
BENCHMARK(BM_DPCOPYID)->Apply(vectorArgs);
BENCHMARK(BM_DPCOPYID_plain)->Apply(vectorArgs);

// DENSELU of a random matrix of order N (the copy of the input is timed too; it is O(N²)).
void BM_DENSELU(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  // The cast makes the product a size_t before it is formed. alu may take its size from a because
  // the declarators are initialised from left to right.
  std::vector<double> a(static_cast<size_t>(n) * n), alu(a.size());
  std::mt19937_64 gen(7);
  std::uniform_real_distribution<double> val(-1.0, 1.0);
  for (double& v : a) v = val(gen);
  std::vector<int> ipvt(n);
  int nnzu = 0, nnzl = 0, info = 0;
  for (auto _ : state) {
    // Restores the input so that every iteration factors the same matrix and not the result of the
    // previous one. The sizes are equal, so the assignment reuses the storage of alu and allocates
    // nothing.
    alu = a;
    amg::DENSELU(alu.data(), n, ipvt.data(), nnzu, nnzl, info);
    benchmark::DoNotOptimize(alu.data());
  }
  // Counts the leading term of an LU factorisation, two thirds of N cubed: about 6.7e8 operations
  // for N = 1000. Starting the product with a double matters, as 2000 cubed does not fit in an
  // int. kIsRate then divides the total by the measured time.
  state.counters["flops"] = benchmark::Counter(2.0 / 3.0 * n * double(n) * n * state.iterations(),
                                               benchmark::Counter::kIsRate);
}
// Each order doubles the one before, so the operation count grows eightfold per step. A steady
// flops value means that the time follows the cubic term.
BENCHMARK(BM_DENSELU)->Arg(500)->Arg(1000)->Arg(2000)->Unit(benchmark::kMillisecond);

}  // namespace
