// The fields of the engine input text against printf: the exponent fields on values that are
// hard for their quick digits, and lines built through WpKorbeLine.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "korbeinp/wpkorbeinp_text.h"

namespace {

// The exponent and fixed fields on values that stress the quick digits: ties of the decimal
// rounding (exact halves and their neighbours one ulp away), powers of ten and their
// neighbours, values that round up to the next power, the ends of the quick range, tiny and huge
// exponents, then a sweep of random values over wide ranges; through WpKorbeText and WpKorbeLine
// alike.
TEST(WpKorbeText, FieldsMatchPrintfOnHardValues) {
  std::vector<double> values = {0.0, -0.0, 5e-324, -5e-324, 2.2250738585072014e-308,
                                1.7976931348623157e308, -1.7976931348623157e308,
                                std::nan(""), HUGE_VAL, -HUGE_VAL, 0.5, 1.5, 2.5, 1.25,
                                0.125, 1.0000000000005, 9.9999999999995, 9.99999999999949,
                                99999999999.95, 1e-16, 1e-17, 1e38, 1e39, 3e-17, 123456789012.5};
  for (int e = -40; e <= 40; ++e) {
    const double v = std::pow(10.0, e);
    for (double x : {v, std::nextafter(v, 0.0), std::nextafter(v, 1e300), -v, 9.5 * v,
                     9.99999999999 * v, 9.999999999995 * v, 1.00000000005 * v})
      values.push_back(x);
  }
  // Exact binary halves at the rounding digit: k + 0.5 scaled by a power of two.
  for (int64_t k : {1LL, 3LL, 12345LL, 99999999LL, 123456789012LL})
    for (int s = -6; s <= 6; ++s) {
      const double v = std::ldexp(static_cast<double>(k) + 0.5, s);
      values.push_back(v);
      values.push_back(std::nextafter(v, 0.0));
      values.push_back(std::nextafter(v, 1e300));
    }
  uint64_t seed = 88172645463325252ULL;
  const auto next = [&seed] {
    seed ^= seed << 13;
    seed ^= seed >> 7;
    seed ^= seed << 17;
    return seed;
  };
  for (int i = 0; i < 2500; ++i) {
    const double unit = static_cast<double>(next() >> 11) * 0x1.0p-53;
    const int e = static_cast<int>(next() % 80) - 40;
    values.push_back((next() & 1 ? -1.0 : 1.0) * unit * std::pow(10.0, e));
    uint64_t bits = next();
    double any;
    std::memcpy(&any, &bits, sizeof any);
    values.push_back(any);
  }
  char want[512];
  int wrong = 0;
  // One field of `kind` ('e' or 'f') through both writers against printf.
  const auto check = [&](char kind, int width, int precision, double v) {
    if (kind == 'e')
      std::snprintf(want, sizeof want, "%*.*e", width, precision, v);
    else
      std::snprintf(want, sizeof want, "%*.*f", width, precision, v);
    WpKorbeText out(nullptr);
    WpKorbeText lined(nullptr);
    {
      WpKorbeLine line(lined);
      if (kind == 'e') {
        out.e(width, precision, v);
        line.e(width, precision, v);
      } else {
        out.f(width, precision, v);
        line.f(width, precision, v);
      }
    }
    if ((out.text() != want || lined.text() != want) && ++wrong < 10)
      ADD_FAILURE() << want << " / " << out.text() << " / " << lined.text();
  };
  const int formats[][2] = {{20, 11}, {20, 10}, {20, 8}, {19, 10}, {18, 8}, {16, 8},
                            {15, 7},  {14, 6},  {11, 3}, {20, 7},  {1, 1},  {30, 12}};
  for (double v : values)
    for (const auto& f : formats) check('e', f[0], f[1], v);
  // The fixed fields on the same values, and on values near their rounding digit.
  for (int k = 0; k < 800; ++k) {
    values.push_back(k * 1e-5 + 5e-6);
    values.push_back(-(k * 1e-6) - 5e-7);
    values.push_back(k * 0.125);
  }
  const int fixed[][2] = {{8, 5}, {10, 6}, {8, 4}, {9, 4}, {3, 1}, {20, 11}, {1, 2}};
  for (double v : values)
    for (const auto& f : fixed) check('f', f[0], f[1], v);
  EXPECT_EQ(wrong, 0);
}

// Lines of many fields through WpKorbeLine, long enough to hand its buffer over on the way.
TEST(WpKorbeText, LineFieldsMatchPrintf) {
  WpKorbeText lined(nullptr);
  std::string want;
  char field[64];
  {
    WpKorbeLine line(lined);
    for (int r = 0; r < 400; ++r) {
      const int64_t v = (r % 2 ? -1 : 1) * static_cast<int64_t>(r) * 7919 * (r % 7 ? 1 : 100000);
      for (int w : {5, 10, 7, 1, 40}) {
        line.i(w, v);
        std::snprintf(field, sizeof field, "%*lld", w, static_cast<long long>(v));
        want += field;
      }
      line.e(20, 11, r * 0.001);
      std::snprintf(field, sizeof field, "%20.11e", r * 0.001);
      want += field;
      line.nl();
      want += '\n';
    }
  }
  EXPECT_EQ(lined.text(), want);
}

}  // namespace
