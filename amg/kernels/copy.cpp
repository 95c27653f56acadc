// The sixteen copy, gather, scatter and zero kernels: one template over the operation and the
// precisions, the named kernels as its instantiations.
#include "kernels/copy.h"

#include <cstdint>
#include <cstring>
#include <type_traits>

#include "kernels/blocks.h"
#include "unitio/fview.h"

namespace amg {

namespace {

enum class RangeOp {
  kCopy,       // Y(j) = X(j)
  kCopyZeroU,  // Y(j) = X(j), Y2(j) = 0
  kSubtract,   // Y(j) = X(j) - Y(j)
  kGather,     // Y(j) = X(ID(j))
  kGatherNeg,  // Y(j) = -X(ID(j))
  kScatter,    // Y(ID(j)) = X(j)
  kScatter2,   // Y(ID(j)) = X(j), Y2(ID(j)) = X(j)
  kZero,       // Y(j) = 0
};

// The operation over N1..N2 in the precisions of its arrays; the value is converted to each
// target's type as it is stored. Y2 is the second target of kCopyZeroU and kScatter2.
template <RangeOp kOp, class TY, class TX = TY, class T2 = TY>
void rangeKernel(int N1, int N2, TY* Y_, const TX* X_, const int* ID_, T2* Y2_, int NTHREAD) {
  const F1<TY> Y(Y_);
  const F1<const TX> X(X_);
  const F1<const int> ID(ID_);
  const F1<T2> Y2(Y2_);
  forKernelBlocks(N1, N2, NTHREAD, [=](int64_t lo, int64_t hi) {
    const size_t bytes = static_cast<size_t>(hi - lo + 1) * sizeof(TY);
    if constexpr (kOp == RangeOp::kCopy && std::is_same_v<TY, TX>) {
      std::memcpy(&Y(lo), &X(lo), bytes);
    } else if constexpr (kOp == RangeOp::kZero) {
      std::memset(&Y(lo), 0, bytes);  // +0 is all zero bits
    } else {
      for (int64_t j = lo; j <= hi; ++j) {
        if constexpr (kOp == RangeOp::kCopy) {
          Y(j) = static_cast<TY>(X(j));
        } else if constexpr (kOp == RangeOp::kCopyZeroU) {
          Y(j) = static_cast<TY>(X(j));
          Y2(j) = 0;
        } else if constexpr (kOp == RangeOp::kSubtract) {
          Y(j) = X(j) - Y(j);
        } else if constexpr (kOp == RangeOp::kGather) {
          Y(j) = static_cast<TY>(X(ID(j)));
        } else if constexpr (kOp == RangeOp::kGatherNeg) {
          Y(j) = static_cast<TY>(-X(ID(j)));
        } else if constexpr (kOp == RangeOp::kScatter) {
          Y(ID(j)) = static_cast<TY>(X(j));
        } else if constexpr (kOp == RangeOp::kScatter2) {
          Y(ID(j)) = static_cast<TY>(X(j));
          Y2(ID(j)) = static_cast<T2>(X(j));
        }
      }
    }
  });
}

constexpr const int* kNoMap = nullptr;

}  // namespace

void DPCOPY(const int& N1, const int& N2, double* Y, const double* X, const int& NTHREAD,
            const int& /*ITERINF*/, int& /*IDERROR*/) {
  rangeKernel<RangeOp::kCopy>(N1, N2, Y, X, kNoMap, Y, NTHREAD);
}
void SPCOPY(const int& N1, const int& N2, float* Y, const double* X, const int& NTHREAD,
            const int& /*ITERINF*/, int& /*IDERROR*/) {
  rangeKernel<RangeOp::kCopy>(N1, N2, Y, X, kNoMap, Y, NTHREAD);
}
void SPCOPYU0(const int& N1, const int& N2, float* Y, const double* X, float* U, const int& NTHREAD,
              const int& /*ITERINF*/, int& /*IDERROR*/) {
  rangeKernel<RangeOp::kCopyZeroU>(N1, N2, Y, X, kNoMap, U, NTHREAD);
}
void SDPCOPY(const int& N1, const int& N2, double* Y, const float* X, const int& NTHREAD,
             const int& /*ITERINF*/, int& /*IDERROR*/) {
  rangeKernel<RangeOp::kCopy>(N1, N2, Y, X, kNoMap, Y, NTHREAD);
}
void DPCOPYSUB(const int& N1, const int& N2, double* Y, const double* X, const int& NTHREAD,
               const int& /*ITERINF*/, int& /*IDERROR*/) {
  rangeKernel<RangeOp::kSubtract>(N1, N2, Y, X, kNoMap, Y, NTHREAD);
}
void DPCOPYID(const int& N1, const int& N2, double* Y, const double* X, const int* ID,
              const int& NTHREAD, const int& /*ITERINF*/, int& /*IDERROR*/) {
  rangeKernel<RangeOp::kGather>(N1, N2, Y, X, ID, Y, NTHREAD);
}
void SPCOPYID(const int& N1, const int& N2, float* Y, const double* X, const int* ID,
              const int& NTHREAD, const int& /*ITERINF*/, int& /*IDERROR*/) {
  rangeKernel<RangeOp::kGather>(N1, N2, Y, X, ID, Y, NTHREAD);
}
void DPCOPYIDNG(const int& N1, const int& N2, double* Y, const double* X, const int* ID,
                const int& NTHREAD, const int& /*ITERINF*/, int& /*IDERROR*/) {
  rangeKernel<RangeOp::kGatherNeg>(N1, N2, Y, X, ID, Y, NTHREAD);
}
void SPCOPYIDNG(const int& N1, const int& N2, float* Y, const double* X, const int* ID,
                const int& NTHREAD, const int& /*ITERINF*/, int& /*IDERROR*/) {
  rangeKernel<RangeOp::kGatherNeg>(N1, N2, Y, X, ID, Y, NTHREAD);
}
void DPIDCOPY(const int& N1, const int& N2, double* Y, const double* X, const int* ID,
              const int& NTHREAD, const int& /*ITERINF*/, int& /*IDERROR*/) {
  rangeKernel<RangeOp::kScatter>(N1, N2, Y, X, ID, Y, NTHREAD);
}
void SPIDCOPY(const int& N1, const int& N2, float* Y, const float* X, const int* ID,
              const int& NTHREAD, const int& /*ITERINF*/, int& /*IDERROR*/) {
  rangeKernel<RangeOp::kScatter>(N1, N2, Y, X, ID, Y, NTHREAD);
}
void SDPIDCOPY(const int& N1, const int& N2, double* Y, const float* X, const int* ID,
               const int& NTHREAD, const int& /*ITERINF*/, int& /*IDERROR*/) {
  rangeKernel<RangeOp::kScatter>(N1, N2, Y, X, ID, Y, NTHREAD);
}
void DPIDCOPY2(const int& N1, const int& N2, double* Y, double* Y2, const double* X, const int* ID,
               const int& NTHREAD, const int& /*ITERINF*/, int& /*IDERROR*/) {
  rangeKernel<RangeOp::kScatter2>(N1, N2, Y, X, ID, Y2, NTHREAD);
}
void SPIDCOPY2(const int& N1, const int& N2, float* Y, double* Y2, const float* X, const int* ID,
               const int& NTHREAD, const int& /*ITERINF*/, int& /*IDERROR*/) {
  rangeKernel<RangeOp::kScatter2>(N1, N2, Y, X, ID, Y2, NTHREAD);
}
void DPZERO(const int& N1, const int& N2, double* Y, const int& NTHREAD, const int& /*ITERINF*/,
            int& /*IDERROR*/) {
  rangeKernel<RangeOp::kZero, double>(N1, N2, Y, Y, kNoMap, Y, NTHREAD);
}
void SPZERO(const int& N1, const int& N2, float* Y, const int& NTHREAD, const int& /*ITERINF*/,
            int& /*IDERROR*/) {
  rangeKernel<RangeOp::kZero, float>(N1, N2, Y, Y, kNoMap, Y, NTHREAD);
}

}  // namespace amg
