// Layers from the walls, edge marking, mid-point nodes, element edge codes and their decoding.
#include <algorithm>
#include <cstdint>

#include "meshops/tetrefine.h"
#include "tetrefine_int.h"

using namespace tetrefine;

namespace {

// Numbers nodes in layers outward from the walls, picks edges to split and turns the picks into a
// split code per element. LAYSPL and WALSPL mark an edge by writing its future mid-point node,
// counted up from NN + 1, at the edge's position in the node graph. MIDCRD reads those marks to
// place and classify the new nodes, and EDGCOD reads them to build the six-bit element codes that
// DECBIT decodes. An edge may carry its mark in only one of its two rows. A graph row opens with
// the node's own entry, so neighbour scans start one past it.
bool isWall(int cls) {
  return cls == 1 || cls == 3;
}

// Is j among the neighbours of i in the graph (rowbeg, col)? The row's own entry is skipped.
bool inRow(const F1<const int>& rowbeg, const F1<const int>& col, int i, int j) {
  for (int k = rowbeg(i) + 1; k < rowbeg(i + 1); ++k) {
    if (col(k) == j) return true;
  }
  return false;
}

}  // namespace

// Sets MID to 1 on nodes with no neighbour one layer deeper, then evens the marks out within each
// layer. On a chain of five nodes with walls at both ends the layers are 0, 1, 2, 1, 0 and only
// the third node is marked.
void LAYNUM(int* MID, int* LAYER, const int* COL, const int* ROWBEG, const int* NCLS,
            const int& NNZ, const int& LROW, const int& NN) {
  F1<int> mid(MID, NN), layer(LAYER, NN);
  F1<const int> col(COL, NNZ), rowbeg(ROWBEG, LROW), ncls(NCLS, NN);
  int numbered = 0;
  for (int n = 1; n <= NN; ++n) {
    if (ncls(n) == 0 || ncls(n) == 2) {
      // Class 2 nodes start unset like those of class 0, so they receive a layer from the walls
      // rather than acting as one.
      layer(n) = kUnset;
    } else {
      layer(n) = 0;
      ++numbered;
    }
    mid(n) = 0;
  }
  // Sweeps from the walls inwards; once every node is numbered one more sweep marks the deepest
  // layer.
  bool last = false;
  for (int l = 0;; ++l) {
    int swept = 0;
    for (int i = 1; i <= NN; ++i) {
      if (layer(i) != l) continue;
      ++swept;
      bool found = false;
      for (int k = rowbeg(i) + 1; k < rowbeg(i + 1); ++k) {
        const int j = col(k);
        if (layer(j) == l + 1) {
          found = true;
        } else if (layer(j) == kUnset) {
          layer(j) = l + 1;
          ++numbered;
          found = true;
        }
      }
      if (!found) mid(i) = 1;
    }
    // An empty sweep ends the loop when some nodes have no path to a wall; those keep kUnset.
    if (swept == 0 || last) break;
    if (numbered >= NN) last = true;
  }
  // Clean-up: a mark beside an unmarked node of the same layer (not an interface node) goes.
  for (int i = 1; i <= NN; ++i) {
    if (mid(i) != 1) continue;
    for (int k = rowbeg(i) + 1; k < rowbeg(i + 1); ++k) {
      const int j = col(k);
      if (layer(j) == layer(i) && ncls(j) != 2 && mid(j) == 0) {
        // A removed mark is held as -1 until the pass ends. Zero would make it look unmarked to
        // later nodes and the removal would run on through the layer.
        mid(i) = -1;
        break;
      }
    }
  }
  for (int i = 1; i <= NN; ++i) {
    if (mid(i) == -1) mid(i) = 0;
  }
  // Spread to the unmarked neighbours of the same layer.
  for (int i = 1; i <= NN; ++i) {
    if (mid(i) <= 0) continue;
    for (int k = rowbeg(i) + 1; k < rowbeg(i + 1); ++k) {
      const int j = col(k);
      // The new mark is stored negative so that it does not spread again in this pass; only direct
      // neighbours of the original marks are reached.
      if (layer(j) == layer(i) && mid(j) == 0) mid(j) = -mid(i);
    }
  }
  for (int i = 1; i <= NN; ++i) {
    if (mid(i) < 0) mid(i) = -mid(i);
  }
}

