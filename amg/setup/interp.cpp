// The interpolation weights of a coarsening step (both families).
#include "setup/interp.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace amg {

namespace {

// Both families compare with the float constants.
constexpr float kDirect = 0.95f;
constexpr float kTiny = 1e-10f;

// The F point j and its weight row under construction: rows strong p0..S, row positions N..e.
struct Row {
  int j, d, p0, S, N, e;
};

// w := w + v with v in FineT: the sum formed in FineT and stored rounded.
template <class V, class FineT>
void addRounded(V& w, FineT v) {
  w = static_cast<V>(static_cast<FineT>(w) + v);
}

// Adds the negative couplings of row j whose columns are in j's row, scaled by f, to the row.
template <class V, class H>
void spreadOwn(const InterpArgs<V, H>& g, const Row& r, H f) {
  for (int q = r.p0; q <= r.S; ++q) {
    const int c = g.JAF(q);
    if (g.R(c) >= r.N && g.AF(q) < H(0)) addRounded(g.A(g.R(c)), g.AF(q) * f);
  }
}

// The strong F couplings of j. Returns 0 (done), 10 (a neighbour was promoted: gather again)
// or 50 (j became a C point); excluded is set when a strong coupling goes to a mark-0 row.
template <class V, class H>
int FCPIWNEG(const InterpArgs<V, H>& g, const Row& r, H rho, int& promoted, int& flag,
             bool& excluded) {
  excluded = false;
  if (r.S < r.p0) return 0;
  const H a0 = g.AF(r.p0);
  H sum = H(0);
  if (g.ESTR >= V(kDirect) || g.fallback >= 2)
    for (int q = r.p0; q <= r.S; ++q)
      if (g.R(g.JAF(q)) >= r.N && g.AF(q) < H(0)) sum += g.AF(q);
  for (int p = r.p0; p <= r.S; ++p) {
    const int k = g.JAF(p);
    const H a = g.AF(p);
    if (g.ICLR(k) > 0) continue;
    if (g.ICLR(k) == 0) {
      excluded = true;
      continue;
    }
    bool done = false;
    if (g.ESTR >= V(kDirect)) {
      if (sum < H(kTiny) * a0) {
        spreadOwn(g, r, a / sum);
        done = true;
      }
    } else {
      const int kd = g.IA(k), ke = g.IA(k + 1) - 1;
      H t = H(0);
      for (int u = kd + 1; u <= ke; ++u)
        if (g.R(g.JAF(u)) >= r.N && g.AF(u) < H(0)) t += g.AF(u);
      if (kd + 1 <= ke && rho * a * g.AF(kd + 1) >= t) {
        const H f = a / t;
        for (int u = kd + 1; u <= ke; ++u) {
          const int c = g.JAF(u);
          if (g.R(c) >= r.N && g.AF(u) < H(0)) addRounded(g.A(g.R(c)), g.AF(u) * f);
        }
        done = true;
      } else if ((g.fallback == 2 && a0 > sum) || (g.fallback == 3 && H(kTiny) * a0 > sum)) {
        spreadOwn(g, r, a / sum);
        done = true;
      }
    }
    if (done) continue;
    if (flag == 0) {
      flag = 1;
      promoted = k;
      g.ICLR(k) = 1;
      return 10;
    }
    g.ICLR(r.j) = 1;
    g.ICLR(promoted) = -1;
    for (int q = r.N; q <= r.e; ++q) g.R(g.JA(q)) = 0;
    return 50;
  }
  return 0;
}

// The first off-diagonal position of row i with column c, or 0.
template <class V, class H>
int findIn(const InterpArgs<V, H>& g, int i, int c) {
  for (int u = g.IA(i) + 1; u < g.IA(i + 1); ++u)
    if (g.JAF(u) == c) return u;
  return 0;
}

// The weak couplings of j: lumped into AD(j) or spread over common C points.
template <class V, class H>
void FCPIWSTR(const InterpArgs<V, H>& g, const Row& r, H w, H c1, H c2, Shifted<V> AD) {
  const H tenth = H(0.1);
  const H ajj = g.AF(r.d), a0 = g.AF(r.p0);
  for (int p = r.S + 1; p < g.IA(r.j + 1); ++p) {
    const int m = g.JAF(p);
    const H a = g.AF(p);
    if (g.ICLR(m) == 0) continue;
    const int md = g.IA(m), me = g.IA(m + 1) - 1;
    const H amm = g.AF(md);
    if (a <= H(0) || w > H(0.25) || a >= tenth * ajj || a >= tenth * amm || me == md) {
      addRounded(AD(r.j), a);
      continue;
    }
    // Column n of row m (position t) that takes a share.
    auto passes = [&](int t) {
      const int n = g.JAF(t);
      if (g.R(n) < r.N) return false;
      for (int u = r.p0; u <= r.S; ++u)
        if (g.JAF(u) == n) {
          if (!(a <= tenth * std::abs(g.AF(u)) && g.AF(u) <= -c1 * ajj)) return false;
          break;
        }
      const H ann = g.AF(g.IA(n));
      if (const int u = findIn(g, n, r.j); u != 0 && !(g.AF(u) <= -c2 * ann)) return false;
      if (const int u = findIn(g, n, m);
          u != 0 && !(a <= tenth * std::abs(g.AF(u)) && g.AF(u) <= -c1 * ann))
        return false;
      return g.AF(t) <= -c2 * amm;
    };
    V s = V(0);
    for (int t = md + 1; t <= me; ++t)
      if (passes(t)) addRounded(s, g.AF(t));
    if (H(s) >= H(kTiny) * a0) {
      addRounded(AD(r.j), a);
      continue;
    }
    const V f = static_cast<V>(a / H(s));
    for (int t = md + 1; t <= me; ++t)
      if (passes(t)) addRounded(g.A(g.R(g.JAF(t))), g.AF(t) * H(f));
  }
}

// The positive-coupling measure of the level.
template <class V, class H>
H measure(const InterpArgs<V, H>& g) {
  if (g.L <= 2 && g.estimate == 0) return H(0.01);
  H mx = H(0);
  for (int i = g.first; i <= g.last; ++i) {
    const H aii = g.AF(g.IA(i));
    for (int u = g.IA(i) + 1; u < g.IA(i + 1); ++u) {
      const H rho = g.AF(u) / aii;
      if (rho > mx) {
        mx = rho;
        if (rho > H(0.25)) return rho;
      }
    }
  }
  return mx;
}

}  // namespace

