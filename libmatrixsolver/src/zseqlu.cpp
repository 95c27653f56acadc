// Direct solver of the last multigrid level: dense profile LU without pivoting, compressed to
// sparse factors, and the two triangular solves.
#include <algorithm>
#include <cmath>
#include <iostream>
#include <vector>

#include "zseqamg.h"

namespace {
// Upper factor entries at or below this magnitude are dropped; lower-part entries at or below
// it are not eliminated.
constexpr double kLuDrop = 1e-30;
// A pivot at or below this fraction of the largest magnitude of its row (before the
// elimination) counts as zero: the matrix is singular to working precision.
constexpr double kLuPivotLimit = 1e-12;

// Entries of the compressed factors: every multiplier the elimination made (the lower part
// holds zero where nothing was eliminated), and the upper entries above the drop limit.
inline bool Kept(double v, bool lower) { return lower ? v != 0.0 : std::fabs(v) > kLuDrop; }
}  // namespace

bool ZSEqSolver::FactorDenseLu(double* dense, int32_t* profile) {
  const int64_t n = mSysSize;
  EqArray<double> scale;
  if (!AllocDoubles(mSysSize, scale)) return false;
  for (int64_t i = 0; i < n; ++i) {
    double s = 0.0;
    for (int64_t j = 0; j < n; ++j) {
      const double a = dense[i * n + j];
      if (!std::isfinite(a)) return false;
      s = std::max(s, std::fabs(a));
    }
    scale[i] = s;
  }
  auto goodPivot = [&](int64_t k) {
    return std::fabs(dense[k * n + k]) > kLuPivotLimit * scale[k];
  };
  for (int64_t k = 0; k + 1 < n; ++k) {
    if (!goodPivot(k)) return false;
    const double* rowK = dense + k * n;
    const double p = rowK[k];
    const int32_t e = profile[k];
    for (int64_t i = k + 1; i < n; ++i) {
      double* rowI = dense + i * n;
      // A negligible entry is not eliminated: its multiplier is zero and the row stays as
      // it is. The test is on the entry, not on the multiplier: against a pivot of 1e31 an
      // entry of order one gives a multiplier of 1e-31 that still matters, because the
      // forward solve multiplies it by a value of the pivot's order.
      if (!(std::fabs(rowI[k]) > kLuDrop)) {
        rowI[k] = 0.0;
        continue;
      }
      const double m = rowI[k] / p;
      for (int64_t j = k + 1; j <= e; ++j) rowI[j] -= m * rowK[j];
      rowI[k] = m;
      profile[i] = std::max(profile[i], e);
    }
  }
  return n == 0 || goodPivot(n - 1);
}

void ProfileLuFactors::Reset() {
  lowerStart.reset();
  upperStart.reset();
  values.reset();
  cols.reset();
}

void ProfileLuFactors::Solve(int32_t n, const double* b, double* x) const {
  if (n < 1 || !upperStart) return;
  const double* f = values.get();
  const int32_t* c = cols.get();
  x[0] = b[0];
  for (int32_t i = 1; i < n; ++i) {
    double s = b[i];
    for (int32_t q = lowerStart[i]; q < lowerStart[i + 1]; ++q) s -= f[q] * x[c[q]];
    x[i] = s;
  }
  for (int32_t i = n - 1; i >= 0; --i) {
    const int32_t first = upperStart[i];
    double s = x[i];
    for (int32_t q = first + 1; q < upperStart[i + 1]; ++q) s -= f[q] * x[c[q]];
    x[i] = s / f[first];
  }
}

