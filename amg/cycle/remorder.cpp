// The order in which a team relaxes the remaining boundary positions.
#include "cycle/remorder.h"

#include <algorithm>
#include <cstdint>

#include "front/context.h"
#include "setup/strength.h"
#include "unitio/fview.h"

namespace amg {

namespace {

// The remaining positions and block rows of one level.
struct LevelRemainder {
  F1<const int> IDBPXL;
  Shifted<const int> IADLBK, JADLBK;
  int r0, r1, b0, b1;

  LevelRemainder(const RemainderPattern& p, int l)
      : IDBPXL(p.IDBPXL),
        IADLBK(p.IADLBK, p.IADLBKSTR - 1),
        JADLBK(p.JADLBK, p.ADLBKSTR - 1),
        r0(F1<const int>(p.NBPXL)(l)),
        r1(F1<const int>(p.NBPXL)(l + 1) - 1),
        b0(F1<const int>(p.NBPL)(l)),
        b1(F1<const int>(p.NBPL)(l + 1) - 1) {}
  bool empty() const { return r1 < r0; }
};

// Calls couple(r, r') for every pair of remaining positions of the level coupled by a block
// row (r's row reads r'); RANK holds, per boundary position of the level, its remaining
// position or 0. False when a list names a position outside its level or twice.
template <class Couple>
bool forCouplings(const LevelRemainder& v, Alloc1<int32_t>& RANK, const Couple& couple) {
  if (v.b1 < v.b0) return false;
  if (RANK.allocate(v.b1 - v.b0 + 1, "REMORDER RANK") != 0) return false;
  const F1<int32_t> rank = RANK.view();
  for (int r = v.r0; r <= v.r1; ++r) {
    const int b = v.IDBPXL(r);
    if (b < v.b0 || b > v.b1 || rank(b - v.b0 + 1) != 0) return false;
    rank(b - v.b0 + 1) = r;
  }
  for (int r = v.r0; r <= v.r1; ++r) {
    const int b = v.IDBPXL(r);
    for (int w = v.IADLBK(b) + 1; w <= v.IADLBK(b + 1) - 1; ++w) {
      const int c = v.JADLBK(w);
      if (c < v.b0 || c > v.b1) continue;
      const int q = rank(c - v.b0 + 1);
      if (q != 0 && q != r) couple(r, q);
    }
  }
  return true;
}

// Level by level the positions r0 .. r1 by their depth (1 + the largest depth of the listed
// positions before them), ascending positions within one depth: a forward order in which the
// positions of one depth do not couple.
bool wavefronts(const F1<int32_t>& start, const F1<int32_t>& list, int r0, int r1,
                const F1<int32_t>& order) {
  Alloc1<int32_t> DEPTH, COUNT;
  const int n = r1 - r0 + 1;
  if (DEPTH.allocate(n, "REMORDER DEPTH") != 0) return false;
  const F1<int32_t> depth = DEPTH.view();
  int deepest = 0;
  for (int r = r0; r <= r1; ++r) {
    int d = 0;
    for (int q = start(r); q < start(r + 1) && list(q) < r; ++q)
      d = std::max(d, depth(list(q) - r0 + 1));
    depth(r - r0 + 1) = d + 1;
    deepest = std::max(deepest, d + 1);
  }
  if (COUNT.allocate(int64_t(deepest) + 1, "REMORDER COUNT") != 0) return false;
  const F1<int32_t> at = COUNT.view();
  for (int k = 1; k <= n; ++k) ++at(depth(k) + 1);
  at(1) = r0;
  for (int d = 2; d <= deepest + 1; ++d) at(d) += at(d - 1);
  for (int r = r0; r <= r1; ++r) order(at(depth(r - r0 + 1))++) = r;
  return true;
}

// Drops the couplings a wait never needs: r waits for d < r (and, backward, d for r) through a
// position d' between them coupled to both, since d' itself waits for d. What is left orders
// the positions as all couplings do, in both directions. The lists stay ascending.
bool withoutImpliedWaits(const F1<int32_t>& start, const F1<int32_t>& list, int NR) {
  Alloc1<int32_t> GONE;
  if (GONE.allocate(std::max(start(NR + 1) - 1, 1), "REMORDER GONE") != 0) return false;
  const F1<int32_t> gone = GONE.view();
  const auto find = [&](int r, int d) {  // the entry of d in the list of r
    const int32_t* first = list.data() + (start(r) - 1);
    const int32_t* last = first + (start(r + 1) - start(r));
    const int32_t* at = std::lower_bound(first, last, d);
    return at != last && *at == d ? start(r) + int32_t(at - first) : 0;
  };
  for (int r = 1; r <= NR; ++r) {
    const int q0 = start(r), q1 = start(r + 1) - 1;
    for (int q = q0; q <= q1 && list(q) < r; ++q) {
      const int d = list(q);
      for (int m = q + 1; m <= q1 && list(m) < r; ++m) {
        if (find(list(m), d) == 0) continue;
        gone(q) = 1;
        gone(find(d, r)) = 1;
        break;
      }
    }
  }
  int32_t out = 1;
  for (int r = 1; r <= NR; ++r) {
    const int32_t s = out;
    for (int q = start(r); q < start(r + 1); ++q)
      if (gone(q) == 0) list(out++) = list(q);
    start(r) = s;
  }
  start(NR + 1) = out;
  return true;
}

bool makeOrder(Alloc1<int32_t>& IRDEP, Alloc1<int32_t>& JRDEP, Alloc1<int32_t>& IRORD,
               Alloc1<int32_t>& IRDONE, int NLVL, const RemainderPattern& FINE,
               const RemainderPattern& COARSE) {
  const F1<const int> NBPXL(FINE.NBPXL);
  const int NR = NBPXL(NLVL + 1) - 1;
  if (NR < 0) return false;
  const auto level = [&](int l) { return LevelRemainder(l == 1 ? FINE : COARSE, l); };
  if (IRDEP.allocate(int64_t(NR) + 1, "REMORDER IRDEP") != 0) return false;
  const F1<int32_t> start = IRDEP.view();
  Alloc1<int32_t> RANK;
  // Counts (both directions of every coupling), then the starts.
  for (int l = 1; l <= NLVL; ++l) {
    const LevelRemainder v = level(l);
    if (v.empty()) continue;
    if (!forCouplings(v, RANK, [&](int r, int q) {
          ++start(r);
          ++start(q);
        }))
      return false;
  }
  int64_t total = 1;
  for (int r = 1; r <= NR + 1; ++r) {
    const int64_t c = start(r);
    start(r) = static_cast<int32_t>(total);
    total += c;
  }
  if (total > INT32_MAX) return false;
  if (JRDEP.allocate(std::max<int64_t>(total - 1, 1), "REMORDER JRDEP") != 0) return false;
  const F1<int32_t> list = JRDEP.view();
  {
    Alloc1<int32_t> FILL;
    if (FILL.allocate(int64_t(NR) + 1, "REMORDER FILL") != 0) return false;
    const F1<int32_t> next = FILL.view();
    for (int r = 1; r <= NR + 1; ++r) next(r) = start(r);
    for (int l = 1; l <= NLVL; ++l) {
      const LevelRemainder v = level(l);
      if (v.empty()) continue;
      forCouplings(v, RANK, [&](int r, int q) {
        list(next(r)++) = q;
        list(next(q)++) = r;
      });
    }
  }
  // Each list ascending without repeats, packed.
  int32_t out = 1;
  for (int r = 1; r <= NR; ++r) {
    int32_t* first = list.data() + (start(r) - 1);
    int32_t* last = first + (start(r + 1) - start(r));
    std::sort(first, last);
    last = std::unique(first, last);
    const int32_t s = out;
    for (int32_t* p = first; p != last; ++p) list(out++) = *p;
    start(r) = s;
  }
  start(NR + 1) = out;
  if (!withoutImpliedWaits(start, list, NR)) return false;
  if (IRORD.allocate(std::max(NR, 1), "REMORDER IRORD") != 0) return false;
  for (int l = 1; l <= NLVL; ++l) {
    const int r0 = NBPXL(l), r1 = NBPXL(l + 1) - 1;
    if (r1 >= r0 && !wavefronts(start, list, r0, r1, IRORD.view())) return false;
  }
  return IRDONE.allocate(std::max(NR, 1), "REMORDER IRDONE") == 0;
}

// Component K's order gone.
void dropOrder(CycleWorkGroup& W, int K) {
  for (Alloc1<int32_t>* x : {&W.IRDEP(K), &W.JRDEP(K), &W.IRORD(K), &W.IRDONE(K)}) x->release();
}

}  // namespace

void REMORDER(int K, int NLVL, const RemainderPattern& FINE, const RemainderPattern& COARSE) {
  CycleWorkGroup& W = amgContext().AMGCYCWORK;
  Alloc1<int32_t>& IRDEP = W.IRDEP(K);
  CycleWorkGroup::OrderKey key{FINE.IDBPXL, FINE.IADLBK,    COARSE.IADLBK,
                               NLVL,        FINE.IADLBKSTR, COARSE.IADLBKSTR};
  if (IRDEP.allocated() && W.ORDERKEY.at(size_t(K) - 1) == key) return;
  dropOrder(W, K);
  if (NLVL < 1 || !FINE.IDBPXL || !FINE.NBPXL || !FINE.NBPL || !FINE.IADLBK || !FINE.JADLBK ||
      (NLVL >= 2 && (!COARSE.IADLBK || !COARSE.JADLBK)))
    return;
  if (!makeOrder(IRDEP, W.JRDEP(K), W.IRORD(K), W.IRDONE(K), NLVL, FINE, COARSE)) {
    dropOrder(W, K);
    return;
  }
  W.ORDERKEY.at(size_t(K) - 1) = key;
}

RemainderOrder remainderOrder(int K) {
  CycleWorkGroup& W = amgContext().AMGCYCWORK;
  if (!W.IRDEP(K).allocated()) return {};  // kept only once the whole order is made
  return {W.IRDEP(K).data(), W.JRDEP(K).data(), W.IRORD(K).data(), W.IRDONE(K).data(),
          static_cast<int>(W.IRDEP(K).size()) - 1};
}

}  // namespace amg
