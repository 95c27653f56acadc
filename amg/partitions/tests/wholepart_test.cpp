// The whole-matrix partition: the row lists from a part vector, the node mapping of several
// components, and the boundary block with its row groups.
#include "partitions/wholepart.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "front/context.h"
#include "front/release.h"
#include "front/tests/amgfix.h"
#include "partitions/tests/wholefix.h"

namespace {

class AmgWholePartition : public amgtest::AmgTest {};

TEST_F(AmgWholePartition, RowListsFromAPartVector) {
  struct Case {
    const char* what;
    std::vector<int> ia, ja, part;
    int np;
    std::vector<std::vector<int>> interior;  // per part
    std::vector<int> boundary;
  };
  const Case cases[] = {
      // Row 1 (part 2) and row 3 (part 1) coupled: both marked (131, 130); row 2 of part 1
      // couples to the marked row 3 of its own part and stays interior; part 2 loses its row.
      {"same-part boundary neighbour",
       {1, 3, 5, 6},
       {1, 3, 2, 3, 3},
       {2, 1, 1},
       2,
       {{2}, {}},
       {1, 3}},
      // Row 2 of part 1 couples to row 3, marked 131 from row 1: it becomes a boundary row.
      {"other-part boundary neighbour",
       {1, 3, 5, 6},
       {1, 3, 2, 3, 3},
       {1, 1, 2},
       2,
       {{}, {}},
       {1, 2, 3}},
      // The coupling 2-3 is stored in row 2 only, which row 1 has marked already: row 3 stays an
      // interior row of part 1 (the entry belongs to a boundary row).
      {"one-sided coupling", {1, 3, 5, 6}, {1, 2, 2, 3, 3}, {1, 2, 1}, 2, {{3}, {}}, {1, 2}},
      // No coupling between parts; three parts, slots above 3 zero.
      {"no boundary",
       {1, 3, 4, 6, 7},
       {1, 2, 2, 3, 4, 4},
       {1, 1, 3, 3},
       3,
       {{1, 2}, {}, {3, 4}},
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const int n = static_cast<int>(c.part.size()), nmx = 129, iterinf = 0;
    int imvprod = 1, ierr = 0;
    amg::GLGRPHPART1(c.ia.data(), c.ja.data(), nullptr, n, imvprod, c.np, nmx, c.part.data(),
                     iterinf, ierr);
    EXPECT_EQ(imvprod, 8);
    EXPECT_EQ(ierr, 0);
    const wholefix::Lists l = wholefix::listsNow(c.np);
    for (int p = 1; p <= c.np; ++p) EXPECT_EQ(l.interior[p], c.interior[p - 1]) << "part " << p;
    EXPECT_EQ(l.boundary, c.boundary);
    EXPECT_EQ(l.ngp[128], static_cast<int>(c.boundary.size()));
    for (int p = c.np + 1; p <= 128; ++p) EXPECT_EQ(l.ngp[p - 1], 0);
    amg::FREEJSALL();
  }
  // A diagonal matrix: no lists, the product selector stays.
  const std::vector<int> ia = {1, 2, 3, 4}, ja = {1, 2, 3};
  int imvprod = 1, ierr = 0, iterinf = 0;
  amg::GLGRPHPART1(ia.data(), ja.data(), nullptr, 3, imvprod, 4, 129, nullptr, iterinf, ierr);
  EXPECT_EQ(imvprod, 1);
  EXPECT_TRUE(amgtest::allocatedArrays().empty());
}

TEST_F(AmgWholePartition, ListsKeepTheInvariantOnGeneratedMatrices) {
  const fx::Elasticity el = fx::ElasticityBox(5, 4, 4);
  const wholefix::System systems[] = {wholefix::systemOf(fx::Poisson3D(12, 10, 8), 1),
                                      wholefix::systemOf(el.m, 3)};
  for (const wholefix::System& s : systems)
    for (int np : {2, 4, 8}) {
      int imvprod = 1, ierr = 0;
      const std::vector<int> part = wholefix::partitionWhole(s, np, imvprod, ierr);
      ASSERT_EQ(ierr, 0);
      EXPECT_EQ(imvprod, 8);
      const wholefix::Lists l = wholefix::listsNow(np);
      wholefix::expectInvariant(s, part, l, np);
      // Equations of one node share its part.
      for (int i = 1; i < s.full.n; ++i)
        if (s.full.node[i] == s.full.node[i - 1]) {
          ASSERT_EQ(part[i], part[i - 1]);
        }
      amg::DFREEALL();
    }
}

// Poisson on 6 x 6 nodes with two unknowns each, node 36 without its first: components 1 and
// 2, 71 equations.
struct TwoComponents {
  fx::AmgForm upper;
  std::vector<int> iu, node, id1, iaii, jaii;
};
TwoComponents twoComponents() {
  const fx::Rows v = fx::VectorLaplacian(6, 6, 1, 2, {1.0, 2.0});
  const int dropped = 2 * 35;  // node 36, component 1 (0-based)
  fx::Rows m;
  m.n = v.n - 1;
  m.r.resize(m.n);
  auto renum = [&](int j) { return j > dropped ? j - 1 : j; };
  for (int i = 0; i < v.n; ++i) {
    if (i == dropped) continue;
    for (auto [j, a] : v.r[i])
      if (j != dropped) m.r[renum(i)].push_back({renum(j), a});
  }
  TwoComponents t;
  t.upper = fx::ToAmg(m, true);
  const fx::AmgForm full = fx::ToAmg(m, false);
  std::vector<int> local(m.n + 1, 0);
  for (int i = 0; i < v.n; ++i) {
    if (i == dropped) continue;
    t.iu.push_back(i % 2 + 1);
    t.node.push_back(i / 2 + 1);
    if (i % 2 == 0) {
      t.id1.push_back(renum(i) + 1);
      local[renum(i) + 1] = static_cast<int>(t.id1.size());
    }
  }
  t.iaii = {1};
  for (int i : t.id1) {
    for (int p = full.ia[i - 1]; p < full.ia[i]; ++p)
      if (local[full.ja[p - 1]]) t.jaii.push_back(local[full.ja[p - 1]]);
    t.iaii.push_back(static_cast<int>(t.jaii.size()) + 1);
  }
  return t;
}

TEST_F(AmgWholePartition, NodeMappingAndTheSecondPartition) {
  const TwoComponents t = twoComponents();
  amg::Alloc1<int32_t>& ID = amg::amgContext().AMGHIERIDX.ID(1);
  ASSERT_EQ(ID.allocate(static_cast<int64_t>(t.id1.size()), "T ID1"), 0);
  for (size_t k = 0; k < t.id1.size(); ++k) ID(static_cast<int64_t>(k) + 1) = t.id1[k];
  const int n = t.upper.n, nii = static_cast<int>(t.id1.size());
  const int nnzii = static_cast<int>(t.jaii.size());
  const int iopt[5] = {};
  struct Case {
    int nparts2;
    bool second;
  };
  for (const Case c : {Case{4, false}, Case{3, true}, Case{1, false}}) {
    std::vector<int> gp(n, 0), gp2(c.second ? n : 1, -5);
    int imvprod = 1, ierr = 0, iterinf = 0;
    const int kii = 1, nsys = 2, ihalf = 0, one = 1, np1 = 4, nmx = 129;
    // The caller learns once that the second partition's thread is free.
    int secondDone = 0;
    amg::GLGRPHPART(kii, t.upper.ia.data(), t.upper.ja.data(), t.iaii.data(), t.jaii.data(), nnzii,
                    t.node.data(), n, nii, nsys, ihalf, one, imvprod, np1, c.nparts2, nmx,
                    gp.data(), gp2.data(), iterinf, ierr, iopt, {}, [&] { ++secondDone; });
    EXPECT_EQ(ierr, 0);
    EXPECT_EQ(secondDone, c.second ? 1 : 0);
    EXPECT_EQ(imvprod, 1) << "no lists for full storage";
    EXPECT_EQ(gp.back(), 1) << "a node without component 1 goes to part 1";
    std::set<int> parts(gp.begin(), gp.end());
    EXPECT_EQ(parts, (std::set<int>{1, 2, 3, 4}));
    for (int i = 1; i < n; ++i)
      if (t.node[i] == t.node[i - 1]) {
        EXPECT_EQ(gp[i], gp[i - 1]);
      }
    if (c.second) {
      std::set<int> p2(gp2.begin(), gp2.end());
      EXPECT_EQ(p2, (std::set<int>{1, 2, 3}));
      EXPECT_EQ(gp2.back(), 1);
    } else {
      EXPECT_EQ(gp2, std::vector<int>{-5}) << "no second partition";
    }
  }
  EXPECT_EQ(stub.count(), 0u);
  ID.release();
  EXPECT_TRUE(amgtest::allocatedArrays().empty());
}

TEST_F(AmgWholePartition, EachAllocationFailureStopsOnce) {
  const TwoComponents t = twoComponents();
  amg::Alloc1<int32_t>& ID = amg::amgContext().AMGHIERIDX.ID(1);
  ASSERT_EQ(ID.allocate(static_cast<int64_t>(t.id1.size()), "T ID1"), 0);
  for (size_t k = 0; k < t.id1.size(); ++k) ID(static_cast<int64_t>(k) + 1) = t.id1[k];
  const int n = t.upper.n, nii = static_cast<int>(t.id1.size());
  const int nnzii = static_cast<int>(t.jaii.size());
  const int iopt[5] = {};
  auto run = [&](int& ierr) {
    std::vector<int> gp(n, 0), gp2(n, 0);
    int imvprod = 1, iterinf = 0;
    const int kii = 1, nsys = 2, ihalf = 1, one = 1, np1 = 4, np2 = 3, nmx = 129;
    amg::GLGRPHPART(kii, t.upper.ia.data(), t.upper.ja.data(), t.iaii.data(), t.jaii.data(), nnzii,
                    t.node.data(), n, nii, nsys, ihalf, one, imvprod, np1, np2, nmx, gp.data(),
                    gp2.data(), iterinf, ierr, iopt);
  };
  int ierr = 0;
  const int64_t before = amg::allocCount();
  run(ierr);
  const int64_t count = amg::allocCount() - before;
  ASSERT_EQ(ierr, 0);
  amg::FREEJSALL();
  ID.allocate(static_cast<int64_t>(t.id1.size()), "T ID1");
  for (size_t k = 0; k < t.id1.size(); ++k) ID(static_cast<int64_t>(k) + 1) = t.id1[k];
  std::set<std::string> labels;
  for (int64_t k = 1; k <= count; ++k) {
    amgtest::StopHookStub local;
    int e = 0;
    {
      amgtest::FailNext fail(k);
      run(e);
    }
    ASSERT_EQ(local.count(), 1u) << k;
    EXPECT_EQ(e, kApamgAllocFailed);
    labels.insert(local.stops()[0].label);
    // What stays allocated is the row lists', for the clean-up.
    for (const std::string& a : amgtest::allocatedArrays())
      EXPECT_TRUE(a.rfind("JSGRAPH.", 0) == 0 || a == "AMGHIERIDX.ID1") << a;
    amg::JsGraphGroup& G = amg::amgContext().JSGRAPH;
    G.NGP.release();
    G.IDGPF.release();
    G.IDGPL.release();
  }
  for (const char* l : {"GLGRPHPART BKPGRAPH", "GLGRPHPART NPGRAPH", "GLGRPHPART IDGP NGP",
                        "GLGRPHPART IDGPF IDGPL", "APO8BKPARA NGTMP", "KMETBK XADJ VWGT OPTIONS"})
    EXPECT_EQ(labels.count(l), 1u) << l;
  ID.release();
}

TEST_F(AmgWholePartition, BoundaryBlockBuiltByHand) {
  // Upper half of 6 rows; boundary rows 1, 2 (both store column 3) and 4 (its diagonal only);
  // rows 3 and 5 are touched but no boundary rows (zero diagonals), row 6 is not touched.
  const std::vector<int> ia = {1, 4, 6, 9, 10, 12, 13};
  const std::vector<int> ja = {1, 3, 5, 2, 3, 3, 4, 6, 4, 5, 6, 6};
  const std::vector<double> a = {4, -1, -2, 5, -3, 6, -4, -0.5, 7, 8, -1.5, 9};
  const std::vector<int> idgpl = {1, 2, 4};
  int iterinf = 0, ierr = 0;
  amg::GENCGMTRXABK(a.data(), ia.data(), ja.data(), 6, idgpl.data(), 3, 2, iterinf, ierr);
  EXPECT_EQ(ierr, 0);
  const amg::JsGraphGroup& G = amg::amgContext().JSGRAPH;
  auto vec = [](const auto& x) { return std::vector<double>(x.data(), x.data() + x.size()); };
  EXPECT_EQ(G.NBKCG, 5);
  EXPECT_EQ(vec(G.IDABKCG), (std::vector<double>{1, 2, 3, 4, 5}));
  EXPECT_EQ(vec(G.IABKCG), (std::vector<double>{1, 4, 6, 9, 10, 12}));
  // Diagonals keep their local number, the other entries hold global columns.
  EXPECT_EQ(vec(G.JABKCG), (std::vector<double>{1, 3, 5, 2, 3, 3, 1, 2, 4, 5, 1}));
  EXPECT_EQ(vec(G.ABKCG), (std::vector<double>{4, -1, -2, 5, -3, 0, -1, -3, 7, 0, -2}));
  // 11 entries in 2 groups: the running count reaches 5 after row 2.
  EXPECT_EQ(vec(G.ILBKSCG), (std::vector<double>{1, 3, 6}));
  amg::DFREEALL();

  // No boundary rows: empty arrays, IABKCG = (1), ILBKSCG = (1).
  amg::GENCGMTRXABK(a.data(), ia.data(), ja.data(), 6, idgpl.data(), 0, 4, iterinf, ierr);
  EXPECT_EQ(G.NBKCG, 0);
  EXPECT_EQ(G.IDABKCG.size(), 0);
  EXPECT_EQ(G.ABKCG.size(), 0);
  EXPECT_EQ(vec(G.IABKCG), std::vector<double>{1});
  EXPECT_EQ(vec(G.ILBKSCG), std::vector<double>{1});
  EXPECT_EQ(ierr, 0);
  amg::DFREEALL();
}

TEST_F(AmgWholePartition, RowGroupsBalanceEntries) {
  struct Case {
    std::vector<int> lengths;
    int nblk;
    std::vector<int> groups;
  };
  const Case cases[] = {
      {{3, 1, 1, 3}, 2, {1, 3, 5}},
      {{1, 1, 1, 97}, 4, {1, 5, 5, 5, 5}},  // the unplaced bounds: empty groups
      {{2, 2, 2, 2, 2, 2}, 3, {1, 3, 5, 7}},
      {{5}, 1, {1, 2}},
      {{}, 0, {1}},
  };
  for (const Case& c : cases) {
    std::vector<int> ia = {1};
    for (int l : c.lengths) ia.push_back(ia.back() + l);
    const int ncg = static_cast<int>(c.lengths.size());
    std::vector<int> groups(c.nblk + 1, -1);
    amg::BLOCKGROUPS(ncg, ia.data(), c.nblk, groups.data());
    EXPECT_EQ(groups, c.groups);
  }
}

}  // namespace
