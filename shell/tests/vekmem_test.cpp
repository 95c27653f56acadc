/*
 * Checks a small-block pool allocator through its public calls and through the internal page
 * queries, which tell pool blocks from heap blocks and count a page's blocks in use. Requests of 1
 * to 128 bytes are served from 4096-byte pages split into equal blocks, and other sizes go to the
 * general heap. The tests follow pages from fresh to full to empty and reused, then cover
 * reallocation, threads, a replaceable external manager, operator new and delete, and releasing
 * chunks. The pool is shared by the whole process, so tests that depend on page state must first
 * bring it about themselves.
 */
#include "shell/vekmem.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "vekmem_internal.h"

namespace {

uintptr_t addr(const void* p) {
  return reinterpret_cast<uintptr_t>(p);
}

// blockSize is the answer expected from vekMemPageBlockSize, not the size requested.
struct SizeCase {
  size_t size;
  int blockSize;  // -1: the general heap
};

// Requests round up to the next multiple of 8: 9 gives 16, 20 gives 24 and 121 gives 128. Size 0
// is not rounded up to the smallest class but goes to the heap.
TEST(VekMem, SizesUpTo128ComeFromPagesLargerAndZeroFromTheHeap) {
  const SizeCase cases[] = {{1, 8},     {8, 8},     {9, 16},   {20, 24}, {64, 64},  {120, 120},
                            {121, 128}, {128, 128}, {129, -1}, {0, -1},  {5000, -1}};
  for (const SizeCase& c : cases) {
    void* p = vekMalloc(c.size);
    ASSERT_NE(p, nullptr) << c.size;
    EXPECT_EQ(vekMemPageBlockSize(p), c.blockSize) << c.size;
    if (c.blockSize > 0) {
      EXPECT_EQ(addr(vekMemPageOf(p)) % 4096, 0u);
      // 4032 is the page less its 64-byte header. The division rounds down: 128-byte blocks fit 31
      // times and leave 64 bytes unused.
      EXPECT_EQ(vekMemPageBlockCount(p), 4032 / c.blockSize) << c.size;
    }
    std::memset(p, 0x5a, c.size);
    vekFree(p);
  }
  vekFree(nullptr);
}

TEST(VekMem, BlocksMeetTheDefaultNewAlignment) {
  std::vector<void*> blocks;
  blocks.reserve(1024);
  for (size_t size = 1; size <= 128; ++size) {
    for (int i = 0; i < 5; ++i) blocks.push_back(vekMalloc(size));
  }
  for (size_t i = 0; i < blocks.size(); ++i) {
    const size_t size = i / 5 + 1;
    // Blocks whose rounded size is a multiple of 16 must be 16-byte aligned, the others only 8.
    // Size 9 rounds to 16, two units of 8, so 16; size 17 rounds to 24, three units, so 8.
    const size_t want = size > 8 && ((size + 7) / 8) % 2 == 0 ? 16 : 8;
    EXPECT_EQ(addr(blocks[i]) % want, 0u) << "size " << size;
  }
  for (void* p : blocks) vekFree(p);
}

TEST(VekMem, HeapBlocksFreedThroughThePoolGoToTheHeap) {
  // The sanitizer build reports a heap block pushed onto a pool list or freed twice.
  for (size_t size : {1u, 16u, 128u, 129u, 4096u, 1u << 20}) {
    void* p = std::malloc(size);
    ASSERT_NE(p, nullptr);
    vekFree(p);
  }
  void* aligned = nullptr;
  // This block starts on a page boundary, just as a pool page does, so alignment alone must not
  // make vekFree take it for pool memory.
  ASSERT_EQ(posix_memalign(&aligned, 4096, 256), 0);
  std::memset(aligned, 0, 256);
  vekFree(aligned);
}

// Allocates blocks of one size until one opens a fresh page (its in-use count is 1, so the
// class ring was empty), then fills that page. `others` keeps the blocks taken on the way. The
// thread's own free blocks go back to their pages first, so that every block comes from the
// class ring.
std::vector<void*> fillFreshPage(size_t size, std::vector<void*>& others) {
  std::vector<void*> page;
  // Room for more than the 504 blocks of the smallest class, so push_back never grows the vector.
  // Growing would go through operator new and could take pool blocks in the middle of the count.
  page.reserve(600);
  vekMemFlushCache();
  for (;;) {
    void* p = vekMalloc(size);
    if (vekMemPageInUse(p) == 1) {
      page.push_back(p);
      break;
    }
    others.push_back(p);
  }
  // One block of the page is already taken, so n - 1 more fill it. Callers rely on all of them
  // coming from that same page.
  const int n = vekMemPageBlockCount(page[0]);
  for (int i = 1; i < n; ++i) page.push_back(vekMalloc(size));
  return page;
}

TEST(VekMem, EmptiedPageIsReusedWithItsFreeList) {
  std::vector<void*> others;
  // Reserved up front for the same reason as in fillFreshPage: the vector must not allocate while
  // pages are being counted.
  others.reserve(100000);
  std::vector<void*> blocks = fillFreshPage(128, others);
  const void* page = vekMemPageOf(blocks[0]);
  ASSERT_EQ(static_cast<int>(blocks.size()), 31);
  for (void* p : blocks) ASSERT_EQ(vekMemPageOf(p), page);
  EXPECT_EQ(vekMemPageInUse(blocks[0]), 31);
  // The page's blocks follow its header back to back.
  std::vector<uintptr_t> at;
  at.reserve(blocks.size());
  for (void* p : blocks) at.push_back(addr(p) - addr(page));
  std::sort(at.begin(), at.end());
  // Offsets run 64, 192 and so on up to 3904, and the last block ends at 4032.
  for (size_t i = 0; i < at.size(); ++i) EXPECT_EQ(at[i], 64 + 128 * i);

  // The order matters: the free list is last in, first out, so blocks.back() becomes its head.
  for (void* p : blocks) vekFree(p);
  EXPECT_EQ(vekMemPageInUse(page), 0);  // the header stays readable on the empty-page list

  // The class ring is empty again, so the next request takes the emptied page and its
  // free-list head, the block freed last.
  void* again = vekMalloc(125);
  EXPECT_EQ(again, blocks.back());
  EXPECT_EQ(vekMemPageInUse(again), 1);
  vekFree(again);
  for (void* p : others) vekFree(p);
}

TEST(VekMem, EmptiedPageCanServeAnotherClass) {
  std::vector<void*> others;
  others.reserve(100000);
  std::vector<void*> blocks = fillFreshPage(128, others);
  const void* page = vekMemPageOf(blocks[0]);
  for (void* p : blocks) vekFree(p);
  vekMemFlushCache();

  // Drain the 8-byte class: the first fresh page it needs is the emptied one, re-classed,
  // handing out its first block.
  std::vector<void*> small;
  // The 8-byte class may have partly used pages from earlier tests, so many blocks can be taken
  // before a fresh page is opened. All are kept, because freeing one would let it be handed out
  // again.
  small.reserve(100000);
  void* fresh = nullptr;
  for (;;) {
    void* p = vekMalloc(8);
    small.push_back(p);
    if (vekMemPageInUse(p) == 1) {
      fresh = p;
      break;
    }
  }
  EXPECT_EQ(vekMemPageOf(fresh), page);
  EXPECT_EQ(addr(fresh), addr(page) + 64);
  EXPECT_EQ(vekMemPageBlockSize(fresh), 8);
  // The new class splits the page anew: 4032 / 8 = 504 blocks, and the second one starts at 64 + 8
  // = 72.
  EXPECT_EQ(vekMemPageBlockCount(fresh), 504);
  void* second = vekMalloc(8);
  EXPECT_EQ(addr(second), addr(page) + 72);
  vekFree(second);
  for (void* p : small) vekFree(p);
  for (void* p : others) vekFree(p);
}

TEST(VekMem, ReallocKeepsABlockThatFitsAndMovesOneThatDoesNot) {
  auto* p = static_cast<char*>(vekMalloc(20));
  // 19 characters and the terminator make exactly 20 bytes, so the string comparisons below also
  // prove that the terminator was copied.
  std::memcpy(p, "0123456789abcdefghi", 20);
  // A request for 20 bytes received a 24-byte block, so growing to 24 stays in place, while 25
  // needs the 32-byte class and must move.
  EXPECT_EQ(vekRealloc(p, 24), p);
  auto* q = static_cast<char*>(vekRealloc(p, 25));
  ASSERT_NE(q, nullptr);
  EXPECT_NE(q, p);
  EXPECT_STREQ(q, "0123456789abcdefghi");
  EXPECT_EQ(vekMemPageBlockSize(q), 32);
  auto* big = static_cast<char*>(vekRealloc(q, 1000));  // pool to heap
  EXPECT_STREQ(big, "0123456789abcdefghi");
  EXPECT_EQ(vekMemPageOf(big), nullptr);
  big = static_cast<char*>(vekRealloc(big, 5000));  // heap to heap
  EXPECT_STREQ(big, "0123456789abcdefghi");
  auto* back = static_cast<char*>(vekRealloc(big, 40));  // heap back to the pool
  EXPECT_EQ(vekMemPageBlockSize(back), 40);
  EXPECT_EQ(std::memcmp(back, "0123456789abcdefghi", 20), 0);
  // Size 0 frees the block and returns null, so here null is not a failure and back must not be
  // used or freed again.
  EXPECT_EQ(vekRealloc(back, 0), nullptr);  // frees the pool block

  // A heap block smaller than the new pool size is copied only as far as it goes.
  void* zero = vekMalloc(0);
  void* grown = vekRealloc(zero, 100);
  EXPECT_EQ(vekMemPageBlockSize(grown), 104);
  vekFree(grown);
  EXPECT_EQ(vekRealloc(vekMalloc(300), 0), nullptr);

  void* fromNull = vekRealloc(nullptr, 10);
  EXPECT_EQ(vekMemPageBlockSize(fromNull), 16);
  vekFree(fromNull);
}

TEST(VekMem, CallocZeroFillsAndRefusesOverflow) {
  // Dirty a block and give it back, so the zeroed request reuses dirty memory.
  void* dirty = vekMalloc(48);
  std::memset(dirty, 0xff, 48);
  vekFree(dirty);
  // The first case, 6 x 8 = 48, asks for the size just dirtied. The second is the largest pool
  // size, and 300 x 7 = 2100 comes from the heap.
  for (auto [count, size] : {std::pair<size_t, size_t>{6, 8}, {1, 128}, {300, 7}}) {
    auto* p = static_cast<unsigned char*>(vekCalloc(count, size));
    ASSERT_NE(p, nullptr);
    for (size_t i = 0; i < count * size; ++i) ASSERT_EQ(p[i], 0) << count << "x" << size;
    vekFree(p);
  }
  // In 64-bit arithmetic these products wrap to 0, 1 and 2. Without an overflow check each would
  // succeed with a block far smaller than the caller believes.
  EXPECT_EQ(vekCalloc(SIZE_MAX / 2 + 1, 2), nullptr);
  EXPECT_EQ(vekCalloc(SIZE_MAX, SIZE_MAX), nullptr);
  EXPECT_EQ(vekCalloc(3, SIZE_MAX / 3 + 1), nullptr);
}

TEST(VekMem, StrdupAndStrndup) {
  EXPECT_EQ(vekStrdup(nullptr), nullptr);
  char* d = vekStrdup("kvTree");
  EXPECT_STREQ(d, "kvTree");
  vekFree(d);
  char* e = vekStrdup("");
  EXPECT_STREQ(e, "");
  vekFree(e);

  // Unlike vekStrdup, which copies an empty string, vekStrndup returns null for empty text or a
  // zero limit. Callers can't take null to mean only that memory ran out.
  struct {
    const char* text;
    size_t n;
    const char* want;  // null: no copy
  } cases[] = {{nullptr, 4, nullptr},         {"", 4, nullptr},   {"abc", 0, nullptr},
               {"abcdefghij", 4, "abcd"},     {"abc", 10, "abc"}, {"abcd", 4, "abcd"},
               {"abcdefghij", 9, "abcdefghi"}};
  for (const auto& c : cases) {
    char* s = vekStrndup(c.text, c.n);
    if (!c.want) {
      EXPECT_EQ(s, nullptr) << (c.text ? c.text : "(null)") << " " << c.n;
    } else {
      ASSERT_NE(s, nullptr);
      EXPECT_STREQ(s, c.want);
      EXPECT_EQ(std::strlen(s), std::strlen(c.want));
    }
    vekFree(s);
  }
}

TEST(VekMem, ThreadsAllocateAndFreeConcurrently) {
  constexpr int kThreads = 8;
  constexpr int kOps = 20000;
  // Each thread writes only its own element of handOver and faults, and the main thread reads them
  // after the joins, so neither needs a lock.
  std::vector<std::vector<unsigned char*>> handOver(kThreads);
  std::vector<int> faults(kThreads, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t, &handOver, &faults] {
      std::mt19937 rng(1234u + t);
      std::vector<std::pair<unsigned char*, size_t>> live;
      live.reserve(64);
      for (int op = 0; op < kOps; ++op) {
        // An empty list forces an allocation and a full one (64) forces a free; in between it is a
        // coin toss. Sizes 1 to 200 mix pool and heap blocks.
        if (live.size() < 64 && (live.empty() || rng() % 2)) {
          const size_t size = 1 + rng() % 200;
          auto* p = static_cast<unsigned char*>(vekMalloc(size));
          std::memset(p, t + 1, size);
          live.emplace_back(p, size);
        } else {
          const size_t i = rng() % live.size();
          auto [p, size] = live[i];
          // Each thread fills with its own value, t + 1. Any other byte means the block was handed
          // out twice or overwritten while still live.
          for (size_t k = 0; k < size; ++k) faults[t] += p[k] != t + 1;
          vekFree(p);
          // The last entry fills the gap, so removal doesn't shift the list.
          live[i] = live.back();
          live.pop_back();
        }
      }
      for (auto [p, size] : live) handOver[t].push_back(p);
    });
  }
  for (auto& th : threads) th.join();
  for (int t = 0; t < kThreads; ++t) {
    EXPECT_EQ(faults[t], 0) << "thread " << t;
    for (unsigned char* p : handOver[t]) vekFree(p);  // freed by another thread
  }
}

