// Thread count and thresholds of a run.
#include "front/threads.h"

#include <gtest/gtest.h>
#include <omp.h>

#include "front/tests/amgfix.h"

namespace {

class AmgThreads : public amgtest::AmgTest {};

TEST_F(AmgThreads, CountSwitchAndThresholdsByRow) {
  struct Case {
    int nthread, iamgpw, nsysw, ihalfmx, n;
    int nthrw, nsyspar, rowpar1, rowpar2, rowpar3;
  };
  const Case cases[] = {
      {8, 0, 6, 1, 999, 1, 0, 3000, 3000, 1000},  // small systems run on one thread
      {8, 1, 1, 1, 999, 1, 0, 10000, 10000, 10000},
      {3, 0, 6, 0, 1000, 3, 0, 3000, 3000, 1000},  // 6 is a multiple of 3
      {4, 0, 6, 0, 1000, 4, 6, 3000, 3000, 1000},  // 6 is not a multiple of 4
      {3, 0, 6, 1, 5000, 3, 6, 3000, 3000, 1000},  // upper half: any count above 1
      {2, 0, 6, 1, 5000, 2, 6, 3000, 3000, 1000},
      {2, 1, 4, 0, 5000, 2, 4, 3000, 3000, 1000},  // IAMGPW set
      {2, 0, 4, 0, 5000, 2, 0, 3000, 3000, 1000},
      {1, 1, 6, 1, 5000, 1, 0, 3000, 3000, 1000},      // one thread: never
      {6, 0, 1, 0, 20000, 6, 1, 10000, 10000, 10000},  // one component
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.nthread) + " threads, N " + std::to_string(c.n));
    int nthrw = 0, nsyspar = -1, r1 = 0, r2 = 0, r3 = 0;
    const int isolver = 3;
    amg::SETTHREADS(c.nthread, nthrw, c.iamgpw, nsyspar, isolver, c.nsysw, c.ihalfmx, c.n, r1, r2,
                    r3);
    EXPECT_EQ(nthrw, c.nthrw);
    EXPECT_EQ(nsyspar, c.nsyspar);
    EXPECT_EQ((std::vector<int>{r1, r2, r3}), (std::vector<int>{c.rowpar1, c.rowpar2, c.rowpar3}));
    EXPECT_EQ(omp_get_max_threads(), c.nthrw);
  }
}

TEST_F(AmgThreads, GuardPutsTheCallersStateBack) {
  omp_set_num_threads(5);
  omp_set_max_active_levels(3);
  {
    const amg::OmpStateGuard guard;
    omp_set_num_threads(1);
    omp_set_max_active_levels(1);
  }
  EXPECT_EQ(omp_get_max_threads(), 5);
  EXPECT_EQ(omp_get_max_active_levels(), 3);
}

}  // namespace
