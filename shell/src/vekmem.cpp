// Memory pool: size classes of 8..128 bytes served from 4 KiB pages carved out of 2 MiB
// chunks mapped from the system; everything else goes to the general heap. Global operator new and delete use it.
// Each thread keeps a few free blocks of every class of its own and takes or gives back blocks
// in batches, so that the common allocation and release take no lock.
#include "shell/vekmem.h"

#include <malloc.h>
#include <pthread.h>
#include <sched.h>
#include <sys/mman.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <mutex>
#include <new>

#include "shell/vekerror.h"
#include "vekmem_internal.h"

// g++ defines __SANITIZE_ADDRESS__ under AddressSanitizer; clang answers __has_feature.
#if defined(__SANITIZE_ADDRESS__)
#define VEK_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VEK_ASAN 1
#endif
#endif

#if defined(VEK_ASAN)
#include <sanitizer/asan_interface.h>
#include <sanitizer/lsan_interface.h>
// Reads page headers of blocks that may belong to the general heap.
#define VEK_NO_ASAN __attribute__((no_sanitize_address, noinline))
#define VEK_POISON(p, n) ASAN_POISON_MEMORY_REGION((p), (n))
#define VEK_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION((p), (n))
// The chunks are no heap blocks: the leak check is told to read them for the pointers they hold.
#define VEK_ROOT(p, n) __lsan_register_root_region((p), (n))
#define VEK_UNROOT(p, n) __lsan_unregister_root_region((p), (n))
#else
#define VEK_NO_ASAN
#define VEK_POISON(p, n) ((void)(p), (void)(n))
#define VEK_UNPOISON(p, n) ((void)(p), (void)(n))
#define VEK_ROOT(p, n) ((void)(p), (void)(n))
#define VEK_UNROOT(p, n) ((void)(p), (void)(n))
#endif

namespace {

constexpr size_t kMaxPoolSize = 128;
constexpr int kClasses = 16;
constexpr uintptr_t kPageSize = 4096;
// A chunk is a mapping of its own, aligned to its size so that the system can back it with one
// huge page; its first page holds the chunk link, the others are pool pages.
constexpr size_t kChunkSize = size_t{2} << 20;
constexpr int kPagesPerChunk = static_cast<int>(kChunkSize / kPageSize) - 1;
// Chunks mapped before the huge-page hint is given: a small run keeps to the 4 KiB pages it
// touches, a large one takes a fault per 2 MiB instead of one per page.
constexpr int kSmallPageChunks = 4;
constexpr uint32_t kMagic = 0x74d3a651;
constexpr uint32_t kUnusedClass = 0xffff;
// Blocks start 64 bytes into the page so that every block of a class whose size is a
// multiple of 16 meets the 16-byte alignment that operator new promises.
constexpr size_t kFirstBlock = 64;
constexpr size_t kBlockBytes = kPageSize - kFirstBlock;

struct PoolPage {
  int32_t inUse;
  void* freeList;  // each free block holds the next free block in its first word
  PoolPage* next;  // class ring, or the empty-page list
  PoolPage* prev;
  PoolPage* self;
  uint32_t magic;
  uint32_t cls;
  uint32_t nBlocks;
};
static_assert(sizeof(PoolPage) == 56);
static_assert(sizeof(PoolPage) <= kFirstBlock);

// All state is constant-initialised: operator new runs before dynamic initialisation.
// The pages' lock. It is held for one batch of block moves at most, so a waiting thread spins
// (and yields after a while) instead of sleeping.
class PoolLock {
 public:
  void lock() noexcept {
    int spins = 0;
    while (held_.exchange(true, std::memory_order_acquire)) {
      while (held_.load(std::memory_order_relaxed)) {
        if (++spins < 100) {
#if defined(__x86_64__) || defined(__i386__)
          __builtin_ia32_pause();
#endif
        } else {
          sched_yield();
        }
      }
    }
  }
  void unlock() noexcept { held_.store(false, std::memory_order_release); }

