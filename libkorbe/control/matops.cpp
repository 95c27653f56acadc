// Small-matrix routines.
#include "control/matops.h"

#include <cmath>
#include <utility>

#include "control/blocks.h"
#include "control/errmsg.h"
#include "control/msgstop.h"
#include "unitio/fio.h"
#include "unitio/fview.h"

// P is cleared and then accumulated while A and B are still being read, so it must not overlap
// them. M of zero or less gives a zero P.
void MATPRD(const double* A_, const double* B_, double* P_, const int& L, const int& M,
            const int& N) {
  const int l = L, m = M, n = N;
  if (l <= 0 || n <= 0) return;
  F2<const double> A(A_, l), B(B_, m > 0 ? m : 1);
  F2<double> P(P_, l);
  // Column by column; every P(i, j) receives its terms in increasing k.
  for (int j = 1; j <= n; ++j) {
    for (int i = 1; i <= l; ++i) P(i, j) = 0.0;
    for (int k = 1; k <= m; ++k) {
      const double b = B(k, j);
      for (int i = 1; i <= l; ++i) P(i, j) += A(i, k) * b;
    }
  }
}

void BTDB(const double* B_, const double* DB_, double* S_, const int& NR, const int& NC) {
  const int nr = NR, nc = NC;
  if (nr <= 0 || nc <= 0) return;
  F2<const double> B(B_, nr), DB(DB_, nr);
  F1<double> S(S_);
  int pos = 0;
  for (int i = 1; i <= nc; ++i) {
    for (int j = i; j <= nc; ++j) {
      // Adds to what S already holds, so the caller clears S before the first contribution. Just
      // the upper triangle is formed, row by row: for NC = 3 the positions 1 to 6 are (1,1),
      // (1,2), (1,3), (2,2), (2,3), (3,3).
      double s = S(++pos);
      for (int k = 1; k <= nr; ++k) s += B(k, i) * DB(k, j);
      S(pos) = s;
    }
  }
}

void MTRANS(double* A_, double* B_, const int& M, const int& N, const int& MODE) {
  const int m = M, n = N;
  if (m <= 0 || n <= 0) return;
  F2<double> A(A_, m);
  // This mode needs B separate from A, because elements are written while others are still to be
  // read.
  if (MODE == 1) {
    F2<double> B(B_, n);
    for (int j = 1; j <= n; ++j)
      for (int i = 1; i <= m; ++i) B(j, i) = A(i, j);
    return;
  }
  // In place, for a square matrix of order M; N is merely checked to be positive. Taking i < j
  // swaps each pair once, as a second swap would undo the first.
  for (int j = 2; j <= m; ++j)
    for (int i = 1; i < j; ++i) std::swap(A(i, j), A(j, i));
}

void INV3X3(const double* A_, double* AINV_) {
  F2<const double> A(A_, 3);
  // Cofactors C(i, j) of A(i, j); the first column gives the determinant.
  const double c11 = A(2, 2) * A(3, 3) - A(3, 2) * A(2, 3);
  const double c21 = A(3, 2) * A(1, 3) - A(3, 3) * A(1, 2);
  const double c31 = A(2, 3) * A(1, 2) - A(2, 2) * A(1, 3);
  const double det = A(1, 1) * c11 + A(2, 1) * c21 + A(3, 1) * c31;
  // On a zero determinant AINV is not written, so it keeps its former contents if ERRMSG returns.
  if (std::fabs(det) <= 0.0) {
    const int code = 60, none = 0, units = 3;
    const double unused = 0.0;
    ERRMSG(code, none, none, unused, unused, "3*3 INVERSE", units);
    return;
  }
  const double c12 = A(2, 3) * A(3, 1) - A(2, 1) * A(3, 3);
  const double c22 = A(1, 1) * A(3, 3) - A(1, 3) * A(3, 1);
  const double c32 = A(1, 3) * A(2, 1) - A(1, 1) * A(2, 3);
  const double c13 = A(2, 1) * A(3, 2) - A(2, 2) * A(3, 1);
  const double c23 = A(1, 2) * A(3, 1) - A(1, 1) * A(3, 2);
  const double c33 = A(1, 1) * A(2, 2) - A(1, 2) * A(2, 1);
  const double r = 1.0 / det;
  F2<double> X(AINV_, 3);
  X(1, 1) = c11 * r;
  // The inverse is the transposed cofactor matrix over the determinant, hence c12 in row 2, column
  // 1. All cofactors are complete before the first store, so AINV may be A.
  X(2, 1) = c12 * r;
  X(3, 1) = c13 * r;
  X(1, 2) = c21 * r;
  X(2, 2) = c22 * r;
  X(3, 2) = c23 * r;
  X(1, 3) = c31 * r;
  X(2, 3) = c32 * r;
  X(3, 3) = c33 * r;
}

