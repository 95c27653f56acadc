// Engine adapter of the coupled multigrid solvers (types 33, 34): the breadth-first
// renumbering in the caller's arrays worked out by hand, the renumbered system against the
// permuted dense matrix, the block product against the rows, the component split, solves of
// hand-over systems through the driver and the engine entry, thread counts, refusals.
#include "zseqamgkorbe.h"

#include <gtest/gtest.h>
#include <omp.h>

#include <algorithm>
#include <map>
#include <memory>
#include <random>
#include <tuple>

#include "matrixsolver/eqsolverentry.h"
#include "testsupport/envguard.h"
#include "splitfixtures.h"
#include "zseqfactory.h"

namespace {

using ::testing::internal::CaptureStdout;
using ::testing::internal::GetCapturedStdout;

using KorbePCG = ZSEqSolverAmgKorbe<ZSEqSolverAmgCoupled<ZSEqSolverPCG>>;
using KorbeBiCGStab = ZSEqSolverAmgKorbe<ZSEqSolverAmgCoupled<ZSEqSolverBiCGStab>>;

// Rows of a symmetric matrix from its couplings (i, j, a) and diagonals.
fx::Rows Symmetric(int32_t n, const std::vector<double>& diag,
                   const std::vector<std::tuple<int32_t, int32_t, double>>& couplings) {
  fx::Rows m;
  m.n = n;
  m.r.resize(n);
  for (int32_t i = 0; i < n; ++i) m.r[i].push_back({i, diag[i]});
  for (auto [i, j, a] : couplings) {
    m.r[i].push_back({j, a});
    m.r[j].push_back({i, a});
  }
  return m;
}

// A symmetric system b = A x* in the hand-over form. The DOFs outside `active` are zero in x*
// (so that b needs no correction for them) and start at 7.5, which they must keep.
struct HandOver {
  fx::Rows m;
  int32_t components = 1;
  fx::UpperCsr u;
  std::vector<double> xStar, b, x;
  std::vector<int32_t> active;
  std::vector<char> isActive;