 private:
  std::atomic<bool> held_{false};
};
constinit PoolLock gLock;
constinit PoolPage gRing[kClasses] = {};  // ring sentinels; null links until first used
constinit PoolPage* gEmptyPages = nullptr;
constinit void* gChunks = nullptr;      // chunk list, linked through each chunk's first word
constinit char* gChunkPages = nullptr;  // first page of the current chunk
constinit int gPagesTaken = kPagesPerChunk;
constinit int gChunksMapped = 0;
constinit bool gReleaseRegistered = false;

constinit std::atomic<bool> gHooked{false};
constinit std::atomic<VekMallocFn> gHookMalloc{nullptr};
constinit std::atomic<VekCallocFn> gHookCalloc{nullptr};
constinit std::atomic<VekReallocFn> gHookRealloc{nullptr};
constinit std::atomic<VekFreeFn> gHookFree{nullptr};

inline bool hooked() {
  return gHooked.load(std::memory_order_acquire);
}

// Free blocks a thread keeps per class, and how many go to or come from the pages at a time.
constexpr int kCacheLimit = 128;
constexpr int kCacheBatch = 64;

enum CacheState : uint8_t { kCacheUnused, kCacheLive, kCacheGone };

// A thread's free blocks, per class a list linked through each block's first word, the block
// put in last first. A thread that ends gives its blocks back; from then on (and where the
// thread-exit hook could not be set up) the thread takes and gives back blocks directly.
struct ThreadCache {
  void* head[kClasses];
  int32_t count[kClasses];
  CacheState state;
};
constinit thread_local ThreadCache tCache = {};

// Full batches between threads: a thread gives one back whole when its cache overflows and
// takes one whole when its cache runs dry, before it goes to the pages. Each is a list of
// kCacheBatch blocks. Guarded by the lock.
constexpr int kDepotBatches = 128;
struct Depot {
  void* batch[kDepotBatches];
  int count;
};
constinit Depot gDepot[kClasses] = {};
constinit pthread_key_t gCacheKey = 0;
constinit pthread_once_t gCacheKeyOnce = PTHREAD_ONCE_INIT;
constinit bool gCacheKeyMade = false;

inline PoolPage* pageOf(const void* p) {
  return reinterpret_cast<PoolPage*>(reinterpret_cast<uintptr_t>(p) & ~(kPageSize - 1));
}

inline size_t blockSize(uint32_t cls) {
  return (static_cast<size_t>(cls) + 1) * 8;
}

inline char* blockAt(PoolPage* page, size_t index) {
  return reinterpret_cast<char*>(page) + kFirstBlock + index * blockSize(page->cls);
}

// A block belongs to the pool when its page carries its own address and the magic number.
VEK_NO_ASAN bool isPoolBlock(const void* p) {
  const PoolPage* page = pageOf(p);
  return page->self == page && page->magic == kMagic;
}

// Free blocks stay poisoned under AddressSanitizer; the links are touched through these.
inline void* nextFree(void* block) {
  VEK_UNPOISON(block, sizeof(void*));
  void* next = *static_cast<void**>(block);
  VEK_POISON(block, sizeof(void*));
  return next;
}

inline void setNextFree(void* block, void* next) {
  VEK_UNPOISON(block, sizeof(void*));
  *static_cast<void**>(block) = next;
  VEK_POISON(block, sizeof(void*));
}

PoolPage* ringFirst(int cls) {
  PoolPage* head = &gRing[cls];
  return (head->next && head->next != head) ? head->next : nullptr;
}

void ringPushFront(int cls, PoolPage* page) {
  PoolPage* head = &gRing[cls];
  if (!head->next) head->next = head->prev = head;
  page->next = head->next;
  page->prev = head;
  head->next->prev = page;
  head->next = page;
}

void ringRemove(PoolPage* page) {
  page->prev->next = page->next;
  page->next->prev = page->prev;
  page->next = page->prev = nullptr;
}

char* firstPageOf(char* chunk) {
  return chunk + kPageSize;
}

}  // namespace

void vekHugePageHint(void* p, size_t bytes) {
#if defined(MADV_HUGEPAGE)
  constexpr uintptr_t kHuge = uintptr_t{2} << 20;
  const uintptr_t begin = reinterpret_cast<uintptr_t>(p);
  const uintptr_t first = (begin + kHuge - 1) & ~(kHuge - 1);
  const uintptr_t last = (begin + bytes) & ~(kHuge - 1);
  if (p && last > first) madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
#else
  (void)p;
  (void)bytes;
#endif
}

