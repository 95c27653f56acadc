// Merging of nodes inside their layers, and the compaction of the node numbering.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <type_traits>
#include <vector>

#include "meshops/tetrefine.h"
#include "tetrefine_int.h"

using namespace tetrefine;

namespace {

// Thins the mesh by merging pairs of nodes that lie in the same layer, then closes the gaps in the
// numbering. MRGNOD numbers the layers, decides which nodes must survive and runs passes in which
// COLEVL measures a candidate merge without changing the mesh and COLAPP carries out the best one.
// Both take the merged position from MRGPOS, so they must be given the same option for the
// measured result to be the applied one. Element lists and the node graph go stale during a pass
// and are renewed at its end. TRRNUM renumbers elements and node arrays from a list of kept nodes.
constexpr float kHuge = 1.0e37f;

// COLAPP deletes an element by writing kUnset to all four corners, so testing the first is enough.
bool live(const F2<int>& elem, int e) {
  return elem(1, e) != kUnset;
}
bool live(const F2<const int>& elem, int e) {
  return elem(1, e) != kUnset;
}

template <class E>
bool holds(const E& elem, int e, int n) {
  for (int k = 1; k <= 4; ++k) {
    if (elem(k, e) == n) return true;
  }
  return false;
}

// Running statistics of a set of tetrahedra.
struct Stats {
  // hMin starts huge so that the first element replaces it; the sums are kept in double because
  // many single-precision values are added.
  double arMax = 0, lMax = 0, hMin = kHuge, arSum = 0, vol = 0;
  int count = 0;
  void add(float ar, float lmax, float hmin, float vol_) {
    arMax = std::max(arMax, double{ar});
    lMax = std::max(lMax, double{lmax});
    hMin = std::min(hMin, double{hmin});
    arSum += ar;
    vol += vol_;
    ++count;
  }
  double average() const { return count > 0 ? arSum / count : 0.0; }
};

struct Measure {
  float ar = 0, vol = 0, lmax = 0, hmin = kHuge;
};
Measure measure(const std::array<float, 3>* p) {
  Measure m;
  TETASP(p[0].data(), p[1].data(), p[2].data(), p[3].data(), m.ar, m.vol, m.lmax, m.hmin);
  return m;
}

}  // namespace

// Chooses where the merged node goes and its class. Class 1 or higher beats class 0 and class 3
// beats class 1; two class 1 nodes meet halfway, so x of 2.0 and 3.0 gives 2.5. Other pairs, such
// as 3 with 3, return ISTAT 1 and leave the outputs untouched unless the low bit of IOPT is set.
void MRGPOS(const int& I, const int& K, const int* NCLS, const float* X, const float* Y,
            const float* Z, const int& NN, const int& IOPT, float& PX, float& PY, float& PZ,
            int& ICLS, int& ISTAT) {
  F1<const int> ncls(NCLS, NN);
  F1<const float> x(X, NN), y(Y, NN), z(Z, NN);
  ISTAT = 0;
  const int ci = ncls(I), ck = ncls(K);
  auto take = [&](int n) {
    PX = x(n);
    PY = y(n);
    PZ = z(n);
    ICLS = ncls(n);
  };
  if ((ci == 0 && ck != 0) || (ci == 1 && ck == 3)) {
    take(K);
  } else if ((ck == 0 && ci != 0) || (ci == 0 && ck == 0) || (ck == 1 && ci == 3) ||
             (IOPT & 1) != 0) {
    take(I);
  } else if (ci == 1 && ck == 1) {
    PX = static_cast<float>(0.5 * (double{x(I)} + double{x(K)}));
    PY = static_cast<float>(0.5 * (double{y(I)} + double{y(K)}));
    PZ = static_cast<float>(0.5 * (double{z(I)} + double{z(K)}));
    ICLS = 1;
  } else {
    ISTAT = 1;
  }
}

