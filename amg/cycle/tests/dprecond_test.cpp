// The double-precision preconditioner's type-by-type sweep and its right-hand-side updates,
// with exact block solves, against the block Jacobi and block Gauss-Seidel formulas evaluated
// densely in the test.
#include "cycle/dprecond.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "cycle/rhsupd.h"
#include "front/context.h"
#include "front/tests/amgfix.h"
#include "kernels/reorder.h"
#include "partitions/shares.h"
#include "partitions/storage.h"
#include "testsupport/matrixrows.h"
#include "testsupport/sparsegen.h"

namespace {

size_t ix(int oneBased) {
  return static_cast<size_t>(oneBased) - 1;
}

// A system split into solution types, in both storages, with its rows grouped by type.
struct BlockSystem {
  int n = 0, nsys = 0;
  std::vector<int> iu;
  std::vector<std::vector<int>> id;  // equations of each type
  std::vector<double> dense;         // column-major n × n
  struct Stored {
    std::vector<int> ia, ja, iloend, iupstr;
    std::vector<double> a;
  } full, half;

  testsupport::SparseRows rows;  // the full rows as generated

  explicit BlockSystem(const testsupport::GridSystem& g) : n(g.m.n), iu(g.iu), rows(g.m) {
    nsys = *std::max_element(iu.begin(), iu.end());
    id.resize(static_cast<size_t>(nsys));
    for (int i = 1; i <= n; ++i) id[ix(iu[ix(i)])].push_back(i);
    if (n <= 2000) dense = testsupport::denseOf(g.m);
    group(g.m, full);
    group(testsupport::upperHalf(g.m), half);
  }
  double a(int i, int j) const { return dense[ix(i) + static_cast<size_t>(n) * ix(j)]; }
  int neq(int k) const { return static_cast<int>(id[ix(k)].size()); }

 private:
  void group(const testsupport::SparseRows& m, Stored& s) {
    s.ia = m.ia;
    s.ja = m.ja;
    s.a = m.a;
    s.iloend.assign(static_cast<size_t>(n), 0);
    s.iupstr.assign(static_cast<size_t>(n), 0);
    int err = 0;
    const int one = 1;
    amg::REARRMTX(s.a.data(), s.ia.data(), s.ja.data(), n, iu.data(), s.iloend.data(),
                  s.iupstr.data(), one, 0, err, nullptr);
    EXPECT_EQ(err, 0);
  }
};

// One application with exact block solves: type k solves K_k = sigma_k A_kk (its diagonal
// only for status -110) densely.
struct Apply {
  const BlockSystem& S;
  std::vector<int> status, flag;
  int IAMGPRE = 1;
  bool halfStorage = false;
  std::vector<int> order;  // block solves in order
  std::vector<double> R, Z;

  explicit Apply(const BlockSystem& s)
      : S(s),
        status(6, 0),
        flag(6, 0),
        R(static_cast<size_t>(s.n)),
        Z(static_cast<size_t>(s.n), -9.0) {
    for (int i = 1; i <= S.n; ++i) R[ix(i)] = std::sin(0.7 * i) + 0.1;
  }
  double sigma(int k) const { return flag[ix(k)] != 0 ? -1.0 : 1.0; }

  // Type k's block (sigma applied) as a dense system.
  fx::Dense block(int k) const {
    const std::vector<int>& e = S.id[ix(k)];
    fx::Dense d{static_cast<int32_t>(e.size()), std::vector<double>(e.size() * e.size(), 0.0)};
    for (size_t p = 0; p < e.size(); ++p)
      for (size_t q = 0; q < e.size(); ++q)
        if (status[ix(k)] != -110 || p == q)
          d(static_cast<int32_t>(p), static_cast<int32_t>(q)) = sigma(k) * S.a(e[p], e[q]);
    return d;
  }
  void exactSolve(int k) {
    amg::HierValuesGroup<double>& H = amg::amgContext().DAMGHIER;
    std::vector<double> b(H.RHS(k).data(), H.RHS(k).data() + S.neq(k));
    const std::vector<double> x = fx::DenseSolve(block(k), b);
    for (int i = 1; i <= S.neq(k); ++i) H.UVALK(k)(i) = x[ix(i)];
  }

