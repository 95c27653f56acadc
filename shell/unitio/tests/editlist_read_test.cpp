// Reading with edit lists: blanks, implied decimal points, exponent forms, texts, records.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "testutil.h"
#include "unitio/fio.h"

using namespace unitio;
using uiotest::R;

TEST(EditRead, IntegerFields) {
  struct Case {
    const char* fmt;
    const char* text;
    int ios;
    int64_t want;
  } cases[] = {
      {"(I10)", "   1234", 0, 1234},         // short line: the rest reads as blanks
      {"(I5)", "", 0, 0},                     // blank field
      {"(I5)", " 1 2 ", 0, 12},               // blanks inside are ignored
      {"(I5)", "  -7 ", 0, -7},
      {"(I5)", "   +7", 0, 7},
      {"(I5)", "- 3  ", 0, -3},
      {"(I3)", "12345", 0, 123},              // only the field's columns count
      {"(2X,I3)", "12345", 0, 345},
      {"(T3,I2)", "12345", 0, 34},
      {"(I5)", "  1x3", IOS_BADFIELD, 0},
      {"(I5)", "    -", IOS_BADFIELD, 0},
      {"(I5)", " 1.0 ", IOS_BADFIELD, 0},
      {"(I20)", "9223372036854775807", 0, INT64_MAX},
      {"(I20)", "-9223372036854775808", 0, INT64_MIN},
      {"(I20)", "9223372036854775808", IOS_OVERFLOW, 0},
      {"(G5.0)", "   42", 0, 42},
      {"(I20)", "  123456789012345678", 0, 123456789012345678},
      {"(I20)", "1234567890123456789", 0, 1234567890123456789},
  };
  for (const Case& c : cases) {
    int64_t v = -99;
    EXPECT_EQ(R({c.text}, c.fmt, v), c.ios) << c.fmt << " [" << c.text << "]";
    if (c.ios == 0) {
      EXPECT_EQ(v, c.want) << c.fmt << " [" << c.text << "]";
    }
  }
  int32_t i32;
  EXPECT_EQ(R({"99999999999"}, "(I12)", i32), IOS_OVERFLOW);
  EXPECT_EQ(R({"2147483647"}, "(I12)", i32), 0);
  EXPECT_EQ(i32, 2147483647);
  int16_t i16;
  EXPECT_EQ(R({"40000"}, "(I5)", i16), IOS_OVERFLOW);
}

