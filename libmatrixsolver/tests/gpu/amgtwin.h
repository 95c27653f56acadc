// A host twin of a device multigrid hierarchy: each level's matrix, P, R and inverse lumped
// diagonal copied before the upload frees them, and the V-cycle written on the host from them
// (the coarsest level solved by dense Gaussian elimination).
#pragma once

#include <cstdint>
#include <vector>

#include "testsupport/matrixrows.h"

namespace gputest {

struct Csr {
  std::vector<int32_t> start, cols;
  std::vector<double> vals;
  std::vector<double> Apply(const std::vector<double>& x, int32_t rows) const {
    std::vector<double> y(rows, 0.0);
    for (int32_t i = 0; i < rows; ++i)
      for (int32_t q = start[i]; q < start[i + 1]; ++q) y[i] += vals[q] * x[cols[q]];
    return y;
  }
};

inline Csr CopyCsr(int32_t rows, const int32_t* start, const int32_t* cols, const double* vals) {
  Csr c;
  c.start.assign(start, start + rows + 1);
  c.cols.assign(cols + start[0], cols + start[rows]);
  c.vals.assign(vals + start[0], vals + start[rows]);
  for (int32_t& s : c.start) s -= start[0];
  return c;
}

struct TwinLevel {
  int32_t n = 0, nc = 0;
  bool skipped = false, coarsest = false;
  double w = 1.0;
  Csr a, p, r;
  std::vector<double> invD;
  fx::Dense dense;  // the coarsest matrix
};

// Level matrix in full rows (diagonal, lower part, upper part).
template <class L>
inline Csr LevelRows(const L& l) {
  Csr c;
  const int32_t n = l.mSysSize;
  c.start.push_back(0);
  for (int32_t i = 0; i < n; ++i) {
    c.cols.push_back(i);
    c.vals.push_back(l.mSysValues[i]);
    for (const int32_t* s : {l.mLowerRowStart, l.mUpperRowStart})
      for (int32_t q = s[i]; q < s[i + 1]; ++q) {
        c.cols.push_back(l.mColIndex[q]);
        c.vals.push_back(l.mSysValues[q]);
      }
    c.start.push_back(static_cast<int32_t>(c.cols.size()));
  }
  return c;
}

template <class L>
inline std::vector<TwinLevel> Snapshot(L& top) {
  std::vector<TwinLevel> t;
  for (typename L::Level* l = &top; l; l = l->mNextLevel.get()) {
    TwinLevel v;
    v.n = l->mSysSize;
    v.w = l->mSmootherWeight;
    v.skipped = l->IsMatrixSkipped();
    v.coarsest = !l->mNextLevel;
    v.a = LevelRows(*l);
    if (v.coarsest) {
      v.dense = {v.n, std::vector<double>(static_cast<size_t>(v.n) * v.n, 0.0)};
      for (int32_t i = 0; i < v.n; ++i)
        for (int32_t q = v.a.start[i]; q < v.a.start[i + 1]; ++q) v.dense(i, v.a.cols[q]) += v.a.vals[q];
    } else {
      v.nc = l->mCoarseCount;
      v.p = CopyCsr(v.n, l->mPRowStart.get(), l->mPColumns.get(), l->mPValues.get());
      v.r = CopyCsr(v.nc, l->mRRowStart.get(), l->mRColumns.get(), l->mRValues.get());
      if (!v.skipped)
        for (int32_t i = 0; i < v.n; ++i) v.invD.push_back(1.0 / l->mLumpedDiagonal[i]);
    }
    t.push_back(std::move(v));
  }
  return t;
}

// One V-cycle of level k of the twin: damped Jacobi from zero, residual, restriction, coarse
// solve, interpolation, two damped Jacobi steps; a skipped level restricts b and interpolates;
// the coarsest level is solved exactly.
inline std::vector<double> TwinCycle(const std::vector<TwinLevel>& t, size_t k,
                              const std::vector<double>& b) {
  const TwinLevel& l = t[k];
  if (l.coarsest) return fx::DenseSolve(l.dense, b);
  std::vector<double> x(l.n, 0.0), r = b;
  auto residual = [&] {
    const std::vector<double> ax = l.a.Apply(x, l.n);
    for (int32_t i = 0; i < l.n; ++i) r[i] = b[i] - ax[i];
  };
  if (!l.skipped) {
    for (int32_t i = 0; i < l.n; ++i) x[i] = l.w * l.invD[i] * b[i];
    residual();
  }
  const std::vector<double> coarseX = TwinCycle(t, k + 1, l.r.Apply(r, l.nc));
  const std::vector<double> correction = l.p.Apply(coarseX, l.n);
  for (int32_t i = 0; i < l.n; ++i) x[i] += correction[i];
  if (l.skipped) return x;
  for (int step = 0; step < 2; ++step) {
    residual();
    for (int32_t i = 0; i < l.n; ++i) x[i] += l.w * l.invD[i] * r[i];
  }
  return x;
}

}  // namespace gputest
