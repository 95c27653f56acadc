// The skyline solver: L D L' factorisation of a symmetric matrix held in blocks of whole
// columns, reduction and back-substitution of several right-hand sides, and the product of a
// skyline or diagonal matrix with several vectors.
//
// Column n of a block whose first column is f holds its diagonal at position MAXA(n) -
// (MAXA(f) - 1) of the block and row n - m, m >= 1, m positions further on, up to its top row
// n - (MAXA(n + 1) - MAXA(n) - 1). The column views below are 1-based from the diagonal:
// col(1 + n - r) is the coefficient of row r.
#include "solution/skysol.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "control/blocks.h"
#include "control/errmsg.h"
#include "control/randio.h"
#include "control/runhead.h"
#include "control/vecops.h"
#include "control/workarr.h"
#include "unitio/fview.h"

namespace {

// Pivots from this size on belong to penalty-held equations: they take no part in the
// determinant.
constexpr double kPenaltyPivot = 1.0e48;
// The smallest pivot tolerance when small pivots are replaced.
constexpr double kTinyStol = 1.0e-98;
// Record of the pivots on the stiffness file, after the 4 NBLOCK block records.
int pivotRecord(int NBLOCK) { return 4 * NBLOCK + 1; }

// The skyline of the columns: heights and the blocks' first columns.
struct Skyline {
  F1<const int> MAXA;
  F1<const int> NCOL;
  int NBLOCK;
  std::vector<int> first;  // first[j] first column of block j (1-based j), first[NBLOCK + 1]

  Skyline(const int* maxa, const int* ncol, int neq1, int nblock)
      : MAXA(maxa, neq1), NCOL(ncol, std::max(nblock, 1)), NBLOCK(nblock),
        first(static_cast<size_t>(std::max(nblock, 0)) + 2, 1) {
    for (int j = 1; j <= nblock; ++j) first[j + 1] = first[j] + NCOL(j);
  }
  // Coefficients above the diagonal of column n, and its top row.
  int height(int n) const { return MAXA(n + 1) - MAXA(n) - 1; }
  int top(int n) const { return n - height(n); }
  // Column n in the block buffer BUF whose first column is f.
  template <class T>
  F1<T> column(T* BUF, int f, int n) const {
    return F1<T>(&F1<T>(BUF)(MAXA(n) - MAXA(f) + 1), height(n) + 1);
  }
};

// Sum over the rows r = R0 .. k - 1 of column k times column n (columns viewed from their
// diagonals, k < n): both runs are contiguous; four partial sums in a fixed order keep the
// multiply-adds independent.
double dotRows(const F1<const double>& ck, int k, const F1<double>& cn, int n, int R0) {
  // Row k - m of both columns, m = 1 .. len.
  const int len = k - R0;
  const F1<const double> a(&ck(2), len), b(&cn(2 + n - k), len);
  double s0 = 0.0, s1 = 0.0, s2 = 0.0, s3 = 0.0;
  int m = 1;
  for (; m + 3 <= len; m += 4) {
    s0 += a(m) * b(m);
    s1 += a(m + 1) * b(m + 1);
    s2 += a(m + 2) * b(m + 2);
    s3 += a(m + 3) * b(m + 3);
  }
  for (; m <= len; ++m) s0 += a(m) * b(m);
  return (s0 + s1) + (s2 + s3);
}

// Sum over the rows i = TN .. n - 1 of column n (viewed from its diagonal) times x(i), with
// four partial sums in a fixed order.
double dotVector(const F1<const double>& cn, int n, const F1<double>& x, int TN) {
  double s0 = 0.0, s1 = 0.0, s2 = 0.0, s3 = 0.0;
  int i = TN;
  for (; i + 3 < n; i += 4) {
    s0 += cn(1 + n - i) * x(i);
    s1 += cn(n - i) * x(i + 1);
    s2 += cn(n - i - 1) * x(i + 2);
    s3 += cn(n - i - 2) * x(i + 3);
  }
  for (; i < n; ++i) s0 += cn(1 + n - i) * x(i);
  return (s0 + s1) + (s2 + s3);
}

// The record length of a block of ISTOR reals, in words.
int blockWords(int ISTOR, int NWPR) { return clampWord(int64_t{ISTOR} * NWPR); }

}  // namespace

