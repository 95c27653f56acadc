// The partitioner's graph input, the completion of one-sided patterns and the partition of one
// level.
#include "partitions/graph.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <map>
#include <set>
#include <thread>
#include <vector>

#include "front/tests/amgfix.h"
#include "partitions/metis4.h"
#include "testsupport/sparsegen.h"

namespace {

using testsupport::gridLaplacian;

// A pattern in compressed rows, 1-based, the first entry of each row taken as its diagonal.
struct Pattern {
  int n = 0;
  std::vector<int> ia{1}, ja;
  void row(const std::vector<int>& cols) {  // cols: the diagonal first
    ja.insert(ja.end(), cols.begin(), cols.end());
    ia.push_back(static_cast<int>(ja.size()) + 1);
    ++n;
  }
  int nnz() const { return static_cast<int>(ja.size()); }
};

Pattern patternOf(const testsupport::SparseRows& m) {
  Pattern p;
  p.n = m.n;
  p.ia = m.ia;
  p.ja = m.ja;
  return p;
}

// The graph of the textbook definition, 0-based: each row's off-diagonal columns in stored
// order (its own vertex and repeats left out), then the rows that store the row's column but
// whose column the row lacks, in increasing order.
std::vector<std::vector<int>> expectedGraph(const Pattern& p) {
  std::vector<std::set<int>> own(p.n + 1);
  for (int i = 1; i <= p.n; ++i)
    for (int q = p.ia[i - 1] + 1; q < p.ia[i]; ++q) own[i].insert(p.ja[q - 1]);
  std::vector<std::vector<int>> g(p.n);
  for (int i = 1; i <= p.n; ++i) {
    std::set<int> seen{i};
    for (int q = p.ia[i - 1] + 1; q < p.ia[i]; ++q) {
      const int c = p.ja[q - 1];
      if (seen.insert(c).second) g[i - 1].push_back(c - 1);
    }
  }
  for (int r = 1; r <= p.n; ++r)
    for (int i = 1; i <= p.n; ++i)
      if (i != r && own[i].count(r) && !own[r].count(i)) g[r - 1].push_back(i - 1);
  return g;
}

std::vector<std::vector<int>> listsOf(const std::vector<int>& xadj, const std::vector<int>& adj) {
  std::vector<std::vector<int>> g(xadj.size() - 1);
  for (size_t v = 0; v + 1 < xadj.size(); ++v)
    g[v].assign(adj.begin() + xadj[v], adj.begin() + xadj[v + 1]);
  return g;
}

// KMETBK with the graph it hands to the partitioner recorded.
struct Recorded {
  amg::KmetbkGraph graph;
  std::vector<int> part;
  int ierr = 0;
};
Recorded kmetbkRecorded(const Pattern& p, int nparts, int nthread, int iopt2 = 0) {
  Recorded r;
  amg::setKmetbkGraphSeam([&](const amg::KmetbkGraph& g) { r.graph = g; });
  r.part.assign(p.n, 0);
  int memreq = 0, iterinf = 0;
  const int iopt[5] = {0, iopt2, 0, 0, 0};
  amg::KMETBK(p.n, 1, 1, p.ia.data(), p.ja.data(), p.nnz(), r.part.data(), nparts, nthread, memreq,
              iterinf, r.ierr, iopt);
  amg::setKmetbkGraphSeam({});
  return r;
}

class AmgKmetbk : public amgtest::AmgTest {};

TEST_F(AmgKmetbk, RowBlocksOfTheConstruction) {
  struct Case {
    int nrow, nb;
    std::vector<int> bounds;
  };
  const Case cases[] = {
      {10, 4, {2, 4, 6, 8, 11}},  // rows 2-3, 4-5, 6-7, 8-10
      {1, 1, {2, 2}},             // row 1 alone: one empty block
      {3, 3, {2, 2, 2, 4}},       // b = 0: the last block takes every row
      {12, 4, {2, 5, 8, 11, 13}},
      {9, 2, {2, 7, 10}},  // b = q: the last block is the shorter
  };
  for (const Case& c : cases) {
    std::vector<int> ibks(c.nb + 1);
    amg::GRAPHBLOCKS(c.nrow, c.nb, ibks.data());
    EXPECT_EQ(ibks, c.bounds) << c.nrow << " rows, " << c.nb << " blocks";
  }
  // Every row count and block count: the blocks cover rows 2 .. n once, in order.
  for (int n = 1; n <= 40; ++n)
    for (int nb = 1; nb <= n; ++nb) {
      std::vector<int> ibks(nb + 1);
      amg::GRAPHBLOCKS(n, nb, ibks.data());
      EXPECT_EQ(ibks.front(), 2);
      EXPECT_EQ(ibks.back(), n + 1);
      EXPECT_TRUE(std::is_sorted(ibks.begin(), ibks.end())) << n << " " << nb;
    }
}

TEST_F(AmgKmetbk, GraphHandedToThePartitioner) {
  // Ten rows on four threads: the blocks of the construction and the graph of a grid.
  const Pattern grid = patternOf(gridLaplacian(5, 2, 1).m);
  Recorded r = kmetbkRecorded(grid, 2, 4);
  EXPECT_EQ(r.graph.blocks, (std::vector<int>{2, 4, 6, 8, 11}));
  EXPECT_EQ(r.graph.team, 4);
  EXPECT_EQ(listsOf(r.graph.xadj, r.graph.adjncy), expectedGraph(grid));
  // IOPT(2) = 1: one thread, the same graph.
  Recorded one = kmetbkRecorded(grid, 2, 4, 1);
  EXPECT_EQ(one.graph.team, 1);
  EXPECT_EQ(one.graph.xadj, r.graph.xadj);
  EXPECT_EQ(one.graph.adjncy, r.graph.adjncy);

  // One row holding its diagonal only.
  Pattern single;
  single.row({1});
  Recorded s = kmetbkRecorded(single, 2, 3);
  EXPECT_EQ(s.graph.xadj, (std::vector<int>{0, 0}));
  ASSERT_EQ(s.part.size(), 1u);
  EXPECT_TRUE(s.part[0] == 1 || s.part[0] == 2) << s.part[0];

  // More threads than rows: one block per row, the rows all in the last.
  const Pattern three = patternOf(gridLaplacian(3, 1, 1).m);
  Recorded t = kmetbkRecorded(three, 2, 8);
  EXPECT_EQ(t.graph.blocks, (std::vector<int>{2, 2, 2, 4}));
  EXPECT_EQ(t.graph.team, 3);
  EXPECT_EQ(listsOf(t.graph.xadj, t.graph.adjncy), expectedGraph(three));
}

TEST_F(AmgKmetbk, MissingTransposesFollowEachRowsOwnNeighbours) {
  // Row 5 stores 1, 3 and 4 as columns; rows 2 and 4 store 5, which row 5 lacks for 2, and row 1
  // stores 3, which row 3 lacks: vertex 4 gains 1 (row 2) after its own 0, 2, 3; vertex 2 gains
  // 0; the lists of rows 2 and 1 stay as stored.
  Pattern p;
  p.row({1, 3, 5});
  p.row({2, 5});
  p.row({3, 5});
  p.row({4, 5});
  p.row({5, 1, 3, 4});
  const std::vector<std::vector<int>> want = {{2, 4}, {4}, {4, 0}, {4}, {0, 2, 3, 1}};
  ASSERT_EQ(expectedGraph(p), want);
  for (int threads : {1, 2, 5}) {
    Recorded r = kmetbkRecorded(p, 2, threads);
    EXPECT_EQ(listsOf(r.graph.xadj, r.graph.adjncy), want) << threads << " threads";
  }

  // Several rows carrying couplings to one row: added in increasing order of the carrier.
  Pattern star;
  star.row({1});
  for (int i = 2; i <= 6; ++i) star.row({i, 1});
  Recorded r = kmetbkRecorded(star, 2, 3);
  EXPECT_EQ(listsOf(r.graph.xadj, r.graph.adjncy)[0], (std::vector<int>{1, 2, 3, 4, 5}));

  // An upper half: the graph is the full pattern's, each row's lower neighbours last.
  const testsupport::GridSystem s = gridLaplacian(4, 3, 2);
  const Pattern upper = patternOf(testsupport::upperHalf(s.m));
  Recorded u = kmetbkRecorded(upper, 3, 4);
  EXPECT_EQ(listsOf(u.graph.xadj, u.graph.adjncy), expectedGraph(upper));
  // The same couplings as the full pattern.
  std::vector<std::vector<int>> full = expectedGraph(patternOf(s.m)), half = expectedGraph(upper);
  for (auto& l : full) std::sort(l.begin(), l.end());
  for (auto& l : half) std::sort(l.begin(), l.end());
  EXPECT_EQ(half, full);
}

TEST_F(AmgKmetbk, SymmetricPatternsGainNothingAndSelfLoopsAndRepeatsGo) {
  // A symmetric pattern: exactly the stored off-diagonal columns, minus 1.
  const Pattern grid = patternOf(gridLaplacian(4, 4, 2, 3, 0.1).m);
  Recorded r = kmetbkRecorded(grid, 4, 3);
  ASSERT_EQ(r.graph.xadj.size(), static_cast<size_t>(grid.n + 1));
  for (int i = 1; i <= grid.n; ++i) {
    std::vector<int> cols;
    for (int q = grid.ia[i - 1] + 1; q < grid.ia[i]; ++q) cols.push_back(grid.ja[q - 1] - 1);
    EXPECT_EQ(std::vector<int>(r.graph.adjncy.begin() + r.graph.xadj[i - 1],
                               r.graph.adjncy.begin() + r.graph.xadj[i]),
              cols);
  }

  // A diagonal stored a second time past the first entry, and a column stored twice.
  Pattern p;
  p.row({1, 2, 1, 2, 3});
  p.row({2, 1, 2});
  p.row({3, 1, 3, 3});
  const std::vector<std::vector<int>> want = {{1, 2}, {0}, {0}};
  EXPECT_EQ(expectedGraph(p), want);
  Recorded d = kmetbkRecorded(p, 2, 2);
  EXPECT_EQ(listsOf(d.graph.xadj, d.graph.adjncy), want);
  for (int v : d.part) EXPECT_TRUE(v == 1 || v == 2);
}

TEST_F(AmgKmetbk, MissTranspOnLevelsWithOffsets) {
  // A level of rows 11 .. 14, entries from position 31, columns in the outer numbering; row 12
  // stores 14 and 13, rows 13 and 14 store nothing but their diagonals and row 11 stores 12.
  std::vector<int> ia = {31, 33, 36, 37, 38};
  std::vector<int> ja = {11, 12, 12, 14, 13, 13, 14};
  int nadd = -1, iterinf = 0, ierr = 0;
  bool selfrep = true;
  amg::Alloc1<int32_t> iaadd, jaadd;
  ASSERT_TRUE(amg::MISSTRANSP(4, 11, 31, ia.data(), ja.data(), nadd, iaadd, jaadd, selfrep,
                              {"T A", "T B", "T C"}, iterinf, ierr));
  EXPECT_FALSE(selfrep);
  EXPECT_EQ(nadd, 3);
  ASSERT_TRUE(iaadd.allocated());
  // Row 1 stores 2 and row 2 lacks 1; row 2 stores 4 and 3, which lack 2. One unused slot
  // before the added rows of each row.
  EXPECT_EQ(std::vector<int>(iaadd.data(), iaadd.data() + 5), (std::vector<int>{1, 2, 4, 6, 8}));
  EXPECT_EQ(jaadd.size(), 7);
  EXPECT_EQ(jaadd(3), 1);
  EXPECT_EQ(jaadd(5), 2);
  EXPECT_EQ(jaadd(7), 2);
  EXPECT_EQ(ierr, 0);
}

// Cut edges (each coupling once) and the part sizes of a partition of a symmetric pattern.
struct Quality {
  int cut = 0, edges = 0;
  std::vector<int> sizes;
};
Quality quality(const Pattern& p, const std::vector<int>& part, int nparts) {
  Quality q;
  q.sizes.assign(nparts + 1, 0);
  for (int i = 1; i <= p.n; ++i) {
    ++q.sizes[part[i - 1]];
    for (int k = p.ia[i - 1] + 1; k < p.ia[i]; ++k) {
      const int j = p.ja[k - 1];
      if (j <= i) continue;
      ++q.edges;
      if (part[i - 1] != part[j - 1]) ++q.cut;
    }
  }
  return q;
}

TEST_F(AmgKmetbk, GridGraphsIntoParts) {
  struct Case {
    int nx, ny, nz, nparts;
    double cutShare;  // the cut stays below this share of the edges
  };
  const Case cases[] = {
      {64, 64, 1, 2, 0.03},  {64, 64, 1, 3, 0.05},    {64, 64, 1, 7, 0.12},  {64, 64, 1, 8, 0.25},
      {64, 64, 1, 128, 0.5}, {16, 16, 16, 2, 0.12},   {16, 16, 16, 3, 0.18}, {16, 16, 16, 7, 0.3},
      {16, 16, 16, 8, 0.3},  {16, 16, 16, 128, 0.75},
  };
  // The level alone, then behind a first level of 30 rows in concatenated arrays.
  const Pattern first = patternOf(gridLaplacian(6, 5, 1).m);
  for (const Case& c : cases) {
    const Pattern p = patternOf(gridLaplacian(c.nx, c.ny, c.nz).m);
    std::vector<int> part(p.n, 0);
    int memreq = -1, iterinf = 0, ierr = 0;
    const int iopt[5] = {0, 0, 0, 0, 0};
    amg::KMETBK(p.n, 1, 1, p.ia.data(), p.ja.data(), p.nnz(), part.data(), c.nparts, 4, memreq,
                iterinf, ierr, iopt);
    EXPECT_EQ(ierr, 0);
    for (int v : part) ASSERT_TRUE(v >= 1 && v <= c.nparts) << v;
    const Quality q = quality(p, part, c.nparts);
    for (int k = 1; k <= c.nparts; ++k) EXPECT_GT(q.sizes[k], 0) << "part " << k << " empty";
    EXPECT_LT(q.cut, c.cutShare * q.edges) << c.nx << "x" << c.ny << "x" << c.nz << " into "
                                           << c.nparts << ": cut " << q.cut << " of " << q.edges;

    // Concatenated: rows and entries of the level numbered on from the first level's.
    std::vector<int> ia = first.ia, ja = first.ja;
    ia.pop_back();
    const int rowst = first.n + 1, entst = first.nnz() + 1;
    for (int v : p.ia) ia.push_back(v + first.nnz());
    for (int v : p.ja) ja.push_back(v + first.n);
    std::vector<int> lpart(p.n, 0);
    int lmem = -1, lerr = 0;
    amg::KMETBK(p.n, rowst, entst, &ia[rowst - 1], &ja[entst - 1], p.nnz(), lpart.data(), c.nparts,
                2, lmem, iterinf, lerr, iopt);
    EXPECT_EQ(lerr, 0);
    EXPECT_EQ(lpart, part) << "the same graph partitions the same way";
    EXPECT_EQ(lmem, memreq);
  }
}

TEST_F(AmgKmetbk, OnePartAndUnitPartCount) {
  const Pattern p = patternOf(gridLaplacian(7, 3, 1).m);
  std::vector<int> part(p.n, 9);
  int memreq = 0, iterinf = 0, ierr = 0;
  const int iopt[5] = {};
  amg::KMETBK(p.n, 1, 1, p.ia.data(), p.ja.data(), p.nnz(), part.data(), 1, 2, memreq, iterinf,
              ierr, iopt);
  EXPECT_EQ(part, std::vector<int>(p.n, 1));
  // A diagonal matrix: no edges at all, still every row in 1 .. NPARTS.
  Pattern diag;
  for (int i = 1; i <= 50; ++i) diag.row({i});
  std::vector<int> dpart(50, 0);
  amg::KMETBK(50, 1, 1, diag.ia.data(), diag.ja.data(), 50, dpart.data(), 4, 2, memreq, iterinf,
              ierr, iopt);
  for (int v : dpart) EXPECT_TRUE(v >= 1 && v <= 4);
  EXPECT_EQ(ierr, 0);
}

TEST_F(AmgKmetbk, MemoryRequestProtocol) {
  const Pattern p = patternOf(gridLaplacian(10, 10, 1).m);
  const Pattern q = patternOf(gridLaplacian(30, 30, 1).m);
  const int iopt[5] = {};
  int iterinf = 0;
  auto run = [&](const Pattern& g, int& memreq, int& ierr) {
    std::vector<int> part(g.n, 0);
    const int64_t before = amg::allocCount();
    amg::KMETBK(g.n, 1, 1, g.ia.data(), g.ja.data(), g.nnz(), part.data(), 3, 2, memreq, iterinf,
                ierr, iopt);
    return amg::allocCount() - before;
  };
  int none = 0, ierr = 0;
  const int64_t base = run(p, none, ierr);
  EXPECT_EQ(none, 0);

  // -1: the estimate, in 4-byte words, then the probe.
  int memreq = -1;
  EXPECT_EQ(run(p, memreq, ierr), base + 1);
  int nbytes = 0;
  {
    // The estimate of the graph handed to the partitioner.
    Recorded r = kmetbkRecorded(p, 3, 2);
    int nv = p.n, numflag = 0, optype = 2;
    amg::metis4::METIS_EstimateMemory(&nv, r.graph.xadj.data(), r.graph.adjncy.data(), &numflag,
                                      &optype, &nbytes);
  }
  EXPECT_GT(nbytes, 0);
  EXPECT_EQ(memreq, nbytes / 4);
  // The same variable for a larger graph: a probe of the first estimate, no new estimate.
  const int first = memreq;
  EXPECT_EQ(run(q, memreq, ierr), base + 1);
  EXPECT_EQ(memreq, first);
  // A positive request is probed as it is; -2 or lower requests nothing.
  int positive = 12345, minus2 = -2;
  EXPECT_EQ(run(p, positive, ierr), base + 1);
  EXPECT_EQ(positive, 12345);
  EXPECT_EQ(run(p, minus2, ierr), base);
  EXPECT_EQ(minus2, -2);
  EXPECT_EQ(ierr, 0);

  // A failed probe reaches the allocation check; 2001 when it returns.
  {
    amgtest::FailNext fail("KMETBK METISMEMORYREQ");
    int again = -1;
    run(p, again, ierr);
  }
  ASSERT_EQ(stub.count(), 1u);
  EXPECT_EQ(stub.stops()[0].label, "KMETBK METISMEMORYREQ");
  EXPECT_EQ(ierr, kApamgAllocFailed);
}

TEST_F(AmgKmetbk, EachAllocationFailureStopsOnceAndHoldsNothing) {
  // A one-sided pattern with a self-loop, so that every allocation of the routine happens.
  Pattern p;
  p.row({1, 2, 1});
  p.row({2, 3});
  p.row({3});
  p.row({4, 1});
  const int iopt[5] = {};
  int iterinf = 0;
  auto run = [&](int& ierr) {
    std::vector<int> part(p.n, 0);
    int memreq = -1;
    amg::KMETBK(p.n, 1, 1, p.ia.data(), p.ja.data(), p.nnz(), part.data(), 2, 2, memreq, iterinf,
                ierr, iopt);
    return part;
  };
  int ierr = 0;
  const int64_t before = amg::allocCount();
  run(ierr);
  const int64_t count = amg::allocCount() - before;
  // The completion's counters, marks and transposed pattern (4) and result (2), the graph (5),
  // the row blocks, the marks of the clean-up, the probe.
  EXPECT_EQ(count, 14);
  std::set<std::string> labels;
  for (int64_t k = 1; k <= count; ++k) {
    amgtest::StopHookStub local;
    int e = 0;
    {
      amgtest::FailNext fail(k);
      run(e);
    }
    ASSERT_EQ(local.count(), 1u) << "allocation " << k;
    labels.insert(local.stops()[0].label);
    EXPECT_EQ(e, kApamgAllocFailed);
  }
  EXPECT_EQ(labels,
            (std::set<std::string>{"KMETBK IADD", "KMETBK IADDID JADDID", "KMETBK IAADD JAADD",
                                   "KMETBK XADJ VWGT OPTIONS", "KMETBK ADJNCY ADJWGT",
                                   "KMETBK IBKS", "KMETBK METISMEMORYREQ"}));
}

TEST_F(AmgKmetbk, PartitionerFailuresAreReported) {
  int iterinf = 0, ierr = 0;
  EXPECT_TRUE(amg::metis4::metisChecked(0, "KMETBK METIS_PartGraphVKway", iterinf, ierr));
  EXPECT_EQ(ierr, 0);
  EXPECT_EQ(stub.count(), 0u);
  EXPECT_FALSE(amg::metis4::metisChecked(amg::metis4::kMetisErrorMemory,
                                         "KMETBK METIS_PartGraphVKway", iterinf, ierr));
  EXPECT_EQ(ierr, kApamgAllocFailed);
  ierr = 0;
  EXPECT_FALSE(amg::metis4::metisChecked(amg::metis4::kMetisError, "KMETBK METIS_PartGraphVKway",
                                         iterinf, ierr));
  EXPECT_EQ(ierr, kApamgAllocFailed);
  const auto stops = stub.stops();
  ASSERT_EQ(stops.size(), 2u);
  EXPECT_EQ(stops[0].label, "KMETBK METIS_PartGraphVKway");
  EXPECT_EQ(stops[0].status, amg::kStatNoMemory);
  EXPECT_EQ(stops[1].label, "KMETBK METIS_PartGraphVKway FAILED WITH METIS ERROR CODE -4");
  EXPECT_EQ(stops[1].status, -4);
}

// Partitions run side by side on several threads, the same graph on more than one of them: each
// equals the partition made alone, and the handlers for SIGABRT and SIGTERM the partitioner
// swaps during its calls are the program's own again afterwards.
void markSignal(int) {}
TEST_F(AmgKmetbk, PartitionsAtOnceEqualOneAtATime) {
  const Pattern a = patternOf(gridLaplacian(40, 40, 1).m);
  const Pattern b = patternOf(gridLaplacian(12, 12, 12).m);
  auto partition = [](const Pattern& p, int nparts, std::vector<int>& part, int& ierr) {
    part.assign(p.n, 0);
    int memreq = -1, iterinf = 0;
    const int iopt[5] = {};
    amg::KMETBK(p.n, 1, 1, p.ia.data(), p.ja.data(), p.nnz(), part.data(), nparts, 2, memreq,
                iterinf, ierr, iopt);
  };
  std::vector<int> sa, sb;
  int e = 0;
  partition(a, 8, sa, e);
  partition(b, 6, sb, e);
  ASSERT_EQ(e, 0);

  struct sigaction mine {}, before {}, abrt {}, term {};
  mine.sa_handler = markSignal;
  sigemptyset(&mine.sa_mask);
  sigaction(SIGABRT, nullptr, &before);
  sigaction(SIGABRT, &mine, nullptr);
  sigaction(SIGTERM, &mine, &term);
  constexpr int kThreads = 6, kRounds = 4;
  std::vector<std::vector<int>> got(kThreads);
  std::vector<int> err(kThreads, 0);
  std::vector<int> same(kThreads, 1);
  std::vector<std::thread> team;
  for (int t = 0; t < kThreads; ++t)
    team.emplace_back([&, t] {
      for (int round = 0; round < kRounds; ++round) {
        if (t % 2 == 0) partition(a, 8, got[t], err[t]);
        else partition(b, 6, got[t], err[t]);
        same[t] = same[t] && got[t] == (t % 2 == 0 ? sa : sb);
      }
    });
  for (std::thread& t : team) t.join();
  sigaction(SIGABRT, nullptr, &abrt);
  struct sigaction termAfter {};
  sigaction(SIGTERM, &term, &termAfter);
  sigaction(SIGABRT, &before, nullptr);
  for (int t = 0; t < kThreads; ++t) {
    EXPECT_EQ(err[t], 0) << t;
    EXPECT_TRUE(same[t]) << t;
  }
  EXPECT_EQ(abrt.sa_handler, &markSignal);
  EXPECT_EQ(termAfter.sa_handler, &markSignal);
  const Quality qa = quality(a, sa, 8), qb = quality(b, sb, 6);
  for (int k = 1; k <= 8; ++k) EXPECT_GT(qa.sizes[k], 0);
  for (int k = 1; k <= 6; ++k) EXPECT_GT(qb.sizes[k], 0);
}

// One graph, built once, serves two partitions made at the same time: each equals KMETBK's.
TEST_F(AmgKmetbk, OneGraphServesPartitionsAtOnce) {
  const Pattern p = patternOf(gridLaplacian(14, 12, 10).m);
  const int iopt[5] = {};
  int iterinf = 0, e = 0;
  auto alone = [&](int nparts) {
    std::vector<int> part(p.n, 0);
    int memreq = -1;
    amg::KMETBK(p.n, 1, 1, p.ia.data(), p.ja.data(), p.nnz(), part.data(), nparts, 2, memreq,
                iterinf, e, iopt);
    return part;
  };
  const std::vector<int> want16 = alone(16), want8 = alone(8);
  ASSERT_EQ(e, 0);
  amg::KmetbkInput g;
  ASSERT_TRUE(amg::KMETBKGRAPH(p.n, 1, 1, p.ia.data(), p.ja.data(), p.nnz(), 2, g, iterinf, e,
                               iopt));
  std::vector<int> got16(p.n, 0), got8(p.n, 0);
  int e16 = 0, e8 = 0;
  std::thread other([&] {
    int memreq = -1;
    amg::KMETBKPART(g, got8.data(), 8, 1, memreq, iterinf, e8);
  });
  int memreq = -1;
  amg::KMETBKPART(g, got16.data(), 16, 1, memreq, iterinf, e16);
  other.join();
  EXPECT_EQ(e16, 0);
  EXPECT_EQ(e8, 0);
  EXPECT_EQ(got16, want16);
  EXPECT_EQ(got8, want8);
}

class AmgPremetis : public amgtest::AmgTest {};

// The graph arrays of one call, filled with a value the routines must clear.
struct GraphArrays {
  std::vector<int> xadj, adjncy, vwgt, adjwgt, options;
  int nvtxs = -1, wgtflag = -1, numflag = -1, volume = -1;
  GraphArrays(int n, int m)
      : xadj(n + 1, 77), adjncy(m, 77), vwgt(n, 77), adjwgt(m, 77), options(5, 77) {}
  void expectCleared(int n) const {
    EXPECT_EQ(vwgt, std::vector<int>(vwgt.size(), 0));
    EXPECT_EQ(adjwgt, std::vector<int>(adjwgt.size(), 0));
    EXPECT_EQ(options, std::vector<int>(5, 0));
    EXPECT_EQ(nvtxs, n);
    EXPECT_EQ(wgtflag, 0);
    EXPECT_EQ(numflag, 0);
    EXPECT_EQ(volume, 0);
  }
};

TEST_F(AmgPremetis, PlainAndAddedForms) {
  int iterinf = 0, ierr = 0;
  // n = 1.
  {
    Pattern one;
    one.row({1});
    GraphArrays g(1, 0);
    amg::PREMETIS(1, 1, one.ia.data(), one.ja.data(), g.xadj.data(), g.adjncy.data(), g.vwgt.data(),
                  g.adjwgt.data(), g.options.data(), g.nvtxs, g.wgtflag, g.numflag, g.volume, 4,
                  iterinf, ierr);
    EXPECT_EQ(g.xadj, (std::vector<int>{0, 0}));
    g.expectCleared(1);
  }
  // A symmetric grid pattern on several thread counts, with a row holding only its diagonal.
  {
    Pattern p = patternOf(gridLaplacian(5, 2, 1).m);
    p.row({11});
    for (int threads : {1, 4, 20}) {
      GraphArrays g(p.n, p.nnz() - p.n);
      amg::PREMETIS(p.n, p.nnz(), p.ia.data(), p.ja.data(), g.xadj.data(), g.adjncy.data(),
                    g.vwgt.data(), g.adjwgt.data(), g.options.data(), g.nvtxs, g.wgtflag, g.numflag,
                    g.volume, threads, iterinf, ierr);
      EXPECT_EQ(listsOf(g.xadj, g.adjncy), expectedGraph(p)) << threads << " threads";
      EXPECT_EQ(g.xadj[p.n], g.xadj[p.n - 1]);
      g.expectCleared(p.n);
    }
  }
  // One-sided: the added couplings of the completion after the rows' own neighbours.
  {
    const Pattern upper = patternOf(testsupport::upperHalf(gridLaplacian(4, 3, 1).m));
    int nadd = 0;
    bool selfrep = false;
    amg::Alloc1<int32_t> iaadd, jaadd;
    ASSERT_TRUE(amg::MISSTRANSP(upper.n, 1, 1, upper.ia.data(), upper.ja.data(), nadd, iaadd, jaadd,
                                selfrep, {"T A", "T B", "T C"}, iterinf, ierr));
    EXPECT_EQ(nadd, upper.nnz() - upper.n);
    const int m = upper.nnz() - upper.n + nadd;
    for (int threads : {1, 3}) {
      GraphArrays g(upper.n, m);
      amg::PREMETIS_ADJ(upper.n, upper.nnz(), upper.ia.data(), upper.ja.data(), g.xadj.data(),
                        g.adjncy.data(), g.vwgt.data(), g.adjwgt.data(), g.options.data(), g.nvtxs,
                        g.wgtflag, g.numflag, g.volume, threads, iaadd.data(), jaadd.data(), nadd,
                        iterinf, ierr);
      EXPECT_EQ(listsOf(g.xadj, g.adjncy), expectedGraph(upper));
      EXPECT_EQ(g.xadj[upper.n], m);
      g.expectCleared(upper.n);

      // The block forms on the same level behind 7 rows and 20 entries of other levels.
      std::vector<int> ia, ja(20, 0), a1 = {1};
      for (int v : upper.ia) ia.push_back(v + 20);
      for (int v : upper.ja) ja.push_back(v + 7);
      std::vector<int> ja1(jaadd.data(), jaadd.data() + jaadd.size());
      for (int& v : ja1) v += 7;  // the added rows in the outer numbering too
      GraphArrays b(upper.n, m);
      amg::PREMETISBK_ADJ(upper.n, upper.nnz(), 8, 21, ia.data(), &ja[20], b.xadj.data(),
                          b.adjncy.data(), b.vwgt.data(), b.adjwgt.data(), b.options.data(),
                          b.nvtxs, b.wgtflag, b.numflag, b.volume, threads, iaadd.data(),
                          ja1.data(), nadd);
      EXPECT_EQ(b.xadj, g.xadj);
      EXPECT_EQ(b.adjncy, g.adjncy);
      b.expectCleared(upper.n);
    }
  }
  // PREMETISBK: the plain graph of a level with offsets equals PREMETIS of the level alone.
  {
    const Pattern p = patternOf(gridLaplacian(3, 3, 2).m);
    GraphArrays g(p.n, p.nnz() - p.n), b(p.n, p.nnz() - p.n);
    amg::PREMETIS(p.n, p.nnz(), p.ia.data(), p.ja.data(), g.xadj.data(), g.adjncy.data(),
                  g.vwgt.data(), g.adjwgt.data(), g.options.data(), g.nvtxs, g.wgtflag, g.numflag,
                  g.volume, 2, iterinf, ierr);
    std::vector<int> ia, ja(5, 0);
    for (int v : p.ia) ia.push_back(v + 5);
    for (int v : p.ja) ja.push_back(v + 100);
    amg::PREMETISBK(p.n, p.nnz(), 101, 6, ia.data(), &ja[5], b.xadj.data(), b.adjncy.data(),
                    b.vwgt.data(), b.adjwgt.data(), b.options.data(), b.nvtxs, b.wgtflag, b.numflag,
                    b.volume, 3);
    EXPECT_EQ(b.xadj, g.xadj);
    EXPECT_EQ(b.adjncy, g.adjncy);
    b.expectCleared(p.n);
  }
  EXPECT_EQ(ierr, 0);
}

TEST_F(AmgPremetis, FailedRowBlocks) {
  const Pattern p = patternOf(gridLaplacian(4, 4, 1).m);
  int iterinf = 0, ierr = 0;
  GraphArrays g(p.n, p.nnz() - p.n);
  {
    amgtest::FailNext fail("PREMETIS IBKS");
    amg::PREMETIS(p.n, p.nnz(), p.ia.data(), p.ja.data(), g.xadj.data(), g.adjncy.data(),
                  g.vwgt.data(), g.adjwgt.data(), g.options.data(), g.nvtxs, g.wgtflag, g.numflag,
                  g.volume, 2, iterinf, ierr);
  }
  EXPECT_EQ(ierr, kApamgAllocFailed);
  ASSERT_EQ(stub.count(), 1u);
  EXPECT_EQ(stub.stops()[0].label, "PREMETIS IBKS");
  // The block form builds on the calling thread instead.
  GraphArrays b(p.n, p.nnz() - p.n);
  const int64_t failures = amg::allocFailures();
  {
    amgtest::FailNext fail("PREMETISBK IBKS");
    amg::PREMETISBK(p.n, p.nnz(), 1, 1, p.ia.data(), p.ja.data(), b.xadj.data(), b.adjncy.data(),
                    b.vwgt.data(), b.adjwgt.data(), b.options.data(), b.nvtxs, b.wgtflag, b.numflag,
                    b.volume, 3);
    EXPECT_EQ(amg::allocFailures(), failures + 1);
  }
  EXPECT_EQ(listsOf(b.xadj, b.adjncy), expectedGraph(p));
  EXPECT_EQ(stub.count(), 1u);
}

}  // namespace
