// Coupled multigrid solvers (types 31, 32) with their adaptive choice of the Eisenstat
// fallback, and the Eisenstat (24, 25) and SSOR (21) conjugate gradients: vector Laplacians
// and a tetrahedron elasticity system solved through the driver and checked by residuals
// computed here; thresholds, forced fallback, component rule, coupled DOFs, thread counts.
#include <gtest/gtest.h>

#include <cstdlib>
#include <limits>
#include <memory>

#include "testsupport/envguard.h"
#include "splitfixtures.h"
#include "zseqamgcoupled.h"
#include "zseqamgkorbe.h"
#include "zseqepcgssor.h"
#include "zseqfactory.h"

namespace {

using ::testing::internal::CaptureStdout;
using ::testing::internal::GetCapturedStdout;

// A system b = A x* whose DOFs outside `active` keep the values of x* as prescribed values.
struct Problem {
  // The active list and the isActive flags describe the same set, and the constructor fills both.
  // The list is in ascending DOF order, which the condensed and compact numberings checked below
  // can be read against.
  std::string name;
  fx::Rows m;
  int32_t components = 1;
  std::vector<double> xStar, b;
  std::vector<int32_t> active;
  std::vector<char> isActive;

  // The right-hand side is formed from the full xStar, fixed entries included. With those entries
  // prescribed, the remaining equations therefore still have xStar as their solution, and no
  // separate reference solve is needed.
  Problem(std::string nm, fx::Rows rows, int32_t nc, const std::vector<int32_t>& fixed = {})
      : name(std::move(nm)), m(std::move(rows)), components(nc) {
    xStar = fx::RandomVector(m.n, 17);
    b = fx::Apply(m, xStar);
    isActive.assign(m.n, 1);
    // Clearing a flag twice changes nothing, so a DOF may appear more than once in the fixed list,
    // for instance on an edge shared by two faces.
    for (int32_t f : fixed) isActive[f] = 0;
    for (int32_t i = 0; i < m.n; ++i)
      if (isActive[i]) active.push_back(i);
  }
  // The starting vector must already hold the prescribed values, because the solvers take them
  // from x. The unknowns start at zero.
  std::vector<double> Start() const {
    std::vector<double> x(m.n, 0.0);
    for (int32_t i = 0; i < m.n; ++i)
      if (!isActive[i]) x[i] = xStar[i];
    return x;
  }
  // An absolute tolerance, scaled by the norm of b over all rows, including those of prescribed
  // DOFs. It becomes 0 when b is zero.
  double Tol() const { return 1e-10 * fx::Norm(b); }
  // Both norms run over the active rows, since the rows of prescribed DOFs are not equations of
  // the solved system.
  double RelativeResidual(const std::vector<double>& x) const {
    std::vector<double> ba;
    for (int32_t i : active) ba.push_back(b[i]);
    return fx::ResidualNorm(m, x, b, active) / fx::Norm(ba);
  }
};

// The elasticity box with its bottom face held and its x = 0 face on rollers (only the x DOF
// of those nodes is fixed: a fixed DOF inside a node).
Problem ElasticityProblem(int32_t cells) {
  fx::Elasticity el = fx::ElasticityBox(cells, cells, cells);
  // Must come before the return statement, which moves the matrix out of el.
  const std::vector<int32_t> fixed = fx::HeldDofs(el);
  return Problem("elasticity " + std::to_string(cells) + "^3 cells", std::move(el.m), 3, fixed);
}

// Runs the whole path through the driver and returns its status, 0 for success. The driver takes
// pointers to non-const data, so b and the active list are copied and one Problem can serve many
// solves. Whatever x held before is replaced by the starting vector.
int32_t Solve(int32_t type, const Problem& p, std::vector<double>& x, int32_t threads = 2,
              int32_t flags = 0) {
  SplitCsrMatrix s = fx::ToSplit(p.m);
  std::vector<double> b = p.b;
  std::vector<int32_t> active = p.active;
  x = p.Start();
  return RunEqSolver(type, flags, threads, 0, p.components, p.m.n, x.data(), b.data(), 0,
                     nullptr, static_cast<int32_t>(active.size()), active.data(),
                     s.values.data(), s.lowerRowStart.data(), s.upperRowStart.data(),
                     s.colIndex.data(), p.Tol(), 1e-6);
}

// A solver object loaded as the driver loads it; the problem's arrays stay with the fixture.
template <class S>
struct Loaded {
  // The solver keeps pointers into these arrays, so they are declared before it. Members are
  // destroyed in reverse order, which lets the solver go first, while the arrays it may still
  // write back to exist.
  SplitCsrMatrix s;
  std::vector<double> b, x;
  std::vector<int32_t> active;
  std::unique_ptr<S> z;
  // The arrays are copies of the problem's data, so a test can compare what a solver did to them
  // with the untouched Problem.
  Loaded(const Problem& p, std::unique_ptr<S> solver, int32_t threads = 2)
      : s(fx::ToSplit(p.m)), b(p.b), x(p.Start()), active(p.active), z(std::move(solver)) {
    SetSolverThreads(z.get(), threads, true);
    z->mMaxIterations = 10000;
    z->SetSize(p.m.n);
    z->SetMatrix(s.lowerRowStart.data(), s.upperRowStart.data(), s.colIndex.data(),
                 s.values.data(), b.data(), x.data());
    z->SetCoupledDofs(0, nullptr);
    z->SetActiveDofs(static_cast<int32_t>(active.size()), active.data());
    SetTolerances(z.get(), p.Tol(), 1e-6);
  }
};

using CoupledPCG = ZSEqSolverAmgCoupled<ZSEqSolverPCG>;
using CoupledBiCGStab = ZSEqSolverAmgCoupled<ZSEqSolverBiCGStab>;

class Coupled : public ::testing::Test {
 protected:
  // The status is shared by all solvers and outlives them. A negative value left by one test would
  // make a later solve return it at once, hence the reset on both sides.
  void SetUp() override { EqSolverStatusReset(); }
  void TearDown() override { EqSolverStatusReset(); }
  // As a member it spans the whole test, from before SetUp to after TearDown. The skip scheme test
  // sets this variable with a plain setenv and does not clear it itself.
  const testsupport::EnvGuard amgSkip_{"ZS_AMG_SKIP", nullptr};
};

TEST_F(Coupled, ElasticityMatrixHasTheRigidBodyModesInItsKernel) {
  // The test's own assembly, checked before anything is solved with it.
  const fx::Elasticity el = fx::ElasticityBox(3, 2, 2);
  const int32_t nodes = el.nx * el.ny * el.nz;
  // Modes 0 to 2 are unit translations, 3 to 5 are linearised rotations about x, y and z. They
  // produce no strain, so the unconstrained matrix must map them to zero up to rounding.
  for (int32_t mode = 0; mode < 6; ++mode) {
    std::vector<double> u(3 * nodes);
    for (int32_t k = 0; k < nodes; ++k) {
      const auto& p = el.xyz[k];
      // Row r is the cross product of unit axis r with the node position. A node at (1, 2, 3)
      // moves by (0, -3, 2) in mode 3.
      const double rot[3][3] = {{0, -p[2], p[1]}, {p[2], 0, -p[0]}, {-p[1], p[0], 0}};
      for (int32_t c = 0; c < 3; ++c) u[3 * k + c] = mode < 3 ? (c == mode) : rot[mode - 3][c];
    }
    const std::vector<double> ku = fx::Apply(el.m, u);
    EXPECT_LT(fx::Norm(ku), 1e-12 * fx::Norm(u)) << "mode " << mode;
  }
  for (int32_t i = 0; i < el.m.n; ++i) EXPECT_GT(el.m.Diag(i), 0.0);
}

TEST_F(Coupled, EveryTypeSolvesVectorLaplaciansAndElasticity) {
  // The last argument is the number of DOFs per node and must match the way the matrix interleaves
  // its components. The differing coefficients make the components distinguishable, so mixing them
  // up would not go unnoticed.
  const Problem problems[] = {
      {"3-component vector Laplacian", fx::VectorLaplacian(9, 9, 9, 3, {1.0, 2.0, 0.5}), 3},
      {"6-component vector Laplacian",
       fx::VectorLaplacian(8, 8, 8, 6, {1.0, 3.0, 0.5, 1.0, 0.25, 2.0}), 6},
      ElasticityProblem(7),
  };
  for (const Problem& p : problems)
    for (int32_t type : {24, 25, 21, 31, 32}) {
      SCOPED_TRACE(p.name + ", type " + std::to_string(type));
      // Clears the status of the previous pair, so that a failure there is not reported again
      // here.
      EqSolverStatusReset();
      std::vector<double> x;
      ASSERT_EQ(Solve(type, p, x), 0);
      EXPECT_LT(p.RelativeResidual(x), 1e-7);
      double err = 0.0, scale = 0.0;
      for (int32_t i = 0; i < p.m.n; ++i) {
        err = std::max(err, std::fabs(x[i] - p.xStar[i]));
        scale = std::max(scale, std::fabs(p.xStar[i]));
        if (!p.isActive[i]) {
          // Compared exactly: a prescribed value has to come back bit for bit, not merely within
          // the tolerance of the solution.
          ASSERT_EQ(x[i], p.xStar[i]) << "prescribed DOF " << i;
        }
      }
      EXPECT_LT(err, 1e-4 * scale);
    }
}

TEST_F(Coupled, ComponentsFollowTheDofNumberAndOnlyActiveCouplingsAreKept) {
  Problem p = ElasticityProblem(8);
  Loaded<CoupledBiCGStab> t(p, std::make_unique<CoupledBiCGStab>(3));
  // Called directly instead of through a solve, so that the component matrices are still there to
  // be inspected. The matching release is at the end of the test.
  t.z->SetUpComponents();
  ASSERT_GE(EqSolverStatusGet(), 0);
  for (int32_t k = 0; k < 3; ++k) {
    const ZSEqSolverAmgScalarPreconditioner& c = *t.z->componentPrecond[k];
    int32_t expected = 0;
    // DOF i belongs to component i % 3. The rollers fix x DOFs alone, so the components differ in
    // size and an equal split would fail here.
    for (int32_t i : p.active) expected += i % 3 == k;
    ASSERT_EQ(t.z->componentDofCount[k], expected);
    // Full Galerkin coarsening is expected for the first component alone.
    EXPECT_EQ(c.mFullGalerkin, k == 0);
    EXPECT_EQ(c.mSmootherKind, 3);
    EXPECT_EQ(c.mSkipScheme, 0);
    EXPECT_GE(c.LevelCount(), 2) << "component " << k;
    // The coupling rows of component k hold exactly A's entries to active DOFs of earlier
    // components; the component matrix's entries are A's entries within the component.
    for (int32_t l = 0; l < expected; ++l) {
      const int32_t d = t.z->localToGlobal[k][l];
      EXPECT_EQ(d % 3, k);
      double want = 0.0, got = 0.0;
      int32_t wantCount = 0;
      for (auto& [j, v] : p.m.r[d])
        if (j % 3 < k && p.isActive[j]) {
          // The weight j + 1 ties each value to its column: 2.0 in column 4 adds 10, but in column
          // 5 it would add 12. The + 1 keeps column 0 from vanishing out of the sum.
          want += v * (j + 1);
          ++wantCount;
        }
      // Component 0 has no earlier component, so its coupling arrays are not read and both sums
      // stay 0.
      if (k >= 1)
        for (int32_t e = t.z->couplingRowStart[k][l]; e < t.z->couplingRowStart[k][l + 1]; ++e)
          got += t.z->couplingValues[k][e] * (t.z->couplingColumns[k][e] + 1);
      EXPECT_NEAR(got, want, 1e-12 * (std::fabs(want) + 1));
      if (k >= 1) {
        // The count catches what the weighted sum cannot, such as an entry stored with value zero
        // or one entry split in two.
        EXPECT_EQ(t.z->couplingRowStart[k][l + 1] - t.z->couplingRowStart[k][l], wantCount);
      }
    }
  }
  t.z->ReleaseComponents();
}

TEST_F(Coupled, ThresholdsMove) {
  const Problem p("vector Laplacian 10^3 x 3", fx::VectorLaplacian(10, 10, 10, 3, {1, 2, 0.5}),
                  3);
  const int32_t d = p.m.n;  // 3000
  const struct {
    const char* name;
    int32_t s0, i0;
    bool fallbackOnly;  // solved by the fallback alone
  } cases[] = {
      {"small system: fallback, thresholds stay", 100000, 100, true},
      {"fallback well inside its allowance near the size threshold", 3500, 200, true},
      {"fallback exhausts its allowance: multigrid takes over", 1000000000, 5, false},
      {"multigrid path", 100, 10, false},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    EqSolverStatusReset();
    Loaded<CoupledPCG> t(p, std::make_unique<CoupledPCG>(3));
    t.z->sizeThreshold = c.s0;
    t.z->iterationThreshold = c.i0;
    const double res = t.z->SolveSysEquations();
    EXPECT_LE(res, p.Tol());
    EXPECT_LT(p.RelativeResidual(t.x), 1e-7);
    const int32_t it = t.z->mIterations;
    const int32_t fallbackIts = t.z->fallbackSolver->mIterations;
    if (c.fallbackOnly) {
      // The fallback's count is handed on as the solver's own when no multigrid solve follows.
      EXPECT_EQ(it, fallbackIts);
      // Guards the choice of cases: at most 50 iterations in the first and 100 in the second, half
      // of I, so that neither comes near its allowance.
      EXPECT_LE(2 * it, c.i0);  // the cases are chosen so
    } else {
      // The last solve was the multigrid iteration: h = 4 it + 24 > I and d < 40000.
      EXPECT_EQ(t.z->sizeThreshold, d * 5 / 4);
      // This is h + 12: ten multigrid iterations give h = 64 and a new threshold of 76. As h is at
      // least 24, it exceeds both starting values used here, 5 and 10.
      EXPECT_EQ(t.z->iterationThreshold, 4 * it + 36);
    }
    if (c.s0 == 100000) {
      // 3000 is far below 100000, so this solve says nothing about where the two methods break
      // even and moves neither value.
      EXPECT_EQ(t.z->sizeThreshold, 100000);
      EXPECT_EQ(t.z->iterationThreshold, 100);
    }
    if (c.s0 == 3500) {
      // 3000 lies close enough to 3500 for an easy fallback solve to raise the size threshold, to
      // 4500. The iteration threshold is left as it was.
      EXPECT_EQ(t.z->sizeThreshold, d * 3 / 2);
      EXPECT_EQ(t.z->iterationThreshold, 200);
    }
    if (c.i0 == 5) {
      EXPECT_EQ(fallbackIts, 10);  // 2 I iterations, then the multigrid
    }
  }
}

TEST_F(Coupled, TypesThirtyOneAndThirtyTwoSendHundredDofsToTheMultigrid) {
  // The two sizes straddle the threshold of 100: 99 equations stay with the fallback, while 100
  // already go to the multigrid.
  for (int32_t n : {99, 100}) {
    EqSolverStatusReset();
    const Problem p("tridiagonal", fx::Poisson2D(n, 1), 1);
    ZSEqSolver* z = CreateEqSolver(31, 1, 0, 1);
    auto* c = dynamic_cast<CoupledPCG*>(z);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->sizeThreshold, 100);
    EXPECT_EQ(c->smootherWeight, 0.6);
    // Ownership of the raw pointer from the factory passes to the fixture here.
    Loaded<CoupledPCG> t(p, std::unique_ptr<CoupledPCG>(c));
    t.z->SolveSysEquations();
    EXPECT_LT(p.RelativeResidual(t.x), 1e-7);
    // A nonzero fallback count is the evidence of the path taken, since both paths reach the same
    // solution.
    EXPECT_EQ(t.z->fallbackSolver->mIterations > 0, n == 99) << n;
  }
}

