// Equation numbering without constraint equations, the compressed connection rows and the
// element equation lists.
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "control/blocks.h"
#include "control/errmsg.h"
#include "control/msgstop.h"
#include "control/workarr.h"
#include "equations/sparsk.h"
#include "shell/msgvw.h"
#include "shell/parloop.h"
#include "unitio/fio.h"
#include "unitio/fview.h"

namespace {

[[noreturn]] void stopWith(const std::string& line) {
  WRTMSG(line);
  STPRUN("STOP");
}

// External number of internal node n for messages (n itself without NODEXT).
int externalNode(const int* NODEXT, int n) {
  return NODEXT ? F1<const int>(NODEXT)(n) : n;
}

}  // namespace

int numberEquations(int* ID_, const int* MHT_, const int* NORDER_, int NSN, int NSF) {
  F2<int> ID(ID_, NSF, NSN);
  F1<const int> MHT(MHT_, NSN);
  F1<const int> NORDER(NORDER_, NSN);

  // The order list must visit every node once: a node numbered twice would lose its
  // equations, a number outside 1..NSN would write outside ID.
  std::vector<char> seen(static_cast<size_t>(NSN) + 1, 0);
  for (int p = 1; p <= NSN; ++p) {
    const int n = NORDER(p);
    if (n < 1 || n > NSN || seen[n])
      stopWith(" NODE ORDER LIST INVALID AT POSITION " + std::to_string(p) + ": NODE " +
               std::to_string(n));
    seen[n] = 1;
  }

  for (int i = 1; i <= NSN; ++i)
    if (MHT(i) < 1)
      for (int j = 1; j <= NSF; ++j) ID(j, i) = 1;

  int neq = 0;
  for (int p = 1; p <= NSN; ++p) {
    const int n = NORDER(p);
    for (int j = 1; j <= NSF; ++j) ID(j, n) = ID(j, n) != 0 ? 0 : ++neq;
  }
  return neq;
}

void compressedRowStarts(int* MHT_, int NSN, int64_t NWORDS, const int* NODEXT) {
  F1<int> MHT(MHT_);
  int64_t next = 2 * int64_t{NSN} + 1;
  for (int i = 1; i <= NSN; ++i) {
    const int count = std::max(MHT(i), 0);
    if (next - 1 + count > std::min<int64_t>(NWORDS, INT32_MAX)) {
      WRTMSG(" CONNECTION COUNTS EXCEED THE CONNECTION AREA AT NODE " +
             std::to_string(externalNode(NODEXT, i)));
      int none = 0;
      MSGPUT(200620, 1, none, " ", 0, nullptr);
      STPRUN("STOP");
    }
    MHT(NSN + i) = static_cast<int>(next);
    next += count;
  }
  const int64_t first = 2 * int64_t{NSN} + 1;
  for (int64_t k = first; k < next; ++k) MHT(k) = 0;
}

void ConnectionGroups::add(const int* LM_, int LMROW, int NELE, int NNM) {
  if (NELE <= 0 || NNM <= 0) return;
  F2<const int> LM(LM_, LMROW, NELE);
  const int64_t at = nodes.size();
  nodes.resize(static_cast<size_t>(at + int64_t{NELE} * NNM));
  int* to = nodes.data() + at;
  parFor(int64_t{NELE} * NNM, [&](int64_t lo, int64_t hi) {
    for (int64_t p = lo; p < hi; ++p)
      to[p] = LM(static_cast<int>(p % NNM) + 1, static_cast<int>(p / NNM) + 1);
  });
  starts.push_back(static_cast<int64_t>(nodes.size()));
  nnm.push_back(NNM);
}

