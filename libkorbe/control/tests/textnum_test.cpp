// Text and number routines of the support library.
#include "control/textnum.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "control/tests/consolefix.h"

namespace {

using kortest::Console;

// The routines under test fill a character field and report a length instead of ending it with a
// null. N must lie between 0 and the size of T.
std::string text(std::span<const char> t, int n) {
  return std::string(t.data(), static_cast<size_t>(n));
}

TEST(TextEnds, FirstAndLastNonBlank) {
  int last = 0;
  // Positions count from 1. The tab has code 9 and so counts as blank here, which leaves the b at
  // 2 as the last character.
  EXPECT_EQ(LSTNBL("ab  \t ", 1, last), 2);
  EXPECT_EQ(LSTNBL("   ", 2, last), 1);  // none: first - 1
  EXPECT_EQ(LSTNBL("abc", 3, last), 3);
  EXPECT_EQ(LSTNBL(std::string_view("ab\0\0", 4), 1, last), 2);  // codes <= 32 count as blank
  int first = 1;
  // FSTNBL writes its result back into FIRST, so FIRST has to be set to 1 again before each call.
  EXPECT_EQ(FSTNBL("  x ", first, 4), 3);
  first = 1;
  EXPECT_EQ(FSTNBL("    ", first, 10), 4);  // none: min(last, length)
  first = 1;
  // The search range holds two blanks only, so the result is its upper bound 2 although that
  // position is blank. The result alone does not tell whether anything was found.
  EXPECT_EQ(FSTNBL("  xy", first, 2), 2);
  EXPECT_EQ(LENTRM("abc \n "), 3);
  EXPECT_EQ(LENTRM(""), 0);
  std::string s = "Ab-zZ9";
  // N limits the change to the first four characters; the rest of the text is not touched.
  UPCASE(s.data(), 4);
  EXPECT_EQ(s, "AB-ZZ9");
  LOCASE(s.data(), 6);
  EXPECT_EQ(s, "ab-zz9");
}

TEST(Digits, BitsAndMessageCodes) {
  // Bit 1 is the lowest, and a set bit of a negative number comes back as -1. For -4 and bit 3, -4
  // / 4 = -1 and -1 % 2 = -1.
  const struct {
    int v, n, want;
  } bits[] = {{5, 1, 1},   {5, 2, 0},   {5, 3, 1},        {2, 2, 1},
              {-1, 1, -1}, {-4, 3, -1}, {1 << 30, 31, 1}, {-2147483647 - 1, 32, -1}};
  for (const auto& b : bits) {
    // No case expects 9, so a call that left the result unset would be noticed.
    int r = 9;
    BITVAL(b.v, b.n, r);
    EXPECT_EQ(r, b.want) << b.v << " bit " << b.n;
  }
  // The thousands digit is a set of sign flags: 1 for the units, 2 for the tens, 4 for the
  // hundreds. The sign of the code itself is ignored: -3456 has flags 3 = 1 + 2 and gives 4, -5,
  // -6.
  const struct {
    int code, h, t, u;
  } codes[] = {{999, 9, 9, 9},     {99, 0, 9, 9},      {123, 1, 2, 3},
               {1123, 1, 2, -3},   {2123, 1, -2, 3},   {4123, -1, 2, 3},
               {7123, -1, -2, -3}, {-3456, 4, -5, -6}, {0, 0, 0, 0}};
  for (const auto& c : codes) {
    int h, t, u;
    MSGDIG(c.code, h, t, u);
    EXPECT_EQ(h, c.h) << c.code;
    EXPECT_EQ(t, c.t) << c.code;
    EXPECT_EQ(u, c.u) << c.code;
  }
}

TEST(Relcmp, ToleranceOfOneHundredThousandth) {
  // The tolerance is the larger magnitude times about 1.017e-5. 1.000005 differs from 1 by 5e-6
  // and counts as equal, 1.0001 differs by 1e-4 and does not. 1.0e-39 lies below the 3.0e-38 limit
  // and is taken as zero before comparing. An unknown or one-letter operator gives false.
  const struct {
    float a;
    const char* op;
    float b;
    bool want;
  } cases[] = {{1.0f, "EQ", 1.000005f, true},
               {1.0f, "EQ", 1.0001f, false},
               {1.0f, "NE", 1.0001f, true},
               {1.0f, "ne", 1.000005f, false},
               {0.0f, "EQ", 1.0e-39f, true},
               {1.0e-39f, "NE", 0.0f, false},
               {2.0f, "GT", 1.0f, true},
               {1.000005f, "GT", 1.0f, false},
               {1.000005f, "GE", 1.0f, true},
               {0.999995f, "GE", 1.0f, true},
               {0.99f, "GE", 1.0f, false},
               {0.99f, "LT", 1.0f, true},
               {0.999995f, "LT", 1.0f, false},
               {1.000005f, "LE", 1.0f, true},
               {1.01f, "le", 1.0f, false},
               {1.0f, "XX", 1.0f, false},
               {1.0f, "E", 1.0f, false},
               // Relative near zero too, unless both are tiny: then the tolerance is 2**-23.
               {1.0e-8f, "EQ", 0.0f, false},
               {4.0e-38f, "EQ", 0.0f, true},
               {1.0e-7f, "EQ", 4.0e-38f, false}};
  for (const auto& c : cases)
    EXPECT_EQ(RELCMP(c.a, c.op, c.b), c.want) << c.a << " " << c.op << " " << c.b;
}

TEST(Txtrea, NumbersAndRefusals) {
  // "1.5-3" has an exponent without a letter and reads as 1.5e-3. Values too small for the range
  // become 0 and values too large become 1.0e37, both without an error, while "1D400" and "NAN"
  // are refused. The last two rows stand on either side of the 38-character limit.
  const struct {
    const char* text;
    float value;
    int err;
  } cases[] = {{"12", 12.0f, 0},
               {"1d3", 1000.0f, 0},
               {"-2.5E2", -250.0f, 0},
               {"  0.5  ", 0.5f, 0},
               {"1.5-3", 0.0015f, 0},
               {"+7", 7.0f, 0},
               {"", 0.0f, -1},
               {"   ", 0.0f, -1},
               {"abc", 0.0f, -1},
               {"1,5", 0.0f, -1},
               {"E", 0.0f, -1},
               {"1.0E-39", 0.0f, 0},
               {"1.0E40", 1.0e37f, 0},
               {"-1.0E40", -1.0e37f, 0},  // the sign is kept
               {"1D400", 0.0f, -1},
               {"NAN", 0.0f, -1},
               {"00000000000000000000000000000000000012", 12.0f, 0},    // 38 characters
               {"123456789012345678901234567890123456789", 0.0f, -1}};  // 39
  for (const auto& c : cases) {
    // Starting from 5 shows that success sets the status to 0 instead of leaving it alone.
    int err = 5;
    EXPECT_FLOAT_EQ(TXTREA(c.text, err), c.value) << '"' << c.text << '"';
    EXPECT_EQ(err, c.err) << '"' << c.text << '"';
  }
  int err = 0;
  // Halves round away from zero, so -2.5 gives -3. A refused text gives 0, which only the status
  // tells from a real 0, and 1E20 is held at the largest int.
  EXPECT_EQ(TXTINT("3.6", err), 4);
  EXPECT_EQ(TXTINT("-2.5", err), -3);
  EXPECT_EQ(TXTINT("x", err), 0);
  EXPECT_EQ(err, -1);
  EXPECT_EQ(TXTINT("1E20", err), 2147483647);
}

TEST(NumberTexts, IntegersRealsAndMarker) {
  char t[12];
  int n = 0;
  // The number is written into a field of 10 columns. -2147483647 needs 11, so the field comes
  // back as ten asterisks, while 2147483647 just fits.
  const struct {
    int v;
    const char* want;
  } ints[] = {
      {7, "7"}, {-42, "-42"}, {0, "0"}, {2147483647, "2147483647"}, {-2147483647, "**********"}};
  for (const auto& c : ints) {
    INTTXT(c.v, t, n);
    EXPECT_EQ(text(t, n), c.want);
    // Everything behind the number must be blank, or digits of an earlier, longer number would
    // remain in the shared buffer.
    EXPECT_EQ(std::string(t, 12).find_first_not_of(' ', static_cast<size_t>(n)), std::string::npos);
  }
  // The magnitude selects the format, and a minus sign costs a digit: 2.0000D+10 but -2.000D+10.
  // Trailing zeros go only in fixed notation, where one digit is kept behind the point, hence
  // "1.0" next to "1.00000E+7". In "1234567." nothing follows the point, so there is nothing to
  // drop.
  const struct {
    float v;
    const char* want;
  } reals[] = {{12.5f, "12.5"},
               {0.001f, "0.001"},
               {0.0f, "0.0"},
               {1.0e-5f, "1.0000E-5"},
               {2.0e10f, "2.0000D+10"},
               {-2.0e10f, "-2.000D+10"},
               {1.0f, "1.0"},
               {0.5f, "0.5"},
               {-3.25f, "-3.25"},
               {1.0e7f, "1.00000E+7"},
               {-1.0e7f, "-1.0000E+7"},
               {1234567.0f, "1234567."},
               {1.0e-10f, "1.0000D-10"},
               {-1.0e-10f, "-.1000D-09"}};
  for (const auto& c : reals) {
    FMTREA(c.v, t, n);
    EXPECT_EQ(text(t, n), c.want) << c.v;
  }
  // The marker value is written as a word; any other value goes through the same formatting as
  // FMTREA.
  REATXT(kUndefReal, t, n);
  EXPECT_EQ(text(t, n), "UNDEFINED");
  REATXT(1.5f, t, n);
  EXPECT_EQ(text(t, n), "1.5");
}

TEST_F(Console, MonthsBothWays) {
  char name[3];
  for (int m = 1; m <= 12; ++m) {
    int k = m;
    MONTHS(0, k, name);
    // BACK starts at 0, so the number can only have come from the name.
    int back = 0;
    MONTHS(1, back, name);
    EXPECT_EQ(back, m);
  }
  int m = 3;
  MONTHS(0, m, name);
  EXPECT_EQ(std::string(name, 3), "MAR");
  char lower[3] = {'d', 'e', 'c'};
  MONTHS(1, m, lower);
  EXPECT_EQ(m, 12);
  // A number outside 1 to 12 blanks the name, and an unknown name sets the number to 0. Both write
  // the same message, which is why it stands twice on the screen.
  m = 13;
  MONTHS(0, m, name);
  EXPECT_EQ(std::string(name, 3), "   ");
  char odd[3] = {'U', 'N', 'J'};  // inside "JUNJUL" but not a name
  MONTHS(1, m, odd);
  EXPECT_EQ(m, 0);
  EXPECT_EQ(screen(), "error in months, outside 1:12 range\nerror in months, outside 1:12 range\n");
}

TEST_F(Console, RdnumsCountsNumbersAndWords) {
  textFile(51, "lines.txt",
           "1, 2,,3 abc\n"
           "only letters here\n"
           "\n"
           "1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20 21\n"
           "4.02,\n");
  char t[80];
  float v[kMaxNums];
  int nums = 0, st = 0;
  // The result is the line length, NUMS counts the numbers and ST the words that are none, here
  // "abc". The double comma makes no empty number, and v[3] is 0 because the values are cleared
  // first.
  EXPECT_EQ(RDNUMS(51, nums, st, t, v), 11);
  EXPECT_EQ(nums, 3);
  EXPECT_EQ(st, 1);
  EXPECT_EQ((std::vector<float>(v, v + 4)), (std::vector<float>{1, 2, 3, 0}));
  EXPECT_EQ(std::string(t, 11), "1, 2,,3 abc");
  EXPECT_EQ(RDNUMS(51, nums, st, t, v), 17);
  EXPECT_EQ(nums, 17);  // no number: the line length
  EXPECT_EQ(st, 3);
  // An empty line gives 0 three times; the end of the file differs from it by its negative status,
  // as the last read of this file shows.
  EXPECT_EQ(RDNUMS(51, nums, st, t, v), 0);
  EXPECT_EQ(nums, 0);
  EXPECT_EQ(st, 0);
  // The line holds 21 numbers. The 21st is reported and dropped, and the first 20 stay valid.
  RDNUMS(51, nums, st, t, v);
  EXPECT_EQ(nums, 20);
  EXPECT_EQ(v[19], 20.0f);
  EXPECT_EQ(screen(), "*****TOO MANY NUMBERS, ONLY 20 ACCEPTED\n");
  RDNUMS(51, nums, st, t, v);
  EXPECT_EQ(nums, 1);  // a trailing comma opens no word
  EXPECT_EQ(st, 0);
  RDNUMS(51, nums, st, t, v);
  EXPECT_EQ(st, -1);
  // Only the returned text is cut to 4 characters. The numbers come from the full line, so both
  // 123456 and 7 are found.
  char shortText[4];
  textFile(51, "long.txt", "123456 7\n");
  EXPECT_EQ(RDNUMS(51, nums, st, shortText, v), 4);  // cut to the text length
  EXPECT_EQ(nums, 2);
}

TEST_F(Console, StrnumSplitsAtSeparators) {
  float v[kMaxNums];
  int non = 0;
  // With "." as separator "4.02" falls into "4" and "02", read as 4 and 2.
  EXPECT_EQ(STRNUM(".", "4.02", non, v), 2);
  EXPECT_EQ(v[0], 4.0f);
  EXPECT_EQ(v[1], 2.0f);
  // A blank separator list means blank and comma. The x is skipped and counted in NON, so 3
  // becomes the third number.
  EXPECT_EQ(STRNUM(" ", "1,2 x 3", non, v), 3);
  EXPECT_EQ(non, 1);
  // The words are "1" and "2,3"; the second is no number and is counted in NON.
  EXPECT_EQ(STRNUM(";", "1;2,3", non, v), 1);  // comma is no separator here
  EXPECT_EQ(non, 1);
  std::string many;
  for (int i = 1; i <= 21; ++i) many += std::to_string(i) + " ";
  EXPECT_EQ(STRNUM(" ", many, non, v), 20);
  EXPECT_EQ(screen(), "ERROR-STRNUM-1, Too many numbers, only 20 accepted\n");
}

TEST_F(Console, BrkworWordsAndLimits) {
  // Room for six words of four characters each, stored one behind the other, padded with blanks
  // and without terminators.
  char w[4 * 6];
  int len[6], st = 0;
  EXPECT_EQ(BRKWOR(",,A,,BC,,", 0, " ,", w, len, 4, 6, 0, st), 2);
  EXPECT_EQ(std::string(w, 8), "A   BC  ");
  EXPECT_EQ(len[0], 1);
  EXPECT_EQ(len[1], 2);
  EXPECT_EQ(st, 0);
  EXPECT_EQ(BRKWOR(" , ,", 0, " ,", w, len, 4, 6, 0, st), 0);
  // The first word is cut to the four columns, reported with -11, and the splitting goes on with
  // H.
  EXPECT_EQ(BRKWOR("ABCDEFG H", 0, " ", w, len, 4, 6, 0, st), 2);
  EXPECT_EQ(std::string(w, 8), "ABCDH   ");
  EXPECT_EQ(st, -11);
  // The seventh word has no room: six are kept and the status is -1.
  EXPECT_EQ(BRKWOR("a b c d e f g", 0, " ", w, len, 4, 6, 0, st), 6);
  EXPECT_EQ(st, -1);
  // A digit of 9 silences the message but not the status. Code 4100 does the reverse: its hundreds
  // digit becomes -1, so the message is written and the status stays 0.
  EXPECT_EQ(BRKWOR("a b c d e f g", 0, " ", w, len, 4, 6, 999, st), 6);  // silent
  EXPECT_EQ(st, -1);
  EXPECT_EQ(BRKWOR("a b c d e f g", 0, " ", w, len, 4, 6, 4100, st), 6);  // negative H
  EXPECT_EQ(st, 0);
  // Code 90 has H = 0 and T = 9: the cut of the input is reported, the cut of the word is not. The
  // text shrinks to 500 characters, and the -14 set first is not replaced by -11.
  EXPECT_EQ(BRKWOR(std::string(600, 'x'), 0, " ", w, len, 4, 6, 90, st), 1);
  EXPECT_EQ(len[0], 500);
  EXPECT_EQ(st, -14);
  EXPECT_EQ(screen(),
            "WARNING-BRKWOR-1, Words truncated\n"
            "ERROR-BRKWOR-1, Too many words\n"
            "ERROR-BRKWOR-1, Too many words\n"
            "WARNING-BRKWOR-4, Input string too long, truncating\n");
}

TEST_F(Console, LookupAbbreviationsAndExactEntries) {
  // Entries are 5 characters wide. "S" fits two entries and is refused with a count of 2. "STOP"
  // also fits STOPX, but the entry with a blank right behind the word wins in either order, and
  // the count drops to 1.
  const struct {
    const char* table;
    int n;
    const char* word;
    bool found;
    int nmatch, choice;
  } cases[] = {
      {"SAVE STOP ", 2, "S", false, 2, 1},   {"SAVE STOP ", 2, "SA", true, 1, 1},
      {"SAVE STOP ", 2, "STO", true, 1, 2},  {"STOP STOPX", 2, "STOP", true, 1, 1},
      {"STOPXSTOP ", 2, "STOP", true, 1, 2}, {"SAVE STOP ", 2, "X", false, 0, 0},
      {"SAVE STOP ", 0, "S", false, 0, 0},
  };
  for (const auto& c : cases) {
    int matches[4] = {}, nmatch = -1, choice = 0;
    const std::string_view word(c.word);
    EXPECT_EQ(
        LOOKUP(c.table, 5, c.n, word, 0, static_cast<int>(word.size()), matches, nmatch, choice),
        c.found)
        << c.table << " / " << c.word;
    EXPECT_EQ(nmatch, c.nmatch) << c.word;
    // CHOICE is compared only after a successful lookup; an ambiguous word may leave a candidate
    // in it.
    if (c.found) {
      EXPECT_EQ(choice, c.choice) << c.word;
    }
  }
  int matches[4], nmatch = 0, choice = 0;
  // The word fills the whole entry width, so two matches mean equal entries. The table is searched
  // from its end, hence the order 2, 1 in the message.
  EXPECT_FALSE(LOOKUP("ABAB", 2, 2, "AB", 0, 2, matches, nmatch, choice));
  EXPECT_EQ(nmatch, 2);
  EXPECT_EQ(screen(),
            "LOOKUP: Dear programmer, you have duplicated keyword on the list\n"
            "    2    1\n");
}

}  // namespace