// The settings given after construction: only values in their ranges are taken, a refused
// value leaves the one before, and the weight taken is what the component smoothers get.
TEST_F(Coupled, SettingsTakeOnlyValuesInTheirRange) {
  // Not-a-number compares false with everything, so a range check written as a test for bad values
  // would let it pass. That makes it a case of its own.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const struct {
    int32_t dofs;
    bool taken;
  } sizes[] = {{-1, false}, {INT32_MIN, false}, {0, true}, {100, true}, {INT32_MAX, true}};
  // The accepted range is open, 0 < weight < 2: both ends are refused, while 1e-9 and 1.999 are
  // taken.
  const struct {
    double weight;
    bool taken;
  } weights[] = {{0.0, false}, {-0.5, false}, {2.0, false}, {nan, false}, {inf, false},
                 {1e-9, true}, {0.6, true},   {1.0, true},  {1.999, true}};
  CoupledPCG z(3);
  for (const auto& c : sizes) {
    // A marker that is not among the cases, set anew each time, so that a refused value shows as
    // the marker unchanged.
    z.sizeThreshold = 12345;
    EXPECT_EQ(z.SetSizeThreshold(c.dofs), c.taken) << c.dofs;
    EXPECT_EQ(z.sizeThreshold, c.taken ? c.dofs : 12345) << c.dofs;
  }
  for (const auto& c : weights) {
    z.smootherWeight = 0.25;
    EXPECT_EQ(z.SetSmootherWeight(c.weight), c.taken) << c.weight;
    EXPECT_EQ(z.smootherWeight, c.taken ? c.weight : 0.25) << c.weight;
  }
  // The engine adapter's weights come through the same check.
  EXPECT_EQ(ZSEqSolverAmgKorbe<CoupledPCG>(3).smootherWeight, 1.0);
  // The BiCGStab adapter uses a smaller weight than the conjugate gradient one. Exact equality
  // shows that the check passes an accepted value through unaltered.
  EXPECT_EQ(ZSEqSolverAmgKorbe<CoupledBiCGStab>(3).smootherWeight, 0.667);

  const Problem p("vector Laplacian", fx::VectorLaplacian(6, 6, 6, 3, {1.0, 2.0, 0.5}), 3);
  Loaded<CoupledBiCGStab> t(p, std::make_unique<CoupledBiCGStab>(3));
  ASSERT_TRUE(t.z->SetSmootherWeight(0.9));
  // Refused after 0.9 was accepted, so the levels below must still show 0.9. Both calls precede
  // the set-up, which hands the weight to the smoothers.
  EXPECT_FALSE(t.z->SetSmootherWeight(2.5));
  t.z->SetUpComponents();
  ASSERT_EQ(EqSolverStatusGet(), 0.0);
  // Follows each component's chain of levels down to the coarsest, whose next level is null, so a
  // weight given to the finest level alone would fail.
  for (int32_t k = 0; k < 3; ++k)
    for (const auto* l = t.z->componentPrecond[k].get(); l; l = l->mNextLevel.get())
      EXPECT_EQ(l->mSmootherWeight, 0.9) << "component " << k << ", level " << l->mLevel;
  t.z->ReleaseComponents();
}

