// Level-scheduled symmetric Gauss-Seidel sweeps.
#include "equations/sgssweep.h"

#include <omp.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <memory>
#include <thread>

#include "unitio/fview.h"

namespace {

// Below kParallelN rows the sweeps run serially; a level of fewer than kSplitRows rows per
// thread goes to the first thread whole. Up to kMaxThreads threads share a sweep.
constexpr int kParallelN = 20000;
constexpr int kSplitRows = 16;
constexpr int kMaxThreads = 64;

// Rows 1..N grouped by their level 1..L (LEVEL(i)): START(l) .. START(l + 1) - 1 are the
// positions in ROWS of level l, rows ascending within a level. POS(i) receives the position
// of row i.
void groupByLevel(const std::vector<int>& level, int nlev, std::vector<int>& start,
                  std::vector<int>& rows, std::vector<int>& pos) {
  const int n = static_cast<int>(level.size());
  F1<const int> LEVEL(level.data(), n);
  start.assign(static_cast<size_t>(nlev) + 1, 0);
  F1<int> START(start.data(), nlev + 1);
  for (int i = 1; i <= n; ++i) ++START(LEVEL(i));
  int p = 1;
  for (int l = 1; l <= nlev + 1; ++l) {
    const int c = l <= nlev ? START(l) : 0;
    START(l) = p;
    p += c;
  }
  rows.assign(n, 0);
  pos.assign(n, 0);
  F1<int> ROWS(rows.data(), n), POS(pos.data(), n);
  std::vector<int> next(start.begin(), start.end() - 1);
  F1<int> NEXT(next.data(), nlev);
  for (int i = 1; i <= n; ++i) {
    POS(i) = NEXT(LEVEL(i))++;
    ROWS(POS(i)) = i;
  }
}

// FIRST(k) .. FIRST(k + 1) - 1 from the term counts COUNT(k) of the N positions (FIRST has
// N + 1 entries and holds the counts on entry).
void prefix(std::vector<int64_t>& first) {
  const int n = static_cast<int>(first.size()) - 1;
  F1<int64_t> FIRST(first.data(), n + 1);
  int64_t p = 1;
  for (int k = 1; k <= n + 1; ++k) {
    const int64_t c = k <= n ? FIRST(k) : 0;
    FIRST(k) = p;
    p += c;
  }
}

int sweepThreads(int n) {
  if (n < kParallelN || omp_in_parallel()) return 1;
  return std::clamp(omp_get_max_threads(), 1, kMaxThreads);
}

}  // namespace

SgsSweeps::SgsSweeps(int N, const int* IA, const int* JA, const double* AK)
    : n_(std::max(N, 0)), ia_(IA), ja_(JA), ak_(AK) {}

int SgsSweeps::upperLevels() const {
  levels();
  return static_cast<int>(upper_.start.size()) - 1;
}

int SgsSweeps::lowerLevels() const {
  levels();
  return static_cast<int>(lower_.start.size()) - 1;
}

