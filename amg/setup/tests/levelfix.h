// A level of the hierarchy for the coarsening tests: rows first..last in the level layout
// (each row's diagonal first, its own row number as the diagonal's column), the arrays indexed
// from 1 (element 0 unused) so that data() + 1 is what the routines receive.
#pragma once

#include <vector>

#include "testsupport/sparsegen.h"

namespace amgtest {

template <class V>
struct Level {
  int first = 1, last = 0;
  std::vector<int> ia, ja;
  std::vector<V> a;
};

// The rows of m as a level of rows 1..n (values converted to V).
template <class V>
Level<V> levelOf(const testsupport::SparseRows& m) {
  Level<V> l;
  l.last = m.n;
  l.ia.assign(1, 0);
  l.ia.insert(l.ia.end(), m.ia.begin(), m.ia.end());
  l.ja.assign(1, 0);
  l.ja.insert(l.ja.end(), m.ja.begin(), m.ja.end());
  l.a.assign(1, V(0));
  for (double v : m.a) l.a.push_back(static_cast<V>(v));
  return l;
}

}  // namespace amgtest