  HandOver(fx::Rows rows, int32_t nc, const std::vector<int32_t>& fixed = {})
      : m(std::move(rows)), components(nc), u(fx::ToUpper(m)) {
    isActive.assign(m.n, 1);
    for (int32_t f : fixed) isActive[f] = 0;
    xStar = fx::RandomVector(m.n, 23);
    for (int32_t i = 0; i < m.n; ++i)
      if (isActive[i])
        active.push_back(i);
      else
        xStar[i] = 0.0;
    b = fx::Apply(m, xStar);
    x.assign(m.n, 0.0);
    for (int32_t i = 0; i < m.n; ++i)
      if (!isActive[i]) x[i] = 7.5;
  }
  double Tol() const { return 1e-10 * fx::Norm(b); }
};

// An object loaded as the driver loads it, on copies of the fixture's arrays.
template <class S>
struct Loaded {
  std::vector<int32_t> rows, cols, active;
  std::vector<double> vals, b, x;
  std::unique_ptr<S> z;
  Loaded(const HandOver& h, int32_t threads = 1)
      : rows(h.u.rowStart),
        cols(h.u.cols),
        active(h.active),
        vals(h.u.vals),
        b(h.b),
        x(h.x),
        z(std::make_unique<S>(h.components)) {
    SetSolverThreads(z.get(), threads, true);
    z->mMaxIterations = 10000;
    z->SetSize(h.m.n);
    z->SetMatrix(nullptr, rows.data(), cols.data(), vals.data(), b.data(), x.data());
    z->SetCoupledDofs(0, nullptr);
    z->SetActiveDofs(static_cast<int32_t>(active.size()), active.data());
    SetTolerances(z.get(), h.Tol(), 1e-6);
  }
};

// The elasticity box with its supports (fx::HeldDofs).
HandOver Elasticity(int32_t cells) {
  fx::Elasticity el = fx::ElasticityBox(cells, cells, cells);
  const std::vector<int32_t> fixed = fx::HeldDofs(el);
  return HandOver(std::move(el.m), 3, fixed);
}

int32_t Solve(int32_t type, HandOver& h, std::vector<double>& x, int32_t threads = 2,
              int32_t flags = 0) {
  std::vector<int32_t> rows = h.u.rowStart, cols = h.u.cols, active = h.active;
  std::vector<double> vals = h.u.vals, b = h.b;
  x = h.x;
  return RunEqSolver(type, flags, threads, 0, h.components, h.m.n, x.data(), b.data(), 0, nullptr,
                     static_cast<int32_t>(active.size()), active.data(), vals.data(), nullptr,
                     rows.data(), cols.data(), h.Tol(), 1e-6);
}

// Entry (i, j) of the renumbered upper-only form: diagonal slot, or the entry in the row of
// the smaller index (0 when not stored); `stored` counts how often the coupling was found.
double Renumbered(const std::vector<int32_t>& rows, const std::vector<int32_t>& cols,
                  const std::vector<double>& vals, int32_t i, int32_t j, int32_t& stored) {
  stored = 0;
  if (i == j) return vals[i];
  const int32_t r = std::min(i, j), c = std::max(i, j);
  double v = 0.0;
  for (int32_t q = rows[r]; q < rows[r + 1]; ++q)
    if (cols[q] == c) v += vals[q], ++stored;
  return v;
}

class Korbe : public ::testing::Test {
 protected:
  void SetUp() override { EqSolverStatusReset(); }
  void TearDown() override { EqSolverStatusReset(); }
  const testsupport::EnvGuard amgSkip_{"ZS_AMG_SKIP", nullptr};
};

TEST_F(Korbe, BreadthFirstRenumberingOfAHandWorkedSystem) {
  // Couplings 0-3, 1-3, 1-4; DOF 2 alone. From DOF 0: 0 -> 0, 3 -> 1 (row 0), then through
  // DOF 3's lower-neighbour list 1 -> 2, through row 1 4 -> 3; 2 is not reached and comes last.
  HandOver h(Symmetric(5, {10, 11, 12, 13, 14}, {{0, 3, -1.0}, {1, 3, -2.0}, {1, 4, -3.0}}), 1);
  h.b = {1, 2, 3, 4, 5};
  Loaded<KorbePCG> t(h);
  t.z->RenumberAndExpand();
  ASSERT_EQ(EqSolverStatusGet(), 0.0);
  EXPECT_EQ(std::vector<int32_t>(t.z->oldToNew.get(), t.z->oldToNew.get() + 5),
            (std::vector<int32_t>{0, 2, 4, 1, 3}));
  EXPECT_EQ(std::vector<int32_t>(t.z->newToOld.get(), t.z->newToOld.get() + 5),
            (std::vector<int32_t>{0, 3, 1, 4, 2}));
  // Rows start behind the five diagonals: row 0 (old 0) holds column 1 (old 3); row 1 (old 3)
  // gets the coupling moved up from row 2 (old 1); row 2 holds column 3 (old 4).
  EXPECT_EQ(std::vector<int32_t>(t.rows.begin(), t.rows.end()),
            (std::vector<int32_t>{5, 6, 7, 8, 8, 8}));
  EXPECT_EQ(std::vector<int32_t>(t.cols.begin() + 5, t.cols.begin() + 8),
            (std::vector<int32_t>{1, 2, 3}));
  EXPECT_EQ(std::vector<double>(t.vals.begin(), t.vals.begin() + 8),
            (std::vector<double>{10, 13, 11, 14, 12, -1, -2, -3}));
  // Column slots 0..4 hold the running reach; rows 3 and 4 have no entries.
  EXPECT_EQ(std::vector<int32_t>(t.cols.begin(), t.cols.begin() + 5),
            (std::vector<int32_t>{1, 2, 3, 3, 4}));
  EXPECT_EQ(t.b, (std::vector<double>{1, 4, 2, 5, 3}));
  EXPECT_EQ(std::vector<int32_t>(t.z->mActiveDofs.get(), t.z->mActiveDofs.get() + 5), fx::Iota(5));
}

TEST_F(Korbe, NodesWithoutActiveDofsAndUnreachedGroupsFollowInOldOrder) {
  // Two components per node, 5 nodes. Node 0 is held (its coupling to DOF 2 is dropped), node
  // 2 couples to nobody; nodes 1, 3, 4 form a chain reached from DOF 2 (node 1).
  HandOver h(Symmetric(10, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10},
                       {{0, 2, -0.5},
                        {2, 3, -0.1},
                        {2, 6, -0.2},
                        {3, 7, -0.3},
                        {6, 7, -0.4},
                        {6, 8, -0.6},
                        {8, 9, -0.7},
                        {4, 5, -0.8}}),
             2, {0, 1});
  Loaded<KorbePCG> t(h);
  t.z->RenumberAndExpand();
  ASSERT_EQ(EqSolverStatusGet(), 0.0);
  // Nodes 1, 3, 4 become 0, 1, 2; node 0 and node 2 follow as 3 and 4.
  EXPECT_EQ(std::vector<int32_t>(t.z->oldToNew.get(), t.z->oldToNew.get() + 10),
            (std::vector<int32_t>{6, 7, 0, 1, 8, 9, 2, 3, 4, 5}));
  // The renumbered form equals the permuted matrix of the active DOFs, each coupling stored
  // once; rows of the held node are empty and its diagonals moved with it.
  const fx::Dense a = fx::ToDense(h.m);
  for (int32_t i = 0; i < 10; ++i)
    for (int32_t j = 0; j < 10; ++j) {
      const int32_t oi = t.z->newToOld[i], oj = t.z->newToOld[j];
      const bool kept = i == j || (h.isActive[oi] && h.isActive[oj]);
      int32_t stored = 0;
      EXPECT_EQ(Renumbered(t.rows, t.cols, t.vals, i, j, stored), kept ? a(oi, oj) : 0.0)
          << i << "," << j;
      EXPECT_EQ(stored, i != j && kept && a(oi, oj) != 0.0 ? 1 : 0) << i << "," << j;
    }
  EXPECT_EQ(t.rows[7], t.rows[8]);  // row of new DOF 7 (old DOF 1, held) is empty
  const int32_t* dofs = t.z->mActiveDofs.get();
  EXPECT_EQ(std::vector<int32_t>(dofs, dofs + t.z->mActiveCount),
            (std::vector<int32_t>{0, 1, 2, 3, 4, 5, 8, 9}));
}