void SgsSweeps::levels() const {
  if (leveled_) return;
  leveled_ = true;
  F1<const int> IA(ia_), JA(ja_);
  F1<const double> AK(ak_);
  const int n = n_;
  std::vector<int> level(n), pos;
  F1<int> LEVEL(level.data(), n);

  // Upper sweep: row i waits for the rows of its columns; its terms are its off-diagonals.
  int nlev = 0;
  for (int i = n; i >= 1; --i) {
    int l = 0;
    for (int p = IA(i) + 1; p < IA(i + 1); ++p) l = std::max(l, LEVEL(JA(p)));
    LEVEL(i) = l + 1;
    nlev = std::max(nlev, l + 1);
  }
  groupByLevel(level, nlev, upper_.start, upper_.rows, pos);
  {
    Sweep& S = upper_;
    F1<const int> ROWS(S.rows.data(), n);
    S.first.assign(static_cast<size_t>(n) + 1, 0);
    F1<int64_t> FIRST(S.first.data(), n + 1);
    for (int k = 1; k <= n; ++k) FIRST(k) = IA(ROWS(k) + 1) - IA(ROWS(k)) - 1;
    prefix(S.first);
    S.col.resize(FIRST(n + 1) - 1);
    S.val.resize(FIRST(n + 1) - 1);
    F1<int> COL(S.col.data());
    F1<double> VAL(S.val.data());
#pragma omp parallel for schedule(static) if (n >= kParallelN)
    for (int k = 1; k <= n; ++k) {
      const int i = ROWS(k);
      int64_t q = FIRST(k);
      for (int p = IA(i) + 1; p < IA(i + 1); ++p, ++q) {
        COL(q) = JA(p);
        VAL(q) = AK(p);
      }
    }
  }

  // Lower sweep: column c waits for the rows above it (a row's level is final once the rows
  // before it have passed it on); its terms are those rows, ascending.
  std::fill(level.begin(), level.end(), 1);
  for (int i = 1; i <= n; ++i)
    for (int p = IA(i) + 1; p < IA(i + 1); ++p) LEVEL(JA(p)) = std::max(LEVEL(JA(p)), LEVEL(i) + 1);
  nlev = 0;
  for (int c = 1; c <= n; ++c) nlev = std::max(nlev, LEVEL(c));
  groupByLevel(level, nlev, lower_.start, lower_.rows, pos);
  {
    Sweep& S = lower_;
    F1<const int> POS(pos.data(), n);
    S.first.assign(static_cast<size_t>(n) + 1, 0);
    F1<int64_t> FIRST(S.first.data(), n + 1);
    for (int i = 1; i <= n; ++i)
      for (int p = IA(i) + 1; p < IA(i + 1); ++p) ++FIRST(POS(JA(p)));
    prefix(S.first);
    S.col.resize(FIRST(n + 1) - 1);
    S.val.resize(FIRST(n + 1) - 1);
    F1<int> COL(S.col.data());
    F1<double> VAL(S.val.data());
    std::vector<int64_t> fill(S.first.begin(), S.first.begin() + n);
    F1<int64_t> FILL(fill.data(), n);
    for (int i = 1; i <= n; ++i)
      for (int p = IA(i) + 1; p < IA(i + 1); ++p) {
        const int64_t q = FILL(POS(JA(p)))++;
        COL(q) = i;
        VAL(q) = AK(p);
      }
  }
}

void SgsSweeps::plan(Sweep& S, int n, int threads) {
  const int nlev = static_cast<int>(S.start.size()) - 1, T = threads;
  F1<const int> START(S.start.data()), ROWS(S.rows.data()), COL(S.col.data());
  F1<const int64_t> FIRST(S.first.data());
  // chunk(l, t) at CHUNK(t + 1, l): T + 1 boundaries per level.
  S.chunk.assign(static_cast<size_t>(nlev) * (T + 1), 0);
  F2<int> CHUNK(S.chunk.data(), T + 1, nlev);
  std::vector<unsigned char> owner(n);
  F1<unsigned char> OWNER(owner.data(), n);
  for (int l = 1; l <= nlev; ++l) {
    const int lo = START(l), len = START(l + 1) - lo;
    const bool split = len >= kSplitRows * T;
    for (int t = 0; t <= T; ++t)
      CHUNK(t + 1, l) =
          split ? lo + static_cast<int>(int64_t{len} * t / T) : (t == 0 ? lo : lo + len);
    for (int t = 0; t < T; ++t)
      for (int k = CHUNK(t + 1, l); k < CHUNK(t + 2, l); ++k)
        OWNER(ROWS(k)) = static_cast<unsigned char>(t);
  }
  S.waits.assign(static_cast<size_t>(nlev) * T, 0);
  F2<uint64_t> WAITS(S.waits.data(), T, nlev);
  for (int l = 1; l <= nlev; ++l)
    for (int t = 0; t < T; ++t) {
      uint64_t m = 0;
      for (int k = CHUNK(t + 1, l); k < CHUNK(t + 2, l); ++k)
        for (int64_t q = FIRST(k); q < FIRST(k + 1); ++q) m |= uint64_t{1} << OWNER(COL(q));
      WAITS(t + 1, l) = m & ~(uint64_t{1} << t);
    }
  S.threads = T;
}