namespace {

// A new chunk aligned to its size, or null. The system usually places a mapping of this size
// on such a boundary; otherwise one of twice the size is mapped and trimmed to it.
char* mapChunk() {
  constexpr int kProt = PROT_READ | PROT_WRITE;
  constexpr int kFlags = MAP_PRIVATE | MAP_ANONYMOUS;
  void* p = mmap(nullptr, kChunkSize, kProt, kFlags, -1, 0);
  if (p == MAP_FAILED) return nullptr;
  uintptr_t at = reinterpret_cast<uintptr_t>(p);
  if ((at & (kChunkSize - 1)) != 0) {
    munmap(p, kChunkSize);
    p = mmap(nullptr, 2 * kChunkSize, kProt, kFlags, -1, 0);
    if (p == MAP_FAILED) return nullptr;
    const uintptr_t wide = reinterpret_cast<uintptr_t>(p);
    at = (wide + kChunkSize - 1) & ~(kChunkSize - 1);
    if (at > wide) munmap(p, at - wide);
    if (wide + 2 * kChunkSize > at + kChunkSize)
      munmap(reinterpret_cast<void*>(at + kChunkSize), wide + kChunkSize - at);
  }
  char* chunk = reinterpret_cast<char*>(at);
  if (++gChunksMapped > kSmallPageChunks) vekHugePageHint(chunk, kChunkSize);
  VEK_ROOT(chunk, kChunkSize);
  return chunk;
}

// A page with no class ring membership: the empty-page list first, then the current chunk,
// then a new chunk. Null when the heap refuses a chunk. Called under the lock.
PoolPage* takePage() {
  if (PoolPage* page = gEmptyPages) {
    gEmptyPages = page->next;
    page->next = page->prev = nullptr;
    return page;
  }
  if (gPagesTaken >= kPagesPerChunk) {
    char* chunk = mapChunk();
    if (!chunk) return nullptr;
    VEK_POISON(chunk, kChunkSize);
    VEK_UNPOISON(chunk, sizeof(void*));
    *reinterpret_cast<void**>(chunk) = gChunks;
    gChunks = chunk;
    gChunkPages = firstPageOf(chunk);
    gPagesTaken = 0;
    if (!gReleaseRegistered) {
      gReleaseRegistered = true;
      vekAtExit(vekMemReleaseChunks);
    }
  }
  auto* page = reinterpret_cast<PoolPage*>(gChunkPages + gPagesTaken * kPageSize);
  ++gPagesTaken;
  VEK_UNPOISON(page, kFirstBlock);
  page->inUse = 0;
  page->freeList = nullptr;
  page->next = page->prev = nullptr;
  page->self = page;
  page->magic = kMagic;
  page->cls = kUnusedClass;
  page->nBlocks = 0;
  return page;
}

// Takes the free-list head of a page of the right class; carves the next block lazily when
// the list runs dry, and drops a full page from its ring. Called under the lock.
void* popBlock(PoolPage* page) {
  ++page->inUse;
  void* block = page->freeList;
  page->freeList = nextFree(block);
  if (!page->freeList) {
    if (static_cast<uint32_t>(page->inUse) < page->nBlocks) {
      char* fresh = blockAt(page, static_cast<size_t>(page->inUse));
      setNextFree(fresh, nullptr);
      page->freeList = fresh;
    } else {
      ringRemove(page);
    }
  }
  return block;
}

// One block of a class from the pages (still poisoned); null when no page could be had.
// Called under the lock.
void* pageAlloc(int cls) {
  if (PoolPage* page = ringFirst(cls)) return popBlock(page);
  PoolPage* page = takePage();
  if (!page) return nullptr;
  ringPushFront(cls, page);
  if (page->cls == static_cast<uint32_t>(cls) && page->freeList)
    return popBlock(page);  // a recycled page keeps its free list
  page->cls = static_cast<uint32_t>(cls);
  page->nBlocks = static_cast<uint32_t>(kBlockBytes / blockSize(page->cls));
  page->inUse = 1;
  char* second = blockAt(page, 1);
  setNextFree(second, nullptr);
  page->freeList = second;
  return blockAt(page, 0);
}

// Blocks of a page's uncarved rest at once: when its free list holds only the next uncarved
// block, up to `want` blocks from there on are taken in order without reading their links,
// as as many single takes would. 0 when the list holds other blocks. Called under the lock.
int takeCarved(PoolPage* page, void** got, int want) {
  void* head = page->freeList;
  const uint32_t at = static_cast<uint32_t>(page->inUse);
  if (!head || head != blockAt(page, at) || nextFree(head) != nullptr) return 0;
  const uint32_t rest = page->nBlocks - at;
  const int k = static_cast<int>(std::min(static_cast<uint32_t>(want), rest));
  for (int i = 0; i < k; ++i) got[i] = blockAt(page, at + static_cast<uint32_t>(i));
  page->inUse += k;
  if (static_cast<uint32_t>(page->inUse) < page->nBlocks) {
    char* fresh = blockAt(page, static_cast<size_t>(page->inUse));
    setNextFree(fresh, nullptr);
    page->freeList = fresh;
  } else {
    page->freeList = nullptr;
    ringRemove(page);
  }
  return k;
}

// Gives a block back to its page. Called under the lock.
void pageFree(void* block) {
  PoolPage* page = pageOf(block);
  const bool wasFull = page->freeList == nullptr;
  VEK_UNPOISON(block, sizeof(void*));
  *static_cast<void**>(block) = page->freeList;
  VEK_POISON(block, blockSize(page->cls));
  page->freeList = block;
  --page->inUse;
  if (wasFull) {
    ringPushFront(static_cast<int>(page->cls), page);
  } else if (page->inUse == 0) {
    ringRemove(page);
    page->next = gEmptyPages;
    gEmptyPages = page;
  }
}

// Gives the first n blocks of a cache list back, the block put in first first, so that the
// pages end as if the blocks had been given back one by one without the cache. Returns the
// rest of the list. Called under the lock.
void* giveBack(void* list, int n) {
  void* reversed = nullptr;
  for (int k = 0; k < n && list; ++k) {
    void* next = nextFree(list);
    setNextFree(list, reversed);
    reversed = list;
    list = next;
  }
  while (reversed) {
    void* next = nextFree(reversed);
    pageFree(reversed);
    reversed = next;
  }
  return list;
}

// Gives every block of the calling thread's cache back to the pages, and with `depot` the
// batches between threads too.
void flushCache(ThreadCache& c, bool depot) {
  std::lock_guard<PoolLock> guard(gLock);
  for (int cls = 0; cls < kClasses; ++cls) {
    giveBack(c.head[cls], c.count[cls]);
    c.head[cls] = nullptr;
    c.count[cls] = 0;
    if (!depot) continue;
    Depot& d = gDepot[cls];
    for (int k = 0; k < d.count; ++k) giveBack(d.batch[k], kCacheBatch);
    d.count = 0;
  }
}

void threadEnds(void*) {
  flushCache(tCache, false);
  tCache.state = kCacheGone;
}

void makeCacheKey() { gCacheKeyMade = pthread_key_create(&gCacheKey, threadEnds) == 0; }

// Live when the thread's cache may hold blocks: the thread-exit hook is set up on first use.
bool cacheLive(ThreadCache& c) {
  if (c.state == kCacheUnused) {
    c.state = kCacheGone;
    if (pthread_once(&gCacheKeyOnce, makeCacheKey) == 0 && gCacheKeyMade &&
        pthread_setspecific(gCacheKey, &c) == 0)
      c.state = kCacheLive;
  }
  return c.state == kCacheLive;
}

// Null when no page could be had.
void* poolAlloc(size_t size) {
  const int cls = static_cast<int>((size - 1) >> 3);
  ThreadCache& c = tCache;
  void* block = c.head[cls];
  if (block) {
    c.head[cls] = nextFree(block);
    --c.count[cls];
  } else if (cacheLive(c)) {
    // One block for the caller and a batch for the cache: a batch another thread gave back,
    // else blocks taken in page order.
    void* got[kCacheBatch];
    int n = 0;
    {
      std::lock_guard<PoolLock> guard(gLock);
      Depot& d = gDepot[cls];
      if (d.count > 0) {
        block = d.batch[--d.count];
      } else {
        while (n < kCacheBatch) {
          if (PoolPage* page = ringFirst(cls)) {
            if (const int k = takeCarved(page, got + n, kCacheBatch - n)) {
              n += k;
              continue;
            }
          }
          if (!(got[n] = pageAlloc(cls))) break;
          ++n;
        }
      }
    }
    if (block) {
      c.head[cls] = nextFree(block);
      c.count[cls] = kCacheBatch - 1;
      VEK_UNPOISON(block, size);
      return block;
    }
    if (n == 0) return nullptr;
    block = got[0];
    void* list = nullptr;
    for (int k = n - 1; k >= 1; --k) {
      setNextFree(got[k], list);
      list = got[k];
    }
    c.head[cls] = list;
    c.count[cls] = n - 1;
  } else {
    std::lock_guard<PoolLock> guard(gLock);
    block = pageAlloc(cls);
    if (!block) return nullptr;
  }
  VEK_UNPOISON(block, size);
  return block;
}

void poolFree(void* block) {
#if defined(VEK_ASAN)
  // A block freed twice is poisoned already: let the sanitizer report it here.
  (void)*static_cast<volatile char*>(block);
#endif
  ThreadCache& c = tCache;
  if (!cacheLive(c)) {
    std::lock_guard<PoolLock> guard(gLock);
    pageFree(block);
    return;
  }
  const uint32_t cls = pageOf(block)->cls;
  VEK_POISON(block, blockSize(cls));
  setNextFree(block, c.head[cls]);
  c.head[cls] = block;
  if (++c.count[cls] > kCacheLimit) {
    // A batch of the recent blocks goes to the depot whole, or back to the pages when the
    // depot is full.
    void* batch = c.head[cls];
    void* last = batch;
    for (int k = 1; k < kCacheBatch; ++k) last = nextFree(last);
    c.head[cls] = nextFree(last);
    c.count[cls] -= kCacheBatch;
    setNextFree(last, nullptr);
    std::lock_guard<PoolLock> guard(gLock);
    Depot& d = gDepot[cls];
    if (d.count < kDepotBatches) {
      d.batch[d.count++] = batch;
    } else {
      giveBack(batch, kCacheBatch);
    }
  }
}

void* heapAligned(size_t size, std::align_val_t align) {
  size_t a = std::max(static_cast<size_t>(align), sizeof(void*));
  void* p = nullptr;
  if (posix_memalign(&p, a, size ? size : 1) != 0) return nullptr;
  return p;
}

struct VekBadAlloc : std::bad_alloc {
  const char* what() const noexcept override { return "bad allocation"; }
};

// operator new promises __STDCPP_DEFAULT_NEW_ALIGNMENT__ (16) whatever the size, and compilers
// rely on it: pool requests are rounded up to a whole number of 16 bytes, whose classes start
// every block on a 16-byte boundary. A request of 0 bytes still gives a distinct block.
inline size_t newSize(size_t size) {
  if (size == 0) return 16;
  return size <= kMaxPoolSize ? (size + 15) & ~size_t{15} : size;
}

void* newOrThrow(size_t size) {
  void* p = vekMalloc(newSize(size));
  if (!p) throw VekBadAlloc();
  return p;
}

void* newOrNull(size_t size) noexcept { return vekMalloc(newSize(size)); }

void* alignedOrThrow(size_t size, std::align_val_t align) {
  void* p = heapAligned(size, align);
  if (!p) throw VekBadAlloc();
  return p;
}

struct MemInit {
  MemInit() { vekMemInit(); }
};
MemInit gMemInit;

}  // namespace

