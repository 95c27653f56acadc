// Splitting of tetrahedra by fixed templates per split type, with the quality closure.
//
// Every template breaks its ties by global node numbers (or mid-node numbers), so two elements
// that share a face cut it into the same triangles: on a face with two marked edges (common
// corner C, far corners P and Q) the quadrilateral left beside C is always cut from the far
// corner with the lower number to the mid-point of the other marked edge.
#include <algorithm>
#include <array>
#include <cstdint>
#include <utility>

#include "meshops/tetrefine.h"
#include "tetrefine_int.h"

using namespace tetrefine;

namespace {

// One edge of the element being split: its local ends A, B and the node M at its mid-point.
struct Slot {
  int a = 0, b = 0, m = 0;
};

// Four global corners, positions 1..4 (position 0 unused).
struct Tet {
  std::array<int, 5> c{};
  int& operator()(int k) { return c[k]; }
  int operator()(int k) const { return c[k]; }
  // A copy with position k holding node n.
  Tet with(int k, int n) const {
    Tet t = *this;
    t(k) = n;
    return t;
  }
  Tet with(int k1, int n1, int k2, int n2) const { return with(k1, n1).with(k2, n2); }
};

Tet tet(int a, int b, int c, int d) {
  Tet t;
  t.c = {0, a, b, c, d};
  return t;
}

// Working state of one element.
struct Split {
  Tet E;                     // the element's corners
  std::array<Slot, 7> s;     // slots 1..6
  std::array<int, 5> cnt{};  // marked edges at each corner
  std::array<Tet, 9> S;      // sub-elements 1..count
  int count = 0;

