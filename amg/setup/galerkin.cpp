// The Galerkin coarse operator of a coarsening step (both families).
#include "setup/galerkin.h"

#include <algorithm>
#include <string>

namespace amg {

namespace {

// One past the last entry of fine row i. In one hierarchy the last row of the fine level ends
// where its weights begin: IA(IMXA0(F)+1) is already the start of the coarse level's matrix.
template <class V, class FineT>
int rowEnd(const GalerkinArgs<V, FineT>& g, int i) {
  if (g.fineApart) return g.IAF(i + 1);
  return i == g.IMXA0(g.k - 1) ? g.IWF(g.IMNAW(g.k - 1)) : g.IAF(i + 1);
}

// The coarse row being built: its first position and the next free one.
struct CoarseRow {
  int r0, nxt;
};

// The coarse level's arrays that the rows are built into, copied out of the record into a
// value: under -fno-strict-aliasing each store into A might otherwise change the record's
// views, which were then read again for every entry.
template <class V, class FineT>
struct RowTarget {
  Shifted<V> A;
  Shifted<int> JA, ICG2, IWF;
  int capacity;

  explicit RowTarget(const GalerkinArgs<V, FineT>& g)
      : A(g.A), JA(g.JA), ICG2(g.ICG2), IWF(g.IWF), capacity(g.capacity) {}

  // Adds v to column m of the row (a new entry when the marker is below the row's start); the
  // sum is formed in FineT and rounded. False when the new entry would stand beyond the
  // capacity.
  bool addTo(CoarseRow& row, int m, FineT v) const {
    const int at = ICG2(m);
    if (at >= row.r0) {
      A(at) = static_cast<V>(static_cast<FineT>(A(at)) + v);
      return true;
    }
    if (row.nxt > capacity) return false;
    A(row.nxt) = static_cast<V>(v);
    JA(row.nxt) = m;
    ICG2(m) = row.nxt;
    ++row.nxt;
    return true;
  }

  // Adds v times weight row w to the row, each product formed in FineT and rounded.
  bool addWeights(CoarseRow& row, int w, FineT v) const {
    for (int r = IWF(w), re = IWF(w + 1); r < re; ++r) {
      const V p = static_cast<V>(static_cast<FineT>(A(r)) * v);
      if (!addTo(row, JA(r), static_cast<FineT>(p))) return false;
    }
    return true;
  }

