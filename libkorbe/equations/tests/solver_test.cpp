// The engine's conjugate-gradient solvers: assembled elastic tetrahedron systems with penalty
// supports against a dense Cholesky solve, the iteration table, the level-scheduled sweeps
// against the serial sweeps, the incomplete factor of a small matrix worked out by hand, and
// the ends of a zero right-hand side, an indefinite matrix and an iteration limit of 1.
#include <gtest/gtest.h>
#include <omp.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <random>
#include <regex>
#include <string>
#include <vector>

#include "control/blocks.h"
#include "control/engstop.h"
#include "control/vecops.h"
#include "equations/eqsolv.h"
#include "equations/sgssweep.h"
#include "equations/tests/solvfix.h"
#include "shell/parloop.h"
#include "testsupport/tempdir.h"
#include "unitio/fview.h"
#include "unitio/units.h"

namespace {

using solvfix::System;

// The summary unit connected to a file of the test's own.
class SummaryFile {
 public:
  explicit SummaryFile(const std::string& name) : path_(dir_.file(name)) {
    unitio::OpenRequest req;
    req.file = path_;
    req.status = unitio::FileStatus::Unknown;
    EXPECT_EQ(unitio::unitOpen(kUnit, req), 0);
    engineState().IOUNIT.IUSUM = kUnit;
  }
  ~SummaryFile() { unitio::unitClose(kUnit); }
  std::vector<std::string> lines() {
    unitio::unitFlush(kUnit);
    std::ifstream f(path_);
    std::vector<std::string> v;
    for (std::string l; std::getline(f, l);) v.push_back(l);
    return v;
  }

