// Hierarchies with values in the library's context, for the tests of the partition steps of
// the set-up (the boundary rows, the blocks, the restriction tables): the synthetic levels of
// the coarse-partition tests (pattern, interpolation rows, coarse-to-fine and F-point maps)
// get pseudo-random values and are copied into component k's arrays (header only, so that the
// benchmarks build them too).
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <vector>

#include "front/context.h"
#include "partitions/tests/hierfix.h"
#include "setup/prec.h"

namespace amgtest {

template <class V>
void putArray(amg::Alloc1<V>& a, const std::vector<V>& v) {
  if (a.allocate(static_cast<int64_t>(v.size()), "test") != 0) std::abort();
  for (size_t i = 0; i < v.size(); ++i) a(static_cast<int64_t>(i) + 1) = v[i];
}
template <class V>
std::vector<V> arrayOf(const amg::Alloc1<V>& a) {
  return a.allocated() ? std::vector<V>(a.data(), a.data() + a.size()) : std::vector<V>();
}

// Values of component c: diagonals 4 + u, couplings and weights -u with u in (0, 1), all
// distinct with probability 1.
template <class T>
std::vector<T> synthValues(const SynthComponent& c, unsigned seed) {
  std::mt19937 gen(seed);
  std::uniform_real_distribution<double> u(0.01, 0.99);
  std::vector<T> a(c.JA.size());
  for (auto& v : a) v = static_cast<T>(-u(gen));
  const int rows = c.IMXA0[static_cast<size_t>(c.depth) - 1];
  for (int r = 1; r <= rows; ++r) a[static_cast<size_t>(c.IA[static_cast<size_t>(r) - 1]) - 1] = static_cast<T>(4.0 + u(gen));
  return a;
}

// Component k of the context's hierarchy of family T: the synthetic component with its values;
// LEND<k> covers the rows of every level but the coarsest and holds -7.
template <class T>
void loadComponent(int k, const SynthComponent& c, unsigned seed) {
  amg::AmgContext& X = amg::amgContext();
  amg::AmgHierIdxGroup& H = X.AMGHIERIDX;
  putArray(amg::AmgPrec<T>::values(X).A(k), synthValues<T>(c, seed));
  putArray(H.IA(k), c.IA);
  putArray(H.JA(k), c.JA);
  putArray(H.IWF(k), c.IWF);
  putArray(H.IMNA0(k), c.IMNA0);
  putArray(H.IMXA0(k), c.IMXA0);
  putArray(H.IMNAW(k), c.IMNAW);
  putArray(H.IMXAW(k), c.IMXAW);
  putArray(H.ID(k), c.ID);
  const int lendRows = c.depth >= 2 ? c.IMXA0[static_cast<size_t>(c.depth) - 2] : 0;
  putArray(H.LEND(k), std::vector<int32_t>(static_cast<size_t>(lendRows), -7));
}

}  // namespace amgtest
