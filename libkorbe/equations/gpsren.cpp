// Level-structure renumbering of the nodes (Gibbs, Poole and Stockmeyer): a pseudo-diameter,
// the two level structures rooted at its ends combined component by component, and the
// numbering level by level for a small bandwidth or a small profile.
//
// Every work area is sized from the node count. Node lists that several routines share are
// 1-based views; the routine-local lists are vectors of node numbers.
#include "equations/gpsren.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <numeric>
#include <set>
#include <utility>
#include <vector>

#include "control/blocks.h"
#include "control/printrt.h"
#include "control/workarr.h"
#include "unitio/fio.h"
#include "unitio/fview.h"

namespace {

using unitio::WRITE;

// The connection table of N rows: row i, column k.
F2<const int> table(const int* MHT, int N) {
  return F2<const int>(MHT, std::max(N, 1), std::max(engineState().RENCTL.MCON, 0));
}

// Stable exchange sort of a short node list by ascending degree.
void sortByDegree(std::vector<int>& list, const F1<const int>& NDEG) {
  for (size_t i = 1; i < list.size(); ++i) {
    const int v = list[i];
    size_t j = i;
    for (; j > 0 && NDEG(list[j - 1]) > NDEG(v); --j) list[j] = list[j - 1];
    list[j] = v;
  }
}

// A level structure rooted at one node, built breadth-first level by level.
struct Rooted {
  int depth = 0;          // levels built
  int width = 0;          // largest width of a level
  int count = 0;          // nodes reached, Q(1..count)
  int last = 0;           // position in Q of the first node of the last level
  bool complete = false;  // false: stopped when the width reached the limit
};

// Builds the structure rooted at ROOT into LVL (0 for every node of the component on entry)
// and the node list Q; stops after the first level that makes the largest width reach WLIMIT.
Rooted rooted(int ROOT, const F2<const int>& T, const F1<const int>& NDEG, const F1<int>& LVL,
              const F1<int>& Q, int WLIMIT) {
  Rooted s;
  Q(1) = ROOT;
  LVL(ROOT) = 1;
  s.count = s.depth = s.width = s.last = 1;
  while (s.width < WLIMIT) {
    const int end = s.count;
    for (int p = s.last; p <= end; ++p) {
      const int v = Q(p);
      for (int k = 1; k <= NDEG(v); ++k) {
        const int w = T(v, k);
        if (LVL(w) != 0) continue;
        LVL(w) = s.depth + 1;
        Q(++s.count) = w;
      }
    }
    if (s.count == end) {
      s.complete = true;
      return s;
    }
    s.last = end + 1;
    ++s.depth;
    s.width = std::max(s.width, s.count - end);
  }
  return s;
}

void clearLevels(const Rooted& s, const F1<int>& Q, const F1<int>& LVL) {
  for (int p = 1; p <= s.count; ++p) LVL(Q(p)) = 0;
}

// Semi-bandwidth and profile of a numbering, in nodes.
struct Measure {
  int64_t bw = 0, pf = 0;
};
template <class Num>
Measure measure(int N, const F2<const int>& T, const F1<const int>& NDEG, Num num) {
  Measure m;
  for (int i = 1; i <= N; ++i) {
    int64_t h = 0;
    for (int k = 1; k <= NDEG(i); ++k) h = std::max<int64_t>(h, num(i) - num(T(i, k)));
    m.bw = std::max(m.bw, h);
    m.pf += h;
  }
  return m;
}

// The unnumbered nodes with a level in 1..DEPTH (the component being numbered), sorted by
// level, ascending within a level: level l occupies LIST(PTR(l) .. PTR(l + 1) - 1).
void levelSort(int N, int DEPTH, const F1<const int>& LVLS, const F1<int>& NEWNUM,
               const F1<int>& LIST, const F1<int>& PTR) {
  for (int l = 1; l <= DEPTH + 1; ++l) PTR(l) = 0;
  for (int i = 1; i <= N; ++i)
    if (NEWNUM(i) == 0 && LVLS(i) >= 1 && LVLS(i) <= DEPTH) ++PTR(LVLS(i) + 1);
  PTR(1) = 1;
  for (int l = 2; l <= DEPTH + 1; ++l) PTR(l) += PTR(l - 1);
  std::vector<int> fill(static_cast<size_t>(DEPTH) + 1);
  for (int l = 1; l <= DEPTH; ++l) fill[l] = PTR(l);
  for (int i = 1; i <= N; ++i)
    if (NEWNUM(i) == 0 && LVLS(i) >= 1 && LVLS(i) <= DEPTH) LIST(fill[LVLS(i)]++) = i;
}

std::vector<int> levelNodes(int l, const F1<int>& LIST, const F1<int>& PTR) {
  std::vector<int> v;
  for (int p = PTR(l); p < PTR(l + 1); ++p) v.push_back(LIST(p));
  return v;
}

}  // namespace