void SKYFAC(const int* NODEXT_, const int* ID_, const int* MAXA_, const int* NCOL_,
            const int* NCOP_, int* INDEX, double* DD_, double* AA_, double* BB_, const int& NSN,
            const int& NSF, const int& IOFFA, const int& IOFFF, const int& NEQ, const int& NEQ1,
            const int& NBLOCK, const int& ISTOR, double& STOL, int& NFACT, const int& KPOSD,
            double& DETK, double& DETLOG, int& NEGPV, const int& KSTEP, const int& IOUT,
            const int& IUKF, double& TFAC, const int& KPASS, const int& NWPR, const int& LIND,
            int* KFILST_, const int& IWRITE) {
  // 1.
  double t0 = 0.0;
  CPUTIM(t0);
  F1<int> KFILST(KFILST_, 2);
  KFILST(2) = kFalse;
  if (KPOSD > 0 && STOL < kTinyStol) STOL = kTinyStol;
  const Skyline sky(MAXA_, NCOL_, NEQ1, NBLOCK);
  F1<const int> NCOP(NCOP_, std::max(NBLOCK, 1));
  F1<double> DD(DD_, NEQ);
  const int nw = blockWords(ISTOR, NWPR);

  // A pivot not above STOL stops the run (KPOSD 0), or one that is small in magnitude is
  // replaced by STOL (KPOSD 1) or by STOL with its sign (other KPOSD). A pivot that is not a
  // number, or zero under a negative STOL, is never divided by: it stops the run whatever
  // KPOSD says.
  const auto pivotTest = [&](int n, double d) {
    const bool bad = !std::isfinite(d) || (KPOSD == 0 && d == 0.0);
    if (!bad && d > STOL) return d;
    if (!bad && KPOSD != 0) {
      if (std::fabs(d) > STOL) return d;
      return KPOSD == 1 || !(d < 0.0) ? STOL : -STOL;
    }
    // The node and freedom of equation n, the node by its label.
    F2<const int> ID(ID_, std::max(NSF, 1), std::max(NSN, 0));
    F1<const int> NODEXT(NODEXT_, std::max(NSN, 0));
    int node = 0, dof = 0;
    for (int i = 1; i <= NSN && node == 0; ++i)
      for (int j = 1; j <= NSF; ++j)
        if (ID(j, i) == n) {
          int high = 0;
          node = ISPLIT(NODEXT(i), high, 8);
          dof = j;
          break;
        }
    ERRMSG(52, node, dof, d, 0.0, "FACTORISED STIFFNESS", 3);
    return d;  // not reached: error 52 stops the run
  };

  // 2.
  for (int j = 1; j <= NBLOCK; ++j) {
    const int f = sky.first[j], l = sky.first[j + 1] - 1;
    if (isTrue(KFILST(1))) RANDRD(AA_, INDEX, IUKF, IOUT, IOFFA + j, nw, LIND);

    // 2. The rows of the coupling blocks, one block at a time.
    for (int c = NCOP(j); c < j; ++c) {
      if (isTrue(KFILST(1))) RANDRD(BB_, INDEX, IUKF, IOUT, IOFFF + c, nw, LIND);
      const int fc = sky.first[c], lc = sky.first[c + 1] - 1;
      for (int n = f; n <= l; ++n) {
        const int tn = sky.top(n);
        const F1<double> cn = sky.column(AA_, f, n);
        for (int k = std::max(tn, fc); k <= lc; ++k) {
          const int r0 = std::max(tn, sky.top(k));
          if (r0 < k) cn(1 + n - k) -= dotRows(sky.column<const double>(BB_, fc, k), k, cn, n, r0);
        }
      }
    }

    // 3. The rows of the block itself, then the column's factor and pivot.
    for (int n = f; n <= l; ++n) {
      const int tn = sky.top(n);
      const F1<double> cn = sky.column(AA_, f, n);
      for (int k = std::max(tn, f); k < n; ++k) {
        const int r0 = std::max(tn, sky.top(k));
        if (r0 < k) cn(1 + n - k) -= dotRows(sky.column<const double>(AA_, f, k), k, cn, n, r0);
      }
      double b = 0.0;
      for (int i = n - 1; i >= tn; --i) {
        const double g = cn(1 + n - i);
        const double li = g / DD(i);
        cn(1 + n - i) = li;
        b += g * li;
      }
      const double d = pivotTest(n, cn(1) - b);
      DD(n) = d;
      cn(1) = d;
    }

    // 4.
    if (isTrue(IWRITE)) {
      RANDWR(AA_, INDEX, IUKF, IOUT, IOFFF + j, nw, LIND);
      KFILST(2) = kTrue;
    }
  }

  // 3.
  if (IOFFF == IOFFA && isTrue(KFILST(2))) KFILST(1) = kFalse;
  // 4.
  if (KPASS >= 3) return;

  // 5. The pivots on the file, and the determinant against the reference factorisation.
  if (KPASS == 1) {
    RANDWR(DD_, INDEX, IUKF, IOUT, pivotRecord(NBLOCK), clampWord(int64_t{NEQ} * NWPR), LIND);
    NEGPV = 0;
    double s = 0.0, sign = 1.0;
    for (int n = 1; n <= NEQ; ++n) {
      const double d = DD(n);
      if (d >= kPenaltyPivot) continue;
      s += std::log10(std::fabs(d));
      if (d < 0.0) {
        ++NEGPV;
        sign = -sign;
      }
    }
    double magnitude = 1.0;
    if (KSTEP == 1) {
      DETLOG = s;
    } else {
      const double e = s - DETLOG;
      magnitude = e < 300.0 ? std::pow(10.0, e) : 1.0e300;
    }
    DETK = sign * magnitude;
  }

  // 6.
  ++NFACT;
  double t1 = 0.0;
  CPUTIM(t1);
  TFAC += t1 - t0;
}

