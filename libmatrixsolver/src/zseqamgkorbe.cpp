// Engine adapter of the coupled multigrid solvers: breadth-first renumbering of the hand-over
// system in the caller's arrays, the upper-only split form, the block-parallel symmetric
// product, the component split of that form and the back-permutation of the solution.
#include "zseqamgkorbe.h"

#include <algorithm>
#include <atomic>
#include <iostream>

#include <omp.h>

#include "matrixsolver/eqsolverentry.h"
#include "shell/parloop.h"
#include "zsexpense.h"

template <class T>
ZSEqSolverAmgKorbe<T>::ZSEqSolverAmgKorbe(int32_t components) : T(components, false) {
  this->SetSmootherWeight(kCouplingRows ? 0.667 : 1.0);
}

// The lower row pointers are dropped whoever they belong to: a lower part the adapter did
// not allocate is the caller's.
template <class T>
void ZSEqSolverAmgKorbe<T>::FreeScratch() {
  this->mLowerRowStart = nullptr;
  mLowerStartScratch.reset();
  lowerValues.reset();
  lowerColumns.reset();
}

template <class T>
void ZSEqSolverAmgKorbe<T>::Release() {
  FreeScratch();
  oldToNew.reset();
  newToOld.reset();
  mBlockReach.reset();
  mSpillStart.reset();
  mSpill.reset();
  mMergeStart.reset();
  mMergeFrom.reset();
}

template <class T>
const char* ZSEqSolverAmgKorbe<T>::GetName() {
  mName = std::string(kCouplingRows ? "ZSEqSolverBiCGStab" : "ZSEqSolverPCG") + "AmgKorbe";
  return mName.c_str();
}

template <class T>
void ZSEqSolverAmgKorbe<T>::SetActiveDofs(int32_t count, const int32_t* list) {
  const int32_t n = this->mSysSize;
  if (count < 0 || !list) count = 0;
  ZSEqSolver::SetActiveDofs(count, list);
  // Stored entries of the full symmetric matrix up to the last listed row: a statistic for
  // the multigrid report. An empty list has no last row.
  this->mActiveNonZeros = 0;
  if (count > 0 && this->mUpperRowStart) {
    const int32_t last = list[count - 1];
    if (last >= 0 && last < n) {
      const int64_t nz = 2 * static_cast<int64_t>(this->mUpperRowStart[last]) - this->mActiveCount;
      this->mActiveNonZeros = static_cast<int32_t>(std::clamp<int64_t>(nz, 0, INT32_MAX));
    }
  }
}

template <class T>
void ZSEqSolverAmgKorbe<T>::PackRow(int32_t row, int32_t& count, int32_t* columns,
                                    double* values, double* rhsOut) {
  PackHandOverRow(*this, lowerColumns.get(), lowerValues.get(), row, count, columns, values,
                  rhsOut);
}

// --- renumbering

// The neighbours of DOF q in search order: its lower-neighbour list, then the active DOFs of
// its upper row; each with its position in that order.
template <class T>
template <class Visit>
void ZSEqSolverAmgKorbe<T>::EachNeighbour(int32_t q, const Visit& visit) const {
  const int32_t* start = this->mLowerRowStart;
  const int32_t* lower = lowerColumns.get();
  const int32_t* upper = this->mUpperRowStart;
  const int32_t* cols = this->mColIndex;
  const int32_t* marker = this->dofMarker.get();
  uint32_t at = 0;
  for (int32_t p = start[q]; p < start[q + 1]; ++p) visit(lower[p], at++);
  for (int32_t p = upper[q] + 1; p < upper[q + 1]; ++p)
    if (marker[cols[p]] == 1) visit(cols[p], at++);
}

