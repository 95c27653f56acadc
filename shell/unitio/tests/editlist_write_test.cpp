// Writing with edit lists: (edit list, values, expected text) per descriptor.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "testutil.h"
#include "unitio/fio.h"

using namespace unitio;
using uiotest::W;

namespace {

// Formats values through edit lists and compares the resulting text, character by character, with
// what is expected. Most tests build a table of Case rows: W parses the list, collects the records
// joined by line ends, and returns either that text or "ERR" with the status number. A whole table
// is therefore formatted before check compares its first row. Later tests leave the tables to
// examine the cache behind editList, refused lists, writes into memory, and rounding against the
// digits printed by snprintf.
struct Case {
  std::string got;
  std::string want;
  int line;
};
// A macro, so that __LINE__ gives the row in the table; inside a function it would name the same
// line for every case.
#define C(expr, want) Case{expr, want, __LINE__}

// EXPECT_EQ does not stop the test, so one run reports all the wrong rows of a table.
void check(const std::vector<Case>& cases) {
  for (const Case& c : cases) EXPECT_EQ(c.got, c.want) << "case at line " << c.line;
}

const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

}  // namespace

// The sign takes a column: -99 fits I3 but -100 needs four and gives stars. In I5.3 the second
// number is the least count of digits, so 7 becomes 007, and with I5.0 a zero has no digits at
// all. The smallest int64_t is included because its magnitude does not fit the same type, so
// simply negating it would overflow.
TEST(EditWrite, Integers) {
  check({
      C(W("(I5)", 42), "   42"),
      C(W("(I5)", -42), "  -42"),
      C(W("(I3)", 1234), "***"),
      C(W("(I3)", -99), "-99"),
      C(W("(I3)", -100), "***"),
      C(W("(I5)", 100000), "*****"),  // a value too wide for I5 in a fatal line
      C(W("(I5.3)", 7), "  007"),
      C(W("(I5.3)", -7), " -007"),
      C(W("(I5.0)", 0), "     "),
      C(W("(I2.2)", 5), "05"),  // clock fields
      C(W("(I0)", -123), "-123"),
      C(W("(I10)", int64_t{12345678901}), "**********"),
      C(W("(I20)", std::numeric_limits<int64_t>::min()), "-9223372036854775808"),
      C(W("(I4)", int16_t{-5}), "  -5"),
      C(W("(I4)", int8_t{7}), "   7"),
      C(W("(2I5)", 1, 2), "    1    2"),
      C(W("(7I1)", 1, 2, 3, 4, 5, 6, 7), "1234567"),  // IDOF in the echo
  });
}

TEST(EditWrite, FixedPoint) {
  check({
      C(W("(F10.4)", 3.14159265), "    3.1416"),
      C(W("(F8.5)", 0.001), " 0.00100"),
      C(W("(F5.3)", 0.5), "0.500"),
      C(W("(F4.3)", 0.5), ".500"),     // no room for the leading zero
      C(W("(F5.3)", -0.5), "-.500"),
      C(W("(F4.3)", -0.5), "****"),
      C(W("(F5.0)", 2.6), "   3."),
      C(W("(F5.0)", 0.3), "   0."),    // the zero is the only digit: always written
      C(W("(F2.0)", 0.3), "0."),
      C(W("(F5.2)", -0.001), "-0.00"),
      C(W("(F6.2)", 9.996), " 10.00"),
      C(W("(F5.2)", 123.456), "*****"),
      C(W("(F10.4)", 1e30), "**********"),
      C(W("(F10.2)", 0.125), "      0.12"),  // exact tie: to even
      C(W("(F10.2)", 0.375), "      0.38"),
      C(W("(F8.4)", 1.0), "  1.0000"),
      C(W("(F10.2)", 1234567.891), "1234567.89"),
      C(W("(F10.6)", 1.0e-7), "  0.000000"),
      C(W("(F5.1)", 0.0f), "  0.0"),
      C(W("(F5.1)", kNaN), "  NaN"),
      C(W("(F5.1)", -kInf), " -Inf"),
      C(W("(F10.1)", kInf), "  Infinity"),
      C(W("(F2.1)", kInf), "**"),
  });
}

