// The thread split shared by the vector kernels of the library.
//
// An index range FIRST..LAST of M entries runs serially when M <= 10000 or NTHREAD is 1.
// Otherwise it is cut into NB = min(M, NTHREAD) blocks of b = ceil(M / NB) entries (b one less
// when (NB - 1)·b >= M), the last block taking the rest, and one parallel region shares the
// block numbers out by a static schedule. Each block runs on one thread with exactly the
// serial arithmetic, so the element-wise results never depend on the threads granted, nor on
// whether the call sits inside an enclosing region with nesting off (one thread then works
// through every block).
//
// The reductions use blocks fixed by M alone: one block up to 10000 entries, else
// min(ceil(M / 10000), 1024) blocks by the same split; threads take contiguous runs of blocks
// and the block sums are added in block order, so a sum has the same bits for every NTHREAD.
//
// Block bounds are computed in closed form and the partial sums sit in a buffer of the call:
// nothing is allocated, and several threads may run kernels at once on different vectors.
//
// Called by every thread of a team (kernels/subteam.h: a multigrid cycle's team), the element-
// wise kernels share their blocks out over that team, with its barrier, instead of opening a
// region of their own.
#pragma once

#include <omp.h>

#include <algorithm>
#include <cassert>
#include <cstdint>

#include "kernels/subteam.h"
#include "unitio/fview.h"

namespace amg {

// Ranges of at most this many entries run serially, whatever the thread count.
inline constexpr int64_t kKernelSerialMax = 10000;
// The most blocks of a reduction.
inline constexpr int64_t kReductionMaxBlocks = 1024;

// The split of FIRST..LAST into NB blocks: block k = 1..NB is lo(k) .. hi(k).
struct BlockSplit {
  int64_t first = 1, last = 0;
  int64_t nb = 0;   // number of blocks (0 for an empty range)
  int64_t len = 0;  // entries of blocks 1..NB-1

