// Equation numbering without constraint equations, the compressed connection rows and the
// element equation lists.
#include <omp.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "control/blocks.h"
#include "control/errmsg.h"
#include "control/msgstop.h"
#include "control/workarr.h"
#include "equations/sparsk.h"
#include "shell/msgvw.h"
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
  // A node that shares elements with more nodes than its row holds.
  std::vector<char> full(static_cast<size_t>(NSN) + 1, 0);

  // Each thread owns a contiguous range of rows and inserts only into those, so every row
  // receives its connections in element order and the rows do not depend on the thread
  // count.
#pragma omp parallel
  {
    const int nt = omp_get_num_threads(), t = omp_get_thread_num();
    const int lo = static_cast<int>(int64_t{NSN} * t / nt) + 1;
    const int hi = static_cast<int>(int64_t{NSN} * (t + 1) / nt);
    for (int e = 1; e <= NELE; ++e) {
      for (int ia = 1; ia <= NNM; ++ia) {
        const int a = LM(ia, e);
        if (a < lo || a > hi || full[a]) continue;
        const int count = MHT(a);
        if (count <= 0) {
          full[a] = 1;
          continue;
        }
        F1<int> row(&MHT(MHT(NSN + a)), count);
        for (int ib = 1; ib <= NNM; ++ib) {
          const int b = LM(ib, e);
          if (b == 0 || b == a) continue;
          int k = 1;
          while (k < count && row(k) != 0 && row(k) < b) ++k;
          if (row(k) == b) continue;
          // Insert b at k; the row is full when its last word is taken.
          if (row(count) != 0) {
            full[a] = 1;
            break;
          }
          std::memmove(&row(k) + 1, &row(k), sizeof(int) * static_cast<size_t>(count - k));
          row(k) = b;
        }
      }
    }
  }

  for (int n = 1; n <= NSN; ++n) {
    if (!full[n]) continue;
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