TEST(VekMem, OpenMpWorkersAllocateAndFreeEachOthersBlocks) {
  constexpr int kBlocks = 20000;
  std::vector<unsigned char*> blocks(kBlocks);
  int bad = 0;
#pragma omp parallel for num_threads(6)
  for (int i = 0; i < kBlocks; ++i) {
    const size_t size = 1 + i % 160;
    blocks[i] = static_cast<unsigned char*>(vekMalloc(size));
    std::memset(blocks[i], i & 0xff, size);
  }
  // Freed in another order, so mostly by another thread than the one that allocated.
#pragma omp parallel for num_threads(6) reduction(+ : bad)
  for (int k = 0; k < kBlocks; ++k) {
    // 7919 shares no factor with 20000, so the products visit every index exactly once: 0, 7919,
    // 15838, 3757 and so on. A multiplier with a common factor would free some blocks twice and
    // miss others.
    const int i = static_cast<int>((static_cast<long>(k) * 7919) % kBlocks);
    const size_t size = 1 + i % 160;
    for (size_t b = 0; b < size; ++b) bad += blocks[i][b] != (i & 0xff);
    vekFree(blocks[i]);
  }
  EXPECT_EQ(bad, 0);
}

// Counting external manager that forwards to the heap.
struct HookCounts {
  int malloc = 0, calloc = 0, realloc = 0, free = 0;
} gHooks;
void* hookMalloc(size_t n) {
  return ++gHooks.malloc, std::malloc(n);
}
void* hookCalloc(size_t c, size_t n) {
  return ++gHooks.calloc, std::calloc(c, n);
}
void* hookRealloc(void* p, size_t n) {
  return ++gHooks.realloc, std::realloc(p, n);
}
void hookFree(void* p) {
  ++gHooks.free, std::free(p);
}
// The three null hooks play a manager that has run out of memory.
void* nullMalloc(size_t) {
  return nullptr;
}
void* nullCalloc(size_t, size_t) {
  return nullptr;
}
void* nullRealloc(void*, size_t) {
  return nullptr;
}

