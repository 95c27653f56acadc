// Exit-time release of the memory pool and inspection of its page state for its own tests.
#pragma once

// The pool page holding the block, or null when the block is not a pool block.
const void* vekMemPageOf(const void* block);
// Blocks in use on the block's page (the calling thread's cache goes back first: its blocks
// count as free), its block size and its block count; -1 for a non-pool block.
int vekMemPageInUse(const void* block);
int vekMemPageBlockSize(const void* block);
int vekMemPageBlockCount(const void* block);
// Gives the free blocks the calling thread keeps back to their pages.
void vekMemFlushCache();
// Chunks currently held by the pool.
int vekMemChunkCount();
// Runs from the exit registry: releases every chunk that holds no block in use, after the
// calling thread's cache, which it stops using.
void vekMemReleaseChunks();