void GPSDIA(int& NSTART, int& NEND, const int* MHT, const int& N, const int* NDEG_, int* LVL_,
            int* LVLS1_, int* LVLS2_, int* QUEUE_, int& ICHOIC) {
  RenctlBlock& R = engineState().RENCTL;
  const F2<const int> T = table(MHT, N);
  const F1<const int> NDEG(NDEG_, N);
  const F1<int> LVL(LVL_, N), LVLS1(LVLS1_, N), LVLS2(LVLS2_, N), Q(QUEUE_, N);
  std::vector<int> cbuf(static_cast<size_t>(N) + 1);
  const F1<int> C(cbuf.data(), N);

  int start = NSTART, end = 0, ws = 0, wmin = N;
  std::vector<int> cand;
  // A structure becomes the start structure; its last level gives the candidates for the end,
  // by ascending degree (breadth-first order on ties).
  const auto setStart = [&](const Rooted& s, const F1<int>& list) {
    for (int p = 1; p <= s.count; ++p) LVLS1(list(p)) = LVL(list(p));
    R.IDPTH = s.depth;
    ws = s.width;
    wmin = N;
    cand.clear();
    for (int p = s.last; p <= s.count; ++p) cand.push_back(list(p));
    std::stable_sort(cand.begin(), cand.end(), [&](int a, int b) { return NDEG(a) < NDEG(b); });
    clearLevels(s, list, LVL);
  };

  setStart(rooted(start, T, NDEG, LVL, Q, INT_MAX), Q);
  for (size_t i = 0; i < cand.size(); ++i) {
    const int v = cand[i];
    Rooted r = rooted(v, T, NDEG, LVL, C, wmin);
    if (r.depth > R.IDPTH) {
      // A deeper structure: its root becomes the start node. A structure abandoned for its
      // width is completed first, so that every node of the component has its level.
      if (!r.complete) {
        clearLevels(r, C, LVL);
        r = rooted(v, T, NDEG, LVL, C, INT_MAX);
      }
      start = v;
      setStart(r, C);
      i = static_cast<size_t>(-1);
      continue;
    }
    if (r.width < wmin) {
      end = v;
      wmin = r.width;
      for (int p = 1; p <= r.count; ++p) LVLS2(C(p)) = LVL(C(p));
    }
    clearLevels(r, C, LVL);
  }
  ICHOIC = ws < wmin ? 1 : 2;
  NSTART = start;
  NEND = end;
}

