// The subspace-iteration eigenvalue analysis: the generalized Jacobi solution of a small
// problem and the eigenvalue clusters against their definitions; whole vibration, standard and
// buckling analyses of tetrahedron boxes read by the input phase and run by the solution phase,
// against a dense generalized eigensolution written here (textbook stiffness, consistent or
// lumped mass, geometric stiffness of the element stresses) and against closed forms (a
// cantilever's first bending frequency, an Euler column); the Sturm-sequence check, the
// post-processing records, the listing and the auxiliary unit, the error norms, more than 20
// modes, the free-free cube, the initial and the automatic shift, the iteration limit, the
// thread count, and models with constraint equations (against the dense condensed problem and
// against one conforming mesh).
#include "solution/sspace.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <random>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "control/blocks.h"
#include "control/engstop.h"
#include "equations/tests/mpcfix.h"
#include "solution/tests/solvefix.h"
#include "solution/tests/tetref.h"
#include "unitio/units.h"

namespace {

using solvefix::BoxShape;
using solvefix::Loads;
using solvefix::Model;
using solvefix::RunSettings;
using tetref::Matrix;

// ---- dense references ----

// Eigenvalues (ascending) and eigenvectors (columns) of the symmetric matrix C by cyclic
// Jacobi rotations.
void jacobi(Matrix& C, std::vector<double>& lambda, Matrix& V) {
  const int n = static_cast<int>(C.size());
  V.assign(n, std::vector<double>(n, 0.0));
  for (int i = 0; i < n; ++i) V[i][i] = 1.0;
  for (int sweep = 0; sweep < 100; ++sweep) {
    double off = 0.0, diag = 0.0;
    for (int i = 0; i < n; ++i) {
      diag += C[i][i] * C[i][i];
      for (int j = i + 1; j < n; ++j) off += C[i][j] * C[i][j];
    }
    if (off <= 1e-30 * diag) break;
    for (int p = 0; p < n; ++p)
      for (int q = p + 1; q < n; ++q) {
        if (C[p][q] == 0.0) continue;
        const double theta = (C[q][q] - C[p][p]) / (2.0 * C[p][q]);
        const double t =
            (theta >= 0 ? 1.0 : -1.0) / (std::fabs(theta) + std::sqrt(theta * theta + 1));
        const double c = 1.0 / std::sqrt(t * t + 1), s = t * c;
        for (int k = 0; k < n; ++k) {
          const double a = C[k][p], b = C[k][q];
          C[k][p] = c * a - s * b;
          C[k][q] = s * a + c * b;
        }
        for (int k = 0; k < n; ++k) {
          const double a = C[p][k], b = C[q][k];
          C[p][k] = c * a - s * b;
          C[q][k] = s * a + c * b;
        }
        for (int k = 0; k < n; ++k) {
          const double a = V[k][p], b = V[k][q];
          V[k][p] = c * a - s * b;
          V[k][q] = s * a + c * b;
        }
      }
  }
  std::vector<int> order(n);
  for (int i = 0; i < n; ++i) order[i] = i;
  std::sort(order.begin(), order.end(), [&](int a, int b) { return C[a][a] < C[b][b]; });
  lambda.resize(n);
  Matrix W(n, std::vector<double>(n));
  for (int j = 0; j < n; ++j) {
    lambda[j] = C[order[j]][order[j]];
    for (int k = 0; k < n; ++k) W[k][j] = V[k][order[j]];
  }
  V = W;
}

// The eigenpairs of K x = lambda M x, M positive definite: M = L L^T, the standard problem of
// L^-1 K L^-T, vectors back-substituted (columns of X, M-normalised).
void generalized(const Matrix& K, const Matrix& M, std::vector<double>& lambda, Matrix& X) {
  const int n = static_cast<int>(K.size());
  Matrix L(n, std::vector<double>(n, 0.0));
  for (int j = 0; j < n; ++j) {
    double d = M[j][j];
    for (int k = 0; k < j; ++k) d -= L[j][k] * L[j][k];
    L[j][j] = std::sqrt(d);
    for (int i = j + 1; i < n; ++i) {
      double s = M[i][j];
      for (int k = 0; k < j; ++k) s -= L[i][k] * L[j][k];
      L[i][j] = s / L[j][j];
    }
  }
  // Y = L^-1 K, then C = Y L^-T.
  Matrix Y = K;
  for (int c = 0; c < n; ++c)
    for (int i = 0; i < n; ++i) {
      double s = Y[i][c];
      for (int k = 0; k < i; ++k) s -= L[i][k] * Y[k][c];
      Y[i][c] = s / L[i][i];
    }
  Matrix C(n, std::vector<double>(n));
  for (int r = 0; r < n; ++r)
    for (int i = 0; i < n; ++i) {
      double s = Y[r][i];
      for (int k = 0; k < i; ++k) s -= L[i][k] * C[r][k];
      C[r][i] = s / L[i][i];
    }
  for (int i = 0; i < n; ++i)
    for (int j = i + 1; j < n; ++j) C[i][j] = C[j][i] = 0.5 * (C[i][j] + C[j][i]);
  Matrix V;
  jacobi(C, lambda, V);
  X.assign(n, std::vector<double>(n, 0.0));
  for (int c = 0; c < n; ++c)
    for (int i = n - 1; i >= 0; --i) {
      double s = V[i][c];
      for (int k = i + 1; k < n; ++k) s -= L[k][i] * X[k][c];
      X[i][c] = s / L[i][i];
    }
}

// Equation numbers of the free freedoms (three per node, -1 fixed), as the dense reference
// orders them.
std::vector<int> freeEquations(const Model& m, int& n) {
  std::vector<int> eq(3 * static_cast<size_t>(m.nsn()), -1);
  n = 0;
  for (int i = 0; i < m.nsn(); ++i)
    for (int d = 0; d < 3; ++d)
      if (!(m.fixed[i] & (1 << d))) eq[3 * i + d] = n++;
  return eq;
}

double volume(const std::vector<tetref::Vec3>& x) {
  const double a[3] = {x[1][0] - x[0][0], x[1][1] - x[0][1], x[1][2] - x[0][2]};
  const double b[3] = {x[2][0] - x[0][0], x[2][1] - x[0][1], x[2][2] - x[0][2]};
  const double c[3] = {x[3][0] - x[0][0], x[3][1] - x[0][1], x[3][2] - x[0][2]};
  return std::fabs(a[0] * (b[1] * c[2] - b[2] * c[1]) - a[1] * (b[0] * c[2] - b[2] * c[0]) +
                   a[2] * (b[0] * c[1] - b[1] * c[0])) /
         6.0;
}

// Gradients of the four linear shape functions.
std::array<tetref::Vec3, 4> gradients(const std::vector<tetref::Vec3>& x) {
  double J[3][3];
  for (int r = 0; r < 3; ++r)
    for (int k = 0; k < 3; ++k) J[k][r] = x[k][r] - x[3][r];
  const double det = J[0][0] * (J[1][1] * J[2][2] - J[1][2] * J[2][1]) -
                     J[0][1] * (J[1][0] * J[2][2] - J[1][2] * J[2][0]) +
                     J[0][2] * (J[1][0] * J[2][1] - J[1][1] * J[2][0]);
  double Ji[3][3];
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      const int i1 = (j + 1) % 3, i2 = (j + 2) % 3, j1 = (i + 1) % 3, j2 = (i + 2) % 3;
      Ji[i][j] = (J[i1][j1] * J[i2][j2] - J[i1][j2] * J[i2][j1]) / det;
    }
  std::array<tetref::Vec3, 4> g{};
  for (int a = 0; a < 3; ++a)
    for (int r = 0; r < 3; ++r) g[a][r] = Ji[r][a];
  for (int r = 0; r < 3; ++r) g[3][r] = -(g[0][r] + g[1][r] + g[2][r]);
  return g;
}