// Breadth-first numbers of the nodes reached from the node of DOF `root`, in the order a
// first-in first-out search reaches them (a node takes the next number when the search first
// meets one of its DOFs; the queue holds that DOF). Returns the count of numbered nodes, -1
// when memory runs out.
//
// On a team the queue is taken in batches and gives the same numbers: while the unexpanded
// part of the queue is short one thread expands it DOF by DOF; a long one is expanded at once,
// each of its DOFs claiming the unnumbered nodes it meets with the key (its queue place, the
// neighbour's position), an atomic minimum keeping the first; the nodes whose claim a DOF
// still holds are its new ones, appended in key order, which is the one-by-one order.
template <class T>
int32_t ZSEqSolverAmgKorbe<T>::BreadthFirstNodes(int32_t* number, int32_t* queue, int32_t root) {
  const int32_t nc = this->componentCount;
  const int32_t nodes = this->mSysSize / nc;
  constexpr int32_t kLevelSearchFrom = 4096;  // fewer nodes, or no team: one thread
  if (nodes < kLevelSearchFrom || omp_in_parallel() || omp_get_max_threads() < 2) {
    int32_t next = 0, tail = 0;
    number[root / nc] = next++;
    queue[tail++] = root;
    for (int32_t head = 0; head < tail; ++head)
      EachNeighbour(queue[head], [&](int32_t j, uint32_t) {
        int32_t& p = number[j / nc];
        if (p < 0) {
          p = next++;
          queue[tail++] = j;
        }
      });
    return next;
  }

  // claim[p]: the smallest key that met node p, UINT64_MAX before; keys of queue place h
  // start at (h + 1) << 32, so a node numbered before a batch (0 when numbered one by one)
  // holds a key below the batch's.
  constexpr int32_t kChunk = 32;         // DOFs of a batch per task
  constexpr int32_t kBatchFrom = 16 * kChunk;  // shorter unexpanded parts: one by one
  EqArray<uint64_t> claimHolder;
  EqArray<int32_t> foundHolder;
  if (!EqAllocate(nodes, claimHolder) || !EqAllocate(nodes / kChunk + 2, foundHolder)) {
    this->SetErrorCode(-101);
    return -1;
  }
  uint64_t* claim = claimHolder.get();
  int32_t* found = foundHolder.get();  // new nodes per chunk of the batch
  const auto key = [](int32_t place, uint32_t at) {
    return (static_cast<uint64_t>(place) + 1) << 32 | at;
  };
  const auto holds = [&](int32_t place, int32_t j, uint32_t at) {
    return std::atomic_ref<uint64_t>(claim[j / nc]).load(std::memory_order_relaxed) ==
           key(place, at);
  };
  int32_t head = 0, tail = 0;
  // One thread expands the queue one by one from `head` while its unexpanded part is short.
  const auto oneByOne = [&] {
    for (; head < tail && tail - head < kBatchFrom; ++head)
      EachNeighbour(queue[head], [&](int32_t j, uint32_t) {
        uint64_t& c = claim[j / nc];
        if (c != UINT64_MAX) return;
        c = 0;
        number[j / nc] = tail;
        queue[tail++] = j;
      });
  };
#pragma omp parallel
  {
#pragma omp for schedule(static)
    for (int32_t p = 0; p < nodes; ++p) claim[p] = UINT64_MAX;
#pragma omp single
    {
      claim[root / nc] = 0;
      number[root / nc] = 0;
      queue[tail++] = root;
      oneByOne();
    }
    // The batch: queue places from..to-1.
    int32_t from = head, to = tail;
    while (from < to) {
      const int32_t chunks = (to - from + kChunk - 1) / kChunk;
      const uint64_t batchKeys = key(from, 0);
      auto eachPlace = [&](int32_t c, const auto& expand) {
        for (int32_t h = from + c * kChunk; h < std::min(to, from + (c + 1) * kChunk); ++h)
          EachNeighbour(queue[h], [&](int32_t j, uint32_t at) { expand(h, j, at); });
      };
#pragma omp for schedule(dynamic, 1)
      for (int32_t c = 0; c < chunks; ++c)
        eachPlace(c, [&](int32_t h, int32_t j, uint32_t at) {
          std::atomic_ref<uint64_t> held(claim[j / nc]);
          const uint64_t mine = key(h, at);
          uint64_t seen = held.load(std::memory_order_relaxed);
          if (seen < batchKeys) return;  // numbered before the batch
          while (mine < seen &&
                 !held.compare_exchange_weak(seen, mine, std::memory_order_relaxed)) {
          }
        });
#pragma omp for schedule(dynamic, 1)
      for (int32_t c = 0; c < chunks; ++c) {
        int32_t count = 0;
        eachPlace(c, [&](int32_t h, int32_t j, uint32_t at) { count += holds(h, j, at); });
        found[c] = count;
      }
      // Each thread appends the new nodes of a run of chunks, from the sum of the earlier
      // chunks' counts.
      const int32_t t = omp_get_thread_num(), team = omp_get_num_threads();
      const int32_t lo = static_cast<int32_t>(int64_t{chunks} * t / team);
      const int32_t hi = static_cast<int32_t>(int64_t{chunks} * (t + 1) / team);
      int32_t at = to;
      for (int32_t c = 0; c < lo; ++c) at += found[c];
      for (int32_t c = lo; c < hi; ++c)
        eachPlace(c, [&](int32_t h, int32_t j, uint32_t k) {
          if (!holds(h, j, k)) return;
          number[j / nc] = at;
          queue[at++] = j;
        });
#pragma omp barrier
      // The batch's new nodes: the next batch, or a part for one thread.
      int32_t end = to;
      for (int32_t c = 0; c < chunks; ++c) end += found[c];
      if (end - to >= kBatchFrom) {
        from = to;
        to = end;
        continue;
      }
#pragma omp single
      {
        head = to;
        tail = end;
        oneByOne();
      }
      from = head;
      to = tail;
    }
  }
  return tail;
}