// The mantissa lies between 0.1 and 1, so the printed exponent is one above that of the usual
// notation: 1e100 is 0.1 times 10 to the 101. That is why 1e-100 still has the two-digit exponent
// -99 and keeps its letter, while 1e-101 reaches -100 and loses it. When Ee gives the exponent
// width, an exponent that needs more digits fills the field with stars.
TEST(EditWrite, ExponentForms) {
  check({
      C(W("(E12.4)", 1.23456), "  0.1235E+01"),
      C(W("(E12.4)", 0.0), "  0.0000E+00"),
      C(W("(E12.4)", -1.23456), " -0.1235E+01"),
      C(W("(E10.4)", -1.23456), "-.1235E+01"),
      C(W("(E9.4)", -1.23456), "*********"),
      C(W("(E10.3E3)", 1e-50), "0.100E-049"),
      C(W("(E10.3E3)", -1e-50), "-.100E-049"),
      C(W("(E10.3E3)", 1e-6), "0.100E-005"),
      C(W("(E12.6E3)", 123.456), ".123456E+003"),   // no room for the zero
      C(W("(E12.6E3)", -123.456), "************"),
      C(W("(E15.5E3)", 1.5), "   0.15000E+001"),
      C(W("(E11.3E3)", 2.5e-3), " 0.250E-002"),
      C(W("(E13.5E3)", 0.002), " 0.20000E-002"),
      C(W("(E11.4)", 1.0e100), " 0.1000+101"),      // three exponent digits: no letter
      C(W("(E11.4)", 1.0e-101), " 0.1000-100"),
      C(W("(E11.4)", 1.0e-100), " 0.1000E-99"),
      C(W("(E11.4)", 1.0e300), " 0.1000+301"),
      C(W("(E9.2E1)", 1e10), "*********"),          // exponent 11 in one digit
      C(W("(E10.4E1)", 0.5), " 0.5000E+0"),
      C(W("(E12.4)", 0.99996), "  0.1000E+01"),      // rounding carries into the exponent
      C(W("(E12.4)", kNaN), "         NaN"),
      C(W("(E12.4)", -kInf), "   -Infinity"),
      C(W("(E12.4)", 1.5f), "  0.1500E+01"),
      C(W("(D20.14)", 1.0), "0.10000000000000D+01"),
      C(W("(D20.14)", -1.0), "-.10000000000000D+01"),
      C(W("(D20.14)", 1.0 / 3.0), "0.33333333333333D+00"),
      C(W("(D15.7)", 3.14159265), "  0.3141593D+01"),
      C(W("(D10.3)", 1e-6), " 0.100D-05"),
      C(W("(D11.4)", 1e-200), " 0.1000-199"),
      C(W("(D20.14)", 1e-50), "0.10000000000000D-49"),
  });
}

// In E and D output kP moves the point and lowers the exponent to match, so the value stays the
// same: 12345.678 under 1P is 1.2346E+04, with one digit more than d. In F output there is no
// exponent to make up for it, and the number printed is multiplied: 1.0 appears as 10.00.
TEST(EditWrite, ScaleFactor) {
  check({
      C(W("(1PE12.4)", 12345.678), "  1.2346E+04"),
      C(W("(1PE12.4)", 0.0), "  0.0000E+00"),
      C(W("(1P,D10.4)", 2.0e10), "2.0000D+10"),
      C(W("(1P,D10.3)", -2.0e10), "-2.000D+10"),
      C(W("(1P,E10.5E1)", 12345678.0), "1.23457E+7"),
      C(W("(1P,E10.4E1)", 1.0e-5), " 1.0000E-5"),
      C(W("(1P,D14.7)", 1.5e-3), " 1.5000000D-03"),
      C(W("(-1PE12.4)", 12.3), "  0.0123E+03"),
      C(W("(2PE12.4)", 12.3), "  12.300E+00"),
      C(W("(1P3E11.3)", 1.0, 2.0, 3.0), "  1.000E+00  2.000E+00  3.000E+00"),
      // kP stays in force and scales F output, until 0P.
      C(W("(1PE10.3,F6.2)", 1.0, 1.0), " 1.000E+00 10.00"),
      C(W("(1PE10.3,0PF6.2)", 1.0, 1.0), " 1.000E+00  1.00"),
      C(W("(5PE10.3)", 1.0), "**********"),  // k beyond d+1
  });
}