  // Adds the weights of row w times v at the row's existing entries (all columns present).
  void addKnownWeights(int w, V v) const {
    for (int r = IWF(w), re = IWF(w + 1); r < re; ++r) A(ICG2(JA(r))) += A(r) * v;
  }
};

// The contributions of the F points that interpolate from coarse row c: 0, or 1000 when the
// storage is full. v = a(f, j) * w is formed in FineT and rounded; the rest is in V.
template <class V, class FineT>
int GALOPROW(const GalerkinArgs<V, FineT>& g, Shifted<const V> AWT, Shifted<const int> JAWT,
             int c, CoarseRow& row) {
  const RowTarget<V, FineT> t(g);
  for (int u = g.IDF2(c); u < g.IDF2(c + 1); ++u) {
    const int f = JAWT(u);
    const V w = AWT(u);
    for (int q = g.IAF(f), qe = rowEnd(g, f); q < qe; ++q) {
      const int j = g.JAF(q);
      const V v = static_cast<V>(g.AF(q) * static_cast<FineT>(w));
      if (g.ICLR(j) > 0) {
        if (!t.addTo(row, g.ICLR(j), static_cast<FineT>(v))) return 1000;
      } else if (g.ICLR(j) < 0 && g.R(j) == -c) {
        t.addKnownWeights(-g.ICLR(j), v);
      } else if (g.ICLR(j) < 0) {
        g.R(j) = -c;
        if (!t.addWeights(row, -g.ICLR(j), static_cast<FineT>(v))) return 1000;
      }
    }
  }
  return 0;
}

}  // namespace

template <class V, class FineT>
void GALOP(const GalerkinArgs<V, FineT>& g) {
  const int F = g.k - 1;
  g.IMNAW(g.k) = g.IMXAW(F) + 1;
  const int s = g.IWF(g.IMXAW(F) + 1);
  const int w0 = g.IWF(g.IMNAW(F));
  const int cmin = g.IMNA0(g.k), cmax = g.IMXA0(g.k);
  for (int c = g.lo; c <= g.hi; ++c) g.ICG2(c) = 0;
  for (int p = w0; p < s; ++p) ++g.ICG2(g.JA(p));
  g.highWater = std::max(g.highWater, s + (s - w0));
  g.IDF2(cmin) = 1;
  for (int c = cmin; c <= cmax; ++c) {
    g.IDF2(c + 1) = g.IDF2(c) + g.ICG2(c);
    g.ICG2(c) = g.IDF2(c);
  }
  const std::string label(g.name);
  Alloc1<V> AWTs;
  Alloc1<int32_t> JAWTs;
  int iderror = 0;
  const int nt = g.IDF2(cmax + 1);
  if (!allocChecked(AWTs, nt, label + " AWT", g.ITERINF, iderror) ||
      !allocChecked(JAWTs, nt, label + " JAWT", g.ITERINF, iderror)) {
    g.status = iderror;
    return;
  }
  Shifted<V> AWT(AWTs.data(), 0, nt);
  Shifted<int> JAWT(JAWTs.data(), 0, nt);
  const int i0 = g.IMNA0(F), i1 = g.IMXA0(F);
  for (int i = i0; i <= i1; ++i) {
    if (g.ICLR(i) >= 0) continue;
    const int w = -g.ICLR(i);
    for (int p = g.IWF(w); p < g.IWF(w + 1); ++p) {
      const int q = g.ICG2(g.JA(p));
      AWT(q) = g.A(p);
      JAWT(q) = i;
      g.ICG2(g.JA(p)) = q + 1;
    }
  }
  for (int c = cmin; c <= cmax; ++c) g.ICG2(c) = 0;

  int nxt = s;
  for (int i = i0; i <= i1; ++i) {
    const int c = g.ICLR(i);
    if (c <= 0) continue;
    if (nxt > g.capacity) {
      g.status = 1;
      return;
    }
    CoarseRow row{nxt, nxt};
    g.A(row.nxt) = static_cast<V>(g.AF(g.IAF(i)));
    g.JA(row.nxt) = c;
    g.ICG2(c) = row.nxt;
    ++row.nxt;
    bool ok = true;
    const RowTarget<V, FineT> t(g);
    for (int q = g.IAF(i) + 1, qe = rowEnd(g, i); ok && q < qe; ++q) {
      const int j = g.JAF(q);
      const FineT a = g.AF(q);
      if (g.ICLR(j) > 0) {
        ok = t.addTo(row, g.ICLR(j), a);
      } else if (g.ICLR(j) < 0) {
        g.R(j) = -c;
        ok = t.addWeights(row, -g.ICLR(j), a);
      }
    }
    if (!ok || GALOPROW(g, Shifted<const V>(AWTs.data(), 0, nt),
                        Shifted<const int>(JAWTs.data(), 0, nt), c, row) == 1000) {
      g.status = 1;
      return;
    }
    g.IA(c + 1) = row.nxt;
    nxt = row.nxt;
  }
  g.highWater = std::max(g.highWater, g.IA(cmax + 1) - 1);

  int next = i1 + 1;
  for (int i = i1; i >= i0; --i)
    if (g.ICLR(i) < 0) {
      g.ICLR(i) = -next;
      next = i;
    }
  g.ISTRFP(F) = next;
}

template void GALOP<float, float>(const GalerkinArgs<float, float>&);
template void GALOP<double, double>(const GalerkinArgs<double, double>&);
template void GALOP<float, double>(const GalerkinArgs<float, double>&);

namespace {

// The block form: the fine level is level k-1 of the same arrays.
template <class V>
GalerkinArgs<V> oneHierarchy(const int& K, int& ISTAT, Shifted<V> A, Shifted<int> IA,
                             Shifted<int> JA, int* IWF, int* IMNA0, int* IMXA0, int* IMNAW,
                             int* IMXAW, int* ICLR, int* R, int* ISTRFP, const int& NPOS,
                             int& MAXEND, int* ICG2, int* IDF2, const int& LO, const int& HI,
                             const char* name, const int& ITERINF) {
  const int n = HI - LO + 1;
  return {K,     ISTAT, A,     IA,     JA,   false,  A,      IA,
          JA,    IWF,   IMNA0, IMXA0,  IMNAW, IMXAW, ICLR,   R,
          ISTRFP, NPOS, MAXEND, Shifted<int>(ICG2, LO - 1, n), Shifted<int>(IDF2, LO - 1, n),
          LO,    HI,    name,  ITERINF};
}

}  // namespace

void SGALOP01(const int& K, int& ISTAT, float* A, int* IA, int* JA, int* IWF, int* IMNA0,
              int* IMXA0, int* IMNAW, int* IMXAW, int* ICLR, int* R, int* ISTRFP,
              const int& NPOS, int& MAXEND, int* ICG2, int* IDF2, const int& LO, const int& HI,
              const int& ITERINF) {
  GALOP(oneHierarchy<float>(K, ISTAT, A, IA, JA, IWF, IMNA0, IMXA0, IMNAW, IMXAW, ICLR, R,
                            ISTRFP, NPOS, MAXEND, ICG2, IDF2, LO, HI, "SGALOP01", ITERINF));
}

void DGALOP01(const int& L, int& ISTAT, double* A, int* IA, int* JA, int* IWF, int* IMNA0,
              int* IMXA0, int* IMNAW, int* IMXAW, int* ICLR, int* X, int* ISTRFP,
              const int& NNZT, int& MAXEND, int* ICG2, int* IDF2, const int& LB, const int& UB,
              const int& ITERINF) {
  GALOP(oneHierarchy<double>(L, ISTAT, A, IA, JA, IWF, IMNA0, IMXA0, IMNAW, IMXAW, ICLR, X,
                             ISTRFP, NNZT, MAXEND, ICG2, IDF2, LB, UB, "DGALOP01", ITERINF));
}

void SGALOP01C(const int& K, int& ISTAT, float* A, int* IA, int* JA, int* IWF, int* IMNA0,
               int* IMXA0, int* IMNAW, int* IMXAW, int* ICLR, int* R, int* ISTRFP, int& MAXEND,
               int* ICG2, int* IDF2, const int& LO, const int& HI, const int& NROW1,
               const int& /*NROWLIM*/, const int& NNZ1, const int& NPOS, const int& ITERINF) {
  GALOP(oneHierarchy<float>(K, ISTAT, Shifted<float>(A, NNZ1), Shifted<int>(IA, NROW1),
                            Shifted<int>(JA, NNZ1), IWF, IMNA0, IMXA0, IMNAW, IMXAW, ICLR, R,
                            ISTRFP, NPOS, MAXEND, ICG2, IDF2, LO, HI, "SGALOP01C", ITERINF));
}

void SGALOP01D(const int& K, int& ISTAT, const double* A1, const int* IA1, const int* JA1,
               float* A, int* IA, int* JA, int* IWF, int* IMNA0, int* IMXA0, int* IMNAW,
               int* IMXAW, int* ICLR, int* R, int* ISTRFP, int& MAXEND, int* ICG2, int* IDF2,
               const int& LO, const int& HI, const int& NROW1, const int& /*NROWLIM*/,
               const int& NNZ1, const int& NPOS, const int& ITERINF) {
  const int n = HI - LO + 1;
  GALOP(GalerkinArgs<float, double>{
      K, ISTAT, Shifted<const double>(A1, 0, NNZ1), Shifted<const int>(IA1, 0, NROW1 + 1),
      Shifted<const int>(JA1, 0, NNZ1), true, Shifted<float>(A, NNZ1), Shifted<int>(IA, NROW1),
      Shifted<int>(JA, NNZ1), IWF, IMNA0, IMXA0, IMNAW, IMXAW, ICLR, R, ISTRFP, NPOS, MAXEND,
      Shifted<int>(ICG2, LO - 1, n), Shifted<int>(IDF2, LO - 1, n), LO, HI, "SGALOP01D",
      ITERINF});
}

}  // namespace amg