// Every row is made once: the ascending distinct union of what it holds and the other nodes
// of all its elements in all groups, which is what inserting the groups one after another
// leaves. (Group by group, each group touched every row it names again, and the rows of a
// large model are touched as often as it has element groups.) A row too short stops the run
// naming the node that the group-by-group insertion would have stopped at.
void insertCompressedConnections(int* MHT_, int NSN, const ConnectionGroups& groups,
                                 const int* NODEXT) {
  F1<int> MHT(MHT_);
  const int64_t npos = static_cast<int64_t>(groups.nodes.size());
  if (npos == 0 || NSN < 1) return;
  const int* node = groups.nodes.data();
  const int64_t* gstart = groups.starts.data();
  const int ngroups = static_cast<int>(groups.nnm.size());
  // The group of position p and the positions of p's element.
  auto groupOf = [&](int64_t p) {
    return static_cast<int>(std::upper_bound(gstart, gstart + ngroups + 1, p) - gstart) - 1;
  };
  auto elementOf = [&](int64_t p, int g) {
    const int n = groups.nnm[g];
    const int64_t first = gstart[g] + (p - gstart[g]) / n * n;
    return std::pair<int64_t, int64_t>(first, first + n);
  };

  // The positions naming each node 1..NSN: occ[at[a] .. at[a + 1] - 1], in no set order
  // (the unions do not depend on it).
  std::vector<int64_t> at(static_cast<size_t>(NSN) + 2, 0);
  auto bump = [](int64_t& v) {
    return std::atomic_ref<int64_t>(v).fetch_add(1, std::memory_order_relaxed);
  };
  parFor(npos, [&](int64_t lo, int64_t hi) {
    for (int64_t p = lo; p < hi; ++p)
      if (const int a = node[p]; a >= 1 && a <= NSN) bump(at[static_cast<size_t>(a) + 1]);
  });
  for (int a = 1; a <= NSN + 1; ++a) at[a] += at[a - 1];
  std::vector<int64_t> occ(static_cast<size_t>(at[NSN + 1]));
  {
    std::vector<int64_t> next(at.begin(), at.end() - 1);
    parFor(npos, [&](int64_t lo, int64_t hi) {
      for (int64_t p = lo; p < hi; ++p)
        if (const int a = node[p]; a >= 1 && a <= NSN) occ[bump(next[a])] = p;
    });
  }

  // Rows in parallel, each by itself. A thread marks the nodes it has taken for the current
  // row with the row's own stamp; numbers outside 1..NSN are kept once each. A row holds
  // ascending entries and then zeros (the rows start zeroed and only this routine fills them),
  // so only the union is stored; a row too short is left as it was and noted (tooShort).
  std::vector<char> tooShort(static_cast<size_t>(NSN) + 1, 0);
  bool anyShort = false;
#pragma omp parallel if (npos >= kParSerialBelow) reduction(|| : anyShort)
  {
    std::vector<int> mark(static_cast<size_t>(NSN) + 1, 0);
    std::vector<int> got;
    // Corner nodes share many more elements than mid-side nodes.
#pragma omp for schedule(dynamic, 64)
    for (int a = 1; a <= NSN; ++a) {
      if (at[a] == at[a + 1]) continue;
      const int count = MHT(a);
      if (count <= 0) {
        tooShort[a] = 1;
        anyShort = true;
        continue;
      }
      F1<int> row(&MHT(MHT(NSN + a)), count);
      got.clear();
      size_t outside = 0;  // got[0 .. outside - 1]: numbers outside 1..NSN
      auto take = [&](int b) {
        if (b >= 1 && b <= NSN) {
          if (mark[b] == a) return;
          mark[b] = a;
          got.push_back(b);
        } else if (std::find(got.begin(), got.begin() + outside, b) == got.begin() + outside) {
          got.insert(got.begin() + outside++, b);
        }
      };
      for (int k = 1; k <= count && row(k) != 0; ++k) take(row(k));
      mark[a] = a;
      for (int64_t q = at[a]; q < at[a + 1]; ++q) {
        const int64_t p = occ[q];
        const auto [first, last] = elementOf(p, groupOf(p));
        for (int64_t e = first; e < last; ++e)
          if (node[e] != 0) take(node[e]);
      }
      if (static_cast<int64_t>(got.size()) > count) {
        tooShort[a] = 1;
        anyShort = true;
        continue;
      }
      std::sort(got.begin(), got.end());
      std::copy(got.begin(), got.end(), &row(1));
    }
  }
  if (!anyShort) return;

  // The node to name: the first row that groups inserted one after another find too short,
  // i.e. the least (group at which the row's union outgrows it, position of its first naming
  // in that group).
  int stopNode = 0;
  std::pair<int, int64_t> stopAt{INT32_MAX, INT64_MAX};
  for (int a = 1; a <= NSN; ++a) {
    if (!tooShort[a]) continue;
    std::vector<int64_t> mine(occ.begin() + at[a], occ.begin() + at[a + 1]);
    std::sort(mine.begin(), mine.end());
    const int count = MHT(a);
    std::vector<int> held;
    if (count > 0)
      for (int k = 1; k <= count && MHT(MHT(NSN + a) + k - 1) != 0; ++k)
        held.push_back(MHT(MHT(NSN + a) + k - 1));
    std::pair<int, int64_t> when{INT32_MAX, INT64_MAX};
    for (size_t i = 0; i < mine.size(); ++i) {
      const int g = groupOf(mine[i]);
      const bool firstInGroup = i == 0 || groupOf(mine[i - 1]) != g;
      const auto [first, last] = elementOf(mine[i], g);
      for (int64_t e = first; e < last; ++e)
        if (node[e] != 0 && node[e] != a &&
            std::find(held.begin(), held.end(), node[e]) == held.end())
          held.push_back(node[e]);
      // The union is checked once a group is done; it only grows, so the group in which it
      // first outgrows the row is the one whose insertion stops.
      const bool groupDone = i + 1 == mine.size() || groupOf(mine[i + 1]) != g;
      if (firstInGroup) when.second = mine[i];
      if (groupDone && (count <= 0 || static_cast<int64_t>(held.size()) > count)) {
        when.first = g;
        break;
      }
    }
    if (when < stopAt) stopAt = when, stopNode = a;
  }
  const int ext = externalNode(NODEXT, stopNode);
  WRTMSG(" NODE " + std::to_string(ext) + " IS CONNECTED TO MORE THAN " +
         std::to_string(MHT(stopNode)) + " NODES, ITS CONNECTION COUNT");
  ERRMSG(57, ext, MHT(stopNode), 0.0, 0.0, "CONNECTIVITIES", 3);
  STPRUN("STOP");
}