enum class Second { kIdentity, kConsistent, kLumped, kGeometric };

// The dense stiffness and second matrix of a 4-node model over its free freedoms: the
// consistent mass rho V / 20 (1 + delta_ab) per direction, the lumped mass rho V / 4 per node,
// the identity, or minus the geometric stiffness of the element stresses of the displacements u.
void denseMatrices(const Model& m, double rho, Second kind, const Loads& u, Matrix& K, Matrix& B) {
  int n = 0;
  const std::vector<int> eq = freeEquations(m, n);
  K.assign(n, std::vector<double>(n, 0.0));
  B.assign(n, std::vector<double>(n, 0.0));
  const auto D = tetref::elasticity(m.shape.E, m.shape.nu);
  for (const auto& e : m.elems) {
    std::vector<tetref::Vec3> x;
    for (int k = 0; k < m.nnod; ++k) x.push_back(m.xyz[e[k]]);
    const Matrix ke = tetref::elementStiffness(x, m.shape.E, m.shape.nu);
    const int nd = 3 * m.nnod;
    Matrix be(nd, std::vector<double>(nd, 0.0));
    const double V = volume(x);
    if (kind == Second::kConsistent || kind == Second::kLumped) {
      for (int a = 0; a < 4; ++a)
        for (int b = 0; b < 4; ++b)
          for (int d = 0; d < 3; ++d) {
            const double v = kind == Second::kLumped ? (a == b ? rho * V / 4.0 : 0.0)
                                                     : rho * V / 20.0 * (a == b ? 2.0 : 1.0);
            be[3 * a + d][3 * b + d] = v;
          }
    } else if (kind == Second::kGeometric) {
      const auto g = gradients(x);
      double eps[6] = {};
      for (int a = 0; a < 4; ++a) {
        const auto& ua = u[e[a]];
        eps[0] += g[a][0] * ua[0];
        eps[1] += g[a][1] * ua[1];
        eps[2] += g[a][2] * ua[2];
        eps[3] += g[a][1] * ua[0] + g[a][0] * ua[1];
        eps[4] += g[a][2] * ua[0] + g[a][0] * ua[2];
        eps[5] += g[a][2] * ua[1] + g[a][1] * ua[2];
      }
      double s[6] = {};
      for (int i = 0; i < 6; ++i)
        for (int j = 0; j < 6; ++j) s[i] += D[i][j] * eps[j];
      const double T[3][3] = {{s[0], s[3], s[4]}, {s[3], s[1], s[5]}, {s[4], s[5], s[2]}};
      for (int a = 0; a < 4; ++a)
        for (int b = 0; b < 4; ++b) {
          double v = 0.0;
          for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) v += g[a][i] * T[i][j] * g[b][j];
          for (int d = 0; d < 3; ++d) be[3 * a + d][3 * b + d] = -V * v;
        }
    }
    for (int a = 0; a < nd; ++a) {
      const int ra = eq[3 * e[a / 3] + a % 3];
      if (ra < 0) continue;
      for (int b = 0; b < nd; ++b) {
        const int rb = eq[3 * e[b / 3] + b % 3];
        if (rb < 0) continue;
        K[ra][rb] += ke[a][b];
        B[ra][rb] += be[a][b];
      }
    }
  }
  if (kind == Second::kIdentity)
    for (int i = 0; i < n; ++i) B[i][i] = 1.0;
}

// The dense eigenvalues (ascending) of K x = lambda B x with B of the kind; the vectors in X.
std::vector<double> denseModes(const Model& m, double rho, Second kind, Matrix* X = nullptr) {
  Matrix K, B, V;
  denseMatrices(m, rho, kind, {}, K, B);
  std::vector<double> lambda;
  generalized(K, B, lambda, X ? *X : V);
  return lambda;
}

// The reciprocal load factors nu (ascending) of the buckling problem under the load:
// -KG x = nu K x, KG of the static solution.
std::vector<double> denseBuckling(const Model& m, const Loads& load) {
  const Loads u = solvefix::referenceSolve(m, {load})[0];
  Matrix K, G, X;
  denseMatrices(m, 0.0, Second::kGeometric, u, K, G);
  std::vector<double> nu;
  generalized(G, K, nu, X);
  return nu;
}

// ---- the listing ----

// The values after "EIGENVALUE LAMBDA i =" (one for the eigenvalue form, three for the
// frequency form: omega, f, period).
std::vector<std::vector<double>> listedModes(const std::string& text) {
  std::vector<std::vector<double>> out;
  static const std::regex line(R"(EIGENVALUE LAMBDA *(\d+) = *([^\n]*))");
  for (std::sregex_iterator it(text.begin(), text.end(), line), end; it != end; ++it) {
    std::vector<double> v;
    std::istringstream in((*it)[2].str());
    for (double x = 0.0; in >> x;) v.push_back(x);
    out.push_back(v);
  }
  return out;
}

std::vector<double> errorNorms(const std::string& text) {
  std::vector<double> out;
  static const std::regex line(R"(FOR   MODE *\d+ +D\( *\d+\) = *(\S+))");
  for (std::sregex_iterator it(text.begin(), text.end(), line), end; it != end; ++it)
    out.push_back(std::stod((*it)[1].str()));
  return out;
}

// The eigenvalue controls: kind, roots, vectors, Sturm flag, tolerance, shift; the mass type.
struct Eigen {
  int ieig = 3, nroot = 4, nc = 0, ifss = 1;
  double eps = 1e-10, shift = 0.0;
  int imass = 0, ineig = 2, nitem = 60, istor = -1;
  int nstep = 1;  // 0: the stiffness only, no static step
  int kposd = 0;  // 0: a singular stiffness stops the run
};

