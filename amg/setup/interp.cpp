// The interpolation weights of a coarsening step (both families).
#include "setup/interp.h"

#include <omp.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

namespace amg {

namespace {

// Both families compare with the float constants.
constexpr float kDirect = 0.95f;
constexpr float kTiny = 1e-10f;

// The F point j and its weight row under construction: rows strong p0..S, row positions N..e.
struct Row {
  int j, d, p0, S, N, e;
};

// Fine rows per block of the parallel first pass.
constexpr int kInterpRowBlock = 1024;

// w := w + v with v in FineT: the sum formed in FineT and stored rounded.
template <class V, class FineT>
void addRounded(V& w, FineT v) {
  w = static_cast<V>(static_cast<FineT>(w) + v);
}

// What a row of the first pass writes: its weight row (A, JA by position), the positions of
// the C points gathered into it (P; "P(c) >= N" is membership in the row being built, so the
// positions of one store only grow), the modified diagonals AD.
template <class V>
struct RowStore {
  Shifted<V> A;
  Shifted<int> JA, P;
  Shifted<V> AD;
};

// The marks as the serial pass sees them: the array itself.
struct DirectMarks {
  Shifted<int> ICLR;
  int operator()(int x) const { return ICLR(x); }
  void set(int x, int v) const { ICLR(x) = v; }
};

// The marks of one row worked ahead of its turn: the array as the pass found it, under the
// row's own changes (its point and the one neighbour it may promote).
struct RowMarks {
  Shifted<const int> ICLR;
  int j = 0, vj = 0, k = 0, vk = 0;
  bool hasJ = false, hasK = false;
  int operator()(int x) const {
    if (hasJ && x == j) return vj;
    if (hasK && x == k) return vk;
    return ICLR(x);
  }
  void set(int x, int v) {
    if (x == j) {
      vj = v;
      hasJ = true;
    } else {
      k = x;
      vk = v;
      hasK = true;
    }
  }
};

// Adds the negative couplings of row j whose columns are in j's row, scaled by f, to the row.
template <class V, class H>
void spreadOwn(const InterpArgs<V, H>& g, const RowStore<V>& o, const Row& r, H f) {
  for (int q = r.p0; q <= r.S; ++q) {
    const int c = g.JAF(q);
    if (o.P(c) >= r.N && g.AF(q) < H(0)) addRounded(o.A(o.P(c)), g.AF(q) * f);
  }
}

// The strong F couplings of j. Returns 0 (done), 10 (a neighbour was promoted: gather again)
// or 50 (j became a C point); excluded is set when a strong coupling goes to a mark-0 row.
template <class V, class H, class Marks>
int FCPIWNEG(const InterpArgs<V, H>& g, const RowStore<V>& o, Marks& M, const Row& r, H rho,
             int& promoted, int& flag, bool& excluded) {
  excluded = false;
  if (r.S < r.p0) return 0;
  const H a0 = g.AF(r.p0);
  H sum = H(0);
  if (g.ESTR >= V(kDirect) || g.fallback >= 2)
    for (int q = r.p0; q <= r.S; ++q)
      if (o.P(g.JAF(q)) >= r.N && g.AF(q) < H(0)) sum += g.AF(q);
  for (int p = r.p0; p <= r.S; ++p) {
    const int k = g.JAF(p);
    const H a = g.AF(p);
    if (M(k) > 0) continue;
    if (M(k) == 0) {
      excluded = true;
      continue;
    }
    bool done = false;
    if (g.ESTR >= V(kDirect)) {
      if (sum < H(kTiny) * a0) {
        spreadOwn(g, o, r, a / sum);
        done = true;
      }
    } else {
      // Row k's negative couplings to the row's C points: summed, and spread when they take
      // the coupling (the positions found once serve both).
      const int kd = g.IA(k), ke = g.IA(k + 1) - 1;
      thread_local std::vector<int> hits;
      hits.clear();
      H t = H(0);
      for (int u = kd + 1; u <= ke; ++u)
        if (o.P(g.JAF(u)) >= r.N && g.AF(u) < H(0)) {
          t += g.AF(u);
          hits.push_back(u);
        }
      if (kd + 1 <= ke && rho * a * g.AF(kd + 1) >= t) {
        const H f = a / t;
        for (const int u : hits) addRounded(o.A(o.P(g.JAF(u))), g.AF(u) * f);
        done = true;
      } else if ((g.fallback == 2 && a0 > sum) || (g.fallback == 3 && H(kTiny) * a0 > sum)) {
        spreadOwn(g, o, r, a / sum);
        done = true;
      }
    }
    if (done) continue;
    if (flag == 0) {
      flag = 1;
      promoted = k;
      M.set(k, 1);
      return 10;
    }
    M.set(r.j, 1);
    M.set(promoted, -1);
    for (int q = r.N; q <= r.e; ++q) o.P(o.JA(q)) = 0;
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
template <class V, class H, class Marks>
void FCPIWSTR(const InterpArgs<V, H>& g, const RowStore<V>& o, const Marks& M, const Row& r,
              H w, H c1, H c2) {
  const H tenth = H(0.1);
  const H ajj = g.AF(r.d), a0 = g.AF(r.p0);
  for (int p = r.S + 1; p < g.IA(r.j + 1); ++p) {
    const int m = g.JAF(p);
    const H a = g.AF(p);
    if (M(m) == 0) continue;
    // Row m is read only for a coupling the cheap tests do not lump.
    if (a <= H(0) || w > H(0.25) || a >= tenth * ajj) {
      addRounded(o.AD(r.j), a);
      continue;
    }
    const int md = g.IA(m), me = g.IA(m + 1) - 1;
    const H amm = g.AF(md);
    if (a >= tenth * amm || me == md) {
      addRounded(o.AD(r.j), a);
      continue;
    }
    // Column n of row m (position t) that takes a share.
    auto passes = [&](int t) {
      const int n = g.JAF(t);
      if (o.P(n) < r.N) return false;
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
      addRounded(o.AD(r.j), a);
      continue;
    }
    const V f = static_cast<V>(a / H(s));
    for (int t = md + 1; t <= me; ++t)
      if (passes(t)) addRounded(o.A(o.P(g.JAF(t))), g.AF(t) * H(f));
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

// The level's factors of the weak-coupling rule.
template <class H>
struct WeakFactors {
  H w, c1, c2;
};

// How the first pass left row j: code -1 when j was no F point at its turn, else 0 (done) or
// 50 (j became a C point); its weight row holds len positions from its start N (none for
// code 50); its gathers (one, or two after a promotion) took cnt[0], cnt[1] C points.
struct RowTurn {
  int code = -1;
  int len = 0;
  int gathers = 0;
  int cnt[2] = {0, 0};
};

// The first pass of row j with its weight row from N on in store o. Check (the serial pass):
// status 1 as soon as a position beyond the capacity is reached (code 1), the high-water mark
// raised gather by gather. Otherwise the row is built whole; the caller applies both rules
// from the counts.
template <bool Check, class V, class H, class Marks>
RowTurn firstPassRow(const InterpArgs<V, H>& g, const RowStore<V>& o, Marks& M,
                     const WeakFactors<H>& wf, int j, int N) {
  RowTurn out;
  if (M(j) >= 0) return out;
  const int d = g.IA(j);
  Row r{j, d, d + 1, g.JAF(d), N, 0};
  const H rho = r.S >= r.p0 ? H(g.ESDP) / g.AF(r.p0) : H(0);
  int flag = 0, promoted = 0, code = 0;
  bool excluded = false;
  bool gathered = false;
  do {
    if (Check && r.N > g.capacity) {
      g.status = 1;
      out.code = 1;
      return out;
    }
    int l = r.N;
    for (int p = r.p0; p <= r.S; ++p) {
      const int k = g.JAF(p);
      if (M(k) <= 0) continue;
      o.A(l) = static_cast<V>(g.AF(p));
      o.JA(l) = k;
      o.P(k) = l;
      ++l;
      if (Check && l > g.capacity) {
        g.status = 1;
        out.code = 1;
        return out;
      }
    }
    gathered = l > r.N;
    r.e = gathered ? l - 1 : r.N;
    if (gathered) o.AD(j) = static_cast<V>(g.AF(d));
    if constexpr (Check) g.highWater = std::max(g.highWater, r.e);
    out.cnt[out.gathers++] = l - r.N;
    code = FCPIWNEG(g, o, M, r, rho, promoted, flag, excluded);
  } while (code == 10);
  out.code = code;
  if (code == 0) {
    // A point that gathered nothing has no interpolation (its row holds no weight).
    if (excluded || !gathered) M.set(j, 0);
    if (M(j) != 0) FCPIWSTR(g, o, M, r, wf.w, wf.c1, wf.c2);
    out.len = r.e - r.N + 1;
  }
  return out;
}

// The serial first pass: every row in order, weight rows appended at IWF(i).
template <class V, class H>
bool serialFirstPass(const InterpArgs<V, H>& g, const RowStore<V>& o, const WeakFactors<H>& wf) {
  DirectMarks M{g.ICLR};
  int i = g.IMNAW(g.L);
  for (int j = g.first; j <= g.last; ++j) {
    const int d = g.IA(j);
    const RowTurn t = firstPassRow<true>(g, o, M, wf, j, g.IWF(i));
    if (t.code == 1) return false;
    if (t.code == 0) {
      g.NCLR(j - g.first + 1) = i;
      g.IWF(i + 1) = g.IWF(i) + t.len;
      ++i;
    }
    g.JAF(d) = j;
  }
  return true;
}

// One thread's rows worked ahead: weight rows in buffers of its own (positions 1, 2, ... in
// the order the thread takes its rows), the gathered positions in a marker of its own.
template <class V>
struct AheadBuffers {
  std::vector<V> A;
  std::vector<int> JA, P;
  int next = 1;
  // Room for a row of up to len entries from position next on.
  void reserve(int len) {
    const size_t need = static_cast<size_t>(next) + static_cast<size_t>(std::max(len, 0)) + 1;
    if (need > A.size()) {
      A.resize(2 * need);
      JA.resize(2 * need);
    }
  }
};

// A row worked ahead of its turn: its result, where its gathers stand, what it changed.
struct AheadRow {
  RowTurn turn;
  int owner = -1, first = 0;  // buffers (thread) and first position
  int vj = 0, k = 0, vk = 0;
  bool hasJ = false, hasK = false;
};

// The classes of marks the first pass tells apart: C point, none, F point.
inline int markClass(int v) { return v > 0 ? 1 : v == 0 ? 0 : -1; }

// Row j worked in buffers bf against the marks base under its own changes.
template <class V, class H>
void workAhead(const InterpArgs<V, H>& g, const WeakFactors<H>& wf, Shifted<V> AD,
               Shifted<const int> base, AheadBuffers<V>& bf, int owner, int n, int j,
               AheadRow& x) {
  const int d = g.IA(j);
  bf.reserve(g.JAF(d) - d);
  const RowStore<V> o{Shifted<V>(bf.A.data()), Shifted<int>(bf.JA.data()),
                      Shifted<int>(bf.P.data(), g.first - 1, n), AD};
  RowMarks M{base};
  M.j = j;
  x.turn = firstPassRow<false>(g, o, M, wf, j, bf.next);
  x.owner = owner;
  x.first = bf.next;
  x.vj = M.vj;
  x.hasJ = M.hasJ;
  x.k = M.k;
  x.vk = M.vk;
  x.hasK = M.hasK;
  bf.next += std::max({x.turn.len, x.turn.cnt[0], x.turn.cnt[1]}) + 1;
}

// The parallel first pass (more than one thread, more rows than the serial bound). The rows
// are worked ahead in blocks of fine rows (length fixed by the level size), dealt out to the
// threads by a static schedule, each against the marks as the pass found them under its own
// changes; then one walk in row order takes every row's result as its turn comes, unless a
// mark it reads (its own, a strong neighbour's, or whether a weak neighbour's is 0) has been
// changed in class by a row taken before it: such a row is worked again there against the
// current marks. A row reads nothing else that another row changes, so each row's weight row,
// modified diagonal and changes equal the serial pass's; the weight starts, the positions the
// C points were gathered at (R), the capacity rule (status 1 at the same row, with the same
// high-water mark) follow in the walk. The weight rows stay in the buffers for the compaction;
// JAF(IA(j)) is restored.
template <class V, class H>
bool parallelFirstPass(const InterpArgs<V, H>& g, const WeakFactors<H>& wf, Shifted<V> AD,
                       std::vector<AheadBuffers<V>>& bufs, std::vector<AheadRow>& rows) {
  const int n = g.last - g.first + 1;
  const BlockSplit b = splitRange(g.first, g.last, (n + kInterpRowBlock - 1) / kInterpRowBlock);
  const int team = teamFor(std::min<int64_t>(b.nb, g.NTHREAD));
  bufs.resize(static_cast<size_t>(team) + 1);  // the last ones: rows worked again in the walk
  rows.assign(static_cast<size_t>(n), AheadRow{});
  const Shifted<AheadRow> ROW(rows.data(), g.first - 1, n);
  const Shifted<const int> marks(g.ICLR);
#pragma omp parallel num_threads(team)
  {
    const int me = omp_get_thread_num();
    AheadBuffers<V>& bf = bufs[static_cast<size_t>(me)];
    bf.P.assign(static_cast<size_t>(n), 0);
#pragma omp for schedule(static)
    for (int64_t m = 1; m <= b.nb; ++m)
      for (int j = static_cast<int>(b.lo(m)); j <= static_cast<int>(b.hi(m)); ++j)
        if (marks(j) < 0) workAhead(g, wf, AD, marks, bf, me, n, j, ROW(j));
  }

  // The walk in row order.
  AheadBuffers<V>& again = bufs[static_cast<size_t>(team)];
  again.P.assign(static_cast<size_t>(n), 0);
  std::vector<unsigned char> changedv(static_cast<size_t>(n), 0);
  const Shifted<unsigned char> changed(changedv.data(), g.first - 1, n);
  constexpr unsigned char kSign = 1, kZero = 2;  // a mark changed sign / to or from 0
  int signChanges = 0, zeroChanges = 0;          // so far: no row need look while none
  const auto set = [&](int y, int v) {
    const int cb = markClass(g.ICLR(y)), ca = markClass(v);
    if (cb != ca) {
      const bool zero = cb == 0 || ca == 0;
      changed(y) |= zero ? kZero : kSign;
      ++(zero ? zeroChanges : signChanges);
    }
    g.ICLR(y) = v;
  };
  int i = g.IMNAW(g.L);
  for (int j = g.first; j <= g.last; ++j) {
    AheadRow& x = ROW(j);
    const int d = g.IA(j), S = g.JAF(d);
    bool stale = false;
    if (signChanges + zeroChanges > 0) {
      stale = changed(j) != 0;
      for (int p = d + 1; !stale && p <= S; ++p) stale = changed(g.JAF(p)) != 0;
      for (int p = S + 1; zeroChanges > 0 && !stale && p < g.IA(j + 1); ++p)
        stale = (changed(g.JAF(p)) & kZero) != 0;
    }
    if (stale) {
      x = AheadRow{};
      workAhead(g, wf, AD, marks, again, team, n, j, x);
    }
    if (x.hasK) set(x.k, x.vk);
    if (x.hasJ) set(j, x.vj);
    const RowTurn& t = x.turn;
    if (t.code >= 0) {
      const int N = g.IWF(i);
      for (int h = 0; h < t.gathers; ++h) {
        if (N + t.cnt[h] > g.capacity) {
          g.status = 1;
          return false;
        }
        g.highWater = std::max(g.highWater, t.cnt[h] > 0 ? N + t.cnt[h] - 1 : N);
      }
      // The positions of the last gather, or 0 when j became a C point.
      const int* ja = bufs[static_cast<size_t>(x.owner)].JA.data() + (x.first - 1);
      const int last = t.cnt[t.gathers - 1];
      for (int q = 0; q < last; ++q) g.R(ja[q]) = t.code == 0 ? N + q : 0;
      if (t.code == 0) {
        g.NCLR(j - g.first + 1) = i;
        g.IWF(i + 1) = N + t.len;
        ++i;
      }
    }
    g.JAF(d) = j;
  }
  return true;
}

// The compaction of the parallel pass's weight rows out of its buffers: the same rows,
// positions and values as the serial compaction in place.
template <class V, class H>
void compactAhead(const InterpArgs<V, H>& g, Shifted<const V> AD,
                  const std::vector<AheadBuffers<V>>& bufs, const std::vector<AheadRow>& rows) {
  const int n = g.last - g.first + 1;
  const Shifted<const AheadRow> ROW(rows.data(), g.first - 1, n);
  // Row by row: the position of its weights (0: none), in row order.
  std::vector<int> startv(static_cast<size_t>(n), 0);
  const Shifted<int> start(startv.data(), g.first - 1, n);
  int cur = g.IMNAW(g.L), pos = g.IWF(cur);
  for (int j = g.first; j <= g.last; ++j) {
    if (g.ICLR(j) >= 0) continue;
    const int len = ROW(j).turn.len;
    if (len < 1) continue;
    g.IWF(cur) = pos;
    start(j) = pos;
    pos += len;
    ++cur;
  }
  g.IWF(cur) = pos;
  g.IMXAW(g.L) = cur - 1;
  const BlockSplit b = splitRange(g.first, g.last, (n + kInterpRowBlock - 1) / kInterpRowBlock);
  const int team = teamFor(std::min<int64_t>(b.nb, g.NTHREAD));
#pragma omp parallel for num_threads(team) schedule(static)
  for (int64_t m = 1; m <= b.nb; ++m)
    for (int j = static_cast<int>(b.lo(m)); j <= static_cast<int>(b.hi(m)); ++j) {
      if (start(j) == 0) continue;
      const AheadRow& x = ROW(j);
      const AheadBuffers<V>& bf = bufs[static_cast<size_t>(x.owner)];
      const V* a = bf.A.data() + (x.first - 1);
      const int* ja = bf.JA.data() + (x.first - 1);
      for (int q = 0, p = start(j); q < x.turn.len; ++q, ++p) {
        g.A(p) = -a[q] / AD(j);
        g.JA(p) = g.ICLR(ja[q]);
      }
    }
  int c = g.IMNAW(g.L);
  for (int j = g.first; j <= g.last; ++j)
    if (start(j) != 0) g.ICLR(j) = -(c++);
}

}  // namespace

template <class V, class H>
void FCPIW(const InterpArgs<V, H>& g) {
  const H w = measure(g);
  const WeakFactors<H> wf{w, std::min(std::max(H(5) * w * w, H(0.1)), H(0.25)),
                          std::min(std::max(H(0.5) * w, H(0.1)), H(0.2))};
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

  const bool parallel = !kernelRunsSerially(n, g.NTHREAD);
  std::vector<AheadBuffers<V>> bufs;
  std::vector<AheadRow> rows;
  if (parallel ? !parallelFirstPass(g, wf, AD, bufs, rows)
               : !serialFirstPass(g, RowStore<V>{g.A, g.JA, g.R, AD}, wf))
    return;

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

  if (parallel) {
    compactAhead(g, Shifted<const V>(ADs.data(), g.first - 1, n), bufs, rows);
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
              const int& IFFMOD, const int& FIRST, const int& LAST, const int& ITERINF, const int& NTHREAD) {
  FCPIW<float, float>({L,      ESTR,   ESDP,  A,     IA,         JA,       A,
                       JA,     IWF,    IMNA0, IMXA0, IMNAW,      IMXAW,    R,
                       ICLR,   NCLR,   ISTAT, NPOS,  NROWLIM1,   NROWLIM2, MAXEND,
                       IESTIM, IFFMOD, FIRST, LAST,  "SFCPIW01", ITERINF, NTHREAD});
}

void DFCPIW01(const int& K, const double& ESTR, const double& ESDP, double* A, const int* IA,
              int* JA, int* IWF, int* IMNA0, int* IMXA0, const int& /*NNZ*/, int* IMNAW, int* IMXAW,
              int* X, int* ICLR, int* NCLR, int& ISTAT, const int& /*LUFLAG*/, const int& NNZT,
              const int& LENCLR, const int& NROWT, int& MAXEND, const int& IPOSCPL,
              const int& IFFMOD, const int& I0, const int& I1, const int& ITERINF, const int& NTHREAD) {
  FCPIW<double, double>({K,     ESTR,   ESDP,   A,       IA,     JA,   A,    JA,         IWF,
                         IMNA0, IMXA0,  IMNAW,  IMXAW,   X,      ICLR, NCLR, ISTAT,      NNZT,
                         NROWT, LENCLR, MAXEND, IPOSCPL, IFFMOD, I0,   I1,   "DFCPIW01", ITERINF, NTHREAD});
}

void SFCPIW01C(const int& L, const float& ESTR, const float& ESDP, float* A, const int* IA, int* JA,
               int* IWF, int* IMNA0, int* IMXA0, int* IMNAW, int* IMXAW, int* R, int* ICLR,
               int* NCLR, int& ISTAT, const int& /*LUFLAG*/, const int& NROWLIM2, int& MAXEND,
               const int& IESTIM, const int& IFFMOD, const int& FIRST, const int& LAST,
               const int& NROW1, const int& NROWLIM1, const int& NNZ1, const int& NPOS,
               const int& ITERINF, const int& NTHREAD) {
  const Shifted<float> a(A, NNZ1);
  const Shifted<int> ja(JA, NNZ1);
  FCPIW<float, float>({L,           ESTR,   ESDP,   a,        Shifted<const int>(IA, NROW1),
                       ja,          a,      ja,     IWF,      IMNA0,
                       IMXA0,       IMNAW,  IMXAW,  R,        ICLR,
                       NCLR,        ISTAT,  NPOS,   NROWLIM1, NROWLIM2,
                       MAXEND,      IESTIM, IFFMOD, FIRST,    LAST,
                       "SFCPIW01C", ITERINF,  NTHREAD});
}

void SFCPIW01D(const int& L, const float& ESTR, const float& ESDP, double* A1, const int* IA1,
               int* JA1, float* A, const int* /*IA*/, int* JA, int* IWF, int* IMNA0, int* IMXA0,
               int* IMNAW, int* IMXAW, int* R, int* ICLR, int* NCLR, int& ISTAT,
               const int& /*LUFLAG*/, const int& NROWLIM2, int& MAXEND, const int& IESTIM,
               const int& IFFMOD, const int& FIRST, const int& LAST, const int& /*NNZT*/,
               const int& NROWLIM1, const int& NNZ1, const int& NPOS, const int& ITERINF, const int& NTHREAD) {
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
                        ITERINF,
                        NTHREAD});
}

}  // namespace amg