template <class V, class H>
void FCPIW(const InterpArgs<V, H>& g) {
  const H w = measure(g);
  const H c1 = std::min(std::max(H(5) * w * w, H(0.1)), H(0.25));
  const H c2 = std::min(std::max(H(0.5) * w, H(0.1)), H(0.2));
  if (g.L == 1) {
    g.IMNAW(1) = 1;
    g.IWF(1) = g.IA(g.IMXA0(1) + 1);
  }
  Alloc1<V> ADs;
  int iderror = 0;
  const int n = g.last - g.first + 1;
  if (!allocBounds(ADs, g.first, std::max(g.last, g.first - 1), std::string(g.name) + " AD",
                   g.ITERINF, iderror)) {
    g.status = iderror;
    return;
  }
  Shifted<V> AD(ADs.data(), g.first - 1, std::max(n, 0));
  for (int j = g.first; j <= g.last; ++j) g.R(j) = 0;
  for (int j = g.first; j <= g.last; ++j) g.NCLR(j - g.first + 1) = 0;

  int i = g.IMNAW(g.L);
  for (int j = g.first; j <= g.last; ++j) {
    const int d = g.IA(j);
    if (g.ICLR(j) < 0) {
      Row r{j, d, d + 1, g.JAF(d), g.IWF(i), 0};
      const H rho = r.S >= r.p0 ? H(g.ESDP) / g.AF(r.p0) : H(0);
      int flag = 0, promoted = 0, code = 0;
      bool excluded = false;
      bool gathered = false;
      do {
        if (r.N > g.capacity) {
          g.status = 1;
          return;
        }
        int l = r.N;
        for (int p = r.p0; p <= r.S; ++p) {
          const int k = g.JAF(p);
          if (g.ICLR(k) <= 0) continue;
          g.A(l) = static_cast<V>(g.AF(p));
          g.JA(l) = k;
          g.R(k) = l;
          ++l;
          if (l > g.capacity) {
            g.status = 1;
            return;
          }
        }
        gathered = l > r.N;
        r.e = gathered ? l - 1 : r.N;
        if (gathered) AD(j) = static_cast<V>(g.AF(d));
        g.highWater = std::max(g.highWater, r.e);
        code = FCPIWNEG(g, r, rho, promoted, flag, excluded);
      } while (code == 10);
      if (code == 0) {
        // A point that gathered nothing has no interpolation (its row holds no weight).
        if (excluded || !gathered) g.ICLR(j) = 0;
        if (g.ICLR(j) != 0) FCPIWSTR(g, r, w, c1, c2, AD);
        g.NCLR(j - g.first + 1) = i;
        g.IWF(i + 1) = r.e + 1;
        ++i;
      }
    }
    g.JAF(d) = j;
  }

  g.IMNA0(g.L + 1) = g.last + 1;
  int next = g.last;
  for (int j = g.first; j <= g.last; ++j)
    if (g.ICLR(j) > 0) g.ICLR(j) = ++next;
  g.IMXA0(g.L + 1) = next;
  if (next >= g.rowLimit1) {
    g.status = 2;
    return;
  }
  if (next >= g.rowLimit2) {
    g.status = 3;
    return;
  }

  int cur = g.IMNAW(g.L), pos = g.IWF(cur);
  for (int j = g.first; j <= g.last; ++j) {
    if (g.ICLR(j) >= 0) continue;
    const int row = g.NCLR(j - g.first + 1);
    const int q0 = g.IWF(row), q1 = g.IWF(row + 1) - 1;
    if (q1 < q0) continue;
    g.IWF(cur) = pos;
    g.ICLR(j) = -cur;
    for (int q = q0; q <= q1; ++q) {
      g.A(pos) = -g.A(q) / AD(j);
      g.JA(pos) = g.ICLR(g.JA(q));
      ++pos;
    }
    ++cur;
  }
  g.IWF(cur) = pos;
  g.IMXAW(g.L) = cur - 1;
}

