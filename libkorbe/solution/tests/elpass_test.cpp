// One element pass over a two-group model (4-node and 10-node tetrahedra, springs, local axes)
// read from the element-group file: the assembled matrix against a dense assembly of the
// element matrices written here, on one and on eight threads (identical bit for bit), through
// the skyline, the sparse structure and the element-matrix file with the block assembly.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "control/engstop.h"
#include "control/tests/consolefix.h"
#include "control/vecops.h"
#include "solution/skyasm.h"
#include "solution/tests/passfix.h"
#include "solution/timfun.h"

namespace {

using passfix::Dense;
using passfix::Model;
using passfix::PassRun;

class ElementPass : public kortest::Console {
 protected:
  // The dense reference with the springs on the diagonal.
  static Dense withSprings(const Model& m, Dense k) {
    for (int n = 1; n <= m.mesh.nsn; ++n) {
      const int set = m.klt[n - 1];
      if (set <= 0) continue;
      for (int j = 1; j <= m.nsf; ++j) {
        const int e = m.id[m.nsf * (n - 1) + j - 1];
        if (e > 0) k[e][e] += m.spring[m.nsf * (set - 1) + j - 1];
      }
    }
    return k;
  }

  static double largest(const Dense& k) {
    double v = 0.0;
    for (const auto& r : k)
      for (double x : r) v = std::max(v, std::fabs(x));
    return v;
  }

  // Every stored entry and every entry of the dense matrix inside the structure agree.
  static void expectMatrix(const PassRun& run, const std::vector<double>& v, const Dense& k) {
    const double tol = 1e-12 * largest(k);
    int checked = 0;
    for (int j = 1; j <= run.m.neq; ++j)
      for (int i = 1; i <= j; ++i) {
        ASSERT_NEAR(run.entry(v, i, j), k[i][j], tol) << "entry " << i << "," << j;
        if (k[i][j] != 0.0) ++checked;
      }
    EXPECT_GT(checked, run.m.neq / 4);
  }

  static void setPass(int kpass, int nomat1, int nomat3) {
    KpstatBlock& K = engineState().KPSTAT;
    K.KPASS = kpass;
    K.NOMAT1 = nomat1;
    K.NOMAT3 = nomat3;
  }