class EigenRun : public solvefix::SolutionPhase {
 protected:
  // The run of the model with no loads (or `loads`) and these controls.
  std::string analyse(const Model& m, const Eigen& g, double rho, const Loads* loads = nullptr,
                      int threads = 1) {
    RunSettings r;
    r.threads = threads;
    r.nsolve = 0;
    r.nre = 0;
    r.density = rho;
    r.nstep = g.nstep;
    r.cards = [g](kortest::Header& h) {
      h.f[0] = g.ieig;
      h.f[2] = g.nroot;
      h.f[3] = g.nc > 0 ? g.nc : std::min(2 * g.nroot + 1, g.nroot + 8);
      h.f[4] = g.nitem;
      h.f[5] = g.ifss;
      h.fr[0] = g.eps;
      h.fr[1] = g.shift;
      h.fineig = g.ineig;
      h.g[0] = g.imass;
      h.c[1] = g.kposd;
      h.c[2] = g.istor;
    };
    const Loads zero(static_cast<size_t>(m.nsn()), {0.0, 0.0, 0.0});
    return solve(m, r, {loads ? *loads : zero});
  }
  // The Sturm-sequence check of the stiffness left on the file after a run: K - s B
  // factorised, its negative pivots counted against `expected`; the lines it lists.
  std::string sturm(double s, int expected) {
    EngineState& E = engineState();
    const PointrBlock& P = E.POINTR;
    ModsizBlock& M = E.MODSIZ;
    const IounitBlock& U = E.IOUNIT;
    WorkArray w = work();
    const int neq = M.NEQ, check = 1, unused = 0, kpass = 3, nwpr = 2, neq1 = M.NEQ + 1;
    int kfilst[3] = {kTrue, kFalse, kFalse};
    const size_t before = listing().size();
    const double shift = -s;
    STURMC(w.ints(P.LNN, M.NSN), w.ints(P.LID, int64_t{M.NSF} * M.NSN), w.ints(P.LMA, neq + 1),
           w.ints(P.LNC, M.NBLOCK), w.ints(P.LIC, M.NBLOCK), w.ints(P.LIN, U.LINDKF),
           w.reals(P.LDK, neq), w.reals(P.LAA, M.ISTOR), w.reals(P.LBB, M.NWM), M.NSN, M.NSF, shift,
           expected, check, unused, U.IUOUT, U.IUKF, M.NWM, M.STOL, kpass, nwpr, neq1, M.NBLOCK,
           neq, M.ISTOR, kfilst);
    EXPECT_TRUE(isTrue(kfilst[1]));  // the check's factor is on the file
    // K on the file again.
    const int shiftOnly = 0;
    STURMC(w.ints(P.LNN, M.NSN), w.ints(P.LID, int64_t{M.NSF} * M.NSN), w.ints(P.LMA, neq + 1),
           w.ints(P.LNC, M.NBLOCK), w.ints(P.LIC, M.NBLOCK), w.ints(P.LIN, U.LINDKF),
           w.reals(P.LDK, neq), w.reals(P.LAA, M.ISTOR), w.reals(P.LBB, M.NWM), M.NSN, M.NSF, s,
           expected, shiftOnly, unused, U.IUOUT, U.IUKF, M.NWM, M.STOL, kpass, nwpr, neq1, M.NBLOCK,
           neq, M.ISTOR, kfilst);
    return listing().substr(before);
  }
  // The run of a model of two tied boxes (or of one conforming mesh, without ties) with these
  // controls, material density RHO and the load LOAD (nodal forces) of its static step.
  std::string tiedRun(const mpcfix::Model& m, const Eigen& g, double rho,
                        const Loads& load) {
    solvefix::gLoads.cases = {load};
    std::string text = mpcfix::engineInput(m, 0, 3, [&](kortest::Header& h) {
      h.f[0] = g.ieig;
      h.f[2] = g.nroot;
      h.f[3] = std::min(2 * g.nroot + 1, g.nroot + 8);
      h.f[4] = g.nitem;
      h.f[5] = g.ifss;
      h.fr[0] = g.eps;
      h.g[0] = g.imass;
      h.c[2] = g.istor;
    });
    const std::string written = kortest::fmt("%16.8e", 1e-9);
    const std::string wanted = kortest::fmt("%16.8e", rho);
    for (size_t at = text.find(written); at != std::string::npos;
         at = text.find(written, at + wanted.size()))
      text.replace(at, written.size(), wanted);
    return solveInput(text);
  }
  // Record 9 of the post-processing file: the reported values.
  std::vector<double> values(int nroot) { return po7reals(9, nroot); }
  // Record 6 i + 10: the eigenvector of mode i, NSN x 3 values.
  std::vector<double> vector(int i, int nsn) { return po7reals(6 * i + 10, 3 * nsn); }
};

// A model's dense eigenvector (column c of X over the free freedoms) as nodal values scaled
// to a largest component of +-100 with the sign of `like` at its largest component.
std::vector<double> nodalMode(const Model& m, const Matrix& X, int c,
                              const std::vector<double>& like) {
  int n = 0;
  const std::vector<int> eq = freeEquations(m, n);
  std::vector<double> v(3 * static_cast<size_t>(m.nsn()), 0.0);
  double big = 0.0;
  for (size_t k = 0; k < v.size(); ++k) {
    if (eq[k] >= 0) v[k] = X[eq[k]][c];
    big = std::max(big, std::fabs(v[k]));
  }
  size_t at = 0;
  for (size_t k = 0; k < like.size(); ++k)
    if (std::fabs(like[k]) > std::fabs(like[at])) at = k;
  const double sign = (v[at] < 0) == (like[at] < 0) ? 1.0 : -1.0;
  for (double& x : v) x *= sign * 100.0 / big;
  return v;
}

double largestDifference(const std::vector<double>& a, const std::vector<double>& b) {
  double d = 0.0;
  for (size_t k = 0; k < a.size(); ++k) d = std::max(d, std::fabs(a[k] - b[k]));
  return d;
}

// A box of 2 x 1 x 3 cells (distinct eigenvalues) clamped at its base.
Model clampedBox() {
  BoxShape s;
  s.nx = 2;
  s.ny = 1;
  s.nz = 3;
  s.fix[solvefix::ZMIN] = 7;
  return solvefix::boxModel(s);
}

// ---- the projected problem ----

