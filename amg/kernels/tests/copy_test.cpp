// The copy, precision-change, gather, scatter and zero kernels against plain loops written
// here, on every thread setting, and the rows of their contract: only the range and the
// scatter positions change, negation gives -0, widening and rounding are exact conversions.
#include "kernels/copy.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "front/tests/amgfix.h"
#include "kernels/tests/kerneldata.h"

namespace {

using kerneltest::sameBits;

// The two table-driven tests run each row of copyCases() on Arrays objects that start out equal
// and compare complete arrays, so a stray write outside the range shows up as well as a wrong
// value. The last test works instead on vectors of three or four entries whose results are known
// bit by bit.
class AmgCopyKernels : public amgtest::AmgTest {};

// Every array a kernel of the family reads or writes, for the range N1..N2 of n entries from
// N1 = 4. The arrays reach 5 entries past N2; the map ID is a random injection into them, so
// a scatter leaves positions of Y and Y2 untouched; sources hold +0 and -0 now and then.
struct Arrays {
  // Starting at 4 rather than 1 leaves positions 1..3 in front of the range, where a write before
  // N1 would be noticed.
  static constexpr int kN1 = 4;
  // The length is n + 8 and N2 is n + 3: for n = 20 the arrays have 28 entries and the range is
  // 4..23. The seeds are fixed because the tests build the expected and the actual Arrays
  // separately and need both to start from the same contents.
  explicit Arrays(int n)
      : len(kN1 + n + 4),
        xd(kerneltest::randomVector<double>(len, 21, -3.0, 3.0)),
        xs(kerneltest::randomVector<float>(len, 22, -3.0, 3.0)),
        yd(kerneltest::randomVector<double>(len, 23)),
        y2d(kerneltest::randomVector<double>(len, 24)),
        ys(kerneltest::randomVector<float>(len, 25)),
        us(kerneltest::randomVector<float>(len, 26)),
        id(static_cast<size_t>(len)) {
    for (int k = 0; k < len; k += 17) xd[k] = xs[k] = 0.0;
    // This runs after the +0 loop, so an index on both strides, such as k = 119 = 7·17 = 5 + 6·19,
    // ends up as -0.
    for (int k = 5; k < len; k += 19) xd[k] = xs[k] = -0.0;
    std::iota(id.begin(), id.end(), 1);
    // The shuffled map stays a permutation of 1..len. Distinct targets mean that no two entries of
    // a scatter write the same position, so its result does not depend on the order in which
    // threads work.
    std::shuffle(id.begin(), id.end(), std::mt19937(27));
  }
  int n2(int n) const { return kN1 + n - 1; }
  // Must stay declared before the vectors: members are initialised in declaration order, and their
  // initialisers read len.
  int len;
  std::vector<double> xd;
  std::vector<float> xs;
  std::vector<double> yd, y2d;
  std::vector<float> ys, us;
  std::vector<int> id;
};

// The sources X are compared too, which catches a kernel that writes to its input. Bits are used
// because == takes +0 and -0 as equal.
void expectSame(const Arrays& got, const Arrays& want) {
  EXPECT_TRUE(sameBits(got.yd, want.yd)) << "Y double";
  EXPECT_TRUE(sameBits(got.y2d, want.y2d)) << "Y2 double";
  EXPECT_TRUE(sameBits(got.ys, want.ys)) << "Y single";
  EXPECT_TRUE(sameBits(got.us, want.us)) << "U single";
  EXPECT_TRUE(sameBits(got.xd, want.xd)) << "X double";
  EXPECT_TRUE(sameBits(got.xs, want.xs)) << "X single";
}

struct CopyCase {
  const char* name;
  // IDERROR is passed by reference so that the caller can preset it and see whether the kernel
  // changed it.
  std::function<void(Arrays&, int n1, int n2, int nthread, int& iderror)> kernel;
  std::function<void(Arrays&, int n1, int n2)> plain;  // over j = n1..n2, 1-based j
};

// 0-based positions of the plain loops.
inline size_t at(int j) {
  // Positions start at 1, so j = 1 gives 0; j = 0 would wrap round to a huge index. Values of ID
  // are positions of the same kind and go through this function as well.
  return static_cast<size_t>(j - 1);
}

const std::vector<CopyCase>& copyCases() {
  // Built on the first call and kept until the program ends, so the returned reference stays
  // valid.
  static const std::vector<CopyCase> cases = {
      {"DPCOPY",
       [](Arrays& a, int n1, int n2, int nt, int& e) {
         // The arrays are passed from their first entry, not from N1: entry j is data()[j - 1], as
         // in the plain loop.
         amg::DPCOPY(n1, n2, a.yd.data(), a.xd.data(), nt, 0, e);
       },
       [](Arrays& a, int n1, int n2) {
         for (int j = n1; j <= n2; ++j) a.yd[at(j)] = a.xd[at(j)];
       }},
      {"SPCOPY",
       [](Arrays& a, int n1, int n2, int nt, int& e) {
         amg::SPCOPY(n1, n2, a.ys.data(), a.xd.data(), nt, 0, e);
       },
       [](Arrays& a, int n1, int n2) {
         for (int j = n1; j <= n2; ++j) a.ys[at(j)] = static_cast<float>(a.xd[at(j)]);
       }},
      {"SPCOPYU0",
       [](Arrays& a, int n1, int n2, int nt, int& e) {
         amg::SPCOPYU0(n1, n2, a.ys.data(), a.xd.data(), a.us.data(), nt, 0, e);
       },
       [](Arrays& a, int n1, int n2) {
         for (int j = n1; j <= n2; ++j) {
           a.ys[at(j)] = static_cast<float>(a.xd[at(j)]);
           // Only the range of U is cleared; its other entries must keep their random values.
           a.us[at(j)] = 0.0f;
         }
       }},
      {"SDPCOPY",
       [](Arrays& a, int n1, int n2, int nt, int& e) {
         amg::SDPCOPY(n1, n2, a.yd.data(), a.xs.data(), nt, 0, e);
       },
       [](Arrays& a, int n1, int n2) {
         for (int j = n1; j <= n2; ++j) a.yd[at(j)] = a.xs[at(j)];
       }},
      {"DPCOPYSUB",
       [](Arrays& a, int n1, int n2, int nt, int& e) {
         amg::DPCOPYSUB(n1, n2, a.yd.data(), a.xd.data(), nt, 0, e);
       },
       [](Arrays& a, int n1, int n2) {
         // Y is both input and output, so each entry must be handled exactly once: a second pass
         // would give X - (X - Y), which is about the old Y.
         for (int j = n1; j <= n2; ++j) a.yd[at(j)] = a.xd[at(j)] - a.yd[at(j)];
       }},
      {"DPCOPYID",
       [](Arrays& a, int n1, int n2, int nt, int& e) {
         amg::DPCOPYID(n1, n2, a.yd.data(), a.xd.data(), a.id.data(), nt, 0, e);
       },
       [](Arrays& a, int n1, int n2) {
         // A gather writes only inside N1..N2 but may read X anywhere in 1..len.
         for (int j = n1; j <= n2; ++j) a.yd[at(j)] = a.xd[at(a.id[at(j)])];
       }},
      {"SPCOPYID",
       [](Arrays& a, int n1, int n2, int nt, int& e) {
         amg::SPCOPYID(n1, n2, a.ys.data(), a.xd.data(), a.id.data(), nt, 0, e);
       },
       [](Arrays& a, int n1, int n2) {
         for (int j = n1; j <= n2; ++j) a.ys[at(j)] = static_cast<float>(a.xd[at(a.id[at(j)])]);
       }},
      {"DPCOPYIDNG",
       [](Arrays& a, int n1, int n2, int nt, int& e) {
         amg::DPCOPYIDNG(n1, n2, a.yd.data(), a.xd.data(), a.id.data(), nt, 0, e);
       },
       [](Arrays& a, int n1, int n2) {
         for (int j = n1; j <= n2; ++j) a.yd[at(j)] = -a.xd[at(a.id[at(j)])];
       }},
      {"SPCOPYIDNG",
       [](Arrays& a, int n1, int n2, int nt, int& e) {
         amg::SPCOPYIDNG(n1, n2, a.ys.data(), a.xd.data(), a.id.data(), nt, 0, e);
       },
       [](Arrays& a, int n1, int n2) {
         for (int j = n1; j <= n2; ++j) a.ys[at(j)] = static_cast<float>(-a.xd[at(a.id[at(j)])]);
       }},
      {"DPIDCOPY",
       [](Arrays& a, int n1, int n2, int nt, int& e) {
         amg::DPIDCOPY(n1, n2, a.yd.data(), a.xd.data(), a.id.data(), nt, 0, e);
       },
       [](Arrays& a, int n1, int n2) {
         // A scatter reads inside N1..N2 but may write anywhere in 1..len, so changes outside the
         // range are expected here.
         for (int j = n1; j <= n2; ++j) a.yd[at(a.id[at(j)])] = a.xd[at(j)];
       }},
      {"SPIDCOPY",
       [](Arrays& a, int n1, int n2, int nt, int& e) {
         amg::SPIDCOPY(n1, n2, a.ys.data(), a.xs.data(), a.id.data(), nt, 0, e);
       },
       [](Arrays& a, int n1, int n2) {
         for (int j = n1; j <= n2; ++j) a.ys[at(a.id[at(j)])] = a.xs[at(j)];
       }},
      {"SDPIDCOPY",
       [](Arrays& a, int n1, int n2, int nt, int& e) {
         amg::SDPIDCOPY(n1, n2, a.yd.data(), a.xs.data(), a.id.data(), nt, 0, e);
       },
       [](Arrays& a, int n1, int n2) {
         for (int j = n1; j <= n2; ++j) a.yd[at(a.id[at(j)])] = a.xs[at(j)];
       }},
      {"DPIDCOPY2",
       [](Arrays& a, int n1, int n2, int nt, int& e) {
         amg::DPIDCOPY2(n1, n2, a.yd.data(), a.y2d.data(), a.xd.data(), a.id.data(), nt, 0, e);
       },
       [](Arrays& a, int n1, int n2) {
         for (int j = n1; j <= n2; ++j)
           a.yd[at(a.id[at(j)])] = a.y2d[at(a.id[at(j)])] = a.xd[at(j)];
       }},
      {"SPIDCOPY2",
       [](Arrays& a, int n1, int n2, int nt, int& e) {
         amg::SPIDCOPY2(n1, n2, a.ys.data(), a.y2d.data(), a.xs.data(), a.id.data(), nt, 0, e);
       },
       [](Arrays& a, int n1, int n2) {
         for (int j = n1; j <= n2; ++j) {
           a.ys[at(a.id[at(j)])] = a.xs[at(j)];
           // Y2 takes the widened single from XS, not the double in XD, which has digits a single
           // cannot hold.
           a.y2d[at(a.id[at(j)])] = a.xs[at(j)];
         }
       }},
      {"DPZERO",
       [](Arrays& a, int n1, int n2, int nt, int& e) {
         amg::DPZERO(n1, n2, a.yd.data(), nt, 0, e);
       },
       [](Arrays& a, int n1, int n2) {
         for (int j = n1; j <= n2; ++j) a.yd[at(j)] = 0.0;
       }},
      {"SPZERO",
       [](Arrays& a, int n1, int n2, int nt, int& e) {
         amg::SPZERO(n1, n2, a.ys.data(), nt, 0, e);
       },
       [](Arrays& a, int n1, int n2) {
         for (int j = n1; j <= n2; ++j) a.ys[at(j)] = 0.0f;
       }},
  };
  return cases;
}

TEST_F(AmgCopyKernels, EveryKernelEqualsAPlainLoopOnEveryPath) {
  // Stops the test if a row is added or dropped without changing the count here.
  ASSERT_EQ(copyCases().size(), 16u);
  for (const CopyCase& c : copyCases()) {
    for (int n : kerneltest::kSizes) {
      SCOPED_TRACE(std::string(c.name) + " on " + std::to_string(n));
      // The plain result does not depend on the thread count, so one per size serves all settings.
      Arrays want(n);
      c.plain(want, Arrays::kN1, want.n2(n));
      kerneltest::forEachThreadSetting([&](int nthread) {
        // Fresh arrays for each setting, since DPCOPYSUB reads the Y it overwrites and a second
        // run would start from changed data.
        Arrays got(n);
        // A nonzero start value also reveals a kernel that resets IDERROR to 0.
        int e = 17;
        c.kernel(got, Arrays::kN1, got.n2(n), nthread, e);
        expectSame(got, want);
        EXPECT_EQ(e, 17);
      });
    }
  }
}

// A reversed or empty range writes nothing and keeps IDERROR, on both paths.
TEST_F(AmgCopyKernels, ReversedRangeWritesNothing) {
  for (const CopyCase& c : copyCases()) {
    SCOPED_TRACE(c.name);
    // N2 - N1 + 1 is 0, -7 and -20002 for these pairs.
    for (const auto& [n1, n2] : {std::pair{5, 4}, std::pair{9, 1}, std::pair{3, -20000}}) {
      for (int nthread : {1, 8}) {
        Arrays got(20);
        int e = -1004;
        c.kernel(got, n1, n2, nthread, e);
        expectSame(got, Arrays(20));
        EXPECT_EQ(e, -1004);
      }
    }
  }
}

TEST_F(AmgCopyKernels, SignsAndConversionsAreExact) {
  int e = 0;
  const std::vector<int> id = {2, 1, 3};
  // Negating gathers turn +0 into -0 and -0 into +0, in both precisions.
  const std::vector<double> zeros = {0.0, -0.0, 2.5};
  std::vector<double> yd(3, 7.0);
  std::vector<float> ys(3, 7.0f);
  // With ID = (2, 1, 3), entry 1 is the negated -0, giving +0, and entry 2 the negated +0, giving
  // -0.
  amg::DPCOPYIDNG(1, 3, yd.data(), zeros.data(), id.data(), 1, 0, e);
  amg::SPCOPYIDNG(1, 3, ys.data(), zeros.data(), id.data(), 1, 0, e);
  EXPECT_TRUE(sameBits(yd, std::vector<double>{0.0, -0.0, -2.5}));
  EXPECT_TRUE(sameBits(ys, std::vector<float>{0.0f, -0.0f, -2.5f}));

  // Rounding to single is to nearest, ties to even: 1 + 2^-24 lies halfway between 1 and the
  // next single and goes to the even 1; 1 + 3·2^-24, halfway between 1 + 2^-23 and 1 + 2^-22,
  // goes to the even 1 + 2^-22; -(1 + 2^-24) rounds to -1 after the negation.
  const double tie = 1.0 + std::ldexp(1.0, -24), up = 1.0 + 3.0 * std::ldexp(1.0, -24);
  const std::vector<double> src = {tie, up, 0.1};
  amg::SPCOPY(1, 3, ys.data(), src.data(), 1, 0, e);
  EXPECT_TRUE(sameBits(ys, std::vector<float>{1.0f, 1.0f + std::ldexp(1.0f, -22), 0.1f}));
  // The same map swaps the first two results: entry 1 comes from up and entry 2 from tie.
  amg::SPCOPYIDNG(1, 3, ys.data(), src.data(), id.data(), 1, 0, e);
  EXPECT_TRUE(sameBits(ys, std::vector<float>{-(1.0f + std::ldexp(1.0f, -22)), -1.0f, -0.1f}));

  // The two-target single scatter keeps the single's bits and stores its exact widening:
  // 0.1f widened is 13421773·2^-27, not 0.1.
  const std::vector<float> xs = {0.1f, -3.0e-39f, 1.0f / 3.0f};  // a subnormal among them
  std::vector<float> y(4, 9.0f);
  std::vector<double> y2(4, 9.0);
  // Source 1 goes to position 4, 2 to 1 and 3 to 2; position 3 is no target and must keep its 9.
  const std::vector<int> to = {4, 1, 2};
  amg::SPIDCOPY2(1, 3, y.data(), y2.data(), xs.data(), to.data(), 1, 0, e);
  EXPECT_TRUE(sameBits(y, std::vector<float>{-3.0e-39f, 1.0f / 3.0f, 9.0f, 0.1f}));
  EXPECT_EQ(y2[3], std::ldexp(13421773.0, -27));
  // The value lies below the smallest normal single, about 1.18e-38, so flushing subnormals to
  // zero would fail here.
  EXPECT_EQ(y2[0], static_cast<double>(-3.0e-39f));
  // The single nearest 1/3 is 11184811·2^-25, slightly above 1/3; the double nearest 1/3 would not
  // match.
  EXPECT_EQ(y2[1], 11184811.0 * std::ldexp(1.0, -25));
  EXPECT_EQ(y2[2], 9.0);
  EXPECT_EQ(e, 0);
}

}  // namespace