// A preconditioner that yields not-a-number values: the multigrid iteration fails and the
// fallback must run from the saved starting vector.
template <class T>
class PoisonedPreconditioner : public ZSEqSolverAmgCoupled<T> {
 public:
  using ZSEqSolverAmgCoupled<T>::ZSEqSolverAmgCoupled;
  // Runs the real preconditioner first and then spoils one entry. A single not-a-number is enough,
  // because it spreads through the next scalar product into every later coefficient.
  void Precondition() override {
    ZSEqSolverAmgCoupled<T>::Precondition();
    this->mPrecondOut[this->mActiveDofs[0]] = std::numeric_limits<double>::quiet_NaN();
    ++calls;
  }
  // Shows that the multigrid iteration was really tried; without it, a run that went straight to
  // the fallback would look the same.
  int32_t calls = 0;
};

TEST_F(Coupled, NotANumberInTheMultigridIterationMakesTheFallbackRun) {
  const Problem p = ElasticityProblem(5);
  {
    Loaded<PoisonedPreconditioner<ZSEqSolverPCG>> t(
        p, std::make_unique<PoisonedPreconditioner<ZSEqSolverPCG>>(3));
    // Low enough for this system to start with the multigrid, which is where the poison acts.
    t.z->sizeThreshold = 100;
    const double res = t.z->SolveSysEquations();
    EXPECT_GT(t.z->calls, 0);
    EXPECT_GT(t.z->fallbackSolver->mIterations, 0);
    // The count reported is that of the fallback, not the sum of the failed and the successful
    // attempt.
    EXPECT_EQ(t.z->mIterations, t.z->fallbackSolver->mIterations);
    EXPECT_LE(res, p.Tol());
    EXPECT_LT(p.RelativeResidual(t.x), 1e-7);
  }
  {
    EqSolverStatusReset();
    Loaded<PoisonedPreconditioner<ZSEqSolverBiCGStab>> t(
        p, std::make_unique<PoisonedPreconditioner<ZSEqSolverBiCGStab>>(3));
    t.z->sizeThreshold = 100;
    const double res = t.z->SolveSysEquations();
    EXPECT_GT(t.z->fallbackSolver->mIterations, 0);
    EXPECT_LE(res, p.Tol());
    EXPECT_LT(p.RelativeResidual(t.x), 1e-7);
  }
}

