// The strong couplings of a level: the row sort and the transposed counts (both families).
#include "setup/strength.h"

#include <omp.h>

#include <algorithm>
#include <string>
#include <utility>

namespace amg {

namespace {

// IBKS(1..NB+1) of the blocks, through the allocation check.
bool blockStarts(Alloc1<int32_t>& IBKS, const BlockSplit& b, const std::string& label,
                 const int& ITERINF, int& IDERROR) {
  if (!allocChecked(IBKS, b.nb + 1, label, ITERINF, IDERROR)) return false;
  for (int64_t m = 1; m <= b.nb; ++m) IBKS(m) = static_cast<int32_t>(b.lo(m));
  // The extra entry closes the last block, so block m is always IBKS(m) .. IBKS(m+1)-1 without a
  // special case. Two blocks of rows 1 .. 10 starting at 1 and 6 give IBKS = 1, 6, 11.
  IBKS(b.nb + 1) = static_cast<int32_t>(b.last + 1);
  return true;
}

// Value and column move together; swapping only one would attach a coupling to the wrong equation.
template <class V>
void exchange(Shifted<V> A, Shifted<int> JA, int p, int q) {
  std::swap(A(p), A(q));
  std::swap(JA(p), JA(q));
}

// One row (d its diagonal, e its last position).
template <class V, class H, class E>
void sortRow(const E& estr, Shifted<V> A, Shifted<int> JA, int d, int e, bool onlyFirst) {
  // The negated test also catches a NaN diagonal. Such a row, or one with no couplings, keeps its
  // order and its JA(d). If that is still the column i of a diagonal-first row, it is not above d,
  // so countStrong finds no strong couplings there.
  if (!(A(d) >= 0) || d + 1 > e) return;
  // Smallest (the first of equal ones) and largest value, held in H.
  H mn = static_cast<H>(A(d + 1)), mx = mn;
  int pmin = d + 1;
  for (int p = d + 2; p <= e; ++p) {
    if (A(p) < mn) {
      mn = static_cast<H>(A(p));
      pmin = p;
    }
    if (A(p) > mx) mx = static_cast<H>(A(p));
  }
  // Without a negative coupling nothing is strong, and the row stays as it was.
  if (!(mn < 0)) return;
  if (pmin != d + 1) exchange(A, JA, d + 1, pmin);
  if (onlyFirst) {
    // JA(d) stops being a column number and becomes the last position of the strong couplings.
    // Here that is the single most negative one, whatever the threshold.
    JA(d) = d + 1;
    return;
  }
  // Both factors decide the sign: mn = -4 and ESTR = 0.25 give t = -1, so couplings of -1 or below
  // count as strong.
  const H t = mn * static_cast<H>(estr);
  // When even the largest coupling passes, the whole row is strong and no exchange is needed.
  if (mx <= t) {
    JA(d) = e;
    return;
  }
  // Partition d+1..e: the couplings <= t first. The most negative one stays at d+1 (it is
  // <= t for 0 < ESTR <= 1; the scan from the right never passes it whatever the factor).
  int i1 = d + 1, j1 = e;
  // Invariant: positions d+1 .. i1 are strong and those behind j1 are weak. With t = -1, the
  // couplings -4, 0.5, -0.5, -2 become -4, -2, -0.5, 0.5 after one exchange; j1 then falls back to
  // d+2, which is stored as the end.
  for (;;) {
    while (j1 > d + 1 && A(j1) > t) --j1;
    if (j1 <= i1 + 1) break;
    int p = i1 + 1;
    while (p < j1 && !(A(p) > t)) ++p;
    // No weak coupling is left before j1, and j1 itself stopped on a strong one, so it already
    // marks the end.
    if (p >= j1) break;
    exchange(A, JA, p, j1);
    i1 = p;
  }
  JA(d) = j1;
}

}  // namespace

// Each row is sorted within its own positions, so blocks share no written entries and the result
// does not depend on the thread count. An empty range returns with IDERROR untouched, and a failed
// allocation returns before any row is changed. Rows must have their diagonal first.
template <class V, class H, class E>
void sortStrong(const E& ESTR, Shifted<V> A, Shifted<const int> IA, Shifted<int> JA,
                const int& first, const int& last, const int& threads, bool onlyFirst,
                const char* label, const int& ITERINF, int& IDERROR) {
  const BlockSplit b = splitRange(first, last, std::max(threads, 1));
  if (b.nb == 0) return;
  Alloc1<int32_t> IBKS;
  if (!blockStarts(IBKS, b, label, ITERINF, IDERROR)) return;
  const int32_t* starts = IBKS.data();
#pragma omp parallel for num_threads(teamFor(b.nb)) schedule(static, 1)
  for (int m = 1; m <= b.nb; ++m)
    for (int i = starts[m - 1]; i < starts[m]; ++i)
      sortRow<V, H, E>(ESTR, A, JA, IA(i), IA(i + 1) - 1, onlyFirst);
  IBKS.release();
}

template void sortStrong<double, double, double>(const double&, Shifted<double>,
                                                 Shifted<const int>, Shifted<int>, const int&,
                                                 const int&, const int&, bool, const char*,
                                                 const int&, int&);
template void sortStrong<float, float, float>(const float&, Shifted<float>, Shifted<const int>,
                                              Shifted<int>, const int&, const int&, const int&,
                                              bool, const char*, const int&, int&);
// Here the matrix stays in double while minimum, maximum and threshold are held in float, so the
// threshold is rounded to single precision before the couplings are compared with it.
template void sortStrong<double, float, float>(const float&, Shifted<double>,
                                               Shifted<const int>, Shifted<int>, const int&,
                                               const int&, const int&, bool, const char*,
                                               const int&, int&);

// Counts how many rows couple strongly to each column, then turns the counts into starts for the
// transposed lists. It must follow sortStrong, because JA(IA(i)) is read as a position. Strong
// columns have to lie in first .. last, the range that R and the block counts cover.
void countStrong(Shifted<const int> IA, Shifted<const int> JA, int* IWF_, Shifted<int> R, int& S,
                 int& M, const int& o, const int& first, const int& last, const int& threads,
                 const char* name, const int& ITERINF, int& IDERROR) {
  F1<int> IWF(IWF_);
  // The strong couplings of row i are the columns at IA(i)+1 .. JA(IA(i)).
  const auto forStrong = [&](int i, auto&& f) {
    const int d = IA(i);
    for (int p = d + 1; p <= JA(d); ++p) f(JA(p));
  };
  // One thread counts straight into R and needs no work arrays. A thread count below 1 takes the
  // other path, where it is raised to 1.
  if (threads == 1) {
    for (int j = first; j <= last; ++j) R(j) = 0;
    for (int i = first; i <= last; ++i) forStrong(i, [&](int j) { ++R(j); });
  } else {
    const BlockSplit b = splitRange(first, last, std::max(threads, 1));
    const int64_t n = last - first + 1;
    Alloc1<int32_t> IBKS, INUTMP;
    const std::string label(name);
    if (!blockStarts(IBKS, b, label + " IBKS", ITERINF, IDERROR)) return;
    // n × NB counts, column by column (zeroed by the allocation).
    if (!allocChecked(INUTMP, n * b.nb, label + " INUTMP", ITERINF, IDERROR)) {
      IBKS.release();
      return;
    }
    const int32_t* starts = IBKS.data();
    int32_t* counts = INUTMP.data();
#pragma omp parallel num_threads(teamFor(b.nb))
    {
#pragma omp for schedule(static, 1)
      for (int m = 1; m <= b.nb; ++m) {
        // Every block counts into its own stretch of n entries, so two threads can meet the same
        // column j without a lock.
        int32_t* column = counts + (m - 1) * n;
        for (int i = starts[m - 1]; i < starts[m]; ++i)
          forStrong(i, [&](int j) { ++column[j - first]; });
      }
#pragma omp for schedule(static, 1)
      // The first loop's implied barrier guarantees complete counts before they are summed here; a
      // nowait there would break this. The row blocks serve again as column blocks, since both run
      // over first .. last.
      for (int m = 1; m <= b.nb; ++m)
        for (int j = starts[m - 1]; j < starts[m]; ++j) {
          int32_t sum = 0;
          for (int64_t k = 0; k < b.nb; ++k) sum += counts[k * n + (j - first)];
          R(j) = sum;
        }
    }
    INUTMP.release();
    IBKS.release();
  }
  // Starts on the calling thread.
  IWF(first + o) = 1;
  int s = 1;
  M = 0;
  for (int j = first; j <= last; ++j) {
    const int count = R(j);
    // The count is saved first because R(j) is overwritten with the start of column j, ready to
    // serve as a fill position.
    R(j) = s;
    M = std::max(M, count);
    s += count;
    IWF(j + o + 1) = s;
  }
  S = IWF(last + o + 1) - 1;
}

// ---- the named routines of both families ----

void DRWSRTSNC01(const double* ESTR, double* A, const int* IA, int* JA, const int& I0,
                 const int& I1, const int& NTHREAD, const int& ITERINF, int& IDERROR,
                 const int* IOPT) {
  // IOPT[1] is the second option, counted from 0 here. The short form needs ESTR strictly above
  // 0.95; a null IOPT selects the full partition.
  const bool onlyFirst = IOPT != nullptr && IOPT[1] == 1 && ESTR[0] > 0.95;
  sortStrong<double, double, double>(ESTR[0], Shifted<double>(A), Shifted<const int>(IA),
                                     Shifted<int>(JA), I0, I1, NTHREAD, onlyFirst,
                                     "DRWSRTSNC01 IBKS", ITERINF, IDERROR);
}

void SRWSRTSNC01(const float* ESTR, float* A, const int* IA, int* JA, const int& FIRST,
                 const int& LAST, const int& NTHREAD, const int& ITERINF, int& IDERROR) {
  sortStrong<float, float, float>(ESTR[0], Shifted<float>(A), Shifted<const int>(IA),
                                  Shifted<int>(JA), FIRST, LAST, NTHREAD, false,
                                  "SRWSRTSNC01 IBKS", ITERINF, IDERROR);
}

void SRWSRTSNC01D(const float* ESTR, double* A, const int* IA, int* JA, const int& FIRST,
                  const int& LAST, const int& NTHREAD, const int& ITERINF, int& IDERROR) {
  sortStrong<double, float, float>(ESTR[0], Shifted<double>(A), Shifted<const int>(IA),
                                   Shifted<int>(JA), FIRST, LAST, NTHREAD, false,
                                   "SRWSRTSNC01 IBKS", ITERINF, IDERROR);
}

void SRWSRTSNC01C(const float* ESTR, float* A, const int* IA, int* JA, const int& FIRST,
                  const int& LAST, const int& NROW1, const int& /*NROWLIM*/, const int& NNZ1,
                  const int& /*NPOS*/, const int& NTHREAD, const int& ITERINF, int& IDERROR) {
  // A and JA are shifted by NNZ1 and IA by NROW1, so the sort keeps using the numbering that
  // includes level 1 while the arrays start behind it.
  sortStrong<float, float, float>(ESTR[0], Shifted<float>(A, NNZ1), Shifted<const int>(IA, NROW1),
                                  Shifted<int>(JA, NNZ1), FIRST, LAST, NTHREAD, false,
                                  "SRWSRTSNC01 IBKS", ITERINF, IDERROR);
}

void DNWKJSTRT(const int* IA, const int* JA, int* IWF, int* X, int& NS, int& NX, const int& O,
               const int& I0, const int& I1, const int& NTHREAD, const int& ITERINF,
               int& IDERROR) {
  countStrong(Shifted<const int>(IA), Shifted<const int>(JA), IWF, Shifted<int>(X), NS, NX, O,
              I0, I1, NTHREAD, "DNWKJSTRT", ITERINF, IDERROR);
}

void SNWKJSTRT(const int* IA, const int* JA, int* IWF, int* R, int& S, int& M, const int& O,
               const int& FIRST, const int& LAST, const int& NTHREAD, const int& ITERINF,
               int& IDERROR) {
  countStrong(Shifted<const int>(IA), Shifted<const int>(JA), IWF, Shifted<int>(R), S, M, O,
              FIRST, LAST, NTHREAD, "SNWKJSTRT", ITERINF, IDERROR);
}

void SNWKJSTRT01D(const int* IA, const int* JA, int* IWF, int* R, int& S, int& M, const int& O,
                  const int& FIRST, const int& LAST, const int& NTHREAD, const int& ITERINF,
                  int& IDERROR) {
  countStrong(Shifted<const int>(IA), Shifted<const int>(JA), IWF, Shifted<int>(R), S, M, O,
              FIRST, LAST, NTHREAD, "SNWKJSTRT", ITERINF, IDERROR);
}

void SNWKJSTRT01C(const int* IA, const int* JA, int* IWF, int* R, int& S, int& M, const int& O,
                  const int& FIRST, const int& LAST, const int& R0, const int& R1,
                  const int& P0, const int& P1, const int& NTHREAD, const int& ITERINF,
                  int& IDERROR) {
  // Only IA and JA are shifted, by R0 and P0; IWF and R are indexed as in the other forms.
  countStrong(Shifted<const int>(IA, R0, R1 - R0), Shifted<const int>(JA, P0, P1 - P0), IWF,
              Shifted<int>(R), S, M, O, FIRST, LAST, NTHREAD, "SNWKJSTRT", ITERINF, IDERROR);
}

}  // namespace amg