// A system long enough for the renumbering to run in blocks (atomic fill positions and sorted
// lists), against the rules followed one step at a time here: the breadth-first node numbers
// from the first active DOF (a node expanded through the DOF that reached it, its rows above
// first, then its own row), the unreached nodes after them in old order, and each new row
// holding the entries of its own old row that point to larger new indices in stored order,
// then the entries moved up from later rows in the order of those rows; on 1 and 8 threads.
TEST_F(Korbe, RenumberingInBlocksFollowsTheSerialRules) {
  fx::Elasticity el = fx::ElasticityBox(24, 20, 16);
  const std::vector<int32_t> fixed = fx::HeldDofs(el);
  HandOver h(std::move(el.m), 3, fixed);
  const int32_t n = h.m.n, nc = 3, nodes = n / nc;
  ASSERT_GT(h.active.size(), 3u * 8192);
  const fx::UpperCsr& u = h.u;

  std::vector<int32_t> nodeNumber(nodes, -1), queue;
  std::vector<std::vector<int32_t>> above(n);  // active rows above coupling to each DOF
  for (int32_t i : h.active)
    for (int32_t q = u.rowStart[i] + 1; q < u.rowStart[i + 1]; ++q)
      if (h.isActive[u.cols[q]]) above[u.cols[q]].push_back(i);
  int32_t next = 0;
  auto reach = [&](int32_t j) {
    if (nodeNumber[j / nc] < 0) nodeNumber[j / nc] = next++, queue.push_back(j);
  };
  reach(h.active[0]);
  for (size_t head = 0; head < queue.size(); ++head) {
    const int32_t d = queue[head];
    for (int32_t i : above[d]) reach(i);
    for (int32_t q = u.rowStart[d] + 1; q < u.rowStart[d + 1]; ++q)
      if (h.isActive[u.cols[q]]) reach(u.cols[q]);
  }
  for (int32_t& p : nodeNumber)
    if (p < 0) p = next++;
  std::vector<int32_t> o2n(n), n2o(n);
  for (int32_t d = 0; d < n; ++d) {
    o2n[d] = nodeNumber[d / nc] * nc + d % nc;
    n2o[o2n[d]] = d;
  }
  std::vector<std::vector<std::pair<int32_t, double>>> rows(n);
  for (int32_t e = 0; e < n; ++e) {
    const int32_t o = n2o[e];
    if (!h.isActive[o]) continue;
    for (int32_t q = u.rowStart[o] + 1; q < u.rowStart[o + 1]; ++q)
      if (h.isActive[u.cols[q]]) {
        const int32_t g = o2n[u.cols[q]];
        rows[std::min(e, g)].push_back({std::max(e, g), u.vals[q]});
      }
  }

  for (int32_t threads : {1, 8}) {
    SCOPED_TRACE(threads);
    EqSolverStatusReset();
    Loaded<KorbePCG> t(h, threads);
    t.z->RenumberAndExpand();
    ASSERT_EQ(EqSolverStatusGet(), 0.0);
    ASSERT_EQ(std::vector<int32_t>(t.z->newToOld.get(), t.z->newToOld.get() + n), n2o);
    ASSERT_EQ(t.rows[0], n);
    for (int32_t e = 0; e < n; ++e) {
      ASSERT_EQ(t.vals[e], h.m.Diag(n2o[e])) << e;
      std::vector<std::pair<int32_t, double>> got;
      for (int32_t q = t.rows[e]; q < t.rows[e + 1]; ++q) got.push_back({t.cols[q], t.vals[q]});
      ASSERT_EQ(got, rows[e]) << "row " << e;
      // The column slot of a row: the largest DOF it writes.
      int32_t largest = e;
      for (auto& [c, v] : got) largest = std::max(largest, c);
      ASSERT_EQ(t.cols[e], largest) << e;
    }
    for (int32_t f = 0; f < n; ++f) ASSERT_EQ(t.b[o2n[f]], h.b[f]) << f;
  }
}