TEST_F(Coupled, SystemOfBrokenNodesIsSolvedAsOneComponent) {
  // 3 components of 1000 nodes and one more equation: not whole nodes.
  fx::Rows m = fx::VectorLaplacian(10, 10, 10, 3, {1, 2, 0.5});
  // Done before m.n grows, so m.n is still 3000: the new row 3000 couples to column 2999 and has
  // diagonal 3.0.
  m.r.push_back({{m.n - 1, -0.5}, {m.n, 3.0}});
  // The mirrored entry keeps the matrix symmetric, as conjugate gradients require. Column 3000 is
  // the highest, so appending it also keeps an ascending row in order.
  m.r[m.n - 1].push_back({m.n, -0.5});
  m.n += 1;
  const Problem p("broken nodes", m, 3);
  CaptureStdout();
  Loaded<CoupledPCG> t(p, std::make_unique<CoupledPCG>(3));
  t.z->sizeThreshold = 100;
  t.z->mPrintFlags = 8;
  t.z->SolveSysEquations();
  const std::string out = GetCapturedStdout();
  EXPECT_NE(out.find("3001 equations are not whole nodes of 3 components"), std::string::npos)
      << out;
  // 3001 is not a multiple of 3, so the requested three components fall back to one.
  EXPECT_EQ(t.z->componentCount, 1);
  EXPECT_LT(p.RelativeResidual(t.x), 1e-7);
}

