// Data and checks shared by the tests of the vector kernels: random vectors, a random matrix
// in compressed rows with the diagonal first, bit-for-bit comparison, and the thread settings
// every element-wise kernel is run with.
#pragma once

#include <gtest/gtest.h>
#include <omp.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace kerneltest {

// The NTHREAD values of the tests: serial, small teams, more threads than a team can have.
inline const int kThreadCounts[] = {1, 2, 3, 8, 6000};
// Entry counts around the serial bound.
inline const int kSizes[] = {10000, 10001, 20000};

template <class T>
std::vector<T> randomVector(int64_t n, unsigned seed, double lo = -1.0, double hi = 1.0) {
  std::mt19937_64 gen(seed);
  std::uniform_real_distribution<double> dist(lo, hi);
  std::vector<T> v(static_cast<size_t>(n));
  for (T& e : v) e = static_cast<T>(dist(gen));
  return v;
}

// A random n × n matrix in compressed rows (1-based), diagonal first, then up to four
// entries at random columns.
struct Csr {
  std::vector<int> ia, ja;
  std::vector<double> a;
};
inline Csr randomCsr(int n, unsigned seed) {
  std::mt19937 gen(seed);
  std::uniform_int_distribution<int> col(1, n);
  std::uniform_real_distribution<double> val(-1.0, 1.0);
  Csr m;
  m.ia.push_back(1);
  for (int i = 1; i <= n; ++i) {
    m.ja.push_back(i);
    m.a.push_back(4.0 + val(gen));
    for (int k = 0; k < i % 5; ++k) {
      m.ja.push_back(col(gen));
      m.a.push_back(val(gen));
    }
    m.ia.push_back(static_cast<int>(m.ja.size()) + 1);
  }
  return m;
}

// Equal bits, element by element (so -0 differs from +0 and NaNs compare by payload).
template <class T>
::testing::AssertionResult sameBits(const std::vector<T>& got, const std::vector<T>& want) {
  if (got.size() != want.size())
    return ::testing::AssertionFailure() << "sizes " << got.size() << " and " << want.size();
  for (size_t i = 0; i < got.size(); ++i)
    if (std::memcmp(&got[i], &want[i], sizeof(T)) != 0)
      return ::testing::AssertionFailure()
             << "element " << i + 1 << ": " << got[i] << " instead of " << want[i];
  return ::testing::AssertionSuccess();
}

// check(setting) for each thread count, then on each thread of an enclosing region with
// nesting off (NTHREAD 8 inside; each thread on its own data).
template <class Check>
void forEachThreadSetting(const Check& check) {
  for (int nthread : kThreadCounts) {
    SCOPED_TRACE("NTHREAD " + std::to_string(nthread));
    check(nthread);
  }
  SCOPED_TRACE("inside an enclosing region with nesting off");
  const int levels = omp_get_max_active_levels();
  omp_set_max_active_levels(1);
#pragma omp parallel num_threads(3)
  check(8);
  omp_set_max_active_levels(levels);
}

}  // namespace kerneltest