void COLEVL(const int& I, const int& K, float& AVGNEW, float& AVGOLD, float& MAXNEW, float& MAXOLD,
            float& LMAXNEW, float& LMAXOLD, float& HMINNEW, float& HMINOLD, float& VOLNEW,
            float& VOLOLD, const float& ARLIM, const int& IOPT, int& ISTAT, const int& MOPT,
            float& DVOL, const int* LMND, const int* LMNDAD, const int* ELEM, const int* NCLS,
            const float* X, const float* Y, const float* Z, const int* ECLS, const int& LEC,
            const int& NLMND, const int& NELEM, const int& NN, const int& LROW) {
  F1<const int> list(LMND, NLMND), first(LMNDAD, LROW), ecls(ECLS, LEC);
  F2<const int> elem(ELEM, 4, NELEM);
  F1<const float> x(X, NN), y(Y, NN), z(Z, NN);
  auto reject = [&]() {
    AVGNEW = MAXNEW = VOLNEW = DVOL = kHuge;
    AVGOLD = MAXOLD = VOLOLD = 1.0f;
    ISTAT = -1;
  };
  std::array<float, 3> to{};
  int toCls = 0;
  MRGPOS(I, K, NCLS, X, Y, Z, NN, MOPT, to[0], to[1], to[2], toCls, ISTAT);
  if (ISTAT != 0) {
    reject();
    return;
  }
  Stats before, after;
  double dvol = 0.0;
  // The elements of K, then those of I that do not hold K: K (or I) moves to the new position.
  for (int pass = 0; pass < 2; ++pass) {
    const int node = pass == 0 ? K : I;
    for (int p = first(node); p < first(node + 1); ++p) {
      const int e = list(p);
      // Elements holding both nodes were already handled in the first pass and would otherwise be
      // counted twice.
      if (!live(elem, e) || (pass == 1 && holds(elem, e, K))) continue;
      // A class array of length 1 stands for no classes; every element then counts as class 1 and
      // the ARLIM rejection below does not apply.
      const int cls = LEC == 1 ? 1 : ecls(e);
      std::array<float, 3> c[4];
      for (int k = 1; k <= 4; ++k) c[k - 1] = point(x, y, z, elem(k, e));
      const Measure old = measure(c);
      before.add(old.ar, old.lmax, old.hmin, old.vol);
      if (pass == 0 && holds(elem, e, I)) {
        // These elements vanish in the merge, so they count only on the old side. DVOL is zero
        // when the neighbours grow by exactly the lost volume: with 3 lost, growth of 1 and 2
        // gives 0, but growth of 4 beside a shrinkage of 1 gives 2.
        dvol -= old.vol;
        continue;
      }
      // The other three corners in local order, and the moved corner at the new position.
      std::array<float, 3> moved[4];
      std::array<float, 3> from{};
      int n = 0;
      for (int k = 1; k <= 4; ++k) {
        if (elem(k, e) == node) {
          from = c[k - 1];
        } else {
          moved[n++] = c[k - 1];
        }
      }
      moved[3] = to;
      const Measure now = measure(moved);
      // Only class 0 elements are held to the limit one by one, and one already above it may stay
      // there if the merge does not make it worse.
      if (now.ar > ARLIM && cls == 0 && now.ar > old.ar) {
        reject();
        return;
      }
      after.add(now.ar, now.lmax, now.hmin, now.vol);
      dvol += std::fabs(double{now.vol} - double{old.vol});
      if ((IOPT & 1) != 0) {
        const double v0 = TETVOL(moved[0].data(), moved[1].data(), moved[2].data(), from.data());
        const double v1 = TETVOL(moved[0].data(), moved[1].data(), moved[2].data(), to.data());
        // Moving the corner to the last place can flip the sign of the volume, so both volumes use
        // the same corner order and only a change of sign between them counts as an inversion.
        if (v0 * v1 < 0.0) {
          reject();
          return;
        }
      }
    }
  }
  AVGNEW = static_cast<float>(after.average());
  AVGOLD = static_cast<float>(before.average());
  MAXNEW = static_cast<float>(after.arMax);
  MAXOLD = static_cast<float>(before.arMax);
  LMAXNEW = static_cast<float>(after.lMax);
  LMAXOLD = static_cast<float>(before.lMax);
  HMINNEW = static_cast<float>(after.hMin);
  HMINOLD = static_cast<float>(before.hMin);
  VOLNEW = static_cast<float>(after.vol);
  VOLOLD = static_cast<float>(before.vol);
  DVOL = static_cast<float>(dvol);
}

