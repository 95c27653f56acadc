// Full compressed rows from an upper half.
#include "kernels/fullmtx.h"

#include <algorithm>
#include <atomic>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <type_traits>
#include <utility>
#include <vector>

#include "front/alloc.h"

namespace amg {

namespace {

// Off-diagonal entries of magnitude at most this are dropped by the "0" forms.
constexpr double kTiny = 1e-38;
// Rows from which the passes run on the team; groups longer than this are sorted as pairs.
constexpr int kTeamRows = 4096;
constexpr int kShortGroup = 64;

// A value of the input in the output's type: double into float is clipped to the float range
// (a plain conversion would make values beyond FLT_MAX infinite).
template <class TOut, class TIn>
TOut outValue(TIn v) {
  if constexpr (std::is_same_v<TIn, double> && std::is_same_v<TOut, float>) {
    if (v > static_cast<double>(FLT_MAX)) return FLT_MAX;
    if (v < -static_cast<double>(FLT_MAX)) return -FLT_MAX;
  }
  return static_cast<TOut>(v);
}

}  // namespace

// Values when A is given (AF then too), the pattern alone otherwise. Work arrays: ICLRWP (start
// of each row's mirrored group), JRN (the mirrored entries' rows), JCN (their positions in the
// half, with values only), ITMP (per-row counters). The passes run on the team above a few
// thousand rows: the counts and the group slots are taken atomically, each group is then put in
// the order of its rows (a row stores a column once), and every row is assembled by one thread
// at its place, so the result is that of one thread.
template <class TIn, class TOut>
void GENFULLROWS(const TIn* A_, const int* JA_, const int* IA_, const int& NNZH, TOut* AF_,
                 int* JAF_, int* IAF_, const int& N, int& NNZF, bool dropTiny,
                 std::string_view lists, std::string_view counts, const int& ITERINF,
                 int& IDERROR, const std::function<bool(int64_t rows, int64_t entries)>& fits) {
  const bool values = A_ != nullptr;
  F1<const TIn> A(A_);
  F1<const int> JA(JA_), IA(IA_);
  F1<TOut> AF(AF_);
  F1<int> JAF(JAF_), IAF(IAF_);
  const int64_t m = NNZH > N ? NNZH - N : 0;

  Alloc1<int32_t> ICLRWP, JRN, JCN, ITMP;
  if (!allocChecked(ICLRWP, int64_t{N} + 1, lists, ITERINF, IDERROR)) return;
  if (!allocChecked(JRN, m, lists, ITERINF, IDERROR)) return;
  if (values && !allocChecked(JCN, m, lists, ITERINF, IDERROR)) return;
  if (!allocChecked(ITMP, N, counts, ITERINF, IDERROR)) return;
  const bool team = N >= kTeamRows;

  auto kept = [&](int p) { return !values || !dropTiny || std::fabs(double(A(p))) > kTiny; };
  auto slot = [&](int c) {
    return std::atomic_ref<int32_t>(ITMP(c)).fetch_add(1, std::memory_order_relaxed);
  };
  int64_t lower = 0;
#pragma omp parallel for schedule(static) reduction(+ : lower) if (team)
  for (int i = 1; i <= N; ++i)
    for (int p = IA(i) + 1; p <= IA(i + 1) - 1; ++p)
      if (kept(p)) {
        slot(JA(p));
        ++lower;
      }
  if (fits && !fits(int64_t{N} + 1, N + 2 * lower)) return;
  ICLRWP(1) = 1;
  for (int c = 1; c <= N; ++c) ICLRWP(c + 1) = ICLRWP(c) + ITMP(c);
  ITMP.fill(0);
  // The mirrored groups filled; IAF(i + 1) counts row i's own kept entries meanwhile.
#pragma omp parallel for schedule(static) if (team)
  for (int i = 1; i <= N; ++i) {
    int own = 0;
    for (int p = IA(i) + 1; p <= IA(i + 1) - 1; ++p) {
      if (!kept(p)) continue;
      ++own;
      const int c = JA(p);
      const int s = ICLRWP(c) + slot(c);
      JRN(s) = i;
      if (values) JCN(s) = p;
    }
    IAF(i + 1) = own;
  }
  ITMP.release();
  // Each group by its rows: on the team the rows arrive in any order (one thread fills them in
  // order). A short group is sorted in place, a long one through pairs.
  if (team) {
#pragma omp parallel
    {
      std::vector<std::pair<int, int>> pairs;
#pragma omp for schedule(dynamic, 256)
      for (int c = 1; c <= N; ++c) {
        const int s0 = ICLRWP(c), s1 = ICLRWP(c + 1) - 1;
        if (s1 - s0 + 1 > kShortGroup) {
          pairs.clear();
          for (int s = s0; s <= s1; ++s) pairs.emplace_back(JRN(s), values ? JCN(s) : 0);
          std::sort(pairs.begin(), pairs.end());
          for (int s = s0; s <= s1; ++s) {
            JRN(s) = pairs[size_t(s - s0)].first;
            if (values) JCN(s) = pairs[size_t(s - s0)].second;
          }
          continue;
        }
        for (int s = s0 + 1; s <= s1; ++s) {
          const int r = JRN(s), q = values ? JCN(s) : 0;
          int t = s;
          for (; t > s0 && JRN(t - 1) > r; --t) {
            JRN(t) = JRN(t - 1);
            if (values) JCN(t) = JCN(t - 1);
          }
          JRN(t) = r;
          if (values) JCN(t) = q;
        }
      }
    }
  }

  // Row starts, then the rows at their places.
  IAF(1) = 1;
  for (int i = 1; i <= N; ++i) IAF(i + 1) += IAF(i) + 1 + (ICLRWP(i + 1) - ICLRWP(i));
#pragma omp parallel for schedule(static) if (team)
  for (int i = 1; i <= N; ++i) {
    int q = IAF(i) - 1;
    JAF(++q) = JA(IA(i));
    if (values) AF(q) = outValue<TOut>(A(IA(i)));
    for (int s = ICLRWP(i); s <= ICLRWP(i + 1) - 1; ++s) {
      JAF(++q) = JRN(s);
      if (values) AF(q) = outValue<TOut>(A(JCN(s)));
    }
    for (int p = IA(i) + 1; p <= IA(i + 1) - 1; ++p) {
      if (!kept(p)) continue;
      JAF(++q) = JA(p);
      if (values) AF(q) = outValue<TOut>(A(p));
    }
  }
  NNZF = IAF(N + 1) - 1;
}

template void GENFULLROWS<double, double>(const double*, const int*, const int*, const int&,
                                          double*, int*, int*, const int&, int&, bool,
                                          std::string_view, std::string_view, const int&, int&,
                                          const std::function<bool(int64_t, int64_t)>&);
template void GENFULLROWS<float, float>(const float*, const int*, const int*, const int&, float*,
                                        int*, int*, const int&, int&, bool, std::string_view,
                                        std::string_view, const int&, int&,
                                        const std::function<bool(int64_t, int64_t)>&);
template void GENFULLROWS<double, float>(const double*, const int*, const int*, const int&,
                                         float*, int*, int*, const int&, int&, bool,
                                         std::string_view, std::string_view, const int&, int&,
                                         const std::function<bool(int64_t, int64_t)>&);

void DGENFULLMTX(const double* A, const int* JA, const int* IA, const int& NNZH, double* AF,
                 int* JAF, int* IAF, const int& N, int& NNZF, const int& ITERINF, int& IDERROR) {
  GENFULLROWS(A, JA, IA, NNZH, AF, JAF, IAF, N, NNZF, false, "DGENFULLMTX JRN JCN ICLRWP",
          "DGENFULLMTX ITMP", ITERINF, IDERROR);
}

void DGENFULLMTX0(const double* A, const int* JA, const int* IA, const int& NNZH, double* AF,
                  int* JAF, int* IAF, const int& N, int& NNZF, const int& ITERINF, int& IDERROR) {
  GENFULLROWS(A, JA, IA, NNZH, AF, JAF, IAF, N, NNZF, true, "DGENFULLMTX0 JRN JCN ICLRWP",
          "DGENFULLMTX0 ITMP", ITERINF, IDERROR);
}

void SGENFULLMTX(const float* A, const int* JA, const int* IA, const int& NNZH, float* AF,
                 int* JAF, int* IAF, const int& N, int& NNZF, const int& ITERINF, int& IDERROR) {
  GENFULLROWS(A, JA, IA, NNZH, AF, JAF, IAF, N, NNZF, false, "SGENFULLMTX JRN JCN ICLRWP",
          "SGENFULLMTX ITMP", ITERINF, IDERROR);
}

void SGENFULLMTX0(const double* A, const int* JA, const int* IA, const int& NNZH, float* AF,
                  int* JAF, int* IAF, const int& N, int& NNZF, const int& ITERINF, int& IDERROR) {
  GENFULLROWS(A, JA, IA, NNZH, AF, JAF, IAF, N, NNZF, true, "SGENFULLMTX0 JRN JCN ICLRWP",
          "SGENFULLMTX0 ITMP", ITERINF, IDERROR);
}

void fullPattern(const int* JA, const int* IA, const int& NNZ, int* JAF, int* IAF, const int& N,
                 const FullPatternLabels& LABELS, const int& ITERINF, int& IDERROR) {
  int nnzf = 0;
  GENFULLROWS<double, double>(nullptr, JA, IA, NNZ, nullptr, JAF, IAF, N, nnzf, false, LABELS.lists,
                          LABELS.counts, ITERINF, IDERROR);
}

}  // namespace amg