// The rounded value chooses the form. With four digits, 0.099996 rounds to 0.1000 and is written
// fixed, but 9999.6 rounds to 10000 and needs the exponent form. The fixed form leaves blanks
// where the exponent would stand, four normally and three with E1, so 123.4 in G12.4 fills eight
// columns and then four blanks.
TEST(EditWrite, GeneralEditing) {
  check({
      C(W("(G13.7E1)", 12.5), "  12.50000   "),
      C(W("(G13.7E1)", 9999990.0), "  9999990.   "),
      C(W("(G12.4)", 123.4), "   123.4    "),
      C(W("(G12.4)", 0.05), "  0.5000E-01"),
      C(W("(G12.4)", 0.099996), "  0.1000    "),  // rounds up into the fixed range
      C(W("(G12.4)", 9999.6), "  0.1000E+05"),
      C(W("(G12.4)", 0.0), "   0.000    "),
      C(W("(1PG12.4)", 0.05), "  5.0000E-02"),   // scale factor only in the E form
      C(W("(1PG12.4)", 5.0), "   5.000    "),
      C(W("(G5.1)", 7), "    7"),
      C(W("(G6.1)", "ab"), "    ab"),
  });
}

// X, T, TL and TR only move the position; blanks appear when something is written further right.
// Moving back and writing replaces characters, so TL2 after abcd puts Z over the c.
TEST(EditWrite, TextsAndPositions) {
  // There is no terminating zero here, so the length has to be passed along. The bar in the
  // expected text makes the kept trailing blanks visible.
  char fixed[4] = {'a', 'b', ' ', ' '};
  std::string s = "xyz";
  check({
      C(W("(A6)", "abc"), "   abc"),
      C(W("(A2)", "abc"), "ab"),
      C(W("(A)", "abc"), "abc"),
      C(W("(A)", s), "xyz"),
      C(W("(A)", std::string_view("q")), "q"),
      C(W("(A,'|')", ftext(fixed, 4)), "ab  |"),
      C(W("(2A2)", ftextarr(fixed, 2, 2)), "ab  "),
      C(W("('It''s',\"a\"\"b\")"), "It'sa\"b"),
      C(W("(1X,5('*'))"), " *****"),
      C(W("(24X,31('*'))"), std::string(24, ' ') + std::string(31, '*')),
      C(W("(I3,5X)", 1), "  1"),                 // trailing X adds nothing
      C(W("(T5,'ab',T2,'x')"), " x  ab"),
      C(W("(A,TL2,'Z')", "abcd"), "abZd"),
      C(W("('ab',TR3,'c')"), "ab   c"),
      C(W("(5X,'a')"), "     a"),
      C(W("(' A=',I2,:,' B=',I2)", 1), " A= 1"),
      C(W("(' A=',I2,' B=',I2)", 1), " A= 1 B="),  // texts up to the next data descriptor
      C(W("(' N=',I3)"), " N="),
      C(W("(I5)"), ""),
      C(W("1X,I3,2X,A1", 5, "k"), "   5  k"),      // no outer parentheses
      C(W(" ( 1 X , I 3 ) ", 5), "   5"),          // blanks are insignificant
  });
}

