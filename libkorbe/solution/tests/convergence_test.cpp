// The iteration counts of every equation solver on three model systems, held under bounds
// with a margin, so that a preconditioner that gets worse but still converges fails here:
// a clamped box of 4-node and one of 10-node linear-elastic tetrahedra (textbook stiffness,
// penalty supports, a prescribed displacement and a force) and a strongly anisotropic 7-point
// Laplacian. Each solve is also checked against its tolerance by the true residual b - K x,
// formed here from the matrix, and the skyline factorisation (no iterations) by the same.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <numeric>
#include <string>
#include <tuple>
#include <vector>

#include "control/blocks.h"
#include "control/engstop.h"
#include "control/tests/consolefix.h"
#include "equations/eqsolv.h"
#include "equations/solext.h"
#include "equations/tests/solvfix.h"
#include "equations/tests/tetbox.h"
#include "matrixsolver/eqsolverentry.h"
#include "solution/skysol.h"
#include "unitio/fio.h"
#include "unitio/fview.h"
#include "unitio/units.h"

namespace {

using solvfix::System;

// ---- the model systems ----

// A diagonal above this holds one of the box's support penalties (1e49 and 5e48).
constexpr double kPenalty = 1e40;

// The box with its nodes renumbered along x slowest (z fastest): the beam's long axis is x,
// so the profile stays short, as after the engine's bandwidth reduction.
System box(int nx, int ny, int nz, int nnm) {
  const tetbox::Mesh m = tetbox::box(nx, ny, nz, nnm);
  std::vector<int> order(m.nsn), perm(m.nsn);
  std::iota(order.begin(), order.end(), 0);
  std::sort(order.begin(), order.end(), [&](int a, int b) {
    const auto &p = m.xyz[a], &q = m.xyz[b];
    return std::tie(p[0], p[1], p[2]) < std::tie(q[0], q[1], q[2]);
  });
  for (int k = 0; k < m.nsn; ++k) perm[order[k]] = k + 1;
  return solvfix::elasticBox(tetbox::relabel(m, perm));
}

// -ex u_xx - ey u_yy - ez u_zz on an nx x ny x nz grid with the boundary held at zero (7-point
// differences, h = 1), in the engine's storage; a uniform source.
System anisotropicLaplacian(int nx, int ny, int nz, double ex, double ey, double ez) {
  System s;
  s.n = nx * ny * nz;
  auto at = [&](int i, int j, int k) { return 1 + i + nx * (j + ny * k); };
  for (int k = 0; k < nz; ++k)
    for (int j = 0; j < ny; ++j)
      for (int i = 0; i < nx; ++i) {
        s.ia.push_back(s.nnz() + 1);
        s.ja.push_back(at(i, j, k));
        s.ak.push_back(2.0 * (ex + ey + ez));
        if (i + 1 < nx) s.ja.push_back(at(i + 1, j, k)), s.ak.push_back(-ex);
        if (j + 1 < ny) s.ja.push_back(at(i, j + 1, k)), s.ak.push_back(-ey);
        if (k + 1 < nz) s.ja.push_back(at(i, j, k + 1)), s.ak.push_back(-ez);
      }
  s.ia.push_back(s.nnz() + 1);
  s.b.assign(s.n, 1.0);
  return s;
}

enum class Matrix { Box4, Box10, Laplacian };

const System& model(Matrix which) {
  static std::map<Matrix, System> made;
  auto it = made.find(which);
  if (it != made.end()) return it->second;
  System s;
  switch (which) {
    case Matrix::Box4:
      s = box(24, 6, 6, 4);
      break;
    case Matrix::Box10:
      s = box(12, 3, 3, 10);
      break;
    case Matrix::Laplacian:
      s = anisotropicLaplacian(16, 16, 16, 1.0, 1.0, 1e-3);
      break;
  }
  resetEngineState();
  return made.emplace(which, std::move(s)).first->second;
}

// ---- the independent check ----

// |b - K x| / |b - K x0| over the equations without a penalty, K the symmetric matrix of the
// stored upper triangle, x0 zero except the penalty-held values b / k (the right-hand side that
// the free equations see once those values are known).
double relativeResidual(const System& s, const std::vector<double>& x) {
  F1<const int> IA(s.ia.data()), JA(s.ja.data());
  F1<const double> AK(s.ak.data()), B(s.b.data()), X(x.data());
  auto held = [&](int i) { return AK(IA(i)) > kPenalty; };
  std::vector<double> kx(s.n, 0.0), kx0(s.n, 0.0);
  F1<double> KX(kx.data()), KX0(kx0.data());
  for (int i = 1; i <= s.n; ++i) {
    KX(i) += AK(IA(i)) * X(i);
    for (int p = IA(i) + 1; p < IA(i + 1); ++p) {
      const int j = JA(p);
      KX(i) += AK(p) * X(j);
      KX(j) += AK(p) * X(i);
      if (held(j) && !held(i)) KX0(i) += AK(p) * B(j) / AK(IA(j));
      if (held(i) && !held(j)) KX0(j) += AK(p) * B(i) / AK(IA(i));
    }
  }
  double r = 0.0, r0 = 0.0;
  for (int i = 1; i <= s.n; ++i)
    if (!held(i)) {
      r += (B(i) - KX(i)) * (B(i) - KX(i));
      r0 += (B(i) - KX0(i)) * (B(i) - KX0(i));
    }
  return std::sqrt(r / r0);
}

// ---- the solvers ----

// The solver of a row: the engine's skyline (NSOLVE 0), incomplete-factorisation CG (1),
// Jacobi CG (2), or a type of the solver family (NSOLVE 5 with that type).
struct Solver {
  int nsolve;
  int type = 0;
};

struct Solved {
  std::vector<double> x;
  int iterations = -1;  // -1: not reported by the solver (the limit was the bound)
  double tolerance = 0.0;
};

constexpr int kSummary = 54;

class Convergence : public kortest::Console {
 protected:
  void SetUp() override {
    Console::SetUp();
    unitio::OpenRequest req;
    req.file = file("conv.jsu");
    req.status = unitio::FileStatus::New;
    ASSERT_EQ(unitio::unitOpen(kSummary, req), 0);
  }