TEST(VekMem, ExternalManagerTakesOverAllFourOperations) {
  void* before = vekMalloc(32);  // a pool block from before the manager came
  gHooks = {};
  vekMemHooks(hookMalloc, hookCalloc, hookRealloc, hookFree);
  void* a = vekMalloc(16);
  void* b = vekCalloc(4, 4);
  // a is given up here and only c is valid afterwards. The manager therefore sees two frees, c and
  // b, while the older pool block adds none.
  void* c = vekRealloc(a, 500);
  vekFree(c);
  vekFree(b);
  vekFree(before);  // recognised as a pool block, not handed to the manager
  // The counts are copied and the manager removed before any check, since gtest may allocate
  // through operator new and move the counters.
  const HookCounts seen = gHooks;
  vekMemHooks(nullptr, nullptr, nullptr, nullptr);
  EXPECT_EQ(seen.malloc, 1);
  EXPECT_EQ(seen.calloc, 1);
  EXPECT_EQ(seen.realloc, 1);
  EXPECT_EQ(seen.free, 2);

  void* pool = vekMalloc(16);
  EXPECT_EQ(vekMemPageBlockSize(pool), 16);
  vekFree(pool);
}

TEST(VekMem, IncompleteManagerIsRefusedWithAReport) {
  testing::internal::CaptureStderr();
  // Four nulls remove the manager, but a mix of null and set functions is refused as a whole. No
  // single hook may be taken over, as the pool block below shows.
  vekMemHooks(hookMalloc, nullptr, hookRealloc, hookFree);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("Returned on Assertion Failure:"), std::string::npos);
  void* p = vekMalloc(16);
  EXPECT_EQ(vekMemPageBlockSize(p), 16);
  vekFree(p);
}

