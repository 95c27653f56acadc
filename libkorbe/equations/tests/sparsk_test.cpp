// Equation numbering, element equation lists and the sparse structure of tetrahedron boxes
// (4-node and 10-node, with held freedoms and nodes that no element uses) against the
// numbering and pattern worked out by brute force from the connectivity.
#include "equations/sparsk.h"

#include <gtest/gtest.h>
#include <omp.h>

#include <algorithm>
#include <iterator>
#include <numeric>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "control/blocks.h"
#include "control/engstop.h"
#include "control/vecops.h"
#include "equations/tests/eqfix.h"
#include "equations/tests/tetbox.h"
#include "unitio/fview.h"

namespace {

using eqfix::Work;

// One group of NELE elements inserted into the compressed rows by itself.
void insertGroup(int* MHT, int NSN, const int* LM, int LMROW, int NELE, int NNM) {
  ConnectionGroups one;
  one.add(LM, LMROW, NELE, NNM);
  insertCompressedConnections(MHT, NSN, one, nullptr);
}

// Held freedoms: every freedom of the nodes on the face x = 0, and y of the nodes on x = 1.
std::set<std::pair<int, int>> supports(const tetbox::Mesh& m) {
  std::set<std::pair<int, int>> held;
  for (int n = 1; n <= m.nsn; ++n) {
    const auto& p = m.xyz[n - 1];
    if (p[0] == 0.0)
      for (int j = 1; j <= 3; ++j) held.insert({n, j});
    if (p[0] == 1.0) held.insert({n, 2});
  }
  return held;
}

struct Model {
  const char* name;
  int nx, ny, nz, nnm, spare;
};
const Model kModels[] = {
    {"4-node 2x2x1", 2, 2, 1, 4, 7},
    {"4-node 3x1x2", 3, 1, 2, 4, 0},
    {"10-node 1x1x1", 1, 1, 1, 10, 5},
    {"10-node 2x1x2", 2, 1, 2, 10, 11},
};
// Enough element positions for the team's blocks in the connection rows.
const Model kLargeModel = {"10-node 6x5x6", 6, 5, 6, 10, 3};

class Structure : public ::testing::Test {
 protected:
  void SetUp() override { resetEngineState(); }

  // ID before numbering: 1 for held freedoms, 0 otherwise.
  static std::vector<int> inputCodes(const tetbox::Mesh& m) {
    std::vector<int> id(static_cast<size_t>(m.nsn) * 3, 0);
    F2<int> ID(id.data(), 3, m.nsn);
    for (const auto& [n, j] : supports(m)) ID(j, n) = 1;
    return id;
  }

  // A fresh engine and the box of a model case with its sizes set.
  static tetbox::Mesh start(const Model& c) {
    resetEngineState();
    tetbox::Mesh m = tetbox::box(c.nx, c.ny, c.nz, c.nnm, c.spare);
    setSizes(m);
    return m;
  }

  static std::vector<int> identity(int n) {
    std::vector<int> v(n);
    std::iota(v.begin(), v.end(), 1);
    return v;
  }

  static void setSizes(const tetbox::Mesh& m) {
    ModsizBlock& M = engineState().MODSIZ;
    M.NSN = m.nsn;
    M.NSF = 3;
    for (int j = 1; j <= 3; ++j) M.IDOF(j) = j;
  }