template <class T>
void ZSEqSolverAmgKorbe<T>::RenumberAndExpand() {
  // Nodes are nc consecutive DOFs only when n is a multiple of nc.
  this->CheckComponentRule();
  const int32_t n = this->mSysSize;
  const int32_t nc = this->componentCount;
  const int32_t A = this->mActiveCount;
  int32_t* upper = this->mUpperRowStart;
  int32_t* cols = this->mColIndex;
  double* vals = this->mSysValues;
  double* rhs = this->mSysRhs;
  int32_t* act = this->mActiveDofs.get();
  int32_t* marker = this->dofMarker.get();

  // 1. Scratch as large as the caller's upper part.
  FreeScratch();
  const int32_t stored = upper[n];
  if (!this->AllocInts(n + 1, mLowerStartScratch)) return;
  this->mLowerRowStart = mLowerStartScratch.get();
  if (!this->AllocDoubles(stored, lowerValues) || !this->AllocInts(stored, lowerColumns) ||
      !this->AllocInts(n, oldToNew) || !this->AllocInts(n, newToOld))
    return;
  int32_t* start = this->mLowerRowStart;
  double* newValues = lowerValues.get();
  int32_t* newColumns = lowerColumns.get();

  // 2. Active marks.
  EqForBlocks(n, [=](int64_t lo, int64_t hi) { std::fill(marker + lo, marker + hi, 0); });
  EqForBlocks(A, [=](int64_t lo, int64_t hi) {
    for (int64_t k = lo; k < hi; ++k) marker[act[k]] = 1;
  });

  // 3. Lower-neighbour lists: the active rows above that couple to each DOF, ascending. Counts
  // and fill positions by atomic increments over blocks of rows, then each list sorted.
  auto bump = [](int32_t& v) {
    return std::atomic_ref<int32_t>(v).fetch_add(1, std::memory_order_relaxed);
  };
  EqForBlocks(n + 1, [=](int64_t lo, int64_t hi) { std::fill(start + lo, start + hi, 0); });
  EqForBlocks(A, [=](int64_t lo, int64_t hi) {
    for (int64_t k = lo; k < hi; ++k) {
      const int32_t i = act[k];
      for (int32_t q = upper[i] + 1; q < upper[i + 1]; ++q)
        if (marker[cols[q]] == 1) bump(start[cols[q]]);
    }
  });
  CountsToStarts(start, n, 0);
  // start[j] runs to the end of list j during the fill and is put back afterwards.
  EqForBlocks(A, [=](int64_t lo, int64_t hi) {
    for (int64_t k = lo; k < hi; ++k) {
      const int32_t i = act[k];
      for (int32_t q = upper[i] + 1; q < upper[i + 1]; ++q)
        if (marker[cols[q]] == 1) newColumns[bump(start[cols[q]])] = i;
    }
  });
  for (int32_t j = n; j > 0; --j) start[j] = start[j - 1];
  start[0] = 0;
  EqForBlocks(n, [=](int64_t lo, int64_t hi) {
    for (int64_t j = lo; j < hi; ++j) std::sort(newColumns + start[j], newColumns + start[j + 1]);
  });

  // 4., 5. Breadth-first node numbers from the node of the first active DOF; a node is
  // expanded through the DOF by which it was reached. Unreached nodes follow in old order.
  const int32_t nodes = n / nc;
  EqArray<int32_t> nodeNumber, queue;
  if (!this->AllocInts(nodes, nodeNumber) || !this->AllocInts(nodes, queue)) return;
  {
    int32_t* number = nodeNumber.get();
    EqForBlocks(nodes, [=](int64_t lo, int64_t hi) { std::fill(number + lo, number + hi, -1); });
  }
  const int32_t reached = BreadthFirstNodes(nodeNumber.get(), queue.get(), act[0]);
  if (reached < 0) return;
  int32_t next = reached;
  for (int32_t p = 0; p < nodes; ++p)
    if (nodeNumber[p] < 0) nodeNumber[p] = next++;

  // 6. DOF permutation: component f of node p moves to component f of its new node.
  {
    const int32_t* number = nodeNumber.get();
    int32_t* o2n = oldToNew.get();
    int32_t* n2o = newToOld.get();
    EqForBlocks(nodes, [=](int64_t lo, int64_t hi) {
      for (int64_t p = lo; p < hi; ++p)
        for (int32_t f = 0; f < nc; ++f) {
          o2n[p * nc + f] = number[p] * nc + f;
          n2o[number[p] * nc + f] = static_cast<int32_t>(p * nc + f);
        }
    });
  }
  nodeNumber.reset();
  queue.reset();

  // 7. Row counts of the new upper part; rows start behind the n diagonals. A new row holds
  // first the entries of its own old row that point to larger new indices, in stored order,
  // then the entries moved up from later rows, in ascending order of those rows, which are
  // their columns. `own` counts the first kind per row.
  EqArray<int32_t> ownCount, fillPosition;
  if (!this->AllocInts(n, ownCount) || !this->AllocInts(n, fillPosition)) return;
  int32_t* own = ownCount.get();
  int32_t* fill = fillPosition.get();
  const int32_t* o2n = oldToNew.get();
  const int32_t* n2o = newToOld.get();
  EqForBlocks(n + 1, [=](int64_t lo, int64_t hi) { std::fill(start + lo, start + hi, 0); });
  EqForBlocks(n, [=](int64_t lo, int64_t hi) {
    for (int64_t e = lo; e < hi; ++e) {
      const int32_t o = n2o[e];
      int32_t mine = 0;
      if (marker[o] == 1)
        for (int32_t q = upper[o] + 1; q < upper[o + 1]; ++q) {
          if (marker[cols[q]] != 1) continue;
          const int32_t g = o2n[cols[q]];
          if (g > e)
            ++mine;
          else
            bump(start[g]);
        }
      own[e] = mine;
      std::atomic_ref<int32_t>(start[e]).fetch_add(mine, std::memory_order_relaxed);
    }
  });
  CountsToStarts(start, n, n);
  const int32_t total = start[n];

  // 8., 9. Diagonals into their new slots; each coupling once, in the row of the smaller new
  // index: the own entries from the row's start, the moved-up ones after them through atomic
  // fill positions, then put in ascending order of their columns.
  EqForBlocks(n, [=](int64_t lo, int64_t hi) {
    for (int64_t e = lo; e < hi; ++e) {
      newValues[e] = vals[upper[n2o[e]]];
      fill[e] = start[e] + own[e];
    }
  });
  EqForBlocks(n, [=](int64_t lo, int64_t hi) {
    for (int64_t e = lo; e < hi; ++e) {
      const int32_t o = n2o[e];
      if (marker[o] != 1) continue;
      int32_t at = start[e];
      for (int32_t q = upper[o] + 1; q < upper[o + 1]; ++q) {
        if (marker[cols[q]] != 1) continue;
        const int32_t g = o2n[cols[q]];
        const int32_t p = g > e ? at++ : bump(fill[g]);
        newColumns[p] = g > e ? g : static_cast<int32_t>(e);
        newValues[p] = vals[q];
      }
    }
  });
  // A row's column slot becomes the largest DOF the row writes (its own index when it has no
  // coupling), which the product's blocks use.
  EqForBlocks(n, [=](int64_t lo, int64_t hi) {
    for (int64_t e = lo; e < hi; ++e) {
      const int32_t movedUp = start[e] + own[e], end = start[e + 1];
      SortRowEntries(newColumns + movedUp, newValues + movedUp, end - movedUp);
      int32_t reach = static_cast<int32_t>(e);
      for (int32_t p = start[e]; p < movedUp; ++p) reach = std::max(reach, newColumns[p]);
      if (end > movedUp) reach = std::max(reach, newColumns[end - 1]);
      newColumns[e] = reach;
    }
  });
  ownCount.reset();
  fillPosition.reset();

  // 10. Row pointers.
  upper[0] = n;
  for (int32_t e = 0; e < n; ++e) upper[e + 1] = start[e + 1];

  // 11. The new system over the caller's arrays; the right-hand side and the starting vector
  // through the scratch (the starting vector goes back with the solution, so the values of
  // DOFs outside the active list come back where they were).
  parFor(total, [=](int64_t lo, int64_t hi) {
    std::copy(newColumns + lo, newColumns + hi, cols + lo);
    std::copy(newValues + lo, newValues + hi, vals + lo);
  });
  for (double* v : {rhs, this->mSysUnknowns}) {
    parFor(n, [=](int64_t lo, int64_t hi) {
      for (int64_t f = lo; f < hi; ++f) newValues[o2n[f]] = v[f];
    });
    parFor(n, [=](int64_t lo, int64_t hi) { std::copy(newValues + lo, newValues + hi, v + lo); });
  }

  // 12. Active list in the new numbering, ascending.
  int32_t m = 0;
  for (int32_t e = 0; e < n; ++e)
    if (marker[newToOld[e]] == 1) act[m++] = e;

  // 13. Blocks of the symmetric product.
  SetUpProductBlocks();
  if (this->mThreads > 1 && this->mPrintFlags != 0)
    std::cout << "*********** " << std::min(this->mThreads, mProductBlocks)
              << " MP Threads ***********" << std::endl;
}

