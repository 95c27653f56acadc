// A level-1 matrix loaded into the context arrays of component k (no test framework: the
// benchmarks use it too).
#pragma once

#include <cstdint>
#include <vector>

#include "setup/prec.h"
#include "testsupport/sparsegen.h"

namespace amgtest {

// Pairs of rows with diagonal -1 and one coupling +1: vanishing row sums and no strong
// coupling, so nothing coarsens (a component not suitable for multigrid).
inline testsupport::SparseRows unfitPairs(int n) {
  testsupport::SparseRows m;
  m.n = n;
  m.ia.push_back(1);
  for (int i = 1; i <= n; ++i) {
    m.ja.push_back(i);
    m.a.push_back(-1.0);
    m.ja.push_back(i % 2 == 1 ? i + 1 : i - 1);
    m.a.push_back(1.0);
    m.ia.push_back(m.nnz() + 1);
  }
  return m;
}

// The positive couplings added to the diagonal (the level-1 matrix of a component whose
// positive couplings are lumped).
inline testsupport::SparseRows lumped(const testsupport::SparseRows& m) {
  testsupport::SparseRows r;
  r.n = m.n;
  r.ia.push_back(1);
  for (int i = 1; i <= m.n; ++i) {
    const int d = static_cast<int>(r.a.size());
    double diag = 0;
    for (int p = m.ia[i - 1]; p < m.ia[i]; ++p)
      if (m.ja[p - 1] == i) diag = m.a[p - 1];
    r.ja.push_back(i);
    r.a.push_back(0.0);
    for (int p = m.ia[i - 1]; p < m.ia[i]; ++p) {
      const int j = m.ja[p - 1];
      if (j == i) continue;
      if (m.a[p - 1] > 0) {
        diag += m.a[p - 1];
      } else {
        r.ja.push_back(j);
        r.a.push_back(m.a[p - 1]);
      }
    }
    r.a[d] = diag;
    r.ia.push_back(static_cast<int>(r.a.size()) + 1);
  }
  return r;
}

// Level 1 of component k from m: A/JA allocated with capA positions, IA with capR rows, the
// level ranges with 20 levels. False when an allocation fails.
template <class T>
bool loadLevel1(const testsupport::SparseRows& m, int capA, int capR, int k) {
  amg::AmgContext& C = amg::amgContext();
  amg::AmgHierIdxGroup& X = C.AMGHIERIDX;
  amg::Alloc1<T>& A = amg::AmgPrec<T>::values(C).A(k);
  if (A.allocate(capA, "test A") != 0 || X.JA(k).allocate(capA, "test JA") != 0 ||
      X.IA(k).allocate(capR, "test IA") != 0)
    return false;
  for (auto* a : {&X.IMNA0, &X.IMXA0, &X.IMNAW, &X.IMXAW})
    if ((*a)(k).allocate(20, "test ranges") != 0) return false;
  for (int i = 1; i <= m.n + 1; ++i) X.IA(k)(i) = m.ia[i - 1];
  for (int p = 1; p <= m.nnz(); ++p) {
    X.JA(k)(p) = m.ja[p - 1];
    A(p) = static_cast<T>(m.a[p - 1]);
  }
  return true;
}

}  // namespace amgtest