  // The last iteration of the summary table of the Jacobi CG solver.
  int tableIterations() {
    unitio::unitFlush(kSummary);
    std::ifstream in(file("conv.jsu"));
    int last = -1, it = 0;
    float error = 0.0f;
    for (std::string line; std::getline(in, line);)
      if (std::sscanf(line.c_str(), "%d %f", &it, &error) == 2) last = it;
    return last;
  }

  Solved skyline(const System& s) {
    const int n = s.n;
    F1<const int> IA(s.ia.data()), JA(s.ja.data());
    F1<const double> AK(s.ak.data());
    // Column heights from the upper rows: column j reaches up to its first row with an entry.
    std::vector<int> top_(n);
    F1<int> TOP(top_.data());
    for (int j = 1; j <= n; ++j) TOP(j) = j;
    for (int i = 1; i <= n; ++i)
      for (int p = IA(i) + 1; p < IA(i + 1); ++p) TOP(JA(p)) = std::min(TOP(JA(p)), i);
    std::vector<int> maxa(n + 1);
    F1<int> MAXA(maxa.data());
    MAXA(1) = 1;
    for (int j = 1; j <= n; ++j) MAXA(j + 1) = MAXA(j) + (j - TOP(j) + 1);
    const int nwk = MAXA(n + 1) - 1;
    // Column j from its diagonal up: a(i, j) at MAXA(j) + j - i.
    std::vector<double> aa(nwk, 0.0);
    F1<double> AA(aa.data());
    for (int i = 1; i <= n; ++i)
      for (int p = IA(i); p < IA(i + 1); ++p) AA(MAXA(JA(p)) + JA(p) - i) = AK(p);
    std::vector<int> id(n), nodext = {1}, ncol = {n}, ncop = {1};
    std::iota(id.begin(), id.end(), 1);
    std::vector<double> dd(n), bb(nwk);
    int kfilst[3] = {kFalse, kFalse, kFalse};
    const int nsn = 1, ioff = 0, neq1 = n + 1, nblock = 1, kposd = 0, kstep = 1, kpass = 2,
              nwpr = 2, lind = 0, iwrite = kFalse, kout = 8;
    double stol = 0.0, detk = 0.0, detlog = 0.0, tfac = 0.0, tsol = 0.0;
    int nfact = 0, negpv = 0, nreds = 0;
    SKYFAC(nodext.data(), id.data(), maxa.data(), ncol.data(), ncop.data(), nullptr, dd.data(),
           aa.data(), bb.data(), nsn, n, ioff, ioff, n, neq1, nblock, nwk, stol, nfact, kposd, detk,
           detlog, negpv, kstep, kout, kout, tfac, kpass, nwpr, lind, kfilst, iwrite);
    Solved r;
    r.x.assign(n, 0.0);
    const int kcopy = 0, nv = 1;
    SKYSOL(maxa.data(), ncol.data(), nullptr, dd.data(), aa.data(), s.b.data(), r.x.data(), kcopy,
           kout, kout, ioff, nreds, kpass, nwpr, tsol, neq1, nblock, n, nv, n, nwk, lind, kfilst);
    r.tolerance = 1e-10;
    return r;
  }