// Marks edges so that columns of fewer than NT / 2 layers, rounded up, gain layers. LAYER and MARK
// are reset first, and NADD returns the number of new nodes.
void LAYSPL(const int& NT, const int& LMIN, int& NADD, const int* MID, int* MARK, int* TAG,
            int* LAYER, const int* COL, const int* ROWBEG, const int* NCLS, const int& NNZ,
            const int& LROW, const int& NN) {
  F1<const int> mid(MID, NN), col(COL, NNZ), rowbeg(ROWBEG, LROW), ncls(NCLS, NN);
  F1<int> mark(MARK, NNZ), tag(TAG, NN), layer(LAYER, NN);
  for (int n = 1; n <= NN; ++n) {
    layer(n) = ncls(n) == 0 || ncls(n) == 2 ? kUnset : 0;
    tag(n) = 0;
  }
  for (int k = 1; k <= NNZ; ++k) mark(k) = 0;
  NADD = 0;
  const int h = (NT + 1) / 2;
  if (LMIN >= h) return;
  // Layers up to H, and the depth tag of every mid-plane node that has no deeper neighbour.
  for (int l = 1; l <= h; ++l) {
    const int p = l - 1;
    for (int i = 1; i <= NN; ++i) {
      if (layer(i) != p) continue;
      bool found = false;
      for (int k = rowbeg(i) + 1; k < rowbeg(i + 1); ++k) {
        const int j = col(k);
        if (layer(j) == l) {
          found = true;
        } else if (layer(j) == kUnset) {
          layer(j) = l;
          found = true;
        }
        // An edge joining two nodes of class 2 or more, or leading from an inner layer to a class
        // 2 node, counts as a deeper neighbour, so the node gets no tag.
        if (ncls(i) >= 2 && ncls(j) >= 2) {
          found = true;
        } else if (layer(i) > 0 && ncls(j) == 2) {
          found = true;
        }
      }
      // The tag is the number of layers to add: at most one per existing layer, and no more than
      // are lacking. With h = 5, depth 3 gives min(3, 2) = 2 and depth 4 gives min(4, 1) = 1.
      if (mid(i) == 1 && p >= LMIN && !found) tag(i) = std::min(p, h - p);
    }
  }
  // From the deepest tags outwards: a node whose tag equals its layer splits its edges to the
  // layer below and hands the tag on; a larger tag travels down unchanged.
  int newNode = NN;
  for (int l = h - 1; l >= 1; --l) {
    for (int i = 1; i <= NN; ++i) {
      if (layer(i) != l) continue;
      if (tag(i) == l) {
        for (int k = rowbeg(i) + 1; k < rowbeg(i + 1); ++k) {
          const int j = col(k);
          if (layer(j) != l - 1) continue;
          if (ncls(i) == 2 || ncls(j) == 2 || (ncls(i) == 3 && ncls(j) == 3)) continue;
          // The mark goes into the deeper node's row only, which keeps it out of the other row as
          // EDGCOD demands.
          mark(k) = ++newNode;
          tag(j) = l - 1;
        }
      } else if (tag(i) > 0) {
        // Here the tag is smaller than the layer, so it moves down without splitting until the two
        // agree. A tag of 1 set on layer 4 passes layers 3 and 2 and splits only the edges from
        // layer 1 to layer 0.
        for (int k = rowbeg(i) + 1; k < rowbeg(i + 1); ++k) {
          const int j = col(k);
          if (layer(j) == l - 1) tag(j) = tag(i);
        }
        tag(i) = 0;
      }
    }
  }
  NADD = newNode - NN;
}

void WALEDG(const int* WCOL, const int* WROW, const int& NNZW, const int& LROWW, const int* NCLS,
            const int& NN, const int& I, const int& J, int& RESULT) {
  F1<const int> wcol(WCOL, NNZW), wrow(WROW, LROWW), ncls(NCLS, NN);
  if (!inRow(wrow, wcol, I, J)) {
    RESULT = 0;
  } else {
    RESULT = ncls(I) < 2 || ncls(J) < 2 ? 1 : 2;
  }
}

