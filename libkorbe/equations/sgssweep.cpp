// Level-scheduled symmetric Gauss-Seidel sweeps.
#include "equations/sgssweep.h"

#include <omp.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <memory>
#include <thread>

#include "shell/parloop.h"
#include "unitio/fview.h"

namespace {

// A sweep on several threads is planned for kParts parts, whatever the thread count: each
// level is cut into pieces of at least kSplitRows rows (kParts pieces at most, one for a
// level shorter than that), and the pieces are spread over the parts. A shorter piece would
// cost more in waiting than its rows take; a part's dependencies are one bit of a 64-bit mask.
constexpr int kParts = 64;
constexpr int kSplitRows = 16;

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
    parFor(n, [&](int64_t lo, int64_t hi) {
      for (int64_t k = lo + 1; k <= hi; ++k) {
        const int i = ROWS(k);
        int64_t q = FIRST(k);
        for (int p = IA(i) + 1; p < IA(i + 1); ++p, ++q) {
          COL(q) = JA(p);
          VAL(q) = AK(p);
        }
      }
    });
  }
  plan(upper_, n);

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
  plan(lower_, n);
}

void SgsSweeps::plan(Sweep& S, int n) {
  const int nlev = static_cast<int>(S.start.size()) - 1;
  F1<const int> START(S.start.data()), ROWS(S.rows.data()), COL(S.col.data());
  F1<const int64_t> FIRST(S.first.data());
  // Level l of len rows in q pieces: piece j of them holds the positions from
  // lo + len * j / q on and goes to part j * kParts / q.
  S.pieceStart.assign(static_cast<size_t>(nlev) + 1, 0);
  S.begin.clear();
  S.part.clear();
  F1<int> PSTART(S.pieceStart.data(), nlev + 1);
  for (int l = 1; l <= nlev; ++l) {
    const int lo = START(l), len = START(l + 1) - lo;
    const int q = std::clamp(len / kSplitRows, 1, kParts);
    PSTART(l) = static_cast<int>(S.begin.size()) + 1;
    for (int j = 0; j < q; ++j) {
      S.begin.push_back(lo + static_cast<int>(int64_t{len} * j / q));
      S.part.push_back(static_cast<unsigned char>(j * kParts / q));
    }
  }
  const int npiece = static_cast<int>(S.begin.size());
  PSTART(nlev + 1) = npiece + 1;
  S.begin.push_back(nlev >= 1 ? START(nlev + 1) : 1);
  F1<const int> BEGIN(S.begin.data(), npiece + 1);
  F1<const unsigned char> PART(S.part.data(), npiece);
  // The part of every row, then the parts whose rows each piece reads (its own left out).
  std::vector<unsigned char> partOf(n);
  F1<unsigned char> PARTOF(partOf.data(), n);
  for (int k = 1; k <= npiece; ++k)
    for (int r = BEGIN(k); r < BEGIN(k + 1); ++r) PARTOF(ROWS(r)) = PART(k);
  S.waits.assign(static_cast<size_t>(npiece), 0);
  F1<uint64_t> WAITS(S.waits.data(), npiece);
  for (int k = 1; k <= npiece; ++k) {
    uint64_t m = 0;
    for (int r = BEGIN(k); r < BEGIN(k + 1); ++r)
      for (int64_t q = FIRST(r); q < FIRST(r + 1); ++q) m |= uint64_t{1} << PARTOF(COL(q));
    WAITS(k) = m & ~(uint64_t{1} << PART(k));
  }
}

template <class Row>
void SgsSweeps::run(const Sweep& S, Row row) const {
  const int nlev = static_cast<int>(S.start.size()) - 1;
  const int npiece = static_cast<int>(S.part.size());
  F1<const int> ROWS(S.rows.data()), PSTART(S.pieceStart.data(), nlev + 1);
  F1<const int> BEGIN(S.begin.data(), npiece + 1);
  F1<const unsigned char> PART(S.part.data(), npiece);
  F1<const uint64_t> WAITS(S.waits.data(), npiece);
  F1<const int64_t> FIRST(S.first.data());
  const Terms x{F1<const int>(S.col.data()), F1<const double>(S.val.data())};
  // done[t]: the last level thread t has finished (its rows are written before); one cache
  // line each.
  struct alignas(64) Done {
    std::atomic<int> level{0};
  };
  const int maxThreads = std::max(omp_get_max_threads(), 1);
  std::unique_ptr<Done[]> done(new Done[static_cast<size_t>(maxThreads)]);
#pragma omp parallel
  {
    // Thread t of T takes the parts t * kParts / T .. (t + 1) * kParts / T - 1; part p belongs
    // to thread ((p + 1) * T - 1) / kParts.
    const int t = omp_get_thread_num(), T = omp_get_num_threads();
    const int p0 = t * kParts / T, p1 = (t + 1) * kParts / T;
    for (int l = 1; l <= nlev; ++l) {
      for (int k = PSTART(l); k < PSTART(l + 1) && PART(k) < p1; ++k) {
        if (PART(k) < p0) continue;
        for (uint64_t w = WAITS(k); w != 0; w &= w - 1) {
          const int o = ((std::countr_zero(w) + 1) * T - 1) / kParts;
          if (o == t) continue;
          for (int spin = 0; done[o].level.load(std::memory_order_acquire) < l - 1; ++spin)
            if (spin > 64) std::this_thread::yield();
        }
        for (int r = BEGIN(k); r < BEGIN(k + 1); ++r) row(ROWS(r), x, FIRST(r), FIRST(r + 1));
      }
      done[t].level.store(l, std::memory_order_release);
    }
  }
}

void SgsSweeps::upper(double* V_) const {
  F1<double> V(V_);
  if (!parRunsParallel(n_)) {
    F1<const int> IA(ia_), JA(ja_);
    F1<const double> AK(ak_);
    for (int i = n_; i >= 1; --i) {
      double s = 0.0;
      for (int p = IA(i) + 1; p < IA(i + 1); ++p) s += AK(p) * V(JA(p));
      V(i) -= s;
    }
    return;
  }
  levels();
  run(upper_, [&](int i, const Terms& x, int64_t q0, int64_t q1) {
    double s = 0.0;
    for (int64_t q = q0; q < q1; ++q) s += x.val(q) * V(x.col(q));
    V(i) -= s;
  });
}

void SgsSweeps::lower(double* W_) const {
  F1<double> W(W_);
  if (!parRunsParallel(n_)) {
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
  levels();
  run(lower_, [&](int c, const Terms& x, int64_t q0, int64_t q1) {
    double w = W(c);
    for (int64_t q = q0; q < q1; ++q) w -= x.val(q) * W(x.col(q));
    W(c) = w;
  });
}