  int g(int local) const { return E(local); }  // global number of a local corner
  bool touches(const Slot& x, int corner) const { return x.a == corner || x.b == corner; }
};

// Orients slots x and y, which share a corner, so that the shared corner is the first end of
// both.
void commonFirstEnd(Slot& x, Slot& y) {
  if (x.a == y.b) {
    y.b = y.a;
    y.a = x.a;
  }
  if (y.a == x.b) {
    y.a = y.b;
    y.b = x.b;
  }
  if (y.b == x.b) {
    std::swap(x.a, x.b);
    std::swap(y.a, y.b);
  }
}

// Two marked edges x, y with a common corner C in the tetrahedron `base`: the corner piece at C
// and the two pieces of the rest, cut from the far corner with the lower number (as it stands in
// `base`) to the mid-point of the other edge.
void split23(const Tet& base, Slot x, Slot y, Tet& t1, Tet& t2, Tet& t3) {
  commonFirstEnd(x, y);
  if (base(y.b) < base(x.b)) std::swap(x, y);
  const int c = x.a, p = x.b, q = y.b;
  t1 = base.with(p, x.m, q, y.m);
  t2 = base.with(c, y.m);
  t3 = base.with(c, x.m, q, y.m);
}

void type1(Split& w) {
  const Slot& x = w.s[1];
  w.S[1] = w.E.with(x.b, x.m);
  w.S[2] = w.E.with(x.a, x.m);
  w.count = 2;
}

void type23(Split& w) {
  split23(w.E, w.s[1], w.s[2], w.S[1], w.S[2], w.S[3]);
  w.count = 3;
}

void type24(Split& w) {
  const Slot &x = w.s[1], &y = w.s[2];
  w.S[1] = w.E.with(x.b, x.m, y.b, y.m);
  w.S[2] = w.E.with(x.a, x.m, y.b, y.m);
  w.S[3] = w.E.with(x.b, x.m, y.a, y.m);
  w.S[4] = w.E.with(x.a, x.m, y.a, y.m);
  w.count = 4;
}

// The three edges of one face: the middle triangle's piece and the three corner pieces.
void type31(Split& w) {
  int f[4] = {0, 0, 0, 0}, n = 0;
  for (int c = 1; c <= 4; ++c) {
    if (w.cnt[c] > 0) f[++n] = c;
  }
  w.S[1] = w.E;
  for (int i = 1; i <= 3; ++i) w.S[1](f[i]) = w.s[i].m;
  w.count = 1;
  for (int j = 1; j <= 3; ++j) {
    const int jn = j == 3 ? 1 : j + 1;
    commonFirstEnd(w.s[j], w.s[jn]);
    w.S[++w.count] = w.E.with(w.s[j].b, w.s[j].m, w.s[jn].b, w.s[jn].m);
  }
}

// Three edges at one corner C: the corner piece, and the prism beyond it cut from the lowest
// numbered far corner P.
void type32(Split& w) {
  int c = 1;
  while (w.cnt[c] != 3) ++c;
  for (int j = 1; j <= 3; ++j) {
    if (w.s[j].a != c) std::swap(w.s[j].a, w.s[j].b);
  }
  w.S[1] = w.E.with(w.s[1].b, w.s[1].m).with(w.s[2].b, w.s[2].m).with(w.s[3].b, w.s[3].m);
  int p = 0;
  for (int k = 1; k <= 4; ++k) {
    if (k != c && (p == 0 || w.g(k) < w.g(p))) p = k;
  }
  w.S[2] = tet(w.s[1].m, w.s[2].m, w.s[3].m, w.g(p));
  int j1 = 0, j2 = 0;
  for (int j = 1; j <= 3; ++j) {
    if (w.s[j].b == p) continue;
    (j1 == 0 ? j1 : j2) = j;
  }
  if (w.g(w.s[j2].b) < w.g(w.s[j1].b)) std::swap(j1, j2);
  const Slot &x1 = w.s[j1], &x2 = w.s[j2];
  w.S[3] = tet(x1.m, x2.m, w.g(x1.b), w.g(p));
  w.S[4] = tet(w.g(x2.b), x2.m, w.g(x1.b), w.g(p));
  w.count = 4;
}

// A path through the four corners cut into five: returns false when the code gives no corner Z
// (an inconsistent code).
bool type33(Split& w) {
  // Slots 4 and 5 hold the two unmarked diagonals, each from a corner of two marked edges.
  int z = 0;
  for (int j = 4; j <= 5; ++j) {
    if (w.g(w.s[j].a) < w.g(w.s[j].b)) z = w.s[j].a;
  }
  if (z == 0) return false;
  int jf = 0;
  for (int j = 1; j <= 3; ++j) {
    if (!w.touches(w.s[j], z)) jf = j;
  }
  Slot& f = w.s[jf];
  if (w.cnt[f.a] != 2) std::swap(f.a, f.b);
  const int wc = f.a;
  w.S[1] = w.E.with(f.b, f.m);
  w.S[2] = w.E.with(wc, f.m);
  int other[2], n = 0;
  for (int j = 1; j <= 3; ++j) {
    if (j != jf) other[n++] = j;
  }
  for (int j : other) {
    if (w.touches(w.s[j], wc)) continue;
    const Slot& x = w.s[j];
    w.S[3] = w.S[2].with(x.a, x.m);
    w.S[2](x.b) = x.m;
  }
  const Tet base = w.S[1];
  split23(base, w.s[other[0]], w.s[other[1]], w.S[1], w.S[4], w.S[5]);
  w.count = 5;
  return true;
}

// A path through the four corners cut into four: first across the middle edge of the path.
void type34(Split& w) {
  int jm = 1;
  while (!(w.cnt[w.s[jm].a] == 2 && w.cnt[w.s[jm].b] == 2)) ++jm;
  const int v = w.s[jm].b, wc = w.s[jm].a, m = w.s[jm].m;
  w.S[1] = w.E.with(v, m);
  w.S[2] = w.E.with(wc, m);
  for (int j = 1; j <= 3; ++j) {
    if (j == jm || !w.touches(w.s[j], wc)) continue;
    w.S[3] = w.S[1].with(w.s[j].a, w.s[j].m);
    w.S[1](w.s[j].b) = w.s[j].m;
  }
  for (int j = 1; j <= 3; ++j) {
    if (j == jm || !w.touches(w.s[j], v)) continue;
    w.S[4] = w.S[2].with(w.s[j].a, w.s[j].m);
    w.S[2](w.s[j].b) = w.s[j].m;
  }
  w.count = 4;
}

// Four marked edges, the unmarked two at one corner T.
void type41(Split& w) {
  int sc = 0, tc = 0;
  for (int c = 1; c <= 4; ++c) {
    if (w.cnt[c] == 3) sc = c;
    if (w.cnt[c] == 1) tc = c;
  }
  int jx = 0;
  for (int j = 1; j <= 4; ++j) {
    if (!w.touches(w.s[j], sc)) jx = j;
  }
  w.S[1] = tet(w.s[1].m, w.s[2].m, w.s[3].m, w.s[4].m);
  w.S[2] = w.S[1].with(jx, w.g(sc));
  int jt = 0;
  for (int j = 1; j <= 4; ++j) {
    if (j == jx) continue;
    if (w.s[j].a != sc) std::swap(w.s[j].a, w.s[j].b);
    if (w.s[j].b == tc) jt = j;
  }
  const int gt = w.g(tc), mt = w.s[jt].m, mx = w.s[jx].m;
  w.count = 2;
  for (int j = 1; j <= 4; ++j) {
    if (j == jx || j == jt) continue;
    const int x = w.g(w.s[j].b), mj = w.s[j].m;
    w.S[++w.count] = tet(mt, gt, mx, gt < x ? mj : x);
    w.S[++w.count] = tet(mj, x, mx, gt < x ? gt : mt);
  }
}

// The slot j among `slots` with the smallest mid number (the first of equal ones) and the slot
// that shares neither end with it.
void diagonalPair(const Split& w, const int* slots, int n, int& jmin, int& jo) {
  jmin = slots[0];
  for (int i = 1; i < n; ++i) {
    if (w.s[slots[i]].m < w.s[jmin].m) jmin = slots[i];
  }
  jo = 0;
  for (int i = 0; i < n; ++i) {
    const Slot& x = w.s[slots[i]];
    if (x.a != w.s[jmin].a && x.b != w.s[jmin].b) jo = slots[i];
  }
}

// Orients slot x so that its first end has the lower global number.
void lowFirst(Split& w, Slot& x) {
  if (w.g(x.b) < w.g(x.a)) std::swap(x.a, x.b);
}

// Four marked edges, the unmarked two opposite: two wedges beside the unmarked edges, each
// with a pyramid over the middle parallelogram cut along one of its diagonals.
void type42(Split& w) {
  Slot &u = w.s[5], &v = w.s[6];
  lowFirst(w, u);
  lowFirst(w, v);
  for (int j = 1; j <= 4; ++j) {
    Slot& x = w.s[j];
    if (x.a != u.a && x.a != u.b) std::swap(x.a, x.b);
  }
  const int marked[4] = {1, 2, 3, 4};
  int jmin = 0, jo = 0;
  diagonalPair(w, marked, 4, jmin, jo);
  int t1[3], t2[3], n1 = 0, n2 = 0;
  for (int j = 1; j <= 4; ++j) {
    if (w.s[j].a == u.b) t1[n1++] = w.s[j].m;
    if (w.s[j].b == v.b) t2[n2++] = w.s[j].m;
  }
  w.S[1] = tet(w.g(u.a), w.g(u.b), t1[0], t1[1]);
  w.S[2] = tet(w.g(v.a), w.g(v.b), t2[0], t2[1]);
  w.count = 2;
  for (int j = 1; j <= 4; ++j) {
    if (j == jmin || j == jo) continue;
    w.S[++w.count] = tet(w.g(u.a), w.s[jmin].m, w.s[jo].m, w.s[j].m);
    w.S[++w.count] = tet(w.g(v.a), w.s[jmin].m, w.s[jo].m, w.s[j].m);
  }
}

// Five marked edges: corner pieces at the two ends of the edge opposite the unmarked one, the
// wedge beside the unmarked edge and the middle parallelogram's two pyramids.
void type5(Split& w) {
  Slot& u = w.s[6];
  lowFirst(w, u);
  const int a = u.a, b = u.b;
  int jx = 0;
  for (int j = 1; j <= 5; ++j) {
    Slot& x = w.s[j];
    if (w.touches(x, a) || w.touches(x, b)) {
      if (x.a != a && x.a != b) std::swap(x.a, x.b);
    } else {
      jx = j;
    }
  }
  const int c = w.s[jx].a, d = w.s[jx].b, mx = w.s[jx].m;
  int rest[4], nr = 0;
  int t1[2], t2[2], t3[2], n1 = 0, n2 = 0, n3 = 0;
  for (int j = 1; j <= 5; ++j) {
    if (j == jx) continue;
    rest[nr++] = j;
    const Slot& x = w.s[j];
    if (x.a == b) t1[n1++] = x.m;
    if (x.b == c) t2[n2++] = x.m;
    if (x.b == d) t3[n3++] = x.m;
  }
  w.S[1] = tet(w.g(a), w.g(b), t1[0], t1[1]);
  w.S[2] = tet(mx, w.g(c), t2[0], t2[1]);
  w.S[3] = tet(mx, w.g(d), t3[0], t3[1]);
  int jmin = 0, jo = 0;
  diagonalPair(w, rest, 4, jmin, jo);
  w.count = 3;
  for (int j : rest) {
    if (j == jmin || j == jo) continue;
    w.S[++w.count] = tet(mx, w.s[jmin].m, w.s[jo].m, w.s[j].m);
    w.S[++w.count] = tet(w.g(a), w.s[jmin].m, w.s[jo].m, w.s[j].m);
  }
}

float aspect(const F1<const float>& x, const F1<const float>& y, const F1<const float>& z,
             const Tet& t) {
  std::array<float, 3> p[4];
  for (int k = 1; k <= 4; ++k) p[k - 1] = point(x, y, z, t(k));
  float ar = 0, vol = 0, lmax = 0, hmin = 0;
  TETASP(p[0].data(), p[1].data(), p[2].data(), p[3].data(), ar, vol, lmax, hmin);
  return ar;
}

// All six edges: the four corner pieces and the inner octahedron cut along one of its three
// diagonals, the one whose two measured pieces have the better worst aspect ratio.
void type6(Split& w, const F1<const float>& x, const F1<const float>& y, const F1<const float>& z,
           int nold) {
  auto M = [&](int j) { return w.s[j].m; };
  w.S[1] = tet(w.g(1), M(1), M(2), M(3));
  w.S[2] = tet(w.g(2), M(1), M(4), M(5));
  w.S[3] = tet(w.g(3), M(2), M(4), M(6));
  w.S[4] = tet(w.g(4), M(3), M(5), M(6));
  int low = 0;
  for (int j = 1; j <= 6; ++j) low += M(j) <= nold;
  static constexpr int probe[4][2][4] = {
      {},
      {{1, 6, 2, 4}, {1, 6, 5, 4}},
      {{2, 5, 1, 4}, {2, 5, 6, 4}},
      {{3, 4, 1, 2}, {3, 4, 6, 2}},
  };
  // With every candidate degenerate the first diagonal is taken.
  float best = kDegenerateAR;
  int d = 1;
  for (int c = 1; c <= 3; ++c) {
    if (!(low < 4 || (M(c) <= nold && M(7 - c) <= nold))) continue;
    float measure = 0.0f;
    for (const auto& q : probe[c]) {
      measure = std::max(measure, aspect(x, y, z, tet(M(q[0]), M(q[1]), M(q[2]), M(q[3]))));
    }
    if (measure < best) {
      best = measure;
      d = c;
    }
  }
  const int d1 = d, d2 = 7 - d;
  int jmin = 0;
  for (int j = 1; j <= 6; ++j) {
    if (j == d1 || j == d2) continue;
    if (jmin == 0 || M(j) < M(jmin)) jmin = j;
  }
  const int jo = 7 - jmin;
  w.count = 4;
  for (int j = 1; j <= 6; ++j) {
    if (j == d1 || j == d2 || j == jmin || j == jo) continue;
    w.S[++w.count] = tet(M(d1), M(jmin), M(d2), M(j));
    w.S[++w.count] = tet(M(d1), M(d2), M(jo), M(j));
  }
}

}  // namespace