// When items remain at the end of the list, a new record starts and the list resumes at its last
// group. For (I2,2(I3)) with six values, the first record takes 1, 2 and 3, the second only the
// group with 4 and 5, and the third 6.
TEST(EditWrite, RecordsAndReversion) {
  int v[30];
  // Each value is its index plus one, so the strided case, starting at v[1] in steps of ten, must
  // print 2, 12 and 22.
  for (int i = 0; i < 30; ++i) v[i] = i + 1;
  check({
      C(W("(I2,/,I2)", 1, 2), " 1\n 2"),
      C(W("(I2,/)", 1), " 1\n"),
      C(W("(/)"), "\n"),
      C(W("(I1,3/,I1)", 1, 2), "1\n\n\n2"),
      C(W("(3I3)", arr(v, 7)), "  1  2  3\n  4  5  6\n  7"),
      C(W("(I2,2(I3))", arr(v, 6)), " 1  2  3\n  4  5\n  6"),
      C(W("(2(I2,'x'))", arr(v, 1)), " 1x"),
      C(W("(1X,2(I2,1X),'|',I2)", arr(v, 5)), "  1  2 | 3\n 4  5 |"),
      // Reversion goes to the last top-level group with its repeat count, and that group's
      // leading "/" starts another record.
      C(W("(I1,(/,2I2))", arr(v, 7)), "1\n 2 3\n\n 4 5\n\n 6 7"),
      C(W("(10I3)", arr(v, 0)), ""),
      C(W("(20I3)", arr(v + 1, 3, 10)), "  2 12 22"),  // strided: a matrix row
  });
  // Going back to the start of such a list could never use up the item, so the write has to end
  // with a status instead of repeating forever.
  EXPECT_EQ(W("('abc')", 1), "ERR" + std::to_string(IOS_BADFORMAT));  // nothing takes the item
}

// The record begins with a blank of its own, which is why a text that already starts with one
// shows two. Numbers take only the columns they need.
TEST(EditWrite, ListDirected) {
  check({
      C(W("*", " mam mamax =", 12, 345), "  mam mamax = 12 345"),
      C(W("*", 0.1, 100.0, 1.5e20, -2.0f), " 0.1 100.0 1.5E+20 -2.0"),
      C(W("*"), " "),
  });
}

// Records of the engine input (control cards, nodes and element records) and listing lines.
TEST(EditWrite, EngineCards) {
  // Neighbouring fields may touch without a blank, as D20.14 fills all twenty columns, so column
  // positions alone separate the values. The temporary vector in the 20-node case lives until the
  // check call ends, so its pointer is still valid while W formats.
  check({
      C(W("(7I10,2I5)", 2, 3, 1000, 4000, 1000, 4000, 3, -45, 14),
        "         2         3      1000      4000      1000      4000         3  -45   14"),
      C(W("(9I10)", 1, 0, 0, 1, 0, 0, 0, 1, 0),
        "         1         0         0         1         0         0         0         1"
        "         0"),
      C(W("(3I10,D20.14,2D11.4,F8.4)", 2, 1, -1, 1e-50, 1e-6, 1e-8, 1.0),
        "         2         1        -10.10000000000000D-49 0.1000D-05 0.1000D-07  1.0000"),
      C(W("(15I5)", 1, 1, 1, 1, 0, 15, 0, 0, 1, 2, 0, 1, 0, 0, 0),
        "    1    1    1    1    0   15    0    0    1    2    0    1    0    0    0"),
      C(W("(3D20.14)", 0.001, 1.0, 1.0),
        "0.10000000000000D-020.10000000000000D+010.10000000000000D+01"),
      C(W("(6I5,2D20.14,I5)", 0, 0, 0, 0, 0, 0, 0.0, 0.0, 0),
        "    0    0    0    0    0    00.00000000000000D+000.00000000000000D+00    0"),
      C(W("(2D15.9,2F10.4)", 0.0, 0.0, 0.5, 0.25),
        "0.000000000D+000.000000000D+00    0.5000    0.2500"),
      C(W("(I10,3D20.14,3I5)", 17, 1.5, -2.25, 1e-3, 0, 1, 0),
        "        170.15000000000000D+01-.22500000000000D+010.10000000000000D-02    0    1    0"),
      // Narrow element record of a 20-node element: 16 items on the first line, the rest on a
      // continuation line after 30 blanks.
      C(W("(16I5,(/,30X,10I5))", arr(std::vector<int>{1, 1, 1, 0, 0, 0, 11, 12, 13, 14, 15, 16,
                                                       17, 18, 19, 20, 21, 22, 23, 24, 25, 26,
                                                       27, 28, 29, 30}.data(), 26)),
        "    1    1    1    0    0    0   11   12   13   14   15   16   17   18   19   20\n" +
            std::string(30, ' ') + "   21   22   23   24   25   26   27   28   29   30"),
      // Wide element record: 135 columns.
      C(W("(I10,5I5,10I10)", 123456, 1, 1, 0, 0, 0, 100001, 100002, 100003, 100004, 100005,
          100006, 100007, 100008, 100009, 100010),
        "    123456    1    1    0    0    0    100001    100002    100003    100004    100005"
        "    100006    100007    100008    100009    100010"),
      C(W("(14X,'NUMBER OF NODES FOR STRUCTURE . . . .  NSN = ',I10)", 1234),
        "              NUMBER OF NODES FOR STRUCTURE . . . .  NSN =       1234"),
      C(W("(14X,'TOLERANCE TO DEFINE INDEFINITE [K]. . STOL = ',E10.3E3)", 1e-50),
        "              TOLERANCE TO DEFINE INDEFINITE [K]. . STOL = 0.100E-049"),
      C(W("(/,5X,3(A6,2X),'   ',3(I8))", "Neltot", "NEQ", "NSN", 10, 20, 30),
        "\n     Neltot     NEQ     NSN" + std::string(5, ' ') + "      10      20      30"),
      C(W("(' ** KORBE EXECUTION COMPLETED :  CPU TIME =',F10.2,' SECS **')", 12.346),
        " ** KORBE EXECUTION COMPLETED :  CPU TIME =     12.35 SECS **"),
      C(W("(1X,A12,' MATRIX',I4,' ROWS',I4,' COLUMNS',/,1X,38('-'))", "CONNECTION  ", 12345, 3),
        " CONNECTION   MATRIX**** ROWS   3 COLUMNS\n " + std::string(38, '-')),
  });
}