TEST(EditRead, RealFields) {
  struct Case {
    const char* fmt;
    const char* text;
    int ios;
    double want;
  } cases[] = {
      {"(D20.14)", "1", 0, 1e-14},                    // implied decimal point from d
      {"(F10.4)", "     12345", 0, 1.2345},
      {"(F10.4)", "1 2 3 4 5", 0, 1.2345},
      {"(F10.4)", "12.5", 0, 12.5},                    // a point in the field wins
      {"(F10.4)", "", 0, 0.0},
      {"(F10.0)", "      -0.5", 0, -0.5},
      {"(D20.14)", "0.10000000000000D+01", 0, 1.0},
      {"(D20.14)", "-.22500000000000D+01", 0, -2.25},
      {"(E20.14)", "1.5d3", 0, 1500.0},
      {"(E20.14)", "1.5D3", 0, 1500.0},
      {"(E20.14)", "1.5e-3", 0, 0.0015},
      {"(E20.14)", "1.5-3", 0, 0.0015},                // signed exponent without letter
      {"(E20.14)", "1.5+3", 0, 1500.0},
      {"(E20.14)", "-2.5E2", 0, -250.0},
      {"(E20.14)", " 1.5 E 3", 0, 1500.0},
      {"(E20.14)", "  1.5 D -03", 0, 0.0015},
      {"(E10.2)", "15E2", 0, 15.0},                    // implied point, then the exponent
      {"(E20.14)", "1.00000000000e-05", 0, 1e-5},
      {"(E20.3)", "  1.23456789012345678901234567", 0, 1.2345678901234567},
      {"(E30.3)", "0.000000000000000000000000001", 0, 1e-27},
      {"(D25.3)", "1.7976931348623157D+308", 0, 1.7976931348623157e308},
      {"(D12.3)", "4.9D-324", 0, 4.9e-324},
      {"(D12.3)", "1.0D-400", 0, 0.0},                 // underflow reads as zero
      {"(D12.3)", "1.0D+400", IOS_OVERFLOW, 0.0},
      {"(E20.14)", "1.0E3 5", 0, 1e35},                // blanks in the exponent are ignored
      {"(F10.4)", "1.2.3", IOS_BADFIELD, 0.0},
      {"(F10.4)", "1.5E", IOS_BADFIELD, 0.0},
      {"(F10.4)", "abc", IOS_BADFIELD, 0.0},
      {"(F10.4)", "-", IOS_BADFIELD, 0.0},
      {"(F10.4)", ".", IOS_BADFIELD, 0.0},
      {"(F10.4)", "1,5", IOS_BADFIELD, 0.0},
      {"(F10.4)", "E5", IOS_BADFIELD, 0.0},
      {"(2P,F10.0)", "12.", 0, 0.12},                  // scale factor without exponent
      {"(2P,E10.0)", "1.0E1", 0, 10.0},                // an exponent cancels it
      {"(G10.2)", "     12345", 0, 123.45},
      {"(F20.0)", "12345678.87654321", 0, 12345678.87654321},
      {"(F25.0)", "1234567890123456789", 0, 1234567890123456789.0},
      {"(F30.0)", "0.0000000000000000000012345", 0, 1.2345e-21},
      {"(F25.0)", "0.0000000000000000000012345", 0, 1.23e-21},  // cut at the field width
      {"(F25.0)", "        00000000012345678", 0, 12345678.0},
  };
  for (const Case& c : cases) {
    double v = -99.0;
    EXPECT_EQ(R({c.text}, c.fmt, v), c.ios) << c.fmt << " [" << c.text << "]";
    if (c.ios == 0) {
      EXPECT_EQ(v, c.want) << c.fmt << " [" << c.text << "]";
    }
  }
  double v;
  EXPECT_EQ(R({"NaN"}, "(F10.2)", v), 0);
  EXPECT_TRUE(std::isnan(v));
  EXPECT_EQ(R({"  -Infinity"}, "(F12.2)", v), 0);
  EXPECT_EQ(v, -std::numeric_limits<double>::infinity());
  EXPECT_EQ(R({"inf"}, "(F5.2)", v), 0);
  EXPECT_EQ(v, std::numeric_limits<double>::infinity());
  float f;
  EXPECT_EQ(R({"1.0E39"}, "(E10.2)", f), IOS_OVERFLOW);
  EXPECT_EQ(R({"0.1"}, "(E10.2)", f), 0);
  EXPECT_EQ(f, 0.1f);
}

TEST(EditRead, RealsReadBackWhatWasWritten) {
  // Full-precision D25.17 output reads back to the same double.
  for (double x : {1.0 / 3.0, -2.0 / 7.0, 1e-300, 6.02214076e23, 123456789.123456789, 5e-324}) {
    std::string t;
    ASSERT_EQ(WRITE(t, "(D25.17)", x), 0);
    double y = 0;
    ASSERT_EQ(READ(t, "(D25.17)", y), 0) << t;
    EXPECT_EQ(x, y) << t;
  }
}

// D20.14 fields of random values read exactly as the C library reads them.
TEST(EditRead, FieldsAgreeWithStrtod) {
  std::mt19937_64 g(99);
  std::uniform_real_distribution<double> u(-1e3, 1e3);
  for (int i = 0; i < 5000; ++i) {
    double x = u(g) * std::pow(10.0, static_cast<int>(g() % 60) - 30);
    for (const char* fmt : {"(D20.14)", "(E24.17)", "(F30.10)"}) {
      std::string t;
      ASSERT_EQ(WRITE(t, fmt, x), 0);
      if (t.find('*') != std::string::npos) continue;  // too big for the F field
      double y = 0;
      ASSERT_EQ(READ(t, fmt, y), 0) << t;
      std::string c = t;
      for (char& ch : c)
        if (ch == 'D') ch = 'E';
      ASSERT_EQ(y, std::strtod(c.c_str(), nullptr)) << t;
    }
  }
}