template <class T>
void ZSEqSolverAmgKorbe<T>::SetUpProductBlocks() {
  const int32_t A = this->mActiveCount;
  const int32_t* act = this->mActiveDofs.get();
  const int32_t* reachOfRow = this->mColIndex;  // the renumbering left each row's reach here
  mProductBlocks = 1;
  const int64_t blocks = parBlockCount(A);
  if (blocks <= 1) return;
  const int64_t len = parBlockLength(A);
  auto last = [&](int64_t b) { return act[std::min<int64_t>(A, (b + 1) * len) - 1]; };
  if (!this->AllocInts(static_cast<int32_t>(blocks), mBlockReach) ||
      !this->AllocInts(static_cast<int32_t>(blocks + 1), mSpillStart) ||
      !this->AllocInts(static_cast<int32_t>(blocks + 1), mMergeStart))
    return;
  // Buffer lengths: the DOFs from a block's last one up to its reach.
  int64_t spill = 0;
  for (int64_t b = 0; b < blocks; ++b) {
    int32_t reach = last(b);
    for (int64_t k = b * len; k < std::min<int64_t>(A, (b + 1) * len); ++k)
      reach = std::max(reach, reachOfRow[act[k]]);
    mBlockReach[b] = reach;
    mSpillStart[b] = static_cast<int32_t>(spill);
    spill += reach - last(b);
  }
  // Buffers larger than the stored entries and the unknowns together (a matrix whose rows
  // reach far ahead everywhere) are not worth it: the product then runs as one block.
  if (spill > std::min<int64_t>(INT32_MAX, static_cast<int64_t>(this->mUpperRowStart[
                                                 this->mSysSize]) + this->mSysSize))
    return;
  mSpillStart[blocks] = static_cast<int32_t>(spill);
  // Which earlier blocks reach into each block, in block order.
  int64_t links = 0;
  for (int64_t t = 0; t < blocks; ++t)
    for (int64_t b = 0; b < t; ++b) links += mBlockReach[b] >= act[t * len];
  if (!this->AllocDoubles(static_cast<int32_t>(spill), mSpill) ||
      !this->AllocInts(static_cast<int32_t>(links), mMergeFrom))
    return;
  int32_t at = 0;
  for (int64_t t = 0; t < blocks; ++t) {
    mMergeStart[t] = at;
    for (int64_t b = 0; b < t; ++b)
      if (mBlockReach[b] >= act[t * len]) mMergeFrom[at++] = static_cast<int32_t>(b);
  }
  mMergeStart[blocks] = at;
  mProductBlocks = static_cast<int32_t>(blocks);
}