TEST(EditWrite, RuntimeBuiltListsAndCache) {
  // A list built into the same buffer twice must not be served from the first parse.
  char buf[24];
  // The %2d fields keep both lists at the same length, so address and length alone cannot tell
  // them apart; only the characters can. The padding blanks inside the list are ignored by the
  // parser.
  std::snprintf(buf, sizeof buf, "(I4,%2dX,%2dI%2d)", 12, 2, 5);
  EXPECT_EQ(W(std::string_view(buf), 1, 2, 3), "   1" + std::string(12, ' ') + "    2    3");
  std::snprintf(buf, sizeof buf, "(I4,%2dX,%2dI%2d)", 1, 2, 3);
  EXPECT_EQ(W(std::string_view(buf), 1, 2, 3), "   1   2  3");
  // Equal text from different storage must give the very same parsed object, which shows that the
  // cache compares contents.
  EXPECT_EQ(&editList("(I5)"), &editList(std::string("(I5)")));
}

TEST(EditWrite, BadListsAndTypes) {
  // Several of these are close to valid lists: I0 is accepted but F0.2 and A0 are not, and a text
  // is repeated as 5('*'), not as 3'x'. A signed number is only good before P.
  for (const char* bad : {"(I5", "(Q5)", "(F10)", "(E10.)", "(I5,'abc)", "(I2,())", "(0I5)", "(T0)",
                          "(A0)", "(F0.2)", "(E10.3E)", "(3'x')", "(-I5)", "(I5))",
                          "(((((((((((((((((((((((((((((((((((I1)))))))))))))))))))))))))))))))))))"}) {
    // A refused list still yields an object, with ok() false and a message naming the column; the
    // write then reports the status.
    const EditList& el = editList(bad);
    EXPECT_FALSE(el.ok()) << bad;
    EXPECT_NE(el.error().find("column"), std::string::npos) << el.error();
    EXPECT_EQ(W(bad, 1), "ERR" + std::to_string(IOS_BADFORMAT)) << bad;
  }
  // Items are not converted to suit the descriptor: a real is refused by I, and an integer by F
  // and by A, although G accepts integers and texts.
  EXPECT_EQ(W("(I5)", 1.0), "ERR" + std::to_string(IOS_TYPE));
  EXPECT_EQ(W("(F5.1)", 1), "ERR" + std::to_string(IOS_TYPE));
  EXPECT_EQ(W("(A)", 1), "ERR" + std::to_string(IOS_TYPE));
}