bool FactorProfileLu(ZSEqSolver& s, ProfileLuFactors& f, const ProfileLuRule& rule) {
  f.Reset();
  const int32_t n = s.mSysSize;
  const int64_t cells = static_cast<int64_t>(n) * n;
  if (cells > INT32_MAX) {
    s.SetErrorCode(-101);
    return false;
  }
  EqArray<double> denseArray;
  EqArray<int32_t> profileArray;
  if (!s.AllocDoubles(static_cast<int32_t>(cells), denseArray) || !s.AllocInts(n, profileArray))
    return false;
  double* dense = denseArray.get();
  int32_t* profile = profileArray.get();
  std::fill(dense, dense + cells, 0.0);
  const double* a = s.mSysValues;
  const int32_t* col = s.mColIndex;

  // Dense copy; entries below 1e-15 of the row's diagonal are lumped into the diagonal.
  double largestDiagonal = 0.0;
  for (int32_t i = 0; i < n; ++i) {
    double* row = dense + static_cast<int64_t>(i) * n;
    double d = a[i];
    const double tau = std::fabs(a[i]) * 1e-15;
    int32_t last = i;
    for (int32_t q = s.mLowerRowStart[i]; q < s.mLowerRowStart[i + 1]; ++q) {
      if (std::fabs(a[q]) > tau)
        row[col[q]] = a[q];
      else
        d += a[q];
    }
    for (int32_t q = s.mUpperRowStart[i]; q < s.mUpperRowStart[i + 1]; ++q) {
      if (std::fabs(a[q]) > tau) {
        row[col[q]] = a[q];
        last = std::max(last, col[q]);
      } else {
        d += a[q];
      }
    }
    profile[i] = last;
    row[i] = d;
    largestDiagonal = std::max(largestDiagonal, std::fabs(d));
  }

  bool regular = s.FactorDenseLu(dense, profile);
  if (s.GetErrorCode() < 0) return false;
  const double floor = rule.pivotFloor * largestDiagonal;
  for (int32_t k = 0; regular && k < n; ++k)
    regular = std::fabs(dense[static_cast<int64_t>(k) * n + k]) > floor;
  if (!regular) {
    // A singular last level must not turn into a converged-looking iteration.
    s.SetErrorCode(rule.singularCode);
    return false;
  }

  auto kept = [&](double v, int32_t i, int32_t j) {
    return (j == i && rule.keepDiagonal) || Kept(v, j < i);
  };
  int32_t lower = 0, upper = 0;
  for (int32_t i = 0; i < n; ++i) {
    const double* row = dense + static_cast<int64_t>(i) * n;
    for (int32_t j = 0; j <= profile[i]; ++j)
      if (kept(row[j], i, j)) (j < i ? lower : upper) += 1;
  }
  const int32_t total = lower + upper;
  if (s.mPrintFlags & 8)
    std::cout << "LU decomposition: number of non-zero terms:" << total << std::endl;

  if (!s.AllocInts(n + 1, f.lowerStart) || !s.AllocInts(n + 1, f.upperStart) ||
      !s.AllocDoubles(total, f.values) || !s.AllocInts(total, f.cols)) {
    f.Reset();
    return false;
  }
  int32_t l = 0, u = lower;
  for (int32_t i = 0; i < n; ++i) {
    const double* row = dense + static_cast<int64_t>(i) * n;
    f.lowerStart[i] = l;
    f.upperStart[i] = u;
    for (int32_t j = 0; j <= profile[i]; ++j) {
      if (!kept(row[j], i, j)) continue;
      int32_t& pos = j < i ? l : u;
      f.values[pos] = row[j];
      f.cols[pos] = j;
      ++pos;
    }
  }
  f.lowerStart[n] = l;
  f.upperStart[n] = u;
  return true;
}

void ZSEqSolverLU::Release() { mFactors.Reset(); }

void ZSEqSolverLU::Factorize() { FactorProfileLu(*this, mFactors, ProfileLuRule{}); }

double ZSEqSolverLU::SolveSysEquations() {
  for (int32_t v = 0; v < mVectorCount; ++v) SolveVector(v);
  return 0.0;
}

void ZSEqSolverLU::SolveVector(int32_t v) {
  const int64_t at = int64_t{v} * mSysSize;
  mFactors.Solve(mSysSize, mSysRhs + at, mSysUnknowns + at);
}