  // LM rows of the mesh with node numbers in their first words, rows of `row` words whose
  // tails hold stale words.
  static std::vector<int> nodeRows(const tetbox::Mesh& m, int row) {
    std::vector<int> lm(static_cast<size_t>(row) * m.nele, -777);
    F2<int> LM(lm.data(), row, m.nele);
    for (int e = 1; e <= m.nele; ++e)
      for (int k = 1; k <= m.nnm; ++k) LM(k, e) = m.node(e, k);
    return lm;
  }
};

// Numbering and element lists in the identity order, then the rows of SPCNT1 from the
// connection table the element input builds.
TEST_F(Structure, IdentityOrderNumberingListsAndRows) {
  for (const Model& c : kModels) {
    SCOPED_TRACE(c.name);
    const tetbox::Mesh m = start(c);
    int mcon = 0;
    std::vector<int> mht = tetbox::connectionTable(m, mcon);
    std::vector<int> id = inputCodes(m);
    std::vector<int> order = identity(m.nsn);

    const int neq = numberEquations(id.data(), mht.data(), order.data(), m.nsn, 3);
    int bneq = 0;
    const std::vector<int> want = eqfix::bruteNumbering(m, supports(m), order, bneq);
    ASSERT_EQ(neq, bneq);
    ASSERT_EQ(id, want);

    // Element lists: the node positions give way to the three equations of each node.
    const int row = 3 * m.nnm;
    std::vector<int> lm = nodeRows(m, row);
    int q[3];
    groupFreedomRows(engineState().MODSIZ.IDOF.data(), 3, 123, 3, q);
    EXPECT_EQ(std::vector<int>(q, q + 3), (std::vector<int>{1, 2, 3}));
    elementEquationLists(lm.data(), row, m.nele, m.nnm, id.data(), 3, m.nsn, q, 3);
    F2<const int> LM(lm.data(), row, m.nele);
    F2<const int> ID(want.data(), 3, m.nsn);
    for (int e = 1; e <= m.nele; ++e)
      for (int k = 1; k <= m.nnm; ++k)
        for (int j = 1; j <= 3; ++j) ASSERT_EQ(LM(3 * (k - 1) + j, e), ID(j, m.node(e, k)));

    // Rows.
    engineState().MODSIZ.NAW = 1 << 20;
    std::vector<int> ia(neq + 1), ja(engineState().MODSIZ.NAW);
    const int neq1 = neq + 1;
    SPCNT1(mht.data(), id.data(), ja.data(), ia.data(), mcon, neq1);
    const auto pat = eqfix::brutePattern(m, want, neq);
    EXPECT_EQ(eqfix::comparePattern(pat, ia.data(), ja.data()), "");
    EXPECT_EQ(engineState().MODSIZ.NNZ, ia[neq] - 1);
    // The last equation's row is its diagonal alone.
    EXPECT_EQ(ia[neq] - ia[neq - 1], 1);
    // The table now holds each node's later connections only.
    F2<const int> T(mht.data(), m.nsn, mcon);
    const auto nb = tetbox::neighbours(m);
    for (int n = 1; n <= m.nsn; ++n) {
      std::vector<int> later;
      for (const int b : nb[n - 1])
        if (b > n) later.push_back(b);
      for (int k = 1; k <= mcon; ++k)
        ASSERT_EQ(T(n, k), k <= static_cast<int>(later.size()) ? later[k - 1] : 0) << n;
    }
  }
}

// An element with empty node positions packs the equations of its present nodes one behind
// the other; the words behind them keep what they held.
TEST_F(Structure, ElementListsSkipEmptyPositions) {
  resetEngineState();
  // Three nodes, two freedoms each (rows 1 and 3 of an IDOF of 1, 2, 3).
  const std::vector<int> id = {1, 2, 3, 4, 5, 6, 7, 8, 9};
  const int idof[7] = {1, 2, 3, 0, 0, 0, 0};
  int q[2];
  groupFreedomRows(idof, 3, 13, 2, q);
  ASSERT_EQ(q[0], 1);
  ASSERT_EQ(q[1], 3);
  std::vector<int> lm = {1, 0, 3, 99, 98, 97};
  elementEquationLists(lm.data(), 6, 1, 3, id.data(), 3, 3, q, 2);
  EXPECT_EQ(lm, (std::vector<int>{1, 3, 7, 9, 98, 97}));

  // A code whose freedom the structure lacks, and a node number outside the model, stop.
  EXPECT_THROW(groupFreedomRows(idof, 3, 124, 3, q), EngineStop);
  std::vector<int> bad = {4, 0, 0, 0, 0, 0};
  EXPECT_THROW(elementEquationLists(bad.data(), 6, 1, 3, id.data(), 3, 3, q, 2), EngineStop);
}

// KMODEL 4: row starts from the node counts, rows filled from the elements, SPCNT2.
TEST_F(Structure, CompressedRows) {
  std::vector<Model> models(std::begin(kModels), std::end(kModels));
  models.push_back(kLargeModel);
  for (const Model& c : models) {
    SCOPED_TRACE(c.name);
    const tetbox::Mesh m = start(c);
    const auto nb = tetbox::neighbours(m);
    // Counts from the node input: the true count, some with room to spare; 0 for the nodes
    // no element uses.
    std::vector<int> mht(static_cast<size_t>(m.nsn) * 80, -5);
    F1<int> MHT(mht.data(), static_cast<int64_t>(mht.size()));
    for (int n = 1; n <= m.nsn; ++n)
      MHT(n) = m.unused[n - 1] ? 0 : static_cast<int>(nb[n - 1].size()) + n % 3;
    compressedRowStarts(mht.data(), m.nsn, static_cast<int64_t>(mht.size()), nullptr);
    EXPECT_EQ(MHT(m.nsn + 1), 2 * m.nsn + 1);
    for (int n = 1; n < m.nsn; ++n) ASSERT_EQ(MHT(m.nsn + n + 1), MHT(m.nsn + n) + MHT(n));

    const int row = 3 * m.nnm;
    const std::vector<int> lm = nodeRows(m, row);
    // One group, or the elements in three groups inserted one after the other (a row then
    // merges what the earlier groups put in it) or all at once.
    std::vector<int> filled;
    for (const int groups : {1, 3})
      for (const bool atOnce : {false, true})
        for (const int threads : {1, 8}) {
          SCOPED_TRACE(std::to_string(groups) + " groups, " + (atOnce ? "at once, " : "") +
                       std::to_string(threads) + " threads");
          omp_set_num_threads(threads);
          std::vector<int> rows = mht;
          ConnectionGroups all;
          for (int g = 0; g < groups; ++g) {
            const int first = m.nele * g / groups, last = m.nele * (g + 1) / groups;
            const int* at = lm.data() + int64_t{first} * row;
            if (atOnce)
              all.add(at, row, last - first, m.nnm);
            else
              insertGroup(rows.data(), m.nsn, at, row, last - first, m.nnm);
          }
          if (atOnce) insertCompressedConnections(rows.data(), m.nsn, all, nullptr);
          F1<const int> R(rows.data());
          for (int n = 1; n <= m.nsn; ++n) {
            const int count = R(n);
            for (int k = 1; k <= count; ++k) {
              const int want = k <= static_cast<int>(nb[n - 1].size()) ? nb[n - 1][k - 1] : 0;
              ASSERT_EQ(R(R(m.nsn + n) + k - 1), want) << "node " << n << " word " << k;
            }
          }
          filled = rows;
        }
    mht = filled;
    omp_set_num_threads(omp_get_num_procs());

    std::vector<int> id = inputCodes(m);
    std::vector<int> order = identity(m.nsn);
    const int neq = numberEquations(id.data(), mht.data(), order.data(), m.nsn, 3);
    int bneq = 0;
    const auto want = eqfix::bruteNumbering(m, supports(m), order, bneq);
    ASSERT_EQ(id, want);
    engineState().MODSIZ.NAW = 1 << 20;
    std::vector<int> ia(neq + 1), ja(engineState().MODSIZ.NAW);
    const int neq1 = neq + 1, idum = 0;
    const std::vector<int> before = mht;
    SPCNT2(mht.data(), id.data(), ja.data(), ia.data(), idum, neq1);
    EXPECT_EQ(eqfix::comparePattern(eqfix::brutePattern(m, want, neq), ia.data(), ja.data()), "");
    EXPECT_EQ(mht, before);
  }
}

// A node whose count is below its true number of connections stops with error 57 instead of
// dropping a connection; counts that overrun the connection area stop as well.
TEST_F(Structure, CompressedRowTooShortStops) {
  const tetbox::Mesh m = tetbox::box(1, 1, 1, 4);
  setSizes(m);
  const auto nb = tetbox::neighbours(m);
  std::vector<int> mht(static_cast<size_t>(m.nsn) * 40, 0);
  F1<int> MHT(mht.data());
  for (int n = 1; n <= m.nsn; ++n) MHT(n) = static_cast<int>(nb[n - 1].size());
  MHT(5) -= 1;
  compressedRowStarts(mht.data(), m.nsn, static_cast<int64_t>(mht.size()), nullptr);
  const std::vector<int> lm = nodeRows(m, 12);
  EXPECT_THROW(insertGroup(mht.data(), m.nsn, lm.data(), 12, m.nele, 4), EngineStop);

  std::vector<int> small(static_cast<size_t>(m.nsn) * 4, 0);
  F1<int> S(small.data());
  for (int n = 1; n <= m.nsn; ++n) S(n) = 2;
  EXPECT_NO_THROW(compressedRowStarts(small.data(), m.nsn, 4 * m.nsn, nullptr));
  EXPECT_THROW(compressedRowStarts(small.data(), m.nsn, 4 * m.nsn - 1, nullptr), EngineStop);
}

// Groups of different element sizes inserted at once: the first elements as 4-node elements
// (their corner nodes), the rest as 10-node elements in two groups, rows of LM words of
// different lengths. Each row is the ascending union the test forms from the elements.
TEST_F(Structure, CompressedRowsFromGroupsOfDifferentElementSizes) {
  const tetbox::Mesh m = tetbox::box(3, 2, 2, 10);
  setSizes(m);
  const int split = m.nele / 3, second = 2 * m.nele / 3;
  std::vector<std::set<int>> want(static_cast<size_t>(m.nsn) + 1);
  auto nodesOf = [&](int e) { return e <= split ? 4 : 10; };
  for (int e = 1; e <= m.nele; ++e)
    for (int k = 1; k <= nodesOf(e); ++k)
      for (int j = 1; j <= nodesOf(e); ++j)
        if (j != k) want[m.node(e, k)].insert(m.node(e, j));
  std::vector<int> lm4(static_cast<size_t>(12) * split, -777);
  std::vector<int> lm10 = nodeRows(m, 30);
  for (int e = 1; e <= split; ++e)
    for (int k = 1; k <= 4; ++k) lm4[static_cast<size_t>(e - 1) * 12 + (k - 1)] = m.node(e, k);
  for (const int threads : {1, 8}) {
    SCOPED_TRACE(std::to_string(threads) + " threads");
    omp_set_num_threads(threads);
    std::vector<int> mht(static_cast<size_t>(m.nsn) * 90, 0);
    F1<int> MHT(mht.data());
    for (int n = 1; n <= m.nsn; ++n) MHT(n) = static_cast<int>(want[n].size()) + n % 2;
    compressedRowStarts(mht.data(), m.nsn, static_cast<int64_t>(mht.size()), nullptr);
    ConnectionGroups all;
    all.add(lm4.data(), 12, split, 4);
    all.add(lm10.data() + int64_t{split} * 30, 30, second - split, 10);
    all.add(lm10.data() + int64_t{second} * 30, 30, m.nele - second, 10);
    insertCompressedConnections(mht.data(), m.nsn, all, nullptr);
    for (int n = 1; n <= m.nsn; ++n) {
      const std::vector<int> row(want[n].begin(), want[n].end());
      for (int k = 1; k <= MHT(n); ++k)
        ASSERT_EQ(MHT(MHT(m.nsn + n) + k - 1), k <= static_cast<int>(row.size()) ? row[k - 1] : 0)
            << "node " << n << " word " << k;
    }
  }
  omp_set_num_threads(omp_get_num_procs());
}

// Groups inserted at once name the node at which inserting them one after another stops: the
// first group whose insertion makes a row too short, and in it the node named first. The
// expected node comes from the rows' unions group by group, counted here.
TEST_F(Structure, CompressedRowTooShortNamesTheFirstNodeGroupByGroup) {
  const tetbox::Mesh m = tetbox::box(3, 2, 2, 10);
  setSizes(m);
  const auto nb = tetbox::neighbours(m);
  const int groups = 4;
  // The last elements first, so that the high node numbers come in the first groups.
  auto groupOf = [&](int e) { return groups - 1 - (e - 1) * groups / m.nele; };
  for (const int every : {3, 7, 11}) {
    std::vector<int> count(static_cast<size_t>(m.nsn) + 1, 0);
    for (int n = 1; n <= m.nsn; ++n)
      count[n] = static_cast<int>(nb[n - 1].size()) - (n % every == 1 ? 2 : 0);
    // The group at which each row first holds more than its count, and the node's first
    // position in it.
    std::vector<std::set<int>> held(static_cast<size_t>(m.nsn) + 1);
    std::pair<int, int> want{groups, 0};
    int wantNode = 0;
    for (int g = 0; g < groups && !wantNode; ++g) {
      std::vector<int> firstPos(static_cast<size_t>(m.nsn) + 1, -1);
      for (int e = 1; e <= m.nele; ++e) {
        if (groupOf(e) != g) continue;
        for (int k = 1; k <= m.nnm; ++k) {
          const int a = m.node(e, k);
          if (firstPos[a] < 0) firstPos[a] = (e - 1) * m.nnm + k;
          for (int j = 1; j <= m.nnm; ++j)
            if (m.node(e, j) != a) held[a].insert(m.node(e, j));
        }
      }
      for (int a = 1; a <= m.nsn; ++a)
        if (firstPos[a] >= 0 && static_cast<int>(held[a].size()) > count[a] &&
            std::pair(g, firstPos[a]) < want)
          want = {g, firstPos[a]}, wantNode = a;
    }
    ASSERT_NE(wantNode, 0);
    const std::vector<int> lm = nodeRows(m, 30);
    for (const int threads : {1, 8}) {
      SCOPED_TRACE("every " + std::to_string(every) + ", " + std::to_string(threads) + " threads");
      omp_set_num_threads(threads);
      std::vector<int> mht(static_cast<size_t>(m.nsn) * 90, 0);
      std::copy(count.begin() + 1, count.end(), mht.begin());
      compressedRowStarts(mht.data(), m.nsn, static_cast<int64_t>(mht.size()), nullptr);
      ConnectionGroups all;
      for (int g = 0; g < groups; ++g) {
        int first = 0, last = 0;
        for (int e = 1; e <= m.nele; ++e)
          if (groupOf(e) == g) last = e, first = first ? first : e;
        all.add(lm.data() + int64_t{first - 1} * 30, 30, last - first + 1, m.nnm);
      }
      testing::internal::CaptureStdout();
      EXPECT_THROW(insertCompressedConnections(mht.data(), m.nsn, all, nullptr), EngineStop);
      const std::string out = testing::internal::GetCapturedStdout();
      EXPECT_NE(out.find(" NODE " + std::to_string(wantNode) + " IS CONNECTED TO MORE THAN " +
                         std::to_string(count[wantNode]) + " NODES"),
                std::string::npos)
          << out;
    }
  }
  omp_set_num_threads(omp_get_num_procs());
}

// NSOLVE 1 with a renumbered node order: the equations follow the positions, every row is
// ascending, the arrays land where the partition expects them.
TEST_F(Structure, RenumberedOrderAndRelocation) {
  for (const Model& c : kModels) {
    SCOPED_TRACE(c.name);
    const tetbox::Mesh m = start(c);
    int mcon = 0;
    const std::vector<int> table = tetbox::connectionTable(m, mcon);
    std::vector<int> order = identity(m.nsn);
    std::mt19937 rng(17 + c.nx);
    std::shuffle(order.begin(), order.end(), rng);

    // Layout of the partition's phase 4: table and order list at LCH, then the inverse
    // order, the renumbered table, IA and JA.
    const int nsn = m.nsn, ncol = mcon + 1;
    Work w(400000);
    PointrBlock& P = engineState().POINTR;
    P.MAMAX = w.words;
    P.LID = 11;
    P.LCH = NXTADR(P.LID, 3 * nsn);
    P.LADJ1 = NXTADR(P.LCH, ncol * nsn);
    P.LADJ2 = NXTADR(P.LADJ1, nsn);
    std::vector<int> id = inputCodes(m);
    std::copy(table.begin(), table.end(), w.at(P.LCH));
    std::copy(order.begin(), order.end(), w.at(P.LCH + mcon * nsn));
    const int ladj2 = P.LADJ2;

    int* ID = w.at(P.LID);
    std::copy(id.begin(), id.end(), ID);
    const int neq = numberEquations(ID, w.at(P.LCH), w.at(P.LCH + mcon * nsn), nsn, 3);
    int bneq = 0;
    const auto want = eqfix::bruteNumbering(m, supports(m), order, bneq);
    ASSERT_EQ(std::vector<int>(ID, ID + 3 * nsn), want);

    const int neq1 = neq + 1, idum = 0;
    int lnord = 0;
    SPINDX(w.at(P.LCH), w.at(P.LCH + mcon * nsn), idum, mcon, neq1, w.at(P.LADJ1), w.at(P.LADJ2),
           lnord, w.a);
    EXPECT_EQ(lnord, P.LADJ1);
    EXPECT_EQ(P.LADJ2, ladj2);
    EXPECT_EQ(P.LIA, NXTADR(P.LADJ2, ncol * nsn));
    EXPECT_EQ(P.LIAC, NXTADR(P.LIA, neq1));
    EXPECT_EQ(engineState().MODSIZ.NAW, P.MAMAX - P.LIAC);
    EXPECT_EQ(std::vector<int>(w.at(lnord), w.at(lnord) + nsn), order);
    EXPECT_EQ(eqfix::comparePattern(eqfix::brutePattern(m, want, neq), w.at(P.LIA), w.at(P.LIAC)),
              "");
    EXPECT_EQ(engineState().MODSIZ.NNZ, w.at(P.LIA)[neq] - 1);
  }
}

// Exactly NAW coefficients pass; one more stops the run (SPCNT1, SPCNT2 and SPINDX).
TEST_F(Structure, CapacityOfTheColumnIndices) {
  const tetbox::Mesh m = tetbox::box(2, 1, 1, 10);
  setSizes(m);
  int mcon = 0;
  const std::vector<int> table = tetbox::connectionTable(m, mcon);
  std::vector<int> id = inputCodes(m);
  const std::vector<int> order = identity(m.nsn);
  const int neq = numberEquations(id.data(), table.data(), order.data(), m.nsn, 3);
  const int neq1 = neq + 1;
  const auto pat = eqfix::brutePattern(m, id, neq);
  int total = 0;
  for (const auto& r : pat) total += static_cast<int>(r.size());

  for (const int naw : {total, total - 1}) {
    SCOPED_TRACE(naw);
    engineState().MODSIZ.NAW = naw;
    std::vector<int> mht = table, ia(neq1), ja(total);
    if (naw == total) {
      SPCNT1(mht.data(), id.data(), ja.data(), ia.data(), mcon, neq1);
      EXPECT_EQ(engineState().MODSIZ.NNZ, total);
    } else {
      EXPECT_THROW(SPCNT1(mht.data(), id.data(), ja.data(), ia.data(), mcon, neq1), EngineStop);
    }
  }

  // SPINDX: NAW is what the work array leaves behind JA.
  for (const int spare : {0, -1}) {
    SCOPED_TRACE(spare);
    const int nsn = m.nsn, ncol = mcon + 1;
    PointrBlock& P = engineState().POINTR;
    P.LID = 1;
    P.LCH = NXTADR(P.LID, 3 * nsn);
    P.LADJ1 = NXTADR(P.LCH, ncol * nsn);
    P.LADJ2 = NXTADR(P.LADJ1, nsn);
    const int lia = NXTADR(P.LADJ2, ncol * nsn);
    const int liac = NXTADR(lia, neq1);
    P.MAMAX = liac + total + spare;
    Work w(P.MAMAX + 2);
    std::copy(id.begin(), id.end(), w.at(P.LID));
    std::copy(table.begin(), table.end(), w.at(P.LCH));
    std::copy(order.begin(), order.end(), w.at(P.LCH + mcon * nsn));
    int lnord = 0;
    const int idum = 0;
    auto call = [&] {
      SPINDX(w.at(P.LCH), w.at(P.LCH + mcon * nsn), idum, mcon, neq1, w.at(P.LADJ1), w.at(P.LADJ2),
             lnord, w.a);
    };
    if (spare == 0) {
      call();
      EXPECT_EQ(engineState().MODSIZ.NNZ, total);
    } else {
      EXPECT_THROW(call(), EngineStop);
    }
  }
}

// Every freedom held: no equation, IA(1) = 1, no coefficient.
TEST_F(Structure, NoEquations) {
  const tetbox::Mesh m = tetbox::box(1, 1, 1, 4);
  setSizes(m);
  int mcon = 0;
  std::vector<int> mht = tetbox::connectionTable(m, mcon);
  std::vector<int> id(static_cast<size_t>(m.nsn) * 3, 1);
  const std::vector<int> order = identity(m.nsn);
  ASSERT_EQ(numberEquations(id.data(), mht.data(), order.data(), m.nsn, 3), 0);
  engineState().MODSIZ.NAW = 10;
  std::vector<int> ia(1, -1), ja(10, -1);
  const int neq1 = 1;
  SPCNT1(mht.data(), id.data(), ja.data(), ia.data(), mcon, neq1);
  EXPECT_EQ(ia[0], 1);
  EXPECT_EQ(engineState().MODSIZ.NNZ, 0);
}

// A node order that repeats a node, or names one outside the model, stops the numbering.
TEST_F(Structure, InvalidOrderStops) {
  std::vector<int> id(6, 0), mht = {1, 1};
  for (const std::vector<int>& order :
       {std::vector<int>{1, 1}, std::vector<int>{0, 2}, std::vector<int>{2, 3}}) {
    EXPECT_THROW(numberEquations(id.data(), mht.data(), order.data(), 2, 3), EngineStop);
  }
}

}  // namespace