 private:
  static constexpr int kUnit = 54;
  const testsupport::TempDir dir_{"korbe_summary_"};
  const std::string path_;
};

struct Result {
  std::vector<double> x;
  double time = 0.0;
};

Result solveJac(System s, double ctol, int itmax = kCgIterLimit) {
  const int n = s.n;
  std::vector<double> x(n), w(n), p(n), v(n), r(n), scal(n);
  double time = 0.0;
  const int nnz = s.nnz();
  PCGJAC(n, nnz, s.ia.data(), s.ja.data(), s.ak.data(), s.b.data(), x.data(), w.data(), p.data(),
         v.data(), r.data(), scal.data(), ctol, time, itmax);
  return {x, time};
}

Result solveIcf(System s, double etol, double ctol, int itmax = kCgIterLimit, int nw = 0) {
  const int n = s.n, nnz = s.nnz();
  if (nw == 0) nw = 40 * nnz + n;
  std::vector<int> ifs(n + 1), ifc(nw), irp(n), next(n), lcol(nw), ncol(n);
  std::vector<double> fv(nw), wr(n), x(n), z(n), p(n), q(n);
  int nused = 0;
  double tf = 0.0, time = 0.0;
  const double relax = 1.0;
  PRECFA(n, nnz, s.ia.data(), s.ja.data(), s.ak.data(), nw, ifs.data(), ifc.data(), fv.data(),
         irp.data(), wr.data(), nused, etol, relax, tf);
  PCGSOL(n, nnz, s.ia.data(), s.ja.data(), s.ak.data(), nw, nused, ifs.data(), ifc.data(),
         fv.data(), s.b.data(), x.data(), z.data(), p.data(), q.data(), irp.data(), next.data(),
         lcol.data(), ncol.data(), ctol, time, itmax);
  return {x, time};
}

// A small system in the engine's storage from a dense upper triangle (zeros left out).
System fromDense(int n, const std::vector<double>& upper, const std::vector<double>& b) {
  System s;
  s.n = n;
  F2<const double> U(upper.data(), n);
  for (int i = 1; i <= n; ++i) {
    s.ia.push_back(static_cast<int>(s.ja.size()) + 1);
    for (int j = i; j <= n; ++j)
      if (j == i || U(i, j) != 0.0) {
        s.ja.push_back(j);
        s.ak.push_back(U(i, j));
      }
  }
  s.ia.push_back(static_cast<int>(s.ja.size()) + 1);
  s.b = b;
  return s;
}

// Rows coupled to their neighbour and to the row `stride` on (levels of `stride` rows), with
// a dominant diagonal.
System strided(int n, int stride) {
  System s;
  s.n = n;
  std::mt19937 rng(9);
  std::uniform_real_distribution<double> u(0.1, 1.0);
  for (int i = 1; i <= n; ++i) {
    s.ia.push_back(static_cast<int>(s.ja.size()) + 1);
    s.ja.push_back(i);
    s.ak.push_back(6.0);
    if (i % 7 != 0 && i + 1 <= n) s.ja.push_back(i + 1), s.ak.push_back(-u(rng));
    if (i + stride <= n) s.ja.push_back(i + stride), s.ak.push_back(-u(rng));
    if (i + 3 * stride + 1 <= n) s.ja.push_back(i + 3 * stride + 1), s.ak.push_back(-u(rng));
  }
  s.ia.push_back(static_cast<int>(s.ja.size()) + 1);
  for (int i = 1; i <= n; ++i) s.b.push_back(std::sin(0.01 * i));
  return s;
}

// The serial sweeps, row after row over the matrix: v = inv(I + U) v and w = inv(I + U') w.
std::vector<double> serialUpper(const System& s, std::vector<double> v) {
  F1<const int> IA(s.ia.data()), JA(s.ja.data());
  F1<const double> AK(s.ak.data());
  F1<double> V(v.data());
  for (int i = s.n; i >= 1; --i) {
    double t = 0.0;
    for (int p = IA(i) + 1; p < IA(i + 1); ++p) t += AK(p) * V(JA(p));
    V(i) -= t;
  }
  return v;
}

std::vector<double> serialLower(const System& s, std::vector<double> w) {
  F1<const int> IA(s.ia.data()), JA(s.ja.data());
  F1<const double> AK(s.ak.data());
  F1<double> W(w.data());
  for (int i = 1; i <= s.n; ++i)
    for (int p = IA(i) + 1; p < IA(i + 1); ++p) W(JA(p)) -= AK(p) * W(i);
  return w;
}

TEST(Solvers, ScaledCgSolvesAnElasticBox) {
  const System s = solvfix::elasticBox(3, 2, 2);
  const std::vector<double> want = solvfix::choleskySolve(solvfix::dense(s), s.b);
  SummaryFile sum("pcgjac_box.sum");
  const Result r = solveJac(s, 1e-10);
  EXPECT_LT(solvfix::relDiff(r.x, want), 1e-7);
  EXPECT_GE(r.time, 0.0);

  // The iteration table: header after iteration 1, rows 1, 11, 21, ... and the last one.
  const std::vector<std::string> lines = sum.lines();
  ASSERT_GE(lines.size(), 5u);
  EXPECT_EQ(lines[0], "");
  EXPECT_EQ(lines[1], "   ITERATION      ERROR1(R)      ERROR2(D)     TOLERANCE");
  EXPECT_EQ(lines[2], "");
  const std::regex row(
      R"(  ([ 0-9]{7})  ( {4}0\.\d{5}E[-+]\d\d) ( {4}0\.\d{5}E[-+]\d\d) ( {4}0\.10000E-09))");
  std::vector<int> its;
  for (size_t k = 3; k < lines.size(); ++k) {
    std::smatch m;
    ASSERT_TRUE(std::regex_match(lines[k], m, row)) << "line " << k << ": " << lines[k];
    its.push_back(std::stoi(m[1]));
  }
  const int last = its.back();
  ASSERT_GT(last, 11);
  std::vector<int> want_its;
  for (int i = 1; i < last; i += 10) want_its.push_back(i);
  want_its.push_back(last);
  EXPECT_EQ(its, want_its);
  std::smatch m;
  ASSERT_TRUE(std::regex_match(lines.back(), m, row));
  EXPECT_LE(std::stod(m[2]), 1e-10);
}

TEST(Solvers, IncompleteFactorisationCgSolvesAnElasticBox) {
  const System s = solvfix::elasticBox(3, 2, 2);
  const std::vector<double> want = solvfix::choleskySolve(solvfix::dense(s), s.b);
  // Dropping fill, keeping all of it, the diagonal and no preconditioning.
  for (const double etol : {1e-2, 0.0, 100.0, 1000.0}) {
    SCOPED_TRACE(etol);
    const Result r = solveIcf(s, etol, 1e-10);
    EXPECT_LT(solvfix::relDiff(r.x, want), 1e-7);
  }
}

// The support penalties of the pre-processing (1e49 held at zero, 5e48 prescribed) lie above
// the fixed-equation threshold of the incomplete-factorisation solver: those equations are
// solved as right-hand side over diagonal, the others converge to the dense solution.
TEST(Solvers, PenaltySupportsAreFixedEquations) {
  EXPECT_GT(5e48, kCgFixedDiag);
  EXPECT_GT(1e49, kCgFixedDiag);
  const System s = solvfix::elasticBox(2, 2, 2);
  const Result r = solveIcf(s, 1e-3, 1e-10);
  const std::vector<double> want = solvfix::choleskySolve(solvfix::dense(s), s.b);
  F1<const int> IA(s.ia.data());
  int fixedCount = 0;
  for (int i = 1; i <= s.n; ++i) {
    const double d = s.ak[IA(i) - 1];
    if (d > kCgFixedDiag) {
      ++fixedCount;
      EXPECT_EQ(r.x[i - 1], s.b[i - 1] / d) << i;
    }
  }
  EXPECT_GT(fixedCount, 0);
  EXPECT_LT(solvfix::relDiff(r.x, want), 1e-7);
}

// The sweeps by levels equal the serial sweeps bit for bit, on 1 and 8 threads, with levels
// large enough to run in parallel.
TEST(Solvers, LevelSweepsEqualSerialSweeps) {
  for (const int stride : {1, 300, 2000}) {
    SCOPED_TRACE(stride);
    const System s = strided(20000, stride);
    const std::vector<double> up = serialUpper(s, s.b), lo = serialLower(s, s.b);
    const SgsSweeps sgs(s.n, s.ia.data(), s.ja.data(), s.ak.data());
    for (const int threads : {1, 3, 8}) {
      omp_set_num_threads(threads);
      std::vector<double> u = s.b, l = s.b;
      sgs.upper(u.data());
      sgs.lower(l.data());
      EXPECT_EQ(u, up) << threads;
      EXPECT_EQ(l, lo) << threads;
    }
    omp_set_num_threads(omp_get_num_procs());
  }
}

// Both solvers give the same solution on 1 and 8 threads.
TEST(Solvers, SameSolutionOnOneAndEightThreads) {
  // Levels of 2000 rows run in parallel in the scaled solver; a short profile keeps the
  // incomplete factorisation quick. A few iterations show any dependence on the threads.
  const System s = strided(20500, 2000), t = strided(20000, 20);
  std::vector<Result> jac, icf;
  for (const int threads : {1, 8}) {
    omp_set_num_threads(threads);
    jac.push_back(solveJac(s, 1e-3));
    icf.push_back(solveIcf(t, 1e-3, 1e-4));
  }
  omp_set_num_threads(omp_get_num_procs());
  EXPECT_EQ(jac[0].x, jac[1].x);
  EXPECT_EQ(icf[0].x, icf[1].x);
}

// A second vector of mixed signs and sizes, so that the order of a sum shows.
std::vector<double> rough(int n) {
  std::vector<double> v(n);
  for (int i = 0; i < n; ++i) v[i] = std::sin(0.37 * i) * (i % 5 == 0 ? 1e4 : 1.0);
  return v;
}

// The system scaled to a unit diagonal, as the sweeps see it in the scaled solver.
System unitDiagonal(System s) {
  F1<const int> IA(s.ia.data()), JA(s.ja.data());
  F1<double> AK(s.ak.data());
  std::vector<double> f(s.n);
  for (int i = 1; i <= s.n; ++i) f[i - 1] = 1.0 / std::sqrt(AK(IA(i)));
  for (int i = 1; i <= s.n; ++i)
    for (int p = IA(i); p < IA(i + 1); ++p) AK(p) *= f[i - 1] * f[JA(p) - 1];
  return s;
}

// The upper (or lower) sweep of the scaled system applied to rough(n).
std::vector<double> levelSweep(const System& s, bool upper) {
  const System u = unitDiagonal(s);
  std::vector<double> v = rough(u.n);
  const SgsSweeps sgs(u.n, u.ia.data(), u.ja.data(), u.ak.data());
  if (upper)
    sgs.upper(v.data());
  else
    sgs.lower(v.data());
  return v;
}

// Largest residual of the equations not held by a penalty, relative to the largest load.
double residual(const System& s, const std::vector<double>& x) {
  F1<const int> IA(s.ia.data()), JA(s.ja.data());
  F1<const double> AK(s.ak.data()), B(s.b.data()), X(x.data());
  std::vector<long double> r(s.n, 0.0L);
  F1<long double> R(r.data());
  for (int i = 1; i <= s.n; ++i) {
    R(i) += static_cast<long double>(AK(IA(i))) * X(i);
    for (int p = IA(i) + 1; p < IA(i + 1); ++p) {
      R(i) += static_cast<long double>(AK(p)) * X(JA(p));
      R(JA(p)) += static_cast<long double>(AK(p)) * X(i);
    }
  }
  long double worst = 0.0L, load = 0.0L;
  for (int i = 1; i <= s.n; ++i) {
    if (AK(IA(i)) > kCgFixedDiag) continue;
    worst = std::max(worst, std::fabs(R(i) - B(i)));
    load = std::max(load, std::fabs(static_cast<long double>(B(i))));
  }
  return static_cast<double>(worst / load);
}

// The engine's parallel paths on an elastic box of more equations than the parallel-loop
// helper runs serially (two blocks of its ordered sum): the dot product, the two sweeps and
// the two conjugate-gradient solvers (NSOLVE 2 and 1) give the same bits on 1, 3 and 8
// threads, and each result is checked against a computation of its own here: the dot product
// against a long-double sum, the sweeps against the serial sweeps, the solutions by their
// residual, formed in long double from the stored triangle.
struct ParallelPath {
  const char* name;
  std::vector<double> (*run)(const System&);
  void (*check)(const System&, const std::vector<double>&);
};

const ParallelPath kPaths[] = {
    {"DotProduct",
     [](const System& s) {
       std::vector<double> d(1);
       VECPRS(s.b.data(), rough(s.n).data(), d[0], s.n);
       return d;
     },
     [](const System& s, const std::vector<double>& d) {
       const std::vector<double> y = rough(s.n);
       long double ref = 0.0L;
       double mag = 0.0;
       for (int i = 0; i < s.n; ++i) {
         ref += static_cast<long double>(s.b[i]) * y[i];
         mag += std::fabs(s.b[i] * y[i]);
       }
       EXPECT_NEAR(d[0], static_cast<double>(ref), 1e-14 * mag);
     }},
    {"UpperSweep", [](const System& s) { return levelSweep(s, true); },
     [](const System& s, const std::vector<double>& v) {
       EXPECT_EQ(v, serialUpper(unitDiagonal(s), rough(s.n)));
     }},
    {"LowerSweep", [](const System& s) { return levelSweep(s, false); },
     [](const System& s, const std::vector<double>& w) {
       EXPECT_EQ(w, serialLower(unitDiagonal(s), rough(s.n)));
     }},
    {"ScaledCg", [](const System& s) { return solveJac(s, 1e-8).x; },
     [](const System& s, const std::vector<double>& x) {
       EXPECT_LT(residual(s, x), 1e-6);
     }},
    {"IncompleteFactorisationCg", [](const System& s) { return solveIcf(s, 1e-4, 1e-8).x; },
     [](const System& s, const std::vector<double>& x) {
       EXPECT_LT(residual(s, x), 1e-6);
     }},
};

TEST(Solvers, ParallelPathsGiveTheSameBitsOnAnyThreadCount) {
  // The stiffness plus a mass-like diagonal, as in a dynamic step: well conditioned, so
  // that the solvers converge in a few dozen iterations.
  System s = solvfix::elasticBox(20, 12, 12);
  {
    F1<const int> IA(s.ia.data());
    F1<double> AK(s.ak.data());
    for (int i = 1; i <= s.n; ++i)
      if (AK(IA(i)) < kCgFixedDiag) AK(IA(i)) *= 1.5;
  }
  ASSERT_GT(s.n, kParBlockMin);
  for (const ParallelPath& path : kPaths) {
    SCOPED_TRACE(path.name);
    omp_set_num_threads(1);
    const std::vector<double> one = path.run(s);
    path.check(s, one);
    for (const int threads : {3, 8}) {
      omp_set_num_threads(threads);
      const std::vector<double> many = path.run(s);
      ASSERT_EQ(many.size(), one.size());
      EXPECT_EQ(std::memcmp(many.data(), one.data(), sizeof(double) * one.size()), 0)
          << threads << " threads";
    }
  }
  omp_set_num_threads(omp_get_num_procs());
}

// Convergence in the first iteration writes that row alone; a zero right-hand side returns
// the zero solution and writes nothing.
TEST(Solvers, ShortTables) {
  const System diag = fromDense(3, {2, 0, 0, 0, 5, 0, 0, 0, 7}, {2, 10, -7});
  {
    SummaryFile sum("pcgjac_one.sum");
    const Result r = solveJac(diag, 1e-6);
    EXPECT_NEAR(r.x[0], 1.0, 1e-15);
    EXPECT_NEAR(r.x[1], 2.0, 1e-15);
    EXPECT_NEAR(r.x[2], -1.0, 1e-15);
    const auto lines = sum.lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].substr(0, 11), "        1  ");
  }
  System zero = solvfix::elasticBox(2, 1, 1);
  std::fill(zero.b.begin(), zero.b.end(), 0.0);
  {
    SummaryFile sum("pcgjac_zero.sum");
    const Result r = solveJac(zero, 1e-6);
    EXPECT_EQ(r.x, std::vector<double>(zero.n, 0.0));
    EXPECT_EQ(r.time, 0.0);
    EXPECT_TRUE(sum.lines().empty());
  }
  const Result r = solveIcf(zero, 1e-3, 1e-6);
  EXPECT_EQ(r.x, std::vector<double>(zero.n, 0.0));
}