// --- symmetric product

template <class T>
void ZSEqSolverAmgKorbe<T>::ProductRows(int32_t from, int32_t to, int32_t last, const double* x,
                                        double* y, double* spill) const {
  const int32_t* act = this->mActiveDofs.get();
  const int32_t* up = this->mUpperRowStart;
  const int32_t* c = this->mColIndex;
  const double* a = this->mSysValues;
  for (int32_t k = from; k < to; ++k) y[act[k]] = 0.0;
  for (int32_t k = from; k < to; ++k) {
    const int32_t i = act[k];
    const double xi = x[i];
    double s = a[i] * xi;
    for (int32_t q = up[i]; q < up[i + 1]; ++q) {
      const int32_t j = c[q];
      const double t = a[q] * xi;
      if (j <= last)
        y[j] += t;
      else
        spill[j - last - 1] += t;
      s += a[q] * x[j];
    }
    y[i] += s;
  }
}

template <class T>
void ZSEqSolverAmgKorbe<T>::MatVec(const double* x, double* y) {
  const int32_t A = this->mActiveCount;
  const int32_t* act = this->mActiveDofs.get();
  if (A < 1) return;
  if (mProductBlocks <= 1) {
    ProductRows(0, A, act[A - 1], x, y, nullptr);
    return;
  }
  // Both passes run the blocks of the active list: one per call when parallel, all of them in
  // order when not.
  const int64_t len = parBlockLength(A);
  auto eachBlock = [len](int64_t lo, int64_t hi, const auto& block) {
    for (int64_t b = lo / len; b * len < hi; ++b) block(b);
  };
  auto blockEnd = [A, len](int64_t b) {
    return static_cast<int32_t>(std::min<int64_t>(A, (b + 1) * len));
  };
  double* spill = mSpill.get();
  const int32_t* spillStart = mSpillStart.get();
  // Blocks of the same length cost up to twice as much as others here (how far their rows
  // reach), so they are handed out as threads come free.
  const auto products = [&](int64_t lo, int64_t hi) {
    eachBlock(lo, hi, [&](int64_t b) {
      const int32_t from = static_cast<int32_t>(b * len), to = blockEnd(b);
      double* own = spill + spillStart[b];
      std::fill(own, spill + spillStart[b + 1], 0.0);
      ProductRows(from, to, act[to - 1], x, y, own);
    });
  };
  parFor(A, products, /*uneven=*/true);
  // Each block adds the buffers of the earlier blocks that reach into it, in block order.
  const int32_t* reach = mBlockReach.get();
  const int32_t* mergeStart = mMergeStart.get();
  const int32_t* mergeFrom = mMergeFrom.get();
  parFor(A, [&](int64_t lo, int64_t hi) {
    eachBlock(lo, hi, [&](int64_t t) {
      const int32_t from = static_cast<int32_t>(t * len), to = blockEnd(t);
      for (int32_t m = mergeStart[t]; m < mergeStart[t + 1]; ++m) {
        const int32_t b = mergeFrom[m];
        const int32_t lastOfB = act[blockEnd(b) - 1];
        const double* buffer = spill + spillStart[b];
        for (int32_t k = from; k < to && act[k] <= reach[b]; ++k)
          y[act[k]] += buffer[act[k] - lastOfB - 1];
      }
    });
  });
}

