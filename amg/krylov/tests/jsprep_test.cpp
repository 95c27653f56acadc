// The graph partition of the Jacobi/SSOR solvers: when it is built, its part count, the
// invariant of its lists on the four graph cases, and the node graph of several components.
#include "krylov/jsprep.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "front/context.h"
#include "front/release.h"
#include "front/tests/amgfix.h"
#include "testsupport/matrixrows.h"

namespace {

class AmgJsPrep : public amgtest::AmgTest {};

struct Prepared {
  int iparmode = -1, npart = -1, ldg = -1, ierr = 0;
  std::vector<std::vector<int>> interior;  // parts 1 .. npart at 1 ..
  std::vector<int> boundary, ngp;
};

Prepared prepareCg(const fx::AmgForm& f, int nsys, int ihalf, int isolver, int nthrw) {
  Prepared p;
  const int iopt[5] = {};
  int iterinf = 0;
  amg::PPREPJSCG(f.ja.data(), f.ia.data(), f.iu.data(), f.node.data(), f.n + 1, f.nnz(), f.n, nsys,
                 ihalf, isolver, nthrw, p.iparmode, p.npart, 128, p.ldg, 129, iterinf, p.ierr,
                 iopt);
  if (p.iparmode == 8) {
    const amg::JsGraphGroup& G = amg::amgContext().JSGRAPH;
    p.ngp.assign(G.NGP.data(), G.NGP.data() + 129);
    p.interior.resize(p.npart + 1);
    for (int q = 1; q <= p.npart; ++q)
      for (int k = 1; k <= G.NGP(q); ++k) p.interior[q].push_back(G.IDGPF(k, q));
    for (int k = 1; k <= G.NGP(129); ++k) p.boundary.push_back(G.IDGPL(k));
  }
  amg::FREEJSALL();
  return p;
}

// Every row in one list; every stored column of an interior row of part q is an interior row of
// q or a boundary row.
void expectLists(const fx::AmgForm& f, const Prepared& p) {
  std::vector<int> where(f.n + 1, -1);
  for (int q = 1; q <= p.npart; ++q)
    for (int i : p.interior[q]) {
      ASSERT_EQ(where[i], -1);
      where[i] = q;
    }
  for (int i : p.boundary) {
    ASSERT_EQ(where[i], -1);
    where[i] = 0;
  }
  for (int i = 1; i <= f.n; ++i) ASSERT_NE(where[i], -1) << "row " << i;
  for (int i = 1; i <= f.n; ++i) {
    if (where[i] <= 0) continue;
    for (int k = f.ia[i - 1]; k < f.ia[i]; ++k) {
      const int c = f.ja[k - 1];
      ASSERT_TRUE(where[c] == where[i] || where[c] == 0) << i << "-" << c;
    }
  }
  int ldg = 0;
  for (int q = 1; q <= p.npart; ++q) ldg = std::max(ldg, static_cast<int>(p.interior[q].size()));
  EXPECT_EQ(p.ldg, ldg);
  for (int q = p.npart + 1; q <= 128; ++q) EXPECT_EQ(p.ngp[q - 1], 0);
}

TEST_F(AmgJsPrep, WhenNoPartitionIsBuilt) {
  const fx::AmgForm small = fx::ToAmg(fx::Poisson3D(9, 9, 9), true);  // 729 equations
  const fx::AmgForm big = fx::ToAmg(fx::Poisson3D(10, 10, 10), false);
  fx::Rows diag;
  diag.n = 1200;
  diag.r.resize(1200);
  for (int i = 0; i < 1200; ++i) diag.r[i] = {{i, 2.0}};
  const fx::AmgForm d = fx::ToAmg(diag, true);
  struct Case {
    const fx::AmgForm* f;
    int ihalf, isolver, nthrw;
    int iparmode;
  };
  const Case cases[] = {
      {&small, 1, 2, 8, 1},                      // fewer than 1000 equations
      {&d, 1, 2, 8, 1},                          // a diagonal matrix
      {&big, 0, 1, 8, 1},                        // the Jacobi CG on full storage
      {&big, 0, 2, 8, 8},   {&big, 0, 2, 1, 8},  // the SSOR CG, one thread too
  };
  for (const Case& c : cases) {
    const Prepared p = prepareCg(*c.f, 1, c.ihalf, c.isolver, c.nthrw);
    EXPECT_EQ(p.iparmode, c.iparmode) << c.f->n << " " << c.ihalf << " " << c.isolver;
    if (c.iparmode == 1) {
      EXPECT_EQ(p.npart, -1);
    }
    EXPECT_EQ(p.ierr, 0);
  }
  EXPECT_TRUE(amgtest::allocatedArrays().empty());
}

TEST_F(AmgJsPrep, TheSameSixteenPartsOnAnyThreadCount) {
  const fx::AmgForm f = fx::ToAmg(fx::Poisson3D(12, 11, 10), true);
  const Prepared one = prepareCg(f, 1, 1, 1, 1);
  ASSERT_EQ(one.iparmode, 8);
  EXPECT_EQ(one.npart, 16);
  expectLists(f, one);
  for (int nthrw : {8, 200}) {
    const Prepared p = prepareCg(f, 1, 1, 1, nthrw);
    EXPECT_EQ(p.npart, 16);
    EXPECT_EQ(p.interior, one.interior) << nthrw << " threads";
    EXPECT_EQ(p.boundary, one.boundary);
  }
}

TEST_F(AmgJsPrep, ListsOnTheFourGraphCases) {
  const fx::Elasticity el = fx::ElasticityBox(7, 7, 6);  // 1344 equations
  const fx::Rows poisson = fx::Poisson3D(12, 10, 9);
  struct Case {
    const fx::Rows* m;
    int nc, ihalf;
  };
  for (const Case c :
       {Case{&poisson, 1, 1}, Case{&el.m, 3, 1}, Case{&poisson, 1, 0}, Case{&el.m, 3, 0}}) {
    const fx::AmgForm f = fx::ToAmg(*c.m, c.ihalf == 1, c.nc);
    const Prepared p = prepareCg(f, c.nc, c.ihalf, 2, 4);
    SCOPED_TRACE(testing::Message() << c.nc << " per node, half " << c.ihalf);
    ASSERT_EQ(p.iparmode, 8);
    ASSERT_EQ(p.ierr, 0);
    expectLists(f, p);
    if (c.nc == 3) {
      // The equations of an interior node stay together.
      std::vector<int> partOf(f.n + 1, 0);
      for (int q = 1; q <= p.npart; ++q)
        for (int i : p.interior[q]) partOf[i] = q;
      for (int i = 1; i + 2 <= f.n; i += 3)
        if (partOf[i] && partOf[i + 1] && partOf[i + 2]) {
          EXPECT_EQ(partOf[i], partOf[i + 1]);
          EXPECT_EQ(partOf[i], partOf[i + 2]);
        }
    }
  }
  EXPECT_TRUE(amgtest::allocatedArrays().empty());
}

TEST_F(AmgJsPrep, NodeComponentAndNodesWithoutIt) {
  // Elasticity with component 1 missing at nodes 1 and 2 and components 2 and 3 missing at
  // node 3: component 2 has strictly more equations than component 1, component 3 only as many
  // as component 2, so the node graph is component 2's; node 3 has none of it.
  const fx::Elasticity el = fx::ElasticityBox(7, 7, 6);
  const std::set<int> dropped = {0, 3, 7, 8};  // 0-based DOFs: node * 3 + component - 1
  fx::Rows m;
  std::vector<int> renum(el.m.n, -1);
  for (int i = 0, k = 0; i < el.m.n; ++i)
    if (!dropped.count(i)) renum[i] = k++;
  m.n = el.m.n - static_cast<int>(dropped.size());
  m.r.resize(m.n);
  for (int i = 0; i < el.m.n; ++i) {
    if (renum[i] < 0) continue;
    for (auto [j, v] : el.m.r[i])
      if (renum[j] >= 0) m.r[renum[i]].push_back({renum[j], v});
  }
  fx::AmgForm f = fx::ToAmg(m, true);
  f.iu.clear();
  f.node.clear();
  for (int i = 0; i < el.m.n; ++i)
    if (renum[i] >= 0) {
      f.iu.push_back(i % 3 + 1);
      f.node.push_back(i / 3 + 1);
    }
  int nnznode = 0, nnode = 0, ityp = 0, iterinf = 0, ierr = 0;
  amg::REPMTX(3, f.iu.data(), f.ja.data(), f.ia.data(), f.nnz(), f.n, nnznode, nnode, ityp, 4,
              iterinf, ierr);
  EXPECT_EQ(ityp, 2);
  EXPECT_EQ(nnode, 448 - 1);
  const Prepared p = prepareCg(f, 3, 1, 2, 4);
  ASSERT_EQ(p.iparmode, 8);
  expectLists(f, p);
  // Node 3's one equation (component 1, equation 5 after the drops) is in part 1 or marked.
  bool inPart1 = false;
  for (int i : p.interior[1]) inPart1 = inPart1 || i == 5;
  bool marked = false;
  for (int i : p.boundary) marked = marked || i == 5;
  EXPECT_TRUE(inPart1 || marked);
}

TEST_F(AmgJsPrep, FullPatternOfAnUpperHalf) {
  const std::vector<int> ia = {1, 4, 6, 7}, ja = {1, 2, 3, 2, 3, 3};
  std::vector<int> jaf(9), iaf(4);
  int iterinf = 0, ierr = 0;
  amg::GENFMPTR(ja.data(), ia.data(), 6, jaf.data(), iaf.data(), 3, iterinf, ierr);
  EXPECT_EQ(iaf, (std::vector<int>{1, 4, 7, 10}));
  EXPECT_EQ(jaf, (std::vector<int>{1, 2, 3, 2, 1, 3, 3, 1, 2}));
  {
    amgtest::FailNext fail("GENFMPTR ITMP");
    amg::GENFMPTR(ja.data(), ia.data(), 6, jaf.data(), iaf.data(), 3, iterinf, ierr);
  }
  EXPECT_EQ(ierr, kApamgAllocFailed);
  ASSERT_EQ(stub.count(), 1u);
  EXPECT_EQ(stub.stops()[0].label, "GENFMPTR ITMP");
}

}  // namespace