// Named by the shell's link options so that every program takes this file, and with it the
// global allocation operators below, from the static library.
extern "C" void vekMemLinkAnchor() {}

// Exit-time release. A chunk goes back to the heap only when none of its pages holds a
// block in use: objects destroyed after this still free their blocks safely, and chunks
// that stay are reachable through the chunk list. Pages of released chunks leave the
// empty-page list and the current chunk is dropped, so none of them is handed out again.
void vekMemReleaseChunks() {
  // The calling thread's blocks go back first; from now on it uses no cache.
  flushCache(tCache, true);
  tCache.state = kCacheGone;
  std::lock_guard<PoolLock> guard(gLock);
  void** link = &gChunks;
  while (*link) {
    char* chunk = static_cast<char*>(*link);
    char* first = firstPageOf(chunk);
    const bool current = first == gChunkPages;
    const int taken = current ? gPagesTaken : kPagesPerChunk;
    bool idle = true;
    for (int i = 0; i < taken && idle; ++i) {
      idle = reinterpret_cast<PoolPage*>(first + i * kPageSize)->inUse == 0;
    }
    if (!idle) {
      link = reinterpret_cast<void**>(chunk);
      continue;
    }
    *link = *reinterpret_cast<void**>(chunk);
    for (PoolPage** e = &gEmptyPages; *e;) {
      char* p = reinterpret_cast<char*>(*e);
      if (p >= chunk && p < chunk + kChunkSize) {
        *e = (*e)->next;
      } else {
        e = &(*e)->next;
      }
    }
    if (current) {
      gChunkPages = nullptr;
      gPagesTaken = kPagesPerChunk;
    }
    VEK_UNPOISON(chunk, kChunkSize);
    VEK_UNROOT(chunk, kChunkSize);
    munmap(chunk, kChunkSize);
  }
}