template <class T>
void ZSEqSolverAmgKorbe<T>::ResidualOnList(int32_t count, const int32_t* list, const double* b,
                                           const double* x, double* r) {
  MatVec(x, r);
  EqForPositions(count, [=](int32_t k) { r[list[k]] = b[list[k]] - r[list[k]]; });
}

template <class T>
void ZSEqSolverAmgKorbe<T>::Residual(const double* b, const double* x, double* r) {
  ResidualOnList(this->mActiveCount, this->mActiveDofs.get(), b, x, r);
}

// --- component split of the upper-only form

// The split runs over blocks of the active list: each block counts its DOFs per component, and
// the counts of the blocks before it give its DOFs their local indices, which are therefore
// those of a pass in list order. Rows are counted, then filled, each by itself.
template <class T>
void ZSEqSolverAmgKorbe<T>::CountComponentDofs() {
  const int32_t n = this->mSysSize, nc = this->componentCount, A = this->mActiveCount;
  const int32_t* act = this->mActiveDofs.get();
  const int32_t* up = this->mUpperRowStart;
  const int32_t* cols = this->mColIndex;
  int32_t* marker = this->dofMarker.get();
  int32_t* g2l = this->globalToLocal.get();
  constexpr int32_t K = T::kMaxComponents;

  // The renumbering's scratch is no longer needed.
  FreeScratch();

  for (int32_t k = 0; k < K; ++k)
    this->componentDofCount[k] = this->componentEntryCount[k] = this->componentLowerCount[k] =
        this->couplingCount[k] = 0;
  const int64_t blocks = parBlockCount(A), len = parBlockLength(A);
  EqArray<int32_t> blockFirst;  // per block and component: the first local index
  if (!this->AllocInts(static_cast<int32_t>(std::max<int64_t>(blocks, 1) * K), blockFirst)) return;
  int32_t* first = blockFirst.get();
  EqForBlocks(A, [=, this](int64_t lo, int64_t hi) {
    int32_t* c = first + (lo / len) * K;
    std::fill(c, c + K, 0);
    for (int64_t p = lo; p < hi; ++p) ++c[this->ComponentOf(act[p])];
  });
  for (int32_t k = 0; k < nc; ++k) {
    int32_t at = 0;
    for (int64_t b = 0; b < blocks; ++b) {
      const int32_t c = first[b * K + k];
      first[b * K + k] = at;
      at += c;
    }
    this->componentDofCount[k] = at;
    if (!this->AllocInts(at, this->localToGlobal[k])) return;
  }

  EqForBlocks(n, [=](int64_t lo, int64_t hi) {
    std::fill(marker + lo, marker + hi, 0);
    std::fill(g2l + lo, g2l + hi, -1);
  });
  int32_t* l2g[K] = {};
  for (int32_t k = 0; k < nc; ++k) l2g[k] = this->localToGlobal[k].get();
  EqForBlocks(A, [=, this, &l2g](int64_t lo, int64_t hi) {
    int32_t next[K];
    std::copy_n(first + (lo / len) * K, K, next);
    for (int64_t p = lo; p < hi; ++p) {
      const int32_t d = act[p];
      const int32_t k = this->ComponentOf(d);
      const int32_t l = next[k]++;
      g2l[d] = l;
      l2g[k][l] = d;
      marker[d] = 2;
    }
  });

  struct Same {
    int64_t c[K] = {};
    Same& operator+=(const Same& o) {
      for (int32_t k = 0; k < K; ++k) c[k] += o.c[k];
      return *this;
    }
  };
  const Same same = parSum<Same>(A, [=, this](int64_t lo, int64_t hi) {
    Same s;
    for (int64_t p = lo; p < hi; ++p) {
      const int32_t d = act[p];
      const int32_t k = this->ComponentOf(d);
      for (int32_t q = up[d]; q < up[d + 1]; ++q)
        if (marker[cols[q]] == 2 && this->ComponentOf(cols[q]) == k) ++s.c[k];
    }
    return s;
  });
  for (int32_t k = 0; k < nc; ++k) {
    const int64_t entries = this->componentDofCount[k] + 2 * same.c[k];
    if (entries > INT32_MAX) {
      this->SetErrorCode(-101);
      return;
    }
    this->componentLowerCount[k] = static_cast<int32_t>(same.c[k]);
    this->componentEntryCount[k] = static_cast<int32_t>(entries);
  }

  if constexpr (kCouplingRows) {
    // Coupling rows: each entry between two components belongs to the row of the DOF of the
    // later component. Counts per local row, then row starts.
    for (int32_t k = 1; k < nc; ++k) {
      const int32_t m = this->componentDofCount[k];
      if (!this->AllocInts(m + 1, this->couplingRowStart[k])) return;
      std::fill_n(this->couplingRowStart[k].get(), m + 1, 0);
    }
    for (int32_t p = 0; p < A; ++p) {
      const int32_t d = act[p];
      const int32_t k = this->ComponentOf(d);
      for (int32_t q = up[d]; q < up[d + 1]; ++q) {
        const int32_t j = cols[q];
        if (marker[j] != 2) continue;
        const int32_t kj = this->ComponentOf(j);
        if (kj < k)
          ++this->couplingRowStart[k][g2l[d]];
        else if (kj > k)
          ++this->couplingRowStart[kj][g2l[j]];
      }
    }
    for (int32_t k = 1; k < nc; ++k) {
      const int32_t m = this->componentDofCount[k];
      CountsToStarts(this->couplingRowStart[k].get(), m, 0);
      this->couplingCount[k] = this->couplingRowStart[k][m];
    }
  }
}

