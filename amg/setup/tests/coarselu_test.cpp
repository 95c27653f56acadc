// The coarsest-level LU factors of both families and of the offset member, against dense
// eliminations written here.
#include "setup/coarselu.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "cycle/tests/hierbuild.h"
#include "front/context.h"
#include "front/tests/amgfix.h"

namespace {

using amgtest::AmgTest;

// Which factorisation routine a case runs.
enum class Member { D, S, S1D };

// A coarsest level given as (row, column, value) entries of an n × n matrix, stored as level
// 2 of a hierarchy whose level 1 holds `lead` diagonal rows, so that local and stored numbers
// differ. Rows keep their entries in the order given.
struct Coarse {
  int n = 0;
  std::vector<std::vector<std::pair<int, double>>> rows;  // rows[i-1]: (column, value)
};

Coarse denseCoarse(const std::vector<std::vector<double>>& m) {
  Coarse c;
  c.n = static_cast<int>(m.size());
  c.rows.resize(c.n);
  for (int i = 0; i < c.n; ++i) {
    c.rows[i].emplace_back(i + 1, m[i][i]);
    for (int j = 0; j < c.n; ++j)
      if (j != i && m[i][j] != 0.0) c.rows[i].emplace_back(j + 1, m[i][j]);
  }
  return c;
}

struct Result {
  int izpiv = -5, iderror = 0;
  std::vector<double> au, al;
  std::vector<int> iau, jau, ial, jal, ipvt;
};

template <class T>
std::vector<T> copyOf(const amg::Alloc1<T>& a) {
  std::vector<T> v;
  for (int64_t i = 1; i <= a.size(); ++i) v.push_back(a(i));
  return v;
}

// Factorises c as component k's coarsest level through the member's routine.
Result factor(const Coarse& c, Member m, int k = 2, int istup = 0, int iterinf = 0) {
  const int lead = 3;
  std::vector<int> ia = {0}, ja = {0};
  std::vector<double> ad = {0.0};
  for (int i = 1; i <= lead; ++i) {
    ia.push_back(static_cast<int>(ja.size()));
    ja.push_back(i);
    ad.push_back(1.0);
  }
  const int ioffe = static_cast<int>(ja.size()) - 1;
  for (int i = 1; i <= c.n; ++i) {
    ia.push_back(static_cast<int>(ja.size()));
    for (const auto& [col, v] : c.rows[i - 1]) {
      ja.push_back(lead + col);
      ad.push_back(v);
    }
  }
  ia.push_back(static_cast<int>(ja.size()));
  std::vector<float> af(ad.begin(), ad.end());
  const int imna0[2] = {1, lead + 1}, imxa0[2] = {lead, lead + c.n};
  const int nlev = 2, unread = 0;
  Result r;
  if (m == Member::D)
    amg::DCMLUDECOMP(ad.data() + 1, ia.data() + 1, ja.data() + 1, imna0, imxa0, istup, nlev, k,
                     r.izpiv, iterinf, r.iderror);
  else if (m == Member::S)
    amg::SCMLUDECOMP(af.data() + 1, ia.data() + 1, ja.data() + 1, imna0, imxa0, istup, nlev, k,
                     r.izpiv, iterinf, r.iderror);
  else
    // Component 1's arrays from the first row and entry behind level 1 on.
    amg::SCMLUDECOMP1D(af.data() + 1 + ioffe, ia.data() + 1 + lead, ja.data() + 1 + ioffe, imna0,
                       imxa0, istup, nlev, unread, ioffe, unread, lead, unread, r.izpiv, iterinf,
                       r.iderror);
  const int kk = m == Member::S1D ? 1 : k;
  if (kk < 1 || kk > 6) return r;
  const amg::AmgLuFacGroup& g = amg::amgContext().AMGLUFAC;
  r.au = copyOf(g.AU(kk));
  r.al = copyOf(g.AL(kk));
  r.iau = copyOf(g.IAU(kk));
  r.jau = copyOf(g.JAU(kk));
  r.ial = copyOf(g.IAL(kk));
  r.jal = copyOf(g.JAL(kk));
  r.ipvt = copyOf(g.IPVT(kk));
  return r;
}

// Solves with the packed factors in the member's precision.
std::vector<double> solve(const Result& r, Member m, std::vector<double> b) {
  const int n = static_cast<int>(b.size());
  if (m == Member::D) {
    amg::DCMLUSOLVE(r.au.data(), r.al.data(), r.iau.data(), r.jau.data(), r.ial.data(),
                    r.jal.data(), b.data(), n, r.ipvt.data());
    return b;
  }
  std::vector<float> x(b.begin(), b.end());
  amg::SCMLUSOLVE(r.au.data(), r.al.data(), r.iau.data(), r.jau.data(), r.ial.data(), r.jal.data(),
                  x.data(), n, r.ipvt.data());
  return {x.begin(), x.end()};
}

double relDiff(const std::vector<double>& x, const std::vector<double>& y) {
  double d = 0, s = 0;
  for (size_t i = 0; i < x.size(); ++i) {
    d = std::max(d, std::abs(x[i] - y[i]));
    s = std::max(s, std::abs(y[i]));
  }
  return d / s;
}

class AmgCoarseLu : public AmgTest, public ::testing::WithParamInterface<Member> {
 protected:
  bool single() const { return GetParam() != Member::D; }
};

INSTANTIATE_TEST_SUITE_P(Members, AmgCoarseLu, ::testing::Values(Member::D, Member::S, Member::S1D),
                         [](const auto& info) {
                           return std::string(info.param == Member::D   ? "Double"
                                              : info.param == Member::S ? "Single"
                                                                        : "SingleOffsets");
                         });

TEST_P(AmgCoarseLu, OneRow) {
  const Result r = factor(denseCoarse({{4.0}}), GetParam());
  EXPECT_EQ(r.izpiv, 0);
  EXPECT_EQ(r.iau, (std::vector<int>{1, 2}));
  EXPECT_EQ(r.jau, (std::vector<int>{1}));
  EXPECT_EQ(r.au, (std::vector<double>{4.0}));
  EXPECT_EQ(r.ial, (std::vector<int>{1}));
  EXPECT_TRUE(r.al.empty());
  EXPECT_EQ(r.ipvt.size(), 1u);
  EXPECT_EQ(solve(r, GetParam(), {2.0}), (std::vector<double>{0.5}));

  const Result z = factor(denseCoarse({{0.0}}), GetParam());
  EXPECT_EQ(z.izpiv, 1);
  EXPECT_EQ(z.au, (std::vector<double>{0.0}));
  EXPECT_EQ(z.al, (std::vector<double>{0.0}));
  EXPECT_EQ(z.iau.size(), 1u);
  EXPECT_EQ(z.jal.size(), 1u);
  EXPECT_EQ(z.ipvt.size(), 1u);
}

// Zero pivots: the step (column) reported, the placeholders left, the pivots of the steps
// done in IPVT.
TEST_P(AmgCoarseLu, ZeroPivots) {
  const float x = 1e-23f;
  const double xd = x, xnext = std::nextafter(x, 1.0f);
  struct Case {
    const char* what;
    std::vector<std::vector<double>> m;
    int zpDouble, zpSingle;
    std::vector<int> pivots;  // IPVT(1..) expected
  } cases[] = {
      {"all-zero first column", {{0, 1, 0}, {0, 2, 1}, {0, 3, 4}}, 1, 1, {3}},
      {"last pivot cancels", {{1, 2}, {2, 4}}, 2, 2, {2}},
      {"dependent middle column", {{2, 4, 1}, {1, 2, 3}, {1, 2, 5}}, 2, 2, {1, 3}},
      {"pivot below eps of the matrix", {{1, 1}, {1, 1 + std::ldexp(1.0, -52)}}, 2, 2, {2}},
      // The second pivot is one float spacing of x, below 1e-30: refused in float only.
      {"pivot below 1e-30", {{xd, xd}, {xd, xnext}}, 0, 2, {2}},
      {"diagonal entry of 1e-30 dropped", {{1e-30}}, 1, 1, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Result r = factor(denseCoarse(c.m), GetParam());
    const int want = single() ? c.zpSingle : c.zpDouble;
    EXPECT_EQ(r.izpiv, want);
    EXPECT_EQ(r.iderror, 0);
    EXPECT_EQ(r.ipvt.size(), c.m.size());
    const size_t steps = want == 0 ? c.m.size() - 1 : size_t(want);
    for (size_t j = 0; j < c.pivots.size() && j < steps; ++j)
      EXPECT_EQ(r.ipvt[j], c.pivots[j]) << "step " << j + 1;
    if (want > 0) {
      EXPECT_EQ(r.au, (std::vector<double>{0.0}));
      EXPECT_EQ(r.al, (std::vector<double>{0.0}));
      EXPECT_EQ(r.iau.size(), 1u);
      EXPECT_EQ(r.jau.size(), 1u);
      EXPECT_EQ(r.ial.size(), 1u);
      EXPECT_EQ(r.jal.size(), 1u);
    } else {
      EXPECT_EQ(r.iau.back() - 1, static_cast<int>(r.au.size()));
    }
  }
}

// Ties go to the later row; the copy keeps entries above 1e-30 only and the later of two
// entries of one position; the packing drops factor entries below 1e-100 but every diagonal.
TEST_P(AmgCoarseLu, CopyPivotAndPacking) {
  // Equal candidates 1 and -1: row 2 is the pivot of step 1.
  Result r = factor(denseCoarse({{1, 2}, {-1, 3}}), GetParam());
  ASSERT_EQ(r.izpiv, 0);
  EXPECT_EQ(r.ipvt[0], 2);
  EXPECT_EQ(r.au, (std::vector<double>{-1, 3, 5}));
  EXPECT_EQ(r.jau, (std::vector<int>{1, 2, 2}));
  EXPECT_EQ(r.al, (std::vector<double>{1}));
  EXPECT_EQ(r.jal, (std::vector<int>{2}));
  EXPECT_EQ(r.ial, (std::vector<int>{1, 2}));

  // An upper entry of 1e-30 stays out of the copy, one just above it enters it.
  const double tiny = single() ? double(1e-30f) : 1e-30;
  const double above = single() ? double(std::nextafter(1e-30f, 1.0f)) : 1.5e-30;
  r = factor(denseCoarse({{1, tiny}, {0, 1}}), GetParam());
  EXPECT_EQ(r.au, (std::vector<double>{1, 1}));
  r = factor(denseCoarse({{1, above}, {0, 1}}), GetParam());
  EXPECT_EQ(r.au, (std::vector<double>{1, above, 1}));

  // Two entries of one position: the later one is the value.
  Coarse dup = denseCoarse({{5, 0}, {0, 2}});
  dup.rows[0].emplace_back(1, 3.0);
  dup.rows[0].emplace_back(2, 7.0);
  dup.rows[0].emplace_back(2, -1.0);
  r = factor(dup, GetParam());
  EXPECT_EQ(r.au, (std::vector<double>{3, -1, 2}));

  // U(2,3) and L(3,2) cancel to exact zeros: not stored, the diagonal of row 2 is.
  r = factor(denseCoarse({{2, 2, 2}, {1, 2, 1}, {1, 1, 3}}), GetParam());
  ASSERT_EQ(r.izpiv, 0);
  EXPECT_EQ(r.iau, (std::vector<int>{1, 4, 5, 6}));
  EXPECT_EQ(r.jau, (std::vector<int>{1, 2, 3, 2, 3}));
  EXPECT_EQ(r.au, (std::vector<double>{2, 2, 2, 1, 2}));
  EXPECT_EQ(r.ial, (std::vector<int>{1, 3, 3}));
  EXPECT_EQ(r.jal, (std::vector<int>{2, 3}));
  EXPECT_EQ(r.al, (std::vector<double>{-0.5, -0.5}));
  EXPECT_EQ(solve(r, GetParam(), {6, 4, 5}), (std::vector<double>{1, 1, 1}));
}

// Random symmetric positive definite and non-symmetric systems up to 300 rows against the
// dense elimination.
TEST_P(AmgCoarseLu, SolvesLikeDenseElimination) {
  std::mt19937 gen(11);
  std::uniform_real_distribution<double> val(-1.0, 1.0);
  for (int n : {2, 7, 40, 300}) {
    for (bool spd : {true, false}) {
      SCOPED_TRACE(std::to_string(n) + (spd ? " spd" : " general"));
      std::vector<std::vector<double>> b(n, std::vector<double>(n)), a = b;
      for (auto& row : b)
        for (double& v : row) v = val(gen);
      for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
          if (spd) {
            double s = 0;
            for (int k = 0; k < n; ++k) s += b[k][i] * b[k][j];
            a[i][j] = s + (i == j ? 1.0 : 0.0);
          } else {
            a[i][j] = b[i][j] + (i == j ? std::sqrt(double(n)) + 1.0 : 0.0);
          }
        }
      if (single())
        for (auto& row : a)
          for (double& v : row) v = double(float(v));
      std::vector<double> rhs(n);
      for (double& v : rhs) v = val(gen);
      if (single())
        for (double& v : rhs) v = double(float(v));
      const Result r = factor(denseCoarse(a), GetParam());
      ASSERT_EQ(r.izpiv, 0);
      const std::vector<double> x = solve(r, GetParam(), rhs);
      amgtest::Dense d(n, n);
      for (int i = 1; i <= n; ++i)
        for (int j = 1; j <= n; ++j) d(i, j) = a[i - 1][j - 1];
      const std::vector<double> ref = amgtest::denseSolve(d, rhs);
      EXPECT_LT(relDiff(x, ref), single() ? 2e-3 : 1e-10);
    }
  }
}

// The offset member gives the factors of the plain single member on the same level.
TEST_F(AmgTest, AmgCoarseLuOffsetsGiveTheSameFactors) {
  std::mt19937 gen(3);
  std::uniform_real_distribution<double> val(-1.0, 1.0);
  const int n = 25;
  std::vector<std::vector<double>> a(n, std::vector<double>(n, 0.0));
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j)
      if (i == j || val(gen) > 0.4) a[i][j] = val(gen) + (i == j ? 4.0 : 0.0);
  const Result s = factor(denseCoarse(a), Member::S, 1);
  amg::amgContextReset();
  const Result o = factor(denseCoarse(a), Member::S1D, 3);
  ASSERT_EQ(s.izpiv, 0);
  EXPECT_EQ(o.izpiv, 0);
  EXPECT_EQ(o.au, s.au);
  EXPECT_EQ(o.al, s.al);
  EXPECT_EQ(o.iau, s.iau);
  EXPECT_EQ(o.jau, s.jau);
  EXPECT_EQ(o.ial, s.ial);
  EXPECT_EQ(o.jal, s.jal);
  EXPECT_EQ(std::vector<int>(o.ipvt.begin(), o.ipvt.end() - 1),
            std::vector<int>(s.ipvt.begin(), s.ipvt.end() - 1));
}