TEST_F(Coupled, CoupledDofsShareOneValue) {
  // DOFs 5 and 40 of a Laplacian share one value u: the solution solves the condensed
  // system (their two rows added, their two columns added), formed densely here.
  const fx::Rows m = fx::VectorLaplacian(5, 5, 5, 3, {1, 2, 0.5});
  // By their numbers, DOF 5 belongs to component 2 and DOF 40 to component 1, so the shared value
  // also links two different components.
  const int32_t n = m.n, c0 = 5, c1 = 40;
  std::vector<int32_t> active;
  for (int32_t i = 0; i < n; ++i)
    if (i != c0 && i != c1) active.push_back(i);
  const std::vector<double> b = fx::RandomVector(n, 8);
  // Unknowns of the condensed system: the active DOFs in order, then u.
  const int32_t na = static_cast<int32_t>(active.size());
  std::vector<int32_t> slot(n);
  for (int32_t k = 0; k < na; ++k) slot[active[k]] = k;
  // Both DOFs map to the last slot, so the additions below merge their rows and columns without a
  // special case.
  slot[c0] = slot[c1] = na;
  fx::Dense dense{na + 1, std::vector<double>(static_cast<size_t>(na + 1) * (na + 1), 0.0)};
  std::vector<double> rhs(na + 1, 0.0);
  for (int32_t i = 0; i < n; ++i) {
    // Accumulates rather than assigns: the entries (5,5), (5,40), (40,5) and (40,40) would all
    // land on the same diagonal element.
    for (auto& [j, v] : m.r[i]) dense(slot[i], slot[j]) += v;
    rhs[slot[i]] += b[i];
  }
  const std::vector<double> ref = fx::DenseSolve(dense, rhs);

  for (int32_t type : {31, 32}) {
    SCOPED_TRACE(type);
    EqSolverStatusReset();
    SplitCsrMatrix s = fx::ToSplit(m);
    std::vector<double> x(n, 0.0), bb = b;
    // Coupled DOFs are passed in a list of their own and must not appear among the active ones.
    std::vector<int32_t> list = active, coupled = {c0, c1};
    ASSERT_EQ(RunEqSolver(type, 0, 2, 0, 3, n, x.data(), bb.data(), 2, coupled.data(), na,
                          list.data(), s.values.data(), s.lowerRowStart.data(),
                          s.upperRowStart.data(), s.colIndex.data(), 1e-10 * fx::Norm(b), 1e-6),
              0);
    for (int32_t k = 0; k < na; ++k) EXPECT_NEAR(x[active[k]], ref[k], 1e-7) << active[k];
    EXPECT_NEAR(x[c0], ref[na], 1e-7);
    // The two entries must be identical, not just close, as they stand for one unknown.
    EXPECT_EQ(x[c0], x[c1]);
  }
}