TEST_F(Korbe, BlockProductEqualsTheRowsForEveryThreadCount) {
  struct Case {
    const char* what;
    HandOver h;
    int32_t loopBlocks;  // blocks of the parallel-loop helper over the active list
    int32_t blocks;      // expected blocks of the product
  };
  // The blocks are those of the parallel-loop helper over the active list (8192 and more
  // active DOFs per block). A hub coupled to every DOF: its row reaches over all blocks
  // whatever the numbering, so the first block's buffer spans nearly the whole system.
  fx::Rows hub = fx::VectorLaplacian(24, 24, 24, 1, {1.0});
  for (int32_t i = 1; i < hub.n; ++i) {
    hub.r[0].push_back({i, -1e-4});
    hub.r[i].push_back({0, -1e-4});
  }
  hub.r[0][0].second += 1.0;  // the diagonal stays dominant
  ASSERT_EQ(hub.r[0][0].first, 0);
  // Random couplings far apart: after the breadth-first numbering the rows of most blocks
  // still reach to the end of the system, and buffers that large are not set up.
  std::vector<std::tuple<int32_t, int32_t, double>> far;
  std::mt19937 gen(11);
  const int32_t nFar = 150000;
  std::uniform_int_distribution<int32_t> any(0, nFar - 1);
  for (int32_t i = 0; i < nFar; ++i)
    for (int32_t k = 0; k < 2; ++k)
      if (const int32_t j = any(gen); j != i)
        far.emplace_back(std::min(i, j), std::max(i, j), -0.1);
  std::sort(far.begin(), far.end());
  far.erase(std::unique(far.begin(), far.end()), far.end());
  Case cases[] = {
      {"elasticity 18^3", Elasticity(18), 3, 3},
      {"Laplacian with a hub", HandOver(std::move(hub), 1), 2, 2},
      {"small Laplacian", HandOver(fx::VectorLaplacian(6, 6, 6, 1, {1.0}), 1), 1, 1},
      {"random far couplings",
       HandOver(Symmetric(nFar, std::vector<double>(nFar, 2.0), far), 1), 19, 1},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<double> y1;
    for (int32_t threads : {1, 3, 8}) {
      Loaded<KorbePCG> t(c.h, threads);
      t.z->RenumberAndExpand();
      EXPECT_EQ(parBlockCount(t.z->mActiveCount), c.loopBlocks);
      EXPECT_EQ(t.z->ProductBlocks(), c.blocks);
      const int32_t n = c.h.m.n;
      std::vector<double> xOld = fx::RandomVector(n, 5), xNew(n), y(n, -1.0);
      for (int32_t i = 0; i < n; ++i) xNew[t.z->oldToNew[i]] = xOld[i];
      t.z->MatVec(xNew.data(), y.data());
      // Reference: the product of the active rows and columns of the original matrix.
      std::vector<double> xa = xOld;
      for (int32_t i = 0; i < n; ++i)
        if (!c.h.isActive[i]) xa[i] = 0.0;
      const std::vector<double> ref = fx::Apply(c.h.m, xa);
      for (int32_t i = 0; i < n; ++i) {
        const int32_t e = t.z->oldToNew[i];
        if (c.h.isActive[i])
          ASSERT_NEAR(y[e], ref[i], 1e-12 * (1 + std::fabs(ref[i]))) << i;
        else
          ASSERT_EQ(y[e], -1.0) << i;  // inactive DOFs are not written
      }
      if (threads == 1) y1 = y;
      for (int32_t i = 0; i < n; ++i) ASSERT_EQ(y[i], y1[i]) << "threads " << threads;
    }
  }
}

