// Host dot product and norms, four terms per step.
#include "gpu/zseqhostnorms.h"

#include <cmath>

namespace {

// Sums terms in blocks of four, then singly: n = 6 adds terms 0 to 3 together, then 4 and 5.
// Regrouping can change the rounding of the dot product and norms built on it; n = 0 gives 0.
template <class Term>
double SumFourAtATime(int32_t n, const Term& term) {
  double sum = 0.0;
  int32_t i = 0;
  for (; i + 4 <= n; i += 4) sum += term(i) + term(i + 1) + term(i + 2) + term(i + 3);
  for (; i < n; ++i) sum += term(i);
  return sum;
}

}  // namespace

double HostDot(ZSEqSolver* /*object*/, int32_t n, const double* x, const double* y) {
  return SumFourAtATime(n, [=](int32_t i) { return x[i] * y[i]; });
}

double HostNormL1(ZSEqSolver* /*object*/, int32_t n, const double* x) {
  return SumFourAtATime(n, [=](int32_t i) { return std::fabs(x[i]); });
}

// For {3, 4} the sum is 25 and the result 5.
double HostNormL2(ZSEqSolver* /*object*/, int32_t n, const double* x) {
  return std::sqrt(SumFourAtATime(n, [=](int32_t i) { return x[i] * x[i]; }));
}