TEST(EditRead, Texts) {
  char f2[2], f4[4];
  std::string s;
  EXPECT_EQ(R({"abcd"}, "(A4)", ftext(f2, 2)), 0);
  EXPECT_EQ(std::string(f2, 2), "cd");  // rightmost characters of a wider field
  EXPECT_EQ(R({"abcd"}, "(A2)", ftext(f4, 4)), 0);
  EXPECT_EQ(std::string(f4, 4), "ab  ");
  EXPECT_EQ(R({"ab"}, "(A)", ftext(f4, 4)), 0);
  EXPECT_EQ(std::string(f4, 4), "ab  ");  // short record: padded
  EXPECT_EQ(R({"ab"}, "(A6)", ftext(f4, 4)), 0);
  EXPECT_EQ(std::string(f4, 4), "    ");  // the rightmost 4 of "ab    "
  EXPECT_EQ(R({" Warpage analysis"}, "(A80)", s), 0);
  EXPECT_EQ(s, " Warpage analysis" + std::string(63, ' '));
  EXPECT_EQ(R({"xy rest of it"}, "(A2,1X,A)", ftext(f2, 2), s), 0);
  EXPECT_EQ(s, "rest of it");
  char name[20];
  int link;
  EXPECT_EQ(R({"TET4BODYNAMEPART         7"}, "(5A4,I10)", ftextarr(name, 4, 5), link), 0);
  EXPECT_EQ(std::string(name, 20), "TET4BODYNAMEPART    ");
  EXPECT_EQ(link, 7);
  int i;
  EXPECT_EQ(R({"x"}, "(A1)", i), IOS_TYPE);
  EXPECT_EQ(R({"1"}, "(F5.1)", i), IOS_TYPE);
  double d;
  EXPECT_EQ(R({"1"}, "(I5)", d), IOS_TYPE);
}

TEST(EditRead, RecordsReversionAndEndOfFile) {
  int v[10] = {};
  // Fewer items than descriptors: the rest of the record is skipped.
  uiotest::LinesSource src({"    1    2    3", "    4"});
  int a = 0, b = 0;
  Item ia[] = {detail::refOf(a)};
  ASSERT_EQ(formatRead(editList("(3I5)"), ia, 1, src), 0);
  Item ib[] = {detail::refOf(b)};
  ASSERT_EQ(formatRead(editList("(3I5)"), ib, 1, src), 0);
  EXPECT_EQ(a, 1);
  EXPECT_EQ(b, 4);

  // More items than descriptors: the next record, from the start of the list.
  int nrec = 0;
  uiotest::LinesSource s2({" 1 2", " 3 4", " 5"});
  Item iv[] = {detail::refOf(arr(v, 5))};
  ASSERT_EQ(formatRead(editList("(2I2)"), iv, 1, s2, &nrec), 0);
  EXPECT_EQ(nrec, 3);
  EXPECT_EQ(std::vector<int>(v, v + 5), (std::vector<int>{1, 2, 3, 4, 5}));

  // "/" moves to the next record.
  EXPECT_EQ(R({" 1 9", " 2"}, "(I2,/,I2)", a, b), 0);
  EXPECT_EQ(a * 10 + b, 12);

  // Spring set: 3D20.10,/,4D20.10.
  double sp[7];
  EXPECT_EQ(R({"1.0                 2.0                 3.0",
               "4.0                 5.0                 6.0                 7.0"},
              "(3D20.10,/,4D20.10)", arr(sp, 7)),
            0);
  EXPECT_EQ(sp[0] + sp[6], 8.0);

  // End of file: at the start, and when a record is missing in the middle.
  EXPECT_EQ(R({}, "(I5)", a), IOS_END);
  EXPECT_EQ(R({" 1 2"}, "(2I2)", arr(v, 3)), IOS_END);
  // A read with no items still takes a record.
  EXPECT_EQ(R({}, "(A)"), IOS_END);
  EXPECT_EQ(R({"x"}, "(A)"), 0);
  // A list without data descriptors cannot take items.
  EXPECT_EQ(R({"x", "y"}, "(1X)", a), IOS_BADFORMAT);
}