TEST(Gjacob, SolvesTheProjectedProblemAsADenseSolve) {
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  for (const int n : {1, 2, 6}) {
    SCOPED_TRACE(n);
    // Random symmetric positive definite A and B: R^T R + n I.
    auto spd = [&]() {
      Matrix R(n, std::vector<double>(n)), S(n, std::vector<double>(n, 0.0));
      for (auto& row : R)
        for (double& x : row) x = u(rng);
      for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
          for (int k = 0; k < n; ++k) S[i][j] += R[k][i] * R[k][j];
          if (i == j) S[i][j] += n;
        }
      return S;
    };
    const Matrix A = spd(), B = spd();
    std::vector<double> ap, bp;
    for (int i = 0; i < n; ++i)
      for (int j = i; j < n; ++j) {
        ap.push_back(A[i][j]);
        bp.push_back(B[i][j]);
      }
    std::vector<double> vec(static_cast<size_t>(n) * n), eigv(n), w(n);
    const int nnc = n * (n + 1) / 2, kposd = 0, sweeps = 12, unit = 0, pr = 0;
    GJACOB(ap.data(), bp.data(), vec.data(), eigv.data(), w.data(), 1e-12, sweeps, unit, pr, kposd,
           nnc, n);
    std::vector<double> ref;
    Matrix X;
    generalized(A, B, ref, X);
    std::vector<double> got = eigv;
    std::sort(got.begin(), got.end());
    for (int i = 0; i < n; ++i) EXPECT_NEAR(got[i], ref[i], 1e-10 * ref.back()) << i;
    // Each column v solves A v = mu B v and is B-normalised.
    for (int c = 0; c < n; ++c)
      for (int i = 0; i < n; ++i) {
        double av = 0.0, bv = 0.0, vbv = 0.0;
        for (int j = 0; j < n; ++j) {
          av += A[i][j] * vec[c * n + j];
          bv += B[i][j] * vec[c * n + j];
        }
        EXPECT_NEAR(av, eigv[c] * bv, 1e-9 * ref.back()) << c << " " << i;
        for (int k = 0; k < n; ++k)
          for (int j = 0; j < n; ++j) vbv += vec[c * n + k] * B[k][j] * vec[c * n + j];
        // A single vector is left at 1, not scaled.
        EXPECT_NEAR(vbv, n == 1 ? B[0][0] : 1.0, 1e-10);
      }
  }
}

// ---- the clusters of the Sturm check ----

TEST(Eigclu, ClustersBoundsAndTheCheckShift) {
  struct Case {
    const char* name;
    std::vector<double> eigv, rtolv;
    int nroot;
    std::vector<double> bounds;
    std::vector<int> neiv, neil;
    double shift;
    int expected, negative;
  };
  const double e = 1e-6;  // EPS
  const Case cases[] = {
      {"apart",
       {1.0, 2.0, 4.0},
       {0, 0, 0},
       2,
       {1.01, 2.02, 4.04},
       {1, 1, 1},
       {1, 2, 3},
       2.02,
       2,
       0},
      // 1.0 and 1.015: 1.015 x 0.99 lies below 1.01, one cluster bounded 1 % above 1.015.
      {"close pair",
       {1.0, 1.015, 3.0},
       {0, 0, 0},
       1,
       {1.015 * 1.01, 3.03},
       {2, 1},
       {2, 3},
       1.015 * 1.01,
       2,
       0},
      // Only the converged ones (RTOLV < EPS) take part; NROOT beyond them takes the last cluster.
      {"unconverged tail",
       {1.0, 2.0, 5.0},
       {0, 0, 1.0},
       3,
       {1.01, 2.02},
       {1, 1},
       {1, 2},
       2.02,
       2,
       0},
      {"single", {7.0, 9.0}, {0, 1.0}, 1, {7.07}, {1}, {1}, 7.07, 1, 0},
      {"negative", {1.0, -2.0}, {0, 0}, 1, {}, {}, {}, 0.0, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int nc = static_cast<int>(c.eigv.size());
    std::vector<double> bound(nc, -1.0);
    std::vector<int> neil(nc, -1), neiv(nc, -1);
    double shift = -1.0;
    int expected = -1, negative = -1;
    EIGCLU(c.eigv.data(), neil.data(), c.rtolv.data(), bound.data(), neiv.data(), e, 0, c.nroot,
           shift, expected, nc, negative);
    EXPECT_EQ(negative, c.negative);
    if (c.negative) continue;
    for (size_t j = 0; j < c.bounds.size(); ++j) {
      EXPECT_NEAR(bound[j], c.bounds[j], 1e-14) << j;
      EXPECT_EQ(neiv[j], c.neiv[j]) << j;
      EXPECT_EQ(neil[j], c.neil[j]) << j;
    }
    EXPECT_NEAR(shift, c.shift, 1e-14);
    EXPECT_EQ(expected, c.expected);
  }
}

// ---- whole analyses ----

// Vibration of the clamped box with the consistent and the lumped mass, in one skyline block
// and in several: the frequencies, the records and the eigenvectors of a dense solve, error
// norms near zero, the Sturm check finding the modes.
TEST_F(EigenRun, VibrationMatchesADenseSolve) {
  struct Case {
    const char* name;
    int imass, istor;
  };
  const Case cases[] = {
      {"consistent, one block", 3, -1},
      {"lumped, one block", 1, -1},
      {"consistent, blocks", 3, 700},
      {"lumped, blocks", 1, 700},
      {"lumped, blocks shorter than the mass", 1, 40},
  };
  const Model m = clampedBox();
  const double rho = 1.5;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fresh();
    Eigen g;
    g.imass = c.imass;
    g.istor = c.istor;
    ASSERT_EQ(analyse(m, g, rho), "done") << listing();
    if (c.istor > 0) {
      EXPECT_GT(engineState().MODSIZ.NBLOCK, 1);
    }
    Matrix X;
    const std::vector<double> ref =
        denseModes(m, rho, c.imass == 3 ? Second::kConsistent : Second::kLumped, &X);
    const std::string out = listing();
    const auto listed = listedModes(out);
    const std::vector<double> rec = values(g.nroot);
    ASSERT_EQ(listed.size(), 4u);
    for (int i = 0; i < g.nroot; ++i) {
      // The mass rule's points are single-precision values.
      EXPECT_NEAR(rec[i], ref[i], 1e-6 * ref[i]) << i;
      const double omega = std::sqrt(ref[i]), f = omega / (2.0 * std::numbers::pi);
      ASSERT_EQ(listed[i].size(), 3u);
      EXPECT_NEAR(listed[i][0], omega, 1e-6 * omega);
      EXPECT_NEAR(listed[i][1], f, 1e-6 * f);
      EXPECT_NEAR(listed[i][2], 1.0 / f, 1e-6 / f);
      const std::vector<double> v = vector(i + 1, m.nsn());
      EXPECT_LT(largestDifference(v, nodalMode(m, X, i, v)), 1e-4) << i;
      double big = 0.0;
      for (double x : v) big = std::max(big, std::fabs(x));
      EXPECT_NEAR(big, 100.0, 1e-12);
    }
    for (double d : errorNorms(out)) EXPECT_LT(d, 1e-6);
    EXPECT_EQ(solvefix::count(out, "V I B R A T I O N   F R E Q U E N C Y   A N A L Y S I S"), 1);
    EXPECT_NE(out.find("CONVERGENCE REACHED FOR  EPS =  0.1000E-09"), std::string::npos);
    EXPECT_NE(out.find("CHECK IF NO EIGENVALUES ARE MISSING"), std::string::npos);
    EXPECT_NE(out.find("WE FOUND THE LOWEST  4 EIGENVALUES"), std::string::npos) << out;
    EXPECT_EQ(out.find("EIGENVALUES MISSING"), std::string::npos);
    const std::string jsu = summary();
    EXPECT_NE(jsu.find("* LOWEST  4 EIGENVALUE(S) *"), std::string::npos);
    EXPECT_EQ(static_cast<int>(listedModes(jsu).size()), g.nroot);
  }
}