void COLAPP(const int& I, const int& K, const int& MOPT, int* LAYER, const int* LMND,
            const int* LMNDAD, int* ELEM, int* NCLS, float* X, float* Y, float* Z, int* ACTIVE,
            const int& NLMND, const int& NELEM, const int& NN) {
  F1<const int> list(LMND, NLMND), first(LMNDAD, int64_t{NN} + 1);
  F2<int> elem(ELEM, 4, NELEM);
  F1<int> layer(LAYER, NN), ncls(NCLS, NN), active(ACTIVE, NN);
  F1<float> x(X, NN), y(Y, NN), z(Z, NN);
  float px = 0, py = 0, pz = 0;
  int cls = 0, status = 0;
  MRGPOS(I, K, NCLS, X, Y, Z, NN, MOPT, px, py, pz, cls, status);
  if (status != 0) return;
  x(I) = px;
  y(I) = py;
  z(I) = pz;
  ncls(I) = cls;
  layer(I) = -layer(I);
  layer(K) = kUnset;
  auto activate = [&](int e) {
    for (int k = 1; k <= 4; ++k) active(elem(k, e)) = 1;
  };
  for (int p = first(I); p < first(I + 1); ++p) {
    const int e = list(p);
    if (!live(elem, e)) continue;
    if (holds(elem, e, K)) {
      for (int k = 1; k <= 4; ++k) elem(k, e) = kUnset;
    } else {
      activate(e);
    }
  }
  for (int p = first(K); p < first(K + 1); ++p) {
    const int e = list(p);
    if (!live(elem, e)) continue;
    for (int k = 1; k <= 4; ++k) {
      if (elem(k, e) == K) elem(k, e) = I;
    }
    activate(e);
  }
}

