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

int sweepThreads(int n) {
  if (n < kParallelN || omp_in_parallel()) return 1;
  return std::clamp(omp_get_max_threads(), 1, kMaxThreads);
}

}  // namespace

SgsSweeps::SgsSweeps(int N, const int* IA_, const int* JA_, const double* AK_)
    : n_(std::max(N, 0)), ia_(IA_), ja_(JA_), ak_(AK_) {
  F1<const int> IA(IA_), JA(JA_);
  F1<const double> AK(AK_);
  std::vector<int> level(n_);
  F1<int> LEVEL(level.data(), n_);

  // Upper sweep: row i waits for the rows of its columns.
  int nlev = 0;
  for (int i = n_; i >= 1; --i) {
    int l = 0;
    for (int p = IA(i) + 1; p < IA(i + 1); ++p) l = std::max(l, LEVEL(JA(p)));
    LEVEL(i) = l + 1;
    nlev = std::max(nlev, l + 1);
  }
  groupByLevel(level, nlev, upper_.start, upper_.rows);

  // Lower sweep: column c gathers the rows above it in ascending order.
  cStart_.assign(static_cast<size_t>(n_) + 1, 0);
  F1<int64_t> CS(cStart_.data(), n_ + 1);
  for (int i = 1; i <= n_; ++i)
    for (int p = IA(i) + 1; p < IA(i + 1); ++p) ++CS(JA(p));
  int64_t pos = 1;
  for (int c = 1; c <= n_ + 1; ++c) {
    const int64_t k = c <= n_ ? CS(c) : 0;
    CS(c) = pos;
    pos += k;
  }
  cRow_.resize(pos - 1);
  cVal_.resize(pos - 1);
  F1<int> CROW(cRow_.data());
  F1<double> CVAL(cVal_.data());
  std::vector<int64_t> fill(cStart_.begin(), cStart_.begin() + n_);
  F1<int64_t> FILL(fill.data(), n_);
  for (int i = 1; i <= n_; ++i)
    for (int p = IA(i) + 1; p < IA(i + 1); ++p) {
      const int64_t q = FILL(JA(p))++;
      CROW(q) = i;
      CVAL(q) = AK(p);
    }
  nlev = 0;
  for (int c = 1; c <= n_; ++c) {
    int l = 0;
    for (int64_t q = CS(c); q < CS(c + 1); ++q) l = std::max(l, LEVEL(CROW(q)));
    LEVEL(c) = l + 1;
    nlev = std::max(nlev, l + 1);
  }
  groupByLevel(level, nlev, lower_.start, lower_.rows);
}

template <class Deps>
void SgsSweeps::plan(Levels& lv, int n, int threads, Deps deps) {
  const int nlev = static_cast<int>(lv.start.size()) - 1, T = threads;
  F1<const int> START(lv.start.data()), ROWS(lv.rows.data());
  // chunk(l, t) at CHUNK(t + 1, l): T + 1 boundaries per level.
  lv.chunk.assign(static_cast<size_t>(nlev) * (T + 1), 0);
  F2<int> CHUNK(lv.chunk.data(), T + 1, nlev);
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
  lv.waits.assign(static_cast<size_t>(nlev) * T, 0);
  F2<uint64_t> WAITS(lv.waits.data(), T, nlev);
  for (int l = 1; l <= nlev; ++l)
    for (int t = 0; t < T; ++t) {
      uint64_t m = 0;
      for (int k = CHUNK(t + 1, l); k < CHUNK(t + 2, l); ++k)
        deps(ROWS(k), [&](int c) { m |= uint64_t{1} << OWNER(c); });
      WAITS(t + 1, l) = m & ~(uint64_t{1} << t);
    }
  lv.threads = T;
}

template <class Row>
void SgsSweeps::run(const Levels& lv, int threads, Row row) {
  const int nlev = static_cast<int>(lv.start.size()) - 1, T = threads;
  F2<const int> CHUNK(lv.chunk.data(), T + 1, nlev);
  F2<const uint64_t> WAITS(lv.waits.data(), T, nlev);
  F1<const int> ROWS(lv.rows.data());
  // done[t]: the last level thread t has finished (its rows are written before).
  std::unique_ptr<std::atomic<int>[]> done(new std::atomic<int>[T]);
  for (int t = 0; t < T; ++t) done[t].store(0, std::memory_order_relaxed);
  bool serial = false;
#pragma omp parallel num_threads(T)
  {
    const int t = omp_get_thread_num();
    if (omp_get_num_threads() != T) {
      // Fewer threads than planned: the first one sweeps alone.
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
          for (int k = lo; k < hi; ++k) row(ROWS(k));
        }
        done[t].store(l, std::memory_order_release);
      }
    }
  }
  if (serial)
    for (int l = 1; l <= nlev; ++l)
      for (int k = CHUNK(1, l); k < CHUNK(T + 1, l); ++k) row(ROWS(k));
}

void SgsSweeps::upper(double* V_) const {
  F1<const int> IA(ia_), JA(ja_);
  F1<const double> AK(ak_);
  F1<double> V(V_);
  auto row = [&](int i) {
    double s = 0.0;
    for (int p = IA(i) + 1; p < IA(i + 1); ++p) s += AK(p) * V(JA(p));
    V(i) -= s;
  };
  const int T = sweepThreads(n_);
  if (T == 1) {
    for (int i = n_; i >= 1; --i) row(i);
    return;
  }
  if (upper_.threads != T)
    plan(upper_, n_, T, [&](int i, auto&& f) {
      for (int p = IA(i) + 1; p < IA(i + 1); ++p) f(JA(p));
    });
  run(upper_, T, row);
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
  const int T = sweepThreads(n_);
  if (T == 1) {
    for (int c = 1; c <= n_; ++c) row(c);
    return;
  }
  if (lower_.threads != T)
    plan(lower_, n_, T, [&](int c, auto&& f) {
      for (int64_t q = CS(c); q < CS(c + 1); ++q) f(CROW(q));
    });
  run(lower_, T, row);
}
