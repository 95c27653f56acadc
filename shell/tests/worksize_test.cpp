// Work-array sizing, allocation retries and the memory probe.
#include "shell/worksize.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Checks how many words a work array gets for a model or a memory option, how the request shrinks
// when allocation fails, and what the memory probe prints and frees. The sizing tests run through
// tables of inputs, refusals included. The allocation tests pass in a calloc whose failures are
// scripted through static members; that state outlasts a test, so the count is set and the log
// cleared before a call.
TEST(WorkSize, ModelSizes) {
  struct Case {
    int32_t nodes, neighbours;
    int64_t words;  // -1: too large for the engine
  };
  // Rows sit on both sides of the steps at 5000, 40000 and 150000 nodes. With 10 neighbours, 40000
  // nodes give 40000 x 700 = 28,000,000 words and 150000 give 150000 x 500 = 75,000,000. With
  // -400, 100000 nodes give 100000 x 400 x 2.7 = 108,000,000.
  const Case cases[] = {
      {0, 0, 16000000},
      {-7, 5, 16000000},
      {4999, 10, 16000000},
      {4999, -900, 16000000},
      {5000, 10, 50000000},
      {39999, -1000, 50000000},
      {40000, 10, 28000000},
      {40000, 0, 28000000},
      {149999, 10, 104999300},
      {150000, 10, 75000000},
      {100000, -400, 108000000},
      {100000, -300, 90000000},
      {100000, -301, 100000000},  // 81,270,000 is below the floor of 100,000,000
      {100000, -371, 100170000},
      {40000, -1, 36000000},
      // Guards of the engine's word range.
      {4294969, 10, 2147483647},  // nn x 500 = 2,147,484,500, capped
      {4294970, 10, -1},
      {2000000000, 0, -1},
      {2386089, -1000, 2147483647},  // nn x |s| x 2.7 far above the range, capped
      {2386090, -333, 2145333519},   // nn x |s| = 794,567,970 passes
      {2386090, -334, -1},           // nn x |s| = 796,954,060
      {3000000, -1, 2147483647},     // nn x 900 = 2.7e9, capped
      {100000, INT32_MIN, 2147483647},
  };
  for (const Case& c : cases) {
    // No row expects -5, so it shows whether a refused call wrote to its output.
    int32_t words = -5;
    const bool ok = workArrayWords(c.nodes, c.neighbours, &words);
    if (c.words < 0) {
      EXPECT_FALSE(ok) << c.nodes << " " << c.neighbours;
      EXPECT_EQ(words, -5);
    } else {
      EXPECT_TRUE(ok) << c.nodes << " " << c.neighbours;
      EXPECT_EQ(words, c.words) << c.nodes << " " << c.neighbours;
    }
  }
}

TEST(WorkSize, MemOption) {
  struct Case {
    const char* text;
    int64_t words;  // -1: refused
  };
  // One unit of the option is 250,000 words, so "4000" gives 1,000,000,000. The two rows above
  // 4000 get the same 50,000,000 as "200", even with more digits than an int64_t holds.
  const Case cases[] = {
      {"1", 250000},      {"4000", 1000000000},
      {"4001", 50000000}, {"99999999999999999999", 50000000},
      {"200", 50000000},  {"0", -1},
      {"-1", -1},         {"-99999999999999999999", -1},
      {"abc", -1},        {"", -1},
      {"12MB", -1},       {"1.5", -1},
  };
  for (const Case& c : cases) {
    int32_t words = -5;
    const bool ok = workArrayWordsFromMem(c.text, &words);
    EXPECT_EQ(ok, c.words >= 0) << c.text;
    EXPECT_EQ(words, c.words >= 0 ? c.words : -5) << c.text;
  }
  int32_t words = 0;
  EXPECT_FALSE(workArrayWordsFromMem(nullptr, &words));
}

// A calloc that fails a given number of times and records the sizes asked for.
struct FailingCalloc {
  static inline int failures = 0;
  static inline std::vector<size_t> asked;
  static void* call(size_t count, size_t size) {
    // Logged before the outcome is decided, so failed requests count too.
    asked.push_back(count * size);
    if (failures > 0) {
      --failures;
      return nullptr;
    }
    return std::calloc(count, size);
  }
};

TEST(WorkSize, AllocationRetriesShrinkBy95Percent) {
  FailingCalloc::failures = 3;
  FailingCalloc::asked.clear();
  int32_t words = 16000000;
  void* a = workArrayAllocate(&words, FailingCalloc::call);
  ASSERT_NE(a, nullptr);
  // Each retry asks for 95 percent of the words before it: 16,000,000, 15,200,000, 14,440,000,
  // 13,718,000, at 4 bytes a word.
  EXPECT_EQ(FailingCalloc::asked, (std::vector<size_t>{64000000, 60800000, 57760000, 54872000}));
  EXPECT_EQ(words, 13718000);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(a) % 8, 0u);
  // Reads the last word of the reduced size, which must lie inside the block and be zero.
  EXPECT_EQ(static_cast<int32_t*>(a)[words - 1], 0);
  workArrayFree(a);
}

TEST(WorkSize, AllocationGivesUpAfterEightRetries) {
  FailingCalloc::failures = 9;
  FailingCalloc::asked.clear();
  int32_t words = 1000;
  EXPECT_EQ(workArrayAllocate(&words, FailingCalloc::call), nullptr);
  ASSERT_EQ(FailingCalloc::asked.size(), 9u);
  // 1000, 950, 902, 856, 813, 772, 733, 696, 661 words: each truncated.
  EXPECT_EQ(FailingCalloc::asked.back(), 661u * 4);
  EXPECT_EQ(FailingCalloc::failures, 0);

  FailingCalloc::failures = 8;  // the eighth retry succeeds
  FailingCalloc::asked.clear();
  words = 1000;
  void* a = workArrayAllocate(&words, FailingCalloc::call);
  EXPECT_NE(a, nullptr);
  EXPECT_EQ(words, 661);
  workArrayFree(a);
}

TEST(WorkSize, MemoryProbe) {
  // Static, so the lambdas can use them without a capture. The limit applies to a single request,
  // not to the sum: 30 Mbytes pass and 40 do not.
  static size_t limit = 0;
  static int frees = 0;
  limit = size_t{35} << 20;
  frees = 0;
  std::FILE* out = std::tmpfile();
  std::FILE* in = std::tmpfile();
  std::fputs("xy", in);
  std::rewind(in);
  memoryProbe(
      out, in, [](size_t n) { return n <= limit ? std::malloc(n) : nullptr; },
      [](void* p) {
        ++frees;
        std::free(p);
      });
  // A stream must be repositioned between writing and reading.
  std::rewind(out);
  char buf[256] = {};
  std::string text;
  while (std::fgets(buf, sizeof buf, out)) text += buf;
  EXPECT_EQ(text,
            "Successfully allocated: 10 Mbytes\nSuccessfully allocated: 20 Mbytes\n"
            "Successfully allocated: 30 Mbytes\nNext allocation failed. Press any key\n");
  EXPECT_EQ(frees, 3);
  EXPECT_EQ(std::fgetc(in), 'y');  // exactly one character was read
  std::fclose(out);
  std::fclose(in);
}

}  // namespace
