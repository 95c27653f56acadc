// The matrix utilities behind the level-1 matrices of the hierarchy (both families).
#include "setup/level1.h"

#include <cmath>
#include <type_traits>

#include "front/screen.h"
#include "kernels/fullmtx.h"

namespace amg {

// Sets the status before the silence test, so a caller running with ITERINF -99 still sees the
// failure although no line is printed. Nothing is thrown or stopped here; the callers decide
// whether to return or to go on counting.
void noRoom(const Room& room, bool rows, int64_t needed, const int& ITERINF, int& IDERROR) {
  IDERROR = kApamgAllocFailed;
  if (ITERINF == -99) return;
  // Example: 120 entries needed by component 2 in a room of 100 named AS JAS give LEVEL-1 MATRIX
  // OF COMPONENT 2: 120 ENTRIES DO NOT FIT INTO AS JAS OF 100 (IDERROR=2001).
  const std::string line = "LEVEL-1 MATRIX OF COMPONENT " + std::to_string(room.component) +
                           ": " + std::to_string(needed) +
                           (rows ? " ROW STARTS DO NOT FIT INTO " : " ENTRIES DO NOT FIT INTO ") +
                           (rows ? room.rowArray : room.entryArrays) + " OF " +
                           std::to_string(rows ? room.rows : room.entries) + " (IDERROR=2001)";
  // Components are built side by side: one line at a time.
#pragma omp critical(amg_screen)
  screenText(line);
}

namespace {

// A value of the input in the family's type: double values are clipped into float.
template <class T, class TIn>
T valueOf(TIn v) {
  if constexpr (std::is_same_v<TIn, double>)
    return AmgPrec<T>::fromDouble(v);
  else
    return v;
}

}  // namespace

// One pass over the rows of the double system, appending the wanted entries at a running position
// m and, with a pattern room, their columns at a second position mp. Each input row must hold its
// diagonal first, at A(IA(i)). The two positions drift apart because a positive coupling summed
// into the diagonal takes a place in the pattern but none in the matrix.
template <class T>
void EXTAMGMTX(const double* A_, const int* IA_, const int* JA_, T* AS_, int* JAS_, int* IAS_,
               const int* ICID_, int& COUNT, const int* IU_, const int& NK, const int& N,
               const int& KEEPPOS, const int& NSYS, const int& K, const Room& room,
               const int& ITERINF, int& IDERROR, int* IAII_, int* JAII_,
               const Room* patternRoom) {
  F1<const double> A(A_);
  F1<const int> IA(IA_), JA(JA_), ICID(ICID_), IU(IU_);
  F1<T> AS(AS_);
  F1<int> JAS(JAS_), IAS(IAS_), IAII(IAII_), JAII(JAII_);
  // With NSYS 1 the rows keep their numbers and NK, K, ICID and IU are not used.
  const bool whole = NSYS == 1;
  const bool pattern = patternRoom != nullptr;
  const int rows = whole ? N : NK;
  // The row loop writes IAS(r) without a check of its own, so a short row array has to be refused
  // before anything is written. The extra one is the closing pointer: 100 rows need room for 101.
  // COUNT keeps its old value on this return.
  if (rows + 1 > room.rows) return noRoom(room, true, rows + 1, ITERINF, IDERROR);
  // The same check for IAII, also ahead of the first write to either result.
  if (pattern && rows + 1 > patternRoom->rows)
    return noRoom(*patternRoom, true, rows + 1, ITERINF, IDERROR);
  // Positions beyond the room are counted, not written.
  int64_t m = 0, mp = 0;
  // Maps a row or column of the system to its number in the result; ICID is read for a component
  // only.
  const auto own = [&](int c) { return whole ? c : ICID(c); };
  for (int i = 1; i <= N; ++i) {
    if (!whole && IU(i) != K) continue;
    const int r = own(i);
    assert(r >= 1 && r <= rows);
    // Row r ends where r + 1 starts, so the rows must be met in the order of their new numbers:
    // ICID has to number the rows of component K 1 .. NK in increasing order of i.
    IAS(r) = static_cast<int>(m + 1);
    // The diagonal's place is taken before the couplings are seen, which keeps it first in the
    // row; its final value is stored at the end of the row.
    const int64_t d = ++m;
    if (d <= room.entries) {
      AS(d) = AmgPrec<T>::extractedDiagonal(A(IA(i)));
      JAS(d) = r;
    }
    if (pattern) {
      // The pattern row opens with the diagonal too, so both results share the same row layout.
      IAII(r) = static_cast<int>(mp + 1);
      if (++mp <= patternRoom->entries) JAII(mp) = r;
    }
    T s = 0;
    // Starts one past the diagonal. Positions are 1-based and the row ends just before IA(i + 1).
    for (int j = IA(i) + 1; j < IA(i + 1); ++j) {
      const int c = JA(j);
      // A coupling into another component is left out of the matrix, the diagonal sum and the
      // pattern alike.
      if (!whole && IU(c) != K) continue;
      const double v = A(j);
      // Written as a negated test, so a NaN, which fails both comparisons, is dropped as well.
      if (!(v < -kNegligible || v > kNegligible)) continue;
      // Has to stand before the summing branch, so that a coupling lumped into the diagonal still
      // appears in the pattern.
      if (pattern && ++mp <= patternRoom->entries) JAII(mp) = own(c);
      if (v > kNegligible && KEEPPOS == 0) {
        // Example with KEEPPOS 0: diagonal 4 and couplings -1 and 0.5 give s = 0.5, a stored
        // diagonal of 4.5 and the entry -1. The matrix row has two entries, the pattern row three.
        s += valueOf<T>(v);
      } else if (++m <= room.entries) {
        AS(m) = valueOf<T>(v);
        JAS(m) = own(c);
      }
    }
    // The positive couplings are added up on their own and the diagonal comes last; in floating
    // point another order can change the last digits.
    if (d <= room.entries) AS(d) = s + AS(d);
  }
  IAS(rows + 1) = static_cast<int>(m + 1);
  if (pattern) IAII(rows + 1) = static_cast<int>(mp + 1);
  // This is the number of entries needed, also when it exceeds the room; in that case only the
  // first room.entries positions hold data.
  COUNT = static_cast<int>(m);
  if (m > room.entries) noRoom(room, false, m, ITERINF, IDERROR);
  if (pattern && mp > patternRoom->entries) noRoom(*patternRoom, false, mp, ITERINF, IDERROR);
}

namespace {

// Full rows from an upper half through the kernels' one body, inside the room: nothing is
// written when the rows or the entries do not fit.
template <class T, class TIn>
void fullRows(const TIn* A, const int* JA, const int* IA_, const int& N, T* AF, int* JAF,
              int* IAF, int& COUNT, bool dropNegligible, const std::string& routine,
              const Room& room, const int& ITERINF, int& IDERROR) {
  // With N = 0 the row pointers are not read and the half is taken as empty; otherwise the closing
  // pointer less one is the entry count.
  F1<const int> IA(IA_);
  const int nnzh = N >= 1 ? IA(N + 1) - 1 : 0;
  // Handed to GENFULLROWS as its test of the room. Rows are tested before entries, so one call
  // reports at most one shortage. The comma expressions return false after noRoom, which has no
  // value itself.
  const auto fits = [&](int64_t rows, int64_t entries) {
    if (rows > room.rows) return noRoom(room, true, rows, ITERINF, IDERROR), false;
    if (entries > room.entries) return noRoom(room, false, entries, ITERINF, IDERROR), false;
    return true;
  };
  GENFULLROWS(A, JA, IA_, nnzh, AF, JAF, IAF, N, COUNT, dropNegligible,
              routine + " JRN JCN ICLRWP", routine + " ITMP", ITERINF, IDERROR, fits);
}

}  // namespace

// Takes the double half for both families, and the true flag asks for negligible couplings to be
// dropped. The entry count is worked out from IA in fullRows, not taken from the argument.
template <class T>
void GENFULLMTX0(const double* A, const int* JA, const int* IA, const int& /*NNZ*/, T* AF,
                 int* JAF, int* IAF, const int& N, int& COUNT, const Room& room,
                 const int& ITERINF, int& IDERROR) {
  fullRows(A, JA, IA, N, AF, JAF, IAF, COUNT, true, familyLabel<T>("GENFULLMTX0"), room, ITERINF,
           IDERROR);
}

// The input already has the type T, and the false flag keeps even negligible entries.
template <class T>
void GENFULLMTX(const T* A, const int* JA, const int* IA, const int& /*NNZ*/, T* AF, int* JAF,
                int* IAF, const int& N, int& COUNT, const Room& room, const int& ITERINF,
                int& IDERROR) {
  fullRows(A, JA, IA, N, AF, JAF, IAF, COUNT, false, familyLabel<T>("GENFULLMTX"), room, ITERINF,
           IDERROR);
}

// Compacts the matrix in one forward sweep. On entry COUNT is the number of entries in use, on
// return the number left. If the work array cannot be had, the matrix and COUNT stay as they were.
template <class T>
void CMATRIX(T* A_, int* JA_, int* IA_, const int& N, int& COUNT, const int& ITERINF,
             int& IDERROR) {
  F1<T> A(A_);
  F1<int> JA(JA_), IA(IA_);
  Alloc1<int32_t> IA0;
  if (!allocChecked(IA0, N + 1, familyLabel<T>("CMATRIX IA0"), ITERINF, IDERROR)) return;
  // IA(i) is overwritten before the couplings of row i are read, and their loop still needs the
  // old start.
  for (int i = 1; i <= N + 1; ++i) IA0(i) = IA(i);
  // The write position never passes the read position: every entry is read before it is
  // overwritten.
  int m = 0;
  for (int i = 1; i <= N; ++i) {
    // The diagonal is read before its place can be overwritten. Couplings are then added to it one
    // at a time in stored order, unlike EXTAMGMTX, which sums them first.
    T d = A(IA0(i));
    IA(i) = m + 1;
    const int diag = ++m;
    JA(diag) = i;
    for (int j = IA0(i) + 1; j < IA0(i + 1); ++j) {
      const T g = A(j);
      if (g > AmgPrec<T>::kLumpAbove) {
        d = d + g;
      } else {
        ++m;
        A(m) = g;
        JA(m) = JA(j);
      }
    }
    A(diag) = d;
  }
  IA(N + 1) = m + 1;
  // Example: rows (4, -1, 0.5) and (3) with COUNT 4 become (4.5, -1) and (3). Row 2 now starts at
  // 3 instead of 4, position 4 is zeroed and COUNT becomes 3.
  for (int p = m + 1; p <= COUNT; ++p) {
    A(p) = 0;
    JA(p) = 0;
  }
  COUNT = m;
}

#define AMG_LEVEL1_INSTANCES(T)                                                               \
  template void EXTAMGMTX<T>(const double*, const int*, const int*, T*, int*, int*,            \
                             const int*, int&, const int*, const int&, const int&, const int&, \
                             const int&, const int&, const Room&, const int&, int&, int*, int*, \
                             const Room*);                                                     \
  template void GENFULLMTX0<T>(const double*, const int*, const int*, const int&, T*, int*,    \
                               int*, const int&, int&, const Room&, const int&, int&);         \
  template void GENFULLMTX<T>(const T*, const int*, const int*, const int&, T*, int*, int*,    \
                              const int&, int&, const Room&, const int&, int&);                \
  template void CMATRIX<T>(T*, int*, int*, const int&, int&, const int&, int&);
// The template bodies are in this source file, so the two value types used elsewhere have to be
// instantiated here.
AMG_LEVEL1_INSTANCES(float)
AMG_LEVEL1_INSTANCES(double)
#undef AMG_LEVEL1_INSTANCES

// ---- the named routines of both families ----

namespace {

// LENA bounds the values and the columns together, because both are written at the same position.
Room outputRoom(const int& LENA, const int& LENR, int k, const char* values, const char* rows) {
  Room r;
  r.entries = LENA;
  r.rows = LENR;
  r.component = k;
  r.entryArrays = values;
  r.rowArray = rows;
  return r;
}

}  // namespace

// The pattern arguments keep their null defaults, so no pattern is built. K serves as the
// component in the message even when NSYS is 1.
void SEXTAMGMTX(const double* A, const int* IA, const int* JA, float* AS, int* JAS, int* IAS,
                const int* ICID, int& COUNT, const int* IU, const int& NK, const int& N,
                const int& KEEPPOS, const int& NSYS, const int& K, const int& LENA,
                const int& LENR, const int& ITERINF, int& IDERROR) {
  EXTAMGMTX<float>(A, IA, JA, AS, JAS, IAS, ICID, COUNT, IU, NK, N, KEEPPOS, NSYS, K,
                   outputRoom(LENA, LENR, K, "AS JAS", "IAS"), ITERINF, IDERROR);
}

void DEXTAMGMTX(const double* A, const int* IA, const int* JA, double* AS, int* JAS, int* IAS,
                const int* ICID, int& COUNT, const int* IU, const int& NK, const int& N,
                const int& KEEPPOS, const int& NSYS, const int& K, const int& LENA,
                const int& LENR, const int& ITERINF, int& IDERROR) {
  EXTAMGMTX<double>(A, IA, JA, AS, JAS, IAS, ICID, COUNT, IU, NK, N, KEEPPOS, NSYS, K,
                    outputRoom(LENA, LENR, K, "AS JAS", "IAS"), ITERINF, IDERROR);
}

void DEXTAMGMTX2(const double* A, const int* IA, const int* JA, double* AS, int* JAS, int* IAS,
                 const int* ICID, int& COUNT, const int* IU, const int& NK, const int& N,
                 const int& KEEPPOS, const int& NSYS, const int& K, int* IAII, int* JAII,
                 const int& LENA, const int& LENR, const int& LENIAII, const int& LENJAII,
                 const int& ITERINF, int& IDERROR) {
  // The columns JAII are the entries of this room and IAII its rows, so LENJAII goes first.
  const Room pattern = outputRoom(LENJAII, LENIAII, K, "JAII", "IAII");
  EXTAMGMTX<double>(A, IA, JA, AS, JAS, IAS, ICID, COUNT, IU, NK, N, KEEPPOS, NSYS, K,
                    outputRoom(LENA, LENR, K, "AS JAS", "IAS"), ITERINF, IDERROR, IAII, JAII,
                    &pattern);
}

void SCMATRIX(float* A, int* JA, int* IA, const int& N, int& COUNT, const int& ITERINF,
              int& IDERROR) {
  CMATRIX<float>(A, JA, IA, N, COUNT, ITERINF, IDERROR);
}

void DCMATRIX(double* A, int* JA, int* IA, const int& N, int& COUNT, const int& ITERINF,
              int& IDERROR) {
  CMATRIX<double>(A, JA, IA, N, COUNT, ITERINF, IDERROR);
}

}  // namespace amg