// The standard problem K x = lambda x: the identity as the second matrix whatever the mass
// card says, no shift, no Sturm check even when asked for.
TEST_F(EigenRun, StandardProblemUsesTheIdentity) {
  const Model m = clampedBox();
  Eigen g;
  g.ieig = 1;
  g.nroot = 3;
  g.shift = 5.0;  // echoed, not applied
  ASSERT_EQ(analyse(m, g, 0.0), "done") << listing();
  const std::vector<double> ref = denseModes(m, 0.0, Second::kIdentity);
  const std::vector<double> rec = values(g.nroot);
  for (int i = 0; i < g.nroot; ++i) EXPECT_NEAR(rec[i], ref[i], 1e-8 * ref[i]) << i;
  const std::string out = listing();
  EXPECT_NE(out.find("S T A N D A R D   E I G E N V A L U E   A N A L Y S I S"), std::string::npos);
  EXPECT_NE(out.find("INITIAL SHIFT TO BE APPLIED. . . . . . SHIFT0 = 0.500D+01"),
            std::string::npos);
  EXPECT_NE(out.find("NUMBER OF SHIFTS USED        =   0"), std::string::npos);
  EXPECT_EQ(out.find("CHECK IF NO EIGENVALUES ARE MISSING"), std::string::npos);
  const auto listed = listedModes(out);
  ASSERT_EQ(listed.size(), 3u);
  for (int i = 0; i < g.nroot; ++i) EXPECT_NEAR(listed[i][0], ref[i], 1e-9 * ref[i]);
}

// More than 20 modes: 24 of the clamped box, all of them those of the dense solve, listed,
// recorded and found by the Sturm check.
TEST_F(EigenRun, MoreThanTwentyModes) {
  const Model m = clampedBox();
  Eigen g;
  g.nroot = 24;
  g.imass = 1;
  ASSERT_EQ(analyse(m, g, 1.0), "done") << listing();
  const std::vector<double> ref = denseModes(m, 1.0, Second::kLumped);
  const std::vector<double> rec = values(g.nroot);
  for (int i = 0; i < g.nroot; ++i) EXPECT_NEAR(rec[i], ref[i], 1e-7 * ref[i]) << i;
  const std::string out = listing();
  EXPECT_EQ(listedModes(out).size(), 24u);
  EXPECT_NE(out.find("* LOWEST 24 EIGENVALUE(S) AND  *"), std::string::npos);
  EXPECT_NE(out.find("WE FOUND THE LOWEST 24 EIGENVALUES"), std::string::npos);
  EXPECT_EQ(vector(24, m.nsn()).size(), 3u * m.nsn());
}

// A free-free cube, shifted: six rigid-body modes at zero frequency, the first elastic one as
// the dense solve has it; the Sturm check counts the rigid-body modes with the others.
TEST_F(EigenRun, FreeFreeCubeHasSixRigidBodyModes) {
  BoxShape s;
  const Model m = solvefix::boxModel(s);
  Eigen g;
  g.nroot = 7;
  g.shift = 50.0;
  g.imass = 1;
  g.nstep = 0;  // a static step would meet the singular stiffness
  ASSERT_EQ(analyse(m, g, 1.0), "done") << listing();
  const std::vector<double> ref = denseModes(m, 1.0, Second::kLumped);
  const std::vector<double> rec = values(g.nroot);
  for (int i = 0; i < 6; ++i) EXPECT_LT(std::fabs(rec[i]), 1e-7 * rec[6]) << i;
  EXPECT_NEAR(rec[6], ref[6], 1e-7 * ref[6]);
  const std::string out = listing();
  EXPECT_NE(out.find("NUMBER OF SHIFTS USED        =   1"), std::string::npos);
  // The first elastic mode of the cube has a twin: the check is made above the pair.
  EXPECT_NE(out.find("WE FOUND THE LOWEST  8 EIGENVALUES"), std::string::npos);
}

// Linear buckling of the clamped box under a uniform compression of its top face: the load
// factors of K x = lambda (-KG) x, KG the geometric stiffness of the element stresses of the
// static solution, solved densely as the largest eigenvalues of -KG x = (1/lambda) K x.
TEST_F(EigenRun, BucklingMatchesADenseSolve) {
  const Model m = clampedBox();
  const Loads load = solvefix::traction(m, solvefix::ZMAX, {0.0, 0.0, -100.0});
  const std::vector<double> nu = denseBuckling(m, load);
  std::vector<double> ref;
  for (auto it = nu.rbegin(); it != nu.rend() && ref.size() < 2; ++it) ref.push_back(1.0 / *it);
  // Unshifted, and with an initial shift (SHIFT0 / DRHO) just below the first factor.
  for (const double shift : {0.0, 0.9 * ref[0]}) {
    SCOPED_TRACE(shift);
    fresh();
    Eigen g;
    g.ieig = 2;
    g.nroot = 2;
    g.ifss = 0;
    g.shift = shift;
    ASSERT_EQ(analyse(m, g, 0.0, &load), "done") << listing();
    const std::vector<double> rec = values(g.nroot);
    for (int i = 0; i < 2; ++i) EXPECT_NEAR(rec[i], ref[i], 1e-7 * ref[i]) << i;
    const std::string out = listing();
    EXPECT_NE(out.find("B U C K L I N G   E I G E N V A L U E   A N A L Y S I S"),
              std::string::npos);
    EXPECT_NE(out.find(shift == 0.0 ? "NUMBER OF SHIFTS USED        =   0"
                                    : "NUMBER OF SHIFTS USED        =   1"),
              std::string::npos);
    const auto listed = listedModes(out);
    ASSERT_EQ(listed.size(), 2u);
    EXPECT_NEAR(listed[0][0], ref[0], 1e-9 * ref[0]);
  }
}