TEST(VekMem, MissingManagerLibraryLeavesThePoolInUse) {
  vekMemInit();  // already ran from the static initialiser; again is harmless
  void* p = vekMalloc(64);
  EXPECT_EQ(vekMemPageBlockSize(p), 64);
  vekFree(p);
}

TEST(VekMem, OperatorNewThrowsBadAllocationWhenMemoryRunsOut) {
  const char* what = nullptr;
  // Starts non-null on purpose, so that null at the end can only come from the nothrow operator
  // new.
  void* nothrow = &what;
  // A free function is given as well, because an incomplete set would be refused and the pool
  // would satisfy the request.
  vekMemHooks(nullMalloc, nullCalloc, nullRealloc, hookFree);
  try {
    void* p = ::operator new(64);
    ::operator delete(p);
  } catch (const std::bad_alloc& e) {
    // The pointer is read after the handler has ended, so the text must outlive the exception
    // object.
    what = e.what();
  }
  nothrow = ::operator new(64, std::nothrow);
  // The hooks must go before the checks: a failing check builds a message, and that allocation
  // would throw as well.
  vekMemHooks(nullptr, nullptr, nullptr, nullptr);
  EXPECT_STREQ(what, "bad allocation");
  EXPECT_EQ(nothrow, nullptr);
}