  static std::vector<double> copyOf(const double* p, int n) { return {p, p + n}; }
};

// A linear step pass: the matrix in one skyline block, the springs on its diagonal, the load
// update of RE, RFAC(1) set to 1.
TEST_F(ElementPass, SkylineEqualsDenseAssemblyOnAnyThreadCount) {
  const Model m = passfix::twoGroupModel(2, 2, 1);
  const Dense want = withSprings(m, passfix::denseStiffness(m));
  std::vector<double> aa1, re1;
  for (int nthrd : {1, 8}) {
    PassRun run(m, file("t" + std::to_string(nthrd)), 0, 1);
    setPass(1, 0, 1);
    const PointrBlock& P = run.P();
    std::mt19937 rng(3);
    std::uniform_real_distribution<double> u(-1, 1);
    for (int i = 0; i < m.neq; ++i) {
      run.vec(P.LRE)[i] = u(rng);
      run.vec(P.LWK1)[i] = u(rng);
    }
    const std::vector<double> re0 = copyOf(run.vec(P.LRE), m.neq);
    const double rho = 0.75;
    run.vec(P.LLF)[0] = 0.2;
    run.pass(nthrd, 1, 0, 0, rho);
    expectMatrix(run, run.inMemory(), want);
    for (int i = 0; i < m.neq; ++i)
      EXPECT_NEAR(run.vec(P.LRE)[i], re0[i] + rho * run.vec(P.LWK1)[i], 1e-15);
    EXPECT_EQ(run.vec(P.LLF)[0], 1.0);
    EXPECT_EQ(run.kfilst[2], kFalse);
    if (nthrd == 1) {
      aa1 = copyOf(run.aa(), run.istor);
      re1 = copyOf(run.vec(P.LRE), m.neq);
    } else {
      EXPECT_EQ(std::memcmp(aa1.data(), run.aa(), aa1.size() * 8), 0);
      EXPECT_EQ(std::memcmp(re1.data(), run.vec(P.LRE), re1.size() * 8), 0);
    }
  }
}

TEST_F(ElementPass, SparseEqualsDenseAssemblyOnAnyThreadCount) {
  const Model m = passfix::twoGroupModel(2, 1, 2, 11);
  const Dense want = withSprings(m, passfix::denseStiffness(m));
  std::vector<double> ak1;
  for (int nthrd : {1, 8}) {
    PassRun run(m, file("s" + std::to_string(nthrd)), 2, 1);
    setPass(1, 0, 1);
    run.pass(nthrd);
    expectMatrix(run, run.inMemory(), want);
    if (nthrd == 1) ak1 = copyOf(run.aa(), run.nnz);
    else EXPECT_EQ(std::memcmp(ak1.data(), run.aa(), ak1.size() * 8), 0);
  }
}

// Matrices on the element-matrix file and the skyline built block by block from them; an
// element that died before the step wrote no matrix and is skipped by the block assembly.
TEST_F(ElementPass, BlockAssemblyFromTheElementMatrixFile) {
  Model m = passfix::twoGroupModel(2, 2, 1, 5);
  for (auto& g : m.groups) g.death.assign(g.elems.size(), 501);
  m.groups[0].death[2] = 1;
  m.groups[1].death[4] = 1;
  const Dense want = withSprings(m, passfix::denseStiffness(m, 1));
  std::vector<double> k1;
  for (int nthrd : {1, 8}) {
    PassRun run(m, file("b" + std::to_string(nthrd)), 0, 3);
    setPass(1, 0, 1);
    run.kflag[0] = run.kflag[1] = run.kflag[2] = kTrue;
    run.pass(nthrd);
    EXPECT_EQ(run.kfilst[2], kTrue);
    const std::vector<double> k = run.assembleBlocks(1);
    EXPECT_EQ(run.kfilst[0], kTrue);
    expectMatrix(run, k, want);
    if (nthrd == 1) k1 = k;
    else EXPECT_EQ(k1, k);
  }
}

// An equilibrium iteration of an incremental run: the internal forces K (DISP + DISPI) into
// FINT and out of RE, less the spring forces, and the tangent matrix.
TEST_F(ElementPass, IterationForcesAndSpringForces) {
  const Model m = passfix::twoGroupModel(2, 1, 1, 9);
  const Dense k = passfix::denseStiffness(m);
  const Dense want = withSprings(m, k);
  std::vector<double> fint1, re1;
  for (int nthrd : {1, 8}) {
    PassRun run(m, file("i" + std::to_string(nthrd)), 0, 1);
    EngineState& E = engineState();
    E.MODSIZ.MODEX = 3;
    setPass(2, 0, 1);
    const PointrBlock& P = run.P();
    std::mt19937 rng(17);
    std::uniform_real_distribution<double> u(-1e-3, 1e-3);
    std::vector<double> total(static_cast<size_t>(m.neq) + 1, 0.0);
    for (int i = 0; i < m.neq; ++i) {
      run.vec(P.LDT)[i] = u(rng);
      run.vec(P.LDI)[i] = u(rng);
      run.vec(P.LDP)[i] = u(rng);
      run.vec(P.LDL)[i] = u(rng);
      run.vec(P.LRE)[i] = 1.0 + i;
      total[i + 1] = run.vec(P.LDT)[i] + run.vec(P.LDI)[i];
    }
    const int kinit = 1, incis = 0;
    const double rho = 1.0;
    run.pass(nthrd, 1, kinit, incis, rho);
    expectMatrix(run, run.inMemory(), want);
    const double* fint = run.vec(P.LWK2);
    const double* re = run.vec(P.LRE);
    for (int i = 1; i <= m.neq; ++i) {
      double f = 0.0;
      for (int j = 1; j <= m.neq; ++j) f += k[i][j] * total[j];
      double spring = 0.0;
      for (int n = 1; n <= m.mesh.nsn; ++n)
        for (int d = 1; d <= 3; ++d)
          if (m.id[3 * (n - 1) + d - 1] == i && m.klt[n - 1] > 0)
            spring = m.spring[3 * (m.klt[n - 1] - 1) + d - 1] * (total[i] - run.vec(P.LDP)[i - 1]);
      EXPECT_NEAR(fint[i - 1], f, 1e-10) << i;
      EXPECT_NEAR(re[i - 1], double(i) - f - spring, 1e-10) << i;
    }
    if (nthrd == 1) {
      fint1 = copyOf(fint, m.neq);
      re1 = copyOf(re, m.neq);
    } else {
      EXPECT_EQ(std::memcmp(fint1.data(), fint, fint1.size() * 8), 0);
      EXPECT_EQ(std::memcmp(re1.data(), re, re1.size() * 8), 0);
    }
  }
}

// The final pass lists the Gauss-point stresses with each group's own point count: the 4-node
// group integrated with one point lists one point per element, never more than its WA holds.
TEST_F(ElementPass, ListingUsesTheGroupsPointCount) {
  Model m = passfix::twoGroupModel(2, 1, 1, 4);
  m.groups[0].ngt = 1;
  for (int nthrd : {1, 8}) {
    const std::string dir = file("l" + std::to_string(nthrd));
    {
      PassRun run(m, dir, 0, 1);
      setPass(3, 1, 1);
      const int kinit = 0, incis = 0, levout = 1;
      const double rho = 1.0;
      run.pass(nthrd, 1, kinit, incis, rho, levout);
    }
    const std::string out = kortest::slurp(dir + "/job_k.out");
    // Point lines "(4X,I4,6E12.4)" after each element line, per group.
    std::vector<int> points(2, 0);
    int group = -1;
    size_t pos = 0;
    while (pos < out.size()) {
      const size_t end = out.find('\n', pos);
      const std::string line = out.substr(pos, end - pos);
      pos = end == std::string::npos ? out.size() : end + 1;
      if (line.find("FOR ELEMENT GROUP") != std::string::npos) ++group;
      else if (group >= 0 && line.size() == 80 && line.compare(0, 4, "    ") == 0) ++points[group];
    }
    EXPECT_EQ(points[0], static_cast<int>(m.groups[0].elems.size()) * 1) << nthrd;
    EXPECT_EQ(points[1], static_cast<int>(m.groups[1].elems.size()) * 4) << nthrd;
  }
}

// A group of subtype -1 calls no element routine and adds nothing.
TEST_F(ElementPass, GroupOfSubtypeMinusOneAddsNothing) {
  Model m = passfix::twoGroupModel(2, 1, 1, 8);
  Model first = m;
  first.groups[1].elems.clear();
  const Dense want = withSprings(m, passfix::denseStiffness(first));
  PassRun run(m, file("z"), 0, 1);
  const PointrBlock& P = run.P();
  passfix::fillGroupBlock(run.L, m, 2, P.LNU);
  run.L.ints(P.LNU)[6] = -1;  // ISTYP, header word 7
  const IounitBlock& U = engineState().IOUNIT;
  RANDWR(run.L.ints(P.LNU), run.L.ints(P.LEB), U.IUEL, U.IUOUT, 2, run.lest[1], U.LINDEL);
  setPass(1, 0, 1);
  run.pass(8);
  expectMatrix(run, run.inMemory(), want);
}

// The lumped mass of a mass pass: each element's mass vector added by its equations, and the
// vector kept as the record after the stiffness blocks; a material without density stops.
TEST_F(ElementPass, LumpedMassAndTheDensityCheck) {
  Model m = passfix::twoGroupModel(2, 1, 1, 6, false, false);
  std::vector<double> want(static_cast<size_t>(m.neq) + 1, 0.0);
  const int imass = 2;
  for (const passfix::GroupLayout& g : m.groups)
    for (int e : g.elems) {
      const std::vector<double> me = passfix::elementStiffness(m, g, e, imass)[0];
      const std::vector<int> lm = m.lm(g, e);
      for (size_t k = 0; k < lm.size(); ++k)
        if (lm[k] > 0) want[lm[k]] += me[k];
    }
  {
    PassRun run(m, file("m"), 0, 1);
    setPass(5, 1, 0);
    run.kflag[0] = run.kflag[1] = run.kflag[2] = kTrue;
    ZEROD(run.aa(), m.neq);
    const int kinit = 0, incis = 0, levout = 0, nprin = 1, iconv = 0;
    const double rho = 0.0;
    run.pass(8, 1, kinit, incis, rho, levout, nprin, iconv, imass);
    double total = 0.0;
    for (int i = 1; i <= m.neq; ++i) {
      EXPECT_NEAR(run.aa()[i - 1], want[i], 1e-22) << i;
      total += want[i];
    }
    EXPECT_GT(total, 0.0);
    std::vector<double> record(static_cast<size_t>(m.neq));
    const IounitBlock& U = engineState().IOUNIT;
    RANDRD(record.data(), run.L.ints(run.P().LIN), U.IUKF, U.IUOUT, 2 * run.nblock + 1,
           2 * m.neq, U.LINDKF);
    EXPECT_EQ(std::memcmp(record.data(), run.aa(), record.size() * 8), 0);
  }
  m.density = 0.0;
  const std::string dir = file("d");
  {
    PassRun run(m, dir, 0, 1);
    setPass(5, 1, 0);
    run.kflag[2] = kTrue;
    const int kinit = 0, incis = 0, levout = 0, nprin = 1, iconv = 0;
    EXPECT_THROW(run.pass(8, 1, kinit, incis, 0.0, levout, nprin, iconv, imass), EngineStop);
  }
  EXPECT_NE(kortest::slurp(dir + "/job_k.out").find("THE DENSITY FOR ELEMENT GROUP   1"),
            std::string::npos);
}

// Subtypes 4 to 6 of the doubly curved shell reach the layered triangles: a group of them
// rewritten over the solid's elements stops in the element's own check, naming its node count.
TEST_F(ElementPass, LayeredShellSubtypesReachTheirElement) {
  for (int istyp : {4, 5, 6}) {
    SCOPED_TRACE(istyp);
    TearDown();
    SetUp();
    const Model m = passfix::twoGroupModel(2, 1, 1, 2);
    const std::string dir = file("n");
    PassRun run(m, dir, 0, 1);
    // Rewrite group 2 as a doubly curved shell group.
    const PointrBlock& P = run.P();
    passfix::fillGroupBlock(run.L, m, 2, P.LNU);
    run.L.ints(P.LNU)[5] = 9;  // ITYPE, header word 6
    run.L.ints(P.LNU)[6] = istyp;  // ISTYP, header word 7
    const IounitBlock& U = engineState().IOUNIT;
    RANDWR(run.L.ints(P.LNU), run.L.ints(P.LEB), U.IUEL, U.IUOUT, 2, run.lest[1], U.LINDEL);
    setPass(1, 0, 1);
    EXPECT_THROW(run.pass(1), EngineStop);
    const std::string out = kortest::slurp(dir + "/job_k.out");
    EXPECT_NE(out.find("(DOUBLY CURVED SHELL): 10 NODES FOR A FLAT TRIANGLE"), std::string::npos)
        << out;
    EXPECT_EQ(out.find("IS NOT BUILT"), std::string::npos) << out;
  }
}

// Elements that fail inside the parallel loop: every tetrahedron of group 1 is flattened onto
// one plane, so on eight threads many elements stop at once. The run stops once, with one
// error box in the listing, written after the loop; the box names the element that fails
// first in the loop's order, as on one thread, so the listing does not depend on the threads.
TEST_F(ElementPass, ElementErrorsInsideTheLoopStopOnce) {
  const Model m = passfix::twoGroupModel(8, 8, 2);
  std::string listing[2];
  for (const int nthrd : {1, 8}) {
    const std::string dir = file("f" + std::to_string(nthrd));
    PassRun run(m, dir, 0, 1);
    const PointrBlock& P = run.P();
    passfix::fillGroupBlock(run.L, m, 1, P.LNU);
    F1<const int32_t> H(run.L.ints(P.LNU), 100);
    const int nele = static_cast<int>(m.groups[0].elems.size());
    GrpctlBlock G;
    G.setWords(run.L.ints(P.LNU), 24);
    F2<double> XYZ(run.L.reals(H(41)), 3 * G.NNM, nele);
    for (int i = 1; i <= nele; ++i)
      for (int k = 1; k <= G.NNM; ++k) XYZ(3 * k, i) = 0.0;
    const IounitBlock& U = engineState().IOUNIT;
    RANDWR(run.L.ints(P.LNU), run.L.ints(P.LEB), U.IUEL, U.IUOUT, 1, run.lest[0], U.LINDEL);
    setPass(1, 0, 1);
    EXPECT_THROW(run.pass(nthrd), EngineStop);
    const std::string out = kortest::slurp(dir + "/job_k.out");
    size_t boxes = 0;
    for (size_t at = out.find("ERROR NO."); at != std::string::npos;
         at = out.find("ERROR NO.", at + 1))
      ++boxes;
    EXPECT_EQ(boxes, 1u) << out;
    EXPECT_NE(out.find("ERROR NO.  56"), std::string::npos) << out;
    listing[nthrd == 1 ? 0 : 1] = out.substr(std::min(out.find("ERROR NO."), out.size()));
  }
  EXPECT_EQ(listing[1], listing[0]);
}

}  // namespace
