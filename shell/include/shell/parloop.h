// The one parallel-loop helper of all libraries: a blocked loop over 0..n-1 and an ordered sum.
//
// Both cut 0..n-1 into blocks whose length depends on n alone (never on the thread count), run
// the blocks on the threads of the current team (a static schedule), and below kParSerialBelow
// items run the same blocks on the calling thread. The ordered sum adds the blocks' partial
// sums in block order, so its result is a function of n and the data only: the same bits on
// one thread and on many.
#pragma once

#include <omp.h>

#include <algorithm>
#include <atomic>
#include <cstdint>

// Below this many items a loop runs on the calling thread: a parallel region costs more than
// it saves there.
inline constexpr int64_t kParSerialBelow = 8192;

// The shortest block of a loop, and the most blocks a loop makes (longer vectors get longer
// blocks, so that the partial sums stay few). A loop shorter than the shortest block is one
// block: its sum is the plain sum in index order.
inline constexpr int64_t kParBlockMin = 8192;
inline constexpr int64_t kParMaxBlocks = 512;

// Block length of a loop over n items.
inline int64_t parBlockLength(int64_t n) {
  const int64_t byCount = (n + kParMaxBlocks - 1) / kParMaxBlocks;
  return std::max(kParBlockMin, byCount);
}

// Number of blocks of a loop over n items (0 for none).
inline int64_t parBlockCount(int64_t n) {
  if (n <= 0) return 0;
  const int64_t len = parBlockLength(n);
  return (n + len - 1) / len;
}

// Whether a loop over n items runs in a parallel region of its own: long enough, and more than
// one thread to be had at this nesting level.
inline bool parRunsParallel(int64_t n) {
  return n >= kParSerialBelow && parBlockCount(n) > 1 && omp_get_max_threads() > 1;
}

// block(b) for b = 0..nb-1 on the current team, each block taken by the next thread to come
// free (for blocks whose costs differ: rows of uneven reach or cache behaviour).
template <class Block>
void parEachBlockAsFree(int64_t nb, const Block& block) {
  std::atomic<int64_t> next{0};
#pragma omp parallel
  for (int64_t b; (b = next.fetch_add(1, std::memory_order_relaxed)) < nb;) block(b);
}

// body(lo, hi) for the blocks [lo, hi) of 0..n-1, in parallel when parRunsParallel(n). The
// blocks are disjoint; the body must not depend on which thread runs it. `uneven` hands the
// blocks out as threads come free instead of in a static schedule; the blocks, and so the
// results, are the same.
template <class Body>
void parFor(int64_t n, const Body& body, bool uneven = false) {
  const int64_t nb = parBlockCount(n);
  if (nb == 0) return;
  const int64_t len = parBlockLength(n);
  if (!parRunsParallel(n)) {
    body(int64_t{0}, n);
    return;
  }
  if (uneven) {
    parEachBlockAsFree(nb, [&](int64_t b) { body(b * len, std::min(n, (b + 1) * len)); });
    return;
  }
#pragma omp parallel for schedule(static)
  for (int64_t b = 0; b < nb; ++b) body(b * len, std::min(n, (b + 1) * len));
}

// The sum of partial(lo, hi) over the blocks [lo, hi) of 0..n-1, added in block order (T()
// for n <= 0). partial sums its block in index order; T is double, float or a small
// aggregate with operator+=.
template <class T, class Partial>
T parSum(int64_t n, const Partial& partial) {
  const int64_t nb = parBlockCount(n);
  if (nb == 0) return T();
  const int64_t len = parBlockLength(n);
  if (nb == 1) return partial(int64_t{0}, n);
  T part[kParMaxBlocks];  // nb <= kParMaxBlocks by the block length
  if (parRunsParallel(n)) {
#pragma omp parallel for schedule(static)
    for (int64_t b = 0; b < nb; ++b) part[b] = partial(b * len, std::min(n, (b + 1) * len));
  } else {
    for (int64_t b = 0; b < nb; ++b) part[b] = partial(b * len, std::min(n, (b + 1) * len));
  }
  T s = part[0];
  for (int64_t b = 1; b < nb; ++b) s += part[b];
  return s;
}