void EDGMID(const int& K, const int& IE, const int* ELEM, const int* MARK, const int* ROWBEG,
            const int* COL, int& A, int& B, int& M, const int& NNZ, const int& NELEM,
            const int& LROW) {
  F2<const int> elem(ELEM, 4, NELEM);
  F1<const int> mark(MARK, NNZ), rowbeg(ROWBEG, LROW), col(COL, NNZ);
  A = kEdge[K - 1][0];
  B = kEdge[K - 1][1];
  const int na = elem(A, IE), nb = elem(B, IE);
  const int lo = std::min(na, nb), hi = std::max(na, nb);
  for (int q = rowbeg(lo) + 1; q < rowbeg(lo + 1); ++q) {
    if (col(q) == hi) M = mark(q);
  }
  if (M >= 1) return;
  for (int q = rowbeg(hi) + 1; q < rowbeg(hi + 1); ++q) {
    if (col(q) == lo) M = mark(q);
  }
}

void SPLELM(const int& MODE, int& NNEW, const int* ELEM, int* ELOUT, const int* CODE, int* MARK,
            const int* ROWBEG, const int* COL, const float* X, const float* Y, const float* Z,
            const int* NCLS, const int* ECIN, int* ECOUT, const int& LCI, const int& LCO,
            const int& LROW, const int& NNZC, const int& NE, const int& NEMAX, const int& NN,
            const int& NOLD, const float& ARMAX0, const float& ARMAX1, const int& IPRINT,
            int& ierr) {
  ierr = 0;
  if (MODE == 2) {
    NNEW = 0;
  } else if (IPRINT == 1) {
    RMSGI(intLine(text::kNewNodesFmt, NNEW).c_str());
  }
  F2<const int> elem(ELEM, 4, NE);
  F2<int> elout(ELOUT, 4, NEMAX);
  F1<const int> code(CODE, NE), rowbeg(ROWBEG, LROW), col(COL, NNZC), ncls(NCLS);
  F1<int> mark(MARK, NNZC);
  F1<const int> ecin(ECIN, LCI);
  F1<int> ecout(ECOUT, LCO);
  F1<const float> x(X), y(Y), z(Z);
  // Output capacity: the element array, and the class array when classes are written.
  const int capacity = LCI > 1 ? std::min(NEMAX, LCO) : NEMAX;
  auto fail = [&]() {
    RMSGE(text::kSplelm);
    ierr = 1;
  };
  auto markedIn = [&](int row, int other) {
    for (int q = rowbeg(row) + 1; q < rowbeg(row + 1); ++q) {
      if (col(q) == other && mark(q) != 0) return true;
    }
    return false;
  };

  int nout = NE;
  for (int e = 1; e <= NE; ++e) {
    int cls = LCI == 1 ? 1 : ecin(e);
    if (cls == 1) cls = 2;
    Split w;
    w.E = tet(elem(1, e), elem(2, e), elem(3, e), elem(4, e));
    w.S[1] = w.E;
    w.count = 1;
    if (code(e) != 0) {
      int flags[6], nsub = 0, type = 0;
      DECBIT(code(e), &w.E.c[1], flags, nsub, type, ierr);
      if (ierr != 0) return;
      int j = 0;
      for (int k = 1; k <= 6; ++k) {
        if (!flags[k - 1]) continue;
        Slot& s = w.s[++j];
        EDGMID(k, e, ELEM, MARK, ROWBEG, COL, s.a, s.b, s.m, NNZC, NE, LROW);
        // A marked edge without a mid node: marks and codes disagree.
        if (s.m < 1) {
          fail();
          return;
        }
        ++w.cnt[s.a];
        ++w.cnt[s.b];
      }
      // Types with unmarked edges in their templates take those into the slots after the
      // marked ones.
      if (type == 33 || type == 42 || type == 5) {
        for (int k = 1; k <= 6; ++k) {
          if (flags[k - 1]) continue;
          Slot& s = w.s[++j];
          EDGMID(k, e, ELEM, MARK, ROWBEG, COL, s.a, s.b, s.m, NNZC, NE, LROW);
          if (type != 33) continue;
          if (w.cnt[s.b] == 2) {
            std::swap(s.a, s.b);
          } else if (w.cnt[s.a] == 1) {
            s = Slot{};
            --j;
          }
        }
      }
      switch (type) {
        case 1:
          type1(w);
          break;
        case 23:
          type23(w);
          break;
        case 24:
          type24(w);
          break;
        case 31:
          type31(w);
          break;
        case 32:
          type32(w);
          break;
        case 33:
          if (!type33(w)) {
            fail();
            return;
          }
          break;
        case 34:
          type34(w);
          break;
        case 41:
          type41(w);
          break;
        case 42:
          type42(w);
          break;
        case 5:
          type5(w);
          break;
        default:
          type6(w, x, y, z, NOLD);
          break;
      }
    }
    if (MODE == 1) {
      if (e > capacity) {
        fail();
        return;
      }
      for (int k = 1; k <= 4; ++k) elout(k, e) = w.S[1](k);
      if (LCI > 1) ecout(e) = cls;
      for (int s = 2; s <= w.count; ++s) {
        if (++nout > capacity) {
          fail();
          return;
        }
        for (int k = 1; k <= 4; ++k) elout(k, nout) = w.S[s](k);
        if (LCI > 1) ecout(nout) = cls;
      }
      continue;
    }
    if (code(e) == 0) continue;
    // Closure: an element with a badly shaped piece gets all its edges split, unless more than
    // one of its corners lies on an interface.
    for (int s = 1; s <= w.count; ++s) {
      const float ar = aspect(x, y, z, w.S[s]);
      if (!((ar > ARMAX0 && cls == 0) || (ar > ARMAX1 && cls > 0))) continue;
      int high = 0;
      for (int k = 1; k <= 4; ++k) high += ncls(w.E(k)) > 1;
      if (high > 1) continue;
      for (int a = 1; a <= 4; ++a) {
        for (int b = 1; b <= 4; ++b) {
          if (a == b) continue;
          const int na = w.E(a), nb = w.E(b);
          if (!(ncls(na) < 2 || ncls(nb) < 2)) continue;
          if (markedIn(nb, na) || na >= nb) continue;
          for (int q = rowbeg(na) + 1; q < rowbeg(na + 1); ++q) {
            if (col(q) == nb && mark(q) == 0) mark(q) = -(NN + ++NNEW);
          }
        }
      }
      break;
    }
  }
  // Marks added by this call were negative while it ran.
  for (int q = 1; q <= NNZC; ++q) {
    if (mark(q) < 0) mark(q) = -mark(q);
  }
}
