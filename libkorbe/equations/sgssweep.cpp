// Level-scheduled symmetric Gauss-Seidel sweeps.
#include "equations/sgssweep.h"

#include <omp.h>

#include <algorithm>

#include "unitio/fview.h"

namespace {

// A level with at least this many rows runs in parallel; shorter runs of levels go to one
// thread. Below kParallelN rows the sweeps run serially.
constexpr int kParallelRows = 256;
constexpr int kParallelN = 20000;

// Rows 1..N grouped by their level 1..L (LEVEL(i)): START(l) .. START(l + 1) - 1 are the
// positions in ROWS of level l, rows ascending within a level.
void groupByLevel(const std::vector<int>& level, int nlev, std::vector<int>& start,
                  std::vector<int>& rows) {
  const int n = static_cast<int>(level.size());
  F1<const int> LEVEL(level.data(), n);
  start.assign(static_cast<size_t>(nlev) + 1, 0);
  F1<int> START(start.data(), nlev + 1);
  for (int i = 1; i <= n; ++i) ++START(LEVEL(i));
  int pos = 1;
  for (int l = 1; l <= nlev + 1; ++l) {
    const int c = l <= nlev ? START(l) : 0;
    START(l) = pos;
    pos += c;
  }
  rows.assign(n, 0);
  F1<int> ROWS(rows.data(), n);
  std::vector<int> next(start.begin(), start.end() - 1);
  F1<int> NEXT(next.data(), nlev);
  for (int i = 1; i <= n; ++i) ROWS(NEXT(LEVEL(i))++) = i;
}

}  // namespace

void SgsSweeps::schedule(const std::vector<int>& start, std::vector<Run>& runs) {
  runs.clear();
  const int nlev = static_cast<int>(start.size()) - 1;
  F1<const int> START(start.data(), nlev + 1);
  for (int l = 1; l <= nlev; ++l) {
    const bool big = START(l + 1) - START(l) >= kParallelRows;
    if (!big && !runs.empty() && !runs.back().parallel) runs.back().last = l;
    else runs.push_back({l, l, big});
  }
}

SgsSweeps::SgsSweeps(int N, const int* IA_, const int* JA_, const double* AK_)
    : n_(N), ia_(IA_), ja_(JA_), ak_(AK_) {
  F1<const int> IA(IA_), JA(JA_);
  F1<const double> AK(AK_);
  std::vector<int> level(std::max(N, 0));
  F1<int> LEVEL(level.data(), N);

  // Upper sweep: row i waits for the rows of its columns.
  int nlev = 0;
  for (int i = N; i >= 1; --i) {
    int l = 0;
    for (int p = IA(i) + 1; p < IA(i + 1); ++p) l = std::max(l, LEVEL(JA(p)));
    LEVEL(i) = l + 1;
    nlev = std::max(nlev, l + 1);
  }
  groupByLevel(level, nlev, uLevel_, uRows_);
  schedule(uLevel_, uRuns_);

  // Lower sweep: column c gathers the rows above it in ascending order.
  cStart_.assign(static_cast<size_t>(std::max(N, 0)) + 1, 0);
  F1<int64_t> CS(cStart_.data(), N + 1);
  for (int i = 1; i <= N; ++i)
    for (int p = IA(i) + 1; p < IA(i + 1); ++p) ++CS(JA(p));
  int64_t pos = 1;
  for (int c = 1; c <= N + 1; ++c) {
    const int64_t k = c <= N ? CS(c) : 0;
    CS(c) = pos;
    pos += k;
  }
  cRow_.resize(pos - 1);
  cVal_.resize(pos - 1);
  F1<int> CROW(cRow_.data());
  F1<double> CVAL(cVal_.data());
  std::vector<int64_t> fill(cStart_.begin(), cStart_.begin() + std::max(N, 0));
  F1<int64_t> FILL(fill.data(), N);
  for (int i = 1; i <= N; ++i)
    for (int p = IA(i) + 1; p < IA(i + 1); ++p) {
      const int64_t q = FILL(JA(p))++;
      CROW(q) = i;
      CVAL(q) = AK(p);
    }
  nlev = 0;
  for (int c = 1; c <= N; ++c) {
    int l = 0;
    for (int64_t q = CS(c); q < CS(c + 1); ++q) l = std::max(l, LEVEL(CROW(q)));
    LEVEL(c) = l + 1;
    nlev = std::max(nlev, l + 1);
  }
  groupByLevel(level, nlev, lLevel_, lRows_);
  schedule(lLevel_, lRuns_);
}

namespace {

bool runParallel(int n) { return n >= kParallelN && omp_get_max_threads() > 1 && !omp_in_parallel(); }

// Runs ROW(i) for every row in level order: parallel levels split among the threads, runs of
// small levels on one thread.
template <class Row, class Run>
void byLevels(const std::vector<Run>& runs, const std::vector<int>& start,
              const std::vector<int>& rows, Row row) {
  F1<const int> START(start.data()), ROWS(rows.data());
#pragma omp parallel
  for (const Run& r : runs) {
    if (r.parallel) {
#pragma omp for schedule(static)
      for (int k = START(r.first); k < START(r.first + 1); ++k) row(ROWS(k));
    } else {
#pragma omp single
      for (int k = START(r.first); k < START(r.last + 1); ++k) row(ROWS(k));
    }
  }
}

}  // namespace

void SgsSweeps::upper(double* V_) const {
  F1<const int> IA(ia_), JA(ja_);
  F1<const double> AK(ak_);
  F1<double> V(V_);
  auto row = [&](int i) {
    double s = 0.0;
    for (int p = IA(i) + 1; p < IA(i + 1); ++p) s += AK(p) * V(JA(p));
    V(i) -= s;
  };
  if (!runParallel(n_)) {
    for (int i = n_; i >= 1; --i) row(i);
    return;
  }
  byLevels(uRuns_, uLevel_, uRows_, row);
}

void SgsSweeps::lower(double* W_) const {
  F1<const int64_t> CS(cStart_.data());
  F1<const int> CROW(cRow_.data());
  F1<const double> CVAL(cVal_.data());
  F1<double> W(W_);
  auto row = [&](int c) {
    double w = W(c);
    for (int64_t q = CS(c); q < CS(c + 1); ++q) w -= CVAL(q) * W(CROW(q));
    W(c) = w;
  };
  if (!runParallel(n_)) {
    for (int c = 1; c <= n_; ++c) row(c);
    return;
  }
  byLevels(lRuns_, lLevel_, lRows_, row);
}