TEST_F(Korbe, ComponentMatricesAreTheRenumberedSystemSplitByComponent) {
  HandOver h = Elasticity(4);
  Loaded<KorbeBiCGStab> t(h);
  t.z->RenumberAndExpand();
  const std::vector<int32_t> rows = t.rows, cols = t.cols;
  const std::vector<double> vals = t.vals;
  t.z->SetUp();
  ASSERT_EQ(EqSolverStatusGet(), 0.0);
  EXPECT_EQ(t.z->mLowerRowStart, nullptr);  // the renumbering's scratch is gone
  auto* z = t.z.get();
  for (int32_t k = 0; k < 3; ++k) {
    SCOPED_TRACE(k);
    const int32_t m = z->componentDofCount[k];
    EXPECT_TRUE(z->componentPrecond[k]->mFullGalerkin);
    // Every entry of the component matrix, from both parts.
    for (int32_t l = 0; l < m; ++l) {
      const int32_t d = z->localToGlobal[k][l];
      ASSERT_EQ(z->ComponentOf(d), k);
      std::map<int32_t, double> row;
      for (const int32_t* s : {z->componentLowerRowStart[k], z->componentUpperRowStart[k]})
        for (int32_t q = s[l]; q < s[l + 1]; ++q)
          row[z->localToGlobal[k][z->componentColumns[k][q]]] += z->componentValues[k][q];
      int32_t stored = 0;
      EXPECT_EQ(z->componentValues[k][l], Renumbered(rows, cols, vals, d, d, stored));
      std::map<int32_t, double> expect;
      for (int32_t j = 0; j < h.m.n; ++j)
        if (j != d && z->ComponentOf(j) == k && z->dofMarker[j] == 2) {
          const double v = Renumbered(rows, cols, vals, d, j, stored);
          if (stored) expect[j] = v;
        }
      ASSERT_EQ(row, expect) << "local row " << l;
      // Coupling row: the entries to DOFs of earlier components.
      if (k >= 1) {
        std::map<int32_t, double> coupling, expectCoupling;
        for (int32_t q = z->couplingRowStart[k][l]; q < z->couplingRowStart[k][l + 1]; ++q)
          coupling[z->couplingColumns[k][q]] += z->couplingValues[k][q];
        for (int32_t j = 0; j < h.m.n; ++j)
          if (z->ComponentOf(j) < k && z->dofMarker[j] == 2) {
            const double v = Renumbered(rows, cols, vals, d, j, stored);
            if (stored) expectCoupling[j] = v;
          }
        ASSERT_EQ(coupling, expectCoupling) << "local row " << l;
      }
    }
  }
  z->ReleaseComponents();
}