void SKYSOL(const int* MAXA_, const int* NCOL_, int* INDEX, const double* DD_, double* AA_,
            const double* R_, double* V_, const int& KCOPY, const int& IOUT, const int& IUKF,
            const int& IOFFF, int& NREDS, const int& KPASS, const int& NWPR, double& TSOL,
            const int& NEQ1, const int& NBLOCK, const int& LD, const int& NV, const int& NCOPY,
            const int& ISTOR, const int& LIND, int* KFILST_) {
  // 1.
  double t0 = 0.0;
  CPUTIM(t0);
  F1<const int> KFILST(KFILST_, 2);
  const Skyline sky(MAXA_, NCOL_, NEQ1, NBLOCK);
  F1<const double> DD(DD_, LD);
  const int64_t nv = std::max(NV, 0);
  F1<double> V(V_, std::max<int64_t>(nv * LD, NCOPY));
  if (KCOPY == 0 && R_ != V_) {
    F1<const double> R(R_, NCOPY);
    for (int i = 1; i <= NCOPY; ++i) V(i) = R(i);
  }
  const int nw = blockWords(ISTOR, NWPR);
  const bool fromFile = isTrue(KFILST(2));

  // 2. Forward reduction, each block read once for all vectors.
  for (int j = 1; j <= NBLOCK; ++j) {
    if (fromFile) RANDRD(AA_, INDEX, IUKF, IOUT, IOFFF + j, nw, LIND);
    // Column by column, each column applied to all vectors while it is at hand.
    const int f = sky.first[j], l = sky.first[j + 1] - 1;
    for (int n = f; n <= l; ++n) {
      const int tn = sky.top(n);
      if (tn == n) continue;
      const F1<const double> cn = sky.column<const double>(AA_, f, n);
      for (int64_t v = 0; v < nv; ++v) {
        const F1<double> x(&V(v * LD + 1), LD);
        x(n) -= dotVector(cn, n, x, tn);
      }
    }
  }

  // 3.
  for (int64_t v = 0; v < nv; ++v) {
    const F1<double> x(&V(v * LD + 1), LD);
    for (int i = 1; i <= LD; ++i) x(i) /= DD(i);
  }

  // 4. Back-substitution; the last block is still in memory from the forward pass.
  for (int j = NBLOCK; j >= 1; --j) {
    if (fromFile && NBLOCK > 1 && j < NBLOCK) RANDRD(AA_, INDEX, IUKF, IOUT, IOFFF + j, nw, LIND);
    const int f = sky.first[j], l = sky.first[j + 1] - 1;
    for (int n = l; n >= f; --n) {
      const int tn = sky.top(n);
      const F1<const double> cn = sky.column<const double>(AA_, f, n);
      for (int64_t v = 0; v < nv; ++v) {
        const F1<double> x(&V(v * LD + 1), LD);
        const double xn = x(n);
        for (int i = tn; i < n; ++i) x(i) -= cn(1 + n - i) * xn;
      }
    }
  }

  // 5.
  if (KPASS >= 3) return;
  ++NREDS;
  double t1 = 0.0;
  CPUTIM(t1);
  TSOL += t1 - t0;
}