// Puts a new node on edges that join two wall nodes without being wall edges themselves, except
// where both ends have class 3.
void WALSPL(int& NADD, int* MARK, const int* WROW, const int* WCOL, const int* COL,
            const int* ROWBEG, const int* NCLS, const int& NNZW, const int& NNZ, const int& NN) {
  F1<int> mark(MARK, NNZ);
  F1<const int> col(COL, NNZ), rowbeg(ROWBEG, int64_t{NN} + 1), ncls(NCLS, NN);
  const int lroww = NN + 1;
  NADD = 0;
  for (int i = 1; i <= NN; ++i) {
    const int b = rowbeg(i), e = rowbeg(i + 1);
    if (!isWall(ncls(i))) {
      for (int k = b; k < e; ++k) mark(k) = 0;
      continue;
    }
    mark(b) = 0;
    for (int k = b + 1; k < e; ++k) {
      const int j = col(k);
      // Taking an edge only from its lower-numbered end gives it a single number.
      if (j <= i) continue;
      mark(k) = 0;
      if ((ncls(i) == 3 && ncls(j) == 3) || ncls(j) == 0 || !isWall(ncls(j))) continue;
      int wall = 0;
      WALEDG(WCOL, WROW, NNZW, lroww, NCLS, NN, i, j, wall);
      if (wall < 1) {
        ++NADD;
        mark(k) = NN + NADD;
      }
    }
  }
}

// NCLS and NFLAG are only ever raised to 1 for a new node, so the caller must fill their entries
// above NN beforehand.
void MIDCRD(const int* WROW, const int* WCOL, const float* X, const float* Y, const float* Z,
            float* XO, float* YO, float* ZO, const int* MARK, const int* ROWBEG, const int* COL,
            int* NFLAG, int* NCLS, const int& NNZW, const int& NNZ, const int& NMAX, const int& NN,
            const int& NROW) {
  F1<const int> wrow(WROW, int64_t{NN} + 1), wcol(WCOL, NNZW);
  F1<const float> x(X, NN), y(Y, NN), z(Z, NN);
  F1<float> xo(XO, NMAX), yo(YO, NMAX), zo(ZO, NMAX);
  F1<const int> mark(MARK, NNZ), rowbeg(ROWBEG, int64_t{NROW} + 1), col(COL, NNZ);
  F1<int> nflag(NFLAG, NMAX), ncls(NCLS, NMAX);
  for (int n = 1; n <= NN; ++n) {
    xo(n) = x(n);
    yo(n) = y(n);
    zo(n) = z(n);
  }
  for (int i = 1; i <= NROW; ++i) {
    for (int k = rowbeg(i) + 1; k < rowbeg(i + 1); ++k) {
      const int m = mark(k);
      if (m <= NN) continue;
      const int j = col(k);
      xo(m) = static_cast<float>(0.5 * (double{x(i)} + double{x(j)}));
      yo(m) = static_cast<float>(0.5 * (double{y(i)} + double{y(j)}));
      zo(m) = static_cast<float>(0.5 * (double{z(i)} + double{z(j)}));
      if (ncls(i) >= 2 && ncls(j) >= 2) {
        // The coordinates are already set at this point; only the class and flag are left as the
        // caller gave them.
        RMSGW(text::kInterface);
        continue;
      }
      if (ncls(i) != 0 && ncls(j) != 0 && inRow(wrow, wcol, i, j)) ncls(m) = 1;
      if (nflag(i) == 1 && nflag(j) == 1) nflag(m) = 1;
    }
  }
}

// Adds weight 2**(k-1) to every element around a marked edge, k being its local number there.
// Corners 2 and 4 form edge 5, which adds 16. NADDEL counts the extra elements in modes 3 and 4;
// in other modes a non-zero code gives ierr 2.
void EDGCOD(const int& MODE, int& NADDEL, const int* MARK, const int* COL, const int* ROWBEG,
            const int* ELEM, int* CODE, const int* LMND, const int* LMNDAD, const int& NNZ,
            const int& LROW, const int& NN, const int& NE, const int& NLMND, const int& NELEM,
            int& ierr) {
  ierr = 0;
  NADDEL = 0;
  F1<const int> mark(MARK, NNZ), col(COL, NNZ), rowbeg(ROWBEG, LROW);
  F1<const int> list(LMND, NLMND), first(LMNDAD, int64_t{NN} + 1);
  F2<const int> elem(ELEM, 4, NELEM);
  F1<int> code(CODE, NE);
  for (int e = 1; e <= NE; ++e) code(e) = 0;
  for (int i = 1; i <= NN; ++i) {
    for (int k = rowbeg(i) + 1; k < rowbeg(i + 1); ++k) {
      if (mark(k) == 0) continue;
      const int j = col(k);
      // A mark in both rows would add the edge twice.
      for (int q = rowbeg(j) + 1; q < rowbeg(j + 1); ++q) {
        // Adding an edge twice would carry into the next edge's bit: edge 1 counted twice gives 2,
        // the code of edge 2.
        if (col(q) == i && mark(q) != 0) {
          RMSGE(text::kEdgcodBoth);
          ierr = 1;
          return;
        }
      }
      for (int p = first(i); p < first(i + 1); ++p) {
        const int e = list(p);
        int g = 0, h = 0;
        for (int c = 1; c <= 4; ++c) {
          if (elem(c, e) == i) g = c;
          if (elem(c, e) == j) h = c;
        }
        if (h == 0 || g == 0) continue;
        code(e) += 1 << (edgeOf(std::min(g, h), std::max(g, h)) - 1);
      }
    }
  }
  if (MODE == 3 || MODE == 4) {
    for (int e = 1; e <= NE; ++e) {
      if (code(e) == 0) continue;
      int nodes[4] = {elem(1, e), elem(2, e), elem(3, e), elem(4, e)};
      int flags[6], nsub = 1, type = 0, err = 0;
      DECBIT(code(e), nodes, flags, nsub, type, err);
      if (err != 0) {
        ierr = err;
        continue;
      }
      NADDEL += nsub - 1;
    }
  } else {
    for (int e = 1; e <= NE; ++e) {
      if (code(e) != 0) {
        ierr = 2;
        break;
      }
    }
  }
}

