// Size and allocation of the engine's work array (4-byte words).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

// The largest word count the engine can index (its word counts are signed 32-bit).
inline constexpr int64_t kWorkWordsMax = INT32_MAX;
// Words per "-mem" unit, and the unit count used for values above kWorkMemMaxUnits.
inline constexpr int64_t kWorkWordsPerMemUnit = 250000;
inline constexpr int64_t kWorkMemMaxUnits = 4000;
inline constexpr int64_t kWorkMemFallbackUnits = 200;
// Allocation retries after the first attempt, and the factor applied before each.
inline constexpr int kWorkAllocRetries = 8;
inline constexpr double kWorkAllocShrink = 0.95;

// Word count for a model of `nodes` nodes and the signed neighbour indicator `neighbours`
// (the largest neighbour count of a node, negative for models with inserts or a second shot).
// False when the model is too large for the engine; else the count (capped at kWorkWordsMax)
// is stored in *words.
bool workArrayWords(int32_t nodes, int32_t neighbours, int32_t* words);

// Word count of a "-mem" value: a whole positive number N gives N x 250,000 words, with N
// above 4000 counting as 200. False when the text is no whole number or not above 0.
bool workArrayWordsFromMem(const char* text, int32_t* words);

// Allocates the zero-filled work array of *words words, 8-byte aligned. After a failure it
// retries up to 8 times, each time with *words multiplied by 0.95 and truncated; *words holds
// the count of the array returned (or of the last attempt). Null when every attempt failed.
// `alloc` replaces calloc (tests).
using WorkCallocFn = void* (*)(size_t count, size_t size);
void* workArrayAllocate(int32_t* words, WorkCallocFn alloc = nullptr);
void workArrayFree(void* array);

// Memory probe: allocates and frees blocks of 10, 20, 30 ... MiB, printing
// "Successfully allocated: %d Mbytes\n" after each success; at the first failure prints
// "Next allocation failed. Press any key\n" and reads one character from `in`.
// `alloc`/`release` replace malloc/free (tests).
using WorkMallocFn = void* (*)(size_t size);
using WorkFreeFn = void (*)(void* p);
void memoryProbe(std::FILE* out, std::FILE* in, WorkMallocFn alloc = nullptr,
                 WorkFreeFn release = nullptr);
