// The Krylov vector kernels against plain loops written here, their skip rules, and the sums
// of the dot product and the norms over their fixed blocks.
#include "kernels/vector.h"

#include <gtest/gtest.h>
#include <omp.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "front/tests/amgfix.h"
#include "kernels/norms.h"
#include "kernels/tests/kerneldata.h"

namespace {

using kerneltest::sameBits;

// Runs the kernels on freshly built data and demands the same bits as a plain serial loop, over
// several sizes and thread settings. Vecs uses constant seeds, so two objects of one size start
// equal: the plain loop changes one, the kernel the other, and expectSame compares them. The table
// of elementCases pairs kernel and loop and feeds both the comparison and the empty-range test.
// The dot product and the norms depend on how a sum is split, so they are checked separately
// against sums formed block by block.
class AmgVectorKernels : public amgtest::AmgTest {};

// Everything a kernel of the table reads or writes.
struct Vecs {
  // Different seeds keep the vectors distinct, so a kernel that reads the wrong one gives a wrong
  // result. The index targets start at -1 to reveal writes outside the copied ranges. The size
  // must not be negative, as it is cast to size_t.
  explicit Vecs(int n)
      : x(kerneltest::randomVector<double>(n, 1)),
        y(kerneltest::randomVector<double>(n, 2)),
        p(kerneltest::randomVector<double>(n, 3)),
        q(kerneltest::randomVector<double>(n, 4)),
        r(kerneltest::randomVector<double>(n, 5)),
        w(kerneltest::randomVector<double>(n, 6)),
        m(kerneltest::randomCsr(n, 7)),
        i1(kerneltest::randomVector<int>(n, 8, 0, 1e9)),
        i2(kerneltest::randomVector<int>(2 * n, 9, 0, 1e9)),
        o1(static_cast<size_t>(n), -1),
        o2(static_cast<size_t>(2 * n), -1) {}
  std::vector<double> x, y, p, q, r, w;
  // Row starts and columns are one-based, and the first entry of a row serves as its diagonal, by
  // which DPDIVXFA divides.
  kerneltest::Csr m;
  std::vector<int> i1, i2, o1, o2;  // sources and targets of the index copy
};

// P, Q, the matrix and the index sources are not compared, since the kernels take them as const. X
// is compared because some kernels update it.
void expectSame(const Vecs& got, const Vecs& want) {
  EXPECT_TRUE(sameBits(got.x, want.x)) << "X";
  EXPECT_TRUE(sameBits(got.y, want.y)) << "Y";
  EXPECT_TRUE(sameBits(got.r, want.r)) << "R";
  EXPECT_TRUE(sameBits(got.w, want.w)) << "W";
  EXPECT_TRUE(sameBits(got.o1, want.o1)) << "IDST1";
  EXPECT_TRUE(sameBits(got.o2, want.o2)) << "IDST2";
}

// Both lie far above 1e-100 in size, so no skip rule applies in the table.
constexpr double kAlpha = 0.37, kBeta = -1.3;

struct ElementCase {
  const char* name;
  std::function<void(Vecs&, int n, int nthread)> kernel;
  std::function<void(Vecs&, int n)> plain;  // 0-based loops, the table's arithmetic
};

// The plain loops must keep the kernels' operand order and grouping, because results are compared
// by their bits. Rewriting (x·alpha + w) + y·beta as w + (x·alpha + y·beta) can change the last
// bit and fail a correct kernel.
const std::vector<ElementCase>& elementCases() {
  static const std::vector<ElementCase> cases = {
      {"BMUX",
       [](Vecs& v, int n, int nt) {
         int e = 0;
         amg::BMUX(n, n, v.x.data(), v.y.data(), v.m.a.data(), v.m.ja.data(), v.m.ia.data(), nt, 0,
                   e);
       },
       [](Vecs& v, int n) {
         for (int i = 0; i < n; ++i) {
           // Turns one-based row starts into zero-based positions; end is one past the row's last
           // entry.
           const int first = v.m.ia[i] - 1, end = v.m.ia[i + 1] - 1;
           double s = v.m.a[first] * v.x[i];
           for (int k = first + 1; k < end; ++k) s += v.m.a[k] * v.x[v.m.ja[k] - 1];
           v.y[i] = s;
         }
       }},
      {"SAXPYDBL",
       [](Vecs& v, int n, int nt) {
         int e = 0;
         amg::SAXPYDBL(n, kAlpha, v.x.data(), v.y.data(), nt, 0, e);
       },
       [](Vecs& v, int n) {
         for (int i = 0; i < n; ++i) v.y[i] = v.x[i] * kAlpha + v.y[i];
       }},
      {"DCOPYSAXPY",
       [](Vecs& v, int n, int nt) {
         int e = 0;
         amg::DCOPYSAXPY(n, kAlpha, v.x.data(), v.y.data(), nt, 0, e);
       },
       [](Vecs& v, int n) {
         // The right side is evaluated from the old x and y before either is stored.
         for (int i = 0; i < n; ++i) v.x[i] = v.y[i] = v.x[i] * kAlpha + v.y[i];
       }},
      {"XQRSAXPY",
       [](Vecs& v, int n, int nt) {
         int e = 0;
         amg::XQRSAXPY(n, kAlpha, v.p.data(), v.x.data(), kBeta, v.q.data(), v.r.data(), nt, 0, e);
       },
       [](Vecs& v, int n) {
         for (int i = 0; i < n; ++i) {
           v.x[i] = v.p[i] * kAlpha + v.x[i];
           v.r[i] = v.q[i] * kBeta + v.r[i];
         }
       }},
      {"DPSASBXYZ",
       [](Vecs& v, int n, int nt) {
         int e = 0;
         amg::DPSASBXYZ(n, kAlpha, kBeta, v.x.data(), v.y.data(), v.w.data(), nt, 0, e);
       },
       [](Vecs& v, int n) {
         for (int i = 0; i < n; ++i) v.w[i] = (v.x[i] * kAlpha + v.w[i]) + v.y[i] * kBeta;
       }},
      {"DPSASBXYZ2",
       [](Vecs& v, int n, int nt) {
         int e = 0;
         amg::DPSASBXYZ2(n, kAlpha, kBeta, v.x.data(), v.y.data(), v.w.data(), nt, 0, e);
       },
       [](Vecs& v, int n) {
         for (int i = 0; i < n; ++i) v.w[i] = (v.w[i] - v.y[i] * kBeta) * kAlpha + v.x[i];
       }},
      {"DPDIVXFA",
       [](Vecs& v, int n, int nt) {
         int e = 0;
         amg::DPDIVXFA(n, v.x.data(), v.p.data(), v.m.a.data(), v.m.ia.data(), nt, 0, e);
       },
       [](Vecs& v, int n) {
         for (int i = 0; i < n; ++i) v.x[i] = v.p[i] / v.m.a[v.m.ia[i] - 1];
       }},
      {"I2PCOPY",  // the first range from 2, the second range twice as long from 3
       [](Vecs& v, int n, int nt) {
         int e = 0;
         amg::I2PCOPY(2, n, v.o1.data(), v.i1.data(), 3, 2 * n - 1, v.o2.data(), v.i2.data(), nt, 0,
                      e);
       },
       [](Vecs& v, int n) {
         // The one-based range 2..n becomes 1..n-1 here, and 3..2n-1 becomes 2..2n-2. For n 7 the
         // second copies indices 2 to 12 of 14, so both ends of o2 must keep -1.
         for (int j = 1; j < n; ++j) v.o1[j] = v.i1[j];
         for (int j = 2; j < 2 * n - 1; ++j) v.o2[j] = v.i2[j];
       }},
  };
  return cases;
}

TEST_F(AmgVectorKernels, ElementWiseKernelsEqualPlainLoopsOnEveryPath) {
  for (const ElementCase& c : elementCases()) {
    for (int n : kerneltest::kSizes) {
      SCOPED_TRACE(std::string(c.name) + " on " + std::to_string(n));
      Vecs want(n);
      c.plain(want, n);
      kerneltest::forEachThreadSetting([&](int nthread) {
        // Built anew for each thread setting, since the kernels update in place and a second run
        // would start from changed data.
        Vecs got(n);
        c.kernel(got, n, nthread);
        expectSame(got, want);
      });
    }
  }
}

TEST_F(AmgVectorKernels, SkipRulesAndEmptyRanges) {
  struct Case {
    const char* name;
    std::function<void(Vecs&, int n)> kernel;
    // Works on the whole vectors, so it describes the call with n 7 only; the call with N 0 is
    // compared with fresh data instead.
    std::function<void(Vecs&)> change;  // what the call changes, by hand; nothing when empty
  };
  const int n = 7;
  // The limit is inclusive: 1e-100 skips and -2e-100 does not. XQRSAXPY looks at ALPHA alone, so R
  // stays as it was even with BETA 1, while DPSASBXYZ skips only if both scalars are negligible.
  // DPSASBXYZ2 has no skip: with ALPHA 0 it computes (W - 5·Y)·0 + X, which must replace W by X.
  const Case cases[] = {
      {"SAXPYDBL 1e-100",
       [](Vecs& v, int m) {
         int e = 0;
         amg::SAXPYDBL(m, 1e-100, v.x.data(), v.y.data(), 1, 0, e);
       },
       nullptr},
      {"SAXPYDBL -2e-100",
       [](Vecs& v, int m) {
         int e = 0;
         amg::SAXPYDBL(m, -2e-100, v.x.data(), v.y.data(), 1, 0, e);
       },
       [](Vecs& v) {
         for (size_t i = 0; i < v.y.size(); ++i) v.y[i] = v.x[i] * -2e-100 + v.y[i];
       }},
      {"XQRSAXPY ALPHA 0, BETA 1",
       [](Vecs& v, int m) {
         int e = 0;
         amg::XQRSAXPY(m, 0.0, v.p.data(), v.x.data(), 1.0, v.q.data(), v.r.data(), 1, 0, e);
       },
       nullptr},
      {"DCOPYSAXPY 1e-100",
       [](Vecs& v, int m) {
         int e = 0;
         amg::DCOPYSAXPY(m, -1e-100, v.x.data(), v.y.data(), 1, 0, e);
       },
       nullptr},
      {"DPSASBXYZ both negligible",
       [](Vecs& v, int m) {
         int e = 0;
         amg::DPSASBXYZ(m, 1e-100, -1e-100, v.x.data(), v.y.data(), v.w.data(), 1, 0, e);
       },
       nullptr},
      {"DPSASBXYZ ALPHA 0, BETA 1 adds Y",
       [](Vecs& v, int m) {
         int e = 0;
         amg::DPSASBXYZ(m, 0.0, 1.0, v.x.data(), v.y.data(), v.w.data(), 1, 0, e);
       },
       [](Vecs& v) {
         for (size_t i = 0; i < v.w.size(); ++i) v.w[i] = (v.x[i] * 0.0 + v.w[i]) + v.y[i];
       }},
      {"DPSASBXYZ2 ALPHA 0 sets W to X",
       [](Vecs& v, int m) {
         int e = 0;
         amg::DPSASBXYZ2(m, 0.0, 5.0, v.x.data(), v.y.data(), v.w.data(), 1, 0, e);
       },
       [](Vecs& v) { v.w = v.x; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Vecs want(n), got(n);
    // An empty std::function tests false, so want then stays in its starting state.
    if (c.change) c.change(want);
    c.kernel(got, n);
    expectSame(got, want);
    Vecs none(n);  // N 0 changes nothing, whatever the scalars
    c.kernel(none, 0);
    expectSame(none, Vecs(n));
  }
  // N 0 (or below) changes nothing in any kernel of the table, and the dot product is 0.
  for (const ElementCase& c : elementCases()) {
    SCOPED_TRACE(c.name);
    for (int m : {0, -4}) {
      // The data holds seven entries although the kernel is told 0 or -4, so a stray write lands
      // in memory that is compared.
      Vecs v(7);
      c.kernel(v, m, 8);
      expectSame(v, Vecs(7));
    }
  }
  Vecs v(5);
  int e = 0;
  EXPECT_EQ(amg::PDOT(0, v.x.data(), v.y.data(), 8, 0, e), 0.0);
  EXPECT_EQ(amg::PDOT(-1, v.x.data(), v.y.data(), 8, 0, e), 0.0);
  EXPECT_EQ(e, 0);
  // DCOPYSAXPY leaves X and Y equal.
  Vecs d(20000);
  // 20000 entries exceed the serial limit of 10000, so this also covers the split over four
  // threads.
  amg::DCOPYSAXPY(20000, kAlpha, d.x.data(), d.y.data(), 4, 0, e);
  EXPECT_TRUE(sameBits(d.x, d.y));
}

// The product takes the first entry of a row as the diagonal times X(i), whatever column is
// stored for it.
TEST_F(AmgVectorKernels, ProductNeverReadsTheDiagonalsColumn) {
  // Rows (2, 1 at column 3), (5), (-1 at column 1, 3): the diagonal's columns point elsewhere.
  const std::vector<int> ia = {1, 3, 4, 6};
  const std::vector<int> ja = {3, 3, 1, 2, 1};
  const std::vector<double> a = {2.0, 1.0, 5.0, 3.0, -1.0};
  const std::vector<double> x = {1.0, 10.0, 100.0};
  // The -7.0 makes a row that was not written visible.
  std::vector<double> y(3, -7.0);
  int e = 0;
  amg::BMUX(3, 3, x.data(), y.data(), a.data(), ja.data(), ia.data(), 1, 0, e);
  // Row 1 gives 2·1 + 1·100 = 102. Reading the diagonal's stored column 3 would give 2·100 + 100 =
  // 300 instead.
  EXPECT_EQ(y, (std::vector<double>{2.0 + 100.0, 50.0, 300.0 - 1.0}));
}

// The dot product and the norms return the sum over the blocks fixed by the entry count, in
// block order, for every thread setting.
TEST_F(AmgVectorKernels, ReductionsSumOverTheirBlocksInOrder) {
  // Stands for count consecutive blocks of length entries each.
  struct Run {
    int64_t count, length;
  };
  struct Case {
    int n;
    std::vector<Run> runs;
  };
  // The last case has 1024 blocks: 1023·19532 = 19981236 entries, and the final block takes the
  // remaining 18764. With 10001 entries the sum splits into two blocks, the longer one first.
  const Case cases[] = {
      {10000, {{1, 10000}}},
      {10001, {{1, 5001}, {1, 5000}}},
      {10000000, {{1000, 10000}}},
      {20000000, {{1023, 19532}, {1, 18764}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.n);
    const std::vector<double> x = kerneltest::randomVector<double>(c.n, 11);
    // The largest size reuses X for Y, to keep the test's memory small.
    const std::vector<double> yOwn =
        c.n <= 10000000 ? kerneltest::randomVector<double>(c.n, 12) : std::vector<double>();
    // Bound by reference, so the large vector is not copied.
    const std::vector<double>& y = yOwn.empty() ? x : yOwn;
    const std::vector<float> xs = kerneltest::randomVector<float>(c.n, 13);
    double dot = 0.0, sq = 0.0;
    float sqs = 0.0f;
    // Runs on across the blocks and is not reset between them.
    int64_t i = 0;
    for (const Run& r : c.runs) {
      for (int64_t b = 0; b < r.count; ++b) {
        // Each block sums from zero and is then added to the total. Floating-point addition is not
        // associative, so one running sum over all entries could differ in its last bits.
        double sd = 0.0, ss = 0.0;
        float sf = 0.0f;
        for (int64_t k = 0; k < r.length; ++k, ++i) {
          sd += x[i] * y[i];
          ss += x[i] * x[i];
          sf += xs[i] * xs[i];
        }
        dot += sd;
        sq += ss;
        sqs += sf;
      }
    }
    // Confirms that the listed runs cover the vector exactly; otherwise the expected sums would be
    // meaningless.
    ASSERT_EQ(i, c.n);
    const double norm = std::sqrt(sq);
    const float norms = std::sqrt(sqs);
    kerneltest::forEachThreadSetting([&](int nthread) {
      int e = 0;
      // A norm cannot be negative, so -1 reveals a result that was not stored.
      double rn = -1.0;
      float rs = -1.0f;
      // Exact equality is intended: the same blocks added in the same order must give the same
      // value for any thread setting.
      EXPECT_EQ(amg::PDOT(c.n, x.data(), y.data(), nthread, 0, e), dot);
      amg::L2NORMV(rn, x.data(), c.n, nthread, 0, e);
      EXPECT_EQ(rn, norm);
      amg::SL2NORMV(rs, xs.data(), c.n, nthread, 0, e);
      EXPECT_EQ(rs, norms);
      EXPECT_EQ(e, 0);
    });
  }
}

}  // namespace