  int64_t lo(int64_t k) const { return first + (k - 1) * len; }
  int64_t hi(int64_t k) const { return k == nb ? last : first + k * len - 1; }
};

// FIRST..LAST in min(M, nblocks) blocks by the rule above.
inline BlockSplit splitRange(int64_t first, int64_t last, int64_t nblocks) {
  BlockSplit s;
  s.first = first;
  s.last = last;
  const int64_t m = last - first + 1;
  if (m <= 0 || nblocks <= 0) return s;
  s.nb = std::min(m, nblocks);
  s.len = (m + s.nb - 1) / s.nb;
  if ((s.nb - 1) * s.len >= m) --s.len;
  return s;
}

// Whether M entries run serially for NTHREAD.
inline bool kernelRunsSerially(int64_t m, int nthread) {
  return m <= kKernelSerialMax || nthread == 1;
}

// Threads requested for a region of nb blocks: one per block, at most one per processor (a
// larger team only adds idle threads; the blocks stay the same).
inline int teamFor(int64_t nb) {
  return static_cast<int>(std::max<int64_t>(1, std::min<int64_t>(nb, omp_get_num_procs())));
}

// body(lo, hi) on a copy of the body made for the block. The bodies capture their views and
// scalars by value: in a local copy they are values the compiler can keep in registers,
// whereas under -fno-strict-aliasing every store through a double* might change a view held
// in a shared closure, which keeps the loops from being vectorised.
template <class Body>
void runBlock(const Body& body, int64_t lo, int64_t hi) {
  Body local(body);
  local(lo, hi);
}

// body(k, lo, hi) for the blocks k = 1..NB of a split, on a copy of the body per block: in
// one region of one thread per block (at most one per processor) when there are two or more
// blocks, else on the calling thread. The matrix scans use it directly, with no serial bound.
template <class Body>
void forBlocks(const BlockSplit& s, const Body& body) {
  if (inKernelTeam()) {
    teamLoop(int64_t{1}, s.nb, [&](int64_t k) {
      Body local(body);
      local(k, s.lo(k), s.hi(k));
    });
    return;
  }
  if (s.nb == 1) {
    Body local(body);
    local(int64_t{1}, s.lo(1), s.hi(1));
    return;
  }
#pragma omp parallel num_threads(teamFor(s.nb))
  {
#pragma omp for schedule(static) nowait
    for (int64_t k = 1; k <= s.nb; ++k) {
      Body local(body);
      local(k, s.lo(k), s.hi(k));
    }
  }
}

// body(lo, hi) over FIRST..LAST (inclusive bounds) by the element-wise rule: one call for the
// whole range on the serial path, one per block on the parallel path.
template <class Body>
void forKernelBlocks(int64_t first, int64_t last, int nthread, const Body& body) {
  const int64_t m = last - first + 1;
  if (m <= 0) return;
  const BlockSplit s = splitRange(first, last, kernelRunsSerially(m, nthread) ? 1 : nthread);
  forBlocks(s, [&body](int64_t, int64_t lo, int64_t hi) { runBlock(body, lo, hi); });
}

// body1 over FIRST1..LAST1 and body2 over FIRST2..LAST2 with the first range alone choosing
// the path: serially one call for each non-empty range; in parallel one region (NTHREAD
// threads requested) running the blocks of the first range, then those of the second, each
// range split by the element-wise rule.
template <class Body1, class Body2>
void forKernelBlockPair(int64_t first1, int64_t last1, int64_t first2, int64_t last2, int nthread,
                        const Body1& body1, const Body2& body2) {
  assert(!inKernelTeam());
  if (kernelRunsSerially(last1 - first1 + 1, nthread)) {
    if (last1 >= first1) runBlock(body1, first1, last1);
    if (last2 >= first2) runBlock(body2, first2, last2);
    return;
  }
  const BlockSplit s1 = splitRange(first1, last1, nthread);
  const BlockSplit s2 = splitRange(first2, last2, nthread);  // none for an empty range
#pragma omp parallel num_threads(teamFor(nthread))
  {
#pragma omp for schedule(static) nowait
    for (int64_t k = 1; k <= s1.nb; ++k) runBlock(body1, s1.lo(k), s1.hi(k));
#pragma omp for schedule(static) nowait
    for (int64_t k = 1; k <= s2.nb; ++k) runBlock(body2, s2.lo(k), s2.hi(k));
  }
}

// The blocks of a reduction over 1..M: they depend on M alone.
inline BlockSplit reductionBlocks(int64_t m) {
  const int64_t nb = m <= kKernelSerialMax ? 1
                                           : std::min((m + kKernelSerialMax - 1) / kKernelSerialMax,
                                                      kReductionMaxBlocks);
  return splitRange(1, m, nb);
}

// The sum of partial(lo, hi) over the reduction blocks of 1..M, added in block order from 0
// (T() for M < 1). The blocks run in parallel unless M <= 10000 or NTHREAD is 1.
template <class T, class Partial>
T sumKernelBlocks(int64_t m, int nthread, const Partial& partial) {
  assert(!inKernelTeam());
  T sum = T();
  if (m < 1) return sum;
  const BlockSplit s = reductionBlocks(m);
  T buffer[kReductionMaxBlocks];
  const F1<T> part(buffer, s.nb);
  if (kernelRunsSerially(m, nthread)) {
    for (int64_t k = 1; k <= s.nb; ++k) part(k) = partial(s.lo(k), s.hi(k));
  } else {
    const int team = teamFor(std::min<int64_t>(s.nb, nthread));
#pragma omp parallel num_threads(team)
    {
#pragma omp for schedule(static) nowait
      for (int64_t k = 1; k <= s.nb; ++k) part(k) = partial(s.lo(k), s.hi(k));
    }
  }
  for (int64_t k = 1; k <= s.nb; ++k) sum += part(k);
  return sum;
}

}  // namespace amg