// A slender column of 10-node tetrahedra (square section h = 2, length 20, nu = 0) clamped
// at its base: the first bending frequency within 2 % of beam theory, 1.8751^2 sqrt(E I /
// (rho A L^4)); the first buckling load under an axial force within 2 % of Euler's
// pi^2 E I / (4 L^2). The two bending directions give one cluster of two eigenvalues.
TEST_F(EigenRun, CantileverAgainstBeamTheory) {
  BoxShape s;
  s.nx = 2;
  s.ny = 2;
  s.nz = 20;
  s.ten = true;
  s.nu = 0.0;
  s.fix[solvefix::ZMIN] = 7;
  const Model m = solvefix::boxModel(s);
  const double h = 2.0, L = 20.0, I = h * h * h * h / 12.0, A = h * h, rho = 1.0e-3;
  {
    Eigen g;
    g.nroot = 1;
    g.eps = 1e-8;
    ASSERT_EQ(analyse(m, g, rho), "done") << listing();
    const double beam = 1.87510407 * 1.87510407 * std::sqrt(s.E * I / (rho * A * L * L * L * L));
    const double omega = std::sqrt(values(1)[0]);
    EXPECT_NEAR(omega, beam, 0.02 * beam);
    EXPECT_NE(listing().find("WE FOUND THE LOWEST  2 EIGENVALUES"), std::string::npos);
  }
  {
    fresh();
    const double P = 10.0;
    const Loads load = solvefix::traction(m, solvefix::ZMAX, {0.0, 0.0, -P / A});
    Eigen g;
    g.ieig = 2;
    g.nroot = 1;
    g.eps = 1e-8;
    ASSERT_EQ(analyse(m, g, 0.0, &load), "done") << listing();
    const double euler = std::numbers::pi * std::numbers::pi * s.E * I / (4.0 * L * L);
    EXPECT_NEAR(values(1)[0] * P, euler, 0.02 * euler);
  }
}

// A value in the edit Ew.d: sign, "0.", d digits, "E", the exponent's sign and two digits,
// right-aligned in w columns.
std::string editE(double v, int w, int d) {
  int e = v == 0.0 ? 0 : static_cast<int>(std::floor(std::log10(std::fabs(v)))) + 1;
  double mant = v == 0.0 ? 0.0 : std::fabs(v) / std::pow(10.0, e);
  char digits[64];
  std::snprintf(digits, sizeof digits, "%.*f", d, mant);
  if (digits[0] == '1') {  // rounded up to 1.000...
    ++e;
    std::snprintf(digits, sizeof digits, "%.*f", d, mant / 10.0);
  }
  char out[80];
  std::snprintf(out, sizeof out, "%s%sE%c%02d", v < 0.0 ? "-" : "", digits, e < 0 ? '-' : '+',
                std::abs(e));
  std::string t(out);
  return std::string(static_cast<size_t>(std::max(0, w - static_cast<int>(t.size()))), ' ') + t;
}