// Nodes up to NORIG, and the partners chosen from them layer by layer, survive; other nodes may be
// merged into them. On return NE is the number of remaining elements and KEEP lists the NKEEP
// surviving nodes.
void MRGNOD(int* LAYER, int* NCLS, int* ROWBEG, int* COL, int* LMND, int* LMNDAD, int* ELEM,
            int* KEEP, int* IBLK, float* X, float* Y, float* Z, int* ECLS, const int& LEC,
            int* ACTIVE, int& NE, int& NKEEP, const int& LIRN, const int& NELEM, const int& NLMND,
            const int& LLMNDAD, const int& NLOW, const int& NUNUSED, const int& NN, const int& NE0,
            const int& NCOL, const float& ARLIM, const int& IPRINT, int* PARTNER, int* MOVABLE,
            const int& NORIG, int& ierr) {
  (void)NUNUSED;
  ierr = 0;
  F1<int> layer(LAYER, NN), ncls(NCLS, NN), active(ACTIVE, NN), partner(PARTNER, NN),
      movable(MOVABLE, NN), keep(KEEP, NN), ecls(ECLS, LEC);
  F1<const int> rowbeg(ROWBEG, LIRN), col(COL, NCOL);
  F2<int> elem(ELEM, 4, NELEM);
  F1<const float> x(X, NN), y(Y, NN), z(Z, NN);
  int numbered = 0;
  for (int n = 1; n <= NN; ++n) {
    if (ncls(n) == 0) {
      layer(n) = kUnset;
      active(n) = 1;
    } else {
      layer(n) = 0;
      active(n) = 0;
      ++numbered;
    }
    // A value of 1 means the node takes part as the surviving end of a merge, and -1 that it may
    // be removed.
    movable(n) = n > NORIG ? -1 : 1;
    partner(n) = -1;
  }
  // Layers from the nodes of non-zero class; a sweep that reaches no node is a corrupt mesh.
  for (int l = 0;; ++l) {
    int reached = 0;
    for (int i = 1; i <= NN; ++i) {
      if (layer(i) != l) continue;
      for (int q = rowbeg(i) + 1; q < rowbeg(i + 1); ++q) {
        const int j = col(q);
        if (layer(j) != kUnset) continue;
        layer(j) = l + 1;
        ++reached;
      }
    }
    if (reached == 0) {
      RMSGE(text::kMrgnod);
      ierr = 1;
      return;
    }
    numbered += reached;
    if (numbered >= NN) break;
  }
  // Partners: every movable node takes its nearest neighbour in the next layer, movable ones
  // counting at 0.75 of their distance; the partner becomes movable.
  for (int l = 0;; ++l) {
    int assigned = 0;
    for (int j = 1; j <= NN; ++j) {
      if (layer(j) != l || partner(j) >= 1 || movable(j) != 1) continue;
      const auto pj = point(x, y, z, j);
      int best = 0;
      double bestDist = 0.0;
      for (int q = rowbeg(j) + 1; q < rowbeg(j + 1); ++q) {
        const int nb = col(q);
        if (layer(nb) != l + 1) continue;
        const auto pn = point(x, y, z, nb);
        double d = PNTDST(pj.data(), pn.data());
        // The discount favours nodes that survive anyway: one at distance 1.2 counts as 0.9 and
        // beats an unchosen one at 1.0.
        if (movable(nb) == 1) d *= 0.75;
        if (best == 0 || d < bestDist) {
          best = nb;
          bestDist = d;
        }
      }
      if (best == 0) continue;
      partner(j) = best;
      // Set at once, so the next layer's sweep carries the chain on from this node, and later
      // nodes of this layer already see the discount.
      movable(best) = 1;
      ++assigned;
    }
    if (assigned == 0) break;
  }
  // Passes of merges until no element collapses.
  NE = NE0;
  const int zero = 0, one = 1, four = 4, inversionTest = 1;
  for (;;) {
    for (int j = 1; j <= NN; ++j) {
      // Skips layer 0, removed nodes and nodes that have already absorbed another in this pass,
      // whose layer is negative.
      if (layer(j) < 1 || movable(j) <= 0) continue;
      int best = 0;
      float bestAvg = 1.0e30f;
      for (int q = rowbeg(j) + 1; q < rowbeg(j + 1); ++q) {
        const int nb = col(q);
        if (nb <= NORIG || nb <= NLOW || layer(nb) == kUnset || layer(nb) != layer(j) ||
            movable(nb) > 0 || (active(j) == 0 && active(nb) == 0)) {
          continue;
        }
        float avgNew = 0, avgOld = 0, maxNew = 0, maxOld = 0, lmaxNew = 0, lmaxOld = 0, hminNew = 0,
              hminOld = 0, volNew = 0, volOld = 0, dvol = 0;
        int status = 0;
        COLEVL(j, nb, avgNew, avgOld, maxNew, maxOld, lmaxNew, lmaxOld, hminNew, hminOld, volNew,
               volOld, ARLIM, inversionTest, status, zero, dvol, LMND, LMNDAD, ELEM, NCLS, X, Y, Z,
               ECLS, LEC, NLMND, NELEM, NN, LLMNDAD);
        // The average aspect ratio may grow by less than half, the worst must fall or stay under
        // ARLIM, and the volume may change by less than 0.1 percent: with a new volume of 10, by
        // less than 0.01.
        const bool acceptable = status == 0 && avgNew < 1.5f * avgOld &&
                                (maxNew < maxOld || maxNew < ARLIM) &&
                                std::fabs(volOld - volNew) < 0.001f * volNew;
        // Of the acceptable neighbours the one with the lowest new average wins; on a tie the
        // first found stays.
        if (acceptable && avgNew < bestAvg) {
          best = nb;
          bestAvg = avgNew;
        }
      }
      if (best == 0) {
        active(j) = 0;
      } else {
        COLAPP(j, best, zero, LAYER, LMND, LMNDAD, ELEM, NCLS, X, Y, Z, ACTIVE, NLMND, NELEM, NN);
      }
    }
    // The live elements close up, their classes with them.
    int kept = 0;
    for (int e = 1; e <= NE; ++e) {
      if (!live(elem, e)) continue;
      ++kept;
      // The target index never exceeds e, so copying forwards overwrites no element that is still
      // to be read.
      for (int k = 1; k <= 4; ++k) elem(k, kept) = elem(k, e);
      if (LEC > 1) ecls(kept) = ecls(e);
    }
    for (int n = 1; n <= NN; ++n) {
      // kUnset is negative too and must be left out, or removed nodes would come back with layer
      // 16384.
      if (layer(n) < 0 && layer(n) != kUnset) layer(n) = -layer(n);
    }
    // Closing up has changed the element numbers and merging the corners, so lists and graph must
    // be renewed before the next pass reads them.
    PLMND(LMND, LMNDAD, KEEP, ELEM, one, NN, one, kept, NLMND, LLMNDAD, four, ierr);
    if (ierr != 0) return;
    MNG(ELEM, ROWBEG, COL, LMND, LMNDAD, IBLK, LIRN, NCOL, NLMND, LLMNDAD, one, NN, one, kept,
        NELEM, four, ierr);
    if (ierr != 0) return;
    // A pass that drops no element is the last; each earlier one lowers NE, so the loop ends.
    const bool done = kept == NE;
    NE = kept;
    if (done) break;
  }
  // KEEP is lent to PLMND during the passes, so the survivors are written only now. They come out
  // in ascending order, which lets TRRNUM work in place.
  NKEEP = 0;
  for (int n = 1; n <= NN; ++n) {
    if (layer(n) != kUnset) keep(++NKEEP) = n;
  }
  if (IPRINT == 1) RMSGI(intLine(text::kRemovedFmt, NN - NKEEP).c_str());
}

