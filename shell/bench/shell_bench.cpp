// kvTree insert/find, and pool allocate/free against the plain heap.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <random>
#include <set>
#include <vector>

#include "shell/kvtree.h"
#include "shell/vekmem.h"

namespace {

// The order goes out through *dir, while the return value is only a status, so returning 0 means
// the comparison succeeded, not that the keys match. Key 3 against item 5 sets *dir to 0, 5
// against 5 sets 1, and 7 against 5 sets 2.
int compareInts(const void* key, const void* item, int* dir) {
  const int k = *static_cast<const int*>(key);
  const int v = *static_cast<const int*>(item);
  *dir = k < v ? 0 : (k == v ? 1 : 2);
  return 0;
}

// Holds each value from 0 to n-1 once, so no insert meets a duplicate. The fixed seed gives the
// same order on every call with the same n, so kvTree and std::set receive identical insertion
// sequences.
std::vector<int> shuffledKeys(int n) {
  std::vector<int> keys(n);
  for (int i = 0; i < n; ++i) keys[i] = i;
  std::shuffle(keys.begin(), keys.end(), std::mt19937(42));
  return keys;
}

void BM_KvTreeInsert(benchmark::State& state) {
  const std::vector<int> keys = shuffledKeys(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    kvTree* tree = nullptr;
    kvTreeCreate(&tree, compareInts);
    // Items are addresses of elements in keys, so the vector must outlive the tree and must not be
    // resized. The loop variable has to be a reference: the address of a by-value copy would not
    // outlast its pass.
    for (const int& k : keys) kvTreeInsert(tree, const_cast<int*>(&k));
    // Teardown is timed here, as it is for the std::set that goes out of scope at the end of each
    // pass. The items belong to keys, so the tree must not free them.
    kvTreeDestroy(&tree);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_KvTreeInsert)->Arg(1000)->Arg(100000);

void BM_StdSetInsert(benchmark::State& state) {
  const std::vector<int> keys = shuffledKeys(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    std::set<int> s;
    for (int k : keys) s.insert(k);
    benchmark::DoNotOptimize(s);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_StdSetInsert)->Arg(1000)->Arg(100000);

void BM_KvTreeFind(benchmark::State& state) {
  const std::vector<int> keys = shuffledKeys(static_cast<int>(state.range(0)));
  kvTree* tree = nullptr;
  kvTreeCreate(&tree, compareInts);
  // The tree is built before the timed loop, so only lookups are measured.
  for (const int& k : keys) kvTreeInsert(tree, const_cast<int*>(&k));
  for (auto _ : state) {
    // Lookups follow the shuffled insertion order and every key is present, so this times hits
    // only.
    for (const int& k : keys) {
      void* item = nullptr;
      kvTreeFind(tree, &k, &item);
      benchmark::DoNotOptimize(item);
    }
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
  kvTreeDestroy(&tree);
}
BENCHMARK(BM_KvTreeFind)->Arg(1000)->Arg(100000);

void BM_KvTreeOrderedLoop(benchmark::State& state) {
  const std::vector<int> keys = shuffledKeys(static_cast<int>(state.range(0)));
  kvTree* tree = nullptr;
  kvTreeCreate(&tree, compareInts);
  for (const int& k : keys) kvTreeInsert(tree, const_cast<int*>(&k));
  for (auto _ : state) {
    void* item = nullptr;
    // The current item doubles as the key for the next step, and the walk stops once item comes
    // back null.
    for (kvTreeFirst(tree, &item); item; kvTreeNext(tree, item, &item))
      benchmark::DoNotOptimize(item);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
  kvTreeDestroy(&tree);
}
BENCHMARK(BM_KvTreeOrderedLoop)->Arg(100000);

// Allocates a batch of blocks of the given size, then frees them in allocation order.
template <void* (*Alloc)(size_t), void (*Free)(void*)>
void allocFree(benchmark::State& state) {
  const size_t size = static_cast<size_t>(state.range(0));
  // Allocated once, outside the timed loop, so the vector's own storage does not count towards
  // either allocator.
  std::vector<void*> blocks(4096);
  for (auto _ : state) {
    for (void*& p : blocks) p = Alloc(size);
    benchmark::ClobberMemory();
    for (void* p : blocks) Free(p);
  }
  // One item is an allocate and free pair, so 10 passes report 40960 items.
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(blocks.size()));
}

// These wrappers have the exact signatures the template parameters take, which fixes the allocator
// at compile time for heap and pool alike.
void* heapMalloc(size_t n) {
  return std::malloc(n);
}
void heapFree(void* p) {
  std::free(p);
}

void BM_PoolAllocFree(benchmark::State& state) {
  allocFree<vekMalloc, vekFree>(state);
}
void BM_HeapAllocFree(benchmark::State& state) {
  allocFree<heapMalloc, heapFree>(state);
}
BENCHMARK(BM_PoolAllocFree)->Arg(16)->Arg(64)->Arg(128);
BENCHMARK(BM_HeapAllocFree)->Arg(16)->Arg(64)->Arg(128);

// Several threads at once, each with its own batch of 4096 blocks: the pool's threads meet
// only when a batch of blocks moves between a thread's cache and the pages.
void BM_PoolAllocFreeThreads(benchmark::State& state) {
  allocFree<vekMalloc, vekFree>(state);
}
void BM_HeapAllocFreeThreads(benchmark::State& state) {
  allocFree<heapMalloc, heapFree>(state);
}
// The single-thread run is the baseline for four threads, which together hold up to 16384 blocks.
BENCHMARK(BM_PoolAllocFreeThreads)->Arg(32)->Threads(1)->Threads(4);
BENCHMARK(BM_HeapAllocFreeThreads)->Arg(32)->Threads(1)->Threads(4);

// A few blocks alive at a time, as a parser's short-lived texts: every operation stays within
// the thread's own free blocks.
template <void* (*Alloc)(size_t), void (*Free)(void*)>
void shortLived(benchmark::State& state) {
  void* blocks[8];
  for (auto _ : state) {
    for (void*& p : blocks) p = Alloc(24);
    benchmark::ClobberMemory();
    for (void* p : blocks) Free(p);
  }
  // The 8 is the length of blocks, so the two must change together.
  state.SetItemsProcessed(state.iterations() * 8);
}
void BM_PoolShortLivedThreads(benchmark::State& state) { shortLived<vekMalloc, vekFree>(state); }
void BM_HeapShortLivedThreads(benchmark::State& state) { shortLived<heapMalloc, heapFree>(state); }
BENCHMARK(BM_PoolShortLivedThreads)->Threads(1)->Threads(4);
BENCHMARK(BM_HeapShortLivedThreads)->Threads(1)->Threads(4);

}  // namespace
