// The work-array helpers: 64-bit slice arithmetic, checked slices, the two views of one
// storage and raw word copies.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <stdexcept>
#include <vector>

#include "control/workarr.h"

namespace {

// A work array as the program entry allocates it: 8-byte aligned words.
struct Storage {
  // Two words fit into a double. Rounding up gives an odd word count its last half, and storage
  // made of doubles brings the 8-byte alignment.
  explicit Storage(int64_t words) : d(static_cast<size_t>((words + 1) / 2)) {}
  int32_t* words() { return wordsOf(d.data()); }
  std::vector<double> d;
};

TEST(WorkArrayIndex, NextStartAndFit) {
  struct Case { int64_t start, length, next; };
  // The next start is always odd here, with at least one word left between: 7 + 0 gives 9 and 8 +
  // 0 gives 11. The case with 3 << 31 lies beyond 32 bits and must not be cut.
  for (const Case& c : {Case{1, 10, 13}, {1, 11, 15}, {0, 0, 3}, {7, 0, 9}, {8, 0, 11},
                        {1, int64_t{3} << 31, (int64_t{3} << 31) + 3},
                        {-5, 0, -1}}) {  // s = -5: -5 - (-1) + 3
    EXPECT_EQ(nextStart(c.start, c.length), c.next) << c.start << "+" << c.length;
  }
  EXPECT_EQ(realWords(5), 10);

  // Starts count from 1, so a slice ends at start + length - 1: 100 words from 1 fit, two words
  // from 100 do not.
  EXPECT_TRUE(sliceFits(1, 100, 100));
  EXPECT_FALSE(sliceFits(1, 101, 100));
  EXPECT_TRUE(sliceFits(100, 1, 100));
  EXPECT_FALSE(sliceFits(100, 2, 100));
  EXPECT_TRUE(sliceFits(101, 0, 100));  // an empty slice just behind the end
  EXPECT_FALSE(sliceFits(102, 0, 100));
  EXPECT_FALSE(sliceFits(0, 1, 100));
  EXPECT_FALSE(sliceFits(1, -1, 100));
  // Start plus length exceeds 64 bits here; a check that formed the sum first could wrap round and
  // accept it.
  EXPECT_FALSE(sliceFits(3, std::numeric_limits<int64_t>::max(), INT32_MAX));

  EXPECT_EQ(wordIndex(INT32_MAX), INT32_MAX);
  // Two ways to treat a value too large for a word: wordIndex throws, clampWord holds it at the
  // nearest limit.
  EXPECT_THROW(wordIndex(int64_t{INT32_MAX} + 1), std::overflow_error);
  EXPECT_EQ(clampWord(int64_t{1} << 40), INT32_MAX);
  EXPECT_EQ(clampWord(-(int64_t{1} << 40)), INT32_MIN);
  EXPECT_EQ(clampWord(-7), -7);
}

TEST(WorkArraySlices, RealsCoverTwoWordsAtOddStarts) {
  Storage s(20);
  WorkArray a(s.words(), 20);
  a.R(3) = 2.5;
  EXPECT_EQ(realFromWords(a.ints(3, 2)), 2.5);
  // Each real takes two words, so r(3) starts at word 5 + 2 * 2 = 9.
  F1<double> r = a.realSlice(5, 3);
  r(1) = -1.0;
  r(3) = 7.0;
  EXPECT_EQ(realFromWords(&a.I(5)), -1.0);
  EXPECT_EQ(realFromWords(&a.I(9)), 7.0);

  realToWords(0.125, a.ints(11, 2));
  EXPECT_EQ(a.R(11), 0.125);

  F2<int32_t> id = a.intMatrix(13, 3, 2);  // words 13 .. 18, column by column
  // Element (2,1) is word 13 + 1 = 14, and (1,2) lies one column of three further on, at 13 + 3 =
  // 16.
  id(2, 1) = 42;
  id(1, 2) = 43;
  EXPECT_EQ(a.I(14), 42);
  EXPECT_EQ(a.I(16), 43);
}

TEST(WorkArraySlices, SlicesOutsideOrMisalignedAreRefused) {
  Storage s(20);
  WorkArray a(s.words(), 20);
  EXPECT_NO_THROW(a.ints(1, 20));
  EXPECT_NO_THROW(a.ints(21, 0));
  EXPECT_THROW(a.ints(1, 21), std::out_of_range);
  EXPECT_THROW(a.ints(0, 1), std::out_of_range);
  EXPECT_THROW(a.ints(5, -1), std::out_of_range);
  EXPECT_NO_THROW(a.reals(19, 1));
  // Two reals from 19 would need words 19 to 22. Word 4 starts 12 bytes into the array, off the
  // 8-byte boundary, which is a different error.
  EXPECT_THROW(a.reals(19, 2), std::out_of_range);
  EXPECT_THROW(a.reals(4, 1), std::invalid_argument);
  // Twice this count no longer fits 64 bits, so the bounds check must hold without computing it.
  EXPECT_THROW(a.reals(1, std::numeric_limits<int64_t>::max() / 2 + 1), std::out_of_range);
  EXPECT_THROW(a.realMatrix(1, 5, 3), std::out_of_range);  // 15 reals = 30 words
  EXPECT_THROW(WorkArray(s.words() + 1, 10), std::invalid_argument);
  EXPECT_THROW(realsAt(s.words() + 1), std::invalid_argument);
  EXPECT_EQ(realsAt(s.words() + 2), s.d.data() + 1);
}

TEST(WorkArrayWords, CopyWordsMovesOverlappingRanges) {
  int32_t w[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  copyWords(w, w + 2, 4);  // down
  EXPECT_EQ(std::vector<int32_t>(w, w + 8), (std::vector<int32_t>{3, 4, 5, 6, 5, 6, 7, 8}));
  // The source is read as it was before the call; a plain forward loop would read the overwritten
  // w[3] and end with 3 instead of 6 in w[6].
  copyWords(w + 3, w, 4);  // up
  EXPECT_EQ(std::vector<int32_t>(w, w + 8), (std::vector<int32_t>{3, 4, 5, 3, 4, 5, 6, 8}));
  copyWords(w, w + 1, 0);
  EXPECT_EQ(w[0], 3);

  double x[2] = {1.5, -2.25};
  int32_t y[4];
  copyWords(y, wordsOf(x), 4);
  EXPECT_EQ(realFromWords(y), 1.5);
  EXPECT_EQ(realFromWords(y + 2), -2.25);
}

}  // namespace
