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

namespace {

// R(i) := B(i) - the sum of A(k)·X(JA(k)) over row i in storage order, in the precision T.
template <class T>
void residualRows(T* R_, const T* A_, const T* X_, const T* B_, const int* IA_, const int* JA_,
                  int N) {
  const F1<T> R(R_);
  const F1<const T> A(A_), X(X_), B(B_);
  const F1<const int> IA(IA_), JA(JA_);
  for (int i = 1; i <= N; ++i) {
    T s = 0;
    for (int k = IA(i); k <= IA(i + 1) - 1; ++k) s += A(k) * X(JA(k));
    R(i) = B(i) - s;
  }
}

}  // namespace

void SRESIDCRS(float* R, const float* A, const float* X, const float* B, const int* IA,
               const int* JA, const int& N) {
  residualRows(R, A, X, B, IA, JA, N);
}

void DRESIDCRS(double* R, const double* A, const double* X, const double* B, const int* IA,
               const int* JA, const int& N) {
  residualRows(R, A, X, B, IA, JA, N);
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
