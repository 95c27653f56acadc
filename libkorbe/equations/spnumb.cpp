// Equation numbering without constraint equations, the compressed connection rows and the
// element equation lists.
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <string>
#include <string_view>
#include <type_traits>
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

void insertCompressedConnections(int* MHT_, int NSN, const int* LM_, int LMROW, int NELE, int NNM,
                                 const int* NODEXT) {
  F1<int> MHT(MHT_);
  F2<const int> LM(LM_, LMROW, NELE);

  // The group's nodes (the rows it adds to) in the order they first appear, and each one's row
  // in that list (localOf, -1 for the others); node numbers outside 1..NSN own no row and are
  // left for the later checks. Everything else below is sized by the group, not by the model
  // (a model has many groups): localOf and firstAt are kept from call to call and only the
  // entries set are put back. The node look-ups miss the cache, so a large group makes the
  // list on the team: each node's first position (the least one naming it), then the first
  // positions counted in blocks of positions and numbered in position order.
  static std::vector<int> localOf;
  static std::vector<int64_t> firstAt;
  if (localOf.size() != static_cast<size_t>(NSN) + 1) {
    localOf.assign(static_cast<size_t>(NSN) + 1, -1);
    firstAt.assign(static_cast<size_t>(NSN) + 1, INT64_MAX);
  }
  const int64_t npos = int64_t{NELE} * NNM;
  auto nodeAt = [&](int64_t p) {
    const int a = LM(static_cast<int>(p % NNM) + 1, static_cast<int>(p / NNM) + 1);
    return a >= 1 && a <= NSN ? a : 0;
  };
  parFor(npos, [&](int64_t lo, int64_t hi) {
    for (int64_t p = lo; p < hi; ++p)
      if (const int a = nodeAt(p); a > 0) {
        std::atomic_ref<int64_t> f(firstAt[a]);
        int64_t seen = f.load(std::memory_order_relaxed);
        while (p < seen && !f.compare_exchange_weak(seen, p, std::memory_order_relaxed)) {
        }
      }
  });
  const int64_t nblocks = parBlockCount(npos), blen = parBlockLength(npos);
  std::vector<int> firstIn(static_cast<size_t>(nblocks) + 1, 0);
  parFor(npos, [&](int64_t lo, int64_t hi) {
    int c = 0;
    for (int64_t p = lo; p < hi; ++p)
      if (const int a = nodeAt(p); a > 0 && firstAt[a] == p) ++c;
    firstIn[lo / blen + 1] = c;
  });
  for (int64_t b = 0; b < nblocks; ++b) firstIn[b + 1] += firstIn[b];
  const int nrow = firstIn[nblocks];
  std::vector<int> nodes(static_cast<size_t>(nrow));
  parFor(npos, [&](int64_t lo, int64_t hi) {
    int r = firstIn[lo / blen];
    for (int64_t p = lo; p < hi; ++p)
      if (const int a = nodeAt(p); a > 0 && firstAt[a] == p) {
        localOf[a] = r;
        nodes[r++] = a;
      }
  });
  std::vector<int> local(static_cast<size_t>(npos), -1);
  parFor(npos, [&](int64_t lo, int64_t hi) {
    for (int64_t p = lo; p < hi; ++p)
      if (const int a = nodeAt(p); a > 0) local[p] = localOf[a];
  });
  parFor(nrow, [&](int64_t lo, int64_t hi) {
    for (int64_t r = lo; r < hi; ++r) {
      localOf[nodes[r]] = -1;
      firstAt[nodes[r]] = INT64_MAX;
    }
  });

  // The elements of each of the group's nodes, in element order (a node named twice in an
  // element lists it twice): elems[starts[r] .. starts[r + 1] - 1] for the node nodes[r].
  // Counted and placed on the team, then each list put in order.
  auto bump = [](auto& v) {
    using V = std::remove_reference_t<decltype(v)>;
    return std::atomic_ref<V>(v).fetch_add(1, std::memory_order_relaxed);
  };
  std::vector<int64_t> starts(static_cast<size_t>(nrow) + 1, 0);
  parFor(npos, [&](int64_t lo, int64_t hi) {
    for (int64_t p = lo; p < hi; ++p)
      if (const int r = local[p]; r >= 0) bump(starts[r + 1]);
  });
  for (int r = 0; r < nrow; ++r) starts[r + 1] += starts[r];
  std::vector<int> elems(static_cast<size_t>(starts[nrow]));
  {
    std::vector<int64_t> next(starts.begin(), starts.end() - 1);
    parFor(npos, [&](int64_t lo, int64_t hi) {
      for (int64_t p = lo; p < hi; ++p)
        if (const int r = local[p]; r >= 0) elems[bump(next[r])] = static_cast<int>(p / NNM) + 1;
    });
    parFor(nrow, [&](int64_t lo, int64_t hi) {
      for (int64_t r = lo; r < hi; ++r)
        std::sort(elems.data() + starts[r], elems.data() + starts[r + 1]);
    });
  }

  // Each row becomes the ascending union of what it holds and the other nodes of its elements.
  // Rows are independent, so they are filled in parallel with the same result on any thread
  // count. A thread marks the group nodes it has taken for the current row (mark == row + 1);
  // numbers outside 1..NSN are kept once each. A row too short is noted (full).
  std::vector<char> full(static_cast<size_t>(nrow), 0);
  const int64_t work = int64_t{NELE} * NNM * NNM;
#pragma omp parallel if (work >= kParSerialBelow)
  {
    std::vector<int> mark(static_cast<size_t>(nrow), 0);
    std::vector<int> fresh, merged;
    // Corner nodes share many more elements than mid-side nodes and usually come first, so the
    // rows are dealt out in small chunks.
#pragma omp for schedule(dynamic, 32)
    for (int r = 0; r < nrow; ++r) {
      const int a = nodes[r];
      const int count = MHT(a);
      if (count <= 0) {
        full[r] = 1;
        continue;
      }
      F1<int> row(&MHT(MHT(NSN + a)), count);
      fresh.clear();
      for (int64_t p = starts[r]; p < starts[r + 1]; ++p) {
        const int e = elems[p];
        for (int k = 1; k <= NNM; ++k) {
          const int b = LM(k, e);
          if (b == 0 || b == a) continue;
          const int q = local[static_cast<size_t>(e - 1) * NNM + (k - 1)];
          if (q >= 0) {
            if (mark[q] == r + 1) continue;
            mark[q] = r + 1;
          } else if (std::find(fresh.begin(), fresh.end(), b) != fresh.end()) {
            continue;
          }
          fresh.push_back(b);
        }
      }
      std::sort(fresh.begin(), fresh.end());
      // The row's present entries are ascending and distinct, up to its first zero.
      int held = 0;
      while (held < count && row(held + 1) != 0) ++held;
      merged.clear();
      std::set_union(&row(1), &row(1) + held, fresh.begin(), fresh.end(),
                     std::back_inserter(merged));
      if (static_cast<int64_t>(merged.size()) > count) {
        full[r] = 1;
        continue;
      }
      for (int k = 1; k <= count; ++k)
        row(k) = k <= static_cast<int>(merged.size()) ? merged[k - 1] : 0;
    }
  }

  for (int r = 0; r < nrow; ++r) {
    if (!full[r]) continue;
    const int n = nodes[r];
    const int ext = externalNode(NODEXT, n);
    WRTMSG(" NODE " + std::to_string(ext) + " IS CONNECTED TO MORE THAN " + std::to_string(MHT(n)) +
           " NODES, ITS CONNECTION COUNT");
    ERRMSG(57, ext, MHT(n), 0.0, 0.0, "CONNECTIVITIES", 3);
    STPRUN("STOP");
  }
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
