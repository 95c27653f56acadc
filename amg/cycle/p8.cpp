// The partition-parallel Gauss-Seidel sweeps.
#include "cycle/p8.h"

#include <omp.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdint>
#include <type_traits>

#include "cycle/levelkern.h"
#include "cycle/rowops.h"
#include "cycle/team.h"
#include "front/context.h"
#include "setup/strength.h"
#include "unitio/fview.h"

namespace amg {

namespace {

// The views of one sweep (the level matrix and the block matrix through their origins). The bodies of the part loops hold a copy, so the views are values the
// compiler keeps in registers.
template <class T, class M>
struct P8Views {
  static constexpr bool kRounded = !std::is_same_v<T, M>;
  using AView = std::conditional_t<kRounded, RoundedView, Shifted<const T>>;
  static AView matrix(const M* p, int origin) {
    if constexpr (kRounded)
      return RoundedView{p};
    else
      return Shifted<const T>(p, origin);
  }
  explicit P8Views(const P8Args<T, M>& a)
      : l(a.l),
        A(matrix(a.A, a.NNZ1)),
        U(a.UVAL),
        RHS(a.RHS),
        IA(a.IA, a.NROW1),
        JA(a.JA, a.NNZ1),
        LEND(a.LEND),
        IBKEND(a.IBKEND),
        IDBP(a.IDBP, a.NMAX),
        IDBPL(a.IDBPL),
        NBP(a.NBP, a.NLVPT + 1),
        NBPL(a.NBPL),
        ADLBK(a.ADLBK, a.ADLBKSTR - 1),
        IADLBK(a.IADLBK, a.IADLBKSTR - 1),
        JADLBK(a.JADLBK, a.ADLBKSTR - 1),
        IDBPX(a.IDBPX, a.NMAXL),
        IDBPXL(a.IDBPXL),
        NBPX(a.NBPX, a.NLVPT + 1),
        NBPXL(a.NBPXL),
        IRDEP(a.ORDER.IRDEP),
        JRDEP(a.ORDER.JRDEP),
        IRORD(a.ORDER.IRORD),
        IRDONE(a.ORDER.IRDONE),
        PKA(matrix(a.PKA, 0)),
        PKJA(a.PKJA),
        PKST(a.PKST),
        PKLE(a.PKLE),
        PKBASE(a.PKBASE, a.PKLEVELS),
        packed(!kRounded && a.PKST != nullptr && a.l >= a.PKFIRST && a.l <= a.PKLEVELS),
        NPART(a.NPART),
        remainderBase(packed ? PKBASE(a.l, 2 * a.NPART + 1) - NBPXL(a.l) : 0) {}

  int l;
  AView A;
  F1<T> U;
  F1<const T> RHS;
  Shifted<const int> IA, JA;
  F1<const int> LEND, IBKEND;
  F2<const int> IDBP;
  F1<const int> IDBPL;
  F2<const int> NBP;
  F1<const int> NBPL;
  Shifted<const M> ADLBK;
  Shifted<const int> IADLBK, JADLBK;
  F2<const int> IDBPX;
  F1<const int> IDBPXL;
  F2<const int> NBPX;
  F1<const int> NBPXL;
  F1<const int> IRDEP, JRDEP, IRORD;
  F1<int> IRDONE;
  AView PKA;
  F1<const int> PKJA, PKST, PKLE;
  F2<const int> PKBASE;
  bool packed;  // this level's part rows and remainder read from the packed copy
  int NPART;
  int remainderBase;  // packed row of remaining position r: remainderBase + r

  void fullRow(int i) const { U(i) = rowSubtract(RHS(i), A, JA, U, IA(i) + 1, IA(i + 1) - 1) / A(IA(i)); }
  // Row i from packed row r: the same entries in the same order.
  void packedFullRow(int i, int r) const {
    const int e = PKST(r);
    U(i) = rowSubtract(RHS(i), PKA, PKJA, U, e + 1, PKST(r + 1) - 1) / PKA(e);
  }
  void packedLowerRow(int i, int r) const {
    const int e = PKST(r);
    U(i) = rowSubtract(RHS(i), PKA, PKJA, U, e + 1, e + PKLE(r)) / PKA(e);
  }
  void lowerRow(int i) const { U(i) = rowSubtract(RHS(i), A, JA, U, IA(i) + 1, LEND(i)) / A(IA(i)); }

