// Memory pool: blocks of 1..128 bytes from pages of fixed-size blocks, larger ones from the heap.
// The program's global operator new and delete allocate through it.
#pragma once

#include <cstddef>

void* vekMalloc(size_t size);
// Zero-filled count * size bytes; null when the product overflows or memory runs out.
void* vekCalloc(size_t count, size_t size);
void* vekRealloc(void* block, size_t size);
// Releases pool and heap blocks alike; null is ignored.
void vekFree(void* block);

using VekMallocFn = void* (*)(size_t);
using VekCallocFn = void* (*)(size_t, size_t);
using VekReallocFn = void* (*)(void*, size_t);
using VekFreeFn = void (*)(void*);
// Installs an external memory manager (all four, or all null to return to the pool).
void vekMemHooks(VekMallocFn m, VekCallocFn c, VekReallocFn r, VekFreeFn f);
// Looks for the external memory-manager library once per process; runs from a static
// initialiser, further calls do nothing.
void vekMemInit();

// Asks the system to back the whole 2 MiB pages inside [p, p + bytes) with huge pages, so that
// the first touch of a large block costs a fault per 2 MiB instead of one per 4 KiB. Only a hint:
// nothing changes where the system declines it or the range holds no such page.
void vekHugePageHint(void* p, size_t bytes);

char* vekStrdup(const char* s);
char* vekStrndup(const char* s, size_t n);
