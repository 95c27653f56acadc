// Wall faces, boundary faces, the repair of internal faces whose three corners lie on the wall,
// and the centroid split of marked elements.
#include <algorithm>
#include <array>
#include <cstdint>
#include <utility>
#include <vector>

#include "meshops/tetrefine.h"
#include "tetrefine_int.h"

using namespace tetrefine;

namespace {

// Finds, counts and splits tetra faces, using 1-based views on the caller's arrays. The face
// searches rest on FACNBR, which finds the element across a face from the node->element lists.
// FACCNT marks elements whose wall nodes form a face that is not a true wall face, and RCTFAC
// reads those marks and splits each such face at its centroid, so both must choose faces by the
// same rule. refelm is the simpler alternative that splits marked elements at their own centroid.
// Failures are reported through RMSGE and a nonzero ierr.
bool isWall(int cls) {
  return cls == 1 || cls == 3;
}

// Are the first three corners of column e the nodes f[0..2] in some order?
bool holdsFace(const F2<int>& el, int e, const int* f) {
  int found = 0;
  for (int k = 1; k <= 3; ++k) {
    const int n = el(k, e);
    found += n == f[0] || n == f[1] || n == f[2];
  }
  // Three hits alone do not prove a match: corners 5, 5, 7 against the face 5, 7, 9 also give
  // three, so the corners must differ as well.
  return found == 3 && el(1, e) != el(2, e) && el(1, e) != el(3, e) && el(2, e) != el(3, e);
}

}  // namespace

// Collects the face opposite the single non-wall corner of each element with three wall nodes.
// With MODE other than 1 it only counts, which gives the size FACES needs. An element with four
// wall nodes ends the search with ierr 7, leaving NF at the count so far.
void genfac(const int& MODE, const int* ELEM, const int* NCLS, const int& NN, const int& NE,
            const int& NFMAX, int& NF, int* FACES, int& ierr) {
  ierr = 0;
  NF = 0;
  F2<const int> elem(ELEM, 4, NE);
  F1<const int> ncls(NCLS, NN);
  F2<int> faces(FACES, 3, NFMAX);
  for (int e = 1; e <= NE; ++e) {
    int w = 0;
    for (int k = 1; k <= 4; ++k) w += isWall(ncls(elem(k, e)));
    if (w == 4) {
      RMSGE(text::kGenfac);
      ierr = 7;
      return;
    }
    if (w != 3) continue;
    for (int k = 1; k <= 4; ++k) {
      if (isWall(ncls(elem(k, e)))) continue;
      ++NF;
      if (MODE != 1) continue;
      for (int s = 1; s <= 3; ++s) faces(s, NF) = elem(kFace[k - 1][s - 1], e);
    }
  }
}

// Joins the element lists of the three face nodes, without IE, in SCRATCH; an element that occurs
// three times holds the whole face. SCRATCH must have room for the three lists together. The
// result is 0 for a face with no element on its other side.
int FACNBR(const int& IE, const int* FACE, const int* LMND, const int* LMNDAD, int* SCRATCH,
           const int& NN, const int& NLMND, const int& NSCR) {
  F1<const int> face(FACE, 3), list(LMND, NLMND), first(LMNDAD, int64_t{NN} + 1);
  F1<int> scr(SCRATCH, NSCR);
  int n = 0;
  for (int s = 1; s <= 3; ++s) {
    const int node = face(s);
    for (int p = first(node); p < first(node + 1); ++p) {
      if (list(p) != IE) scr(++n) = list(p);
    }
  }
  for (int i = 1; i <= n; ++i) {
    const int e = scr(i);
    // Zero marks an entry already counted, which works because element numbers start at 1. For 9 7
    // 4 7 7 the 9 is counted once and erased, then 7 reaches three and is returned.
    if (e == 0) continue;
    int count = 0;
    for (int j = i; j <= n; ++j) {
      if (scr(j) != e) continue;
      ++count;
      scr(j) = 0;
    }
    if (count >= 3) return e;
  }
  return 0;
}