void* vekMalloc(size_t size) {
  if (hooked()) return gHookMalloc.load(std::memory_order_relaxed)(size);
  if (size == 0 || size > kMaxPoolSize) return std::malloc(size);
  if (void* block = poolAlloc(size)) return block;
  return std::malloc(size);
}

void* vekCalloc(size_t count, size_t size) {
  if (size != 0 && count > SIZE_MAX / size) return nullptr;
  if (hooked()) return gHookCalloc.load(std::memory_order_relaxed)(count, size);
  void* p = vekMalloc(count * size);
  if (p) std::memset(p, 0, count * size);
  return p;
}

void* vekRealloc(void* block, size_t size) {
  if (!block) return vekMalloc(size);
  // Pool blocks are recognised first, so that blocks handed out before an external
  // manager was installed still find their way back.
  if (isPoolBlock(block)) {
    const size_t have = blockSize(pageOf(block)->cls);
    if (size <= have) {
      if (size == 0) {
        vekFree(block);
        return nullptr;
      }
      VEK_POISON(block, have);
      VEK_UNPOISON(block, size);
      return block;
    }
    void* moved = vekMalloc(size);
    if (!moved) return nullptr;
    VEK_UNPOISON(block, have);
    std::memcpy(moved, block, have);
    vekFree(block);
    return moved;
  }
  if (hooked()) return gHookRealloc.load(std::memory_order_relaxed)(block, size);
  if (size == 0) {
    std::free(block);
    return nullptr;
  }
  if (size > kMaxPoolSize) return std::realloc(block, size);
  void* moved = vekMalloc(size);
  if (!moved) return nullptr;
  // A heap block may be smaller than the new size (a block of 0 bytes, say).
  std::memcpy(moved, block, std::min(size, malloc_usable_size(block)));
  std::free(block);
  return moved;
}