void GPSNBW(const int& ROOT, int& NEXT, const int* MHT, const int* LVLS_, const int* NDEG_,
            int* NEWNUM_, int* LVLLST_, int* LVLPTR_, const int& N, const int& IDIR,
            int* HEIGHT_, const int& ISTEP) {
  RenctlBlock& R = engineState().RENCTL;
  const int depth = R.IDPTH;
  const F2<const int> T = table(MHT, N);
  const F1<const int> LVLS(LVLS_, N), NDEG(NDEG_, N);
  const F1<int> NEWNUM(NEWNUM_, N), LIST(LVLLST_, N), PTR(LVLPTR_, int64_t{N} + 2),
      HEIGHT(HEIGHT_, int64_t{N} + 1);
  levelSort(N, depth, LVLS, NEWNUM, LIST, PTR);

  const int first = NEXT;
  std::vector<int> queue{ROOT}, nextLevel, same, other;
  NEWNUM(ROOT) = -1;
  for (int l = IDIR > 0 ? 1 : depth;;) {
    // The level's nodes by degree: when the queue runs out, the unreached node of smallest
    // degree (first in the level on ties) continues it.
    std::vector<int> byDegree = levelNodes(l, LIST, PTR);
    std::stable_sort(byDegree.begin(), byDegree.end(),
                     [&](int a, int b) { return NDEG(a) < NDEG(b); });
    size_t qp = 0, cursor = 0;
    for (;;) {
      while (qp < queue.size()) {
        const int v = queue[qp++];
        const int num = NEXT;
        NEWNUM(v) = num;
        HEIGHT(num) = 0;
        NEXT += ISTEP;
        same.clear();
        other.clear();
        for (int k = 1; k <= NDEG(v); ++k) {
          const int w = T(v, k), nw = NEWNUM(w);
          if (nw == 0) {
            NEWNUM(w) = -1;
            (LVLS(w) == LVLS(v) ? same : other).push_back(w);
          } else if (nw > 0) {
            const int big = std::max(num, nw);
            HEIGHT(big) = std::max(HEIGHT(big), std::abs(num - nw));
          }
        }
        sortByDegree(same, NDEG);
        sortByDegree(other, NDEG);
        queue.insert(queue.end(), same.begin(), same.end());
        nextLevel.insert(nextLevel.end(), other.begin(), other.end());
      }
      while (cursor < byDegree.size() && NEWNUM(byDegree[cursor]) != 0) ++cursor;
      if (cursor == byDegree.size()) break;
      NEWNUM(byDegree[cursor]) = -1;
      queue.push_back(byDegree[cursor]);
    }
    l += IDIR;
    if (l < 1 || l > depth) break;
    queue.swap(nextLevel);
    nextLevel.clear();
  }

  // Column heights of the numbers given to this component.
  const int last = NEXT - ISTEP;
  int64_t big = 0, sum = 0;
  for (int k = std::min(first, last); k <= std::max(first, last); ++k) {
    big = std::max<int64_t>(big, HEIGHT(k));
    sum += HEIGHT(k);
  }
  R.IBW2 = clampWord(std::max<int64_t>(R.IBW2, big));
  R.IPF2 = clampWord(int64_t{R.IPF2} + sum);
}

void GPSNPF(const int& N, const int* MHT, int* NEWNUM_, const int* NDEG_, const int* LVLS_,
            int* LVLLST_, int* LVLPTR_, int& NEXT) {
  const int depth = engineState().RENCTL.IDPTH;
  const F2<const int> T = table(MHT, N);
  const F1<const int> LVLS(LVLS_, N), NDEG(NDEG_, N);
  const F1<int> NEWNUM(NEWNUM_, N), LIST(LVLLST_, N), PTR(LVLPTR_, int64_t{N} + 2);
  levelSort(N, depth, LVLS, NEWNUM, LIST, PTR);

  // Per node: in the next level N2 (its position there), a candidate of the current level C
  // (its position there), its number of neighbours left in N2.
  const size_t n1 = static_cast<size_t>(N) + 1;
  std::vector<char> inN2(n1, 0), inC(n1, 0);
  std::vector<int> n2pos(n1, 0), cpos(n1, 0), count(n1, 0);
  std::vector<int> cands = levelNodes(1, LIST, PTR), queue, moved;
  const auto number = [&](int v) { NEWNUM(v) = NEXT++; };

  for (int l = 1; l < depth; ++l) {
    const std::vector<int> next = levelNodes(l + 1, LIST, PTR);
    for (size_t p = 0; p < next.size(); ++p) {
      inN2[next[p]] = 1;
      n2pos[next[p]] = static_cast<int>(p);
    }
    size_t left = next.size();
    // Candidates ordered by their count of neighbours in N2, the first in C on ties.
    std::set<std::pair<int, int>> byCount;
    for (size_t p = 0; p < cands.size(); ++p) {
      const int v = cands[p];
      int c = 0;
      for (int k = 1; k <= NDEG(v); ++k) c += inN2[T(v, k)];
      inC[v] = 1;
      cpos[v] = static_cast<int>(p);
      count[v] = c;
      byCount.insert({c, static_cast<int>(p)});
    }
    queue.clear();
    while (left > 0 && !byCount.empty()) {
      const int v = cands[static_cast<size_t>(byCount.begin()->second)];
      byCount.erase(byCount.begin());
      inC[v] = 0;
      number(v);
      // Its neighbours in N2 move, in N2 order, to the activation queue.
      moved.clear();
      for (int k = 1; k <= NDEG(v); ++k)
        if (inN2[T(v, k)]) moved.push_back(T(v, k));
      std::sort(moved.begin(), moved.end(), [&](int a, int b) { return n2pos[a] < n2pos[b]; });
      moved.erase(std::unique(moved.begin(), moved.end()), moved.end());
      for (const int w : moved) {
        inN2[w] = 0;
        --left;
        queue.push_back(w);
        for (int k = 1; k <= NDEG(w); ++k) {
          const int u = T(w, k);
          if (!inC[u]) continue;
          byCount.erase({count[u], cpos[u]});
          byCount.insert({--count[u], cpos[u]});
        }
      }
    }
    if (byCount.empty()) {
      for (const int w : next)
        if (inN2[w]) {
          inN2[w] = 0;
          queue.push_back(w);
        }
    } else {
      for (const int v : cands)
        if (inC[v]) {
          inC[v] = 0;
          number(v);
        }
    }
    cands.swap(queue);
  }
  for (const int v : cands) number(v);
}