// A diagonal of 0 or below stops before the first iteration; an indefinite matrix, an
// iteration limit of 1 and a right-hand side that is not a number stop the run.
TEST(Solvers, FailuresStopTheRun) {
  const System box = solvfix::elasticBox(2, 1, 1);
  // [[1, 2], [2, 1]] has the eigenvalues 3 and -1.
  const System indefinite = fromDense(2, {1, 0, 2, 1}, {1, 0});
  System negative = fromDense(2, {1, 0, 0.5, -1}, {1, 1});
  System nan = box;
  nan.b[3] = std::nan("");
  SummaryFile sum("pcgjac_fail.sum");
  EXPECT_THROW(solveJac(negative, 1e-6), EngineStop);
  EXPECT_TRUE(sum.lines().empty());
  EXPECT_THROW(solveJac(indefinite, 1e-6), EngineStop);
  EXPECT_THROW(solveIcf(indefinite, 0.0, 1e-6), EngineStop);
  EXPECT_THROW(solveJac(box, 1e-10, 1), EngineStop);
  EXPECT_THROW(solveIcf(box, 1e-3, 1e-10, 1), EngineStop);
  EXPECT_THROW(solveJac(nan, 1e-10), EngineStop);
  EXPECT_THROW(solveIcf(nan, 1e-3, 1e-10), EngineStop);
}

