// One coarsening step for the interpolation and Galerkin tests: a sorted level of rows 1..n
// (positions 1..nnz) with its marks, the hierarchy's arrays around it (indexed from 1, element
// 0 unused) and the calls of the family's interpolation and Galerkin routines.
#pragma once

#include <cmath>
#include <type_traits>
#include <utility>
#include <vector>

#include "setup/cfsplit.h"
#include "setup/galerkin.h"
#include "setup/interp.h"
#include "setup/tests/levelfix.h"

namespace amgtest {

// A row of a hand-made sorted level: diagonal, strong couplings (most negative first) and
// weak couplings, as (column, value).
struct HandRow {
  double diag;
  std::vector<std::pair<int, double>> strong, weak;
};

template <class V>
Level<V> handLevel(const std::vector<HandRow>& rows) {
  Level<V> l;
  l.last = static_cast<int>(rows.size());
  l.ia = {0};
  l.ja = {0};
  l.a = {V(0)};
  for (int i = 1; i <= l.last; ++i) {
    const HandRow& r = rows[i - 1];
    const int d = static_cast<int>(l.ja.size());
    l.ia.push_back(d);
    l.ja.push_back(r.strong.empty() ? i : d + static_cast<int>(r.strong.size()));
    l.a.push_back(V(r.diag));
    for (const auto& [c, v] : r.strong) {
      l.ja.push_back(c);
      l.a.push_back(V(v));
    }
    for (const auto& [c, v] : r.weak) {
      l.ja.push_back(c);
      l.a.push_back(V(v));
    }
  }
  l.ia.push_back(static_cast<int>(l.ja.size()));
  return l;
}

// The row sort of the family, then the splitting (pattern only) of the sorted level.
template <class V>
std::vector<int> sortAndSplit(Level<V>& l, float estr) {
  int iderror = 0;
  if constexpr (std::is_same_v<V, float>) {
    const float f[2] = {estr, 0.35f};
    amg::SRWSRTSNC01(f, l.a.data() + 1, l.ia.data() + 1, l.ja.data() + 1, 1, l.last, 2, 0,
                     iderror);
  } else {
    const double f[2] = {double(estr), 0.35};
    const int iopt[2] = {0, 0};
    amg::DRWSRTSNC01(f, l.a.data() + 1, l.ia.data() + 1, l.ja.data() + 1, 1, l.last, 2, 0,
                     iderror, iopt);
  }
  std::vector<int> iwf(l.last + 2, 0), r(l.last + 1, 0), marks(l.last + 1, 0);
  int s = 0, m = 0;
  amg::SNWKJSTRT(l.ia.data() + 1, l.ja.data() + 1, iwf.data() + 1, r.data() + 1, s, m, 0, 1,
                 l.last, 1, 0, iderror);
  const int threshold = 2 * s / l.last, base = l.last + 1, top = l.last + m + 11, unread = 0;
  amg::SPRCLR01(l.ia.data() + 1, l.ja.data() + 1, iwf.data() + 1, &unread, &unread,
                marks.data() + 1, r.data() + 1, s, 0, 1, l.last, threshold, base, top, 1, 0,
                iderror);
  return marks;
}

template <class V>
struct Step {
  int n = 0, nnz = 0;
  std::vector<int> ia, ja, iwf, r, iclr, nclr, icg2, idf2, imna0, imxa0, imnaw, imxaw, istrfp;
  std::vector<V> a;
  int capacity = 0, status = 0, high = 0;
  int L = 1, estimate = 0, fallback = 2, lim1 = 0, lim2 = 0;
  V estr = V(0.25), esdp = V(0.35);

  // marks[i-1] is the mark of row i; room: positions the arrays hold beyond the level.
  Step(const Level<V>& l, const std::vector<int>& marks, int room = 0) {
    n = l.last;
    nnz = l.ia[n + 1] - 1;
    if (room == 0) room = 8 * nnz + 100;
    capacity = nnz + room;
    a.assign(capacity + 1, V(0));
    ja.assign(capacity + 1, 0);
    for (int p = 1; p <= nnz; ++p) {
      a[p] = l.a[p];
      ja[p] = l.ja[p];
    }
    ia.assign(2 * n + 4, 0);
    for (int i = 1; i <= n + 1; ++i) ia[i] = l.ia[i];
    iwf.assign(n + 3, 0);
    r.assign(n + 1, 0);
    iclr.assign(n + 1, 0);
    for (int i = 1; i <= n; ++i) iclr[i] = marks[i - 1];
    nclr.assign(n + 1, 0);
    imna0.assign(21, 0);
    imxa0.assign(21, 0);
    imnaw.assign(21, 0);
    imxaw.assign(21, 0);
    istrfp.assign(21, 0);
    lim1 = lim2 = 2 * n + 3;
  }

  void interp() {
    imna0[L] = 1;
    imxa0[L] = n;
    if (L != 1) {
      imnaw[L] = 1;
      iwf[1] = ia[n + 1];
    }
    const int unread = 0;
    if constexpr (std::is_same_v<V, float>)
      amg::SFCPIW01(L, estr, esdp, a.data() + 1, ia.data() + 1, ja.data() + 1, iwf.data() + 1,
                    imna0.data() + 1, imxa0.data() + 1, unread, imnaw.data() + 1,
                    imxaw.data() + 1, r.data() + 1, iclr.data() + 1, nclr.data() + 1, status,
                    unread, capacity, lim2, lim1, high, estimate, fallback, 1, n, 0);
    else
      amg::DFCPIW01(L, estr, esdp, a.data() + 1, ia.data() + 1, ja.data() + 1, iwf.data() + 1,
                    imna0.data() + 1, imxa0.data() + 1, unread, imnaw.data() + 1,
                    imxaw.data() + 1, r.data() + 1, iclr.data() + 1, nclr.data() + 1, status,
                    unread, capacity, lim2, lim1, high, estimate, fallback, 1, n, 0);
  }

  // The level loop's preparation, then the Galerkin product of level L+1.
  void galerkin() {
    const int k = L + 1, lo = imna0[k], hi = 2 * n + 5;
    ia[lo] = iwf[imxaw[L] + 1];
    icg2.assign(hi - lo + 1, -7);
    idf2.assign(hi - lo + 1, -7);
    if constexpr (std::is_same_v<V, float>)
      amg::SGALOP01(k, status, a.data() + 1, ia.data() + 1, ja.data() + 1, iwf.data() + 1,
                    imna0.data() + 1, imxa0.data() + 1, imnaw.data() + 1, imxaw.data() + 1,
                    iclr.data() + 1, r.data() + 1, istrfp.data() + 1, capacity, high,
                    icg2.data(), idf2.data(), lo, hi, 0);
    else
      amg::DGALOP01(k, status, a.data() + 1, ia.data() + 1, ja.data() + 1, iwf.data() + 1,
                    imna0.data() + 1, imxa0.data() + 1, imnaw.data() + 1, imxaw.data() + 1,
                    iclr.data() + 1, r.data() + 1, istrfp.data() + 1, capacity, high,
                    icg2.data(), idf2.data(), lo, hi, 0);
  }

  int coarseRows() const { return imxa0[L + 1] - imna0[L + 1] + 1; }

  // The weight row of F point j after the interpolation: (coarse column, weight).
  std::vector<std::pair<int, V>> weights(int j) const {
    std::vector<std::pair<int, V>> w;
    if (iclr[j] >= 0) return w;
    const int row = -iclr[j];
    for (int p = iwf[row]; p < iwf[row + 1]; ++p) w.emplace_back(ja[p], a[p]);
    return w;
  }
};

}  // namespace amgtest