void groupFreedomRows(const int* IDOF_, int NSF, int LINK, int NNF, int* Q_) {
  F1<const int> IDOF(IDOF_);
  F1<int> Q(Q_);
  const std::string digits = std::to_string(std::max(LINK, 0));
  bool ok = NNF >= 1 && NNF <= static_cast<int>(digits.size()) && NNF <= NSF;
  int q = 0, k = 0;
  for (const char c : std::string_view(digits).substr(0, ok ? NNF : 0)) {
    const int d = c - '0';
    do ++q;
    while (q <= NSF && IDOF(q) < d);
    ok = q <= NSF;
    if (!ok) break;
    Q(++k) = q;
  }
  if (!ok)
    stopWith(" ELEMENT GROUP FREEDOM CODE " + std::to_string(LINK) + " WITH " +
             std::to_string(NNF) + " FREEDOMS DOES NOT MATCH THE STRUCTURE'S FREEDOMS");
}

void elementEquationLists(int* LM_, int LMROW, int NELE, int NNM, const int* ID_, int NSF, int NSN,
                          const int* Q_, int NNF) {
  F2<int> LM(LM_, LMROW, NELE);
  F2<const int> ID(ID_, NSF, NSN);
  F1<const int> Q(Q_, NNF);
  if (NNM > LMROW || int64_t{NNM} * NNF > LMROW)
    stopWith(" ELEMENT EQUATION LIST OF " + std::to_string(LMROW) + " WORDS TOO SHORT FOR " +
             std::to_string(NNM) + " NODES OF " + std::to_string(NNF) + " FREEDOMS");
  int bad = 0;
#pragma omp parallel for schedule(static) reduction(max : bad)
  for (int e = 1; e <= NELE; ++e) {
    F1<int> row(&LM(1, e), LMROW);
    int buf[64];
    std::vector<int> more;
    if (NNM > 64) more.resize(NNM);
    F1<int> nodes(NNM > 64 ? more.data() : buf, NNM);
    for (int k = 1; k <= NNM; ++k) {
      nodes(k) = row(k);
      row(k) = 0;
    }
    int w = 0;
    for (int k = 1; k <= NNM; ++k) {
      const int n = nodes(k);
      if (n == 0) continue;
      if (n < 1 || n > NSN) {
        bad = std::max(bad, e);
        continue;
      }
      for (int j = 1; j <= NNF; ++j) row(++w) = ID(Q(j), n);
    }
  }
  if (bad > 0)
    stopWith(" ELEMENT " + std::to_string(bad) + " OF GROUP " +
             std::to_string(engineState().GRPCTL.IGRP) + " HAS A NODE NUMBER OUTSIDE 1.." +
             std::to_string(NSN));
}