TEST(EditWrite, InternalTexts) {
  // The old content shows that a write replaces the string and does not append to it.
  std::string t = "old";
  EXPECT_EQ(WRITE(t, "(I10)", 42), 0);
  EXPECT_EQ(t, "        42");
  // A text in memory holds a single record, so the slash that starts a second one is an error.
  EXPECT_EQ(WRITE(t, "(I2,/,I2)", 1, 2), IOS_INTERNAL);

  // Left uninitialised, so the comparison below holds only if the write fills the tail with
  // blanks.
  char f[8];
  EXPECT_EQ(WRITE(ftext(f, 8), "(I3)", 7), 0);
  EXPECT_EQ(std::string(f, 8), "  7     ");
  // The nine-column record does not fit eight characters; its leading blanks count even though the
  // 7 alone would fit.
  EXPECT_EQ(WRITE(ftext(f, 8), "(I9)", 7), IOS_INTERNAL);
}

// The exponent forms round correctly for every digit count: compared with C printf, which
// rounds exactly, on random values of every magnitude and on values next to a rounding tie.
TEST(EditWrite, ExponentDigitsAgreeWithExactRounding) {
  // The fixed seed makes the generator repeat its sequence, so a failure can be reproduced.
  std::mt19937_64 g(12345);
  std::vector<double> values;
  std::uniform_real_distribution<double> u(-1e3, 1e3);
  for (int i = 0; i < 3000; ++i) {
    // Random bits taken as a double spread over the whole exponent range, which a uniform
    // distribution would not do. Infinities, NaNs and zero are dropped.
    uint64_t bits = g();
    double x;
    std::memcpy(&x, &bits, 8);
    if (std::isfinite(x) && x != 0) values.push_back(x);
    values.push_back(u(g));
  }
  for (int i = 0; i < 1500; ++i) {  // (n + 1/2) * 10**k and its neighbours
    // The power and the product are themselves rounded, so t may only lie near a tie; the next
    // doubles on both sides are added to catch rounding in the wrong direction.
    double t = (static_cast<double>(g() % 100000000) + 0.5) * std::pow(10.0, static_cast<int>(g() % 40) - 20);
    values.push_back(t);
    values.push_back(std::nextafter(t, 0.0));
    values.push_back(std::nextafter(t, 1e300));
  }
  // Includes exact ties and both ends of the range, the smallest subnormal and the largest finite
  // double.
  for (double v : {0.125, 2.5, 1.5, 0.5, 1e22, 1e23, 9.999999999999999e22, 5e-324, 1.7976931348623157e308})
    values.push_back(v);
  int bad = 0;
  for (double x : values) {
    // Up to 17 digits, enough to tell any two doubles apart. After ten mismatches the comparisons
    // stop, to keep the log short.
    for (int nd = 1; nd <= 17 && bad < 10; ++nd) {
      char ref[64];
      // One digit stands before the point, so nd - 1 decimals give nd digits in all. The sign is
      // left out here and added when the expected text is put together.
      std::snprintf(ref, sizeof ref, "%.*e", nd - 1, std::fabs(x));
      std::string digs;
      const char* p = ref;
      for (; *p != 'e'; ++p)
        if (*p != '.') digs += *p;
      // The loop left p at the letter e. The exponent goes up by one because the point moves
      // before the first digit: 1234.5 with three digits is 1.23e+03 in C and 0.123E+04 here.
      int ex = std::atoi(p + 1) + 1;
      char et[16];
      // The letter gives way to a third exponent digit. Three are enough, since the exponents of
      // doubles run from -323 to 309 in this form.
      if (std::abs(ex) <= 99) std::snprintf(et, sizeof et, "E%c%02d", ex < 0 ? '-' : '+', std::abs(ex));
      else std::snprintf(et, sizeof et, "%c%03d", ex < 0 ? '-' : '+', std::abs(ex));
      std::string want = std::string(x < 0 ? "-" : "") + "0." + digs + et;
      // The longest text has 24 characters, a sign, 0., 17 digits and the exponent, so the
      // subtraction cannot wrap below zero.
      want = std::string(40 - want.size(), ' ') + want;
      std::string got = W("(E40." + std::to_string(nd) + ")", x);
      if (got != want) {
        ++bad;
        // Hexadecimal output shows the exact value of x, which a rounded decimal could hide.
        ADD_FAILURE() << std::hexfloat << x << " nd " << nd << ": " << got << " != " << want;
      }
    }
  }
}