template <class T>
void ZSEqSolverAmgKorbe<T>::ExtractComponentMatrices() {
  const int32_t nc = this->componentCount, A = this->mActiveCount;
  const int32_t* act = this->mActiveDofs.get();
  const int32_t* up = this->mUpperRowStart;
  const int32_t* cols = this->mColIndex;
  const double* vals = this->mSysValues;
  const int32_t* marker = this->dofMarker.get();
  const int32_t* g2l = this->globalToLocal.get();
  constexpr int32_t K = T::kMaxComponents;

  if constexpr (kCouplingRows) {
    for (int32_t k = 1; k < nc; ++k)
      if (!this->AllocInts(this->couplingCount[k], this->couplingColumns[k]) ||
          !this->AllocDoubles(this->couplingCount[k], this->couplingValues[k]))
        return;
  }
  int32_t* rowStart[K] = {};
  int32_t* active[K] = {};
  int32_t* compCols[K] = {};
  double* compVals[K] = {};
  for (int32_t k = 0; k < nc; ++k) {
    rowStart[k] = this->componentUpperRowStart[k];
    active[k] = this->componentActive[k];
    compCols[k] = this->componentColumns[k];
    compVals[k] = this->componentValues[k];
  }
  auto sameComponent = [=, this](int32_t j, int32_t k) {
    return marker[j] == 2 && this->ComponentOf(j) == k;
  };
  // Row lengths, row starts from m + U, then the rows.
  EqForBlocks(A, [=, this, &rowStart](int64_t lo, int64_t hi) {
    for (int64_t p = lo; p < hi; ++p) {
      const int32_t d = act[p];
      const int32_t k = this->ComponentOf(d);
      int32_t c = 0;
      for (int32_t q = up[d]; q < up[d + 1]; ++q) c += sameComponent(cols[q], k);
      rowStart[k][g2l[d]] = c;
    }
  });
  for (int32_t k = 0; k < nc; ++k) {
    const int32_t m = this->componentDofCount[k];
    CountsToStarts(rowStart[k], m, m + this->componentLowerCount[k]);
  }
  EqForBlocks(A, [=, this, &rowStart, &active, &compCols, &compVals](int64_t lo, int64_t hi) {
    for (int64_t p = lo; p < hi; ++p) {
      const int32_t d = act[p];
      const int32_t k = this->ComponentOf(d);
      const int32_t l = g2l[d];
      active[k][l] = l;
      int32_t at = rowStart[k][l];
      for (int32_t q = up[d]; q < up[d + 1]; ++q)
        if (sameComponent(cols[q], k)) {
          compCols[k][at] = g2l[cols[q]];
          compVals[k][at++] = vals[q];
        }
      compVals[k][l] = vals[d];
    }
  });

  if constexpr (kCouplingRows) {
    // In list order: each coupling row lists its entries as the scan meets them. The fill
    // advances the row starts; they are shifted back below.
    for (int32_t p = 0; p < A; ++p) {
      const int32_t d = act[p];
      const int32_t k = this->ComponentOf(d);
      const int32_t l = g2l[d];
      for (int32_t q = up[d]; q < up[d + 1]; ++q) {
        const int32_t j = cols[q];
        if (marker[j] != 2) continue;
        const int32_t kj = this->ComponentOf(j);
        if (kj == k) continue;
        const int32_t row = kj < k ? k : kj;
        const int32_t at = this->couplingRowStart[row][kj < k ? l : g2l[j]]++;
        this->couplingColumns[row][at] = kj < k ? j : d;
        this->couplingValues[row][at] = vals[q];
      }
    }
    for (int32_t k = 1; k < nc; ++k) {
      const int32_t m = this->componentDofCount[k];
      int32_t* s = this->couplingRowStart[k].get();
      for (int32_t l = m - 1; l >= 1; --l) s[l] = s[l - 1];
      if (m > 0) s[0] = 0;
    }
  }

  // Each component on its own (as tasks of one team).
  this->RunOnComponents([this](int32_t k) {
    const int32_t m = this->componentDofCount[k];
    // The lower part is the transpose of the upper part, in the slots from m on.
    TransposeCsr(m, m, this->componentUpperRowStart[k], this->componentColumns[k],
                 this->componentValues[k], this->componentLowerRowStart[k],
                 this->componentColumns[k], this->componentValues[k], m);
    this->componentPrecond[k]->SetActiveDofs(m, this->componentActive[k]);
    this->componentPrecond[k]->RowStatistics();
  });
}

