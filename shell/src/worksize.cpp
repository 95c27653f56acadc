// Size and allocation of the engine's work array.
#include "shell/worksize.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>

namespace {

// Node counts and products from which a model no longer fits the engine's word counts.
constexpr int64_t kNodesLimitInserts = 2386090;
constexpr int64_t kProductLimitInserts = 795364000;
constexpr int64_t kNodesLimit = 4294970;

// The minimum is taken in 64 bits before narrowing, so a product beyond the int32_t range ends at
// the cap instead of wrapping.
int32_t capWords(int64_t words) {
  return static_cast<int32_t>(std::min(words, kWorkWordsMax));
}

}  // namespace

// Picks the size by model class and leaves *words untouched when it returns false. For example,
// 100000 nodes with 20 neighbours give 100000 * 700 = 70000000 words; with -400 they give 100000 *
// 400 * 2.7 = 108000000, before the cap.
bool workArrayWords(int32_t nodes, int32_t neighbours, int32_t* words) {
  const int64_t nn = nodes;
  const int64_t s = neighbours;
  const int64_t as = s < 0 ? -s : s;
  int64_t w;
  if (nn < 5000) {
    w = 16000000;
  } else if (nn < 40000) {
    w = 50000000;
  } else if (s < 0) {
    // Both limits must be reached: 3000000 nodes with -200 give a product of 600000000 and pass.
    if (nn >= kNodesLimitInserts && nn * as >= kProductLimitInserts) return false;
    w = nn * 900;
    if (as > 300) {
      const double scaled = static_cast<double>(nn) * static_cast<double>(as) * 2.7;
      w = scaled >= static_cast<double>(kWorkWordsMax) ? kWorkWordsMax
                                                       : static_cast<int64_t>(scaled);
      w = std::max<int64_t>(w, 100000000);
    }
  } else {
    if (nn >= kNodesLimit) return false;
    w = nn < 150000 ? nn * 700 : nn * 500;
  }
  *words = capWords(w);
  return true;
}

bool workArrayWordsFromMem(const char* text, int32_t* words) {
  if (!text || !*text) return false;
  // strtoll sets errno on overflow but does not clear it on success, so an old ERANGE would be
  // misread.
  errno = 0;
  char* end = nullptr;
  long long n = std::strtoll(text, &end, 10);
  if (end == text || *end != '\0') return false;
  if (errno == ERANGE) {
    if (n < 0) return false;
    n = kWorkMemMaxUnits + 1;  // beyond any count: counts as above the limit
  }
  if (n <= 0) return false;
  if (n > kWorkMemMaxUnits) n = kWorkMemFallbackUnits;
  *words = capWords(n * kWorkWordsPerMemUnit);
  return true;
}

// On success *words holds the size obtained, which can be below the request since each retry
// shrinks it.
void* workArrayAllocate(int32_t* words, WorkCallocFn alloc) {
  if (!alloc) alloc = std::calloc;
  for (int attempt = 0; attempt <= kWorkAllocRetries; ++attempt) {
    if (attempt > 0) *words = static_cast<int32_t>(*words * kWorkAllocShrink);
    if (*words <= 0) return nullptr;
    if (void* a = alloc(static_cast<size_t>(*words), 4)) return a;
  }
  return nullptr;
}

void workArrayFree(void* array) {
  std::free(array);
}

void memoryProbe(std::FILE* out, std::FILE* in, WorkMallocFn alloc, WorkFreeFn release) {
  if (!alloc) alloc = std::malloc;
  if (!release) release = std::free;
  constexpr size_t kMiB = size_t{1} << 20;
  // Each block is released before a larger one is asked for, so the loop probes for a single
  // block, not a total.
  for (size_t mb = 10;; mb += 10) {
    void* p = alloc(mb * kMiB);
    if (!p) break;
    release(p);
    std::fprintf(out, "Successfully allocated: %d Mbytes\n", static_cast<int>(mb));
  }
  std::fprintf(out, "Next allocation failed. Press any key\n");
  std::fflush(out);
  std::fgetc(in);
}
