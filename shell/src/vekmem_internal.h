// Inspection of the memory pool's page state, for the pool's own tests.
#pragma once

// The pool page holding the block, or null when the block is not a pool block.
const void* vekMemPageOf(const void* block);
// Blocks in use on the block's page, its block size and its block count; -1 for a non-pool block.
int vekMemPageInUse(const void* block);
int vekMemPageBlockSize(const void* block);
int vekMemPageBlockCount(const void* block);
