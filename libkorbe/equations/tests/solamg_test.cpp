// NSOLVE 3 through a double of the multigrid library: the compressed system with its penalty
// rows taken out, the component and node of every equation, the settings of the call and the
// answer expanded back, checked against the double's recorded arguments and against a dense
// solve written here; the arrays left or restored by run mode, the empty, the all-fixed and
// the incomplete-node systems, and the failed solve.
#include "equations/solamg.h"

#include <gtest/gtest.h>
#include <omp.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "control/blocks.h"
#include "control/engstop.h"
#include "control/tests/rawmsg.h"
#include "equations/amgexport.h"
#include "equations/solext.h"
#include "equations/tests/solvfix.h"
#include "testsupport/envguard.h"
#include "testsupport/tempdir.h"
#include "unitio/fview.h"

namespace {

using solvfix::System;

// What the double was called with, and its answer.
struct Call {
  int n = -1, nnz = -1, maxiter = 0, isolver = 0, iterinf = 0, idiffp1 = 0, idiffp2 = 0, nsys = 0,
      iamgpre = -1, ihalfmx = -1, nthread = 0, ipsetup = -1, icnvtst = -1, icnvcrt = -1;
  double tolrrsd = 0.0, revlopt = 0.0;
  std::vector<int> ia, ja, iu, node;
  std::vector<double> a, b, x0, answer;
};
int gCalls = 0;
Call gCall;
int gReply = 0;  // the IDERROR the double returns

// Records its arguments and solves the system it was given densely (upper triangle, diagonal
// first, as the library reads it).
void apamgDouble(double* A, double* X, double* B, const int* IA, int* JA, const int& N,
                 const int& NNZ, int* IU, const int* NODENO, int& MAXITER, double& TOLRRSD,
                 double& /*TOLRCHG*/, const int& ISOLVER, const int& ITERINF, const int& IDIFFP1,
                 const int& IDIFFP2, double& REVLOPT, const int& NSYS, const int& IAMGPRE,
                 int& IHALFMX, const int& NTHREAD, const int& IPSETUP, const int& ICNVTST,
                 const int& ICNVCRT, int& IDERROR) {
  ++gCalls;
  Call& c = gCall;
  c = Call{};
  c.n = N;
  c.nnz = NNZ;
  c.maxiter = MAXITER;
  c.tolrrsd = TOLRRSD;
  c.isolver = ISOLVER;
  c.iterinf = ITERINF;
  c.idiffp1 = IDIFFP1;
  c.idiffp2 = IDIFFP2;
  c.revlopt = REVLOPT;
  c.nsys = NSYS;
  c.iamgpre = IAMGPRE;
  c.ihalfmx = IHALFMX;
  c.nthread = NTHREAD;
  c.ipsetup = IPSETUP;
  c.icnvtst = ICNVTST;
  c.icnvcrt = ICNVCRT;
  c.ia.assign(IA, IA + N + 1);
  c.ja.assign(JA, JA + NNZ);
  c.a.assign(A, A + NNZ);
  c.b.assign(B, B + N);
  c.iu.assign(IU, IU + N);
  c.node.assign(NODENO, NODENO + N);
  c.x0.assign(X, X + N);
  if (N > 0) {
    System s;
    s.n = N;
    s.ia = c.ia;
    s.ja = c.ja;
    s.ak = c.a;
    c.answer = solvfix::choleskySolve(solvfix::dense(s), c.b);
    for (int i = 0; i < N; ++i) X[i] = c.answer[i];
  }
  MAXITER = 7;
  TOLRRSD = 1e-9;
  IDERROR = gReply;
}

// A system from a dense symmetric matrix (column-major n x n): upper rows, diagonal first,
// the zero couplings left out.
System fromDense(int n, const std::vector<double>& a, const std::vector<double>& b) {
  System s;
  s.n = n;
  s.b = b;
  s.ia.push_back(1);
  for (int i = 0; i < n; ++i) {
    for (int j = i; j < n; ++j)
      if (j == i || a[j * n + i] != 0.0) {
        s.ja.push_back(j + 1);
        s.ak.push_back(a[j * n + i]);
      }
    s.ia.push_back(static_cast<int>(s.ja.size()) + 1);
  }
  return s;
}

// A sparse diagonally dominant matrix of n equations, `fixed` (0-based) held by penalties of
// 1e30 with right-hand sides penalty times `value`.
struct Model {
  int n = 0;
  std::vector<double> a, b;
  std::vector<int> fixed;
  double value = 0.0;
  bool isFixed(int j) const {
    for (int f : fixed)
      if (f == j) return true;
    return false;
  }
};
Model model(int n, std::vector<int> fixed, double value = 0.02, unsigned seed = 3) {
  Model m;
  m.n = n;
  m.fixed = fixed;
  m.value = value;
  m.a.assign(static_cast<size_t>(n) * n, 0.0);
  m.b.assign(n, 0.0);
  std::mt19937 gen(seed);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  for (int i = 0; i < n; ++i)
    for (int j = i + 1; j < n; ++j)
      if ((i + 2 * j) % 3 != 0) m.a[j * n + i] = m.a[i * n + j] = u(gen);
  for (int i = 0; i < n; ++i) {
    double s = 1.0;
    for (int j = 0; j < n; ++j) s += std::fabs(m.a[j * n + i]);
    m.a[i * n + i] = s;
    m.b[i] = u(gen);
  }
  for (int f : fixed) {
    m.a[f * n + f] = 1e30;
    m.b[f] = 1e30 * value;
  }
  return m;
}

// The solution the engine expects, from the dense matrix: the fixed values, and the free
// equations solved with the couplings to them on the right-hand side.
std::vector<double> expected(const Model& m) {
  std::vector<int> free;
  for (int j = 0; j < m.n; ++j)
    if (!m.isFixed(j)) free.push_back(j);
  const int nf = static_cast<int>(free.size());
  std::vector<double> aff(static_cast<size_t>(nf) * nf), bf(nf);
  for (int r = 0; r < nf; ++r) {
    bf[r] = m.b[free[r]];
    for (int f : m.fixed) bf[r] -= m.a[f * m.n + free[r]] * m.value;
    for (int c = 0; c < nf; ++c) aff[c * nf + r] = m.a[free[c] * m.n + free[r]];
  }
  const std::vector<double> xf = solvfix::choleskySolve(aff, bf);
  std::vector<double> x(m.n, m.value);
  for (int r = 0; r < nf; ++r) x[free[r]] = xf[r];
  return x;
}

// The run words of a call.
struct Mode {
  int MODEX = 2, ITOPT = 1, NLC = 1, KMODEL = 3, threads = 2;
};

class Solamg : public ::testing::Test {
 protected:
  void SetUp() override {
    resetEngineState();
    engineState().SOLOPT.IAMGIN = -99;
    before_ = solamgSetEntry(apamgDouble);
    gCalls = 0;
    gReply = 0;
  }
  void TearDown() override {
    solamgSetEntry(before_);
    resetEngineState();
  }
  // SOLAMG on the system's own arrays; returns X.
  std::vector<double> solve(System& s, const Mode& m = {}) {
    std::vector<double> x(s.n, -1.0);
    threads_ = m.threads;
    SOLAMG(3, m.MODEX, m.ITOPT, m.KMODEL, m.NLC, s.n, s.nnz(), s.ia.data(), s.ja.data(),
           s.ak.data(), s.b.data(), x.data(), threads_);
    return x;
  }
  ApamgEntry before_ = nullptr;
  int threads_ = 0;
};

// The library receives the free equations only, renumbered by rank, with the couplings to the
// fixed values on the right-hand side; component and node follow the equation's place in the
// engine's numbering; the answer comes back in that numbering with the fixed values.
TEST_F(Solamg, HandsTheCompressedSystemAndExpandsTheAnswer) {
  struct Case {
    const char* what;
    int n, kmodel;
    std::vector<int> fixed;
    int nsys;
    double value = 0.02;
  };
  const Case cases[] = {
      {"fixed equations between free ones, 3 per node", 9, 3, {2, 3, 7}, 3},
      {"no fixed equation, 6 per node", 12, 1, {}, 6},
      {"the first and the last fixed", 12, 2, {0, 11}, 6},
      {"not whole nodes: one component", 7, 3, {1}, 1},
      {"a fixed value below 1e-20 is 0", 6, 3, {4}, 3, 5e-21},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    gCalls = 0;
    const Model m = model(c.n, c.fixed, c.value);
    System s = fromDense(m.n, m.a, m.b);
    const System original = s;
    Mode mode;
    mode.KMODEL = c.kmodel;
    const std::vector<double> x = solve(s, mode);
    ASSERT_EQ(gCalls, 1);

    // The compressed system, built here from the dense matrix.
    const Model used = [&] {
      Model u = m;
      if (std::fabs(c.value) < 9.999999682655225e-21) u.value = 0.0;
      return u;
    }();
    std::vector<int> rank(m.n, 0);
    int nf = 0;
    for (int j = 0; j < m.n; ++j)
      if (!m.isFixed(j)) rank[j] = ++nf;
    ASSERT_EQ(gCall.n, nf);
    std::vector<int> ia = {1}, ja;
    std::vector<double> a, b;
    for (int j = 0; j < m.n; ++j) {
      if (m.isFixed(j)) continue;
      for (int k = j; k < m.n; ++k)
        if (!m.isFixed(k) && (k == j || m.a[k * m.n + j] != 0.0)) {
          ja.push_back(rank[k]);
          a.push_back(m.a[k * m.n + j]);
        }
      ia.push_back(static_cast<int>(ja.size()) + 1);
      double r = m.b[j];
      for (int f : m.fixed) r -= m.a[f * m.n + j] * used.value;
      b.push_back(r);
    }
    EXPECT_EQ(gCall.nnz, static_cast<int>(ja.size()));
    EXPECT_EQ(gCall.ia, ia);
    EXPECT_EQ(gCall.ja, ja);
    EXPECT_EQ(gCall.a, a);
    ASSERT_EQ(gCall.b.size(), b.size());
    for (size_t i = 0; i < b.size(); ++i) EXPECT_NEAR(gCall.b[i], b[i], 1e-14);
    if (c.fixed.empty()) {
      EXPECT_EQ(gCall.ja, original.ja);
    }
    for (int j = 0; j < m.n; ++j) {
      if (m.isFixed(j)) continue;
      EXPECT_EQ(gCall.iu[rank[j] - 1], j % c.nsys + 1) << "equation " << j + 1;
      EXPECT_EQ(gCall.node[rank[j] - 1], j / c.nsys + 1) << "equation " << j + 1;
    }
    EXPECT_EQ(gCall.nsys, c.nsys);
    for (double v : gCall.x0) EXPECT_EQ(v, 0.0);

    // The answer in the engine's numbering.
    const std::vector<double> want = expected(used);
    for (int j = 0; j < m.n; ++j) {
      if (m.isFixed(j))
        EXPECT_DOUBLE_EQ(x[j], used.value) << "equation " << j + 1;
      else
        EXPECT_EQ(x[j], gCall.answer[rank[j] - 1]) << "equation " << j + 1;
      EXPECT_NEAR(x[j], want[j], 1e-12) << "equation " << j + 1;
    }
  }
}

// The fixed settings of the call, the information level and the thread count.
TEST_F(Solamg, SettingsOfTheLibraryCall) {
  struct Case {
    int level, iterinf, threads, nthread;
  };
  const Case cases[] = {{-99, -99, 2, 2}, {0, 0, 0, 1}, {1, 1, -3, 1}, {2, 1, 8, 8}, {3, 1, 1, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.level);
    engineState().SOLOPT.IAMGIN = c.level;
    const Model m = model(6, {1});
    System s = fromDense(m.n, m.a, m.b);
    Mode mode;
    mode.threads = c.threads;
    solve(s, mode);
    ASSERT_EQ(gCalls, 1);
    gCalls = 0;
    EXPECT_EQ(gCall.iterinf, c.iterinf);
    EXPECT_EQ(gCall.nthread, c.nthread);
    EXPECT_EQ(threads_, c.nthread);
    EXPECT_EQ(gCall.maxiter, 1000000);
    EXPECT_EQ(gCall.tolrrsd, 2.5000000292152436e-8);
    EXPECT_EQ(gCall.isolver, 3);
    EXPECT_EQ(gCall.idiffp1, 35);
    EXPECT_EQ(gCall.idiffp2, 1);
    EXPECT_EQ(gCall.revlopt, 2.200000047683716);
    EXPECT_EQ(gCall.iamgpre, 0);
    EXPECT_EQ(gCall.ihalfmx, 1);
    EXPECT_EQ(gCall.ipsetup, 0);
    EXPECT_EQ(gCall.icnvtst, 0);
    EXPECT_EQ(gCall.icnvcrt, 0);
  }
}

// After the call IA and JA are one-based again when the engine uses them again, AK when it
// solves on the same matrix once more; otherwise they hold the compressed system, as B does.
TEST_F(Solamg, ArraysAreRestoredWheneverTheEngineUsesThemAgain) {
  struct Case {
    const char* what;
    Mode mode;
    bool index, values;
  };
  const Case cases[] = {
      {"one linear load case", {2, 1, 1, 3, 1}, false, false},
      {"two load cases", {2, 1, 2, 3, 1}, true, false},
      {"nonlinear, displacement control", {3, 2, 1, 3, 1}, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Model m = model(9, {4});
    System s = fromDense(m.n, m.a, m.b);
    const System original = s;
    solve(s, c.mode);
    ASSERT_EQ(gCalls, 1);
    gCalls = 0;
    const int nf = gCall.n, nnz = gCall.nnz;
    if (c.index) {
      EXPECT_EQ(s.ia, original.ia);
      EXPECT_EQ(s.ja, original.ja);
    } else {
      EXPECT_EQ(std::vector<int>(s.ia.begin(), s.ia.begin() + nf + 1), gCall.ia);
      EXPECT_EQ(std::vector<int>(s.ja.begin(), s.ja.begin() + nnz), gCall.ja);
    }
    if (c.values)
      EXPECT_EQ(s.ak, original.ak);
    else
      EXPECT_EQ(std::vector<double>(s.ak.begin(), s.ak.begin() + nnz), gCall.a);
    EXPECT_EQ(std::vector<double>(s.b.begin(), s.b.begin() + nf), gCall.b);
  }
}

// A zero right-hand side without fixed equations is solved without the library and leaves
// the arrays alone; fixed equations alone need no library either; a zero load with fixed
// equations still goes to it.
TEST_F(Solamg, EmptyAndFixedSystems) {
  {
    Model m = model(6, {});
    for (double& v : m.b) v = 0.0;
    System s = fromDense(m.n, m.a, m.b);
    const System original = s;
    const std::vector<double> x = solve(s);
    EXPECT_EQ(gCalls, 0);
    for (double v : x) EXPECT_EQ(v, 0.0);
    EXPECT_EQ(s.ia, original.ia);
    EXPECT_EQ(s.ja, original.ja);
    EXPECT_EQ(s.ak, original.ak);
  }
  {
    const Model m = model(6, {0, 1, 2, 3, 4, 5}, -0.125);
    System s = fromDense(m.n, m.a, m.b);
    const std::vector<double> x = solve(s);
    EXPECT_EQ(gCalls, 0);
    for (double v : x) EXPECT_EQ(v, -0.125);
  }
  {
    Model m = model(6, {2}, 0.0);
    for (double& v : m.b) v = 0.0;
    System s = fromDense(m.n, m.a, m.b);
    const std::vector<double> x = solve(s);
    EXPECT_EQ(gCalls, 1);
    for (double v : x) EXPECT_EQ(v, 0.0);
  }
}

// With the engine's freedom table, every freedom that carries a free equation is one
// component and the equations of a node share one node number, whatever the freedoms per
// node: a frame model of seven freedoms where node 1 lacks the third and the seventh, node 4
// the third, node 3 is unconnected, and the equations come in the node order 4, 1, 2. The
// seventh freedom shares the sixth component. A table that does not number exactly the
// system's equations leaves the rule of whole nodes of six.
TEST_F(Solamg, ComponentsAndNodesFollowTheFreedomTable) {
  constexpr int kNsf = 7, kNsn = 4;
  int table[kNsn][kNsf] = {};
  int eq = 0;
  for (int n : {4, 1, 2})
    for (int j = 1; j <= kNsf; ++j)
      if (!(j == 3 && n != 2) && !(j == 7 && n == 1)) table[n - 1][j - 1] = ++eq;
  ASSERT_EQ(eq, 18);
  struct Want {
    int comp, node;
  };
  const int compOf[kNsf + 1] = {0, 1, 2, 3, 4, 5, 6, 6};
  std::vector<Want> want(static_cast<size_t>(eq) + 1);
  int node = 0;
  for (int n : {4, 1, 2}) {
    ++node;
    for (int j = 1; j <= kNsf; ++j)
      if (const int e = table[n - 1][j - 1]) want[e] = {compOf[j], node};
  }
  const Model m = model(eq, {0, 9});  // freedom 1 of node 4 and freedom 5 of node 1 held
  const auto check = [&](int nsys, bool fromTable) {
    ASSERT_EQ(gCall.n, eq - 2);
    EXPECT_EQ(gCall.nsys, nsys);
    int r = 0;
    for (int e = 1; e <= eq; ++e) {
      if (e == 1 || e == 10) continue;
      SCOPED_TRACE(e);
      EXPECT_EQ(gCall.iu[r], fromTable ? want[e].comp : (e - 1) % 6 + 1);
      EXPECT_EQ(gCall.node[r], fromTable ? want[e].node : (e - 1) / 6 + 1);
      ++r;
    }
  };
  {
    const SolamgFreedoms freedoms(&table[0][0], kNsf, kNsn);
    System s = fromDense(m.n, m.a, m.b);
    const std::vector<double> x = solve(s, Mode{.KMODEL = 2});
    ASSERT_EQ(gCalls, 1);
    check(6, true);
    const std::vector<double> exact = expected(m);
    for (int j = 0; j < m.n; ++j) EXPECT_NEAR(x[j], exact[j], 1e-12) << j;
  }
  // Without the table, and with one that misses an equation.
  for (bool damaged : {false, true}) {
    SCOPED_TRACE(damaged);
    int copy[kNsn][kNsf];
    std::copy(&table[0][0], &table[0][0] + kNsn * kNsf, &copy[0][0]);
    copy[1][1] = 0;
    System s = fromDense(m.n, m.a, m.b);
    if (damaged) {
      const SolamgFreedoms freedoms(&copy[0][0], kNsf, kNsn);
      solve(s, Mode{.KMODEL = 2});
    } else {
      solve(s, Mode{.KMODEL = 2});
    }
    check(6, false);
  }
}

// The export of a hand-over reads back as what was written, with the same checksum; a
// damaged or missing file is named.
TEST(AmgExport, ReadsBackWhatWasHandedOver) {
  const Model m = model(9, {});
  const System s = fromDense(m.n, m.a, m.b);
  std::vector<int> iu, node;
  for (int i = 0; i < s.n; ++i) {
    iu.push_back(i % 3 + 1);
    node.push_back(i / 3 + 1);
  }
  testsupport::TempDir dir("amgexport_");
  const std::string base = dir.file("sys_1");
  ASSERT_TRUE(writeAmgSystem(base, s.n, s.nnz(), 3, s.ia.data(), s.ja.data(), s.ak.data(),
                             s.b.data(), iu.data(), node.data()));
  std::string error;
  const AmgSystem back = readAmgSystem(base, error);
  ASSERT_EQ(error, "");
  EXPECT_EQ(back.n, s.n);
  EXPECT_EQ(back.nnz, s.nnz());
  EXPECT_EQ(back.nsys, 3);
  EXPECT_EQ(back.ia, s.ia);
  EXPECT_EQ(back.ja, s.ja);
  EXPECT_EQ(back.a, s.ak);
  EXPECT_EQ(back.b, s.b);
  EXPECT_EQ(back.iu, iu);
  EXPECT_EQ(back.node, node);
  const uint64_t sum = amgSystemChecksum(s.n, s.nnz(), s.ia.data(), s.ja.data(), s.ak.data(),
                                         s.b.data(), iu.data(), node.data());
  EXPECT_EQ(amgSystemChecksum(back.n, back.nnz, back.ia.data(), back.ja.data(), back.a.data(),
                              back.b.data(), back.iu.data(), back.node.data()),
            sum);
  char hex[32];
  std::snprintf(hex, sizeof hex, "checksum %016llx", static_cast<unsigned long long>(sum));
  EXPECT_NE(dir.read("sys_1.mtx").find(hex), std::string::npos);

  // The matrix without its last row, a short right-hand side, no files.
  std::string text = dir.read("sys_1.mtx");
  dir.write("cut.mtx", text.substr(0, text.rfind(std::to_string(s.n) + " " + std::to_string(s.n))));
  for (const char* part : {"_rhs", "_iu", "_node"}) dir.write(std::string("cut") + part + ".mtx", "");
  readAmgSystem(dir.file("cut"), error);
  EXPECT_NE(error.find("cut.mtx: no integer for a row index"), std::string::npos) << error;
  dir.write("short.mtx", text);
  dir.write("short_rhs.mtx", "%%MatrixMarket matrix array real general\n8 1\n");
  readAmgSystem(dir.file("short"), error);
  EXPECT_NE(error.find("short_rhs.mtx: not an array of 9 x 1"), std::string::npos) << error;
  readAmgSystem(dir.file("none"), error);
  EXPECT_NE(error.find("none.mtx: cannot be read"), std::string::npos) << error;
}

// A failure of the library stops the run with the solver message before the failure message;
// a warning code counts as success.
TEST_F(Solamg, LibraryFailureStopsTheRun) {
  kortest::RawMessages raw;
  struct Case {
    int reply;
    bool stops;
  };
  for (const Case& c : {Case{604, true}, Case{kApamgResidualsDiffer, true}, Case{-1001, false}}) {
    SCOPED_TRACE(c.reply);
    gReply = c.reply;
    const Model m = model(6, {1});
    System s = fromDense(m.n, m.a, m.b);
    testing::internal::CaptureStdout();
    bool stopped = false;
    std::vector<double> x;
    try {
      x = solve(s);
    } catch (const EngineStop& e) {
      stopped = true;
      EXPECT_EQ(e.status(), 1);
    }
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(stopped, c.stops);
    if (!c.stops) {
      const std::vector<double> want = expected(m);
      for (size_t j = 0; j < want.size(); ++j) EXPECT_NEAR(x[j], want[j], 1e-12);
      continue;
    }
    const std::string says = "200054\n1\nAMG-CG of the multigrid library (error code " +
                             std::to_string(c.reply) + ")\n3\n7\n";
    const size_t solver = out.find(says), failed = out.find("306080\n0\n");
    ASSERT_NE(solver, std::string::npos) << out;
    ASSERT_NE(failed, std::string::npos) << out;
    EXPECT_LT(solver, failed);
  }
}

// The engine runs against the library itself: its wrapper refuses a bad solver code.
TEST(Apamg, TheLibraryChecksItsControlParameters) {
  std::vector<double> a = {2.0}, x = {0.0}, b = {1.0};
  std::vector<int> ia = {1, 2}, ja = {1}, iu = {1};
  int maxiter = 1000000, ihalfmx = 1, error = 0;
  double tol = 2.5e-8, change = 0.0, revlopt = 2.2;
  testing::internal::CaptureStdout();
  APAMGW(a.data(), x.data(), b.data(), ia.data(), ja.data(), 1, 1, iu.data(), maxiter, tol,
         change, 9, 0, 35, 1, revlopt, 1, 0, ihalfmx, 0, error);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(error, kApamgBadSolver);
  EXPECT_EQ(out, " INPUT ERROR (IDERROR=501) : ISOLVER\n CHOOSE SOLVER FROM THE LIST ( 1..6 ).\n");
  EXPECT_EQ(x[0], 0.0);
  EXPECT_EQ(revlopt, 2.2);
}

TEST_F(Solamg, InstallsTheEnginesStopInTheLibrary) {
  apamgSetStopHook(nullptr);
  const Model m = model(6, {1});
  System s = fromDense(m.n, m.a, m.b);
  solve(s);
  EXPECT_EQ(apamgSetStopHook(nullptr), &solamgAllocStop);
}

// On the engine's own thread the library's stop is the allocation-failure stop.
TEST(SolamgStop, OnTheEngineThreadItIsTheAllocationStop) {
  kortest::RawMessages raw;
  testing::internal::CaptureStdout();
  int status = -1;
  try {
    solamgAllocStop("CGINTERBK RWRK ZWRK PWRK QWRK", 1);
  } catch (const EngineStop& e) {
    status = e.status();
  }
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(status, 1);
  EXPECT_EQ(out, "302137\n0\n0\n");
}

// A failed allocation on a thread of a parallel region: ALCSTP's output, the closing message
// of a failed run, status 1, and no unwinding through the region.
void stopOnAWorkerThread() {
#pragma omp parallel num_threads(3)
  {
    if (omp_get_thread_num() == omp_get_num_threads() - 1) solamgAllocStop("DMALLOCPARA NBP1", 1);
  }
}

TEST(SolamgStopDeathTest, InsideAParallelRegionItEndsTheProcess) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const testsupport::TempDir dir("solamgstop_", "TETSOLVE_SOLAMGSTOP_DIR");
  const std::string out = dir.file("stdout"), notices = dir.file("notices");
  EXPECT_EXIT(
      {
        const testsupport::EnvGuard noticeFile("TETSOLVE_JOB_NOTICE_FILE", notices);
        kortest::RawMessages raw;
        if (!std::freopen(out.c_str(), "w", stdout)) std::abort();
        stopOnAWorkerThread();
      },
      testing::ExitedWithCode(1), "");
  EXPECT_EQ(dir.read("stdout"), "302137\n0\n0\n200020\n0\n0\n");
  EXPECT_EQ(dir.read("notices"), "failed\n");
}

}  // namespace
