// Colours of the elements of a group for a parallel assembly that does not depend on the
// thread count.
#include <algorithm>
#include <bit>
#include <cstdint>
#include <numeric>
#include <vector>

#include "equations/sparsk.h"
#include "unitio/fview.h"

void colourElements(const int* LM_, int LMROW, int NELE, int ND, int NEQ, int NSEQ,
                    ElementColours& colours) {
  colours.start.assign(1, 0);
  colours.elems.clear();
  if (NELE <= 0) return;
  const int nd = std::clamp(ND, 0, LMROW);
  F2<const int> LM(LM_, LMROW, NELE);
  // Key of an entry: its equation, or NEQ + s for slave s; 0 for none.
  auto key = [&](int v) -> int64_t {
    if (v > 0) return v <= NEQ ? v : 0;
    if (v < 0) return -int64_t{v} <= NSEQ ? int64_t{NEQ} - v : 0;
    return 0;
  };

  // Greedy colouring in element order, 64 colours at a time: an element takes the lowest
  // colour of the window that none of its keys carries yet; the elements that find every
  // colour of the window taken wait for the next window.
  std::vector<uint64_t> taken(static_cast<size_t>(NEQ) + std::max(NSEQ, 0) + 1);
  std::vector<int> colour(static_cast<size_t>(NELE) + 1, 0);
  std::vector<int> pending(NELE), next;
  std::iota(pending.begin(), pending.end(), 1);
  int base = 0, ncolour = 0;
  while (!pending.empty()) {
    std::fill(taken.begin(), taken.end(), 0);
    next.clear();
    for (const int e : pending) {
      uint64_t m = 0;
      for (int k = 1; k <= nd; ++k) m |= taken[key(LM(k, e))];
      if (~m == 0) {
        next.push_back(e);
        continue;
      }
      const int c = std::countr_zero(~m);
      for (int k = 1; k <= nd; ++k)
        if (const int64_t q = key(LM(k, e))) taken[q] |= uint64_t{1} << c;
      colour[e] = base + c;
      ncolour = std::max(ncolour, base + c + 1);
    }
    base += 64;
    pending.swap(next);
  }

  colours.start.assign(static_cast<size_t>(ncolour) + 1, 0);
  for (int e = 1; e <= NELE; ++e) ++colours.start[colour[e] + 1];
  for (int c = 0; c < ncolour; ++c) colours.start[c + 1] += colours.start[c];
  colours.elems.resize(NELE);
  std::vector<int> fill(colours.start.begin(), colours.start.end() - 1);
  for (int e = 1; e <= NELE; ++e) colours.elems[fill[colour[e]]++] = e;
}
