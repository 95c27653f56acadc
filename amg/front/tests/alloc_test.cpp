// Allocatable arrays, the allocation check and the test switch.
#include "front/alloc.h"

#include <gtest/gtest.h>
#include <omp.h>

#include <cstdint>
#include <string>

#include "front/tests/amgfix.h"

namespace {

using amg::Alloc1;
using amg::Alloc2;

class AmgAlloc : public amgtest::AmgTest {};

TEST_F(AmgAlloc, StatusZeroedStorageAndTheReleaseRules) {
  Alloc1<double> x;
  EXPECT_FALSE(x.allocated());
  x.release();  // releasing an unallocated array does nothing
  EXPECT_EQ(x.allocate(4, "T X"), 0);
  EXPECT_TRUE(x.allocated());
  EXPECT_EQ(x.size(), 4);
  for (int i = 1; i <= 4; ++i) EXPECT_EQ(x(i), 0.0);
  x(4) = 2.5;
  EXPECT_EQ(x.view()(4), 2.5);
  EXPECT_EQ(x.data()[3], 2.5);
  // Allocating an allocated array releases it first: a new, zeroed array.
  EXPECT_EQ(x.allocate(2, "T X"), 0);
  EXPECT_EQ(x.size(), 2);
  EXPECT_EQ(x(2), 0.0);
  x.release();
  EXPECT_FALSE(x.allocated());
  EXPECT_EQ(x.data(), nullptr);

  // No elements (a negative extent counts as none): allocated all the same.
  for (int64_t n : {0, -3}) {
    Alloc1<int32_t> e;
    EXPECT_EQ(e.allocate(n, "T E"), 0);
    EXPECT_TRUE(e.allocated());
    EXPECT_EQ(e.size(), 0);
  }

  // A lower bound.
  Alloc1<int32_t> z;
  EXPECT_EQ(z.allocate(3, "T Z", 0), 0);
  EXPECT_EQ(z.lbound(), 0);
  EXPECT_EQ(z.ubound(), 2);
  z(0) = 7;
  z(2) = 9;
  EXPECT_EQ(z.view()(1), 7);
  EXPECT_EQ(z.view()(3), 9);

  // Column-major two-dimensional arrays.
  Alloc2<float> m;
  EXPECT_EQ(m.allocate(3, 2, "T M"), 0);
  m(2, 1) = 1.0f;
  m(1, 2) = 2.0f;
  EXPECT_EQ(m.data()[1], 1.0f);
  EXPECT_EQ(m.data()[3], 2.0f);
  EXPECT_EQ(m.view()(1, 2), 2.0f);
  EXPECT_EQ(m.ld(), 3);
  EXPECT_EQ(m.columns(), 2);

  // A size beyond any memory is a status, not an exception.
  Alloc1<double> huge;
  EXPECT_EQ(huge.allocate(INT64_MAX / 4, "T HUGE"), amg::kStatNoMemory);
  EXPECT_FALSE(huge.allocated());
  Alloc2<double> wide;
  EXPECT_EQ(wide.allocate(INT64_MAX / 2, 4, "T WIDE"), amg::kStatNoMemory);
}

TEST_F(AmgAlloc, DebugBoundsChecks) {
#ifdef NDEBUG
  GTEST_SKIP() << "bounds are checked in debug builds";
#else
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        Alloc1<double> x;
        (void)x.allocate(3, "T X", 0);
        x(3) = 1.0;
      },
      "index 3 outside 0..2");
  EXPECT_DEATH(
      {
        Alloc2<int32_t> m;
        (void)m.allocate(2, 2, "T M");
        m(1, 3) = 1;
      },
      "column index 3 outside 1..2");
#endif
}

TEST_F(AmgAlloc, CheckCallsTheHookOnlyOnAFailure) {
  int error = 0;
  amg::ALLOCCHK("ROUTINE A B", 0, 0);
  EXPECT_EQ(stub.count(), 0u);
  amg::ALLOCCHK(std::string(150, 'L'), 5, 0);
  ASSERT_EQ(stub.count(), 1u);
  EXPECT_EQ(stub.stops()[0].label, std::string(100, 'L'));  // the 100-character label
  EXPECT_EQ(stub.stops()[0].status, 5);

  // allocChecked: 2001 after a stop that returned.
  Alloc1<double> x;
  {
    const amgtest::FailNext fail(1);
    EXPECT_FALSE(amg::allocChecked(x, 10, "ROUTINE X", 0, error));
  }
  EXPECT_EQ(error, kApamgAllocFailed);
  EXPECT_FALSE(x.allocated());
  ASSERT_EQ(stub.count(), 2u);
  EXPECT_EQ(stub.stops()[1].label, "ROUTINE X");
  EXPECT_EQ(stub.stops()[1].status, amg::kStatNoMemory);
  error = 0;
  EXPECT_TRUE(amg::allocChecked(x, 10, "ROUTINE X", 0, error));
  EXPECT_EQ(error, 0);

  // No hook at all: the failure return just the same.
  const ApamgStopHook before = apamgSetStopHook(nullptr);
  {
    const amgtest::FailNext fail(1);
    Alloc2<int32_t> m;
    EXPECT_FALSE(amg::allocChecked(m, 2, 2, "ROUTINE M", 0, error));
  }
  apamgSetStopHook(before);
  EXPECT_EQ(error, kApamgAllocFailed);
  EXPECT_EQ(stub.count(), 2u);
}

TEST_F(AmgAlloc, SwitchFailsTheNthAllocationOrTheNthWithALabel) {
  Alloc1<int32_t> a, b, c;
  {
    const amgtest::FailNext fail(2);
    EXPECT_EQ(a.allocate(1, "L A"), 0);
    EXPECT_EQ(b.allocate(1, "L B"), amg::kStatNoMemory);
    EXPECT_EQ(c.allocate(1, "L C"), 0);  // once only
  }
  {
    const amgtest::FailNext fail("L B", 2);
    EXPECT_EQ(b.allocate(1, "L B"), 0);
    EXPECT_EQ(a.allocate(1, "L A"), 0);
    EXPECT_EQ(b.allocate(1, "L B"), amg::kStatNoMemory);
    EXPECT_EQ(b.allocate(1, "L B"), 0);
  }
  // Disarmed with the scope.
  { const amgtest::FailNext fail(5); }
  for (int i = 0; i < 10; ++i) EXPECT_EQ(a.allocate(1, "L A"), 0);
  const int64_t before = amg::allocCount();
  EXPECT_EQ(a.allocate(1, "L A"), 0);
  EXPECT_EQ(amg::allocCount(), before + 1);
}

// A failure on one of the threads of a parallel region reaches the hook once, from that
// thread, and the others go on.
TEST_F(AmgAlloc, FailureInsideAParallelRegion) {
  const amgtest::FailNext fail("REGION W", 3);
  int failed = 0, done = 0, team = 0;
#pragma omp parallel num_threads(4) reduction(+ : failed, done)
  {
#pragma omp single
    team = omp_get_num_threads();
    for (int k = 0; k < 4; ++k) {
      Alloc1<double> w;
      int error = 0;
      if (amg::allocChecked(w, 100, "REGION W", 0, error))
        ++done;
      else
        failed += error == kApamgAllocFailed;
    }
  }
  EXPECT_EQ(failed, 1);
  EXPECT_EQ(done, 4 * team - 1);
  ASSERT_EQ(stub.count(), 1u);
  EXPECT_EQ(stub.stops()[0].label, "REGION W");
}

}  // namespace