// The alignment rounds sizeof up to 64 here and to 4096 for the page type, so array elements stay
// aligned too.
struct alignas(64) Aligned64 {
  char c[40];
};
struct alignas(4096) AlignedPage {
  char c[100];
};
struct alignas(16) Aligned16 {
  long double v;
  char tag;
};

TEST(VekMem, AllFormsOfNewAndDeletePair) {
  // Every size the pool serves comes 16-byte aligned, as operator new promises.
  for (size_t size = 1; size <= 128; ++size) {
    void* p = ::operator new(size);
    EXPECT_EQ(addr(p) % 16, 0u) << size;
    EXPECT_GE(vekMemPageBlockSize(p), static_cast<int>(size)) << size;
    ::operator delete(p);
  }
  auto* one = new int(7);
  // An int needs 4 bytes, for which vekMalloc would give an 8-byte block; operator new moves it up
  // to 16 to keep its alignment.
  EXPECT_EQ(vekMemPageBlockSize(one), 16);
  delete one;
  auto* arr = new int[10]();
  delete[] arr;
  auto* nt = new (std::nothrow) double(1.5);
  delete nt;
  void* zero1 = ::operator new(0);
  void* zero2 = ::operator new(0);
  // C++ requires a non-null pointer from a zero-size new, and two live ones must differ.
  EXPECT_NE(zero1, nullptr);
  EXPECT_NE(zero1, zero2);
  ::operator delete(zero1);
  ::operator delete (zero2, size_t{0});
  void* sized = ::operator new[](100);
  ::operator delete[](sized, 100);

  auto* a64 = new Aligned64;
  EXPECT_EQ(addr(a64) % 64, 0u);
  delete a64;
  auto* page = new AlignedPage[3];
  EXPECT_EQ(addr(page) % 4096, 0u);
  page[2].c[99] = 1;
  delete[] page;
  auto* a64nt = new (std::nothrow) Aligned64;
  // A delete-expression never picks the nothrow form of operator delete, so it is called by name
  // below. That skips no destructor work, as the type has none.
  ASSERT_NE(a64nt, nullptr);
  ::operator delete (a64nt, std::align_val_t{64}, std::nothrow);
  void* sizedAligned = ::operator new (200, std::align_val_t{128});
  EXPECT_EQ(addr(sizedAligned) % 128, 0u);
  ::operator delete (sizedAligned, 200, std::align_val_t{128});

  // 16-byte aligned types of 32 bytes come from the pool and must be aligned there.
  std::vector<Aligned16*> sixteen;
  for (int i = 0; i < 50; ++i) {
    sixteen.push_back(new Aligned16{1.0L * i, 'x'});
    EXPECT_EQ(addr(sixteen.back()) % 16, 0u);
  }
  for (Aligned16* p : sixteen) delete p;
}