// A face is on the boundary when FACNBR finds no element across it. NF is counted in every mode,
// but FACES, OPP and the marks of boundary nodes are filled only when MODE is 1; BMARK is cleared
// either way.
void BNDFAC(const int& MODE, const int* ELEM, const int* LMNDAD, const int* LMND, int* BMARK,
            const int& NN, const int& NE, const int& NLMND, const int& NFMAX, int& NF, int* FACES,
            int* OPP) {
  F2<const int> elem(ELEM, 4, NE);
  F1<const int> first(LMNDAD, int64_t{NN} + 1);
  F1<int> bmark(BMARK, NN);
  F2<int> faces(FACES, 3, NFMAX);
  F1<int> opp(OPP, NFMAX);
  for (int n = 1; n <= NN; ++n) bmark(n) = 0;
  NF = 0;
  // Room for the elements of any three nodes' lists.
  int64_t most = 0;
  for (int n = 1; n <= NN; ++n) most = std::max<int64_t>(most, first(n + 1) - first(n));
  // If the longest list has 24 elements, 72 entries are enough for any face. The minimum of 1
  // keeps the buffer non-empty when all lists are empty.
  std::vector<int> scratch(static_cast<size_t>(std::max<int64_t>(3 * most, 1)));
  const int nscr = static_cast<int>(scratch.size());
  for (int e = 1; e <= NE; ++e) {
    for (int k = 1; k <= 4; ++k) {
      int f[3];
      for (int s = 0; s < 3; ++s) f[s] = elem(kFace[k - 1][s], e);
      if (FACNBR(e, f, LMND, LMNDAD, scratch.data(), NN, NLMND, nscr) != 0) continue;
      ++NF;
      if (MODE != 1) continue;
      opp(NF) = elem(k, e);
      for (int s = 1; s <= 3; ++s) {
        faces(s, NF) = f[s - 1];
        bmark(f[s - 1]) = 1;
      }
    }
  }
}

// Counts the faces RCTFAC will split and marks their elements in EMARK. An element is marked if
// all four nodes are wall nodes, or if three are and their face is missing from the wall face
// list.
void FACCNT(const int* ELEM, const int* NCLS, const int* LMND, const int* LMNDAD, int* EMARK,
            int& NFACE, const int* WFACE, const int* LWF, const int* LWFAD, const int& NN,
            const int& NLMND, const int& NE, const int& NWF, const int& NLWF, const int& NSCR,
            int* SCRATCH, const int& MODE, int& ierr) {
  ierr = 0;
  NFACE = 0;
  F2<const int> elem(ELEM, 4, NE), wface(WFACE, 3, NWF);
  F1<const int> ncls(NCLS, NN), lwf(LWF, NLWF), lwfad(LWFAD, int64_t{NN} + 1);
  F1<int> emark(EMARK, NE);
  for (int e = 1; e <= NE; ++e) emark(e) = 0;
  auto neighbour = [&](int e, const int* f) {
    return FACNBR(e, f, LMND, LMNDAD, SCRATCH, NN, NLMND, NSCR);
  };
  for (int e = 1; e <= NE; ++e) {
    int wall[4], w = 0;
    for (int k = 1; k <= 4; ++k) {
      if (isWall(ncls(elem(k, e)))) wall[w++] = elem(k, e);
    }
    bool collapsed = false;
    if (w == 4) {
      emark(e) = 1;
      // In this mode an element with four wall nodes counts as one and its faces are not looked
      // at.
      if (MODE == 1) {
        ++NFACE;
        continue;
      }
      int found = 0;
      for (int m = 1; m <= 4; ++m) {
        int f[3];
        for (int s = 0; s < 3; ++s) f[s] = elem(kFace[m - 1][s], e);
        const int nb = neighbour(e, f);
        if (nb == 0) continue;
        ++found;
        // A neighbour marked earlier has already counted this face. If elements 3 and 8 share it,
        // it counts at 3, while 8 is still unmarked, and is passed over at 8.
        if (emark(nb) == 0) ++NFACE;
      }
      collapsed = found == 0;
    } else if (w == 3) {
      // A wall face of the list that holds the three wall nodes: a true wall face.
      bool listed = false;
      // Searching the faces around the first wall node is enough, since a face holding all three
      // must be in that node's list; the other two nodes then need two hits.
      for (int p = lwfad(wall[0]); p < lwfad(wall[0] + 1) && !listed; ++p) {
        const int f = lwf(p);
        int hits = 0;
        for (int s = 1; s <= 3; ++s) hits += wface(s, f) == wall[1] || wface(s, f) == wall[2];
        listed = hits >= 2;
      }
      if (listed) continue;
      emark(e) = 1;
      const int nb = neighbour(e, wall);
      // A face that is neither listed as wall nor shared with another element cannot occur in a
      // sound mesh, so it is reported as corrupt.
      if (nb == 0) {
        collapsed = true;
      } else if (emark(nb) == 0) {
        ++NFACE;
      }
    }
    if (collapsed) {
      RMSGE(collapsedNodeText(elem(1, e)).c_str());
      RMSGE(text::kMeshCorrupt);
      ierr = 1;
      return;
    }
  }
}

