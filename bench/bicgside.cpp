// The multigrid library's BiCGStab (ISOLVER 4 Jacobi, 5 SSOR) beside the solver family on the
// same matrices, to the same relative residual 2.5e-8, on 1 and 8 threads: a 2-D
// convection-diffusion matrix (Peclet 50) of 316^2 and 1000^2 unknowns against the family's
// Jacobi and SSOR BiCGStab (types 12, 23) and its coupled multigrid BiCGStab (32), and a
// full-storage elasticity box of about 3e5 unknowns (bottom face clamped) against type 33.
// Prints time to tolerance, iterations (the library's) and the true relative residual.
//
//   tetsolve_bicgside [cd-small|cd-large|elasticity ...]
#include <omp.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "amg/apamg.h"
#include "matrixsolver/eqsolverentry.h"
#include "splitfixtures.h"
#include "testsupport/matrixrows.h"
#include "zseqfactory.h"

namespace {

// Relative to |b|: library() passes it to APAMG unchanged, while family() multiplies it by the
// norm of b first.
constexpr double kTol = 2.5e-8;

// One system with its full rows. nsys is the number of unknowns per node and also decides in main
// which family solvers run: 1 gives types 12, 23 and 32, anything else type 33.
struct Problem {
  std::string name;
  fx::Rows m;
  int nsys = 1;
  std::vector<double> b;
};

// The elasticity box without the nodes of its bottom face (held), 3 DOFs per node.
fx::Rows clampedElasticity(int cells) {
  const fx::Elasticity el = fx::ElasticityBox(cells, cells, cells);
  const int nodes = el.nx * el.ny * el.nz;
  // Old equation number to new one, with -1 for a held equation. Free nodes are numbered in order
  // with their three equations together, which the nsys of 3 relies on: if node 0 is held and node
  // 1 is free, equations 3, 4, 5 become 0, 1, 2.
  std::vector<int> map(3 * nodes, -1);
  int next = 0;
  for (int node = 0; node < nodes; ++node)
    if (el.xyz[node][2] != 0.0)
      for (int c = 0; c < 3; ++c) map[3 * node + c] = next++;
  fx::Rows r;
  r.n = next;
  r.r.resize(next);
  for (int i = 0; i < el.m.n; ++i) {
    if (map[i] < 0) continue;
    // Entries in held columns are dropped with no change to a right-hand side, which amounts to
    // zero displacement on the clamped face. Rows and columns go through the same map, so a
    // symmetric matrix stays symmetric.
    for (const auto& [j, v] : el.m.r[i])
      if (map[j] >= 0) r.r[map[i]].push_back({map[j], v});
  }
  return r;
}

// Computed from the problem's own rows rather than a solver's converted arrays, so both solvers
// are measured alike. b must not be zero.
double relres(const fx::Rows& m, const std::vector<double>& x, const std::vector<double>& b) {
  return fx::ResidualNorm(m, x, b) / fx::Norm(b);
}

double seconds(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

void library(const Problem& p, int isolver, int threads) {
  // Matrix, x and b are built anew for each call, because APAMG gets writable pointers and the
  // next run must start from the same data and a zero guess.
  fx::AmgForm f = fx::ToAmg(p.m, false, p.nsys);
  std::vector<double> x(p.m.n, 0.0), b = p.b;
  // maxiter goes in as the iteration limit and is printed afterwards as the count of iterations
  // done.
  int maxiter = 100000, full = 0, error = 0;
  double tol = kTol, change = 0.0, revl = 2.2;
  const int iterinf = -99, coarsening = 35, hier = 1, prec = 0, keep = 0, test = 0, crit = 0;
  omp_set_num_threads(threads);
  const auto t0 = std::chrono::steady_clock::now();
  APAMG(f.a.data(), x.data(), b.data(), f.ia.data(), f.ja.data(), f.n, f.nnz(), f.iu.data(),
        f.node.data(), maxiter, tol, change, isolver, iterinf, coarsening, hier, revl, p.nsys,
        prec, full, threads, keep, test, crit, error);
  const double t = seconds(t0);
  std::printf("%-22s library ISOLVER %d   %d thr  %8.3f s  %6d it  relres %.2e  error %d\n",
              p.name.c_str(), isolver, threads, t, maxiter, relres(p.m, x, p.b), error);
}

void family(const Problem& p, int type, int threads) {
  std::vector<double> x(p.m.n, 0.0), b = p.b;
  std::vector<int32_t> active = fx::Iota(p.m.n);
  // The family takes an absolute tolerance. With b all ones and 1000^2 unknowns, |b| is 1000 and
  // tol becomes 2.5e-5.
  const double tol = kTol * fx::Norm(p.b);
  int32_t result = 0;
  const auto t0 = std::chrono::steady_clock::now();
  // Type 33 is handed the upper triangle alone, which suits only a symmetric matrix such as the
  // elasticity box. The convection-diffusion matrix is unsymmetric and needs the split form with
  // both triangles.
  if (type == 33) {
    fx::UpperCsr u = fx::ToUpper(p.m);
    // The engine entry takes its arguments by address, so even constants need a variable. count
    // equals n because every unknown is active.
    const int32_t n = p.m.n, nnz = static_cast<int32_t>(u.cols.size()), comps = p.nsys,
                  count = n, flags = 0, unused = 0;
    const double frac = 0.0;
    EqSolverEngineEntry(&type, u.vals.data(), x.data(), b.data(), &n, u.rowStart.data(),
                        u.cols.data(), &nnz, &comps, &count, active.data(), &tol, &frac, &flags,
                        &threads, &unused, &result);
  } else {
    SplitCsrMatrix s = fx::ToSplit(p.m);
    result = RunEqSolver(type, 0, threads, 0, p.nsys, p.m.n, x.data(), b.data(), 0, nullptr,
                         p.m.n, active.data(), s.values.data(), s.lowerRowStart.data(),
                         s.upperRowStart.data(), s.colIndex.data(), tol, 0.0);
  }
  const double t = seconds(t0);
  std::printf("%-22s family type %d       %d thr  %8.3f s            relres %.2e  status %d\n",
              p.name.c_str(), type, threads, t, relres(p.m, x, p.b), result);
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> which(argv + 1, argv + argc);
  if (which.empty()) which = {"cd-small", "cd-large", "elasticity"};
  for (const std::string& w : which) {
    Problem p;
    p.name = w;
    if (w == "cd-small" || w == "cd-large") {
      const int side = w == "cd-small" ? 316 : 1000;
      p.m = fx::ConvectionDiffusion2D(side, side, 50.0, 50.0);
    } else if (w == "elasticity") {
      p.m = clampedElasticity(46);
      p.nsys = 3;
    } else {
      std::fprintf(stderr, "unknown system %s\n", w.c_str());
      // Names are checked as they are reached, so systems listed before an unknown one have
      // already been solved and printed.
      return 2;
    }
    // Must follow the choice of matrix, since its length comes from p.m.n.
    p.b.assign(p.m.n, 1.0);
    std::printf("%s: %d unknowns\n", w.c_str(), p.m.n);
    for (const int threads : {1, 8}) {
      for (const int isolver : {4, 5}) library(p, isolver, threads);
      if (p.nsys == 1) {
        for (const int type : {12, 23, 32}) family(p, type, threads);
      } else {
        family(p, 33, threads);
      }
    }
  }
  return 0;
}