  void run(bool oneThread = false, int nthread = 1) {
    amg::amgContextReset();
    amg::AmgContext& C = amg::amgContext();
    amg::HierValuesGroup<double>& H = C.DAMGHIER;
    for (int k = 1; k <= S.nsys; ++k) {
      ASSERT_EQ(C.AMGHIERIDX.ID(k).allocate(S.neq(k), "test"), 0);
      for (int i = 1; i <= S.neq(k); ++i) C.AMGHIERIDX.ID(k)(i) = S.id[ix(k)][ix(i)];
      ASSERT_EQ(H.RHS(k).allocate(S.neq(k), "test"), 0);
      ASSERT_EQ(H.UVALK(k).allocate(S.neq(k), "test"), 0);
      ASSERT_EQ(H.A(k).allocate(S.neq(k), "test"), 0);
      for (int i = 1; i <= S.neq(k); ++i) {
        const int eq = S.id[ix(k)][ix(i)];
        H.A(k)(i) = sigma(k) * S.a(eq, eq);
      }
    }
    ASSERT_EQ(H.UVAL.allocate(S.n, "test"), 0);
    ASSERT_EQ(H.FSUM.allocate(S.n, "test"), 0);
    const BlockSystem::Stored& st = halfStorage ? S.half : S.full;
    ASSERT_EQ(C.AMGHIERIDX.ILOEND.allocate(S.n, "test"), 0);
    ASSERT_EQ(C.AMGHIERIDX.IUPSTR.allocate(S.n, "test"), 0);
    for (int i = 1; i <= S.n; ++i) {
      C.AMGHIERIDX.ILOEND(i) = st.iloend[ix(i)];
      C.AMGHIERIDX.IUPSTR(i) = st.iupstr[ix(i)];
    }
    amg::PrecondSolversGuard guard;
    amg::PrecondBlockSolvers& B = amg::precondBlockSolvers();
    order.clear();
    B.onSolve = [this](int k) { order.push_back(k); };
    B.cycle = [this](const amg::PrecondArgs&, int k, int, amg::CycleCells&, int&) {
      exactSolve(k);
    };
    B.gssweep = [this](const amg::PrecondArgs&, int k, int&) { exactSolve(k); };
    amg::PrecondArgs P;
    P.A = st.a.data();
    P.IA = st.ia.data();
    P.JA = st.ja.data();
    P.Z = Z.data();
    P.R = R.data();
    P.N = S.n;
    for (int k = 1; k <= S.nsys; ++k) {
      P.NEQ[ix(k)] = S.neq(k);
      P.ISTUP[ix(k)] = status[ix(k)];
    }
    P.IHALFMX = halfStorage ? 1 : 0;
    P.IDNGTV = flag.data();
    P.IAMGPRE = IAMGPRE;
    P.NSYS = S.nsys;
    P.NTHREAD = nthread;
    int err = 0;
    if (oneThread)
      amg::applyOneThread(P, err);
    else
      amg::applyBySweep(P, err);
    EXPECT_EQ(err, 0);
  }

