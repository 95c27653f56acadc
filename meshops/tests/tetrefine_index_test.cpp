/*
 * Checks the index arrays that tetrahedron refinement works from: the element list of a node and
 * its adjacency row, both kept as flat arrays with start pointers that count from 1. Most tests go
 * through buildIndex; the length tests call PLMND, MNGC and MNG directly, and there PLMND has to
 * succeed first because its lists are handed to the other two. Small meshes are compared with
 * values written out by hand, and a generated box with sets derived from its element corners.
 * Failing calls are judged by their status, the captured texts and marker values that must
 * survive.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "meshops/tetrefine.h"
#include "tetrefine_capture.h"
#include "tetrefine_meshgen.h"

namespace {

using refinetest::buildIndex;
using refinetest::Capture;
using refinetest::Index;

// Cuts the row of node n out of the column array. Pointers count from 1, so the row runs from
// rowbeg[n - 1] up to but not including rowbeg[n], and both bounds lose one to become offsets:
// with rowbeg {1, 5, 9, 13, 17}, node 3 gets offsets 8 to 11.
std::vector<int> row(const Index& ix, int n) {
  return {ix.col.begin() + ix.rowbeg[n - 1] - 1, ix.col.begin() + ix.rowbeg[n] - 1};
}

TEST(TetRefineIndex, OneTetrahedronGivesFourRowsOfFour) {
  const std::vector<int> elem = {1, 2, 3, 4};
  const Index ix = buildIndex(elem, 4, 4);
  ASSERT_EQ(ix.ierr, 0);
  EXPECT_EQ(ix.nnz, 16);
  // There is one pointer more than there are nodes. The last one, 5, lies just past the four list
  // entries, so a list's length is the difference of two neighbouring pointers even for the last
  // node.
  EXPECT_EQ(ix.lmndad, (std::vector<int>{1, 2, 3, 4, 5}));
  EXPECT_EQ(ix.lmnd, (std::vector<int>{1, 1, 1, 1}));
  EXPECT_EQ(ix.rowbeg, (std::vector<int>{1, 5, 9, 13, 17}));
  EXPECT_EQ(row(ix, 1), (std::vector<int>{1, 2, 3, 4}));
  // A row opens with its own node; the neighbours follow in the order of the element's corners,
  // which is why 3 stands before 1, 2 and 4.
  EXPECT_EQ(row(ix, 3), (std::vector<int>{3, 1, 2, 4}));
}

// The lists and rows of a generated box against sets built here from the element corners.
TEST(TetRefineIndex, BoxListsAndRowsMatchTheElementCorners) {
  const refinetest::Mesh m = refinetest::box(3, 2, 2);
  const Index ix = buildIndex(m.elem, m.nn(), 4);
  ASSERT_EQ(ix.ierr, 0);
  std::vector<std::vector<int>> elementsOf(m.nn() + 1);
  std::vector<std::set<int>> neighbours(m.nn() + 1);
  for (int e = 1; e <= m.ne(); ++e) {
    for (int k = 1; k <= 4; ++k) {
      elementsOf[m.corner(e, k)].push_back(e);
      for (int l = 1; l <= 4; ++l) {
        // Elements that share an edge deliver the same neighbour again; the set keeps it once.
        if (l != k) neighbours[m.corner(e, k)].insert(m.corner(e, l));
      }
    }
  }
  int total = 0;
  for (int n = 1; n <= m.nn(); ++n) {
    const std::vector<int> listed(ix.lmnd.begin() + ix.lmndad[n - 1] - 1,
                                  ix.lmnd.begin() + ix.lmndad[n] - 1);
    // Compared as ordered lists: elementsOf was filled by rising element number, so the list under
    // test has to ascend as well.
    EXPECT_EQ(listed, elementsOf[n]) << "node " << n;
    const std::vector<int> r = row(ix, n);
    ASSERT_FALSE(r.empty());
    EXPECT_EQ(r.front(), n);
    EXPECT_EQ(std::set<int>(r.begin() + 1, r.end()), neighbours[n]) << "node " << n;
    // Turning the row into a set hides a neighbour entered twice, so the length is compared
    // separately. The extra one is the node's own entry.
    EXPECT_EQ(r.size(), neighbours[n].size() + 1) << "node " << n << " has a repeated entry";
    total += static_cast<int>(neighbours[n].size()) + 1;
  }
  EXPECT_EQ(ix.nnz, total);
}

TEST(TetRefineIndex, FaceListRowsHoldOnlyFaceNeighbours) {
  // Two triangles sharing the edge 2-3, and node 5 on no face.
  const std::vector<int> faces = {1, 2, 3, 3, 2, 4};
  const Index ix = buildIndex(faces, 5, 3);
  ASSERT_EQ(ix.ierr, 0);
  // Nodes 1 and 4 have two neighbours, nodes 2 and 3 have three, and every row adds the node
  // itself. Node 5 lies on no face but still gets a row of one entry.
  EXPECT_EQ(ix.nnz, 3 + 4 + 4 + 3 + 1);
  EXPECT_EQ(row(ix, 1), (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(row(ix, 2), (std::vector<int>{2, 1, 3, 4}));
  EXPECT_EQ(row(ix, 4), (std::vector<int>{4, 3, 2}));
  EXPECT_EQ(row(ix, 5), (std::vector<int>{5}));
}

// Length arguments one off in either direction, in each routine that checks them.
TEST(TetRefineIndex, WrongLengthsGiveStatus3AndTheirTexts) {
  const std::vector<int> elem = {1, 2, 3, 4};
  const int nn = 4, one = 1, nper = 4, ne = 1, nlist = 4, good = nn + 1;
  std::vector<int> lmnd(8), lmndad(8), work(8), rowbeg(8), col(32);
  int ierr = 0, iblk = 0, ntot = 0;
  // A valid call comes first, so that the calls below receive filled lists and a length is the one
  // thing wrong with them.
  PLMND(lmnd.data(), lmndad.data(), work.data(), elem.data(), one, nn, one, ne, nlist, good, nper,
        ierr);
  ASSERT_EQ(ierr, 0);
  for (int delta : {-1, 1}) {
    const int bad = good + delta;
    {
      Capture cap;
      PLMND(lmnd.data(), lmndad.data(), work.data(), elem.data(), one, nn, one, ne, nlist, bad,
            nper, ierr);
      EXPECT_EQ(ierr, 3);
      EXPECT_EQ(cap.texts('E'),
                std::vector<std::string>{"ERROR PLMND: Length of llmndad incorrect"});
    }
    {
      Capture cap;
      // A marker value: it has to survive, which shows that the refused call did not touch its
      // total.
      ntot = -7;
      MNGC(elem.data(), lmnd.data(), lmndad.data(), &iblk, ntot, nlist, bad, one, nn, one, nper, ne,
           nper, ierr);
      EXPECT_EQ(ierr, 3);
      EXPECT_EQ(ntot, -7);
      EXPECT_EQ(cap.texts('E'),
                std::vector<std::string>{"ERROR MNGC: Length of llmndad incorrect"});
    }
    {
      Capture cap;
      std::fill(col.begin(), col.end(), -1);
      MNG(elem.data(), rowbeg.data(), col.data(), lmnd.data(), lmndad.data(), &iblk, good, 16,
          nlist, bad, one, nn, one, ne, ne, nper, ierr);
      EXPECT_EQ(ierr, 3);
      EXPECT_EQ(cap.texts('E'), std::vector<std::string>{"ERROR MNG: Length of llmndad incorrect"});
      // The same Capture is still in place, so its texts now hold the message of the previous call
      // followed by this one's.
      MNG(elem.data(), rowbeg.data(), col.data(), lmnd.data(), lmndad.data(), &iblk, bad, 16, nlist,
          good, one, nn, one, ne, ne, nper, ierr);
      EXPECT_EQ(ierr, 3);
      EXPECT_EQ(cap.texts('E'), (std::vector<std::string>{"ERROR MNG: Length of llmndad incorrect",
                                                          "ERROR MNG: Length of lirn incorrect"}));
      EXPECT_EQ(col[0], -1) << "nothing is written after a failed length check";
    }
  }
}

TEST(TetRefineIndex, ShortListIsRefused) {
  const std::vector<int> elem = {1, 2, 3, 4, 2, 3, 4, 5};
  const int nn = 5, one = 1, nper = 4, ne = 2, lptr = 6;
  std::vector<int> lmnd(8, -1), lmndad(6), work(5);
  int ierr = 0;
  Capture cap;
  // Two elements with four corners need 4 * 2 = 8 list entries. Seven is refused although the
  // array itself has room for eight, so the stated length decides.
  const int shortList = 7;
  PLMND(lmnd.data(), lmndad.data(), work.data(), elem.data(), one, nn, one, ne, shortList, lptr,
        nper, ierr);
  EXPECT_EQ(ierr, 3);
  EXPECT_EQ(cap.texts('E'), std::vector<std::string>{"ERROR PLMND: Length of list incorrect"});
  EXPECT_EQ(lmnd, std::vector<int>(8, -1));
  const int exact = 8;
  PLMND(lmnd.data(), lmndad.data(), work.data(), elem.data(), one, nn, one, ne, exact, lptr, nper,
        ierr);
  EXPECT_EQ(ierr, 0);
}

// A hub node surrounded by a closed ring of tetrahedra with one apex: ring + 1 neighbours.
std::vector<int> fan(int ring) {
  std::vector<int> elem;
  const int hub = 1, apex = ring + 2;
  for (int i = 0; i < ring; ++i) {
    // The remainder closes the ring: with ring = 5 the last pass has i = 4, a = 6 and b = 2.
    const int a = 2 + i, b = 2 + (i + 1) % ring;
    elem.insert(elem.end(), {hub, a, b, apex});
  }
  return elem;
}

TEST(TetRefineIndex, NeighbourLimitIsAThousand) {
  {
    Capture cap;
    // The hub touches 999 ring nodes and the apex, which makes exactly 1000 neighbours and is
    // still accepted; its row has 1001 entries because it includes the hub. One more ring node,
    // below, is refused.
    const Index ix = buildIndex(fan(999), 999 + 2, 4);
    EXPECT_EQ(ix.ierr, 0);
    EXPECT_TRUE(cap.messages.empty());
    EXPECT_EQ(ix.rowbeg[1] - ix.rowbeg[0], 1001);
  }
  {
    Capture cap;
    const Index ix = buildIndex(fan(1000), 1000 + 2, 4);
    EXPECT_EQ(ix.ierr, 3);
    EXPECT_EQ(cap.texts('E'), std::vector<std::string>{"ERROR TRMNGC: Too many connnected nodes"});
  }
}

TEST(TetRefineIndex, RoutinesReturnTheirStatusWithoutHooks) {
  // The over-limit mesh again, with NoHooks in place of Capture: the failure has to reach the
  // caller through the status alone.
  refinetest::NoHooks quiet;
  const Index ix = buildIndex(fan(1000), 1002, 4);
  EXPECT_EQ(ix.ierr, 3);
}

}  // namespace
