// The Krylov vector-update kernels.
#include "kernels/vector.h"

#include <cmath>
#include <cstdint>
#include <cstring>

#include "kernels/blocks.h"
#include "unitio/fview.h"

namespace amg {

namespace {

// The scalars below which an update is skipped.
constexpr double kNegligible = 1e-100;

// The limit itself counts as negligible, whatever the sign. A NaN compares false, so it is not
// skipped and reaches the vectors.
bool negligible(double v) {
  return std::abs(v) <= kNegligible;
}

// Destination(lo..hi) = source(lo..hi): one memory block from 25 entries on.
void copyIndices(const F1<int>& dst, const F1<const int>& src, int64_t lo, int64_t hi) {
  // Both ends are included, so lo 2 and hi 25 make 24 entries and still take the loop. An empty
  // range gives n <= 0 and copies nothing.
  const int64_t n = hi - lo + 1;
  if (n >= 25) {
    // memcpy requires that source and destination do not overlap. The test above also keeps a
    // negative n from being cast to size_t.
    std::memcpy(&dst(lo), &src(lo), static_cast<size_t>(n) * sizeof(int));
  } else {
    for (int64_t j = lo; j <= hi; ++j) dst(j) = src(j);
  }
}

}  // namespace

double PDOT(const int& N, const double* X_, const double* Y_, const int& NTHREAD,
            const int& /*ITERINF*/, int& /*IDERROR*/) {
  const F1<const double> X(X_), Y(Y_);
  // Each block sums into its own local s, so threads share no running total; sumKernelBlocks
  // combines the block results.
  return sumKernelBlocks<double>(N, NTHREAD, [&](int64_t lo, int64_t hi) {
    double s = 0.0;
    for (int64_t i = lo; i <= hi; ++i) s += X(i) * Y(i);
    return s;
  });
}

void BMUX(const int& N, const int& /*NX*/, const double* X_, double* Y_, const double* A_,
          const int* JA_, const int* IA_, const int& NTHREAD, const int& /*ITERINF*/,
          int& /*IDERROR*/) {
  const F1<const double> X(X_), A(A_);
  const F1<double> Y(Y_);
  const F1<const int> JA(JA_), IA(IA_);
  // A block writes only its own rows of Y but may read X anywhere, which is why the two must not
  // share storage.
  forKernelBlocks(1, N, NTHREAD, [=](int64_t lo, int64_t hi) {
    for (int64_t i = lo; i <= hi; ++i) {
      // Reads an entry without testing the row length, so each row must store at least its
      // diagonal.
      double s = A(IA(i)) * X(i);
      for (int k = IA(i) + 1; k <= IA(i + 1) - 1; ++k) s += A(k) * X(JA(k));
      Y(i) = s;
    }
  });
}

void SAXPYDBL(const int& N, const double& ALPHA, const double* X_, double* Y_, const int& NTHREAD,
              const int& /*ITERINF*/, int& /*IDERROR*/) {
  if (negligible(ALPHA)) return;
  const F1<const double> X(X_);
  const F1<double> Y(Y_);
  const double alpha = ALPHA;
  forKernelBlocks(1, N, NTHREAD, [=](int64_t lo, int64_t hi) {
    for (int64_t i = lo; i <= hi; ++i) Y(i) = X(i) * alpha + Y(i);
  });
}

void DCOPYSAXPY(const int& N, const double& ALPHA, double* X_, double* Y_, const int& NTHREAD,
                const int& /*ITERINF*/, int& /*IDERROR*/) {
  // A skipped call leaves X at its old values and does not copy Y into it, so the two are equal
  // only after an update that ran.
  if (negligible(ALPHA)) return;
  const F1<double> X(X_), Y(Y_);
  const double alpha = ALPHA;
  forKernelBlocks(1, N, NTHREAD, [=](int64_t lo, int64_t hi) {
    for (int64_t i = lo; i <= hi; ++i) {
      // The value is formed from the old X(i) and Y(i) before either is overwritten.
      const double t = X(i) * alpha + Y(i);
      Y(i) = t;
      X(i) = t;
    }
  });
}

void XQRSAXPY(const int& N, const double& ALPHA, const double* P_, double* X_, const double& BETA,
              const double* Q_, double* R_, const int& NTHREAD, const int& /*ITERINF*/,
              int& /*IDERROR*/) {
  // BETA is not tested: a negligible ALPHA skips both updates.
  if (negligible(ALPHA)) return;
  const F1<const double> P(P_), Q(Q_);
  const F1<double> X(X_), R(R_);
  const double alpha = ALPHA, beta = BETA;
  forKernelBlocks(1, N, NTHREAD, [=](int64_t lo, int64_t hi) {
    // The two updates share no vector, so they can run in one pass over the rows.
    for (int64_t i = lo; i <= hi; ++i) {
      X(i) = P(i) * alpha + X(i);
      R(i) = Q(i) * beta + R(i);
    }
  });
}

void DPSASBXYZ(const int& N, const double& ALPHA, const double& BETA, const double* X_,
               const double* Y_, double* W_, const int& NTHREAD, const int& /*ITERINF*/,
               int& /*IDERROR*/) {
  // One scalar above the limit is enough to run the full formula. ALPHA 0 with BETA 1 still adds Y
  // to W.
  if (negligible(ALPHA) && negligible(BETA)) return;
  const F1<const double> X(X_), Y(Y_);
  const F1<double> W(W_);
  const double alpha = ALPHA, beta = BETA;
  forKernelBlocks(1, N, NTHREAD, [=](int64_t lo, int64_t hi) {
    // The brackets fix the rounding order. With X 1, alpha 2, W 3, Y 4 and beta 0.5 the result is
    // (2 + 3) + 2 = 7.
    for (int64_t i = lo; i <= hi; ++i) W(i) = (X(i) * alpha + W(i)) + Y(i) * beta;
  });
}

void DPSASBXYZ2(const int& N, const double& ALPHA, const double& BETA, const double* X_,
                const double* Y_, double* W_, const int& NTHREAD, const int& /*ITERINF*/,
                int& /*IDERROR*/) {
  const F1<const double> X(X_), Y(Y_);
  const F1<double> W(W_);
  const double alpha = ALPHA, beta = BETA;
  forKernelBlocks(1, N, NTHREAD, [=](int64_t lo, int64_t hi) {
    // There is no skip test, because W must become X even for ALPHA 0. With W 3, Y 4, beta 0.5,
    // alpha 2 and X 1 the result is (3 - 2)·2 + 1 = 3.
    for (int64_t i = lo; i <= hi; ++i) W(i) = (W(i) - Y(i) * beta) * alpha + X(i);
  });
}

void DPDIVXFA(const int& N, double* X_, const double* F_, const double* A_, const int* IA_,
              const int& NTHREAD, const int& /*ITERINF*/, int& /*IDERROR*/) {
  const F1<double> X(X_);
  const F1<const double> F(F_), A(A_);
  const F1<const int> IA(IA_);
  forKernelBlocks(1, N, NTHREAD, [=](int64_t lo, int64_t hi) {
    // IA(i) is the position of the row's first entry, the diagonal, which must not be zero as it
    // is used untested.
    for (int64_t i = lo; i <= hi; ++i) X(i) = F(i) / A(IA(i));
  });
}

void I2PCOPY(const int& IS1, const int& IE1, int* IDST1_, const int* ISRC1_, const int& IS2,
             const int& IE2, int* IDST2_, const int* ISRC2_, const int& NTHREAD,
             const int& /*ITERINF*/, int& /*IDERROR*/) {
  const F1<int> IDST1(IDST1_), IDST2(IDST2_);
  const F1<const int> ISRC1(ISRC1_), ISRC2(ISRC2_);
  // Source and destination use the same one-based index, so a range starting at 2 leaves element 1
  // alone. The limit of 25 entries applies to the lo..hi handed to copyIndices, not to the whole
  // range.
  forKernelBlockPair(
      IS1, IE1, IS2, IE2, NTHREAD,
      [=](int64_t lo, int64_t hi) { copyIndices(IDST1, ISRC1, lo, hi); },
      [=](int64_t lo, int64_t hi) { copyIndices(IDST2, ISRC2, lo, hi); });
}

}  // namespace amg