template void FCPIW<float, float>(const InterpArgs<float, float>&);
template void FCPIW<double, double>(const InterpArgs<double, double>&);
template void FCPIW<float, double>(const InterpArgs<float, double>&);

void SFCPIW01(const int& L, const float& ESTR, const float& ESDP, float* A, const int* IA, int* JA,
              int* IWF, int* IMNA0, int* IMXA0, const int& /*NNZ1*/, int* IMNAW, int* IMXAW, int* R,
              int* ICLR, int* NCLR, int& ISTAT, const int& /*LUFLAG*/, const int& NPOS,
              const int& NROWLIM2, const int& NROWLIM1, int& MAXEND, const int& IESTIM,
              const int& IFFMOD, const int& FIRST, const int& LAST, const int& ITERINF) {
  FCPIW<float, float>({L,      ESTR,   ESDP,  A,     IA,         JA,       A,
                       JA,     IWF,    IMNA0, IMXA0, IMNAW,      IMXAW,    R,
                       ICLR,   NCLR,   ISTAT, NPOS,  NROWLIM1,   NROWLIM2, MAXEND,
                       IESTIM, IFFMOD, FIRST, LAST,  "SFCPIW01", ITERINF});
}

void DFCPIW01(const int& K, const double& ESTR, const double& ESDP, double* A, const int* IA,
              int* JA, int* IWF, int* IMNA0, int* IMXA0, const int& /*NNZ*/, int* IMNAW, int* IMXAW,
              int* X, int* ICLR, int* NCLR, int& ISTAT, const int& /*LUFLAG*/, const int& NNZT,
              const int& LENCLR, const int& NROWT, int& MAXEND, const int& IPOSCPL,
              const int& IFFMOD, const int& I0, const int& I1, const int& ITERINF) {
  FCPIW<double, double>({K,     ESTR,   ESDP,   A,       IA,     JA,   A,    JA,         IWF,
                         IMNA0, IMXA0,  IMNAW,  IMXAW,   X,      ICLR, NCLR, ISTAT,      NNZT,
                         NROWT, LENCLR, MAXEND, IPOSCPL, IFFMOD, I0,   I1,   "DFCPIW01", ITERINF});
}

void SFCPIW01C(const int& L, const float& ESTR, const float& ESDP, float* A, const int* IA, int* JA,
               int* IWF, int* IMNA0, int* IMXA0, int* IMNAW, int* IMXAW, int* R, int* ICLR,
               int* NCLR, int& ISTAT, const int& /*LUFLAG*/, const int& NROWLIM2, int& MAXEND,
               const int& IESTIM, const int& IFFMOD, const int& FIRST, const int& LAST,
               const int& NROW1, const int& NROWLIM1, const int& NNZ1, const int& NPOS,
               const int& ITERINF) {
  const Shifted<float> a(A, NNZ1);
  const Shifted<int> ja(JA, NNZ1);
  FCPIW<float, float>({L,           ESTR,   ESDP,   a,        Shifted<const int>(IA, NROW1),
                       ja,          a,      ja,     IWF,      IMNA0,
                       IMXA0,       IMNAW,  IMXAW,  R,        ICLR,
                       NCLR,        ISTAT,  NPOS,   NROWLIM1, NROWLIM2,
                       MAXEND,      IESTIM, IFFMOD, FIRST,    LAST,
                       "SFCPIW01C", ITERINF});
}

void SFCPIW01D(const int& L, const float& ESTR, const float& ESDP, double* A1, const int* IA1,
               int* JA1, float* A, const int* /*IA*/, int* JA, int* IWF, int* IMNA0, int* IMXA0,
               int* IMNAW, int* IMXAW, int* R, int* ICLR, int* NCLR, int& ISTAT,
               const int& /*LUFLAG*/, const int& NROWLIM2, int& MAXEND, const int& IESTIM,
               const int& IFFMOD, const int& FIRST, const int& LAST, const int& /*NNZT*/,
               const int& NROWLIM1, const int& NNZ1, const int& NPOS, const int& ITERINF) {
  FCPIW<float, double>({L,
                        ESTR,
                        ESDP,
                        Shifted<float>(A, NNZ1),
                        Shifted<const int>(IA1),
                        Shifted<int>(JA, NNZ1),
                        Shifted<double>(A1),
                        Shifted<int>(JA1),
                        IWF,
                        IMNA0,
                        IMXA0,
                        IMNAW,
                        IMXAW,
                        R,
                        ICLR,
                        NCLR,
                        ISTAT,
                        NPOS,
                        NROWLIM1,
                        NROWLIM2,
                        MAXEND,
                        IESTIM,
                        IFFMOD,
                        FIRST,
                        LAST,
                        "SFCPIW01D",
                        ITERINF});
}

}  // namespace amg
