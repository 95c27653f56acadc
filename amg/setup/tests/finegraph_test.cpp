// The fine-level partition input of a one-component set-up: the missing transposed couplings,
// the partitioner's graph, the partition section and the two-section region.
#include "setup/finegraph.h"

#include <gtest/gtest.h>
#include <omp.h>

#include <atomic>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "front/tests/amgfix.h"
#include "front/threads.h"
#include "setup/tests/hierfix.h"
#include "testsupport/sparsegen.h"

namespace {

using testsupport::SparseRows;

size_t ix(int i) { return static_cast<size_t>(i) - 1; }

// A pattern from rows of columns (diagonal first), values 1.
SparseRows pattern(const std::vector<std::vector<int>>& rows) {
  SparseRows m;
  m.n = static_cast<int>(rows.size());
  m.ia.push_back(1);
  for (const auto& r : rows) {
    for (int c : r) {
      m.ja.push_back(c);
      m.a.push_back(1.0);
    }
    m.ia.push_back(static_cast<int>(m.ja.size()) + 1);
  }
  return m;
}

class AmgFineGraph : public amgtest::AmgTest {};

// Symmetric: nothing added. Row 1 holding columns 5 and 3 and row 3 holding 5 with rows 5 and
// 3 lacking 1 and row 5 lacking 3: three pairs, row 5 of JA1ADDT lists 1 and 3 (ascending)
// behind its empty slot, row 3 lists 1; N + 3 entries. A column stored twice is recorded twice.
TEST_F(AmgFineGraph, AddedCouplingsByRowsBehindAReservedSlot) {
  int err = 0, m = -1;
  {
    const SparseRows s = testsupport::gridLaplacian(4, 3, 1).m;
    amg::Alloc1<int32_t> ia, ja;
    EXPECT_TRUE(amg::ADDEDCOUPLINGS<double>(s.n, s.ia.data(), s.ja.data(), m, ia, ja, 0, err));
    EXPECT_EQ(m, 0);
    EXPECT_FALSE(ia.allocated());
    EXPECT_FALSE(ja.allocated());
  }
  const SparseRows s = pattern({{1, 5, 3}, {2}, {3, 5}, {4}, {5}});
  amg::Alloc1<int32_t> ia, ja;
  EXPECT_TRUE(amg::ADDEDCOUPLINGS<float>(s.n, s.ia.data(), s.ja.data(), m, ia, ja, 0, err));
  ASSERT_EQ(m, 3);
  ASSERT_EQ(ia.size(), 6);
  EXPECT_EQ(ja.size(), s.n + 3);
  const std::vector<int> starts = {1, 2, 3, 5, 6, 9};
  for (int r = 1; r <= 6; ++r) EXPECT_EQ(ia(r), starts[ix(r)]) << r;
  EXPECT_EQ(ja(4), 1);  // row 3: slot 3, then 1
  EXPECT_EQ(ja(7), 1);  // row 5: slot 6, then 1, 3
  EXPECT_EQ(ja(8), 3);
  const SparseRows twice = pattern({{1, 2, 2}, {2}});
  EXPECT_TRUE(amg::ADDEDCOUPLINGS<float>(twice.n, twice.ia.data(), twice.ja.data(), m, ia, ja, 0,
                                         err));
  EXPECT_EQ(m, 2);
  EXPECT_EQ(err, 0);
}

// The partitioner's graph: with the added couplings every edge has its reverse (PREMETIS_ADJ);
// without them (IADDCPL 0, or nothing missing) it is the pattern less its diagonal.
TEST_F(AmgFineGraph, GraphInputIsSymmetricWithTheAddedCouplings) {
  SparseRows s = testsupport::gridLaplacian(6, 5, 1).m;
  // Drop one coupling of row 7 (its transpose stays).
  const int drop = s.ia[ix(7)] + 1;
  s.ja.erase(s.ja.begin() + drop - 1);
  s.a.erase(s.a.begin() + drop - 1);
  for (size_t r = 7; r < s.ia.size(); ++r) --s.ia[r];
  for (int addcpl : {1, 0}) {
    SCOPED_TRACE(addcpl);
    amg::FineGraph g;
    int err = 0;
    ASSERT_TRUE(amg::FINEGRAPHINPUT<double>(s.n, s.nnz(), s.ia.data(), s.ja.data(), addcpl, 3, g,
                                            0, err));
    EXPECT_EQ(g.NADD, addcpl);
    EXPECT_EQ(g.NVTXS, s.n);
    EXPECT_EQ(g.ADJNCYT.size(), s.nnz() - s.n + addcpl);
    std::set<std::pair<int, int>> edges;
    for (int v = 0; v < s.n; ++v)
      for (int e = g.XADJT(v + 1); e < g.XADJT(v + 2); ++e) edges.insert({v, g.ADJNCYT(e + 1)});
    int missing = 0;
    for (const auto& [a, b] : edges) missing += edges.count({b, a}) == 0;
    EXPECT_EQ(missing, addcpl == 1 ? 0 : 1);
    EXPECT_EQ(static_cast<int>(edges.size()), s.nnz() - s.n + addcpl);
  }
}

// Section 1: parts 1 .. NPGLB for every equation, the input released, the flag set; a second
// call (the flag set) and a call with one part do nothing.
TEST_F(AmgFineGraph, PartitionOncePerSetUp) {
  const SparseRows s = testsupport::gridLaplacian(12, 10, 1).m;
  amg::FineGraph g;
  int err = 0, done = 0;
  ASSERT_TRUE(amg::FINEGRAPHINPUT<float>(s.n, s.nnz(), s.ia.data(), s.ja.data(), 1, 2, g, 0, err));
  amg::Alloc1<int32_t> gp;
  ASSERT_TRUE(amg::FINEPARTITION<float>(s.n, 4, g, gp, done, 0, err));
  EXPECT_EQ(done, 1);
  ASSERT_EQ(gp.size(), s.n);
  std::set<int> parts;
  for (int i = 1; i <= s.n; ++i) parts.insert(gp(i));
  EXPECT_EQ(parts, (std::set<int>{1, 2, 3, 4}));
  EXPECT_FALSE(g.XADJT.allocated());
  EXPECT_FALSE(g.ADJNCYT.allocated());
  gp(1) = 77;
  EXPECT_TRUE(amg::FINEPARTITION<float>(s.n, 4, g, gp, done, 0, err));
  EXPECT_EQ(gp(1), 77);
  done = 0;
  EXPECT_TRUE(amg::FINEPARTITION<float>(s.n, 1, g, gp, done, 0, err));
  EXPECT_EQ(done, 0);
  EXPECT_EQ(err, 0);
}

// Every allocation of the input and of the partition section that fails ends in 2001 once,
// with the input released.
TEST_F(AmgFineGraph, EachAllocationFailureIs2001) {
  const SparseRows s = pattern({{1, 2}, {2, 3}, {3}, {4, 1}});
  for (const char* label : {"DSETUPAMG IADDT", "DSETUPAMG IADDIDT JADDIDT",
                            "DSETUPAMG IA1ADDT JA1ADDT", "DSETUPAMG XADJT VWGTT OPTIONST",
                            "DSETUPAMG ADJNCYT ADJWGTT", "DSETUPAMG GPGRAPH",
                            "DSETUPAMG METISMEMORYREQT"}) {
    SCOPED_TRACE(label);
    const size_t stops = stub.count();
    amg::FineGraph g;
    amg::Alloc1<int32_t> gp;
    int err = 0, done = 0;
    bool ok = false;
    {
      amgtest::FailNext fail(label);
      ok = amg::FINEGRAPHINPUT<double>(s.n, s.nnz(), s.ia.data(), s.ja.data(), 1, 1, g, 0, err) &&
           amg::FINEPARTITION<double>(s.n, 2, g, gp, done, 0, err);
    }
    EXPECT_FALSE(ok);
    EXPECT_EQ(err, kApamgAllocFailed);
    EXPECT_EQ(stub.count(), stops + 1);
    EXPECT_EQ(done, 0);
  }
}

// The region: both sections run, side by side on two threads when the runtime gives them (the
// second may open a team of its own), one after the other, 1 then 2, when it does not.
TEST_F(AmgFineGraph, OverlapRunsBothSections) {
  std::mutex lock;
  std::vector<int> order;
  std::atomic<int> inner{0};
  auto s1 = [&] {
    std::lock_guard<std::mutex> g(lock);
    order.push_back(1);
  };
  auto s2 = [&] {
#pragma omp parallel num_threads(3)
    {
#pragma omp single
      inner = omp_get_num_threads();
    }
    std::lock_guard<std::mutex> g(lock);
    order.push_back(2);
  };
  amg::OmpStateGuard keep;
  omp_set_dynamic(0);
  amg::METISOVERLAP(s1, s2);
  EXPECT_EQ(std::multiset<int>(order.begin(), order.end()), (std::multiset<int>{1, 2}));
  EXPECT_GE(inner.load(), 2);
  order.clear();
  omp_set_max_active_levels(0);
  amg::METISOVERLAP(s1, s2);
  EXPECT_EQ(order, (std::vector<int>{1, 2}));
  EXPECT_EQ(omp_get_max_active_levels(), 0);
}

// The overlap around the coarsening passes of one component (3-D Poisson, transfer mode 2,
// pause level 3, 4 parts, 4 threads) against an uninterrupted coarsening: the same hierarchy bit
// for bit, the partition made once with parts 1 .. 4; with a value storage that runs short at
// level 2 inside the overlap (repaired beside the partition) still one partition; with a
// hierarchy that ends before the pause level (minimum size 1500: two levels) the same as
// without the overlap.
TEST_F(AmgFineGraph, OverlapPassesGiveTheUninterruptedHierarchy) {
  const SparseRows m = testsupport::gridLaplacian(14, 14, 14).m;
  struct Case {
    const char* name;
    int capA, nmin;
  };
  for (const Case& k : {Case{"ample", 6 * m.nnz(), 30}, Case{"short at level 2", m.nnz() + 900, 30},
                        Case{"ends before the pause", 6 * m.nnz(), 1500}}) {
    SCOPED_TRACE(k.name);
    amgtest::Snapshot once;
    int levels = 0;
    {
      amg::amgContextReset();
      amgtest::Component<float> h(m, k.capA, 3 * m.n);
      h.c.NMINCRS = k.nmin;
      h.c.NTHREAD = 4;
      h.run();
      ASSERT_EQ(h.c.ISTUP, 0);
      once = h.snapshot();
      levels = h.c.NLEV;
    }
    amg::amgContextReset();
    amgtest::Component<float> h(m, k.capA, 3 * m.n);
    h.c.NMINCRS = k.nmin;
    h.c.NTHREAD = 4;
    amg::Alloc1<int32_t> parts;
    amg::FineOverlap o{parts};
    o.N = m.n;
    o.NPGLB = 4;
    o.STOPLV = 3;
    int err = 0;
    amg::AmgHierIdxGroup& X = amg::amgContext().AMGHIERIDX;
    ASSERT_TRUE(amg::FINEGRAPHINPUT<float>(m.n, m.nnz(), X.IA(1).data(), X.JA(1).data(), 0, 4,
                                           o.graph, 0, err));
    h.c.runPass = [&o](amg::ComponentCoarsening<float>& c) { return amg::OVERLAPPASS(c, o); };
    h.run();
    EXPECT_EQ(h.c.ISTUP, 0);
    EXPECT_EQ(h.c.NLEV, levels);
    EXPECT_TRUE(h.snapshot() == once);
    EXPECT_EQ(o.partitions, 1);
    EXPECT_EQ(o.STOPLV, 0);
    if (std::string(k.name) == "short at level 2") {
      EXPECT_GE(h.c.repairs, 1);
    }
    ASSERT_EQ(parts.size(), m.n);
    for (int i = 1; i <= m.n; ++i) ASSERT_TRUE(parts(i) >= 1 && parts(i) <= 4) << i;
  }
}

}  // namespace
