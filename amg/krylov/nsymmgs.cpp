// The Gauss-Seidel measurement, one template over the value type.
#include "krylov/nsymmgs.h"

#include <algorithm>
#include <string>
#include <type_traits>

#include "front/alloc.h"
#include "kernels/norms.h"
#include "kernels/rate.h"
#include "unitio/fview.h"

namespace amg {

namespace {

// Each pass sweeps the unknowns in place from row 1 to N and back, rebuilds the true residual from
// the new X, and hands its norm to a ReductionRate that keeps the history of this call. The two
// public entries forward to one template, where the value type picks the matching residual and
// norm routines.
constexpr int kMaxIterations = 10;

template <class T>
void measure(const T* A_, T* X_, const T* B_, const int* IA_, const int* JA_, int N, int ITERINF,
             T& FACTOR, int& IDERROR) {
  constexpr bool kSingle = std::is_same_v<T, float>;
  const F1<const T> A(A_), B(B_);
  const F1<T> X(X_);
  const F1<const int> IA(IA_), JA(JA_);
  const auto update = [&](int j) {
    T s = 0;
    // With IA(j) = 4 and IA(j+1) = 7 the divisor is A(4) and the sum takes positions 5 and 6.
    for (int k = IA(j) + 1; k <= IA(j + 1) - 1; ++k) s += A(k) * X(JA(k));
    X(j) = (B(j) - s) / A(IA(j));
  };
  std::fill_n(X_, std::max(N, 0), T(0));
  const std::string label = kSingle ? "SNSYMMGS RWRK" : "DNSYMMGS RWRK";
  const int one = 1;
  ReductionRate<T> rate;
  for (int i = 1; i <= kMaxIterations; ++i) {
    for (int j = 1; j <= N; ++j) update(j);
    for (int j = N; j >= 1; --j) update(j);
    T r = 0;
    {
      Alloc1<T> RWRK;
      if (!allocChecked(RWRK, N, label, ITERINF, IDERROR)) return;
      if constexpr (kSingle) {
        SRESIDCRS(RWRK.data(), A_, X_, B_, IA_, JA_, N);
        SL2NORMV(r, RWRK.data(), N, one, ITERINF, IDERROR);
      } else {
        DRESIDCRS(RWRK.data(), A_, X_, B_, IA_, JA_, N);
        L2NORMV(r, RWRK.data(), N, one, ITERINF, IDERROR);
      }
    }
    // Norms of 1 after the first pass and 0.01 after the third give exp(ln(0.01)/2) = 0.1 as
    // FACTOR.
    if (!rate.step(i, r, FACTOR)) return;
  }
}

}  // namespace

void DNSYMMGS(const double* A, double* X, const double* B, const int* IA, const int* JA,
              const int& N, const int& ITERINF, double& FACTOR, int& IDERROR) {
  measure(A, X, B, IA, JA, N, ITERINF, FACTOR, IDERROR);
}

void SNSYMMGS(const float* A, float* X, const float* B, const int* IA, const int* JA, const int& N,
              const int& ITERINF, float& FACTOR, int& IDERROR) {
  measure(A, X, B, IA, JA, N, ITERINF, FACTOR, IDERROR);
}

}  // namespace amg
