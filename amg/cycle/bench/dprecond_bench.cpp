// The sweep of the double-precision preconditioner around its block solves, on elasticity
// boxes of 34^3 and 55^3 cubes (124 950 and 517 440 equations, three types, upper half as the
// engine hands it), on 1 and 8 threads. The block solve of every type is a division by its
// diagonal (no V-cycle), so the figures are the gathers, scatters and coupling updates alone:
// IAMGPRE 1 minus IAMGPRE 0 is the cost the block Gauss-Seidel adds to a block Jacobi
// application.
//
//   amg_bench --benchmark_filter='PrecondSweep'
#include <benchmark/benchmark.h>
#include <omp.h>

#include <map>
#include <memory>
#include <vector>

#include "cycle/dprecond.h"
#include "front/context.h"
#include "kernels/reorder.h"
#include "testsupport/sparsegen.h"

namespace {

struct Box {
  explicit Box(int cubes) {
    const testsupport::GridSystem s = testsupport::boxElasticity(cubes, cubes, cubes);
    m = testsupport::upperHalf(s.m);
    iu = s.iu;
    n = m.n;
    iloend.assign(static_cast<size_t>(n), 0);
    iupstr.assign(static_cast<size_t>(n), 0);
    int err = 0;
    const int nthrw = 8;
    amg::REARRMTX(m.a.data(), m.ia.data(), m.ja.data(), n, iu.data(), iloend.data(),
                  iupstr.data(), nthrw, 0, err, nullptr);
    R.assign(static_cast<size_t>(n), 1.0);
    Z.assign(static_cast<size_t>(n), 0.0);
  }
  // The context of one application: the types' equations, vectors and diagonals.
  void load() {
    amg::amgContextReset();
    amg::AmgContext& C = amg::amgContext();
    std::vector<std::vector<int>> id(3);
    for (int i = 1; i <= n; ++i) id[static_cast<size_t>(iu[static_cast<size_t>(i) - 1]) - 1].push_back(i);
    for (int k = 1; k <= 3; ++k) {
      const std::vector<int>& e = id[static_cast<size_t>(k) - 1];
      const int nk = static_cast<int>(e.size());
      neq[static_cast<size_t>(k) - 1] = nk;
      C.AMGHIERIDX.ID(k).allocate(nk, "bench");
      C.DAMGHIER.RHS(k).allocate(nk, "bench");
      C.DAMGHIER.UVALK(k).allocate(nk, "bench");
      C.DAMGHIER.A(k).allocate(nk, "bench");
      for (int i = 1; i <= nk; ++i) {
        const int eq = e[static_cast<size_t>(i) - 1];
        C.AMGHIERIDX.ID(k)(i) = eq;
        C.DAMGHIER.A(k)(i) = m.a[static_cast<size_t>(m.ia[static_cast<size_t>(eq) - 1]) - 1];
      }
    }
    C.DAMGHIER.UVAL.allocate(n, "bench");
    C.DAMGHIER.FSUM.allocate(n, "bench");
    C.AMGHIERIDX.ILOEND.allocate(n, "bench");
    C.AMGHIERIDX.IUPSTR.allocate(n, "bench");
    for (int i = 1; i <= n; ++i) {
      C.AMGHIERIDX.ILOEND(i) = iloend[static_cast<size_t>(i) - 1];
      C.AMGHIERIDX.IUPSTR(i) = iupstr[static_cast<size_t>(i) - 1];
    }
  }
  testsupport::SparseRows m;
  std::vector<int> iu, iloend, iupstr;
  std::vector<double> R, Z;
  std::array<int, 6> neq{};
  int n = 0;
};

Box& box(int cubes) {
  static std::map<int, std::unique_ptr<Box>> cache;
  auto& p = cache[cubes];
  if (!p) p = std::make_unique<Box>(cubes);
  p->load();
  return *p;
}

void PrecondSweep(benchmark::State& state) {
  Box& b = box(static_cast<int>(state.range(0)));
  const int pre = static_cast<int>(state.range(1)), nthr = static_cast<int>(state.range(2));
  omp_set_num_threads(nthr);
  amg::PrecondSolversGuard guard;
  amg::precondBlockSolvers().cycle = [](const amg::PrecondArgs& P, int k, int, amg::CycleCells&,
                                        int&) {
    amg::HierValuesGroup<double>& H = amg::amgContext().DAMGHIER;
    for (int i = 1; i <= P.NEQ[static_cast<size_t>(k) - 1]; ++i)
      H.UVALK(k)(i) = H.RHS(k)(i) / H.A(k)(i);
  };
  std::vector<int> flag(6, 0);
  amg::PrecondArgs P;
  P.A = b.m.a.data();
  P.IA = b.m.ia.data();
  P.JA = b.m.ja.data();
  P.Z = b.Z.data();
  P.R = b.R.data();
  P.N = b.n;
  P.NEQ = b.neq;
  P.IHALFMX = 1;
  P.IDNGTV = flag.data();
  P.IAMGPRE = pre;
  P.NSYS = 3;
  P.NTHREAD = nthr;
  for (auto _ : state) {
    int err = 0;
    amg::applyBySweep(P, err);
    benchmark::DoNotOptimize(b.Z.data());
  }
  state.counters["equations"] = b.n;
}
BENCHMARK(PrecondSweep)
    ->ArgsProduct({{34, 55}, {0, 1}, {1, 8}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