  // NSOLVE 1 with the engine's default drop and convergence tolerances; the iteration limit is
  // the bound (the solver reports no count: more iterations stop the run).
  Solved incompleteFactorCg(System s, int itmax) {
    const int n = s.n, nnz = s.nnz(), nw = 40 * nnz + n;
    const MpcptrBlock defaults;
    std::vector<int> ifs(n + 1), ifc(nw), irp(n), next(n), lcol(nw), ncol(n);
    std::vector<double> fv(nw), wr(n), z(n), p(n), q(n);
    Solved r;
    r.x.assign(n, 0.0);
    int nused = 0;
    double tf = 0.0, time = 0.0;
    PRECFA(n, nnz, s.ia.data(), s.ja.data(), s.ak.data(), nw, ifs.data(), ifc.data(), fv.data(),
           irp.data(), wr.data(), nused, defaults.ETOL, defaults.RELAX, tf);
    PCGSOL(n, nnz, s.ia.data(), s.ja.data(), s.ak.data(), nw, nused, ifs.data(), ifc.data(),
           fv.data(), s.b.data(), r.x.data(), z.data(), p.data(), q.data(), irp.data(), next.data(),
           lcol.data(), ncol.data(), defaults.CTOL, time, itmax);
    r.tolerance = defaults.CTOL;
    return r;
  }

  // NSOLVE 2 with the engine's default convergence tolerance; the count from its table.
  Solved jacobiCg(System s, int itmax) {
    const int n = s.n;
    const MpcptrBlock defaults;
    std::vector<double> w(n), p(n), v(n), res(n), scal(n);
    Solved r;
    r.x.assign(n, 0.0);
    double time = 0.0;
    engineState().IOUNIT.IUSUM = kSummary;
    PCGJAC(n, s.nnz(), s.ia.data(), s.ja.data(), s.ak.data(), s.b.data(), r.x.data(), w.data(),
           p.data(), v.data(), res.data(), scal.data(), defaults.CTOL, time, itmax);
    r.iterations = tableIterations();
    r.tolerance = defaults.CTOL;
    return r;
  }

  // A box through the engine's hand-over to the family (NSOLVE 5: the penalty-held equations
  // solved there, three unknowns per node); the Laplacian through the family's entry as one
  // component, with the same residual tolerance per unit of the right-hand side. One thread.
  Solved family(System s, int type, bool elastic) {
    Solved r;
    r.x.assign(s.n, 0.0);
    int threads = 1;
    if (elastic) {
      EngineState& E = engineState();
      E.SOLOPT.ISOLID = type;
      const int nsolve = 5, modex = 2, itopt = 1, kmodel = 3, nlc = 1;
      SOLEXT(nsolve, modex, itopt, kmodel, nlc, s.n, s.nnz(), s.ia.data(), s.ja.data(), s.ak.data(),
             s.b.data(), r.x.data(), threads);
    } else {
      for (int& i : s.ia) --i;
      for (int& j : s.ja) --j;
      std::vector<int> active(s.n);
      std::iota(active.begin(), active.end(), 0);
      double bb = 0.0;
      for (double v : s.b) bb += v * v;
      const double tol = kExtResidualFactor * std::sqrt(bb), fraction = 1e-6;
      const int nnz = s.nnz(), components = 1, flags = 0, unused = 0;
      int result = 0;
      EqSolverEngineEntry(&type, s.ak.data(), r.x.data(), s.b.data(), &s.n, s.ia.data(),
                          s.ja.data(), &nnz, &components, &s.n, active.data(), &tol, &fraction,
                          &flags, &threads, &unused, &result);
      EXPECT_EQ(result, 0);
    }
    EqSolverReport rep{};
    EqSolverLastReport(&rep);
    EXPECT_EQ(rep.code, 0) << rep.reason;
    r.iterations = rep.iterations;
    r.tolerance = kExtResidualFactor;
    return r;
  }