// Each chosen face gets a node at its centroid, and the element on either side becomes three. A
// face thus adds one node and four elements, for which NNOMAX and NEOMAX must leave room. Original
// nodes and elements keep their numbers.
void RCTFAC(const int* EMARK, const int* ELEM, int* ELOUT, const int* LMNDAD, const int* LMND,
            const float* X, const float* Y, const float* Z, float* XO, float* YO, float* ZO,
            const int* NCLS, int* ECLS, const int& LEC, const int& NE, const int& NEOMAX,
            const int& NN, const int& NLMND, const int& NNOMAX, const int& NSCR, int* SCRATCH,
            int& ierr) {
  ierr = 0;
  F1<const int> emark(EMARK, NE), ncls(NCLS, NN);
  F2<const int> elem(ELEM, 4, NE);
  F2<int> elout(ELOUT, 4, NEOMAX);
  F1<const float> x(X, NN), y(Y, NN), z(Z, NN);
  F1<float> xo(XO, NNOMAX), yo(YO, NNOMAX), zo(ZO, NNOMAX);
  F1<int> ecls(ECLS, LEC);
  for (int n = 1; n <= NN; ++n) {
    xo(n) = x(n);
    yo(n) = y(n);
    zo(n) = z(n);
  }
  for (int e = 1; e <= NE; ++e) {
    for (int k = 1; k <= 4; ++k) elout(k, e) = elem(k, e);
  }
  int nnc = NN, nec = NE;
  auto fail = [&]() {
    RMSGE(text::kRctfac);
    ierr = 1;
  };
  // The output element that now holds face f of what was element e: e itself while it is whole
  // or holds the face in its first three corners, else the last piece split off from it.
  auto pieceOf = [&](int e, const int* f) {
    // Every piece made below has its new centroid node as corner 4, so a corner 4 above NN tells
    // that e has been split.
    if (elout(4, e) <= NN || holdsFace(elout, e, f)) return e;
    for (int p = nec; p > NE; --p) {
      // After one split, e and its sister pieces share the centroid in corner 4. If e is split
      // again, that older centroid moves to its corner 1 and a newer one takes corner 4, so both
      // corners are compared to find the sisters.
      if ((elout(4, p) == elout(4, e) || elout(4, p) == elout(1, e)) && holdsFace(elout, p, f)) {
        return p;
      }
    }
    return 0;
  };
  for (int i = 1; i <= NE; ++i) {
    if (emark(i) != 1) continue;
    int w = 0;
    for (int k = 1; k <= 4; ++k) w += isWall(ncls(elem(k, i)));
    for (int k = 1; k <= 4; ++k) {
      // With three wall nodes only the face opposite the remaining corner is split; with four,
      // each face is a candidate.
      if (w == 3 && isWall(ncls(elem(k, i)))) continue;
      int f[3];
      for (int s = 0; s < 3; ++s) f[s] = elem(kFace[k - 1][s], i);
      const int u = FACNBR(i, f, LMND, LMNDAD, SCRATCH, NN, NLMND, NSCR);
      // Boundary faces stay whole, and a face between two marked elements was already split when
      // the lower number came up. FACCNT counts by the same rule.
      if (u == 0 || (emark(u) == 1 && u < i)) continue;
      const int c = ++nnc;
      double sx = 0, sy = 0, sz = 0;
      for (int n : f) {
        sx += x(n);
        sy += y(n);
        sz += z(n);
      }
      xo(c) = static_cast<float>(sx / 3.0);
      yo(c) = static_cast<float>(sy / 3.0);
      zo(c) = static_cast<float>(sz / 3.0);
      const int pi = elout(4, i) <= NN ? i : pieceOf(i, f);
      const int pu = pieceOf(u, f);
      if (pi == 0 || pu == 0) {
        fail();
        return;
      }
      // A piece holds the face in its first three corners, so its apex is corner 4, the centroid
      // of an earlier split.
      const int apexI = elout(4, i) <= NN ? elem(k, i) : elout(4, pi);
      int apexU = 0;
      for (int s = 1; s <= 4; ++s) {
        const int n = elout(s, pu);
        if (n != f[0] && n != f[1] && n != f[2]) apexU = n;
      }
      // Each side: the piece and two new elements around the new node.
      const std::array<std::pair<int, int>, 2> sides = {{{pi, apexI}, {pu, apexU}}};
      for (const auto& [piece, apex] : sides) {
        const int tri[3][3] = {{f[0], f[1], c}, {f[1], f[2], c}, {f[2], f[0], c}};
        for (int t = 0; t < 3; ++t) {
          // The first of the three keeps the piece's number and the others are appended. With NE =
          // 100 the first face gives 101 and 102 on one side, 103 and 104 on the other.
          const int target = t == 0 ? piece : ++nec;
          elout(1, target) = apex;
          for (int s = 0; s < 3; ++s) elout(s + 2, target) = tri[t][s];
          if (LEC > 1 && t > 0) ecls(target) = ecls(piece);
        }
      }
    }
  }
}

