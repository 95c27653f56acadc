// Multigrid levels filled from test matrices, as the coupled solvers fill their components.
#pragma once

#include <algorithm>
#include <memory>
#include <vector>

#include "splitfixtures.h"
#include "zseqamg.h"

namespace fx {

struct LevelConfig {
  int32_t kind = 1;  // smoother kind: 1 SOR, 3 Jacobi
  double weight = 1.0;
  bool fullGalerkin = false;
  int32_t skip = 0;
  int32_t threads = 1;
  int32_t vectors = 1;  // right-hand sides per level
};

// Tridiagonal rows with diagonal d and off-diagonal entries o.
inline Rows Tridiagonal(int32_t n, double d, double o) {
  Rows m;
  m.n = n;
  m.r.resize(n);
  for (int32_t i = 0; i < n; ++i) {
    if (i > 0) m.r[i].push_back({i - 1, o});
    m.r[i].push_back({i, d});
    if (i + 1 < n) m.r[i].push_back({i + 1, o});
  }
  return m;
}

// Copies s into the matrix arrays of a level sized for it and makes every row active.
inline void FillLevel(ZSEqSolver& l, const SplitCsrMatrix& s) {
  AmgComponentArrays a = LevelSystemArrays(l);
  std::copy(s.lowerRowStart.begin(), s.lowerRowStart.end(), a.lowerRowStart);
  std::copy(s.upperRowStart.begin(), s.upperRowStart.end(), a.upperRowStart);
  std::copy(s.values.begin(), s.values.end(), a.values);
  std::copy(s.colIndex.begin(), s.colIndex.end(), a.colIndex);
  const std::vector<int32_t> id = Iota(s.n);
  l.SetActiveDofs(s.n, id.data());
  l.RowStatistics();
}

// A level-0 object configured as its creator does it and holding a copy of the rows.
inline std::unique_ptr<ZSEqSolverAmgScalarPreconditioner> LoadLevel(const SplitCsrMatrix& s,
                                                                    const LevelConfig& c = {}) {
  auto l = std::make_unique<ZSEqSolverAmgScalarPreconditioner>();
  l->mFullGalerkin = c.fullGalerkin;
  l->mSmootherKind = c.kind;
  l->mSmootherWeight = c.weight;
  l->SetLevel(0);
  l->mSkipScheme = c.skip;
  SetSolverThreads(l.get(), c.threads, false);
  l->SetSizeForLevel(s.n, c.vectors);
  l->AllocComponentMatrix(s.n, static_cast<int32_t>(s.values.size()));
  FillLevel(*l, s);
  return l;
}

inline std::unique_ptr<ZSEqSolverAmgScalarPreconditioner> LoadLevel(const Rows& m,
                                                                    const LevelConfig& c = {}) {
  return LoadLevel(ToSplit(m), c);
}

// One V-cycle applied to v.
inline std::vector<double> Cycle(ZSEqSolverAmgScalarPreconditioner& l,
                                 const std::vector<double>& v) {
  std::copy(v.begin(), v.end(), l.mSysRhs);
  l.SolveSysEquations();
  return std::vector<double>(l.mSysUnknowns, l.mSysUnknowns + l.mSysSize);
}

}  // namespace fx
