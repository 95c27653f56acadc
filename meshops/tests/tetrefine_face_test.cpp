/*
 * Checks the library's face routines on generated boxes and small hand-built meshes: listing
 * boundary and wall faces, counting internal faces whose nodes all lie on walls, splitting those
 * faces, and splitting marked elements at their centroids. For the face repair, a mesh is indexed,
 * its boundary faces are listed and indexed in turn, FACCNT derives emark and nface from them, and
 * RCTFAC uses both to write a new mesh. Node and element numbers start at 1 while the vectors
 * start at 0, hence the many subtractions of 1. Volumes, counts and orientation of the results are
 * compared with values worked out here.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "meshops/tetrefine.h"
#include "tetrefine_capture.h"
#include "tetrefine_meshgen.h"

namespace {

using namespace refinetest;

// faces holds three node numbers per face and opp one node per face, in the same order. bmark has
// one entry per node: 1 on the boundary, 0 elsewhere.
struct Faces {
  int nf = 0;
  std::vector<int> faces, opp, bmark;
};
// Calls BNDFAC twice: mode 2 with null outputs yields the count, then the caller's mode fills
// arrays of that size. At least one face is allocated even for a count of 0, so faces can be
// longer than 3 * nf. bmark starts at -1, which lets a test notice a node that was never set.
Faces boundaryFaces(const Mesh& m, const Index& ix, int mode) {
  const int nn = m.nn(), ne = m.ne(), nlist = static_cast<int>(ix.lmnd.size());
  Faces f;
  int count = 0;
  f.bmark.assign(nn, -1);
  BNDFAC(2, m.elem.data(), ix.lmndad.data(), ix.lmnd.data(), f.bmark.data(), nn, ne, nlist, 1,
         count, nullptr, nullptr);
  f.faces.assign(static_cast<size_t>(3 * std::max(count, 1)), 0);
  f.opp.assign(static_cast<size_t>(std::max(count, 1)), 0);
  BNDFAC(mode, m.elem.data(), ix.lmndad.data(), ix.lmnd.data(), f.bmark.data(), nn, ne, nlist,
         count, f.nf, f.faces.data(), f.opp.data());
  EXPECT_EQ(f.nf, count);
  return f;
}

TEST(TetRefineFaces, BoundaryFacesOfACubeOnceEachWithTheirOppositeNode) {
  const int n = 2;
  const Mesh m = refinetest::box(n, n, n);
  const Index ix = buildIndex(m.elem, m.nn(), 4);
  // The faces on the six planes of the cube, found here from the coordinates.
  auto onPlane = [&](const Triple& t) {
    for (const auto* c : {&m.x, &m.y, &m.z}) {
      for (float plane : {0.0f, float(n)}) {
        if ((*c)[t[0] - 1] == plane && (*c)[t[1] - 1] == plane && (*c)[t[2] - 1] == plane) {
          return true;
        }
      }
    }
    return false;
  };
  std::map<Triple, int> expected;  // face -> opposite node
  std::set<int> boundaryNodes;
  for (int e = 1; e <= m.ne(); ++e) {
    for (int k = 1; k <= 4; ++k) {
      const auto& f = kFaceCorners[k - 1];
      // Row k - 1 of kFaceCorners is the face opposite corner k, which is why corner k is stored
      // as the expected opposite node. Sorting the three nodes makes the key independent of the
      // order in which an element lists them.
      const Triple t = sorted(m.corner(e, f[0]), m.corner(e, f[1]), m.corner(e, f[2]));
      if (!onPlane(t)) continue;
      expected[t] = m.corner(e, k);
      boundaryNodes.insert(t.begin(), t.end());
    }
  }
  // Six sides of n * n squares with two triangles each: 48 faces for n = 2.
  ASSERT_EQ(expected.size(), 6u * 2 * n * n);
  const Faces f = boundaryFaces(m, ix, 1);
  std::map<Triple, int> listed;
  for (int i = 0; i < f.nf; ++i) {
    const Triple t = sorted(f.faces[3 * i], f.faces[3 * i + 1], f.faces[3 * i + 2]);
    // The map would merge a repeated face silently, so repeats are caught before the insertion.
    EXPECT_EQ(listed.count(t), 0u) << "listed twice";
    listed[t] = f.opp[i];
  }
  EXPECT_EQ(listed, expected);
  for (int node = 1; node <= m.nn(); ++node) {
    EXPECT_EQ(f.bmark[node - 1], boundaryNodes.count(node) ? 1 : 0) << node;
  }
}

TEST(TetRefineFaces, WallFacesOfASlabAndTheFourWallNodeError) {
  const int nx = 2, ny = 3, k = 2;
  const Mesh m = refinetest::box(nx, ny, k);
  const std::vector<int> walls = refinetest::wallFaces(m, nx, ny, k);
  int nf = -1, ierr = -1;
  // Mode 2 only counts here, with a null face array, and the mode 1 call below fills an array of
  // that size. nf is an output, so the capacity is passed as a separate copy, nfmax.
  genfac(2, m.elem.data(), m.ncls.data(), m.nn(), m.ne(), 1, nf, nullptr, ierr);
  EXPECT_EQ(ierr, 0);
  ASSERT_EQ(nf, static_cast<int>(walls.size() / 3));
  std::vector<int> faces(3 * nf);
  const int nfmax = nf;
  genfac(1, m.elem.data(), m.ncls.data(), m.nn(), m.ne(), nfmax, nf, faces.data(), ierr);
  std::set<Triple> got, want;
  for (int i = 0; i < nf; ++i) {
    got.insert(sorted(faces[3 * i], faces[3 * i + 1], faces[3 * i + 2]));
    want.insert(sorted(walls[3 * i], walls[3 * i + 1], walls[3 * i + 2]));
  }
  EXPECT_EQ(got, want);

  const Mesh thin = refinetest::box(1, 1, 1);  // every node on a wall
  Capture cap;
  genfac(2, thin.elem.data(), thin.ncls.data(), thin.nn(), thin.ne(), 1, nf, nullptr, ierr);
  EXPECT_EQ(ierr, 7);
  EXPECT_EQ(cap.texts('E'), std::vector<std::string>{"PROGRAMMING ERROR: genfac cannot be called "
                                                     "if a tet has four wall nodes"});
}

// A mesh with its boundary-face list as the wall faces, and what FACCNT makes of it.
struct Counted {
  Mesh m;
  Index ix, walls;
  Faces bf;
  // The length has to agree with nscr, which both the constructor and repair set to 1000.
  std::vector<int> emark, scratch = std::vector<int>(1000);
  int nface = -1, ierr = -1;
  // The order matters: boundaryFaces needs ix, and walls is built from the faces it lists. Mode 2
  // is the default; emark and nface from this call are what repair later works from.
  explicit Counted(Mesh mesh, int mode = 2) : m(std::move(mesh)) {
    ix = buildIndex(m.elem, m.nn(), 4);
    bf = boundaryFaces(m, ix, 1);
    // Drops the zero triple that boundaryFaces leaves when there are no faces, so that it is not
    // indexed as a face.
    bf.faces.resize(static_cast<size_t>(3 * bf.nf));
    walls = buildIndex(bf.faces, m.nn(), 3);
    emark.assign(m.ne(), -1);
    const int nlist = static_cast<int>(ix.lmnd.size());
    const int nlwf = static_cast<int>(walls.lmnd.size()), nscr = 1000;
    FACCNT(m.elem.data(), m.ncls.data(), ix.lmnd.data(), ix.lmndad.data(), emark.data(), nface,
           bf.faces.data(), walls.lmnd.data(), walls.lmndad.data(), m.nn(), nlist, m.ne(), bf.nf,
           nlwf, nscr, scratch.data(), mode, ierr);
  }
  // The face repair; returns the output mesh.
  Mesh repair(int& rierr) {
    // Each counted face adds one node and four elements: its two neighbours become three elements
    // each, so 2 turn into 6. The sizes depend on nface, so callers assert that ierr is 0 before
    // they call this.
    const int ne = m.ne(), nn = m.nn(), nlist = static_cast<int>(ix.lmnd.size()), nscr = 1000;
    const int neo = ne + 4 * nface, nno = nn + nface, lec = 1;
    Mesh out;
    out.elem.assign(static_cast<size_t>(4 * neo), 0);
    out.x.assign(nno, 0);
    out.y.assign(nno, 0);
    out.z.assign(nno, 0);
    out.ncls = m.ncls;
    out.ncls.resize(nno, 0);
    int ecls = 0;
    RCTFAC(emark.data(), m.elem.data(), out.elem.data(), ix.lmndad.data(), ix.lmnd.data(),
           m.x.data(), m.y.data(), m.z.data(), out.x.data(), out.y.data(), out.z.data(),
           m.ncls.data(), &ecls, lec, ne, neo, nn, nlist, nno, nscr, scratch.data(), rierr);
    return out;
  }
};

// Point p[i] becomes node i + 1, the number that elem refers to. cls needs one entry per point.
Mesh fromPoints(const std::vector<std::array<float, 3>>& p, const std::vector<int>& cls,
                const std::vector<int>& elem) {
  Mesh m;
  for (const auto& q : p) {
    m.x.push_back(q[0]);
    m.y.push_back(q[1]);
    m.z.push_back(q[2]);
  }
  m.ncls = cls;
  m.elem = elem;
  return m;
}

TEST(TetRefineFaces, AFourWallNodeTetrahedronAloneIsACollapsedMesh) {
  const Mesh one =
      fromPoints({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, {1, 1, 3, 1}, {3, 1, 2, 4});
  Capture cap;
  // The node in the expected message, 3, is both the first corner of the element and the one node
  // with class 3.
  const Counted c(one);
  EXPECT_EQ(c.ierr, 1);
  EXPECT_EQ(cap.texts('E'),
            (std::vector<std::string>{"Mesh collapsed at node:          3", "ERROR mesh corrupt"}));
  // Counting four-wall-node elements only, nothing fails.
  const Counted m1(one, 1);
  EXPECT_EQ(m1.ierr, 0);
  EXPECT_EQ(m1.nface, 1);
}

TEST(TetRefineFaces, AnInternalAllWallFaceIsSplitThroughBothElements) {
  // Face 1-2-3 on the wall nodes, apexes 4 above and 5 below.
  const Mesh pair =
      fromPoints({{0, 0, 0}, {1, 0, 0}, {0.2f, 1, 0}, {0.3f, 0.3f, 1}, {0.4f, 0.2f, -1}},
                 {1, 1, 1, 0, 0}, {1, 2, 3, 4, 2, 1, 3, 5});
  // The second element lists the shared face as 2, 1, 3 because its apex lies on the other side;
  // this gives both elements the same orientation.
  Counted c(pair);
  ASSERT_EQ(c.ierr, 0);
  EXPECT_EQ(c.emark, (std::vector<int>{1, 1}));
  EXPECT_EQ(c.nface, 1);
  int ierr = -1;
  const Mesh out = c.repair(ierr);
  ASSERT_EQ(ierr, 0);
  EXPECT_EQ(out.ne(), 6);
  // Index 5 is node 6, the first one after the five input nodes. It sits at the centroid of face
  // 1-2-3, at x = 1.2 / 3 = 0.4.
  EXPECT_NEAR(out.x[5], (0 + 1 + 0.2) / 3, 1e-6);
  EXPECT_NEAR(out.y[5], (0 + 0 + 1) / 3.0, 1e-6);
  EXPECT_NEAR(totalVolume(out), totalVolume(pair), 1e-6);
  EXPECT_EQ(refinetest::inversionStatus(out), 0);
  // No element keeps all three wall nodes of the face.
  for (int e = 1; e <= out.ne(); ++e) {
    std::set<int> corners;
    for (int k = 1; k <= 4; ++k) corners.insert(out.corner(e, k));
    EXPECT_FALSE(corners.count(1) && corners.count(2) && corners.count(3)) << e;
  }
}

TEST(TetRefineFaces, AFourWallNodeTetrahedronWithFourNeighbours) {
  // A regular tetrahedron of wall nodes and an interior apex beyond each face.
  std::vector<std::array<float, 3>> p = {{1, 1, 1}, {1, -1, -1}, {-1, 1, -1}, {-1, -1, 1}};
  std::vector<int> elem = {1, 2, 3, 4};
  for (int k = 0; k < 4; ++k) {
    std::array<float, 3> apex{};
    // The sum of the three corners times 2/3 is twice their centroid. For nodes 1, 2 and 3 the sum
    // is (1, 1, -1), which puts the apex near (0.67, 0.67, -0.67).
    for (int s = 0; s < 3; ++s) {
      for (int d = 0; d < 3; ++d) apex[d] += p[kFaceCorners[k][s] - 1][d];
    }
    // Twice the face centroid: beyond the face, away from the centre at the origin.
    for (int d = 0; d < 3; ++d) apex[d] *= 2.0f / 3.0f;
    p.push_back(apex);
    const int f0 = kFaceCorners[k][0], f1 = kFaceCorners[k][1], f2 = kFaceCorners[k][2];
    // Two corners are swapped since the apex is outside the central tetrahedron, which keeps the
    // orientation positive. The apex just pushed is node 5 + k.
    elem.insert(elem.end(), {f0, f2, f1, 5 + k});
  }
  const Mesh m = fromPoints(p, {1, 1, 1, 1, 0, 0, 0, 0}, elem);
  ASSERT_EQ(refinetest::inversionStatus(m), 0);
  Counted c(m);
  ASSERT_EQ(c.ierr, 0);
  EXPECT_EQ(c.emark, (std::vector<int>{1, 1, 1, 1, 1}));
  EXPECT_EQ(c.nface, 4);
  int ierr = -1;
  const Mesh out = c.repair(ierr);
  ASSERT_EQ(ierr, 0);
  EXPECT_EQ(out.nn(), 8 + 4);
  EXPECT_EQ(out.ne(), 5 + 16);
  // repair fills the element array with 0 beforehand, so a zero first corner would reveal an
  // element that RCTFAC did not write.
  for (int e = 1; e <= out.ne(); ++e) EXPECT_GT(out.corner(e, 1), 0) << e;
  EXPECT_NEAR(totalVolume(out), totalVolume(m), 1e-5);
  EXPECT_EQ(refinetest::inversionStatus(out), 0);
  // Every face of the new mesh is shared by two elements or lies on the outer boundary.
  std::map<Triple, int> faces;
  for (int e = 1; e <= out.ne(); ++e) {
    for (const auto& f : kFaceCorners) {
      ++faces[sorted(out.corner(e, f[0]), out.corner(e, f[1]), out.corner(e, f[2]))];
    }
  }
  int outer = 0;
  for (const auto& [t, count] : faces) {
    EXPECT_LE(count, 2);
    outer += count == 1;
  }
  // Each of the four outer tetrahedra keeps its three faces around the apex. These have only two
  // wall nodes, so they stay unsplit: 4 * 3 = 12.
  EXPECT_EQ(outer, 12);
}

TEST(TetRefineFaces, CentroidSplit) {
  const Mesh m = refinetest::box(1, 1, 1);
  const int nn = m.nn(), ne = m.ne();
  struct Case {
    std::string name;
    std::vector<int> marked;  // 1-based elements
    int nmark;
    int nnoutDelta;  // NNOUT - (NN + NMARK)
    int ierr;
    std::string text;
  };
  const std::vector<Case> cases = {
      {"none", {}, 0, 0, 0, ""},
      {"one", {4}, 1, 0, 0, ""},
      {"two", {2, 5}, 2, 0, 0, ""},
      {"more marked than NMARK", {2, 5}, 1, 0, 1, "ERROR during refelm"},
      {"fewer marked than NMARK", {3}, 2, 0, 1, "ERROR during refelm"},
      {"output sizes that do not match NMARK", {3}, 1, 1, 1, "ERROR in inputs to refelm routine"},
  };
  for (const Case& c : cases) {
    std::vector<int> emark(ne, 0);
    for (int e : c.marked) emark[e - 1] = 1;
    // A centroid split adds one node and turns one element into four, so two marks need nn + 2
    // nodes and ne + 6 elements. nnoutDelta breaks this relation on purpose in the last case.
    const int nnout = nn + c.nmark + c.nnoutDelta, neout = ne + 3 * c.nmark;
    Mesh out;
    out.elem.assign(static_cast<size_t>(4 * neout), -7);
    out.x.assign(nnout, -7);
    out.y.assign(nnout, -7);
    out.z.assign(nnout, -7);
    Capture cap;
    int ierr = -1;
    refelm(emark.data(), m.elem.data(), out.elem.data(), m.x.data(), m.y.data(), m.z.data(),
           out.x.data(), out.y.data(), out.z.data(), c.nmark, ne, neout, nn, nnout, ierr);
    EXPECT_EQ(ierr, c.ierr) << c.name;
    EXPECT_EQ(cap.texts('E'),
              c.text.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.text})
        << c.name;
    // An error normally means untouched output, still filled with -7. The exception is the case
    // with NMARK 2 and one mark, where 2 > 1 makes this true and the split itself is checked.
    const bool written = c.ierr == 0 || c.nmark > static_cast<int>(c.marked.size());
    if (!written) {
      EXPECT_EQ(out.elem, std::vector<int>(4 * neout, -7)) << c.name << ": nothing written";
      continue;
    }
    // Unmarked elements copied; every marked one becomes four around its centroid (also when
    // fewer elements than NMARK are marked: the split is written, then reported).
    if (c.ierr == 0) {
      EXPECT_NEAR(totalVolume(out), totalVolume(m), 1e-6) << c.name;
    }
    for (int e = 1; e <= ne; ++e) {
      if (emark[e - 1] == 1) continue;
      for (int k = 1; k <= 4; ++k) EXPECT_EQ(out.corner(e, k), m.corner(e, k)) << c.name;
    }
    for (size_t i = 0; i < c.marked.size(); ++i) {
      // emark does not keep the order of the list, so marked has to be ascending for its i-th
      // entry to match the i-th new node.
      const int e = c.marked[i], centre = nn + 1 + static_cast<int>(i);
      double cx = 0;
      for (int k = 1; k <= 4; ++k) cx += m.x[m.corner(e, k) - 1] / 4.0;
      EXPECT_NEAR(out.x[centre - 1], cx, 1e-6) << c.name;
      // The marked element keeps its slot with corner 4 replaced by the centre; the other three
      // pieces follow the original elements, with the centre in place of corner k. In case "two",
      // element 5 has i = 1, so its centre is nn + 2 and its pieces are ne + 4 to ne + 6.
      EXPECT_EQ(out.corner(e, 4), centre) << c.name;
      for (int k = 1; k <= 3; ++k) {
        const int piece = ne + 3 * static_cast<int>(i) + k;
        EXPECT_EQ(out.corner(piece, k), centre) << c.name;
        EXPECT_GT(refinetest::elementVolume(out, piece), 0) << c.name;
      }
    }
  }
}

}  // namespace