// The check itself at a shift between the second and the third eigenvalue: two negative
// pivots, found when two are expected, and the difference listed otherwise.
TEST_F(EigenRun, SturmCheckCountsTheEigenvaluesBelowItsShift) {
  const Model m = clampedBox();
  Eigen g;
  g.imass = 1;
  g.nroot = 3;
  ASSERT_EQ(analyse(m, g, 1.0), "done") << listing();
  const std::vector<double> rec = values(3);
  const double s = 0.5 * (rec[1] + rec[2]);
  struct Case {
    int expected;
    const char* line;
  } const cases[] = {
      {2, "                       WE FOUND THE LOWEST  2 EIGENVALUES\n"},
      {1, "                        THERE ARE  1 EIGENVALUES MISSING\n"},
      {3, "                        THERE ARE -1 EIGENVALUES MISSING\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expected);
    const std::string lines = sturm(s, c.expected);
    const std::string head = "\n\n\n" + std::string(22, ' ') +
                             "CHECK IF NO EIGENVALUES ARE MISSING\n" + std::string(22, ' ') +
                             std::string(35, '-') + "\n\n\n" + std::string(21, ' ') +
                             "CHECK APPLIED AT SHIFT" + editE(-s, 18, 10) + "\n" + c.line;
    EXPECT_NE(lines.find(head), std::string::npos) << lines;
  }
}

// A shear load on the top of the clamped box: load factors of both signs. Without the
// automatic shift the lowest in magnitude is a negative one; with it (INEIG < 0) the analysis
// shifts once and finds the lowest positive one. Both against the dense solve.
TEST_F(EigenRun, AutomaticShiftFindsThePositiveLoadFactor) {
  const Model m = clampedBox();
  const Loads load = solvefix::traction(m, solvefix::ZMAX, {-100.0, 0.0, 0.0});
  const std::vector<double> nu = denseBuckling(m, load);
  const double lowest =
      1.0 / (std::fabs(nu.front()) > std::fabs(nu.back()) ? nu.front() : nu.back());
  const double positive = 1.0 / nu.back();
  ASSERT_LT(lowest, 0.0);  // the case needs a negative factor below the positive ones
  struct Case {
    int ineig;
    double want;
    int shifts;
  } const cases[] = {{2, lowest, 0}, {-2, positive, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ineig);
    fresh();
    Eigen g;
    g.ieig = 2;
    g.nroot = 1;
    g.ineig = c.ineig;
    g.eps = 1e-8;
    ASSERT_EQ(analyse(m, g, 0.0, &load), "done") << listing();
    EXPECT_NEAR(values(1)[0], c.want, 1e-6 * std::fabs(c.want));
    char line[64];
    std::snprintf(line, sizeof line, "NUMBER OF SHIFTS USED        =%4d", c.shifts);
    EXPECT_NE(listing().find(line), std::string::npos);
  }
}

// The iteration limit: the current values are accepted, the listing says so, the Sturm check
// is switched off in the controls and not made.
TEST_F(EigenRun, IterationLimitAcceptsTheCurrentValues) {
  const Model m = clampedBox();
  Eigen g;
  g.imass = 1;
  g.nitem = 2;
  g.eps = 1e-12;
  ASSERT_EQ(analyse(m, g, 1.0), "done") << listing();
  const std::string out = listing();
  EXPECT_NE(out.find("                   NO CONVERGENCE FOR  2 PERMITTED ITERATIONS\n"
                     "                   WE ACCEPT CURRENT ITERATION VALUES\n"
                     "                   THE STURM SEQUENCE CHECK IS NOT PERFORMED\n"),
            std::string::npos);
  EXPECT_EQ(out.find("CHECK IF NO EIGENVALUES ARE MISSING"), std::string::npos);
  EXPECT_EQ(engineState().EIGCTL.IFSS, 0);
  EXPECT_NE(summary().find("NO CONVERGENCE FOR  2 PERMITTED ITERATIONS"), std::string::npos);
  EXPECT_EQ(listedModes(out).size(), 4u);
}

// ---- models with constraint equations ----

// The same geometry as two tied boxes of one cube each (the upper one on the lower's top,
// its bottom nodes tied to the coincident lower ones) and as one conforming mesh of two
// cubes in two element groups.
mpcfix::Model conformingColumn() {
  const tetbox::Mesh b = tetbox::box(1, 1, 2, 4);
  mpcfix::Model m;
  m.nsn = b.nsn;
  m.xyz = b.xyz;
  for (int e = 1; e <= b.nele; ++e) {
    std::array<int, 4> t{b.node(e, 1), b.node(e, 2), b.node(e, 3), b.node(e, 4)};
    double z = 0.0, M[3][3];
    for (int n : t) z += b.xyz[n - 1][2] / 4.0;
    for (int r = 0; r < 3; ++r)
      for (int k = 0; k < 3; ++k) M[r][k] = b.xyz[t[k + 1] - 1][r] - b.xyz[t[0] - 1][r];
    // Positively oriented, as the element routines expect.
    if (M[0][0] * (M[1][1] * M[2][2] - M[1][2] * M[2][1]) -
            M[0][1] * (M[1][0] * M[2][2] - M[1][2] * M[2][0]) +
            M[0][2] * (M[1][0] * M[2][1] - M[1][1] * M[2][0]) <
        0.0)
      std::swap(t[1], t[2]);
    m.tets[z < 1.0 ? 0 : 1].push_back(t);
  }
  m.nlow = m.nsn;
  m.clamped.assign(m.nsn, 0);
  std::vector<std::set<int>> nb(m.nsn + 1);
  for (int n = 1; n <= m.nsn; ++n) m.clamped[n - 1] = m.xyz[n - 1][2] == 0.0;
  for (const auto& g : m.tets)
    for (const auto& t : g)
      for (int a : t)
        for (int c : t)
          if (a != c) nb[a].insert(c);
  for (int n = 1; n <= m.nsn; ++n) m.counts.push_back(static_cast<int>(nb[n].size()));
  return m;
}

// A downward load of 100 spread over the nodes on the top (z = ztop) of the model.
Loads topLoad(const mpcfix::Model& m, double ztop) {
  Loads f(static_cast<size_t>(m.nsn), {0.0, 0.0, 0.0});
  int top = 0;
  for (const auto& x : m.xyz) top += x[2] == ztop;
  for (int n = 0; n < m.nsn; ++n)
    if (m.xyz[n][2] == ztop) f[n][2] = -100.0 / top;
  return f;
}

// The condensed stiffness and mass T^T K T and T^T M T of a tied model (E 1000, nu 0.3,
// density RHO) as dense matrices; a lumped mass (rho V / 4 per node) condensed by the row
// sums of T^T M T, so that it stays diagonal. T: the transformation of the tied model.
void condensedMatrices(const mpcfix::Model& m, double rho, bool lumped, const mpcfix::Dense& T,
                       Matrix& K, Matrix& M) {
  const int nf = 3 * m.nsn;
  mpcfix::Dense Kf(nf, nf), Mf(nf, nf);
  for (const auto& g : m.tets)
    for (const auto& e : g) {
      std::vector<tetref::Vec3> x;
      for (int n : e) x.push_back(m.xyz[n - 1]);
      const Matrix ke = tetref::elementStiffness(x, 1000.0, 0.3);
      const double V = volume(x);
      for (int a = 0; a < 12; ++a)
        for (int b = 0; b < 12; ++b) {
          const int fa = mpcfix::full(e[a / 3], a % 3 + 1), fb = mpcfix::full(e[b / 3], b % 3 + 1);
          Kf(fa, fb) += ke[a][b];
          if (a % 3 != b % 3) continue;
          if (lumped) Mf(fa, fb) += a == b ? rho * V / 4.0 : 0.0;
          else Mf(fa, fb) += rho * V / 20.0 * (a / 3 == b / 3 ? 2.0 : 1.0);
        }
    }
  const mpcfix::Dense Kc = mpcfix::triple(T, Kf, T), Mc = mpcfix::triple(T, Mf, T);
  const int n = T.cols;
  K.assign(n, std::vector<double>(n, 0.0));
  M.assign(n, std::vector<double>(n, 0.0));
  for (int i = 1; i <= n; ++i)
    for (int j = 1; j <= n; ++j) {
      K[i - 1][j - 1] = Kc(i, j);
      if (lumped) M[i - 1][i - 1] += Mc(i, j);
      else M[i - 1][j - 1] = Mc(i, j);
    }
}

// Two boxes whose meshes do not match, tied where they overlap: the eigenvalues are those of
// the dense generalized problem of the condensed matrices, and the mode shapes, tied nodes
// included, those of u = T x (consistent and lumped mass, one block and several).
TEST_F(EigenRun, TiedBoxesVibrateAsTheCondensedProblem) {
  struct Case {
    const char* name;
    int imass, istor;
  };
  const Case cases[] = {{"consistent, one block", 3, -1},
                        {"lumped, one block", 1, -1},
                        {"consistent, blocks", 3, 200},
                        {"lumped, blocks", 1, 200}};
  const mpcfix::Model m = mpcfix::tiedBoxes(1, 1, 2, 2, 0.85);
  const mpcfix::Numbering q = mpcfix::numbering(m);
  const mpcfix::Dense T = mpcfix::transformation(m, q);
  const double rho = 1.5;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fresh();
    Eigen g;
    g.imass = c.imass;
    g.nroot = 3;
    g.eps = 1e-13;
    g.istor = c.istor;
    ASSERT_EQ(tiedRun(m, g, rho, Loads(static_cast<size_t>(m.nsn), {0.0, 0.0, 0.0})),
              "done")
        << screen();
    if (c.istor > 0) {
      EXPECT_GT(engineState().MODSIZ.NBLOCK, 1);
    }
    const MpcptrBlock& Q = engineState().MPCPTR;
    ASSERT_GT(Q.NEQMPC, Q.NEQCON);
    Matrix K, M, X;
    condensedMatrices(m, rho, c.imass == 1, T, K, M);
    std::vector<double> ref;
    generalized(K, M, ref, X);
    const std::vector<double> rec = values(g.nroot);
    const std::string out = listing();
    for (int i = 0; i < g.nroot; ++i) {
      EXPECT_NEAR(rec[i], ref[i], 1e-6 * ref[i]) << i;
      // u = T x over all freedoms, scaled as the record is.
      const std::vector<double> v = vector(i + 1, m.nsn);
      std::vector<double> u(3 * static_cast<size_t>(m.nsn), 0.0);
      for (int f = 1; f <= 3 * m.nsn; ++f)
        for (int k = 1; k <= q.nmeq; ++k) u[f - 1] += T(f, k) * X[k - 1][i];
      size_t at = 0, big = 0;
      for (size_t k = 0; k < v.size(); ++k) {
        if (std::fabs(v[k]) > std::fabs(v[at])) at = k;
        if (std::fabs(u[k]) > std::fabs(u[big])) big = k;
      }
      const double scale = 100.0 / std::fabs(u[big]) * ((u[at] < 0) == (v[at] < 0) ? 1 : -1);
      for (double& x : u) x *= scale;
      EXPECT_LT(largestDifference(v, u), 1e-4) << i;
      // The tied nodes move with their masters.
      for (const mpcfix::Tie& t : m.ties)
        EXPECT_FALSE(v[3 * static_cast<size_t>(t.slave - 1)] == 0.0 &&
                     v[3 * static_cast<size_t>(t.slave - 1) + 1] == 0.0)
            << t.slave;
    }
    for (double d : errorNorms(out)) EXPECT_LT(d, 1e-6);
    EXPECT_NE(out.find("WE FOUND THE LOWEST  3 EIGENVALUES"), std::string::npos) << out;
  }
}

