// Set-up steps of the AMG-CG tests: hierarchies built by the test (cycle/tests/hierbuild.h)
// from each component's block of the system, or a diagonal store of every component, put
// where the library keeps them, with the set-up words the preconditioners read.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <type_traits>
#include <vector>

#include "cycle/tests/hierbuild.h"
#include "front/context.h"
#include "front/tests/amgfix.h"
#include "krylov/acg.h"
#include "setup/coarselu.h"
#include "setup/prec.h"
#include "testsupport/sparsegen.h"

namespace acgtest {

template <class T>
bool copyInto(amg::Alloc1<T>& a, const std::vector<T>& v) {
  if (a.allocate(int64_t(v.size()) - 1, "TEST") != 0) return false;
  for (size_t i = 1; i < v.size(); ++i) a(int64_t(i)) = v[i];
  return true;
}

// The full rows of the driver's matrix (upper half mirrored), in its current row order.
inline testsupport::SparseRows fullRows(const amg::AcgArgs& s) {
  std::vector<std::vector<std::pair<int, double>>> rows(s.N + 1);
  for (int i = 1; i <= s.N; ++i)
    for (int p = s.IA[i - 1]; p < s.IA[i]; ++p) {
      const int j = s.JA[p - 1];
      rows[i].push_back({j, s.A[p - 1]});
      if (s.IHALFMX == 1 && j != i) rows[j].push_back({i, s.A[p - 1]});
    }
  testsupport::SparseRows m;
  m.n = s.N;
  m.ia.push_back(1);
  for (int i = 1; i <= s.N; ++i) {
    std::sort(rows[i].begin(), rows[i].end(), [i](auto& x, auto& y) {
      return (x.first == i) != (y.first == i) ? x.first == i : x.first < y.first;
    });
    for (auto& [j, v] : rows[i]) {
      m.ja.push_back(j);
      m.a.push_back(v);
    }
    m.ia.push_back(int(m.ja.size()) + 1);
  }
  return m;
}

// Component k's level-1 block of the system: the rows and columns in ID<k> (the library's
// split of the equations), renumbered in that order.
inline testsupport::SparseRows componentRows(const testsupport::SparseRows& full, int k, int n) {
  const amg::Alloc1<int32_t>& id = amg::amgContext().AMGHIERIDX.ID(k);
  std::vector<int> local(full.n + 1, 0);
  for (int i = 1; i <= n; ++i) local[id(i)] = i;
  testsupport::SparseRows b;
  b.n = n;
  b.ia.push_back(1);
  for (int i = 1; i <= n; ++i) {
    const int g = id(i);
    for (int p = full.ia[g - 1]; p < full.ia[g]; ++p)
      if (local[full.ja[p - 1]] > 0) {
        b.ja.push_back(local[full.ja[p - 1]]);
        b.a.push_back(full.a[p - 1]);
      }
    b.ia.push_back(int(b.ja.size()) + 1);
  }
  return b;
}

// Every component gets a hierarchy of up to nlev levels built by the test (its coarsest level
// factorised by the library's LU); a component whose sign flag is set is stored negated, as
// the set-up does. No partitions: the serial preconditioner.
template <class T>
void installHierarchies(amg::AcgSetupStep<T>& s, int nlev) {
  amg::AmgContext& C = amg::amgContext();
  amg::AmgHierIdxGroup& x = C.AMGHIERIDX;
  auto& v = amg::AmgPrec<T>::values(C);
  const amg::AcgArgs& a = *s.a;
  const testsupport::SparseRows full = fullRows(a);
  amg::AmgSetupWords& W = *s.W;
  for (int k = 1; k <= a.NSYSW; ++k) {
    testsupport::SparseRows blk = componentRows(full, k, W.NEQ[k - 1]);
    if (a.IDNGTV[k - 1] > 0)
      for (double& a : blk.a) a = -a;
    amgtest::TestHier<T> h = amgtest::buildHier<T>(blk, nlev);
    if (!copyInto(v.A(k), h.a) || !copyInto(v.RHS(k), h.rhs) || !copyInto(v.UVALK(k), h.uval) ||
        !copyInto(x.IA(k), h.ia) || !copyInto(x.JA(k), h.ja) || !copyInto(x.IWF(k), h.iwf) ||
        !copyInto(x.LEND(k), h.lend) || !copyInto(x.IMNA0(k), h.imna0) ||
        !copyInto(x.IMXA0(k), h.imxa0) || !copyInto(x.IMNAW(k), h.imnaw) ||
        !copyInto(x.IMXAW(k), h.imxaw)) {
      *a.IDERROR = 2001;
      return;
    }
    int izpiv = -1;
    const int istup = 0, iterinf = 0;
    if constexpr (std::is_same_v<T, float>)
      amg::SCMLUDECOMP(v.A(k).data(), x.IA(k).data(), x.JA(k).data(), x.IMNA0(k).data(),
                       x.IMXA0(k).data(), istup, h.nlev, k, izpiv, iterinf, *a.IDERROR);
    else
      amg::DCMLUDECOMP(v.A(k).data(), x.IA(k).data(), x.JA(k).data(), x.IMNA0(k).data(),
                       x.IMXA0(k).data(), istup, h.nlev, k, izpiv, iterinf, *a.IDERROR);
    W.NNZB[k - 1] = h.ia[h.imxa0[1] + 1] - 1;
    W.ISTUP[k - 1] = 0;
    W.LUFLAG[k - 1] = izpiv == 0 ? 2 : 1;
    W.NLEV[k - 1] = h.nlev;
    W.IMAPOFF[k - 1] = h.imapoff;
  }
  W.NPART = 1;
  *s.CPLXA = T(1.25);
  *s.CPLXB = T(1.5);
}

// Every component stored as its diagonal (set-up status -110): the preconditioner is the
// division by the diagonal. A flagged component is stored negated.
template <class T>
void installDiagonals(amg::AcgSetupStep<T>& s) {
  amg::AmgContext& C = amg::amgContext();
  auto& v = amg::AmgPrec<T>::values(C);
  amg::AmgSetupWords& W = *s.W;
  const amg::AcgArgs& a = *s.a;
  for (int k = 1; k <= a.NSYSW; ++k) {
    const amg::Alloc1<int32_t>& id = C.AMGHIERIDX.ID(k);
    const int n = W.NEQ[k - 1];
    v.A(k).allocate(n, "TEST");
    v.RHS(k).allocate(n, "TEST");
    v.UVALK(k).allocate(n, "TEST");
    for (int i = 1; i <= n; ++i) {
      const double d = a.A[a.IA[id(i) - 1] - 1];
      v.A(k)(i) = T(a.IDNGTV[k - 1] > 0 ? -d : d);
    }
    W.NNZB[k - 1] = n;
    W.ISTUP[k - 1] = -110;
    W.LUFLAG[k - 1] = 0;
    W.NLEV[k - 1] = 1;
    W.IMAPOFF[k - 1] = 1;
  }
  W.NPART = 1;
}

// ||b - A x|| / ||b|| over the full rows.
inline double trueRelativeResidual(const testsupport::SparseRows& full,
                                   const std::vector<double>& x, const std::vector<double>& b) {
  const std::vector<double> ax = testsupport::multiply(full, x);
  double r = 0.0, nb = 0.0;
  for (size_t i = 0; i < b.size(); ++i) {
    r += (b[i] - ax[i]) * (b[i] - ax[i]);
    nb += b[i] * b[i];
  }
  return std::sqrt(r) / std::sqrt(nb);
}

// Solves `make()`'s call on 1, 2 and 8 threads: the one-thread solve reaches `tol` on the true
// residual over `full`, and the others give its iteration count and X bit for bit.
inline void expectSameBitsOnOneTwoAndEight(const std::function<amgtest::ApamgCall()>& make,
                                           const testsupport::SparseRows& full, double tol) {
  std::vector<double> x1;
  int it1 = 0;
  for (int threads : {1, 2, 8}) {
    SCOPED_TRACE(threads);
    amgtest::ApamgCall c = make();
    c.NTHREAD = threads;
    c.run();
    ASSERT_LE(c.IDERROR, 0);
    if (threads == 1) {
      x1 = c.x;
      it1 = c.MAXITER;
      EXPECT_LE(trueRelativeResidual(full, c.x, c.b), tol);
    } else {
      EXPECT_EQ(c.MAXITER, it1);
      EXPECT_EQ(c.x, x1);
    }
  }
}

inline std::vector<double> denseSolution(const testsupport::SparseRows& full,
                                         const std::vector<double>& b) {
  amgtest::Dense d(full.n, full.n);
  d.v = testsupport::denseOf(full);
  return amgtest::denseSolve(d, b);
}

// The largest difference of x and y relative to the largest |y|.
inline double maxRelDiff(const std::vector<double>& x, const std::vector<double>& y) {
  double m = 0.0, s = 0.0;
  for (size_t i = 0; i < x.size(); ++i) {
    m = std::max(m, std::fabs(x[i] - y[i]));
    s = std::max(s, std::fabs(y[i]));
  }
  return m / s;
}

// A system of one solution component.
inline testsupport::GridSystem asOneComponent(const testsupport::SparseRows& m) {
  testsupport::GridSystem g;
  g.m = m;
  g.iu.assign(size_t(m.n), 1);
  for (int i = 1; i <= m.n; ++i) g.node.push_back(i);
  return g;
}

// The first solve's X and iteration count; every later solve must repeat them bit for bit.
struct SameOnEveryCount {
  std::vector<double> x;
  int iterations = -1;
  void check(const amgtest::ApamgCall& c) {
    if (iterations < 0) {
      x = c.x;
      iterations = c.MAXITER;
      return;
    }
    EXPECT_EQ(c.MAXITER, iterations);
    EXPECT_EQ(c.x, x);
  }
};

// What the single family's solves of a scope did: the form of the hierarchy the set-up recorded
// (AMGHIERIDX.LEVEL1D), its part count, and the preconditioner form of every application.
struct FormWatch {
  amg::AcgSeamsGuard<float> seams;
  int level1d = -1, parts = -1;
  std::vector<amg::AmgPrecForm> forms;
  FormWatch() {
    seams.seams().setup = [this](amg::AcgSetupStep<float>& s) {
      amg::acgSetup<float>(s);
      level1d = amg::amgContext().AMGHIERIDX.LEVEL1D;
      parts = s.W->NPART;
    };
    seams.seams().onPrecondition = [this](amg::AmgPrecForm f, double*, int) {
      forms.push_back(f);
    };
  }
  // Every application took form F (and there was one).
  bool allWere(amg::AmgPrecForm f) const {
    return !forms.empty() && std::all_of(forms.begin(), forms.end(), [f](auto g) { return g == f; });
  }
};

// IPSETUP 1, 2, 2, 3 on one matrix array (as the engine hands it: the reordering of the saving
// solve stays in it), four right-hand sides (seeds SEED..SEED+3) of N values: X of each solve
// equals that of a solve with 0; the set-up is kept until 3 and nothing stays after it. MAKE
// gives the call of the solve.
inline void expectSequenceAsFresh(const std::function<amgtest::ApamgCall()>& make, int n,
                                  int threads, unsigned seed) {
  std::vector<std::vector<double>> rhs, fresh;
  for (unsigned k = 0; k < 4; ++k) rhs.push_back(amgtest::randomVector(n, seed + k));
  for (const auto& b : rhs) {
    amgtest::ApamgCall c = make();
    c.b = b;
    c.NTHREAD = threads;
    c.run();
    ASSERT_LE(c.IDERROR, 0);
    fresh.push_back(c.x);
  }
  amgtest::ApamgCall c = make();
  c.NTHREAD = threads;
  const int modes[] = {1, 2, 2, 3};
  for (int k = 0; k < 4; ++k) {
    SCOPED_TRACE(modes[k]);
    c.b = rhs[k];
    std::fill(c.x.begin(), c.x.end(), 0.0);
    c.MAXITER = 1000000;
    c.TOLRRSD = 2.5e-8;
    c.IPSETUP = modes[k];
    c.run();
    ASSERT_LE(c.IDERROR, 0);
    EXPECT_EQ(c.x, fresh[k]);
    const std::vector<std::string> left = amgtest::allocatedArrays();
    EXPECT_EQ(left.empty(), modes[k] == 3);
    if (modes[k] == 3)
      for (const std::string& name : left) ADD_FAILURE() << name;
  }
}

}  // namespace acgtest