template <class Row>
void SgsSweeps::run(Sweep& S, int threads, Row row) const {
  levels();
  if (S.threads != threads) plan(S, n_, threads);
  const int nlev = static_cast<int>(S.start.size()) - 1, T = threads;
  F1<const int> START(S.start.data()), ROWS(S.rows.data());
  F1<const int64_t> FIRST(S.first.data());
  const Terms x{F1<const int>(S.col.data()), F1<const double>(S.val.data())};
  auto at = [&](int k) { row(ROWS(k), x, FIRST(k), FIRST(k + 1)); };
  F2<const int> CHUNK(S.chunk.data(), T + 1, nlev);
  F2<const uint64_t> WAITS(S.waits.data(), T, nlev);
  // done[t]: the last level thread t has finished (its rows are written before).
  std::unique_ptr<std::atomic<int>[]> done(new std::atomic<int>[T]);
  for (int t = 0; t < T; ++t) done[t].store(0, std::memory_order_relaxed);
  bool serial = false;
#pragma omp parallel num_threads(T)
  {
    const int t = omp_get_thread_num();
    if (omp_get_num_threads() != T) {
      // Fewer threads than planned: one sweeps alone after the region.
#pragma omp single
      serial = true;
    } else {
      for (int l = 1; l <= nlev; ++l) {
        const int lo = CHUNK(t + 1, l), hi = CHUNK(t + 2, l);
        if (lo < hi) {
          for (uint64_t w = WAITS(t + 1, l); w != 0; w &= w - 1) {
            const int s = std::countr_zero(w);
            for (int spin = 0; done[s].load(std::memory_order_acquire) < l - 1; ++spin)
              if (spin > 64) std::this_thread::yield();
          }
          for (int k = lo; k < hi; ++k) at(k);
        }
        done[t].store(l, std::memory_order_release);
      }
    }
  }
  if (serial)
    for (int k = 1; k < START(nlev + 1); ++k) at(k);
}

void SgsSweeps::upper(double* V_) const {
  F1<double> V(V_);
  const int T = sweepThreads(n_);
  if (T == 1) {
    F1<const int> IA(ia_), JA(ja_);
    F1<const double> AK(ak_);
    for (int i = n_; i >= 1; --i) {
      double s = 0.0;
      for (int p = IA(i) + 1; p < IA(i + 1); ++p) s += AK(p) * V(JA(p));
      V(i) -= s;
    }
    return;
  }
  run(upper_, T, [&](int i, const Terms& x, int64_t q0, int64_t q1) {
    double s = 0.0;
    for (int64_t q = q0; q < q1; ++q) s += x.val(q) * V(x.col(q));
    V(i) -= s;
  });
}

void SgsSweeps::lower(double* W_) const {
  F1<double> W(W_);
  const int T = sweepThreads(n_);
  if (T == 1) {
    // Row by row, each coefficient of row i taken off the later unknown: the subtractions
    // of every unknown come in ascending order of the rows, as in the gathering form.
    F1<const int> IA(ia_), JA(ja_);
    F1<const double> AK(ak_);
    for (int i = 1; i <= n_; ++i) {
      const double w = W(i);
      for (int p = IA(i) + 1; p < IA(i + 1); ++p) W(JA(p)) -= AK(p) * w;
    }
    return;
  }
  run(lower_, T, [&](int c, const Terms& x, int64_t q0, int64_t q1) {
    double w = W(c);
    for (int64_t q = q0; q < q1; ++q) w -= x.val(q) * W(x.col(q));
    W(c) = w;
  });
}