// PRECFA on a 3 x 3 matrix whose fill (2, 3) is dropped: the factor follows from the
// compensation rule by hand. ETOL 1000 and 100 give the identity and the diagonal; a
// workspace too small for the factor falls back to the diagonal.
TEST(Solvers, IncompleteFactorOfASmallMatrix) {
  const System s = fromDense(3, {4, 0, 0, 1, 4, 0, 1, 0, 4}, {1, 1, 1});
  const int n = 3, nnz = s.nnz();
  struct Out {
    std::vector<int> ifs, ifc;
    std::vector<double> fv;
    int nused;
  };
  auto factor = [&](double etol, int nw) {
    Out o{std::vector<int>(n + 1), std::vector<int>(nw), std::vector<double>(nw), 0};
    std::vector<int> irp(n);
    std::vector<double> wr(n);
    double t = 0.0;
    const double relax = 1.0;
    PRECFA(n, nnz, s.ia.data(), s.ja.data(), s.ak.data(), nw, o.ifs.data(), o.ifc.data(),
           o.fv.data(), irp.data(), wr.data(), o.nused, etol, relax, t);
    return o;
  };
  const Out f = factor(0.01, 20);
  const double h2 = 4.0 - 0.25 * 1.0, sq = std::sqrt(h2 / 4.0);
  const double d2 = h2 + 0.25 * sq, d3 = 4.0 + 0.25 / sq - 0.25 * 1.0;
  EXPECT_EQ(f.nused, 5);
  EXPECT_EQ(f.ifs, (std::vector<int>{1, 4, 5, 6}));
  EXPECT_EQ(std::vector<int>(f.ifc.begin(), f.ifc.begin() + 5), (std::vector<int>{1, 2, 3, 2, 3}));
  const std::vector<double> fv(f.fv.begin(), f.fv.begin() + 5);
  const std::vector<double> want = {4.0, 0.25, 0.25, d2, d3};
  for (int k = 0; k < 5; ++k) EXPECT_NEAR(fv[k], want[k], 1e-14) << k;

  // With ETOL 0 the fill is kept: U' D U reproduces the matrix.
  const Out full = factor(0.0, 20);
  EXPECT_EQ(full.nused, 6);
  EXPECT_NEAR(full.fv[3], 3.75, 1e-15);          // d(2)
  EXPECT_NEAR(full.fv[4], -0.25 / 3.75, 1e-15);  // u(2, 3)

  for (const double etol : {1000.0, 100.0}) {
    const Out o = factor(etol, 20);
    EXPECT_EQ(o.nused, 3);
    EXPECT_EQ(o.ifs, (std::vector<int>{1, 2, 3, 4}));
    for (int k = 0; k < 3; ++k) EXPECT_EQ(o.fv[k], etol > 500 ? 1.0 : 4.0);
  }
  const Out small = factor(0.0, 5);
  EXPECT_EQ(small.nused, 3);
  EXPECT_EQ(std::vector<double>(small.fv.begin(), small.fv.begin() + 3),
            (std::vector<double>{4.0, 4.0, 4.0}));
}

}  // namespace