TEST_F(Korbe, HandOverSystemsSolveThroughTheDriver) {
  HandOver problems[] = {
      Elasticity(7),
      HandOver(fx::VectorLaplacian(9, 9, 9, 3, {1.0, 2.0, 0.5}), 3),
      HandOver(fx::VectorLaplacian(7, 7, 7, 6, {1.0, 3.0, 0.5, 1.0, 0.25, 2.0}), 6),
  };
  for (HandOver& h : problems)
    for (int32_t type : {33, 34}) {
      SCOPED_TRACE("n " + std::to_string(h.m.n) + ", type " + std::to_string(type));
      EqSolverStatusReset();
      std::vector<double> x;
      ASSERT_EQ(Solve(type, h, x), 0);
      // The active system alone: the couplings to the other DOFs take no part.
      std::vector<double> ba, xa = x;
      for (int32_t i : h.active) ba.push_back(h.b[i]);
      for (int32_t i = 0; i < h.m.n; ++i)
        if (!h.isActive[i]) xa[i] = 0.0;
      EXPECT_LT(fx::ResidualNorm(h.m, xa, h.b, h.active), 1e-10 * fx::Norm(ba) * 1.0001);
      for (int32_t i = 0; i < h.m.n; ++i) {
        if (h.isActive[i])
          ASSERT_NEAR(x[i], h.xStar[i], 1e-6) << i;
        else
          ASSERT_EQ(x[i], 7.5) << i;  // back in its place, unchanged
      }
    }
}

TEST_F(Korbe, SolutionIsTheSameForEveryThreadCount) {
  // Enough active DOFs for a product in several blocks; the single component of the Poisson
  // system is long enough for its finest smoother to sweep block by block.
  struct Case {
    HandOver* h;
    int32_t type, threads;
  };
  HandOver elastic = Elasticity(20), poisson(fx::Poisson3D(30, 30, 30), 1);
  for (const Case c : {Case{&elastic, 33, 8}, Case{&elastic, 34, 3}, Case{&poisson, 33, 8}}) {
    HandOver& h = *c.h;
    SCOPED_TRACE("n " + std::to_string(h.m.n) + ", type " + std::to_string(c.type));
    Loaded<KorbePCG> t(h, 8);
    t.z->RenumberAndExpand();
    ASSERT_GT(t.z->ProductBlocks(), 2);
    std::vector<double> x1, xt;
    EqSolverReport r1{}, rt{};
    EqSolverStatusReset();
    ASSERT_EQ(Solve(c.type, h, x1, 1), 0);
    EqSolverLastReport(&r1);
    EqSolverStatusReset();
    CaptureStdout();
    ASSERT_EQ(Solve(c.type, h, xt, c.threads, 1), 0);
    const std::string out = GetCapturedStdout();
    EqSolverLastReport(&rt);
    EXPECT_GT(r1.iterations, 0);
    EXPECT_EQ(r1.iterations, rt.iterations);
    EXPECT_EQ(r1.residualNorm, rt.residualNorm);
    for (int32_t i = 0; i < h.m.n; ++i) ASSERT_EQ(x1[i], xt[i]) << i;
    // The product's thread count is reported, with the name of the class.
    const int32_t used =
        std::min<int32_t>(std::min(c.threads, omp_get_num_procs()), t.z->ProductBlocks());
    if (used > 1) {
      EXPECT_NE(out.find("*********** " + std::to_string(used) + " MP Threads ***********"),
                std::string::npos)
          << out;
    }
    EXPECT_NE(
        out.find(c.type == 33 ? "     ZSEqSolverPCGAmgKorbe" : "     ZSEqSolverBiCGStabAmgKorbe"),
        std::string::npos);
  }
}