TEST_F(Coupled, ResultsDoNotDependOnTheThreadCount) {
  const Problem p = ElasticityProblem(7);
  for (int32_t type : {31, 32}) {
    SCOPED_TRACE(type);
    std::vector<double> x1, x8;
    EqSolverStatusReset();
    ASSERT_EQ(Solve(type, p, x1, 1), 0);
    EqSolverStatusReset();
    ASSERT_EQ(Solve(type, p, x8, 8), 0);
    // Exact equality is intended. Floating-point addition is not associative, so this holds only
    // if sums are formed in an order that does not depend on the number of threads.
    for (int32_t i = 0; i < p.m.n; ++i) ASSERT_EQ(x1[i], x8[i]) << i;
  }
}

TEST_F(Coupled, SkipSchemeFromTheEnvironmentAndTheStatisticsLine) {
  const Problem p("vector Laplacian 9^3 x 3", fx::VectorLaplacian(9, 9, 9, 3, {1, 2, 0.5}), 3);
  // The cast gives both list elements the same type, which the deduction needs. The unset case
  // comes first because the variable, once set, stays set until the test ends.
  for (const char* env : {static_cast<const char*>(nullptr), "2"}) {
    EqSolverStatusReset();
    if (env) setenv("ZS_AMG_SKIP", env, 1);
    Loaded<CoupledPCG> pcg(p, std::make_unique<CoupledPCG>(3));
    Loaded<CoupledBiCGStab> bicg(p, std::make_unique<CoupledBiCGStab>(3));
    // Printing is switched on for this solver alone, so the captured text holds its statistics and
    // not those of the other.
    pcg.z->mPrintFlags = 8;
    CaptureStdout();
    pcg.z->SetUpComponents();
    bicg.z->SetUpComponents();
    const std::string out = GetCapturedStdout();
    // Without the variable the conjugate gradient variant defaults to scheme 1 and the BiCGStab
    // variant to 0; the variable overrides both.
    EXPECT_EQ(pcg.z->componentPrecond[0]->mSkipScheme, env ? 2 : 1);
    EXPECT_EQ(bicg.z->componentPrecond[0]->mSkipScheme, env ? 2 : 0);
    EXPECT_EQ(out.find(" *** AMG Skip Scheme: 2 ***") != std::string::npos, env != nullptr);
    // The expected total is the nonzeros of the active system plus those reported by the component
    // preconditioners.
    int64_t total = pcg.z->mActiveNonZeros;
    for (int32_t k = 0; k < 3; ++k) total += pcg.z->componentPrecond[k]->GetNonZeroCount();
    EXPECT_NE(out.find("*** Total sub-matrix terms: " + std::to_string(total) + "\tCk: "),
              std::string::npos)
        << out;
    pcg.z->ReleaseComponents();
    bicg.z->ReleaseComponents();
  }
}

TEST_F(Coupled, EmptySystemReturnsZeroAndNegativeStatusComesBack) {
  const Problem p("vector Laplacian", fx::VectorLaplacian(4, 4, 4, 3, {1, 1, 1}), 3);
  Loaded<CoupledPCG> t(p, std::make_unique<CoupledPCG>(3));
  t.z->SetActiveDofs(0, nullptr);
  EXPECT_EQ(t.z->SolveSysEquations(), 0.0);
  EXPECT_EQ(t.z->fallbackSolver->mIterations, 0);
  // The active set is still empty, so getting -101 instead of 0 shows that a negative status takes
  // precedence over the empty-system result.
  EqSolverStatusSet(-101);
  EXPECT_EQ(t.z->SolveSysEquations(), -101.0);
}

TEST_F(Coupled, NamesOfTheCoupledClasses) {
  CoupledPCG a(3);
  CoupledBiCGStab b(6);
  EXPECT_STREQ(a.GetName(), "ZSEqSolverPCGAmgCoupled");
  EXPECT_STREQ(b.GetName(), "ZSEqSolverBiCGStabAmgCoupled");
  // Seven components are not supported, and the system is then treated as one component instead of
  // being refused.
  CoupledPCG seven(7);
  EXPECT_EQ(seven.componentCount, 1);
  CoupledPCG noFallback(3, false);
  EXPECT_EQ(noFallback.fallbackSolver, nullptr);
}

// --- Eisenstat and SSOR conjugate gradients

// The Eisenstat solvers name their class by text and by number.
TEST_F(Coupled, EisenstatSolversKnowTheirClass) {
  ZSEqSolverEisenstatPCG plain;
  ZSEqSolverEisenstatPCG3DFlow flow;
  // Asking through a base pointer checks that the answers come from the object's real class. The
  // match is exact: the derived solver denies being its base, by name and by number.
  ZSEqSolverEisenstatPCG* asBase = &flow;
  EXPECT_TRUE(plain.IsA("ZSEqSolverEisenstatPCG"));
  EXPECT_FALSE(plain.IsA("ZSEqSolverEisenstatPCG3DFlow"));
  EXPECT_FALSE(plain.IsA(nullptr));
  EXPECT_TRUE(plain.IsClassId(104));
  EXPECT_FALSE(plain.IsClassId(105));
  EXPECT_EQ(plain.ClassId(), 104);
  EXPECT_TRUE(asBase->IsA("ZSEqSolverEisenstatPCG3DFlow"));
  EXPECT_FALSE(asBase->IsA("ZSEqSolverEisenstatPCG"));
  EXPECT_TRUE(asBase->IsClassId(105));
  EXPECT_FALSE(asBase->IsClassId(104));
  EXPECT_EQ(asBase->ClassId(), 105);
}