// Status -111, a component number outside 1..6 and a level too large to factorise.
TEST_P(AmgCoarseLu, LevelsThatAreNotFactorised) {
  const Coarse c = denseCoarse({{2, 1}, {1, 2}});
  Result r = factor(c, GetParam(), 2, -111);
  EXPECT_EQ(r.izpiv, -5);
  EXPECT_EQ(r.ipvt.size(), 1u);
  EXPECT_EQ(r.au, (std::vector<double>{0.0}));

  if (GetParam() != Member::S1D) {
    amg::amgContextReset();
    r = factor(c, GetParam(), 7);
    EXPECT_EQ(r.izpiv, -5);
    EXPECT_TRUE(amgtest::allocatedArrays().empty());
  }

  Coarse big;
  big.n = amg::kCoarseLuMaxRows + 1;
  for (int i = 1; i <= big.n; ++i) big.rows.push_back({{i, 2.0}});
  for (int iterinf : {0, 1}) {
    amgtest::Screen screen;
    r = factor(big, GetParam(), 2, 0, iterinf);
    EXPECT_EQ(r.izpiv, big.n + 1);
    EXPECT_EQ(r.iderror, 0);
    EXPECT_EQ(r.au, (std::vector<double>{0.0}));
    const std::vector<std::string> lines = screen.lines();
    if (iterinf == 0) {
      EXPECT_TRUE(lines.empty());
    } else {
      const int k = GetParam() == Member::S1D ? 1 : 2;
      ASSERT_EQ(lines.size(), 1u);
      EXPECT_EQ(lines[0], " COARSEST LEVEL 2 OF COMPONENT " + std::to_string(k) +
                              " HAS 3001 ROWS, MORE THAN 3000: NOT FACTORISED, SMOOTHED INSTEAD");
    }
  }
}