  // The formulas: forward rhs_t = sigma_t (R_t - coupling to the types before t) for a coupled
  // AMG target, sigma_t R_t otherwise; backward (IAMGPRE 1, types not -110) rhs_t minus
  // sigma_t times the coupling to the types after t; x_t = K_t^-1 rhs_t.
  std::vector<double> reference() const {
    std::vector<double> x(static_cast<size_t>(S.n), 0.0);
    std::vector<std::vector<double>> fwd(static_cast<size_t>(S.nsys));
    auto couple = [&](int t, int i, int s) {
      double c = 0.0;
      for (int eq : S.id[ix(s)]) c += S.a(S.id[ix(t)][ix(i)], eq) * x[ix(eq)];
      return c;
    };
    auto solveInto = [&](int t, const std::vector<double>& rhs) {
      const std::vector<double> y = fx::DenseSolve(block(t), rhs);
      for (int i = 1; i <= S.neq(t); ++i) x[ix(S.id[ix(t)][ix(i)])] = y[ix(i)];
    };
    for (int t = 1; t <= S.nsys; ++t) {
      std::vector<double> rhs(static_cast<size_t>(S.neq(t)));
      const bool coupled = IAMGPRE >= 1 && status[ix(t)] >= -109 && t >= 2;
      for (int i = 1; i <= S.neq(t); ++i) {
        double v = R[ix(S.id[ix(t)][ix(i)])];
        if (coupled)
          for (int s = 1; s < t; ++s) v -= couple(t, i, s);
        rhs[ix(i)] = sigma(t) * v;
      }
      fwd[ix(t)] = rhs;
      solveInto(t, rhs);
    }
    if (IAMGPRE != 1) return x;
    for (int t = S.nsys; t >= 1; --t) {
      if (status[ix(t)] == -110) continue;
      std::vector<double> rhs = fwd[ix(t)];
      for (int i = 1; i <= S.neq(t); ++i)
        for (int s = t + 1; s <= S.nsys; ++s) rhs[ix(i)] -= sigma(t) * couple(t, i, s);
      solveInto(t, rhs);
    }
    return x;
  }
};

void expectClose(const std::vector<double>& z, const std::vector<double>& ref, double rel) {
  double scale = 0.0;
  for (double v : ref) scale = std::max(scale, std::fabs(v));
  ASSERT_EQ(z.size(), ref.size());
  for (size_t i = 0; i < z.size(); ++i)
    EXPECT_NEAR(z[i], ref[i], rel * scale) << "equation " << i + 1;
}

class AmgPrecondSweep : public amgtest::AmgTest {};

// The order of the block solves (the formula's own check of which types are solved when).
TEST_F(AmgPrecondSweep, BlockSolveOrder) {
  struct Case {
    int nsys;
    std::vector<int> status;  // of types 1 .. nsys
    int IAMGPRE;
    std::vector<int> order;
  };
  const std::vector<Case> cases = {
      {2, {0, 0}, 1, {1, 2, 2, 1}},
      {2, {0, -110}, 1, {1, 2, 1}},
      {2, {-110, 0}, 1, {1, 2, 2}},
      {4, {0, 0, 0, -110}, 1, {1, 2, 3, 4, 3, 2, 1}},
      {4, {0, -110, 0, 0}, 1, {1, 2, 3, 4, 4, 3, 1}},
      {3, {0, 0, 0}, 2, {1, 2, 3}},
      {3, {0, -111, 0}, 0, {1, 2, 3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("NSYS " + std::to_string(c.nsys) + ", IAMGPRE " + std::to_string(c.IAMGPRE));
    const BlockSystem S(testsupport::gridLaplacian(4, 3, 1, c.nsys, 0.3));
    for (bool oneThread : {false, true}) {
      Apply ap(S);
      for (int k = 1; k <= c.nsys; ++k) ap.status[ix(k)] = c.status[ix(k)];
      ap.IAMGPRE = c.IAMGPRE;
      ap.run(oneThread);
      EXPECT_EQ(ap.order, c.order);
      expectClose(ap.Z, ap.reference(), 1e-12);
      if (c.IAMGPRE == 2) {
        const amg::Alloc1<double>& U = amg::amgContext().DAMGHIER.UVAL;
        EXPECT_EQ(std::vector<double>(U.data(), U.data() + U.size()), ap.Z);
      }
    }
  }
}

// Z against the dense formulas: block Jacobi (a flagged type among them), forward and
// symmetric block Gauss-Seidel; full rows and upper halves, both forms, the same Z.
TEST_F(AmgPrecondSweep, ExactBlockSolvesGiveTheBlockFormulas) {
  struct Case {
    const char* name;
    testsupport::GridSystem g;
    std::vector<int> status, flag;
  };
  const std::vector<Case> cases = {
      {"elasticity, 3 types", testsupport::boxElasticity(3, 2, 2), {0, 0, 0}, {0, 0, 0}},
      {"elasticity, type 3 flagged", testsupport::boxElasticity(3, 2, 2), {0, 0, 0}, {0, 0, 1}},
      {"elasticity, type 2 diagonal, type 3 not suitable",
       testsupport::boxElasticity(3, 2, 2),
       {0, -110, -111},
       {0, 1, 0}},
      {"4 types, -110 and -111",
       testsupport::gridLaplacian(4, 4, 1, 4, 0.4),
       {0, -111, 0, -110},
       {0, 1, 0, 0}},
      {"2 types, type 1 diagonal", testsupport::gridLaplacian(5, 3, 1, 2, 0.5), {-110, 0}, {0, 0}},
  };
  for (const Case& c : cases) {
    const BlockSystem S(c.g);
    for (int pre : {0, 1, 2}) {
      std::vector<std::vector<double>> zs;
      for (bool half : {false, true}) {
        for (bool oneThread : {false, true}) {
          SCOPED_TRACE(std::string(c.name) + ", IAMGPRE " + std::to_string(pre) +
                       (half ? ", upper half" : ", full rows") + (oneThread ? ", one thread" : ""));
          Apply ap(S);
          for (int k = 1; k <= S.nsys; ++k) {
            ap.status[ix(k)] = c.status[ix(k)];
            ap.flag[ix(k)] = c.flag[ix(k)];
          }
          ap.IAMGPRE = pre;
          ap.halfStorage = half;
          ap.run(oneThread);
          expectClose(ap.Z, ap.reference(), 1e-12);
          zs.push_back(ap.Z);
        }
      }
      // One thread and the sweep: the same bits; full rows and upper halves within 1e-13.
      EXPECT_EQ(zs[0], zs[1]);
      EXPECT_EQ(zs[2], zs[3]);
      expectClose(zs[2], zs[0], 1e-13);
    }
  }
}

// The right-hand sides alone: plain gathers for IAMGPRE 0 and for a diagonal target; the
// flagged forms; the parallel split of a target above 10000 equations gives the serial bits.
TEST_F(AmgPrecondSweep, RightHandSidesByTheirFormulas) {
  // 10500 equations per type: the gathers run in blocks on 8 threads.
  const BlockSystem S(testsupport::gridLaplacian(100, 105, 1, 3, 0.3));
  ASSERT_GT(S.neq(3), 10000);
  // The coupling of equation eq to the types in [lo, hi], from the generated rows.
  auto coupling = [&S](int eq, int lo, int hi, const std::vector<double>& U) {
    double c = 0.0;
    for (int e = S.rows.ia[ix(eq)] + 1; e < S.rows.ia[ix(eq + 1)]; ++e) {
      const int col = S.rows.ja[ix(e)];
      if (S.iu[ix(col)] >= lo && S.iu[ix(col)] <= hi) c += S.rows.a[ix(e)] * U[ix(col)];
    }
    return c;
  };
  std::vector<double> R(static_cast<size_t>(S.n)), U(static_cast<size_t>(S.n));
  for (int i = 1; i <= S.n; ++i) {
    R[ix(i)] = std::cos(0.3 * i);
    U[ix(i)] = std::sin(0.9 * i);
  }
  const BlockSystem::Stored& f = S.full;
  const int t = 3, s = 2;
  std::vector<int> flag = {0, 0, 1, 0, 0, 0};
  std::vector<double> fsum(static_cast<size_t>(S.n), 0.0);
  for (int pre : {0, 1}) {
    for (int status : {0, -110}) {
      std::vector<double> rhs1(static_cast<size_t>(S.neq(t))), rhs8(rhs1.size());
      int err = 0;
      for (int nthr : {1, 8}) {
        std::vector<double>& rhs = nthr == 1 ? rhs1 : rhs8;
        amg::DFRHS(f.a.data(), R.data(), U.data(), rhs.data(), fsum.data(), U.data(),
                   S.id[ix(s)].data(), S.id[ix(t)].data(), f.iloend.data(), f.iupstr.data(),
                   f.ia.data(), f.ja.data(), flag.data(), S.n, S.neq(s), S.neq(t), pre, 0, t,
                   status, 3, nthr, err);
      }
      EXPECT_EQ(rhs1, rhs8);
      for (int i = 1; i <= S.neq(t); ++i) {
        const int eq = S.id[ix(t)][ix(i)];
        const double l = pre >= 1 && status >= -109 ? coupling(eq, 1, t - 1, U) : 0.0;
        EXPECT_NEAR(rhs1[ix(i)], l - R[ix(eq)], 1e-13) << i;
      }
    }
  }
  // Backward on top of a given right-hand side, flagged: the coupling is added.
  std::vector<double> rhs(static_cast<size_t>(S.neq(1)), 0.5);
  const int one = 1;
  std::vector<int> flag1 = {1, 0, 0, 0, 0, 0};
  amg::DBRHS(f.a.data(), U.data(), rhs.data(), fsum.data(), U.data(), S.id[ix(2)].data(),
             S.id[ix(1)].data(), f.iloend.data(), f.iupstr.data(), f.ia.data(), f.ja.data(),
             flag1.data(), S.neq(2), S.neq(1), 0, one, 8);
  for (int i = 1; i <= S.neq(1); ++i) {
    const int eq = S.id[0][ix(i)];
    EXPECT_NEAR(rhs[ix(i)], 0.5 + coupling(eq, 2, 3, U), 1e-13) << i;
  }
}

// A solve without its routine (no V-cycle, no Gauss-Seidel step yet) is reported, not
// passed over.
TEST_F(AmgPrecondSweep, MissingBlockSolverIsReported) {
  const BlockSystem S(testsupport::gridLaplacian(3, 3, 1, 2, 0.2));
  for (int st : {0, -111}) {
    amg::amgContextReset();
    amg::AmgContext& C = amg::amgContext();
    for (int k = 1; k <= 2; ++k) {
      ASSERT_EQ(C.AMGHIERIDX.ID(k).allocate(S.neq(k), "test"), 0);
      for (int i = 1; i <= S.neq(k); ++i) C.AMGHIERIDX.ID(k)(i) = S.id[ix(k)][ix(i)];
      ASSERT_EQ(C.DAMGHIER.RHS(k).allocate(S.neq(k), "test"), 0);
      ASSERT_EQ(C.DAMGHIER.UVALK(k).allocate(S.neq(k), "test"), 0);
    }
    ASSERT_EQ(C.DAMGHIER.UVAL.allocate(S.n, "test"), 0);
    amg::PrecondSolversGuard guard;
    amg::precondBlockSolvers() = {};
    std::vector<double> R(static_cast<size_t>(S.n), 1.0), Z(R.size());
    std::vector<int> flag(6, 0);
    amg::PrecondArgs P;
    P.A = S.full.a.data();
    P.IA = S.full.ia.data();
    P.JA = S.full.ja.data();
    P.Z = Z.data();
    P.R = R.data();
    P.N = S.n;
    P.NEQ = {S.neq(1), S.neq(2), 0, 0, 0, 0};
    P.ISTUP = {st, 0, 0, 0, 0, 0};
    P.IDNGTV = flag.data();
    P.NSYS = 2;
    int err = 0;
    amg::applyBySweep(P, err);
    EXPECT_EQ(err, 999);
  }
}

}  // namespace

namespace {

// The side-by-side split of the set-up's thread shares for NSYS types of decreasing size.
struct Split {
  std::array<int, 6> nthbk{}, ipord{};
  int NLEFT = 0, NTEAMR = 0, NTHSTD = 0, NTHXTR = 0;
};
Split splitFor(int nsys, int nthread) {
  Split s;
  for (int k = 1; k <= nsys; ++k) s.nthbk[ix(k)] = 1000 * (10 - k);
  int np = 0;
  const int npmax = 128, npart = 1, iamgpre = 0;
  amg::NTHBKORD2(nsys, nthread, npmax, s.ipord.data(), s.nthbk.data(), s.NLEFT, s.NTEAMR, s.NTHSTD,
                 s.NTHXTR, npart, np, iamgpre, nthread);
  return s;
}

class AmgPrecondSideBySide : public amgtest::AmgTest {};

TEST_F(AmgPrecondSideBySide, ThePlansOfTheSplit) {
  struct Case {
    int nsys, nthread;
    std::vector<int> nthbk;
    int NLEFT, NTEAMR, NTHSTD, NTHXTR;
  };
  for (const Case& c :
       {Case{3, 8, {4, 2, 2}, 0, 2, 2, 2}, Case{3, 6, {2, 2, 2}, 0, 2, 2, 0},
        Case{6, 4, {1, 1, 1, 1, 2, 2}, 2, 6, 1, 0}, Case{6, 3, {1, 1, 1, 1, 1, 1}, 0, 6, 1, 0}}) {
    SCOPED_TRACE(std::to_string(c.nsys) + " types, " + std::to_string(c.nthread) + " threads");
    const Split s = splitFor(c.nsys, c.nthread);
    for (int k = 1; k <= c.nsys; ++k) {
      EXPECT_EQ(s.ipord[ix(k)], k);
      EXPECT_EQ(s.nthbk[ix(k)], c.nthbk[ix(k)]) << k;
    }
    EXPECT_EQ(s.NLEFT, c.NLEFT);
    EXPECT_EQ(s.NTEAMR, c.NTEAMR);
    EXPECT_EQ(s.NTHSTD, c.NTHSTD);
    EXPECT_EQ(s.NTHXTR, c.NTHXTR);
  }
}

// One side-by-side application of block Jacobi with exact solves; the largest type may be
// made to finish first while the others wait in their cycles for the stop.
struct SideRun {
  const BlockSystem& S;
  Split split;
  int nthread;
  bool forceStop = false;
  std::vector<int> status, flag;
  std::mutex m;
  std::vector<std::pair<int, int>> cycles;  // (type, threads) of every cycle call
  std::vector<double> Z;

  SideRun(const BlockSystem& s, int nthr)
      : S(s),
        split(splitFor(s.nsys, nthr)),
        nthread(nthr),
        status(6, 0),
        flag(6, 0),
        Z(static_cast<size_t>(s.n), -9.0) {}

  void run() {
    Apply ap(S);  // the context, the hooks' exact solves and R
    ap.status = status;
    ap.flag = flag;
    ap.IAMGPRE = 0;
    ap.run();  // the type-by-type sweep, for its Z and a filled context
    const std::vector<double> sweepZ = ap.Z;
    amg::AmgContext& C = amg::amgContext();
    int err = 0;
    amg::DMALLOCPARA(0, err);
    for (int k = 1; k <= 6; ++k) {
      C.AMGPARTN.NTHBK(k) = split.nthbk[ix(k)];
      C.AMGPARTN.IPORD(k) = split.ipord[ix(k)];
    }
    amg::PrecondSolversGuard guard;
    amg::PrecondBlockSolvers& B = amg::precondBlockSolvers();
    B.gssweep = [&ap](const amg::PrecondArgs&, int k, int&) { ap.exactSolve(k); };
    B.cycle = [&](const amg::PrecondArgs&, int k, int T, amg::CycleCells& c, int&) {
      {
        std::lock_guard<std::mutex> lock(m);
        cycles.push_back({k, T});
      }
      const bool largest = k == split.ipord[0];
      if (forceStop && !largest && *c.IRES == 0 && T == c.NTHSTD) {
        // Wait in the cycle for the largest type's finish, then stop at the check point.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (c.ISTOPF->load() != 2 && std::chrono::steady_clock::now() < until)
          std::this_thread::yield();
        if (c.ISTOPF->load() == 2) {
          *c.IRES = 1;
          return;
        }
      }
      *c.IRES = 0;
      ap.exactSolve(k);
    };
    amg::PrecondArgs P;
    P.A = S.full.a.data();
    P.IA = S.full.ia.data();
    P.JA = S.full.ja.data();
    P.Z = Z.data();
    std::vector<double> R = ap.R;
    P.R = R.data();
    P.N = S.n;
    for (int k = 1; k <= S.nsys; ++k) {
      P.NEQ[ix(k)] = S.neq(k);
      P.ISTUP[ix(k)] = status[ix(k)];
    }
    P.IDNGTV = flag.data();
    P.NSYS = S.nsys;
    P.NTHREAD = nthread;
    P.NLEFT = split.NLEFT;
    P.NTEAM1 = std::min(S.nsys, nthread);
    P.NTEAMR = split.NTEAMR;
    P.NTHSTD = split.NTHSTD;
    P.NTHXTR = split.NTHXTR;
    amg::applySideBySide(P, err);
    EXPECT_EQ(err, 0);
    EXPECT_EQ(R, ap.R);
    EXPECT_EQ(Z, sweepZ);
  }
};

// Side by side, Z is the type-by-type block Jacobi bit for bit, for every plan; every type's
// cycle runs once with its share of threads.
TEST_F(AmgPrecondSideBySide, SameZAsTheSweep) {
  struct Case {
    int nsys, nthread;
    std::vector<int> status, flag;
  };
  for (const Case& c : {Case{3, 8, {0, 0, 0}, {0, 1, 0}}, Case{3, 6, {0, -111, 0}, {0, 0, 0}},
                        Case{6, 4, {0, 0, 0, 0, -110, 0}, {0, 0, 0, 1, 0, 0}},
                        Case{6, 3, {0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0}}}) {
    SCOPED_TRACE(std::to_string(c.nsys) + " types, " + std::to_string(c.nthread) + " threads");
    const BlockSystem S(testsupport::gridLaplacian(4, 4, 1, c.nsys, 0.3));
    SideRun r(S, c.nthread);
    r.status = c.status;
    r.flag = c.flag;
    r.status.resize(6, 0);
    r.flag.resize(6, 0);
    r.run();
    std::vector<std::pair<int, int>> want;
    for (int k = 1; k <= c.nsys; ++k)
      if (r.status[ix(k)] == 0) want.push_back({k, r.split.nthbk[ix(k)]});
    std::sort(r.cycles.begin(), r.cycles.end());
    EXPECT_EQ(r.cycles, want);
  }
}

// The largest type finishes while the other two wait in their cycles: they stop, and the
// resume stage continues them with NTHSTD + NTHXTR = 4 threads; Z is unchanged.
TEST_F(AmgPrecondSideBySide, EarlyFinishOfTheLargestTypeResumesTheOthers) {
  amg::OmpStateGuard omp;
  const BlockSystem S(testsupport::boxElasticity(3, 2, 2));
  SideRun r(S, 8);
  r.forceStop = true;
  r.run();
  std::sort(r.cycles.begin(), r.cycles.end());
  const std::vector<std::pair<int, int>> want = {{1, 4}, {2, 2}, {2, 4}, {3, 2}, {3, 4}};
  EXPECT_EQ(r.cycles, want);
}

}  // namespace
