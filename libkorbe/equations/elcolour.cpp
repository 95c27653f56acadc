// Colours of the elements of a group, or of blocks of consecutive elements, for a parallel
// assembly that does not depend on the thread count.
#include <algorithm>
#include <bit>
#include <cstdint>
#include <numeric>
#include <vector>

#include "equations/sparsk.h"
#include "unitio/fview.h"

namespace {

// Greedy colouring of NITEM items, 64 colours at a time: an item takes the lowest colour of
// the window that none of its keys carries yet; the items that find every colour of the
// window taken wait for the next window. KEYS(item, f) calls f(key) for each key of the item
// (keys 1..NKEY; key 0, no key, is never taken). Fills START and ITEMS: colour c (0-based) holds
// ITEMS[START[c] .. START[c+1]-1], items ascending.
template <class Keys>
void greedyColours(int nitem, int64_t nkey, Keys keys, std::vector<int>& start,
                   std::vector<int>& items) {
  start.assign(1, 0);
  items.clear();
  if (nitem <= 0) return;
  std::vector<uint64_t> taken(static_cast<size_t>(nkey) + 1);
  std::vector<int> colour(static_cast<size_t>(nitem) + 1, 0);
  F1<int> COLOUR(colour.data(), nitem);
  std::vector<int> pending(nitem), next;
  std::iota(pending.begin(), pending.end(), 1);
  int base = 0, ncolour = 0;
  while (!pending.empty()) {
    std::fill(taken.begin(), taken.end(), 0);
    next.clear();
    for (const int it : pending) {
      uint64_t m = 0;
      keys(it, [&](int64_t q) { m |= taken[q]; });
      if (~m == 0) {
        next.push_back(it);
        continue;
      }
      const int c = std::countr_zero(~m);
      keys(it, [&](int64_t q) {
        if (q != 0) taken[q] |= uint64_t{1} << c;
      });
      COLOUR(it) = base + c;
      ncolour = std::max(ncolour, base + c + 1);
    }
    base += 64;
    pending.swap(next);
  }

  start.assign(static_cast<size_t>(ncolour) + 1, 0);
  for (int it = 1; it <= nitem; ++it) ++start[COLOUR(it) + 1];
  for (int c = 0; c < ncolour; ++c) start[c + 1] += start[c];
  items.resize(nitem);
  std::vector<int> fill(start.begin(), start.end() - 1);
  for (int it = 1; it <= nitem; ++it) items[fill[COLOUR(it)]++] = it;
}

// The keys of the entries of elements: an equation, or NEQ + s for slave s; 0 for none and
// for entries outside 1..NEQ and the slaves 1..NSEQ.
struct EntryKeys {
  F2<const int> LM;
  int nd, neq, nseq;
  int64_t count() const { return int64_t{neq} + std::max(nseq, 0); }
  template <class F>
  void operator()(int e, F&& f) const {
    for (int k = 1; k <= nd; ++k) {
      const int v = LM(k, e);
      if (v > 0)
        f(v <= neq ? int64_t{v} : 0);
      else if (v < 0)
        f(-int64_t{v} <= nseq ? int64_t{neq} - v : 0);
    }
  }
};

}  // namespace

void colourElements(const int* LM, int LMROW, int NELE, int ND, int NEQ, int NSEQ,
                    ElementColours& colours) {
  const EntryKeys keys{F2<const int>(LM, LMROW), std::clamp(ND, 0, LMROW), NEQ, NSEQ};
  greedyColours(NELE, keys.count(), keys, colours.start, colours.elems);
}

void colourElementBlocks(const int* LM, int LMROW, int NELE, int ND, int NEQ, int NSEQ, int BLOCK,
                         BlockColours& colours) {
  const EntryKeys keys{F2<const int>(LM, LMROW), std::clamp(ND, 0, LMROW), NEQ, NSEQ};
  colours.block = std::max(BLOCK, 1);
  colours.nele = std::max(NELE, 0);
  const int b = colours.block;
  const int nblock = static_cast<int>((int64_t{colours.nele} + b - 1) / b);
  auto blockKeys = [&](int k, auto&& f) {
    const int last = static_cast<int>(std::min<int64_t>(int64_t{k} * b, colours.nele));
    for (int e = (k - 1) * b + 1; e <= last; ++e) keys(e, f);
  };
  greedyColours(nblock, keys.count(), blockKeys, colours.start, colours.blocks);
}