void vekFree(void* block) {
  if (!block) return;
  if (isPoolBlock(block)) {
    poolFree(block);
  } else if (hooked()) {
    gHookFree.load(std::memory_order_relaxed)(block);
  } else {
    std::free(block);
  }
}

void vekMemHooks(VekMallocFn m, VekCallocFn c, VekReallocFn r, VekFreeFn f) {
  const bool all = m && c && r && f;
  const bool none = !m && !c && !r && !f;
  if (!all && !none) {
    VEK_ARGCHECK_REPORT();
    return;
  }
  std::lock_guard<PoolLock> guard(gLock);
  gHooked.store(false, std::memory_order_release);
  gHookMalloc.store(m, std::memory_order_relaxed);
  gHookCalloc.store(c, std::memory_order_relaxed);
  gHookRealloc.store(r, std::memory_order_relaxed);
  gHookFree.store(f, std::memory_order_relaxed);
  if (all) gHooked.store(true, std::memory_order_release);
}

void vekMemInit() {
  static constinit std::atomic<bool> done{false};
  if (done.exchange(true)) return;
  void* module = vekLoadModule(L"libmemmgr");
  if (!module) return;
  using TypeFn = const wchar_t* (*)();
  auto type = reinterpret_cast<TypeFn>(vekGetProc(module, "mmGetMemoryManagerType"));
  if (!type) return;
  const wchar_t* kind = type();
  if (kind && wcscasecmp(kind, L"LEGACY") == 0) return;
  auto m = reinterpret_cast<VekMallocFn>(vekGetProc(module, "mmMalloc"));
  auto c = reinterpret_cast<VekCallocFn>(vekGetProc(module, "mmCalloc"));
  auto r = reinterpret_cast<VekReallocFn>(vekGetProc(module, "mmRealloc"));
  auto f = reinterpret_cast<VekFreeFn>(vekGetProc(module, "mmFree"));
  if (m && c && r && f) vekMemHooks(m, c, r, f);
}