void GPSREN(const int* MHT, int* NORDER_, int* NEWNUM_, int* NDEG_, int* MARK_, int* LVLS1_,
            int* LVLS2_, int* LIST_, const int& N) {
  EngineState& E = engineState();
  RenctlBlock& R = E.RENCTL;
  const int NSF = E.MODSIZ.NSF, IOUT = E.IOUNIT.IUOUT;
  const bool print = E.IOUNIT.IDBG(1) > 0;
  const F1<int> NORDER(NORDER_, N), NEWNUM(NEWNUM_, int64_t{N} + 1), NDEG(NDEG_, N),
      MARK(MARK_, N), LVLS1(LVLS1_, N), LVLS2(LVLS2_, N);

  // 1.
  for (int i = 1; i <= N; ++i) {
    NORDER(i) = i;
    NEWNUM(i) = 0;
  }
  R.IBW2 = 0;
  R.IPF2 = 0;
  if (R.IREDU == 0 || N < 1) return;
  const bool profile = R.IREDU == 2;
  const int MCON = R.MCON;
  const F2<const int> T = table(MHT, N);

  // 2.
  if (print) {
    WRITE(IOUT,
          "('1',/,/,20X,40('*'),/,20X,'*',38X,'*',/,20X,'* BANDWIDTH OPTIMISATION (GIBBS ET AL) "
          "*',/,20X,'* CONNECTIVITY MATRIX,RENUMBERED NODES *',/,20X,'*',38X,'*',/,20X,"
          "40('*'),/,/)");
    PRIMAT(nullptr, MHT, N, MCON, N, MCON, 10, 5, "I", 0, 12, 1, "CONNECTION  ");
  }

  // 3. Degrees, and the measures of the given numbering.
  for (int i = 1; i <= N; ++i) {
    int d = 0;
    while (d < MCON && T(i, d + 1) != 0) ++d;
    NDEG(i) = d;
    MARK(i) = 0;
    LVLS1(i) = 0;
    LVLS2(i) = 0;
  }
  const F1<const int> DEG(NDEG_, N);
  const Measure before = measure(N, T, DEG, [](int i) { return i; });
  R.IBW1 = clampWord(before.bw);
  R.IPF1 = clampWord(before.pf);

  // 4. Nodes without neighbours take the last numbers, N downwards in ascending node order.
  int niso = 0;
  for (int i = 1; i <= N; ++i)
    if (NDEG(i) == 0) NEWNUM(i) = N - niso++;
  int front = 1, back = N - niso;

  // 5. Component by component, from the unnumbered node of smallest degree (lowest number on
  // ties), taken from a list sorted once.
  std::vector<int> byDegree(static_cast<size_t>(N));
  std::iota(byDegree.begin(), byDegree.end(), 1);
  std::stable_sort(byDegree.begin(), byDegree.end(),
                   [&](int a, int b) { return NDEG(a) < NDEG(b); });
  size_t cursor = 0;
  const size_t n1 = static_cast<size_t>(N) + 1;
  std::vector<char> inComp(n1, 0), placed(n1, 0), inSub(n1, 0);
  std::vector<int> comp, subNodes, subStart, subOrder, touched;
  std::vector<int> lvlptr(n1 + 1), height(n1);
  std::vector<int64_t> W, c1, c2;

  while (back >= front) {
    while (NEWNUM(byDegree[cursor]) != 0) ++cursor;
    int start = byDegree[cursor], end = 0, choice = 0;
    GPSDIA(start, end, MHT, N, NDEG_, MARK_, LVLS1_, LVLS2_, LIST_, choice);
    const int depth = R.IDPTH;

    // The component of the start node.
    comp.assign(1, start);
    inComp[start] = 1;
    for (size_t p = 0; p < comp.size(); ++p)
      for (int k = 1; k <= NDEG(comp[p]); ++k) {
        const int w = T(comp[p], k);
        if (!inComp[w]) {
          inComp[w] = 1;
          comp.push_back(w);
        }
      }
    std::sort(comp.begin(), comp.end());

    // c. Root and level direction.
    int root = start, s = 1;
    if (!profile && NDEG(end) < NDEG(start)) {
      root = end;
      s = -1;
    }

    // d. End levels reversed; a node at the same level in both structures is placed there.
    const size_t nl = static_cast<size_t>(depth) + 2;
    W.assign(nl, 0);
    c1.assign(nl, 0);
    c2.assign(nl, 0);
    for (const int v : comp) {
      LVLS2(v) = depth - LVLS2(v) + 1;
      placed[v] = LVLS1(v) == LVLS2(v);
      if (placed[v]) ++W[LVLS2(v)];
    }

    // e. Connected sub-components of the unplaced nodes, in ascending order of their first
    // node, then by size, largest first (equal sizes keep their order).
    subNodes.clear();
    subStart.clear();
    for (const int v : comp) {
      if (placed[v] || inSub[v]) continue;
      const size_t first = subNodes.size();
      subStart.push_back(static_cast<int>(first));
      subNodes.push_back(v);
      inSub[v] = 1;
      for (size_t p = first; p < subNodes.size(); ++p)
        for (int k = 1; k <= NDEG(subNodes[p]); ++k) {
          const int w = T(subNodes[p], k);
          if (placed[w] || inSub[w]) continue;
          inSub[w] = 1;
          subNodes.push_back(w);
        }
    }
    const int nsub = static_cast<int>(subStart.size());
    subStart.push_back(static_cast<int>(subNodes.size()));
    subOrder.resize(static_cast<size_t>(nsub));
    std::iota(subOrder.begin(), subOrder.end(), 0);
    const auto size = [&](int c) { return subStart[c + 1] - subStart[c]; };
    std::stable_sort(subOrder.begin(), subOrder.end(),
                     [&](int a, int b) { return size(a) > size(b); });

    // f. Each sub-component takes the levels that keep the widest level it occupies smaller.
    int t = 1;
    for (int r = 0; r < nsub; ++r) {
      const int c = subOrder[static_cast<size_t>(r)];
      touched.clear();
      const auto touch = [&](int l) {
        if (c1[l] == 0 && c2[l] == 0) touched.push_back(l);
      };
      for (int p = subStart[c]; p < subStart[c + 1]; ++p) {
        const int v = subNodes[static_cast<size_t>(p)];
        touch(LVLS1(v));
        ++c1[LVLS1(v)];
        touch(LVLS2(v));
        ++c2[LVLS2(v)];
      }
      int64_t h1 = 0, h2 = 0;
      for (const int l : touched) {
        h1 = std::max(h1, W[l] + c1[l]);
        h2 = std::max(h2, W[l] + c2[l]);
      }
      const bool endLevels = h2 < h1 || (h1 == h2 && choice == 2);
      if (!endLevels) {
        for (int p = subStart[c]; p < subStart[c + 1]; ++p) {
          const int v = subNodes[static_cast<size_t>(p)];
          LVLS2(v) = LVLS1(v);
        }
        if (r == 0) t = -1;
      }
      for (const int l : touched) {
        W[l] += endLevels ? c2[l] : c1[l];
        c1[l] = c2[l] = 0;
      }
    }

    // g. Numbering from the front, or from the back in bandwidth mode with step -1.
    if (!profile) {
      const int d = s * t;
      int next = d > 0 ? front : back;
      GPSNBW(root, next, MHT, LVLS2_, NDEG_, NEWNUM_, LIST_, lvlptr.data(), N, s, height.data(),
             d);
      (d > 0 ? front : back) = next;
    } else {
      int next = front;
      GPSNPF(N, MHT, NEWNUM_, NDEG_, LVLS2_, LIST_, lvlptr.data(), next);
      front = next;
    }
  }

  // 6. Acceptance: the new numbers only when they are not worse than the given ones.
  bool keep;
  if (!profile) {
    keep = R.IBW2 <= before.bw;
  } else {
    const Measure fwd = measure(N, T, DEG, [&](int i) { return NEWNUM(i); });
    const Measure rev = measure(N, T, DEG, [&](int i) { return N - NEWNUM(i) + 1; });
    int64_t pf2 = fwd.pf;
    if (rev.pf < fwd.pf) {
      for (int i = 1; i <= N; ++i) NEWNUM(i) = N - NEWNUM(i) + 1;
      pf2 = rev.pf;
    }
    R.IBW2 = clampWord(fwd.bw);
    R.IPF2 = clampWord(pf2);
    keep = pf2 <= before.pf;
  }
  if (!keep) {
    for (int i = 1; i <= N; ++i) NEWNUM(i) = i;
    R.IBW2 = R.IBW1;
    R.IPF2 = R.IPF1;
  }

  // 7.
  for (int i = 1; i <= N; ++i) NORDER(NEWNUM(i)) = i;

  // 8.
  if (print) {
    std::vector<int> rows;
    rows.reserve(4 * static_cast<size_t>(N));
    for (int i = 1; i <= N; ++i) rows.insert(rows.end(), {i, NORDER(i), NEWNUM(i), NDEG(i)});
    WRITE(IOUT,
          "(/,/,/,' NODAL MAPPING MATRICES IOLD,RENUM ',/,' DEGREES FOR EACH NODE  NDEG ',/,/,"
          "3X,'I',3X,'IOLD',2X,'RENUM',2X,'NDEG',/,1X,23('-'),/,/,1(4I6))",
          unitio::arr(rows.data(), static_cast<int64_t>(rows.size())));
    WRITE(IOUT,
          "(/,/,15X,'MAX.SEMI-BANDWIDTH BEFORE RENUMBERING IBW1 = ',I5,/,15X,"
          "'COEF.BELOW SKYLINE BEFORE RENUMBERING IPF1 = ',I5,/,15X,"
          "'MAX.SEMI-BANDWIDTH AFTER  RENUMBERING IBW2 = ',I5,/,15X,"
          "'COEF.BELOW SKYLINE AFTER  RENUMBERING IPF2 = ',I5,/,15X,"
          "'NO. OF LEVELS IN REDUCE LEVEL STRUCT.IDPTH = ',I5)",
          R.IBW1, R.IPF1, R.IBW2, R.IPF2, R.IDPTH);
  }

  // 9. The measures before renumbering in equations, for the run summary.
  const int64_t nsf = NSF;
  R.IBW1 = clampWord(before.bw * nsf);
  R.IPF1 = clampWord(before.pf * nsf * nsf - (int64_t{N} * (nsf * nsf - nsf)) / 2);
}

void RENREV(const int* OLD_, int* NEW_, const int& N) {
  F1<const int> OLD(OLD_, N);
  F1<int> NEW(NEW_, N);
  for (int i = 1; i <= N; ++i) NEW(i) = N - OLD(i) + 1;
}

void PRFBND(const int* MHT, const int* NDEG_, const int* NUM_, const int& N, int& IBW, int& IPF) {
  const F2<const int> T(MHT, std::max(N, 1));
  const F1<const int> NDEG(NDEG_, N), NUM(NUM_, N);
  const Measure m = measure(N, T, NDEG, [&](int i) { return NUM(i); });
  IBW = clampWord(m.bw);
  IPF = clampWord(m.pf);
}
