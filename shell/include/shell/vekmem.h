// Memory pool: blocks of 1..128 bytes from pages of fixed-size blocks, larger ones from the heap.
#pragma once

#include <cstddef>

void* vekMalloc(size_t size);
void* vekCalloc(size_t count, size_t size);
void* vekRealloc(void* block, size_t size);
void vekFree(void* block);

using VekMallocFn = void* (*)(size_t);
using VekCallocFn = void* (*)(size_t, size_t);
using VekReallocFn = void* (*)(void*, size_t);
using VekFreeFn = void (*)(void*);
// Installs an external memory manager (all four, or all null to return to the pool).
void vekMemHooks(VekMallocFn m, VekCallocFn c, VekReallocFn r, VekFreeFn f);

char* vekStrdup(const char* s);
char* vekStrndup(const char* s, size_t n);