// Gives node keep(i) the new number i. MAP returns the new number of each old node, or kUnset for
// dropped ones. ierr is written only when KEEP names a node twice.
void TRRNUM(const int& NNEW, const int& NE, const int& NNOLD, int* ELEM, int* MAP, const int* KEEP,
            float* X, float* Y, float* Z, int* IA1, int* IA2, const int& LIA, int& ierr) {
  F1<int> map(MAP, NNOLD);
  F1<const int> keep(KEEP, NNEW);
  for (int n = 1; n <= NNOLD; ++n) map(n) = kUnset;
  bool inPlace = true;
  for (int i = 1; i <= NNEW; ++i) {
    if (map(keep(i)) != kUnset) {
      RMSGE(text::kTrrnum);
      ierr = 1;
      return;
    }
    map(keep(i)) = i;
    inPlace = inPlace && keep(i) >= i;
  }
  // When no node is dropped, only MAP has been filled; elements and arrays stay as they are.
  if (NNOLD == NNEW) return;
  F2<int> elem(ELEM, 4, NE);
  for (int e = 1; e <= NE; ++e) {
    // Corners are used as indices into MAP, so deleted elements must have been closed up
    // beforehand and the rest may use kept nodes only.
    for (int k = 1; k <= 4; ++k) elem(k, e) = map(elem(k, e));
  }
  // In place while every kept node comes from its own position or a later one; otherwise from
  // copies of the arrays.
  auto gather = [&](auto* arr, int64_t len) {
    using T = std::remove_pointer_t<decltype(arr)>;
    F1<T> a(arr, len);
    if (inPlace) {
      // With keep = 2, 4, 5 each entry is read before it is overwritten. With keep = 3, 1 the
      // second step would read entry 1 after the first had replaced it, hence the copy below.
      for (int i = 1; i <= NNEW; ++i) a(i) = a(keep(i));
      return;
    }
    const std::vector<T> copy(arr, arr + len);
    F1<const T> from(copy.data(), len);
    for (int i = 1; i <= NNEW; ++i) a(i) = from(keep(i));
  };
  gather(X, NNOLD);
  gather(Y, NNOLD);
  gather(Z, NNOLD);
  // Both arrays are indexed by node number, so LIA must reach the highest node in KEEP.
  gather(IA1, LIA);
  gather(IA2, LIA);
}
