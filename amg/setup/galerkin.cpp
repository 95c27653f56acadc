// The Galerkin coarse operator of a coarsening step (both families).
#include "setup/galerkin.h"

#include <omp.h>

#include <algorithm>
#include <string>
#include <vector>

namespace amg {

namespace {

// Fine rows per block of the parallel coarse-row build.
constexpr int kGalerkinRowBlock = 2048;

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

// The coarse rows of one thread built in buffers of its own (positions 1, 2, ... in the order
// the thread builds them, so the column marker keeps its meaning across the thread's rows):
// the same arithmetic as RowTarget, the weights read from the shared arrays. The buffers grow
// as needed; the rows are copied into place once their lengths are known.
template <class V, class FineT>
struct BufferTarget {
  std::vector<V>& A;
  std::vector<int>& JA;
  Shifted<const V> WA;
  Shifted<const int> WJA, IWF;
  Shifted<int> ICG2;  // private, over the coarse rows

  void put(CoarseRow& row, int m, V v) const {
    if (static_cast<size_t>(row.nxt) > A.size()) {
      A.resize(2 * A.size() + 64);
      JA.resize(A.size());
    }
    A[static_cast<size_t>(row.nxt) - 1] = v;
    JA[static_cast<size_t>(row.nxt) - 1] = m;
    ICG2(m) = row.nxt;
    ++row.nxt;
  }
  bool addTo(CoarseRow& row, int m, FineT v) const {
    const int at = ICG2(m);
    if (at >= row.r0) {
      V& a = A[static_cast<size_t>(at) - 1];
      a = static_cast<V>(static_cast<FineT>(a) + v);
      return true;
    }
    put(row, m, static_cast<V>(v));
    return true;
  }
  bool addWeights(CoarseRow& row, int w, FineT v) const {
    for (int r = IWF(w), re = IWF(w + 1); r < re; ++r) {
      const V p = static_cast<V>(static_cast<FineT>(WA(r)) * v);
      addTo(row, WJA(r), static_cast<FineT>(p));
    }
    return true;
  }
  void addKnownWeights(int w, V v) const {
    for (int r = IWF(w), re = IWF(w + 1); r < re; ++r)
      A[static_cast<size_t>(ICG2(WJA(r))) - 1] += WA(r) * v;
  }
};

// The serial target's first entry of a row (the row start was checked by the caller).
template <class V, class FineT>
void startRow(const RowTarget<V, FineT>& t, CoarseRow& row, int c, V v) {
  t.A(row.nxt) = v;
  t.JA(row.nxt) = c;
  t.ICG2(c) = row.nxt;
  ++row.nxt;
}
template <class V, class FineT>
void startRow(const BufferTarget<V, FineT>& t, CoarseRow& row, int c, V v) {
  t.put(row, c, v);
}

// The contributions of the F points that interpolate from coarse row c: 0, or 1000 when the
// storage is full. v = a(f, j) * w is formed in FineT and rounded; the rest is in V.
template <class V, class FineT, class Target>
int GALOPROW(const GalerkinArgs<V, FineT>& g, const Target& t, Shifted<int> R,
             Shifted<const V> AWT, Shifted<const int> JAWT, int c, CoarseRow& row) {
  // The fine level's views as values: the row's stores cannot change them.
  const Shifted<const FineT> AF = g.AF;
  const Shifted<const int> IAF = g.IAF, JAF = g.JAF;
  const Shifted<const int> ICLR = g.ICLR;
  for (int u = g.IDF2(c); u < g.IDF2(c + 1); ++u) {
    const int f = JAWT(u);
    const V w = AWT(u);
    for (int q = IAF(f), qe = rowEnd(g, f); q < qe; ++q) {
      const int j = JAF(q);
      const V v = static_cast<V>(AF(q) * static_cast<FineT>(w));
      const int mark = ICLR(j);
      if (mark > 0) {
        if (!t.addTo(row, mark, static_cast<FineT>(v))) return 1000;
      } else if (mark < 0 && R(j) == -c) {
        t.addKnownWeights(-mark, v);
      } else if (mark < 0) {
        R(j) = -c;
        if (!t.addWeights(row, -mark, static_cast<FineT>(v))) return 1000;
      }
    }
  }
  return 0;
}

// Coarse row c of C point i: the diagonal, row i mapped through P, then the rows of the F
// points that interpolate from c. False when the storage is full.
template <class V, class FineT, class Target>
bool coarseRow(const GalerkinArgs<V, FineT>& g, const Target& t, Shifted<int> R,
               Shifted<const V> AWT, Shifted<const int> JAWT, int i, int c, CoarseRow& row) {
  startRow(t, row, c, static_cast<V>(g.AF(g.IAF(i))));
  bool ok = true;
  for (int q = g.IAF(i) + 1, qe = rowEnd(g, i); ok && q < qe; ++q) {
    const int j = g.JAF(q);
    const FineT a = g.AF(q);
    if (g.ICLR(j) > 0) {
      ok = t.addTo(row, g.ICLR(j), a);
    } else if (g.ICLR(j) < 0) {
      R(j) = -c;
      ok = t.addWeights(row, -g.ICLR(j), a);
    }
  }
  return ok && GALOPROW(g, t, R, AWT, JAWT, c, row) != 1000;
}

// The coarse rows on the calling thread, in place from position s: status 1 at the first row
// that does not fit (the rows before it stay).
template <class V, class FineT>
bool serialRows(const GalerkinArgs<V, FineT>& g, Shifted<const V> AWT, Shifted<const int> JAWT,
                int s) {
  const int F = g.k - 1;
  const int i0 = g.IMNA0(F), i1 = g.IMXA0(F), cmax = g.IMXA0(g.k);
  int nxt = s;
  const RowTarget<V, FineT> t(g);
  for (int i = i0; i <= i1; ++i) {
    const int c = g.ICLR(i);
    if (c <= 0) continue;
    if (nxt > g.capacity) {
      g.status = 1;
      return false;
    }
    CoarseRow row{nxt, nxt};
    if (!coarseRow(g, t, g.R, AWT, JAWT, i, c, row)) {
      g.status = 1;
      return false;
    }
    g.IA(c + 1) = row.nxt;
    nxt = row.nxt;
  }
  g.highWater = std::max(g.highWater, g.IA(cmax + 1) - 1);
  return true;
}

// The coarse rows in blocks of fine rows (their length fixed by the level size), the blocks
// dealt out to NTHREAD threads by a static schedule: each thread builds its rows in its own
// buffers with markers of its own, then the row starts follow from the lengths in row order
// and the rows are copied into place. R(j) of an F point ends as -c of the last coarse row
// that expanded it, as in the serial build. Rows that do not fit give status 1 with nothing of
// the rows written (the serial build leaves the rows before the first one that does not fit):
// the level is built again after the repair, over every position and marker either build
// touched.
template <class V, class FineT>
bool parallelRows(const GalerkinArgs<V, FineT>& g, Shifted<const V> AWT,
                  Shifted<const int> JAWT, int s) {
  const int F = g.k - 1;
  const int i0 = g.IMNA0(F), i1 = g.IMXA0(F), cmin = g.IMNA0(g.k), cmax = g.IMXA0(g.k);
  const int n = i1 - i0 + 1, nc = cmax - cmin + 1;
  const BlockSplit b = splitRange(i0, i1, (n + kGalerkinRowBlock - 1) / kGalerkinRowBlock);
  const int team = teamFor(std::min<int64_t>(b.nb, g.NTHREAD));
  std::vector<std::vector<V>> bufA(static_cast<size_t>(team));
  std::vector<std::vector<int>> bufJ(static_cast<size_t>(team)), marks(static_cast<size_t>(team));
  std::vector<int> owner(static_cast<size_t>(nc)), first(static_cast<size_t>(nc)),
      length(static_cast<size_t>(nc));
  const Shifted<int> OWN(owner.data(), cmin - 1, nc), FIRST(first.data(), cmin - 1, nc),
      LEN(length.data(), cmin - 1, nc);
#pragma omp parallel num_threads(team)
  {
    const size_t me = static_cast<size_t>(omp_get_thread_num());
    std::vector<int> icg2(static_cast<size_t>(nc), 0);
    marks[me].assign(static_cast<size_t>(n), 0);
    bufA[me].resize(static_cast<size_t>(g.IAF(i1) - g.IAF(i0)) / static_cast<size_t>(team) + 64);
    bufJ[me].resize(bufA[me].size());
    const BufferTarget<V, FineT> t{bufA[me], bufJ[me], Shifted<const V>(g.A),
                                   Shifted<const int>(g.JA), Shifted<const int>(g.IWF),
                                   Shifted<int>(icg2.data(), cmin - 1, nc)};
    const Shifted<int> RM(marks[me].data(), i0 - 1, n);
    int nxt = 1;
#pragma omp for schedule(static)
    for (int64_t m = 1; m <= b.nb; ++m)
      for (int i = static_cast<int>(b.lo(m)); i <= static_cast<int>(b.hi(m)); ++i) {
        const int c = g.ICLR(i);
        if (c <= 0) continue;
        CoarseRow row{nxt, nxt};
        coarseRow(g, t, RM, AWT, JAWT, i, c, row);
        OWN(c) = static_cast<int>(me);
        FIRST(c) = nxt;
        LEN(c) = row.nxt - nxt;
        nxt = row.nxt;
      }
  }
  int64_t end = s;
  for (int c = cmin; c <= cmax; ++c) end += LEN(c);
  if (end - 1 > g.capacity) {
    g.status = 1;
    return false;
  }
  for (int c = cmin; c <= cmax; ++c) g.IA(c + 1) = g.IA(c) + LEN(c);
  const BlockSplit cb = splitRange(cmin, cmax, (nc + kGalerkinRowBlock - 1) / kGalerkinRowBlock);
  const BlockSplit fb = splitRange(i0, i1, cb.nb);
#pragma omp parallel num_threads(team)
  {
#pragma omp for schedule(static) nowait
    for (int64_t m = 1; m <= cb.nb; ++m)
      for (int c = static_cast<int>(cb.lo(m)); c <= static_cast<int>(cb.hi(m)); ++c) {
        const size_t o = static_cast<size_t>(OWN(c));
        const V* a = bufA[o].data() + (FIRST(c) - 1);
        const int* ja = bufJ[o].data() + (FIRST(c) - 1);
        for (int p = g.IA(c), e = g.IA(c + 1), q = 0; p < e; ++p, ++q) {
          g.A(p) = a[q];
          g.JA(p) = ja[q];
        }
      }
    // The markers: the threads took the blocks in order, so the smallest is the last row's.
#pragma omp for schedule(static) nowait
    for (int64_t m = 1; m <= fb.nb; ++m)
      for (int j = static_cast<int>(fb.lo(m)); j <= static_cast<int>(fb.hi(m)); ++j) {
        int v = 0;
        for (const std::vector<int>& mk : marks)
          if (!mk.empty()) v = std::min(v, mk[static_cast<size_t>(j - i0)]);
        if (v < 0) g.R(j) = v;
      }
  }
  g.highWater = std::max(g.highWater, g.IA(cmax + 1) - 1);
  return true;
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

  const Shifted<const V> awt(AWTs.data(), 0, nt);
  const Shifted<const int> jawt(JAWTs.data(), 0, nt);
  const bool built = kernelRunsSerially(i1 - i0 + 1, g.NTHREAD) ? serialRows(g, awt, jawt, s)
                                                                 : parallelRows(g, awt, jawt, s);
  if (!built) return;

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
                             const char* name, const int& ITERINF, const int& NTHREAD) {
  const int n = HI - LO + 1;
  return {K,     ISTAT, A,     IA,     JA,   false,  A,      IA,
          JA,    IWF,   IMNA0, IMXA0,  IMNAW, IMXAW, ICLR,   R,
          ISTRFP, NPOS, MAXEND, Shifted<int>(ICG2, LO - 1, n), Shifted<int>(IDF2, LO - 1, n),
          LO,    HI,    name,  ITERINF, NTHREAD};
}

}  // namespace

void SGALOP01(const int& K, int& ISTAT, float* A, int* IA, int* JA, int* IWF, int* IMNA0,
              int* IMXA0, int* IMNAW, int* IMXAW, int* ICLR, int* R, int* ISTRFP,
              const int& NPOS, int& MAXEND, int* ICG2, int* IDF2, const int& LO, const int& HI,
              const int& ITERINF, const int& NTHREAD) {
  GALOP(oneHierarchy<float>(K, ISTAT, A, IA, JA, IWF, IMNA0, IMXA0, IMNAW, IMXAW, ICLR, R,
                            ISTRFP, NPOS, MAXEND, ICG2, IDF2, LO, HI, "SGALOP01", ITERINF, NTHREAD));
}

void DGALOP01(const int& L, int& ISTAT, double* A, int* IA, int* JA, int* IWF, int* IMNA0,
              int* IMXA0, int* IMNAW, int* IMXAW, int* ICLR, int* X, int* ISTRFP,
              const int& NNZT, int& MAXEND, int* ICG2, int* IDF2, const int& LB, const int& UB,
              const int& ITERINF, const int& NTHREAD) {
  GALOP(oneHierarchy<double>(L, ISTAT, A, IA, JA, IWF, IMNA0, IMXA0, IMNAW, IMXAW, ICLR, X,
                             ISTRFP, NNZT, MAXEND, ICG2, IDF2, LB, UB, "DGALOP01", ITERINF, NTHREAD));
}

void SGALOP01C(const int& K, int& ISTAT, float* A, int* IA, int* JA, int* IWF, int* IMNA0,
               int* IMXA0, int* IMNAW, int* IMXAW, int* ICLR, int* R, int* ISTRFP, int& MAXEND,
               int* ICG2, int* IDF2, const int& LO, const int& HI, const int& NROW1,
               const int& /*NROWLIM*/, const int& NNZ1, const int& NPOS, const int& ITERINF, const int& NTHREAD) {
  GALOP(oneHierarchy<float>(K, ISTAT, Shifted<float>(A, NNZ1), Shifted<int>(IA, NROW1),
                            Shifted<int>(JA, NNZ1), IWF, IMNA0, IMXA0, IMNAW, IMXAW, ICLR, R,
                            ISTRFP, NPOS, MAXEND, ICG2, IDF2, LO, HI, "SGALOP01C", ITERINF, NTHREAD));
}

void SGALOP01D(const int& K, int& ISTAT, const double* A1, const int* IA1, const int* JA1,
               float* A, int* IA, int* JA, int* IWF, int* IMNA0, int* IMXA0, int* IMNAW,
               int* IMXAW, int* ICLR, int* R, int* ISTRFP, int& MAXEND, int* ICG2, int* IDF2,
               const int& LO, const int& HI, const int& NROW1, const int& /*NROWLIM*/,
               const int& NNZ1, const int& NPOS, const int& ITERINF, const int& NTHREAD) {
  const int n = HI - LO + 1;
  GALOP(GalerkinArgs<float, double>{
      K, ISTAT, Shifted<const double>(A1, 0, NNZ1), Shifted<const int>(IA1, 0, NROW1 + 1),
      Shifted<const int>(JA1, 0, NNZ1), true, Shifted<float>(A, NNZ1), Shifted<int>(IA, NROW1),
      Shifted<int>(JA, NNZ1), IWF, IMNA0, IMXA0, IMNAW, IMXAW, ICLR, R, ISTRFP, NPOS, MAXEND,
      Shifted<int>(ICG2, LO - 1, n), Shifted<int>(IDF2, LO - 1, n), LO, HI, "SGALOP01D",
      ITERINF, NTHREAD});
}

}  // namespace amg