TEST_F(Coupled, EisenstatDiagonalsAndCompactNumbering) {
  const Problem p = ElasticityProblem(3);  // DOF 0 is held: outside the solved set
  ASSERT_FALSE(p.isActive[0]);
  Loaded<ZSEqSolverEisenstatPCG3DFlow> t(p, std::make_unique<ZSEqSolverEisenstatPCG3DFlow>());
  // Copies are needed because renumbering rewrites the column array in place.
  const std::vector<int32_t> colsBefore = t.s.colIndex;
  const std::vector<double> rhsBefore = t.b;
  t.z->RenumberActiveSystem();
  const int32_t n = p.m.n;
  // An outside DOF j is marked by -j, but -0 would read as position 0. DOF 0 therefore gets -n, a
  // value no other DOF can have.
  EXPECT_EQ(t.z->mPositionMap[0], -n);
  // Columns of the solved rows become positions, or the negative mark of an outside DOF.
  for (int32_t j : p.active)
    for (const std::vector<int32_t>* start : {&t.s.lowerRowStart, &t.s.upperRowStart})
      for (int32_t q = (*start)[j]; q < (*start)[j + 1]; ++q) {
        const int32_t before = colsBefore[q], after = t.s.colIndex[q];
        if (p.isActive[before]) {
          // Position and DOF number must be inverse to each other: the new column, looked up in
          // the active list, gives back the old one.
          EXPECT_EQ(t.z->mActiveDofs[after], before);
        } else {
          EXPECT_EQ(after, before == 0 ? -n : -before);
        }
      }
  // The compact right-hand side carries the prescribed values' contributions.
  for (int32_t pos = 0; pos < t.z->mActiveCount; ++pos) {
    const int32_t j = t.z->mActiveDofs[pos];
    double s = p.b[j];
    bool outside = false;
    for (auto& [k, v] : p.m.r[j])
      if (k != j && !p.isActive[k]) {
        // Known terms move to the right: b = 10 with an outside entry v = 2 and a prescribed value
        // 3 leaves 4.
        s -= v * p.xStar[k];
        outside = true;
      }
    EXPECT_NEAR(t.z->mSysRhs[pos], s, 1e-12 * (std::fabs(s) + 1));
    EXPECT_EQ(t.z->mOutsideFlags[pos] != 0, outside);
  }
  t.z->RestoreNumbering();
  EXPECT_EQ(t.s.colIndex, colsBefore);
  EXPECT_EQ(t.b, rhsBefore);
  // At rest the map holds -j for every DOF, including 0 for DOF 0; the special mark -n exists only
  // while the system is renumbered.
  for (int32_t j = 0; j < n; ++j) EXPECT_EQ(t.z->mPositionMap[j], -j);

  // Every fourth DOF relaxed with 1.3, all others with 1; the base relaxes all with 1.3.
  t.z->SetUpDiagonals();
  for (int32_t pos = 0; pos < t.z->mActiveCount; ++pos) {
    const int32_t j = t.z->mActiveDofs[pos];
    const double a = p.m.Diag(j);
    // The diagonal divided by the relaxation factor w. With a = 13 and w = 1.3 this is 10; with w
    // = 1 it is a itself.
    EXPECT_DOUBLE_EQ(t.z->mScaledDiag[pos], j % 4 == 0 ? a / 1.3 : a);
    // The correction is (1 - 2 / w) a: for a = 13 it is -7 with w = 1.3 and -13 with w = 1.
    EXPECT_DOUBLE_EQ(t.z->mCorrectionDiag[pos], j % 4 == 0 ? (1 - 2 / 1.3) * a : -a);
  }
  t.z->RestoreNumbering();
  Loaded<ZSEqSolverEisenstatPCG> e(p, std::make_unique<ZSEqSolverEisenstatPCG>());
  e.z->SetUpDiagonals();
  // The base solver indexes its diagonals by DOF number. As DOF 0 is held, active[1] is not 1, so
  // an index by position would be noticed.
  const int32_t i = p.active[1];
  EXPECT_DOUBLE_EQ(e.z->mCorrectionDiag[i], (1 - 2 / 1.3) * p.m.Diag(i));
  EXPECT_NEAR(e.z->mCorrectionDiag[i] / p.m.Diag(i), -0.5385, 1e-4);
}

// Released while its system is renumbered, the compact solver gives the caller's columns,
// right-hand side and unknowns back first; a second release finds nothing to do.
TEST_F(Coupled, CompactNumberingIsUndoneByARelease) {
  const Problem p = ElasticityProblem(3);
  Loaded<ZSEqSolverEisenstatPCG3DFlow> t(p, std::make_unique<ZSEqSolverEisenstatPCG3DFlow>());
  const std::vector<int32_t> colsBefore = t.s.colIndex;
  const std::vector<double> rhsBefore = t.b, xBefore = t.x;
  t.z->RenumberActiveSystem();
  // While renumbered, the solver works on its own compact vectors; these checks make sure there is
  // something for the release to undo.
  ASSERT_NE(t.z->mSysRhs, t.b.data());
  ASSERT_NE(t.z->mSysUnknowns, t.x.data());
  ASSERT_NE(t.s.colIndex, colsBefore);
  t.z->Release();
  EXPECT_EQ(t.z->mSysRhs, t.b.data());
  EXPECT_EQ(t.z->mSysUnknowns, t.x.data());
  EXPECT_EQ(t.s.colIndex, colsBefore);
  EXPECT_EQ(t.b, rhsBefore);
  EXPECT_EQ(t.x, xBefore);
  EXPECT_EQ(t.z->mPositionMap, nullptr);
  EXPECT_EQ(t.z->mUnknownsBuffer, nullptr);
  t.z->Release();
  EXPECT_EQ(t.s.colIndex, colsBefore);
}