  Solved solve(const System& s, Matrix which, Solver solver, int bound) {
    switch (solver.nsolve) {
      case 0:
        return skyline(s);
      case 1:
        return incompleteFactorCg(s, bound);
      case 2:
        return jacobiCg(s, bound);
      default:
        return family(s, solver.type, which != Matrix::Laplacian);
    }
  }
};

// ---- the table ----

struct Row {
  Matrix matrix;
  Solver solver;
  int bound;  // most iterations: the count measured when the table was made x 1.25, rounded
              // up (0 for the skyline, which does not iterate)
  // The true relative residual accepted, in units of the solver's tolerance: 1 where the
  // solver stops on the residual of the system itself.
  double residualFactor = 1.0;
};

// The Jacobi CG solver stops on the residual of the scaled, Eisenstat-transformed system, and
// type 11 on that of the symmetrically scaled system S K S against a tolerance scaled by
// sqrt(|S b| / |b|): their true residuals lie above their tolerance, by the factor given (the
// measured one beside it). The BiCGStab types (12, 23, 32, 34) serve unsymmetric systems too
// and run here on the symmetric ones. Left out of every row: types 41 to 44 and 64, which run
// on a GPU device (none here).
const Row kRows[] = {
    {Matrix::Box4, {0}, 0},
    {Matrix::Box4, {1}, 60},             // 48
    {Matrix::Box4, {2}, 142, 2.0},       // 113, residual 1.59 x CTOL
    {Matrix::Box4, {5, 11}, 443, 20.0},  // 354, residual 10.3 x tolerance
    {Matrix::Box4, {5, 12}, 532},        // 425
    {Matrix::Box4, {5, 21}, 139},        // 111
    {Matrix::Box4, {5, 22}, 132},        // 105
    {Matrix::Box4, {5, 23}, 170},        // 136
    {Matrix::Box4, {5, 24}, 130},        // 104
    {Matrix::Box4, {5, 25}, 164},        // 131
    {Matrix::Box4, {5, 31}, 84},         // 67
    {Matrix::Box4, {5, 32}, 57},         // 45
    {Matrix::Box4, {5, 33}, 59},         // 47
    {Matrix::Box4, {5, 34}, 25},         // 20
    {Matrix::Box10, {0}, 0},
    {Matrix::Box10, {1}, 72},             // 57
    {Matrix::Box10, {2}, 162, 2.0},       // 129, residual 1.51 x CTOL
    {Matrix::Box10, {5, 11}, 544, 20.0},  // 435, residual 8.3 x tolerance
    {Matrix::Box10, {5, 12}, 645},        // 516
    {Matrix::Box10, {5, 21}, 162},        // 129
    {Matrix::Box10, {5, 22}, 153},        // 122
    {Matrix::Box10, {5, 23}, 175},        // 140
    {Matrix::Box10, {5, 24}, 152},        // 121
    {Matrix::Box10, {5, 25}, 189},        // 151
    {Matrix::Box10, {5, 31}, 89},         // 71
    {Matrix::Box10, {5, 32}, 55},         // 44
    {Matrix::Box10, {5, 33}, 69},         // 55
    {Matrix::Box10, {5, 34}, 28},         // 22
    {Matrix::Laplacian, {0}, 0},
    {Matrix::Laplacian, {1}, 8},        // 6
    {Matrix::Laplacian, {2}, 25, 2.0},  // 20, residual 1.59 x CTOL
    {Matrix::Laplacian, {5, 11}, 65},   // 52
    {Matrix::Laplacian, {5, 12}, 44},   // 35
    {Matrix::Laplacian, {5, 21}, 33},   // 26
    {Matrix::Laplacian, {5, 22}, 25},   // 20
    {Matrix::Laplacian, {5, 23}, 14},   // 11
    {Matrix::Laplacian, {5, 24}, 27},   // 21
    {Matrix::Laplacian, {5, 25}, 38},   // 30
    {Matrix::Laplacian, {5, 31}, 17},   // 13
    {Matrix::Laplacian, {5, 32}, 5},    // 4
    {Matrix::Laplacian, {5, 33}, 13},   // 10
    {Matrix::Laplacian, {5, 34}, 4},    // 3
};

std::string rowName(const Row& r) {
  if (r.solver.nsolve == 5) return "type " + std::to_string(r.solver.type);
  return "NSOLVE " + std::to_string(r.solver.nsolve);
}

// One instance per matrix (built once), every solver of the table on it.
class ConvergenceTable : public Convergence, public testing::WithParamInterface<Matrix> {};

TEST_P(ConvergenceTable, EverySolverWithinItsIterationBoundAndTolerance) {
  const System& s = model(GetParam());
  int rows = 0;
  for (const Row& row : kRows) {
    if (row.matrix != GetParam()) continue;
    SCOPED_TRACE(rowName(row));
    ++rows;
    Solved r;
    try {
      r = solve(s, row.matrix, row.solver, row.bound);
    } catch (const EngineStop&) {
      ADD_FAILURE() << "the solve stopped the run (more than " << row.bound << " iterations?)\n"
                    << screen();
      continue;
    }
    EXPECT_LE(relativeResidual(s, r.x), r.tolerance * row.residualFactor)
        << "tolerance " << r.tolerance << ", " << r.iterations << " iterations";
    if (r.iterations >= 0) {
      EXPECT_GT(r.iterations, 0);
      EXPECT_LE(r.iterations, row.bound);
    }
  }
  EXPECT_EQ(rows, 14);
}

std::string matrixName(const testing::TestParamInfo<Matrix>& info) {
  const char* names[] = {"Box4", "Box10", "AnisotropicLaplacian"};
  return names[static_cast<int>(info.param)];
}

INSTANTIATE_TEST_SUITE_P(Solvers, ConvergenceTable,
                         testing::Values(Matrix::Box4, Matrix::Box10, Matrix::Laplacian),
                         matrixName);

}  // namespace