// --- the solve

template <class T>
double ZSEqSolverAmgKorbe<T>::SolveSysEquations() {
  FunctionExpenseScope scope(kCouplingRows ? "ZSEqSolverAmgKorbe<class ZSEqSolverAmgCoupled<class "
                                             "ZSEqSolverBiCGStab> >::SolveSysEquations"
                                           : "ZSEqSolverAmgKorbe<class ZSEqSolverAmgCoupled<class "
                                             "ZSEqSolverPCG> >::SolveSysEquations");
  if (this->GetErrorCode() < 0) return this->GetErrorCode();
  // Only the hand-over form can be renumbered: a system given with a lower part is refused.
  if (this->mLowerRowStart && this->mLowerRowStart != mLowerStartScratch.get())
    return kEqSolverBadSystem;
  if (this->mActiveCount < 1) {
    // Nothing to solve: the solution keeps its values.
    this->mSumResidual = 0.0;
    this->mIterations = 0;
    return this->GetErrorCode();
  }
  RenumberAndExpand();
  if (this->GetErrorCode() < 0) return this->GetErrorCode();
  this->SetUp();
  if (this->GetErrorCode() < 0) return this->GetErrorCode();
  this->Iterate();

  // The solution back into the caller's numbering, through the first n value slots.
  const int32_t n = this->mSysSize;
  double* x = this->mSysUnknowns;
  double* copy = this->mSysValues;
  const int32_t* n2o = newToOld.get();
  parFor(n, [=](int64_t lo, int64_t hi) { std::copy(x + lo, x + hi, copy + lo); });
  parFor(n, [=](int64_t lo, int64_t hi) {
    for (int64_t i = lo; i < hi; ++i) x[n2o[i]] = copy[i];
  });
  newToOld.reset();
  this->ReleaseComponents();
  return this->mSumResidual;
}

template class ZSEqSolverAmgKorbe<ZSEqSolverAmgCoupled<ZSEqSolverPCG>>;
template class ZSEqSolverAmgKorbe<ZSEqSolverAmgCoupled<ZSEqSolverBiCGStab>>;