char* vekStrdup(const char* s) {
  if (!s) return nullptr;
  const size_t n = std::strlen(s) + 1;
  auto* d = static_cast<char*>(vekMalloc(n));
  if (d) std::memcpy(d, s, n);
  return d;
}

char* vekStrndup(const char* s, size_t n) {
  if (!s || !*s || n == 0) return nullptr;
  if (strnlen(s, n) < n) return vekStrdup(s);
  auto* d = static_cast<char*>(vekMalloc(n + 1));
  if (!d) return nullptr;
  std::memcpy(d, s, n);
  d[n] = '\0';
  return d;
}

const void* vekMemPageOf(const void* block) {
  return block && isPoolBlock(block) ? pageOf(block) : nullptr;
}

void vekMemFlushCache() { flushCache(tCache, true); }

int vekMemPageInUse(const void* block) {
  if (!vekMemPageOf(block)) return -1;
  // Blocks in the calling thread's cache and between threads count as free.
  flushCache(tCache, true);
  std::lock_guard<PoolLock> guard(gLock);
  return pageOf(block)->inUse;
}

int vekMemPageBlockSize(const void* block) {
  if (!vekMemPageOf(block)) return -1;
  std::lock_guard<PoolLock> guard(gLock);
  return static_cast<int>(blockSize(pageOf(block)->cls));
}

int vekMemChunkCount() {
  std::lock_guard<PoolLock> guard(gLock);
  int n = 0;
  for (void* c = gChunks; c; c = *static_cast<void**>(c)) ++n;
  return n;
}

int vekMemPageBlockCount(const void* block) {
  if (!vekMemPageOf(block)) return -1;
  std::lock_guard<PoolLock> guard(gLock);
  return static_cast<int>(pageOf(block)->nBlocks);
}

// Global allocation operators of the program. Over-aligned requests come from the heap with
// aligned allocation and go back there directly.
void* operator new(size_t size) {
  return newOrThrow(size);
}
void* operator new[](size_t size) {
  return newOrThrow(size);
}
void* operator new(size_t size, const std::nothrow_t&) noexcept {
  return newOrNull(size);
}
void* operator new[](size_t size, const std::nothrow_t&) noexcept {
  return newOrNull(size);
}
void* operator new(size_t size, std::align_val_t al) {
  return alignedOrThrow(size, al);
}
void* operator new[](size_t size, std::align_val_t al) {
  return alignedOrThrow(size, al);
}
void* operator new(size_t size, std::align_val_t al, const std::nothrow_t&) noexcept {
  return heapAligned(size, al);
}
void* operator new[](size_t size, std::align_val_t al, const std::nothrow_t&) noexcept {
  return heapAligned(size, al);
}

void operator delete(void* p) noexcept {
  vekFree(p);
}
void operator delete[](void* p) noexcept {
  vekFree(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept {
  vekFree(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
  vekFree(p);
}
void operator delete(void* p, size_t) noexcept {
  vekFree(p);
}
void operator delete[](void* p, size_t) noexcept {
  vekFree(p);
}
void operator delete(void* p, std::align_val_t) noexcept {
  std::free(p);
}
void operator delete[](void* p, std::align_val_t) noexcept {
  std::free(p);
}
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept {
  std::free(p);
}
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept {
  std::free(p);
}
void operator delete(void* p, size_t, std::align_val_t) noexcept {
  std::free(p);
}
void operator delete[](void* p, size_t, std::align_val_t) noexcept {
  std::free(p);
}