  // The split update from packed row r: the diagonal (its column the row), the entries behind
  // IBKEND, then the block row with its columns as rows; the same entries in the same order.
  void packedSplitRow(int r) const {
    const int e = PKST(r), m = e + PKLE(r), i = PKJA(e);
    T s = 0;
    for (int j = e + 1; j <= m; ++j) s += PKA(j) * U(PKJA(j));
    T t = RHS(i) - s;
    for (int j = m + 1; j <= PKST(r + 1) - 1; ++j) t -= PKA(j) * U(PKJA(j));
    U(i) = t / PKA(e);
  }
  // Remaining position r.
  void remainderRow(int r) const {
    if (packed) {
      packedSplitRow(remainderBase + r);
    } else {
      splitRow(IDBPXL(r));
    }
  }

  // Boundary position b: the entries behind IBKEND(b) summed from zero, then the block row (a
  // double block under float vectors: each subtraction and the division in double, rounded).
  void splitRow(int b) const {
    const int i = IDBPL(b);
    T s = 0;
    for (int j = IBKEND(b) + 1; j <= IA(i + 1) - 1; ++j) s += A(j) * U(JA(j));
    T t = RHS(i) - s;
    if constexpr (kRounded) {
      for (int v = IADLBK(b) + 1; v <= IADLBK(b + 1) - 1; ++v)
        t = T(double(t) - ADLBK(v) * double(U(IDBPL(JADLBK(v)))));
      U(i) = T(double(t) / ADLBK(IADLBK(b)));
    } else {
      for (int v = IADLBK(b) + 1; v <= IADLBK(b + 1) - 1; ++v)
        t -= ADLBK(v) * U(IDBPL(JADLBK(v)));
      U(i) = t / ADLBK(IADLBK(b));
    }
  }
};

// Whether the parts run on a team: two or more parts, and two or more threads or the cycle's
// team.
bool partsOnTeam(int NPART, int NTH) { return NPART > 1 && (NTH > 1 || inCycleTeam()); }

// body(p) for the parts as a worksharing loop of the enclosing region.
template <class Body>
void forParts(int NPART, const Body& body) {
  teamLoop(1, NPART, body);
}

// first(p) for the parts p = 1 .. NPART, then (when `both`) then(p) for the parts again: one
// region of NTH threads (or the cycle's team) with a static loop for each, the barrier at the
// end of the first loop between them; or one thread when one thread or one part is all there is
// (the same updates in the same order per part).
template <class First, class Then>
void overParts(int NPART, int NTH, const First& first, bool both, const Then& then) {
  if (NPART < 1) return;
  if (!partsOnTeam(NPART, NTH)) {
    onOneThread([&] {
      First f(first);
      for (int p = 1; p <= NPART; ++p) f(p);
      if (both) {
        Then t(then);
        for (int p = 1; p <= NPART; ++p) t(p);
      }
    });
    return;
  }
  onTeam(NTH, [&] {
    forParts(NPART, first);
    if (both) forParts(NPART, then);
  });
}

// The interior rows of part p.
template <class T, class M>
auto interiors(const P8Views<T, M>& v, P8Sweep sweep) {
  return [v0 = v, sweep](int p) {
    const P8Views<T, M> v = v0;  // a local copy: its views stay in registers
    const int q0 = v.NBP(v.l, p), q1 = v.NBP(v.l + 1, p) - 1;
    if (v.packed) {
      const int r0 = v.PKBASE(v.l, p) - q0;  // packed row of position q: r0 + q
      if (sweep == P8Sweep::kBackward) {
        for (int q = q1; q >= q0; --q) v.packedFullRow(v.IDBP(q, p), r0 + q);
      } else if (sweep == P8Sweep::kForwardLower) {
        for (int q = q0; q <= q1; ++q) v.packedLowerRow(v.IDBP(q, p), r0 + q);
      } else {
        for (int q = q0; q <= q1; ++q) v.packedFullRow(v.IDBP(q, p), r0 + q);
      }
      return;
    }
    if (sweep == P8Sweep::kBackward) {
      for (int q = q1; q >= q0; --q) v.fullRow(v.IDBP(q, p));
    } else if (sweep == P8Sweep::kForwardLower) {
      for (int q = q0; q <= q1; ++q) v.lowerRow(v.IDBP(q, p));
    } else {
      for (int q = q0; q <= q1; ++q) v.fullRow(v.IDBP(q, p));
    }
  };
}

// The boundary rows of part p that only couple to the part and the inner boundary.
template <class T, class M>
auto boundaryParts(const P8Views<T, M>& v, bool backward) {
  return [v0 = v, backward](int p) {
    const P8Views<T, M> v = v0;  // a local copy: its views stay in registers
    const int q0 = v.NBPX(v.l, p), q1 = v.NBPX(v.l + 1, p) - 1;
    if (v.packed) {
      const int r0 = v.PKBASE(v.l, v.NPART + p) - q0;  // packed row of position q: r0 + q
      if (backward) {
        for (int q = q1; q >= q0; --q) v.packedSplitRow(r0 + q);
      } else {
        for (int q = q0; q <= q1; ++q) v.packedSplitRow(r0 + q);
      }
      return;
    }
    if (backward) {
      for (int q = q1; q >= q0; --q) v.splitRow(v.IDBPX(q, p));
    } else {
      for (int q = q0; q <= q1; ++q) v.splitRow(v.IDBPX(q, p));
    }
  };
}

// Waits until the parity word no longer reads `before`.
inline void awaitFlip(int& word, int before) {
  const std::atomic_ref<int> w(word);
  spinUntil([&] { return w.load(std::memory_order_acquire) != before; });
}

// The remaining positions r0 .. r1 on every thread of the region: thread t takes the t-th, the
// (t + nt)-th, ... entry of the level's wavefront order (backward: counted from its end), each
// once the coupled positions before it in the sweep's order are done (forward: the smaller
// ones, backward: the larger ones). A position's own parity still reads the sweep's "not yet"
// when its thread comes to it.
template <class T, class M>
void remainderOnTeam(const P8Views<T, M>& v0, int r0, int r1, bool backward) {
  const P8Views<T, M> v = v0;
  const int nt = teamSize(), t = teamRank();
  for (int k = t; k <= r1 - r0; k += nt) {
    const int r = v.IRORD(backward ? r1 - k : r0 + k);
    const std::atomic_ref<int> mine(v.IRDONE(r));
    const int before = mine.load(std::memory_order_relaxed);
    const int d0 = v.IRDEP(r), d1 = v.IRDEP(r + 1) - 1;
    if (backward) {
      for (int d = d1; d >= d0 && v.JRDEP(d) > r; --d) awaitFlip(v.IRDONE(v.JRDEP(d)), before);
    } else {
      for (int d = d0; d <= d1 && v.JRDEP(d) < r; ++d) awaitFlip(v.IRDONE(v.JRDEP(d)), before);
    }
    v.remainderRow(r);
    mine.store(before ^ 1, std::memory_order_release);
  }
}

// A whole sweep with boundary parts and an ordered remainder in one region: forward the part
// interiors, the boundary parts, then the remainder; backward the reverse.
template <class T, class M>
void sweepWithOrder(const P8Views<T, M>& v, int NPART, int NTH, P8Sweep sweep, int r0, int r1) {
  const bool backward = sweep == P8Sweep::kBackward;
  const auto in = interiors(v, sweep);
  const auto bp = boundaryParts(v, backward);
  onTeam(NTH, [&] {
    if (backward) {
      remainderOnTeam(v, r0, r1, true);
      teamWait();
      forParts(NPART, bp);
      forParts(NPART, in);
    } else {
      forParts(NPART, in);
      forParts(NPART, bp);
      remainderOnTeam(v, r0, r1, false);
    }
  });
  if (!backward) teamBarrier();
}

}  // namespace

template <class T, class M>
void SMTHP8(const P8Args<T, M>& a, P8Sweep sweep) {
  const P8Views<T, M> v(a);
  const int l = a.l;
  const int b0 = v.NBPL(l), b1 = v.NBPL(l + 1) - 1;
  const bool serialBoundary = b1 - b0 + 1 <= a.NBNDSER;
  const int r0 = serialBoundary ? 1 : v.NBPXL(l), r1 = serialBoundary ? 0 : v.NBPXL(l + 1) - 1;
  if (!serialBoundary && partsOnTeam(a.NPART, a.NTH) && r1 >= r0 && a.ORDER.covers(r1)) {
    sweepWithOrder(v, a.NPART, a.NTH, sweep, r0, r1);
    return;
  }
  // The part interiors and the boundary parts share one region.
  if (sweep != P8Sweep::kBackward) {
    overParts(a.NPART, a.NTH, interiors(v, sweep), !serialBoundary, boundaryParts(v, false));
    onOneThread([&] {
      if (serialBoundary) {
        for (int b = b0; b <= b1; ++b) v.fullRow(v.IDBPL(b));
      } else {
        for (int r = r0; r <= r1; ++r) v.remainderRow(r);
      }
    });
    return;
  }
  onOneThread([&] {
    if (serialBoundary) {
      for (int b = b1; b >= b0; --b) v.fullRow(v.IDBPL(b));
    } else {
      for (int r = r1; r >= r0; --r) v.remainderRow(r);
    }
  });
  if (serialBoundary)
    overParts(a.NPART, a.NTH, interiors(v, sweep), false, interiors(v, sweep));
  else
    overParts(a.NPART, a.NTH, boundaryParts(v, true), true, interiors(v, sweep));
}

template void SMTHP8<float>(const P8Args<float>&, P8Sweep);
template void SMTHP8<double>(const P8Args<double>&, P8Sweep);
template void SMTHP8<float, double>(const P8Args<float, double>&, P8Sweep);

namespace {

Alloc1<float>& packedValues(CycleWorkGroup& W, int K, const float*) { return W.PKAS(K); }
Alloc1<double>& packedValues(CycleWorkGroup& W, int K, const double*) { return W.PKAD(K); }

void dropPacked(CycleWorkGroup& W, int K) {
  W.PKAS(K).release();
  W.PKAD(K).release();
  for (Alloc1<int32_t>* x : {&W.PKJA(K), &W.PKST(K), &W.PKLE(K)}) x->release();
  W.PKBASE(K).release();
  W.PACKKEY.at(size_t(K) - 1) = {};
}

}  // namespace

// Component K's packed copy as the rows are filled: packed row r from its source, interior row
// i = SRC > 0 of the level matrix or the split row of boundary position b = -SRC. Each row's
// length comes from its starts, so no level's slots need be patched.
template <class T>
struct PackedCopy {
  F1<T> A;
  F1<int32_t> JA, ST, LE;
  PackedCopy(CycleWorkGroup& W, int K)
      : A(packedValues(W, K, static_cast<const T*>(nullptr)).data()),
        JA(W.PKJA(K).data()),
        ST(W.PKST(K).data()),
        LE(W.PKLE(K).data()) {}
  void row(const P8Views<T, T>& v, int r, int SRC) const {
    int e = ST(r);
    if (SRC > 0) {
      for (int j = v.IA(SRC); j <= v.IA(SRC) + ST(r + 1) - ST(r) - 1; ++j, ++e) {
        A(e) = v.A(j);
        JA(e) = v.JA(j);
      }
      return;
    }
    const int b = -SRC;
    A(e) = v.ADLBK(v.IADLBK(b));
    JA(e) = v.IDBPL(b);
    for (int j = v.IBKEND(b) + 1; j <= v.IBKEND(b) + LE(r); ++j) {
      A(++e) = v.A(j);
      JA(e) = v.JA(j);
    }
    for (int j = v.IADLBK(b) + 1; ++e < ST(r + 1); ++j) {
      A(e) = v.ADLBK(j);
      JA(e) = v.IDBPL(v.JADLBK(j));
    }
  }
};

template <class T>
bool packSweepRows(int K, int FIRST, int NLEVELS, const P8Args<T>& a, const LevelPatch& withLevel,
                   std::vector<int32_t>& SOURCES) {
  SOURCES.clear();
  CycleWorkGroup& W = amgContext().AMGCYCWORK;
  const CycleWorkGroup::PackKey key{a.A, a.IA, a.IDBP, a.ADLBK, FIRST, NLEVELS, a.NPART};
  if (W.PKST(K).allocated() && W.PACKKEY.at(size_t(K) - 1) == key) return true;
  dropPacked(W, K);
  if (FIRST < 1 || NLEVELS < FIRST || a.NPART < 1) return false;
  const P8Views<T, T> v(a);
  const int NPART = a.NPART;
  // The rows of one level: the interiors part by part, the boundary parts part by part, then
  // the remaining positions; body(column of PKBASE, source: a row of the level, or minus a
  // boundary position). Levels before FIRST have none.
  const auto forLevel = [&](int l, const auto& body) {
    if (l < FIRST) return;
    for (int p = 1; p <= NPART; ++p)
      for (int q = v.NBP(l, p); q <= v.NBP(l + 1, p) - 1; ++q) body(p, v.IDBP(q, p));
    for (int p = 1; p <= NPART; ++p)
      for (int q = v.NBPX(l, p); q <= v.NBPX(l + 1, p) - 1; ++q) body(NPART + p, -v.IDBPX(q, p));
    for (int r = v.NBPXL(l); r <= v.NBPXL(l + 1) - 1; ++r) body(2 * NPART + 1, -v.IDBPXL(r));
  };
  // Each list's first packed row and the row count from the lists alone; then, with each
  // level's slots patched as its sweeps read them, the rows' starts and their sources.
  if (W.PKBASE(K).allocate(NLEVELS, 2 * NPART + 1, "P8 PKBASE") != 0) return false;
  const F2<int32_t> BASE(W.PKBASE(K).data(), NLEVELS);
  int64_t rows = 0;
  for (int l = 1; l <= NLEVELS; ++l) {
    int last = 0;
    forLevel(l, [&](int c, int) {
      for (; last < c; ++last)
        BASE(l, last + 1) = static_cast<int32_t>(std::min<int64_t>(rows + 1, INT32_MAX));
      ++rows;
    });
    for (; last < 2 * NPART + 1; ++last)
      BASE(l, last + 1) = static_cast<int32_t>(std::min<int64_t>(rows + 1, INT32_MAX));
  }
  if (rows + 1 > INT32_MAX || W.PKST(K).allocate(rows + 1, "P8 PKST") != 0 ||
      W.PKLE(K).allocate(std::max<int64_t>(rows, 1), "P8 PKLE") != 0) {
    dropPacked(W, K);
    return false;
  }
  SOURCES.resize(static_cast<size_t>(rows));
  const F1<int32_t> ST(W.PKST(K).data()), LE(W.PKLE(K).data());
  int64_t entries = 0;
  int r = 0;
  // Interior rows keep the level's row (the diagonal first) and the length of its lower part;
  // split rows hold the block diagonal, the entries behind IBKEND (their count) and the block
  // row.
  for (int l = FIRST; l <= NLEVELS; ++l)
    withLevel(l, [&] {
      forLevel(l, [&](int, int src) {
        SOURCES[static_cast<size_t>(r++)] = src;
        ST(r) = static_cast<int32_t>(std::min<int64_t>(entries + 1, INT32_MAX));
        if (src > 0) {
          const int i = src, n = std::max(v.IA(i + 1) - v.IA(i), 0);
          LE(r) = a.LEND != nullptr ? std::max(0, std::min(v.LEND(i) - v.IA(i), n - 1)) : 0;
          entries += n;
        } else {
          const int b = -src, behind = std::max(v.IA(v.IDBPL(b) + 1) - 1 - v.IBKEND(b), 0);
          LE(r) = behind;
          entries += 1 + behind + std::max(v.IADLBK(b + 1) - v.IADLBK(b) - 1, 0);
        }
      });
    });
  ST(static_cast<int>(rows) + 1) = static_cast<int32_t>(std::min<int64_t>(entries + 1, INT32_MAX));
  Alloc1<T>& PKA = packedValues(W, K, a.A);
  if (entries >= INT32_MAX || PKA.allocate(std::max<int64_t>(entries, 1), "P8 PKA") != 0 ||
      W.PKJA(K).allocate(std::max<int64_t>(entries, 1), "P8 PKJA") != 0) {
    dropPacked(W, K);
    SOURCES.clear();
    return false;
  }
  W.PACKKEY.at(size_t(K) - 1) = key;
  return true;
}

template <class T>
void copySweepRows(int K, const P8Args<T>& a, const std::vector<int32_t>& SOURCES) {
  const P8Views<T, T> v(a);
  const PackedCopy<T> copy(amgContext().AMGCYCWORK, K);
  const int rows = static_cast<int>(SOURCES.size());
  onTeam(a.NTH, [&] {
    teamLoop(1, rows, [&](int r) { copy.row(v, r, SOURCES[static_cast<size_t>(r) - 1]); });
  });
}

template <class T>
void usePackedRows(int K, P8Args<T>& a) {
  CycleWorkGroup& W = amgContext().AMGCYCWORK;
  const CycleWorkGroup::PackKey& key = W.PACKKEY.at(size_t(K) - 1);
  if (!W.PKST(K).allocated() || key.A != a.A || key.IA != a.IA || key.IDBP != a.IDBP ||
      key.B != a.ADLBK || key.parts != a.NPART)
    return;
  a.PKA = packedValues(W, K, a.A).data();
  a.PKJA = W.PKJA(K).data();
  a.PKST = W.PKST(K).data();
  a.PKLE = W.PKLE(K).data();
  a.PKBASE = W.PKBASE(K).data();
  a.PKLEVELS = key.levels;
  a.PKFIRST = key.first;
}

template bool packSweepRows<float>(int, int, int, const P8Args<float>&, const LevelPatch&,
                                   std::vector<int32_t>&);
template bool packSweepRows<double>(int, int, int, const P8Args<double>&, const LevelPatch&,
                                    std::vector<int32_t>&);
template void copySweepRows<float>(int, const P8Args<float>&, const std::vector<int32_t>&);
template void copySweepRows<double>(int, const P8Args<double>&, const std::vector<int32_t>&);
template void usePackedRows<float>(int, P8Args<float>&);
template void usePackedRows<double>(int, P8Args<double>&);

namespace {

// The argument list of the smoother routines as a record.
template <class T, class M = T>
P8Args<T, M> p8Args(const int& L, const M* A, T* UVAL, const T* RHS, const int* IA, const int* JA,
                 const int* LEND, const int* IBKEND, const int& NPART, const int* IDBP,
                 const int* IDBPL, const int* NBP, const int* NBPL, const int& NMAX,
                 const int& NLVPT, const int& NBNDSER, const int& NTH, const M* ADLBK,
                 const int* IADLBK, const int* JADLBK, const int* IDBPX, const int* IDBPXL,
                 const int* NBPX, const int* NBPXL, const int& NMAXL) {
  return P8Args<T, M>{L,      A,    UVAL,    RHS,   IA,     JA,     LEND,   IBKEND, NPART,
                   IDBP,   IDBPL, NBP,    NBPL,  NMAX,   NLVPT,  NBNDSER, NTH,   ADLBK,
                   IADLBK, JADLBK, IDBPX, IDBPXL, NBPX, NBPXL, NMAXL};
}

}  // namespace

#define AMG_P8_FULL(NAME, T, SWEEP)                                                              \
  void NAME(const int& L, const T* A, T* UVAL, const T* RHS, const int* IA, const int* JA,       \
            const int* IBKEND, const int& NPART, const int* IDBP, const int* IDBPL,              \
            const int* NBP, const int* NBPL, const int& NMAX, const int& NLVPT,                  \
            const int& NBNDSER, const int& NTH, const T* ADLBK, const int* IADLBK,               \
            const int* JADLBK, const int* IDBPX, const int* IDBPXL, const int* NBPX,             \
            const int* NBPXL, const int& NMAXL) {                                                \
    SMTHP8(p8Args<T>(L, A, UVAL, RHS, IA, JA, nullptr, IBKEND, NPART, IDBP, IDBPL, NBP, NBPL,    \
                     NMAX, NLVPT, NBNDSER, NTH, ADLBK, IADLBK, JADLBK, IDBPX, IDBPXL, NBPX,      \
                     NBPXL, NMAXL),                                                              \
           SWEEP);                                                                               \
  }
#define AMG_P8_LOWER(NAME, T)                                                                    \
  void NAME(const int& L, const T* A, T* UVAL, const T* RHS, const int* IA, const int* JA,       \
            const int* LEND, const int* IBKEND, const int& NPART, const int* IDBP,               \
            const int* IDBPL, const int* NBP, const int* NBPL, const int& NMAX,                  \
            const int& NLVPT, const int& NBNDSER, const int& NTH, const T* ADLBK,                \
            const int* IADLBK, const int* JADLBK, const int* IDBPX, const int* IDBPXL,           \
            const int* NBPX, const int* NBPXL, const int& NMAXL) {                               \
    SMTHP8(p8Args<T>(L, A, UVAL, RHS, IA, JA, LEND, IBKEND, NPART, IDBP, IDBPL, NBP, NBPL, NMAX, \
                     NLVPT, NBNDSER, NTH, ADLBK, IADLBK, JADLBK, IDBPX, IDBPXL, NBPX, NBPXL,     \
                     NMAXL),                                                                     \
           P8Sweep::kForwardLower);                                                              \
  }

AMG_P8_FULL(DSMTHDWP8, double, P8Sweep::kForward)
AMG_P8_FULL(DSMTHUPP8, double, P8Sweep::kBackward)
AMG_P8_FULL(SSMTHDWP8, float, P8Sweep::kForward)
AMG_P8_FULL(SSMTHUPP8, float, P8Sweep::kBackward)
AMG_P8_LOWER(DSMTHDWLHP8, double)
AMG_P8_LOWER(SSMTHDWLHP8, float)

#undef AMG_P8_FULL
#undef AMG_P8_LOWER

P8Args<float> clv8pArgs(const int& L, const float* A1, float* UVAL1, const float* RHS1,
                        const int* IA1, const int* JA1, const int& NROW1, const int& NNZ1,
                        const int& NPART, const int* IDBP1, const int* IDBPL1, const int* NBP1,
                        const int* NBPL1, const int& NMAX, const int& NLVPT, const int& NBNDSER,
                        const int* IBKEND1, const float* ADLBK1, const int* IADLBK1,
                        const int* JADLBK1, const int& IADLBKSTR, const int& ADLBKSTR,
                        const int* IDBPX1, const int* IDBPXL1, const int* NBPX1,
                        const int* NBPXL1, const int& NMAXL, const int& NTHREAD) {
  P8Args<float> a = p8Args<float>(L, A1, UVAL1, RHS1, IA1, JA1, nullptr, IBKEND1, NPART, IDBP1,
                                  IDBPL1, NBP1, NBPL1, NMAX, NLVPT, NBNDSER, NTHREAD, ADLBK1,
                                  IADLBK1, JADLBK1, IDBPX1, IDBPXL1, NBPX1, NBPXL1, NMAXL);
  a.NROW1 = NROW1;
  a.NNZ1 = NNZ1;
  a.IADLBKSTR = IADLBKSTR;
  a.ADLBKSTR = ADLBKSTR;
  return a;
}

template <class V>
P8Args<V, double> lv1p8Args(const int& L, const double* A, V* X, const V* B, const int* IA,
                            const int* JA, const int& NPART, const int* IDBP1,
                            const int* IDBPL1, const int* NBP1, const int* NBPL1,
                            const int& NMAX, const int& NLVPT, const int& NBNDSER,
                            const int* IBKEND1, const int& NTHREAD, const double* ADLBK1D,
                            const int* IADLBK1D, const int* JADLBK1D, const int* IDBPX1,
                            const int* IDBPXL1, const int* NBPX1, const int* NBPXL1,
                            const int& NMAXL) {
  return p8Args<V, double>(L, A, X, B, IA, JA, nullptr, IBKEND1, NPART, IDBP1, IDBPL1, NBP1,
                           NBPL1, NMAX, NLVPT, NBNDSER, NTHREAD, ADLBK1D, IADLBK1D, JADLBK1D,
                           IDBPX1, IDBPXL1, NBPX1, NBPXL1, NMAXL);
}

template P8Args<double, double> lv1p8Args<double>(
    const int&, const double*, double*, const double*, const int*, const int*, const int&,
    const int*, const int*, const int*, const int*, const int&, const int&, const int&,
    const int*, const int&, const double*, const int*, const int*, const int*, const int*,
    const int*, const int*, const int&);

#define AMG_P8_C(NAME, SWEEP)                                                                    \
  void NAME(const int& L, const float* A1, float* UVAL1, const float* RHS1, const int* IA1,      \
            const int* JA1, const int& NROW1, const int& /*IAEND1*/, const int& NNZ1,            \
            const int& /*AEND1*/, const int& NPART, const int* IDBP1, const int* IDBPL1,         \
            const int* NBP1, const int* NBPL1, const int& NMAX, const int& NLVPT,                \
            const int& NBNDSER, const int* IBKEND1, const float* ADLBK1, const int* IADLBK1,     \
            const int* JADLBK1, const int& IADLBKSTR, const int& ADLBKSTR,                       \
            const int& /*IADLBKEND*/, const int& /*ADLBKEND*/, const int* IDBPX1,                \
            const int* IDBPXL1, const int* NBPX1, const int* NBPXL1, const int& NMAXL,           \
            const int& NTHREAD) {                                                                \
    SMTHP8(clv8pArgs(L, A1, UVAL1, RHS1, IA1, JA1, NROW1, NNZ1, NPART, IDBP1, IDBPL1, NBP1,      \
                     NBPL1, NMAX, NLVPT, NBNDSER, IBKEND1, ADLBK1, IADLBK1, JADLBK1, IADLBKSTR,  \
                     ADLBKSTR, IDBPX1, IDBPXL1, NBPX1, NBPXL1, NMAXL, NTHREAD),                  \
           SWEEP);                                                                               \
  }
AMG_P8_C(SSMTHDWCLV8P, P8Sweep::kForward)
AMG_P8_C(SSMTHUPCLV8P, P8Sweep::kBackward)
#undef AMG_P8_C

#define AMG_P8_LV1D(NAME, V, SWEEP)                                                              \
  void NAME(const int& L, const double* A, V* X, const V* B, const int* IA,                      \
            const int* JA, const int* /*IMNA01*/, const int* /*IMXA01*/, const int& NPART,       \
            const int* IDBP1, const int* IDBPL1, const int* NBP1, const int* NBPL1,              \
            const int& NMAX, const int& NLVPT, const int& NBNDSER, const int* IBKEND1,           \
            const int& NTHREAD, const double* ADLBK1D, const int* IADLBK1D,                      \
            const int* JADLBK1D, const int* IDBPX1, const int* IDBPXL1, const int* NBPX1,        \
            const int* NBPXL1, const int& NMAXL) {                                               \
    SMTHP8(lv1p8Args<V>(L, A, X, B, IA, JA, NPART, IDBP1, IDBPL1, NBP1, NBPL1, NMAX, NLVPT,      \
                        NBNDSER, IBKEND1, NTHREAD, ADLBK1D, IADLBK1D, JADLBK1D, IDBPX1, IDBPXL1, \
                        NBPX1, NBPXL1, NMAXL),                                                   \
           SWEEP);                                                                               \
  }
AMG_P8_LV1D(SSMTHDWLV1DP8, double, P8Sweep::kForward)
AMG_P8_LV1D(SSMTHUPLV1DP8, double, P8Sweep::kBackward)
AMG_P8_LV1D(SSMTHDWLV1P8, float, P8Sweep::kForward)
AMG_P8_LV1D(SSMTHUPLV1P8, float, P8Sweep::kBackward)
#undef AMG_P8_LV1D

}  // namespace amg
