// Norms, single-precision residual and Gauss-Seidel sweep.
#include "kernels/norms.h"

#include <cmath>
#include <cstdint>

#include "kernels/blocks.h"
#include "unitio/fview.h"

namespace amg {

namespace {

// sqrt of the sum of squares in the precision T.
template <class T>
T l2norm(const T* x_, int n, int nthread) {
  const F1<const T> x(x_);
  const T sum = sumKernelBlocks<T>(n, nthread, [&](int64_t lo, int64_t hi) {
    T s = 0;
    for (int64_t i = lo; i <= hi; ++i) s += x(i) * x(i);
    return s;
  });
  return std::sqrt(sum);
}

}  // namespace

void L2NORMV(double& RNORM, const double* X, const int& N, const int& NTHREAD,
             const int& /*ITERINF*/, int& /*IDERROR*/) {
  RNORM = l2norm(X, N, NTHREAD);
}

void SL2NORMV(float& RNORM, const float* X, const int& N, const int& NTHREAD,
              const int& /*ITERINF*/, int& /*IDERROR*/) {
  RNORM = l2norm(X, N, NTHREAD);
}

void SRESIDCRS(float* R_, const float* A_, const float* X_, const float* B_, const int* IA_,
               const int* JA_, const int& N) {
  const F1<float> R(R_);
  const F1<const float> A(A_), X(X_), B(B_);
  const F1<const int> IA(IA_), JA(JA_);
  for (int i = 1; i <= N; ++i) {
    float s = 0.0f;
    for (int k = IA(i); k <= IA(i + 1) - 1; ++k) s += A(k) * X(JA(k));
    R(i) = B(i) - s;
  }
}

void DGSSWEEP(const double* A_, double* X_, const double* B_, const int* IA_, const int* JA_,
              const int& N, const int& NNZ, const int* LEND_, const int& IFLAG) {
  const F1<const double> A(A_), B(B_);
  const F1<double> X(X_);
  const F1<const int> IA(IA_), JA(JA_), LEND(LEND_);
  // The last position of row i.
  const auto rowEnd = [&](int i) { return i < N ? IA(i + 1) - 1 : NNZ; };
  const auto update = [&](int i, int last) {
    double s = 0.0;
    for (int k = IA(i) + 1; k <= last; ++k) s += A(k) * X(JA(k));
    X(i) = (B(i) - s) / A(IA(i));
  };
  for (int i = 1; i <= N; ++i) update(i, IFLAG != 0 ? rowEnd(i) : (i < N ? LEND(i) : NNZ));
  for (int i = N; i >= 1; --i) update(i, rowEnd(i));
}

}  // namespace amg