TEST_F(Korbe, EmptyActiveListAndRefusedForms) {
  HandOver h(fx::VectorLaplacian(4, 4, 4, 3, {1, 1, 1}), 3);
  // No active DOF: nothing is read from the (absent) list, the solution keeps its values.
  {
    Loaded<KorbePCG> t(h);
    t.z->SetActiveDofs(0, nullptr);
    EXPECT_EQ(t.z->mActiveCount, 0);
    EXPECT_EQ(t.z->mActiveNonZeros, 0);
    t.x.assign(h.m.n, 2.0);
    EXPECT_EQ(t.z->SolveSysEquations(), 0.0);
    EXPECT_EQ(t.x, std::vector<double>(h.m.n, 2.0));
    EXPECT_EQ(t.rows, h.u.rowStart);  // nothing renumbered
  }
  for (int32_t type : {33, 34}) {
    std::vector<int32_t> rows = h.u.rowStart, cols = h.u.cols;
    std::vector<double> vals = h.u.vals, b = h.b, x(h.m.n, 3.0);
    const int32_t n = h.m.n, nnz = static_cast<int32_t>(cols.size()), comps = 3, zero = 0,
                  flags = 0, threads = 2, unused = 10000;
    const double tol = 1e-8, frac = 1e-6;
    int32_t result = 1;
    EXPECT_EQ(EqSolverEngineEntry(&type, vals.data(), x.data(), b.data(), &n, rows.data(),
                                  cols.data(), &nnz, &comps, &zero, nullptr, &tol, &frac, &flags,
                                  &threads, &unused, &result),
              0);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(x, std::vector<double>(h.m.n, 3.0));
  }
  // A system in split form is not the hand-over form.
  SplitCsrMatrix s = fx::ToSplit(h.m);
  std::vector<double> b = h.b, x(h.m.n, 0.0);
  std::vector<int32_t> active = h.active;
  CaptureStdout();
  EXPECT_EQ(
      RunEqSolver(33, 0, 1, 0, 3, h.m.n, x.data(), b.data(), 0, nullptr,
                  static_cast<int32_t>(active.size()), active.data(), s.values.data(),
                  s.lowerRowStart.data(), s.upperRowStart.data(), s.colIndex.data(), 1e-8, 1e-6),
      kEqSolverBadSystem);
  EXPECT_NE(GetCapturedStdout().find("ZSEqSolverPCGAmgKorbe: status -203"), std::string::npos);
  // A hand-over row without its diagonal first.
  std::vector<int32_t> rows = h.u.rowStart, cols = h.u.cols;
  std::vector<double> vals = h.u.vals;
  std::swap(cols[rows[5]], cols[rows[5] + 1]);
  CaptureStdout();
  EXPECT_EQ(RunEqSolver(33, 0, 1, 0, 3, h.m.n, x.data(), b.data(), 0, nullptr,
                        static_cast<int32_t>(active.size()), active.data(), vals.data(), nullptr,
                        rows.data(), cols.data(), 1e-8, 1e-6),
            kEqSolverBadSystem);
  EXPECT_NE(GetCapturedStdout().find("row 5 does not begin with its diagonal"), std::string::npos);
}

