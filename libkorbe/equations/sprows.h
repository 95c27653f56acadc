// The row structure of the sparse upper triangle from the node numbering order, shared by the
// set-ups without and with constraint equations.
//
// Row r of equation r (freedom j of node n) holds, ascending: r, the later free freedoms of n,
// then the free freedoms of every connected node later in the numbering order. The rows are
// counted first and then filled position by position in parallel; both passes give the rows
// that one appending pass in numbering order gives.
#pragma once

#include <cstdint>
#include <vector>

#include "unitio/fview.h"

// The structure of NPOS positions over NSN nodes (ID is NSF x NSN): NODE(p) is the node
// numbered at position p, LATER(p, list) fills `list` with the nodes connected to it that come
// later in the order, in numbering order. Only positive ID entries take part. Returns the
// number of coefficients; when it exceeds NAW nothing is written. IA(NEQ + 1) is the caller's.
template <class Node, class Later>
int64_t buildRows(int NSN, int NPOS, int NSF, const int* ID_, Node node, Later later, int* IA_,
                  int* JA_, int64_t NAW) {
  F2<const int> ID(ID_, NSF, NSN);
  // Free freedoms of every node, then the length of every position's rows.
  std::vector<int> nfree(static_cast<size_t>(NSN) + 1, 0);
  std::vector<int64_t> start(static_cast<size_t>(NPOS) + 2, 0);
#pragma omp parallel for schedule(static)
  for (int n = 1; n <= NSN; ++n) {
    int f = 0;
    for (int j = 1; j <= NSF; ++j) f += ID(j, n) > 0;
    nfree[n] = f;
  }
#pragma omp parallel
  {
    std::vector<int> list;
#pragma omp for schedule(dynamic, 1024)
    for (int p = 1; p <= NPOS; ++p) {
      const int64_t f = nfree[node(p)];
      int64_t nb = 0;
      if (f > 0) {
        later(p, list);
        for (const int m : list) nb += nfree[m];
      }
      start[p + 1] = f * (f + 1) / 2 + f * nb;
    }
  }
  start[1] = 1;
  for (int p = 1; p <= NPOS; ++p) start[p + 1] += start[p];
  const int64_t nnz = start[NPOS + 1] - 1;
  if (nnz > NAW) return nnz;

  F1<int> IA(IA_);
  F1<int> JA(JA_);
#pragma omp parallel
  {
    std::vector<int> list;
#pragma omp for schedule(dynamic, 1024)
    for (int p = 1; p <= NPOS; ++p) {
      const int n = node(p);
      if (nfree[n] == 0) continue;
      later(p, list);
      int64_t pos = start[p];
      for (int j = 1; j <= NSF; ++j) {
        const int r = ID(j, n);
        if (r <= 0) continue;
        IA(r) = static_cast<int>(pos);
        for (int l = j; l <= NSF; ++l)
          if (ID(l, n) > 0) JA(pos++) = ID(l, n);
        for (const int m : list)
          for (int l = 1; l <= NSF; ++l)
            if (ID(l, m) > 0) JA(pos++) = ID(l, m);
      }
    }
  }
  return nnz;
}
