// Regrowth and trim of one component's hierarchy storage, both precision families.
#include "setup/resize.h"

#include <gtest/gtest.h>

#include "setup/tests/families.h"

namespace {

using amg::amgContext;
using amgtest::kSingle;

// Resolves to A(k) of the family that T selects, so the helpers and tests below are written once
// for float and double.
template <class T>
amg::Alloc1<T>& valuesOf(int k) {
  return amgtest::values<T>().A(k);
}

// Component k with A(k)/JA(k) over LB .. CAP holding p + 0.5 and p at position p, IA(k) over
// 1 .. LENR holding 10·r, and the last rows of levels 1 and 2 at rows 40 and 60.
template <class T>
void fillComponent(int k, int lb, int cap, int lenr) {
  amg::AmgHierIdxGroup& X = amgContext().AMGHIERIDX;
  // The size is counted inclusively: LB 351 with CAP 700 gives 350 entries, at positions 351 ..
  // 700. ASSERT_EQ returns from the enclosing function on failure, which is why this helper has to
  // return void.
  ASSERT_EQ(valuesOf<T>(k).allocate(cap - lb + 1, "T", lb), 0);
  ASSERT_EQ(X.JA(k).allocate(cap - lb + 1, "T", lb), 0);
  for (int p = lb; p <= cap; ++p) {
    // p + 0.5 is exact in float at these sizes and never zero, so a kept entry can be compared
    // exactly and cannot pass for a cleared one.
    valuesOf<T>(k)(p) = static_cast<T>(p) + static_cast<T>(0.5);
    X.JA(k)(p) = p;
  }
  ASSERT_EQ(X.IA(k).allocate(lenr, "T"), 0);
  for (int r = 1; r <= lenr; ++r) X.IA(k)(r) = 10 * r;
  ASSERT_EQ(X.IMXA0(k).allocate(20, "T"), 0);
  // Rows 40 and 60 lie inside the 100 rows the value tests allocate, so the row start behind
  // either level can be read: IA(41) = 410 and IA(61) = 610.
  X.IMXA0(k)(1) = 40;
  X.IMXA0(k)(2) = 60;
}

// A(k)/JA(k) hold their fill at LB .. KEPT and zeros behind, up to CAP.
template <class T>
void expectKept(int k, int lb, int kept, int cap) {
  const amg::Alloc1<T>& A = valuesOf<T>(k);
  const amg::Alloc1<int32_t>& JA = amgContext().AMGHIERIDX.JA(k);
  ASSERT_EQ(A.lbound(), lb);
  ASSERT_EQ(A.ubound(), cap);
  ASSERT_EQ(JA.lbound(), lb);
  ASSERT_EQ(JA.ubound(), cap);
  for (int p = lb; p <= cap; ++p) {
    // With LB 1, KEPT 610 and CAP 800, positions 1 .. 610 must hold the fill and 611 .. 800 must
    // be zero.
    const bool keep = p <= kept;
    ASSERT_EQ(A(p), keep ? static_cast<T>(p) + static_cast<T>(0.5) : 0) << p;
    ASSERT_EQ(JA(p), keep ? p : 0) << p;
  }
}

template <class T>
void chlja(int k, int n, int level, int lb, int& lena, int nnzb, int nsmall, double& faca,
           double ratb, float facta, int& iderror) {
  const int iterinf = 0;
  if constexpr (kSingle<T>) {
    // The single routine returns its factor through a float reference, so it gets a local that is
    // widened into faca afterwards.
    float f = 0.0f;
    const float r = static_cast<float>(ratb);
    amg::SCHLJA(k, n, level, lb, lena, nnzb, nsmall, f, r, facta, iterinf, iderror);
    faca = f;
  } else {
    amg::DCHLJA(k, n, level, lb, lena, nnzb, nsmall, faca, ratb, facta, iterinf, iderror);
  }
}

template <class T>
void chlia(int k, int n, int& lenr, double factor, int& iderror) {
  if constexpr (kSingle<T>)
    amg::SCHLIA(k, n, lenr, static_cast<float>(factor), 0, iderror);
  else
    amg::DCHLIA(k, n, lenr, factor, 0, iderror);
}

template <class T>
void strcaja(int k, int on, int need, int lb, int& lena, int others, int nnzb, int& iderror) {
  // Both entry points share one signature, since this routine takes no argument of the family's
  // type; a plain function pointer can therefore choose between them.
  auto f = kSingle<T> ? amg::SSTRCAJA : amg::DSTRCAJA;
  f(k, on, need, lb, lena, others, nnzb, 0, iderror);
}

template <class T>
class AmgHierResize : public amgtest::AmgTest {};
TYPED_TEST_SUITE(AmgHierResize, amgtest::Families);

TYPED_TEST(AmgHierResize, ValueRegrowthKeepsTheFinishedLevels) {
  using T = TypeParam;
  // The expected capacity is facta / ratb · nnzb, for example 2.0 / 1.0 · 400 = 800, but at least
  // the kept positions. At levels 0 and 1 all 700 old positions are kept; at level 3 only those up
  // to 610 are.
  struct Case {
    const char* what;
    int level, lb, n, nnzb;
    float facta;
    double ratb;
    int kept, cap;
    double faca;
  };
  // IA(IMXA0(2)+1) = IA(61) = 610: the row start behind level 2's matrix.
  const Case cases[] = {
      {"resume level 0", 0, 1, 1000, 400, 2.0f, 1.0, 700, 800, 2.0},
      {"resume level 1", 1, 1, 1000, 400, 2.0f, 1.0, 700, 800, 2.0},
      {"resume level 3", 3, 1, 1000, 400, 2.0f, 1.0, 610, 800, 2.0},
      {"level 1 outside", 3, 351, 1000, 400, 2.0f, 1.0, 610, 800, 2.0},
      // Below the minimum level size the factor is tripled: 2.4·3/1.0·1000.
      {"small component", 0, 1, 200, 1000, 2.4f, 1.0, 700, 7200, -1},
      // A factor that would shrink the arrays: never below the kept positions.
      {"shrinking, level 1", 1, 1, 1000, 100, 2.0f, 1.0, 700, 700, 2.0},
      {"shrinking, level 3", 3, 1, 1000, 100, 2.0f, 1.0, 610, 610, 2.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    amg::amgContextReset();
    fillComponent<T>(2, c.lb, 700, 100);
    // The odd start value -3 shows that a successful call leaves iderror alone instead of setting
    // it to 0.
    int lena = 700, iderror = -3;
    double faca = 0;
    chlja<T>(2, c.n, c.level, c.lb, lena, c.nnzb, 300, faca, c.ratb, c.facta, iderror);
    EXPECT_EQ(iderror, -3);
    EXPECT_EQ(lena, c.cap);
    // A negative entry skips this check: 2.4f · 3 rounds by family, so its exact value is compared
    // after the loop.
    if (c.faca >= 0) {
      EXPECT_EQ(faca, c.faca);
    }
    expectKept<T>(2, c.lb, c.kept, c.cap);
    // The row starts are not touched.
    EXPECT_EQ(amgContext().AMGHIERIDX.IA(2).size(), 100);
  }
  // The tripled factor: 2.4f·3 over 1.0 in the family's type.
  amg::amgContextReset();
  // Here the storage starts at 701, so the regrown arrays must keep that lower bound and the fill
  // at 701 .. 900.
  fillComponent<T>(1, 701, 900, 100);
  int lena = 900, iderror = 0;
  double faca = 0;
  chlja<T>(1, 200, 0, 701, lena, 1000, 300, faca, 1.0, 2.4f, iderror);
  EXPECT_EQ(faca, static_cast<T>(static_cast<T>(2.4f) * static_cast<T>(3.0)));
  EXPECT_EQ(lena, 7200);
  expectKept<T>(1, 701, 900, 7200);
}

TYPED_TEST(AmgHierResize, RowRegrowthKeepsEveryRowStartAndNeverShrinks) {
  using T = TypeParam;
  // The new limit is the larger of factor · n and the old one: 2.8 · 1000 = 2800 replaces 2500,
  // while 2.2 · 1000 = 2200 leaves 2500.
  struct Case {
    const char* what;
    int lb, oldLimit, n;
    double factor;
    int newLimit;
  };
  const Case cases[] = {
      {"row factor 2.8", 1, 2500, 1000, 2.8, 2800},
      {"shrinking factor", 1, 2500, 1000, 2.2, 2500},
      {"level 1 outside", 101, 2500, 1000, 2.8, 2800},
      {"nothing to keep", 1, 0, 1000, 2.8, 2800},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    amg::amgContextReset();
    amg::Alloc1<int32_t>& IA = amgContext().AMGHIERIDX.IA(3);
    // An old limit of 0 with lower bound 1 gives an array of size 0, the case with nothing to
    // copy.
    ASSERT_EQ(IA.allocate(c.oldLimit - c.lb + 1, "T", c.lb), 0);
    for (int r = c.lb; r <= c.oldLimit; ++r) IA(r) = 3 * r;
    int lenr = c.oldLimit, iderror = -3;
    chlia<T>(3, c.n, lenr, c.factor, iderror);
    EXPECT_EQ(iderror, -3);
    EXPECT_EQ(lenr, c.newLimit);
    // Unlike A and JA, the regrown row starts begin at 1 even if the old ones began at 101; rows 1
    // .. 100 are then zero.
    ASSERT_EQ(IA.lbound(), 1);
    ASSERT_EQ(IA.ubound(), c.newLimit);
    for (int r = 1; r <= c.newLimit; ++r)
      ASSERT_EQ(IA(r), r >= c.lb && r <= c.oldLimit ? 3 * r : 0) << r;
  }
}

TYPED_TEST(AmgHierResize, TrimOnlyWhenTheOtherComponentsHoldEnough) {
  using T = TypeParam;
  // A trim needs the switch on, need below the current 700, and others at 0.9 · nnzb or more: with
  // nnzb 1000, 899 refuses and 900 trims.
  struct Case {
    const char* what;
    int on, need, others, nnzb;
    bool trims;
  };
  const Case cases[] = {
      // What the set-up passes: one component, the others hold nothing.
      {"set-up arguments", 1, 400, 0, 1000, false},
      {"switched off", 0, 400, 5000, 1000, false},
      {"nothing to trim", 1, 700, 5000, 1000, false},
      {"others just below 0.9", 1, 400, 899, 1000, false},
      {"others at 0.9", 1, 400, 900, 1000, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    amg::amgContextReset();
    fillComponent<T>(1, 1, 700, 100);
    int lena = 700, iderror = -3;
    strcaja<T>(1, c.on, c.need, 1, lena, c.others, c.nnzb, iderror);
    EXPECT_EQ(iderror, -3);
    EXPECT_EQ(lena, c.trims ? c.need : 700);
    expectKept<T>(1, 1, c.trims ? c.need : 700, c.trims ? c.need : 700);
  }
}

TYPED_TEST(AmgHierResize, EachFailedAllocationStopsOnceAndLeavesNoTemporary) {
  using T = TypeParam;
  struct Case {
    const char* what;
    int allocations;
    // A plain function pointer accepts only lambdas without captures, so each one repeats the
    // sizes that fillComponent sets up below: component 2, 700 positions, 100 rows.
    void (*run)(int& iderror);
  };
  const Case cases[] = {
      {"values", 4,
       [](int& iderror) {
         int lena = 700;
         double faca = 0;
         chlja<T>(2, 1000, 3, 1, lena, 400, 300, faca, 1.0, 2.0f, iderror);
       }},
      {"rows", 2,
       [](int& iderror) {
         int lenr = 100;
         chlia<T>(2, 1000, lenr, 2.8, iderror);
       }},
      {"trim", 4,
       [](int& iderror) {
         int lena = 700;
         strcaja<T>(2, 1, 400, 1, lena, 900, 1000, iderror);
       }},
  };
  for (const Case& c : cases) {
    // The extra round, k = allocations + 1, arms a failure that is never reached and so checks the
    // undisturbed run.
    for (int k = 1; k <= c.allocations + 1; ++k) {
      SCOPED_TRACE(testing::Message() << c.what << " " << k);
      amg::amgContextReset();
      fillComponent<T>(2, 1, 700, 100);
      amgtest::StopHookStub stub;
      int iderror = 0;
      // Read after the fill, whose own allocations must not count.
      const int64_t before = amg::allocCount();
      {
        amgtest::FailNext fail(k);
        c.run(iderror);
      }
      // The failing request is counted too, and nothing may be requested after it: of 4
      // allocations, k = 2 gives 2 and k = 5 gives 4.
      EXPECT_EQ(amg::allocCount() - before, std::min(k, c.allocations));
      const bool failed = k <= c.allocations;
      EXPECT_EQ(iderror, failed ? kApamgAllocFailed : 0);
      EXPECT_EQ(stub.count(), failed ? 1u : 0u);
    }
  }
}

}  // namespace