TEST(VekMem, ExitReleaseKeepsChunksThatHoldLiveBlocks) {
  // Runs in a child because it releases the pool's chunks and ends the process. 150000 blocks of
  // 120 bytes, 33 to a page, fill over 4500 pages. Once they are freed, some chunks must go, while
  // the one holding the live block stays. Codes 2 and 3 tell a wrong chunk count from a damaged
  // block. Afterwards the pool must still serve every class, and std::exit also runs the exit
  // handlers on that state.
  EXPECT_EXIT(
      {
        auto* live = static_cast<char*>(vekMalloc(24));
        std::strcpy(live, "still here");
        std::vector<void*> idle;
        idle.reserve(200000);
        for (int i = 0; i < 150000; ++i) idle.push_back(vekMalloc(120));
        for (void* p : idle) vekFree(p);
        const int before = vekMemChunkCount();
        vekMemReleaseChunks();
        const int after = vekMemChunkCount();
        if (!(after >= 1 && after < before)) std::_Exit(2);
        if (std::strcmp(live, "still here") != 0) std::_Exit(3);
        vekFree(live);
        for (int i = 0; i < 1000; ++i) idle[i] = vekMalloc(1 + i % 128);
        for (int i = 0; i < 1000; ++i) vekFree(idle[i]);
        std::exit(0);
      },
      testing::ExitedWithCode(0), "");
}

#if defined(__SANITIZE_ADDRESS__)
TEST(VekMemSanitizer, UseAfterFreeOfAPoolBlockIsReported) {
  // The volatile pointer keeps the compiler from dropping a store that nothing reads.
  EXPECT_DEATH(
      {
        auto* p = static_cast<volatile char*>(vekMalloc(40));
        p[0] = 1;
        vekFree(const_cast<char*>(p));
        p[8] = 2;
      },
      "use-after-poison");
}

TEST(VekMemSanitizer, OverflowPastTheRequestedSizeIsReported) {
  // 20 bytes get a 24-byte block, so byte 20 is still inside the block but past the request. It is
  // reported only if the spare bytes at the end are poisoned too.
  EXPECT_DEATH(
      {
        auto* p = static_cast<volatile char*>(vekMalloc(20));
        p[20] = 1;
      },
      "AddressSanitizer");
}

TEST(VekMemSanitizer, DoubleFreeOfAPoolBlockIsReported) {
  // The block belongs to the pool and not to the sanitizer's heap, so the second free is expected
  // to show as a poisoned access rather than as a heap double free.
  EXPECT_DEATH(
      {
        void* p = vekMalloc(16);
        vekFree(p);
        vekFree(p);
      },
      "use-after-poison");
}
#endif

}  // namespace