void SKYMUL(const int* MAXA_, const int* NCOL_, int* INDEX, double* B_, const double* X_,
            double* Y_, int& KBLOCK, const int& IOUT, const int& IUNIT, const int& NWM,
            const int& NWPR, const int& /*IDUM*/, const int& NBLOCK, const int& ISTOR,
            const int& LD, const int& NV, const int& NCLEAR, const int& LIND, const int& IREAD,
            const int& KACCUM) {
  const int64_t nv = std::max(NV, 0);
  F1<double> Y(Y_, std::max<int64_t>(nv * LD, NCLEAR));
  F1<const double> X(X_, nv * LD);
  // 1.
  if (KACCUM == 0)
    for (int i = 1; i <= NCLEAR; ++i) Y(i) = 0.0;

  // 2. A diagonal matrix, stored as one vector in the record after the counter.
  if (NWM == LD) {
    if (isTrue(IREAD))
      RANDRD(B_, INDEX, IUNIT, IOUT, KBLOCK + 1, clampWord(int64_t{NWM} * NWPR), LIND);
    F1<const double> B(B_, LD);
    for (int64_t v = 0; v < nv; ++v)
      for (int i = 1; i <= LD; ++i) Y(v * LD + i) += B(i) * X(v * LD + i);
    return;
  }

  // 3. A skyline matrix in blocks: its upper triangle, and through it the lower one.
  const Skyline sky(MAXA_, NCOL_, LD + 1, NBLOCK);
  const int nw = blockWords(ISTOR, NWPR);
  for (int j = 1; j <= NBLOCK; ++j) {
    ++KBLOCK;
    if (isTrue(IREAD)) RANDRD(B_, INDEX, IUNIT, IOUT, KBLOCK, nw, LIND);
    const int f = sky.first[j], l = sky.first[j + 1] - 1;
    for (int64_t v = 0; v < nv; ++v) {
      const F1<const double> x(&X(v * LD + 1), LD);
      const F1<double> y(&Y(v * LD + 1), LD);
      for (int n = f; n <= l; ++n) {
        const int tn = sky.top(n);
        const F1<const double> cn = sky.column<const double>(B_, f, n);
        const double xn = x(n);
        double s = 0.0;
        for (int i = n; i >= tn; --i) y(i) += cn(1 + n - i) * xn;
        for (int i = tn; i < n; ++i) s += cn(1 + n - i) * x(i);
        y(n) += s;
      }
    }
  }
}
