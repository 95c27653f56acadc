// Dense LU with partial pivoting and the packing of its factors.
#include "kernels/denselu.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <utility>

#include "unitio/fview.h"

namespace amg {

namespace {

// Entries of smaller magnitude are neither counted nor packed.
constexpr double kKeep = 1e-100;

// Counting and packing share this test, so the counts match the off-diagonal entries that are
// packed. A NaN fails the comparison and is not kept.
bool kept(double v) {
  return std::abs(v) >= kKeep;
}

}  // namespace

void DENSELU(double* ALU_, const int& N, int* IPVT_, int& NNZU, int& NNZL, int& INFO) {
  const int n = N;
  const F2<double> ALU(ALU_, std::max(n, 1));
  const F1<int> IPVT(IPVT_);

  // A pivot this small is taken as zero: the matrix is singular to working precision.
  double amax = 0.0;
  // Taken before elimination overwrites the matrix, so the threshold refers to the entries as
  // passed in.
  for (int j = 1; j <= n; ++j)
    for (int i = 1; i <= n; ++i) amax = std::max(amax, std::abs(ALU(i, j)));
  const double tiny = n * std::numeric_limits<double>::epsilon() * amax;
  // The negated comparison also rejects equality, so an all-zero matrix, with a threshold of 0, is
  // singular at its first pivot.
  const auto singular = [&](double pivot) {
    return !std::isfinite(pivot) || !(std::abs(pivot) > tiny);
  };

  for (int k = 1; k <= n - 1; ++k) {
    // Column k from row k, and the columns right of it, as contiguous views.
    const F1<double> colk(&ALU(1, k));
    int p = k;
    double big = 0.0;
    for (int i = k; i <= n; ++i) {
      // With >= a later equal magnitude wins: 3, -4, 4 from row k selects row k + 2.
      if (std::abs(colk(i)) >= big) {
        big = std::abs(colk(i));
        p = i;
      }
    }
    IPVT(k) = p;
    if (singular(colk(p))) {
      INFO = k;
      return;
    }
    // Columns left of k are not exchanged, so earlier multipliers stay in the rows of their own
    // step. A solve must therefore alternate exchanges and updates in step order.
    if (p != k) std::swap(colk(k), colk(p));
    const double pivot = colk(k);
    // The reversed sign turns the update below into an addition. For rows (4, 8) and (2, 7) the
    // multiplier is -0.5, and the last entry becomes -0.5·8 + 7 = 3.
    for (int i = k + 1; i <= n; ++i) colk(i) = -(colk(i) / pivot);
    for (int j = k + 1; j <= n; ++j) {
      const F1<double> colj(&ALU(1, j));
      // The exchange must come before t is read, since t is the pivot row's entry in this column.
      if (p != k) std::swap(colj(k), colj(p));
      const double t = colj(k);
      for (int i = k + 1; i <= n; ++i) colj(i) = colk(i) * t + colj(i);
    }
  }
  // The loop stops at step N-1, so the last pivot is tested here; for N = 1 this is the only test.
  if (n >= 1 && singular(ALU(n, n))) {
    INFO = n;
    return;
  }
  INFO = 0;
  NNZU = 0;
  NNZL = 0;
  for (int i = 1; i <= n; ++i)
    for (int j = i; j <= n; ++j)
      if (kept(ALU(i, j))) ++NNZU;
  for (int j = 1; j <= n - 1; ++j)
    for (int i = j + 1; i <= n; ++i)
      if (kept(ALU(i, j))) ++NNZL;
}

void LUCRSPACK(const double* ALU_, double* AU_, double* AL_, int* IAU_, int* JAU_, int* IAL_,
               int* JAL_, const int& N) {
  const int n = N;
  const F2<const double> ALU(ALU_, std::max(n, 1));
  const F1<double> AU(AU_), AL(AL_);
  const F1<int> IAU(IAU_), JAU(JAU_), IAL(IAL_), JAL(JAL_);
  int next = 1;
  for (int i = 1; i <= n; ++i) {
    IAU(i) = next;
    // Stored without the size test, so a solve finds the divisor of row i at AU(IAU(i)).
    AU(next) = ALU(i, i);
    JAU(next) = i;
    ++next;
    for (int j = i + 1; j <= n; ++j) {
      if (!kept(ALU(i, j))) continue;
      AU(next) = ALU(i, j);
      JAU(next) = j;
      ++next;
    }
  }
  IAU(n + 1) = next;
  next = 1;
  IAL(1) = 1;
  // Column N has nothing below its diagonal, so IAL(N) only closes column N-1.
  for (int k = 1; k <= n - 1; ++k) {
    for (int i = k + 1; i <= n; ++i) {
      if (!kept(ALU(i, k))) continue;
      AL(next) = ALU(i, k);
      JAL(next) = i;
      ++next;
    }
    IAL(k + 1) = next;
  }
}

}  // namespace amg