TEST_F(Korbe, LastReportNamesTheSolverItsIterationsAndResidual) {
  HandOver h = Elasticity(5);
  std::vector<double> x;
  ASSERT_EQ(Solve(33, h, x), 0);
  EqSolverReport r;
  EqSolverLastReport(&r);
  EXPECT_EQ(r.type, 33);
  EXPECT_EQ(r.code, 0);
  EXPECT_STREQ(r.solverName, "ZSEqSolverPCGAmgKorbe");
  EXPECT_GT(r.iterations, 0);
  EXPECT_LT(r.residualNorm, h.Tol());
  EXPECT_EQ(r.residualTol, h.Tol());
  // A tolerance no iteration can reach within the limit: the report says how far it got.
  HandOver small(fx::VectorLaplacian(3, 3, 3, 3, {1.0, 2.0, 3.0}), 3);
  std::vector<int32_t> rows = small.u.rowStart, cols = small.u.cols, active = small.active;
  std::vector<double> vals = small.u.vals, b = small.b;
  x = small.x;
  CaptureStdout();
  const int32_t code = RunEqSolver(33, 0, 1, 0, 3, small.m.n, x.data(), b.data(), 0, nullptr,
                                   static_cast<int32_t>(active.size()), active.data(), vals.data(),
                                   nullptr, rows.data(), cols.data(), 1e-300, 1e-6);
  GetCapturedStdout();
  EXPECT_EQ(code, kEqSolverNotConverged);
  EqSolverLastReport(&r);
  EXPECT_EQ(r.code, kEqSolverNotConverged);
  EXPECT_EQ(r.iterations, 5000);
  EXPECT_GT(r.residualNorm, 0.0);
  EXPECT_STREQ(r.reason, "the iteration did not reach the residual tolerance");
}

// A device base maps some DOFs off the device (-1) and numbers the others anew.
class MappedKorbe : public KorbePCG {
 public:
  MappedKorbe() : KorbePCG(1) {}
  int32_t MapDof(int32_t dof) override { return map[dof]; }
  std::vector<int32_t> map;
};

// A packed row holds the mapped columns of its lower part, then of its upper part; the terms
// of unmapped DOFs move with the current solution to the right-hand side, stored at the
// row's mapped index.
TEST_F(Korbe, PackRowAppendsMappedTermsAndMovesTheOthersToTheRightHandSide) {
  // Row 2 of four DOFs: lower entries to 0 and 1, upper entries to 3 (after the diagonal).
  std::vector<int32_t> lowerStart = {0, 0, 0, 2, 2}, upperStart = {0, 0, 0, 1, 1};
  std::vector<int32_t> lowerCols = {0, 1}, cols = {3};
  std::vector<double> lowerVals = {-1.5, -2.0}, vals = {-0.25};
  std::vector<double> rhs = {0.0, 0.0, 10.0, 0.0}, x = {0.0, 3.0, 0.0, 4.0};
  struct Case {
    const char* what;
    std::vector<int32_t> map;
    std::vector<int32_t> columns;
    std::vector<double> values;
    double rhs;
    int32_t at;
  };
  const Case cases[] = {
      {"every DOF on the device (the processor's identity)", {0, 1, 2, 3}, {0, 1, 3},
       {-1.5, -2.0, -0.25}, 10.0, 2},
      {"DOF 1 and 3 off the device", {1, -1, 0, -1}, {1}, {-1.5}, 10.0 + 2.0 * 3.0 + 0.25 * 4.0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MappedKorbe z;
    z.map = c.map;
    z.mLowerRowStart = lowerStart.data();
    z.mUpperRowStart = upperStart.data();
    z.mColIndex = cols.data();
    z.mSysValues = vals.data();
    z.mSysRhs = rhs.data();
    z.mSysUnknowns = x.data();
    z.lowerColumns = std::make_unique<int32_t[]>(2);
    z.lowerValues = std::make_unique<double[]>(2);
    std::copy(lowerCols.begin(), lowerCols.end(), z.lowerColumns.get());
    std::copy(lowerVals.begin(), lowerVals.end(), z.lowerValues.get());
    int32_t count = 1;  // an entry packed before
    std::vector<int32_t> columns(5, -7);
    std::vector<double> values(5, 0.0), out(4, 0.0);
    z.PackRow(2, count, columns.data(), values.data(), out.data());
    ASSERT_EQ(count, 1 + static_cast<int32_t>(c.columns.size()));
    EXPECT_EQ(columns[0], -7);
    for (size_t k = 0; k < c.columns.size(); ++k) {
      EXPECT_EQ(columns[k + 1], c.columns[k]);
      EXPECT_EQ(values[k + 1], c.values[k]);
    }
    EXPECT_DOUBLE_EQ(out[c.at], c.rhs);
    z.mLowerRowStart = nullptr;  // not the object's to free
  }
}

}  // namespace