// One geometry meshed as two tied boxes and as one conforming mesh: the same vibration
// frequencies and buckling factors, and the same mode shapes at every node.
TEST_F(EigenRun, TiedBoxesHaveTheEigenvaluesOfOneMesh) {
  struct Case {
    const char* name;
    int ieig, imass;
  };
  const Case cases[] = {{"vibration, consistent mass", 3, 3},
                        {"vibration, lumped mass", 3, 1},
                        {"buckling", 2, 0}};
  const mpcfix::Model tied = mpcfix::tiedBoxes(1, 1, 1, 1, 1.0), one = conformingColumn();
  ASSERT_FALSE(tied.ties.empty());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Eigen g;
    g.ieig = c.ieig;
    g.imass = c.imass;
    g.nroot = 2;
    g.ifss = c.ieig == 3 ? 1 : 0;
    const double rho = c.ieig == 3 ? 2.0 : 0.0;
    std::vector<double> found[2], modes[2];
    std::vector<tetref::Vec3> where[2];
    for (int k = 0; k < 2; ++k) {
      const mpcfix::Model& m = k == 0 ? tied : one;
      fresh();
      ASSERT_EQ(tiedRun(m, g, rho, topLoad(m, 2.0)), "done") << screen();
      found[k] = values(g.nroot);
      modes[k] = vector(1, m.nsn);
      where[k] = m.xyz;
    }
    for (int i = 0; i < g.nroot; ++i)
      EXPECT_NEAR(found[0][i], found[1][i], 1e-8 * std::fabs(found[1][i])) << i;
    // The first mode at every node of the tied model against the node at the same place.
    for (int n = 0; n < tied.nsn; ++n) {
      int at = -1;
      for (int p = 0; p < one.nsn; ++p)
        if (where[1][p] == where[0][n]) at = p;
      ASSERT_GE(at, 0) << n;
      for (int d = 0; d < 3; ++d)
        EXPECT_NEAR(modes[0][3 * n + d], modes[1][3 * at + d], 1e-5) << n << " " << d;
    }
  }
}

// The eigenvector rows: one per node with equations (the supports here are springs), the
// values of the record by node label; with the auxiliary switch the values and the translations
// divided by 100 on unit 21, a row for every node.
TEST_F(EigenRun, EigenvectorRowsAndTheAuxiliaryUnit) {
  BoxShape s;
  s.nx = 2;
  s.ny = 1;
  s.nz = 3;
  s.fix[solvefix::ZMIN] = 7;
  s.firstLabel = 11;
  s.labelStep = 3;
  const Model m = solvefix::boxModel(s);
  Eigen g;
  g.imass = 1;
  g.nroot = 2;
  engineState().MODSIZ.SP5 = 1;  // KAUXOU
  ASSERT_EQ(analyse(m, g, 1.0), "done") << listing();
  const std::string out = listing();
  const std::vector<double> rec = values(2);
  // The rows of the first eigenvector table: the label in five digits, then seven values.
  const size_t at = out.find("EIGENVECTOR\n");
  ASSERT_NE(at, std::string::npos);
  std::istringstream in(out.substr(at));
  std::string line;
  int rows = 0;
  const std::vector<double> v = vector(1, m.nsn());
  while (std::getline(in, line)) {
    if (line.size() != 5 + 3 + 7 * 18) {
      if (rows > 0) break;
      continue;
    }
    const int label = std::stoi(line.substr(0, 5));
    const int i =
        static_cast<int>(std::find(m.label.begin(), m.label.end(), label) - m.label.begin());
    ASSERT_LT(i, m.nsn()) << line;
    for (int d = 0; d < 3; ++d)
      EXPECT_NEAR(std::stod(line.substr(8 + 18 * d, 18)), v[3 * i + d], 1e-4 * 100.0) << line;
    ++rows;
  }
  EXPECT_EQ(rows, m.nsn());

  // The fixture's listing has no file name, so the auxiliary unit is a scratch file: read it
  // back through the unit.
  const int iupf = engineState().IOUNIT.IUPF;
  unitio::UnitInfo info;
  ASSERT_EQ(unitio::unitInquire(iupf, info), 0);
  ASSERT_TRUE(info.opened);
  ASSERT_EQ(unitio::unitRewind(iupf), 0);
  std::string text;
  for (std::string_view rec; unitio::unitReadLine(iupf, rec) == 0;) (text += rec) += '\n';
  std::istringstream aux(text);
  for (int mode = 1; mode <= 2; ++mode) {
    double value = 0.0;
    aux >> value;
    EXPECT_NEAR(value, rec[mode - 1], 1e-9 * rec[mode - 1]);
    const std::vector<double> u = vector(mode, m.nsn());
    for (int n = 1; n <= m.nsn(); ++n) {
      int node = 0;
      double x[3];
      aux >> node >> x[0] >> x[1] >> x[2];
      ASSERT_EQ(node, n);
      for (int d = 0; d < 3; ++d) EXPECT_NEAR(x[d], u[3 * (n - 1) + d] / 100.0, 1e-9);
    }
  }
}

// The mass pass and the element passes of one thread and of four give the same eigenvalues
// and eigenvectors, to the last bit.
TEST_F(EigenRun, ThreadCountDoesNotChangeTheModes) {
  const Model m = clampedBox();
  for (const int imass : {1, 3}) {
    SCOPED_TRACE(imass);
    std::vector<std::vector<double>> got;
    for (const int threads : {1, 4}) {
      fresh();
      Eigen g;
      g.imass = imass;
      g.nroot = 3;
      ASSERT_EQ(analyse(m, g, 1.0, nullptr, threads), "done") << listing();
      std::vector<double> r = values(3);
      for (int i = 1; i <= 3; ++i) {
        const std::vector<double> v = vector(i, m.nsn());
        r.insert(r.end(), v.begin(), v.end());
      }
      got.push_back(r);
    }
    EXPECT_EQ(got[0], got[1]);
  }
}

}  // namespace
