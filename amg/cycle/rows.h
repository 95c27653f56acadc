// The row arithmetic of the solution phase, one rule for every cycle of both families: a
// residual or a Gauss-Seidel row update is the running subtraction from the right-hand side in
// position order, t = f, t = t - a(e) u(col(e)) for e ascending, all in the value type T (no
// fused multiply-add). A row whose entries are split in two pieces (a boundary row with its
// block row) subtracts the first piece as a sum from zero, then the second running, as the
// boundary rows of the partition-parallel smoothers do.
#pragma once

#include <cstdint>

#include "cycle/rowops.h"
#include "unitio/fview.h"

namespace amg {

// f - sum of A(e) U(JA(e)) over e = FIRST .. LAST, as a running subtraction.
template <class T>
inline T subtractRow(T f, const F1<const T>& A, const F1<const int>& JA, const F1<T>& U, int first,
                     int last) {
  return rowSubtract(f, A, JA, U, first, last);
}

// The residual of row g: RHS(g) minus the whole row, the diagonal included.
template <class T>
inline T rowResidual(int g, const F1<const T>& A, const F1<const int>& IA, const F1<const int>& JA,
                     const F1<T>& U, const F1<const T>& RHS) {
  return subtractRow(RHS(g), A, JA, U, IA(g), IA(g + 1) - 1);
}

// Gauss-Seidel update of row i over the entries IA(i) + 1 .. LAST (IA(i + 1) - 1 for the full
// row, LEND(i) for the lower part), divided once by the diagonal.
template <class T>
inline void relaxRow(int i, int last, const F1<const T>& A, const F1<const int>& IA,
                     const F1<const int>& JA, const F1<T>& U, const F1<const T>& RHS) {
  U(i) = subtractRow(RHS(i), A, JA, U, IA(i) + 1, last) / A(IA(i));
}

}  // namespace amg