TEST_F(Coupled, RightHandSideAndStartThatMakeTheResidualZero) {
  Problem p("vector Laplacian", fx::VectorLaplacian(5, 5, 5, 3, {1, 2, 0.5}), 3);
  // With no prescribed DOFs the starting vector is zero as well, so the first residual vanishes
  // exactly and the tolerance from Tol() is 0. Unguarded, the step length would be 0 / 0.
  std::fill(p.b.begin(), p.b.end(), 0.0);
  {
    // Eisenstat: p.Ap vanishes at once; the solution keeps its starting value.
    Loaded<ZSEqSolverEisenstatPCG> t(p, std::make_unique<ZSEqSolverEisenstatPCG>());
    EXPECT_EQ(t.z->SolveSysEquations(), 0.0);
    EXPECT_EQ(t.z->mIterations, 0);
    EXPECT_EQ(t.x, std::vector<double>(p.m.n, 0.0));
  }
  {
    // EPCGSSOR: p = 0 gives sigma = 0 in the first iteration.
    Loaded<ZSEqSolverEPCGSSOR> t(p, std::make_unique<ZSEqSolverEPCGSSOR>());
    EXPECT_EQ(t.z->SolveSysEquations(), 0.0);
    EXPECT_EQ(t.z->mIterations, 0);
    EXPECT_EQ(t.x, std::vector<double>(p.m.n, 0.0));
  }
}

TEST_F(Coupled, EpcgssorRunsThreeIterationsAndReportsAMissedCriterion) {
  const Problem p("vector Laplacian", fx::VectorLaplacian(5, 5, 5, 3, {1, 2, 0.5}), 3);
  {
    Loaded<ZSEqSolverEPCGSSOR> t(p, std::make_unique<ZSEqSolverEPCGSSOR>());
    SetTolerances(t.z.get(), 1e300, 1e300);  // met from the start
    t.z->SolveSysEquations();
    // Three iterations are the minimum, even when the criterion is already met at the start.
    EXPECT_EQ(t.z->mIterations, 3);
  }
  {
    Loaded<ZSEqSolverEPCGSSOR> t(p, std::make_unique<ZSEqSolverEPCGSSOR>());
    // An absolute tolerance of 0 keeps the criterion out of reach, so the limit of 5 iterations
    // ends the run.
    SetTolerances(t.z.get(), 0.0, 1e-6);
    t.z->mMaxIterations = 5;
    t.z->mPrintFlags = 1;
    CaptureStdout();
    const double res = t.z->SolveSysEquations();
    const std::string out = GetCapturedStdout();
    EXPECT_EQ(t.z->mIterations, 5);
    EXPECT_NE(out.find("No iters: 5\tResidual: "), std::string::npos) << out;
    EXPECT_NE(out.find(" exceeded 0 criterion."), std::string::npos) << out;
    // The reported residual is the L1 norm of b - A x for the final x.
    std::vector<double> r = p.b;
    const std::vector<double> ax = fx::Apply(p.m, t.x);
    double l1 = 0.0;
    // Sums over the active rows only, using the final x, and so checks the reported value against
    // a residual formed independently of the solver's recurrence.
    for (int32_t i : p.active) l1 += std::fabs(r[i] - ax[i]);
    EXPECT_NEAR(res, l1, 1e-8 * l1);
  }
}

TEST_F(Coupled, EisenstatClosingLineReportsTheTrueResidual) {
  const Problem p = ElasticityProblem(3);
  for (bool compact : {false, true}) {
    SCOPED_TRACE(compact);
    std::unique_ptr<ZSEqSolverEisenstatPCG> s;
    if (compact)
      s = std::make_unique<ZSEqSolverEisenstatPCG3DFlow>();
    else
      s = std::make_unique<ZSEqSolverEisenstatPCG>();
    // The fixture is typed on the base class and so drives either solver through the same calls.
    Loaded<ZSEqSolverEisenstatPCG> t(p, std::move(s));
    t.z->mPrintFlags = 1;
    CaptureStdout();
    const double res = t.z->SolveSysEquations();
    EXPECT_NE(GetCapturedStdout().find("\tResidual error: "), std::string::npos);
    // x is read by DOF number for both solvers, so the compact one must have written its solution
    // back. The small absolute term keeps the bound usable when the residual is close to zero.
    EXPECT_NEAR(res, fx::ResidualNorm(p.m, t.x, p.b, p.active), 1e-6 * res + 1e-14);
  }
}

}  // namespace