// Peels off the weights from 32 down to 1, so 35 = 32 + 2 + 1 flags edges 6, 2 and 1. NSUB is the
// number of pieces and TYPE selects the template in SPLELM.
void DECBIT(const int& CODE, const int* NODES, int* FLAGS, int& NSUB, int& TYPE, int& ierr) {
  F1<const int> nodes(NODES, 4);
  F1<int> flags(FLAGS, 6);
  ierr = 0;
  NSUB = 1;
  TYPE = 0;
  int rest = CODE, n = 0;
  for (int k = 6; k >= 1; --k) {
    const int w = 1 << (k - 1);
    flags(k) = 0;
    if (rest >= w) {
      flags(k) = 1;
      rest -= w;
      ++n;
    }
  }
  // A remainder means the code was negative or above 63.
  if (rest != 0) {
    RMSGE(text::kDecbit);
    ierr = 1;
    return;
  }
  int cnt[5] = {0, 0, 0, 0, 0};
  for (int k = 1; k <= 6; ++k) {
    if (flags(k) == 0) continue;
    ++cnt[kEdge[k - 1][0]];
    ++cnt[kEdge[k - 1][1]];
  }
  auto some = [&](int v) { return cnt[1] == v || cnt[2] == v || cnt[3] == v || cnt[4] == v; };
  switch (n) {
    case 1:
      NSUB = 2;
      TYPE = 1;
      break;
    case 2:
      // Opposite edges have local numbers that add up to 7.
      if ((flags(1) && flags(6)) || (flags(2) && flags(5)) || (flags(3) && flags(4))) {
        NSUB = 4;
        TYPE = 24;
      } else {
        NSUB = 3;
        TYPE = 23;
      }
      break;
    case 3:
      // A corner without marks means the three edges bound one face, as in code 11 (edges 1, 2,
      // 4); a corner with three means they all meet there, as in code 7.
      if (some(0)) {
        NSUB = 4;
        TYPE = 31;
      } else if (some(3)) {
        NSUB = 4;
        TYPE = 32;
      } else {
        // A path through the four corners: five sub-elements when an unmarked diagonal leaves a
        // middle corner of the path with the lower node number.
        TYPE = 34;
        for (int k = 1; k <= 6; ++k) {
          if (flags(k) != 0) continue;
          const int a = kEdge[k - 1][0], b = kEdge[k - 1][1];
          // For the path 1-2-3-4 (code 41), nodes 10, 20, 30, 40 give type 33 because 20 < 40 on
          // diagonal 2-4, while 10, 30, 40, 20 give type 34.
          if ((cnt[a] == 2 && nodes(a) < nodes(b)) || (cnt[b] == 2 && nodes(b) < nodes(a))) {
            TYPE = 33;
          }
        }
        NSUB = TYPE == 33 ? 5 : 4;
      }
      break;
    case 4:
      NSUB = 6;
      // A corner with three marks exists only when the two unmarked edges share a corner; when
      // they are opposite, each corner has two.
      TYPE = some(3) ? 41 : 42;
      break;
    case 5:
      NSUB = 7;
      TYPE = 5;
      break;
    case 6:
      NSUB = 8;
      TYPE = 6;
      break;
    default:
      break;
  }
}