void INVERT(const double* A_, double* B_) {
  F2<const double> A(A_, 6);
  double w_[6 * 12];
  F2<double> W(w_, 6, 12);
  for (int j = 1; j <= 6; ++j) {
    for (int i = 1; i <= 6; ++i) {
      W(i, j) = A(i, j);
      W(i, 6 + j) = i == j ? 1.0 : 0.0;
    }
  }
  // Forward elimination in row order, without exchanges.
  for (int i = 1; i <= 6; ++i) {
    const double pivot = W(i, i);
    // Written as a negated comparison so that a NaN pivot stops the run as well. Rows are not
    // exchanged, so each pivot must reach 1e-30 in magnitude where it stands.
    if (!(std::fabs(pivot) >= 1e-30) || !std::isfinite(pivot)) {
      unitio::WRITE(engineState().STDUNI.SCRUNI, "(' ** SINGULARITY IN ROW ',I5,'** in INVERT')",
                    i);
      STPRUN("STOP");
    }
    // Starts right of the diagonal: the scaled diagonal is taken as 1 and never read again, so
    // W(i, i) keeps the pivot.
    for (int j = i + 1; j <= 12; ++j) W(i, j) = W(i, j) / pivot;
    for (int k = i + 1; k <= 6; ++k) {
      const double f = W(k, i);
      for (int j = i + 1; j <= 12; ++j) W(k, j) = W(k, j) - f * W(i, j);
    }
  }
  // Back substitution on the right half.
  F2<double> B(B_, 6);
  for (int j = 1; j <= 6; ++j) {
    // Elimination has already divided the last row by its pivot, so its right half is the answer.
    // Rows 5 to 1 then subtract the rows of B already found; for i = 5 that is the single term
    // W(5, 6) B(6, j).
    B(6, j) = W(6, 6 + j);
    for (int i = 5; i >= 1; --i) {
      double s = W(i, i + 1) * B(i + 1, j);
      for (int k = i + 2; k <= 6; ++k) s += W(i, k) * B(k, j);
      B(i, j) = W(i, 6 + j) - s;
    }
  }
}

// MODE 4 reverses the roles, reading P and writing A, and is the one mode that applies F. Modes 2
// and 3 form the same product as MATPRD but skip zero factors; other values call MATPRD itself.
void MATMLT(double* A_, const double* B_, double* P_, const int& L, const int& M, const int& N,
            const double& F, const int& MODE) {
  const int l = L, m = M, n = N;
  if (MODE == 4) {
    // The upper triangle of F B^T P, row by row, into A.
    if (l <= 0) return;
    F1<double> A(A_);
    F2<const double> B(B_, m > 0 ? m : 1), P(P_, l);
    int next = 0;
    for (int k = 1; k <= m; ++k)
      for (int c = k; c <= n; ++c) {
        double s = 0.0;
        for (int i = 1; i <= l; ++i) s += B(i, k) * P(i, c);
        // Assigned rather than added, so unlike in BTDB the target needs no clearing.
        A(++next) = F * s;
      }
    return;
  }
  if (MODE != 2 && MODE != 3) {
    MATPRD(A_, B_, P_, L, M, N);
    return;
  }
  if (l <= 0 || n <= 0) return;
  F2<const double> A(A_, l), B(B_, m > 0 ? m : 1);
  F2<double> P(P_, l);
  for (int j = 1; j <= n; ++j)
    for (int i = 1; i <= l; ++i) P(i, j) = 0.0;
  if (MODE == 2) {
    // Zero entries of A skipped.
    for (int k = 1; k <= m; ++k)
      for (int i = 1; i <= l; ++i) {
        const double a = A(i, k);
        // Saves a whole pass over row k of B, which pays when A is sparse.
        if (a == 0.0) continue;
        for (int j = 1; j <= n; ++j) P(i, j) += B(k, j) * a;
      }
  } else {
    // Zero entries of B skipped.
    for (int j = 1; j <= n; ++j)
      for (int k = 1; k <= m; ++k) {
        const double b = B(k, j);
        if (b == 0.0) continue;
        for (int i = 1; i <= l; ++i) P(i, j) += A(i, k) * b;
      }
  }
}

void MVPROD(const double* A_, double* V_, const int& N) {
  constexpr int kMost = 6;
  const int n = N;
  // An order above 6 exceeds the work array, and V is then returned unchanged.
  if (n <= 0 || n > kMost) return;
  F2<const double> A(A_, n);
  F1<double> V(V_, n);
  double w_[kMost];
  F1<double> w(w_, kMost);
  for (int i = 1; i <= n; ++i) {
    double s = 0.0;
    for (int k = 1; k <= n; ++k) s += A(i, k) * V(k);
    // V is both operand and result, so the sums are held in w until the last row has read the old
    // V.
    w(i) = s;
  }
  for (int i = 1; i <= n; ++i) V(i) = w(i);
}
