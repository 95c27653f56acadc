// The partition-parallel V-cycle against a V-cycle on the dense level matrices, across thread
// counts, through stops and resumes, and on its failure path.
#include "cycle/solamgp.h"

#include <gtest/gtest.h>
#include <omp.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <numeric>
#include <string>
#include <vector>

#include "cycle/tests/cyclefix.h"
#include "cycle/vcycle.h"
#include "front/alloc.h"
#include "front/context.h"
#include "front/tests/amgfix.h"

namespace {

using cyctest::Hier;
using cyctest::HierRun;

// Runs SOL_AMGP on small elasticity hierarchies and holds its result against a reference V-cycle,
// against the serial routines, and bit for bit against other runs of its own. A test fills in
// these settings; runCycle copies them into the argument record, makes the call and hands back
// level 1 of UVAL. What a cycle needs to go on after a stop stays in the HierRun (UVAL, RHS,
// JRESUME, KSKIP), so a resume has to use the same object. The work vector lives in the context
// instead and outlasts both the call and the HierRun.
struct CycleSet {
  // The defaults take the parallel path on one thread; iparsw 0 takes the serial path. itrans and
  // nbndser also go into the reference cycle, while the thread count and nrstmin are expected not
  // to change a bit of the result.
  int nthbk = 1, iparsw = 1, itrans = 0, nparmin = 0, nbndser = 0, nrstmin = 0, iamgpre = 0;
  bool nested = false;  // called inside a region (as the side-by-side components are): the
                        // cycle opens one nested region for all its steps
};

template <class T>
std::vector<T> runCycle(HierRun<T>& r, const std::vector<double>& f, const CycleSet& s,
                        const std::atomic<int>* stop = nullptr,
                        const std::function<void()>* hook = nullptr, bool fresh = true) {
  // A resume passes fresh as false: it must find the right-hand side, the partial UVAL and the
  // resume point as the stopped call left them.
  if (fresh) {
    r.setRhs(f);
    r.JRESUME = 0;
    r.KSKIP = 0;
  }
  amg::SolAmgpArgs<T> a = r.args(s.nthbk, s.iparsw);
  a.ITRANS = s.itrans;
  a.NPARMIN = s.nparmin;
  a.NBNDSER = s.nbndser;
  a.NRSTMIN = s.nrstmin;
  a.IAMGPRE = s.iamgpre;
  a.ISTOP = stop;
  a.pollHook = hook;
  if (s.nested) {
    // The outer region has one thread, so the cycle still runs once, but from inside a region. The
    // limit on active levels outlives the call, so the old value is put back for the runs that
    // follow.
    const int levels = omp_get_max_active_levels();
    omp_set_max_active_levels(2);
#pragma omp parallel num_threads(1)
    amg::SOL_AMGP(a);
    omp_set_max_active_levels(levels);
  } else {
    amg::SOL_AMGP(a);
  }
  EXPECT_EQ(r.IA, r.h.IA);  // the slots hold their stored values after every return
  EXPECT_EQ(r.IWF, r.h.IWF);
  return std::vector<T>(r.UVAL.begin(), r.UVAL.begin() + r.h.n[1]);
}

template <class T>
std::vector<double> asDouble(const std::vector<T>& v) {
  return {v.begin(), v.end()};
}

Hier elasticity(int nlev, int nparts, int luflag = 2, int nx = 6, bool metis = false) {
  cyctest::HierOptions o;
  o.metis = metis;
  o.nlev = nlev;
  o.nparts = nparts;
  o.nlvpt = 2;
  o.luflag = luflag;
  const testsupport::GridSystem g = testsupport::boxElasticity(nx, 4, 3);
  return cyctest::buildHier(testsupport::componentBlock(g.m, g.iu, 1), o);
}

class AmgParallelCycle : public amgtest::AmgTest {};

// Without partitions: the serial path, the parallel path on one thread and on several threads,
// with scatter and gather restrictions, give the same bits, and they match the dense cycle.
template <class T>
void serialCycles(double tol) {
  struct Case {
    int nlev, itrans, luflag;
  };
  const Case cases[] = {{1, 0, 2}, {2, 0, 2}, {2, 1, 2}, {4, 0, 2},
                        {4, 1, 2}, {4, 2, 2}, {3, 0, 1}, {1, 0, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE("levels " + std::to_string(c.nlev) + ", transfer mode " +
                 std::to_string(c.itrans) + ", LU flag " + std::to_string(c.luflag));
    const Hier h = elasticity(c.nlev, 0, c.luflag);
    // A hierarchy with fewer levels than asked for would leave the case untested under its name.
    ASSERT_EQ(h.NLEV, c.nlev);
    const std::vector<double> f = cyctest::randomVector(h.n[1], 31);
    HierRun<T> r(h);
    CycleSet s;
    s.itrans = c.itrans;
    s.iparsw = 0;
    r.JRESUME = 0;
    const std::vector<T> serial = runCycle(r, f, s);
    EXPECT_LT(cyctest::relDiff(asDouble(serial), cyctest::refCycle(h, f, 0, 0, c.itrans)), tol);
    // A limit of 0 lets the restrictions gather on several threads; 100000 is beyond the row
    // counts of these levels and keeps the scatter.
    for (const int nrstmin : {0, 100000}) {
      for (const int nth : {1, 2, 4, 8}) {
        SCOPED_TRACE("threads " + std::to_string(nth) + ", NRSTMIN " + std::to_string(nrstmin));
        s.iparsw = 1;
        s.nthbk = nth;
        s.nrstmin = nrstmin;
        HierRun<T> p(h);
        EXPECT_EQ(runCycle(p, f, s), serial);
        // A cycle that ran to its end leaves no resume point.
        EXPECT_EQ(p.JRESUME, 0);
        EXPECT_EQ(p.KSKIP, 0);
      }
    }
  }
}

TEST_F(AmgParallelCycle, WithoutPartitionedLevelsEveryPathGivesTheSerialCycle) {
  serialCycles<double>(1e-10);
  serialCycles<float>(2e-4);
}

template <class T>
void partitionedCycles(double tol) {
  for (const int nparts : {2, 4, 16, 8}) {
    // Strips of the row numbers, and for 8 parts the partitioner's parts.
    const Hier h = elasticity(4, nparts, 2, 6, nparts == 8);
    ASSERT_EQ(h.NLVPT, 2);
    const std::vector<double> f = cyctest::randomVector(h.n[1], 41);
    for (const int itrans : {0, 2}) {
      for (const int nbndser : {0, 100000}) {
        SCOPED_TRACE(std::to_string(nparts) + " parts, transfer mode " + std::to_string(itrans) +
                     ", NBNDSER " + std::to_string(nbndser));
        CycleSet s;
        s.itrans = itrans;
        s.nbndser = nbndser;
        s.nrstmin = 10;
        // The first run, on one thread, is the one checked against the reference cycle with its 2
        // partitioned levels; each later run must repeat its bits.
        std::vector<T> first;
        for (const int nth : {1, 2, 4, 8, -2, -8}) {  // negative: nested
          s.nthbk = std::abs(nth);
          s.nested = nth < 0;
          HierRun<T> r(h);
          const std::vector<T> u = runCycle(r, f, s);
          // Cleared for the full-row run after the loop, which keeps the last thread count, 8.
          s.nested = false;
          if (first.empty()) {
            first = u;
            EXPECT_LT(cyctest::relDiff(asDouble(u), cyctest::refCycle(h, f, 2, nbndser, itrans)),
                      tol);
          } else {
            EXPECT_EQ(u, first) << nth << " threads";
          }
        }
        // Full-row forward sweeps: the same cycle up to rounding.
        s.iamgpre = 1;
        HierRun<T> r(h);
        EXPECT_LT(cyctest::relDiff(asDouble(runCycle(r, f, s)), asDouble(first)), tol);
      }
    }
  }
}

TEST_F(AmgParallelCycle, PartitionedCycleMatchesTheDenseCycleAndIsBitIdenticalOnEveryThreadCount) {
  partitionedCycles<double>(1e-10);
  partitionedCycles<float>(2e-4);
}

// The serial V-cycle of the same hierarchy.
void serialVcycle(HierRun<double>& r, int itrans) {
  const Hier& h = r.h;
  amg::DSOL_AMG(r.A.data(), r.IA.data(), h.JA.data(), r.UVAL.data(), r.RHS.data(), r.IWF.data(),
           h.LUFLAG, h.LEND.data(), h.NLEV, 3, itrans, h.IMNA0.data(), h.IMXA0.data(),
           h.IMNAW.data(), h.IMXAW.data(), h.MAPOFF, 0, h.AU.data(), h.AL.data(), h.IAU.data(),
           h.JAU.data(), h.IAL.data(), h.JAL.data(), h.IPVT.data(), r.IDERROR);
}
// The two overloads let equalsSerialVcycle pick the routine by the type of the HierRun. SSOL_AMG
// takes two arguments more than DSOL_AMG, one before itrans and one before the status.
void serialVcycle(HierRun<float>& r, int itrans) {
  const Hier& h = r.h;
  const int unused = 0, iterinf = 0;
  amg::SSOL_AMG(r.A.data(), r.IA.data(), h.JA.data(), r.UVAL.data(), r.RHS.data(), r.IWF.data(),
           h.LUFLAG, h.LEND.data(), h.NLEV, 3, unused, itrans, h.IMNA0.data(), h.IMXA0.data(),
           h.IMNAW.data(), h.IMXAW.data(), h.MAPOFF, 0, h.AU.data(), h.AL.data(), h.IAU.data(),
           h.JAU.data(), h.IAL.data(), h.JAL.data(), h.IPVT.data(), iterinf, r.IDERROR);
}

// Without partitioned levels (KPAR 0) the cycle on one thread, serial or parallel path, is the
// serial V-cycle bit for bit.
template <class T>
void equalsSerialVcycle() {
  for (const int itrans : {0, 1, 2}) {
    for (const int luflag : {1, 2}) {
      SCOPED_TRACE("transfer mode " + std::to_string(itrans) + ", LU flag " + std::to_string(luflag));
      const Hier h = elasticity(4, 0, luflag);
      const std::vector<double> f = cyctest::randomVector(h.n[1], 91);
      HierRun<T> v(h);
      v.setRhs(f);
      serialVcycle(v, itrans);
      const std::vector<T> want(v.UVAL.begin(), v.UVAL.begin() + h.n[1]);
      for (const int iparsw : {0, 1}) {
        CycleSet s;
        s.itrans = itrans;
        s.iparsw = iparsw;
        HierRun<T> r(h);
        EXPECT_EQ(runCycle(r, f, s), want) << "switch " << iparsw;
      }
    }
  }
}

TEST_F(AmgParallelCycle, WithoutPartitionedLevelsOneThreadEqualsTheSerialVcycle) {
  equalsSerialVcycle<double>();
  equalsSerialVcycle<float>();
}

// A stop at every poll, then the resume: the same bits as the cycle without a stop.
template <class T>
void stopsAndResumes(bool nested) {
  const Hier h = elasticity(5, 4, 2, 8);
  ASSERT_EQ(h.NLEV, 5);
  const std::vector<double> f = cyctest::randomVector(h.n[1], 51);
  CycleSet s;
  s.nthbk = 4;
  s.nested = nested;
  s.nrstmin = 10;
  HierRun<T> plain(h);
  const std::vector<T> want = runCycle(plain, f, s);
  std::atomic<int> stop{0};
  int polls = 0;
  // The flag stays 0 in this run: it finds the number of polls and shows that polling alone
  // changes no bits. The counter is a plain int, so the hook has to be called by one thread at a
  // time.
  const std::function<void()> count = [&] { ++polls; };
  HierRun<T> counted(h);
  EXPECT_EQ(runCycle(counted, f, s, &stop, &count), want);
  ASSERT_GT(polls, 0);
  bool sawDown3 = false, sawUp2 = false;
  for (int at = 1; at <= polls; ++at) {
    SCOPED_TRACE("stop at poll " + std::to_string(at));
    int seen = 0;
    const std::function<void()> raise = [&] {
      // The flag goes up inside poll number at, so the loop stops the cycle once at each of its
      // polls.
      if (++seen == at) stop.store(2);
    };
    stop.store(0);
    HierRun<T> r(h);
    runCycle(r, f, s, &stop, &raise);
    ASSERT_NE(r.JRESUME, 0);
    ASSERT_NE(r.JRESUME, h.NLEV);
    // With five levels, 3 with KSKIP 1 and 7 with KSKIP 0 are resume points below and above NLEV;
    // the two flags make sure that both were met somewhere in the loop.
    sawDown3 = sawDown3 || (r.JRESUME == 3 && r.KSKIP == 1);
    sawUp2 = sawUp2 || (r.JRESUME == 7 && r.KSKIP == 0);
    // A stop request for another thread count is not seen.
    {
      HierRun<T> other(h);
      amg::SolAmgpArgs<T> a = other.args(s.nthbk, 1);
      other.setRhs(f);
      a.NRSTMIN = s.nrstmin;
      // The flag is still raised, but NTHSTOP is 5 while the cycle runs on 4 threads, so the cycle
      // has to run through.
      a.NTHSTOP = s.nthbk + 1;
      a.ISTOP = &stop;
      amg::SOL_AMGP(a);
      EXPECT_EQ(other.JRESUME, 0);
      EXPECT_EQ(std::vector<T>(other.UVAL.begin(), other.UVAL.begin() + h.n[1]), want);
    }
    stop.store(0);
    const int resumedAt = r.JRESUME;
    EXPECT_EQ(runCycle(r, f, s, &stop, nullptr, false), want);
    // The resumed cycle resets KSKIP but not JRESUME, so a caller must set JRESUME to 0 before
    // starting a new cycle on the same object, as runCycle does when fresh is true.
    EXPECT_EQ(r.JRESUME, resumedAt);
    EXPECT_EQ(r.KSKIP, 0);
  }
  EXPECT_TRUE(sawDown3);
  EXPECT_TRUE(sawUp2);
}

TEST_F(AmgParallelCycle, StopAtAnyPollThenResumeEqualsTheUninterruptedCycle) {
  for (const bool nested : {false, true}) {
    SCOPED_TRACE(nested ? "nested" : "outermost");
    stopsAndResumes<double>(nested);
    stopsAndResumes<float>(nested);
  }
}

// A stop raised before the call: the cycle clears UVAL and stops at the first poll; the
// resume does not clear it again.
TEST_F(AmgParallelCycle, StopRequestedAtEntryStopsBeforeLevelOne) {
  const Hier h = elasticity(3, 4);
  const std::vector<double> f = cyctest::randomVector(h.n[1], 61);
  CycleSet s;
  s.nthbk = 2;
  HierRun<double> plain(h);
  const std::vector<double> want = runCycle(plain, f, s);
  std::atomic<int> stop{2};
  HierRun<double> r(h);
  r.setRhs(f);
  // The 7s make the clearing visible: after the stop the whole of UVAL is checked for zeros, the
  // coarse levels included, which places the clearing before the first poll.
  std::fill(r.UVAL.begin(), r.UVAL.end(), 7.0);
  r.KSKIP = 0;
  runCycle(r, f, s, &stop, nullptr, false);
  EXPECT_EQ(r.JRESUME, 1);
  EXPECT_EQ(r.KSKIP, 0);
  EXPECT_TRUE(std::all_of(r.UVAL.begin(), r.UVAL.end(), [](double v) { return v == 0.0; }));
  stop.store(0);
  EXPECT_EQ(runCycle(r, f, s, &stop, nullptr, false), want);
}

// The work vector is made once per component: a failed allocation returns 2001 with nothing
// changed; the next call makes it, the one after allocates nothing.
template <class T>
void workVectorFailure(amgtest::StopHookStub& stub, const char* label) {
  // The context keeps this vector from call to call, and both precisions use it. Without the
  // release a vector left by an earlier run would be found, and there would be no allocation to
  // fail.
  amg::amgContext().AMGCYCWORK.RSDF(1).release();
  const Hier h = elasticity(3, 4);
  const std::vector<double> f = cyctest::randomVector(h.n[1], 71);
  CycleSet s;
  s.nthbk = 2;
  HierRun<T> r(h);
  r.setRhs(f);
  std::fill(r.UVAL.begin(), r.UVAL.end(), T(3));
  const std::vector<T> before = r.UVAL;
  const size_t stops = stub.count();
  {
    amgtest::FailNext fail(label);
    runCycle(r, f, s, nullptr, nullptr, false);
  }
  EXPECT_EQ(r.IDERROR, 2001);
  EXPECT_EQ(r.UVAL, before);
  ASSERT_EQ(stub.count(), stops + 1);
  EXPECT_EQ(stub.stops().back().label, label);
  // runCycle does not reset the status, so it is cleared here for the last check to speak of the
  // successful run alone.
  r.IDERROR = 0;
  HierRun<T> plain(h);
  const std::vector<T> want = runCycle(plain, f, s);
  // Counted after plain has made the vector, so the run of r must find it in the context. That run
  // also shows that an object whose last call failed can start a new cycle.
  const int64_t n0 = amg::allocCount();
  EXPECT_EQ(runCycle(r, f, s), want);
  EXPECT_EQ(amg::allocCount(), n0);
  EXPECT_EQ(r.IDERROR, 0);
}

TEST_F(AmgParallelCycle, WorkVectorFailureReturns2001AndTheVectorIsMadeOnce) {
  workVectorFailure<double>(stub, "DRSTCALLP RSDF");
  workVectorFailure<float>(stub, "SRSTCALLP RSDF");
}

// (u, M v) = (M u, v) for the partitioned cycle M.
template <class T>
void symmetric(double tol) {
  const Hier h = elasticity(4, 4);
  const int n = h.n[1];
  const std::vector<double> u = cyctest::randomVector(n, 81), v = cyctest::randomVector(n, 82);
  CycleSet s;
  s.nthbk = 4;
  s.nrstmin = 10;
  for (const int nbndser : {0, 100000}) {
    s.nbndser = nbndser;
    HierRun<T> r(h);
    // One HierRun serves both applications, because a fresh run sets its right-hand side and
    // resume state again.
    const std::vector<double> mv = asDouble(runCycle(r, v, s));
    const std::vector<double> mu = asDouble(runCycle(r, u, s));
    const double a = std::inner_product(u.begin(), u.end(), mv.begin(), 0.0);
    const double b = std::inner_product(mu.begin(), mu.end(), v.begin(), 0.0);
    // The difference is measured against |Mu| |v|, the Cauchy-Schwarz bound on (Mu, v). The
    // products themselves can come out near zero by cancellation and would make the tolerance far
    // too tight.
    const double scale = std::sqrt(std::inner_product(mu.begin(), mu.end(), mu.begin(), 0.0) *
                                   std::inner_product(v.begin(), v.end(), v.begin(), 0.0));
    EXPECT_LT(std::fabs(a - b), tol * scale) << "NBNDSER " << nbndser;
  }
}

TEST_F(AmgParallelCycle, PartitionedPreconditionerIsSymmetric) {
  symmetric<double>(1e-12);
  symmetric<float>(1e-5);
}

}  // namespace