// The control records of an engine input file, written the way the engine-input writer
// writes them (C formats), read with the edit lists of the control-record reader.
TEST(EditRead, EngineInputCards) {
  char line[256];
  std::vector<std::string> lines;
  lines.push_back("KORBE  V.6.0.0");
  lines.push_back(" Warpage analysis using Tetrahedral elements");
  std::snprintf(line, sizeof line, "%10d%10d%10d%10d%10d%10d%10d%5d%5d", 2, 3, 1500, 6000, 1500,
                6000, 3, -45, 14);
  lines.push_back(line);
  std::snprintf(line, sizeof line, "%10d%10d%10d%10d%10d%10d%10d%10d%10d", 1, 0, 0, 1, 0, 0, 0, 1, 0);
  lines.push_back(line);
  lines.push_back("         2         1        -10.10000000000000D-49 0.1000D-05 0.1000D-07  1.0000");
  std::snprintf(line, sizeof line, "%15.7e%15.7e%9.4f %9.4f", 0.0, 0.0, 0.0, 0.0);
  lines.push_back(line);
  std::snprintf(line, sizeof line, "%10d%20.11e%20.11e%20.11e%5d%5d%5d", 17, 1.5, -2.25, 1e-3, 0, 1, 0);
  lines.push_back(line);
  std::snprintf(line, sizeof line, "%7d", 1234);
  lines.push_back(line);
  // Wide element record, every field in 10 columns as the writer makes it for big models,
  // and the reader's layout of the same record.
  lines.push_back("    123456    1    1    0    0    0    100001    100002    100003    100004"
                  "    100005    100006    100007    100008    100009    100010");

  uiotest::LinesSource src(lines);
  auto rd = [&](std::string_view fmt, auto&&... a) {
    Item items[] = {detail::refOf(std::forward<decltype(a)>(a))...};
    return formatRead(editList(fmt), items, sizeof...(a), src);
  };
  char head[80], title[80];
  ASSERT_EQ(rd("(A80)", ftext(head, 80)), 0);
  ASSERT_EQ(rd("(A80)", ftext(title, 80)), 0);
  EXPECT_EQ(std::string(title, 45), " Warpage analysis using Tetrahedral elements ");

  int MODEX, NSOLVE, NSN, NELTOT, NSNMAX, NELMAX, KMODEL, MAXCON, NCNODE;
  ASSERT_EQ(rd("(7I10,2I5)", MODEX, NSOLVE, NSN, NELTOT, NSNMAX, NELMAX, KMODEL, MAXCON, NCNODE), 0);
  EXPECT_EQ(NSN, 1500);
  EXPECT_EQ(MAXCON, -45);
  EXPECT_EQ(NCNODE, 14);
  int s2[9];
  ASSERT_EQ(rd("(9I10)", arr(s2, 9)), 0);
  EXPECT_EQ(s2[0] + s2[3] + s2[7], 3);
  int IREDU, KPOSD, ISTOR;
  double STOL, ETOL, CTOL, RELAX;
  ASSERT_EQ(rd("(3I10,D20.14,2D11.4,F8.4)", IREDU, KPOSD, ISTOR, STOL, ETOL, CTOL, RELAX), 0);
  EXPECT_EQ(ISTOR, -1);
  EXPECT_EQ(STOL, 1e-50);
  EXPECT_EQ(ETOL, 1e-6);
  EXPECT_EQ(CTOL, 1e-8);
  EXPECT_EQ(RELAX, 1.0);
  double d2[4] = {9, 9, 9, 9};
  ASSERT_EQ(rd("(2D15.9,2F10.4)", arr(d2, 4)), 0);
  EXPECT_EQ(d2[0] + d2[1] + d2[2] + d2[3], 0.0);
  int node, klt, idset, conn;
  double x, y, z;
  ASSERT_EQ(rd("(I10,3D20.14,3I5)", node, x, y, z, klt, idset, conn), 0);
  EXPECT_EQ(node, 17);
  EXPECT_EQ(x, 1.5);
  EXPECT_EQ(y, -2.25);
  EXPECT_EQ(z, 1e-3);
  EXPECT_EQ(idset, 1);
  int label;
  ASSERT_EQ(rd("(15I10)", label), 0);  // a "%7d" label read in ten columns
  EXPECT_EQ(label, 1234);
  int elem[16];
  ASSERT_EQ(rd("(I10,5I5,10I10)", arr(elem, 16)), 0);
  EXPECT_EQ(elem[0], 123456);
  EXPECT_EQ(elem[1], 1);
  EXPECT_EQ(elem[6], 100001);
  EXPECT_EQ(elem[15], 100010);
  EXPECT_EQ(rd("(A)"), IOS_END);
}

TEST(EditRead, InternalTexts) {
  double v = 0;
  EXPECT_EQ(READ(std::string_view("  12.5"), "(F38.0)", v), 0);
  EXPECT_EQ(v, 12.5);
  int i = 0, j = 0;
  EXPECT_EQ(READ("  7", "(I3)", i), 0);
  EXPECT_EQ(i, 7);
  EXPECT_EQ(READ("  7", "(I3,/,I3)", i, j), IOS_END);  // one record only
  std::string text = "0.25";
  EXPECT_EQ(READ(text, "(D15.7)", v), 0);
  EXPECT_EQ(v, 0.25);
}
