/*
 * Tests the removal of nodes by merging and the renumbering that follows. MRGPOS decides where a
 * merged pair ends up, COLEVL measures the elements around the pair before and after, MRGNOD runs
 * merges over a whole mesh and lists the kept nodes, and TRRNUM uses that list to close the gaps
 * in the numbering. The first two are tested on a pair of nodes and a five-element fan with known
 * volumes. MRGNOD works on a refined slab, where new nodes may go but the original ones must stay,
 * and TRRNUM is also run on small lists of its own.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <numeric>
#include <string>
#include <vector>

#include "meshops/tetrefine.h"
#include "tetrefine_capture.h"
#include "tetrefine_chain.h"
#include "tetrefine_meshgen.h"

namespace {

using refinetest::buildIndex;
using refinetest::Capture;
using refinetest::Index;
using refinetest::Mesh;
using refinetest::totalVolume;

// The figure COLEVL reports for the new state of a refused merge.
constexpr float kHuge = 1.0e37f;
// Marks a removed node in the layer array after MRGNOD, and an element corner whose node was not
// kept after TRRNUM.
constexpr int kUnset = -16384;

TEST(TetRefineMerge, MergePositionRules) {
  // Node 1 at (0, 0, 0), node 2 at (2, 4, 6).
  const std::vector<float> x = {0, 2}, y = {0, 4}, z = {0, 6};
  enum Where { AtI, AtK, Middle, Refused };
  struct Case {
    std::string name;
    int ci, ck, opt;
    Where where;
    int cls;
  };
  const std::vector<Case> cases = {
      {"interior into wall", 0, 1, 0, AtK, 1},
      {"interior into wall and interface", 0, 3, 0, AtK, 3},
      {"interior into interface", 0, 2, 0, AtK, 2},
      {"wall into wall and interface", 1, 3, 0, AtK, 3},
      {"wall absorbs interior", 1, 0, 0, AtI, 1},
      {"interface absorbs interior", 2, 0, 0, AtI, 2},
      {"two interior nodes", 0, 0, 0, AtI, 0},
      {"wall and interface absorbs wall", 3, 1, 0, AtI, 3},
      {"two wall nodes meet at the mid-point", 1, 1, 0, Middle, 1},
      {"two interface nodes", 2, 2, 0, Refused, 0},
      {"two wall and interface nodes", 3, 3, 0, Refused, 0},
      {"interface and wall", 2, 1, 0, Refused, 0},
      {"wall and interface", 1, 2, 0, Refused, 0},
      {"two interface nodes, forced", 2, 2, 1, AtI, 2},
      {"interior into wall, forced: the rule for interior nodes comes first", 0, 1, 1, AtK, 1},
  };
  for (const Case& c : cases) {
    const std::vector<int> ncls = {c.ci, c.ck};
    float px = -1, py = -1, pz = -1;
    int cls = -9, status = -9;
    const int i = 1, k = 2, nn = 2;
    MRGPOS(i, k, ncls.data(), x.data(), y.data(), z.data(), nn, c.opt, px, py, pz, cls, status);
    if (c.where == Refused) {
      EXPECT_EQ(status, 1) << c.name;
      // For a refused pair the status is the whole answer; position and class are not looked at.
      continue;
    }
    EXPECT_EQ(status, 0) << c.name;
    const std::array<float, 3> expected = c.where == AtI   ? std::array<float, 3>{0, 0, 0}
                                          : c.where == AtK ? std::array<float, 3>{2, 4, 6}
                                                           : std::array<float, 3>{1, 2, 3};
    // Exact comparison is fine here, since the coordinates and their mid-point (1, 2, 3) are small
    // whole numbers that a float holds exactly.
    EXPECT_EQ((std::array<float, 3>{px, py, pz}), expected) << c.name;
    EXPECT_EQ(cls, c.cls) << c.name;
  }
}

// A fan of four tetrahedra around the edge 1-2 (node 1 at the origin, node 2 above it), closed
// by the nodes 3..6 around it; node 7 caps the fan above node 2.
struct Fan {
  Mesh m;
  Index ix;
  Fan() {
    m.x = {0, 0, 1, 0, -1, 0, 0};
    m.y = {0, 0, 0, 1, 0, -1, 0};
    m.z = {0, 1, 0, 0, 0, 0, 2};
    m.ncls.assign(7, 0);
    // Elements 1 to 4 go round the edge 1-2 and element 5 is the cap. Each has a volume of 1/6,
    // and node 2 is a corner of all five, which the volume checks below build on.
    m.elem = {1, 2, 3, 4, 1, 2, 4, 5, 1, 2, 5, 6, 1, 2, 6, 3, 2, 7, 3, 4};
    ix = buildIndex(m.elem, m.nn(), 4);
  }
  struct Result {
    float avgNew, avgOld, maxNew, maxOld, lmaxNew, lmaxOld, hminNew, hminOld, volNew, volOld, dvol;
    int status;
  };
  // Calls COLEVL for moving node k onto node i and gathers its many outputs in one Result. The
  // method is const and the mesh goes in by pointer, so a test can try several merges on the same
  // fan; ix stays valid as long as the elements do, even when classes change.
  Result evaluate(int i, int k, float arlim, int iopt, int mopt,
                  const std::vector<int>& ecls = {0}) const {
    Result r{};
    const int nlist = static_cast<int>(ix.lmnd.size()), ne = m.ne(), nn = m.nn(), lrow = nn + 1;
    const int lec = static_cast<int>(ecls.size());
    COLEVL(i, k, r.avgNew, r.avgOld, r.maxNew, r.maxOld, r.lmaxNew, r.lmaxOld, r.hminNew, r.hminOld,
           r.volNew, r.volOld, arlim, iopt, r.status, mopt, r.dvol, ix.lmnd.data(),
           ix.lmndad.data(), m.elem.data(), m.ncls.data(), m.x.data(), m.y.data(), m.z.data(),
           ecls.data(), lec, nlist, ne, nn, lrow);
    return r;
  }
};

TEST(TetRefineMerge, EvaluationRejectsWithItsFixedValues) {
  Fan f;
  // A refused merge reports huge new figures against old ones of 1, so that even a caller
  // comparing just the figures would not see an improvement.
  auto expectRejected = [](const Fan::Result& r, const std::string& name) {
    EXPECT_EQ(r.status, -1) << name;
    EXPECT_EQ(r.avgNew, kHuge) << name;
    EXPECT_EQ(r.maxNew, kHuge) << name;
    EXPECT_EQ(r.volNew, kHuge) << name;
    EXPECT_EQ(r.dvol, kHuge) << name;
    EXPECT_EQ(r.avgOld, 1.0f) << name;
    EXPECT_EQ(r.maxOld, 1.0f) << name;
    EXPECT_EQ(r.volOld, 1.0f) << name;
  };
  // Two interface nodes cannot merge.
  f.m.ncls[0] = f.m.ncls[1] = 2;
  expectRejected(f.evaluate(1, 2, 100, 1, 0), "interface pair");
  // Back to interior nodes, so that the class rule cannot be the cause of the refusals that
  // follow.
  f.m.ncls[0] = f.m.ncls[1] = 0;
  // Node 3 moved onto node 5, across the fan, turns elements inside out: with the inversion
  // test the merge is refused.
  expectRejected(f.evaluate(5, 3, 1e30f, 1, 0), "inversion");
  EXPECT_NE(f.evaluate(5, 3, 1e30f, 0, 0).status, -1) << "without the inversion test";
  // Node 4 moved up onto node 7 flattens 1-2-3-4: an element of class 0 whose shape gets worse
  // beyond ARLIM refuses the merge; of class 1 it does not.
  const std::vector<int> class0(5, 0), class1(5, 1);
  expectRejected(f.evaluate(7, 4, 1.0f, 0, 0, class0), "aspect ratio, class 0");
  EXPECT_EQ(f.evaluate(7, 4, 1.0f, 0, 0, class1).status, 0);
}

// |volume| of element e of m.
double absVolume(const Mesh& m, int e) {
  return std::fabs(refinetest::elementVolume(m, e));
}

TEST(TetRefineMerge, EvaluationStatisticsOfAnAcceptedMerge) {
  // All the classes are 0 here, which lets the class rules accept both merges, and the very large
  // ARLIM keeps the aspect ratio from refusing them.
  Fan f;
  // Node 7 merges into node 2: the cap 2-7-3-4 collapses, nothing else holds 7.
  Fan::Result r = f.evaluate(2, 7, 1e30f, 1, 0);
  ASSERT_EQ(r.status, 0);
  double old = 0;
  // Node 2 touches the whole fan, so the old volume covers all five elements: 5/6.
  for (int e = 1; e <= 5; ++e) old += absVolume(f.m, e);
  EXPECT_NEAR(r.volOld, old, 1e-6);
  EXPECT_NEAR(r.volNew, old - absVolume(f.m, 5), 1e-6);
  // The surviving elements keep their shape, so the change is just the lost cap: 4/6 - 5/6 = -1/6.
  EXPECT_NEAR(r.dvol, -absVolume(f.m, 5), 1e-6);
  // Node 2 (on all five elements) merges into node 1: four elements collapse and the cap is
  // measured in its new shape, (7, 3, 4) with node 1 in place of node 2.
  r = f.evaluate(1, 2, 1e30f, 0, 0);
  ASSERT_EQ(r.status, 0);
  Mesh moved = f.m;
  // The cap after the merge, spelled out as a mesh of its own. Its edge from node 1 to node 7 has
  // length 2, where 2-7 had length 1, so its volume doubles to 1/3.
  moved.elem = {1, 7, 3, 4};
  EXPECT_NEAR(r.volNew, absVolume(moved, 1), 1e-6);
  // The change adds up how far each surviving element's volume moved and subtracts the volume of
  // the collapsed ones: |1/3 - 1/6| - 4/6 = -1/2.
  EXPECT_NEAR(r.dvol,
              std::fabs(absVolume(moved, 1) - absVolume(f.m, 5)) -
                  (absVolume(f.m, 1) + absVolume(f.m, 2) + absVolume(f.m, 3) + absVolume(f.m, 4)),
              1e-6);
  EXPECT_EQ(r.avgNew, r.maxNew) << "one element after the merge";
}

// Runs MRGNOD over a mesh; returns the compacted mesh and the kept list.
struct Merged {
  Mesh m;
  std::vector<int> keep, layer, partner, movable;
  int ne = 0, nkeep = 0, ierr = -1;
};
Merged merge(const Mesh& in, int norig, int nlow, float arlim) {
  Merged r;
  // MRGNOD changes elements, classes and coordinates in place, so it is given a copy and the
  // caller's mesh stays available for comparison.
  r.m = in;
  const int nn = in.nn(), ne0 = in.ne();
  Index ix = buildIndex(in.elem, nn, 4);
  const int nlist = static_cast<int>(ix.lmnd.size()), lptr = nn + 1, ncol = ix.nnz;
  r.keep.assign(nn, 0);
  r.layer.assign(nn, 0);
  r.partner.assign(nn, 0);
  r.movable.assign(nn, 0);
  std::vector<int> active(nn), ecls(1, 0);
  int iblk = 1, unused = 0, print = 1;
  const int lec = 1;
  MRGNOD(r.layer.data(), r.m.ncls.data(), ix.rowbeg.data(), ix.col.data(), ix.lmnd.data(),
         ix.lmndad.data(), r.m.elem.data(), r.keep.data(), &iblk, r.m.x.data(), r.m.y.data(),
         r.m.z.data(), ecls.data(), lec, active.data(), r.ne, r.nkeep, lptr, ne0, nlist, lptr, nlow,
         unused, nn, ne0, ncol, arlim, print, r.partner.data(), r.movable.data(), norig, r.ierr);
  // Live elements end up at the front, so the corner list is cut to four per element. The node
  // arrays keep their old length and numbering until TRRNUM is run. The max keeps a negative count
  // from becoming a huge unsigned size.
  r.m.elem.resize(static_cast<size_t>(4 * std::max(r.ne, 0)));
  r.keep.resize(static_cast<size_t>(std::max(r.nkeep, 0)));
  return r;
}

TEST(TetRefineMerge, MergingARefinedSlabRemovesOnlyNewNodes) {
  const int nx = 3, ny = 3, k = 2;
  const refinetest::Refined ref = refinetest::refineSlab(nx, ny, k, 4, 3.0f);
  const Mesh& fine = ref.out;
  Capture cap;
  // NORIG is the number of nodes before refinement, so the nodes added by it are the ones that may
  // be removed.
  const Merged r = merge(fine, ref.nn0, 0, 5.0f);
  ASSERT_EQ(r.ierr, 0);
  const int removed = fine.nn() - r.nkeep;
  EXPECT_GT(removed, 0);
  EXPECT_LT(r.ne, fine.ne());
  // The count is printed right-aligned in eight places: 12 removed nodes would give six blanks and
  // then 12.
  EXPECT_EQ(cap.texts('I'),
            std::vector<std::string>{"Number of nodes removed = " +
                                     std::string(8 - std::to_string(removed).size(), ' ') +
                                     std::to_string(removed)});
  // Every original node stays; the kept list ascends; no live element names a removed node.
  for (int n = 1; n <= ref.nn0; ++n)
    EXPECT_TRUE(std::binary_search(r.keep.begin(), r.keep.end(), n));
  EXPECT_TRUE(std::is_sorted(r.keep.begin(), r.keep.end()));
  for (int n = 1; n <= fine.nn(); ++n) {
    // The two records of removal must agree: a node is missing from the kept list exactly when its
    // layer holds the unset value.
    EXPECT_EQ(std::binary_search(r.keep.begin(), r.keep.end(), n), r.layer[n - 1] != kUnset);
  }
  for (int c : r.m.elem) EXPECT_NE(r.layer[c - 1], kUnset);
  EXPECT_EQ(refinetest::inversionStatus(r.m), 0);
  // Each accepted merge changes the volume around it by less than 0.001 of it.
  const double box = double{nx} * ny * k;
  // The bound per merge is applied to the whole box, which is at least as large as the part around
  // a merged pair, and added up over the removed nodes. With a box of 3 * 3 * 2 = 18 that allows
  // 0.018 per node.
  EXPECT_NEAR(totalVolume(r.m), box, 1e-3 * box * removed);
  // Renumbered to the kept nodes, the mesh still passes the inversion check.
  Mesh compact = r.m;
  std::vector<int> map(fine.nn()), flag(fine.nn(), 0);
  int ierr = 0;
  const int nnew = r.nkeep, ne = r.ne, nnold = fine.nn(), lia = fine.nn();
  TRRNUM(nnew, ne, nnold, compact.elem.data(), map.data(), r.keep.data(), compact.x.data(),
         compact.y.data(), compact.z.data(), compact.ncls.data(), flag.data(), lia, ierr);
  ASSERT_EQ(ierr, 0);
  // The kept values now fill the first nnew places; what lies behind them is stale and has to go
  // before the mesh is checked again.
  compact.x.resize(nnew);
  compact.y.resize(nnew);
  compact.z.resize(nnew);
  compact.ncls.resize(nnew);
  for (int c : compact.elem) EXPECT_TRUE(c >= 1 && c <= nnew);
  EXPECT_EQ(refinetest::inversionStatus(compact), 0);
  // Much tighter than the tolerance for merging, because renumbering moves coordinates to new
  // places without computing new ones.
  EXPECT_NEAR(totalVolume(compact), totalVolume(r.m), 1e-9);
}

TEST(TetRefineMerge, NoCandidateLeavesTheMeshAsItWas) {
  const refinetest::Refined ref = refinetest::refineSlab(2, 2, 2, 4, 3.0f);
  const Mesh& fine = ref.out;
  struct Case {
    std::string name;
    int norig, nlow;
    float arlim;
  };
  // Merging the new nodes of this slab raises the largest aspect ratio from 2 to about 4.5:
  // with ARLIM 3 every candidate fails.
  for (const Case& c : std::vector<Case>{{"no node above NORIG", fine.nn(), 0, 5.0f},
                                         {"no node above NLOW", ref.nn0, fine.nn(), 5.0f},
                                         {"every candidate fails", ref.nn0, 0, 3.0f}}) {
    Capture cap;
    const Merged r = merge(fine, c.norig, c.nlow, c.arlim);
    ASSERT_EQ(r.ierr, 0) << c.name;
    EXPECT_EQ(r.ne, fine.ne()) << c.name;
    EXPECT_EQ(r.m.elem, fine.elem) << c.name;
    EXPECT_EQ(r.m.x, fine.x) << c.name;
    // With nothing removed, the kept list must still be complete: every node number from 1
    // upwards, not an empty list.
    std::vector<int> all(fine.nn());
    std::iota(all.begin(), all.end(), 1);
    EXPECT_EQ(r.keep, all) << c.name;
    EXPECT_EQ(cap.texts('I'), std::vector<std::string>{"Number of nodes removed =        0"});
  }
}

TEST(TetRefineMerge, AMeshOfWallNodesOnlyIsCorrupt) {
  const Mesh thin = refinetest::box(2, 1, 1);  // both planes are walls
  Capture cap;
  // NORIG equal to the node count is accepted in the test above, so it is the lack of any node off
  // the walls that gives status 1 here.
  const Merged r = merge(thin, thin.nn(), 0, 3.0f);
  EXPECT_EQ(r.ierr, 1);
  EXPECT_EQ(cap.texts('E'), std::vector<std::string>{"ERROR: MRGNOD. Mesh corruption."});
}

TEST(TetRefineRenumber, KeptListsAsATable) {
  // Five nodes, two elements; node arrays carry the old numbers times 10 and 100.
  struct Case {
    std::string name;
    std::vector<int> keep;
    int ierr;
  };
  // The list that does not ascend is the demanding case for arrays rearranged in place: slot 1
  // receives old node 4, while old node 1 is still needed for slot 2. In the list that starts at
  // 2, values just move down by one place.
  const std::vector<Case> cases = {
      {"identity", {1, 2, 3, 4, 5}, 5},   {"ascending", {1, 3, 4, 5}, 5},
      {"not ascending", {4, 1, 3, 5}, 5}, {"gathering downwards only", {2, 3, 4, 5}, 5},
      {"duplicate", {1, 3, 3, 5}, 1},
  };
  for (const Case& c : cases) {
    std::vector<int> elem = {1, 3, 4, 5, 5, 4, 3, 1};
    std::vector<float> x = {1, 2, 3, 4, 5}, y = {10, 20, 30, 40, 50}, z = {-1, -2, -3, -4, -5};
    std::vector<int> a1 = {10, 20, 30, 40, 50}, a2 = {100, 200, 300, 400, 500}, map(5);
    // Starts at 5 to show that a successful TRRNUM leaves the status as it found it, so a caller
    // has to clear it beforehand. A duplicate in the list sets it to 1.
    int ierr = 5;
    const int nnew = static_cast<int>(c.keep.size()), ne = 2, nnold = 5;
    Capture cap;
    TRRNUM(nnew, ne, nnold, elem.data(), map.data(), c.keep.data(), x.data(), y.data(), z.data(),
           a1.data(), a2.data(), nnold, ierr);
    EXPECT_EQ(ierr, c.ierr) << c.name;
    if (c.ierr == 1) {
      EXPECT_EQ(cap.texts('E'), std::vector<std::string>{"ERROR TRRNUM: Duplicate node numbers"});
      continue;
    }
    EXPECT_TRUE(cap.messages.empty()) << c.name;
    for (int i = 1; i <= nnew; ++i) {
      const int old = c.keep[i - 1];
      EXPECT_EQ(x[i - 1], float(old)) << c.name;
      EXPECT_EQ(y[i - 1], float(10 * old)) << c.name;
      EXPECT_EQ(z[i - 1], float(-old)) << c.name;
      EXPECT_EQ(a1[i - 1], 10 * old) << c.name;
      EXPECT_EQ(a2[i - 1], 100 * old) << c.name;
    }
    const std::vector<int> oldElem = {1, 3, 4, 5, 5, 4, 3, 1};
    for (size_t s = 0; s < elem.size(); ++s) {
      const auto it = std::find(c.keep.begin(), c.keep.end(), oldElem[s]);
      // A corner's new number is the position of its old node in the kept list, counted from 1.
      // With {4, 1, 3, 5} the element 1, 3, 4, 5 becomes 2, 3, 1, 4; with {2, 3, 4, 5} its corner
      // 1 was dropped and gets the unset value.
      const int expected = it == c.keep.end() ? kUnset : 1 + static_cast<int>(it - c.keep.begin());
      EXPECT_EQ(elem[s], expected) << c.name << " corner " << s;
    }
  }
}

}  // namespace