// Every allocation that fails reaches the stop once and leaves 2001.
TEST_P(AmgCoarseLu, EachAllocationFailureReachesTheStop) {
  const Coarse c = denseCoarse({{4, 1, 0}, {1, 4, 1}, {0, 1, 4}});
  const long long before = amg::allocCount();
  factor(c, GetParam());
  const long long count = amg::allocCount() - before;
  EXPECT_EQ(count, 8);
  const std::string name = GetParam() == Member::D   ? "DCMLUDECOMP"
                           : GetParam() == Member::S ? "SCMLUDECOMP"
                                                     : "SCMLUDECOMP1D";
  const std::string d = GetParam() == Member::S1D ? "1" : "2";
  const std::vector<std::string> labels = {
      name + " IPVT" + d, name + " ALU", name + " AU" + d + " AL" + d, name + " AU" + d + " AL" + d,
      name + " IAU" + d + " JAU" + d + " IAL" + d + " JAL" + d};
  for (long long k = 1; k <= count; ++k) {
    SCOPED_TRACE(k);
    amg::amgContextReset();
    const size_t stops = stub.count();
    Result r;
    {
      amgtest::FailNext fail(k);
      r = factor(c, GetParam());
    }
    EXPECT_EQ(r.iderror, 2001);
    ASSERT_EQ(stub.count(), stops + 1);
    EXPECT_EQ(stub.stops().back().label, labels[std::min<size_t>(k - 1, 4)]);
  }
}

}  // namespace