void refelm(const int* EMARK, const int* ELEM, int* ELOUT, const float* X, const float* Y,
            const float* Z, float* XO, float* YO, float* ZO, const int& NMARK, const int& NE,
            const int& NEOUT, const int& NN, const int& NNOUT, int& ierr) {
  ierr = 0;
  // The output sizes must match exactly: 10 marks on 50 nodes and 100 elements need NNOUT = 60 and
  // NEOUT = 130. The 64-bit sums keep large counts from overflowing.
  if (int64_t{NNOUT} != int64_t{NMARK} + NN || int64_t{NEOUT} != 3 * int64_t{NMARK} + NE) {
    RMSGE(text::kRefelmInput);
    ierr = 1;
    return;
  }
  F1<const int> emark(EMARK, NE);
  // More marked elements than the outputs hold room for: nothing is written.
  int marked = 0;
  for (int j = 1; j <= NE; ++j) marked += emark(j) == 1;
  if (marked > NMARK) {
    RMSGE(text::kRefelmDuring);
    ierr = 1;
    return;
  }
  F2<const int> elem(ELEM, 4, NE);
  F2<int> elout(ELOUT, 4, NEOUT);
  F1<const float> x(X, NN), y(Y, NN), z(Z, NN);
  F1<float> xo(XO, NNOUT), yo(YO, NNOUT), zo(ZO, NNOUT);
  for (int n = 1; n <= NN; ++n) {
    xo(n) = x(n);
    yo(n) = y(n);
    zo(n) = z(n);
  }
  int m = 0;
  for (int j = 1; j <= NE; ++j) {
    for (int k = 1; k <= 4; ++k) elout(k, j) = elem(k, j);
    if (emark(j) != 1) continue;
    const int c = NN + m + 1;
    double sx = 0, sy = 0, sz = 0;
    for (int k = 1; k <= 4; ++k) {
      sx += x(elem(k, j));
      sy += y(elem(k, j));
      sz += z(elem(k, j));
    }
    xo(c) = static_cast<float>(sx / 4.0);
    yo(c) = static_cast<float>(sy / 4.0);
    zo(c) = static_cast<float>(sz / 4.0);
    elout(4, j) = c;
    for (int k = 1; k <= 3; ++k) {
      // Each marked element owns three consecutive numbers after NE. With NE = 100 the second one
      // (m = 1) gets 104 to 106.
      const int target = NE + 3 * m + k;
      for (int s = 1; s <= 4; ++s) elout(s, target) = elem(s, j);
      // Putting the centroid in place of one corner leaves a quarter of the volume with the same
      // sign, so the orientation of the element is kept.
      elout(k, target) = c;
    }
    ++m;
  }
  // Only too few marks can get here, as too many were refused above; the outputs are already
  // written by then.
  if (m != NMARK) {
    RMSGE(text::kRefelmDuring);
    ierr = 1;
  }
}
