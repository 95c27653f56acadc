// Conjugate gradients with an incomplete factorisation of the sparse matrix: the factor with
// dropping and diagonal compensation, its application, and the iteration.
#include <algorithm>
#include <cmath>

#include "control/msgstop.h"
#include "control/vecops.h"
#include "equations/cgutil.h"
#include "equations/eqsolv.h"
#include "unitio/fio.h"
#include "unitio/fview.h"

namespace {

// ETOL from which the preconditioner is the identity, and from which it is the diagonal
// (the single-precision values 999.9999 and 99.9999).
constexpr double kNoPrecond = static_cast<double>(999.9999f);
constexpr double kDiagPrecond = static_cast<double>(99.9999f);
// Fill entries of at most this magnitude are neither kept nor compensated.
constexpr double kFillFloor = 1e-50;

// One position per row: the identity (diagonal false) or the diagonal of the matrix.
void onePerRow(int n, const int* IA_, const double* AK_, int* IFS_, int* IFC_, double* FV_,
               int& NUSED, bool diagonal) {
  F1<const int> IA(IA_);
  F1<const double> AK(AK_);
  F1<int> IFS(IFS_), IFC(IFC_);
  F1<double> FV(FV_);
  for (int i = 1; i <= n; ++i) {
    IFS(i) = i;
    IFC(i) = i;
    FV(i) = diagonal ? AK(IA(i)) : 1.0;
  }
  IFS(n + 1) = n + 1;
  NUSED = n;
}

}  // namespace

void PRECFA(const int& N, const int& /*NNZ*/, const int* IA_, const int* JA_, const double* AK_,
            const int& NW, int* IFS_, int* IFC_, double* FV_, int* IRP_, double* WR_, int& NUSED,
            const double& ETOL, const double& RELAX, double& TIME) {
  const double t0 = cgSeconds();
  const int n = N, nw = NW;
  ZEROI(IFC_, nw);
  ZEROD(FV_, nw);
  ZEROI(IFS_, n + 1);
  if (nw < n) {
    cgMessage(200620);
    STPRUN("STOP");
  }
  if (ETOL >= kNoPrecond) return onePerRow(n, IA_, AK_, IFS_, IFC_, FV_, NUSED, false);
  if (ETOL >= kDiagPrecond) return onePerRow(n, IA_, AK_, IFS_, IFC_, FV_, NUSED, true);

  F1<const int> IA(IA_), JA(JA_);
  F1<const double> AK(AK_);
  F1<int> IFS(IFS_), IFC(IFC_), IRP(IRP_);
  F1<double> FV(FV_), WR(WR_);
  auto fixed = [&](int i) { return AK(IA(i)) > kCgFixedDiag; };
  // The working diagonal of row i lives at the end of the value workspace.
  auto diag = [&](int i) -> double& { return FV(int64_t{nw} - n + i); };
  const double etol = ETOL, relax = RELAX;

  for (int i = 1; i <= n; ++i) {
    diag(i) = AK(IA(i));
    IRP(i) = i;
    WR(i) = 0.0;
  }
  int e = 0;     // last position used
  int hcol = 0;  // highest column reached
  for (int j = 1; j <= n; ++j) {
    // Row j may fill positions up to the working diagonal of j, whose value it has taken.
    const int64_t limit = int64_t{nw} - n + j;
    const int piv = e + 1;
    int last = piv;
    bool full = piv > limit;
    if (!full) {
      IFS(j) = piv;
      IFC(piv) = j;
    }
    if (!full && fixed(j)) {
      FV(piv) = 1.0;
      e = piv;
      continue;
    }
    double h = full ? 0.0 : diag(j);
    if (!full) {
      if (IA(j + 1) - 1 > IA(j)) hcol = std::max(hcol, JA(IA(j + 1) - 1));
      for (int p = IA(j) + 1; p < IA(j + 1); ++p) {
        const int c = JA(p);
        WR(c) = AK(p);
        if (!fixed(c) && IRP(c) == c) IRP(c) = j;
      }
      // Elimination with the earlier rows whose next unconsumed entry lies in column j.
      for (int r = IRP(j); r <= j - 1; ++r) {
        if (fixed(r)) continue;
        const int q = IRP(r);
        if (q >= IFS(r + 1) || IFC(q) != j) continue;
        const double u = FV(q), t = FV(IFS(r)) * u;
        IRP(r) = q + 1;
        h -= u * t;
        for (int k = q + 1; k < IFS(r + 1); ++k) {
          const int c = IFC(k);
          if (fixed(c))
            WR(c) = 0.0;
          else
            WR(c) -= FV(k) * t;
        }
      }
      // Dropping: small fill moves onto the two diagonals.
      for (int m = j + 1; m <= hcol; ++m) {
        const double b = WR(m);
        WR(m) = 0.0;
        if (IRP(m) == m || !(std::fabs(b) > kFillFloor)) continue;
        const double d = diag(m);
        if (etol * h * d <= b * b) {
          if (++last > limit) {
            full = true;
            break;
          }
          IFC(last) = m;
          FV(last) = b;
        } else {
          const double s = std::sqrt(h / d);
          diag(m) += relax * std::fabs(b) / s;
          h += relax * std::fabs(b) * s;
        }
      }
    }
    if (full) {
      // The factor does not fit: report, then precondition with the diagonal.
      const int reached = static_cast<int>(std::min<int64_t>(std::max(last, piv), INT32_MAX));
      unitio::WRITE(6, "*", "NWLP>NW", reached, ">", nw);
      const float v[1] = {static_cast<float>(nw)};
      cgMessage(200631, 1, v);
      ZEROI(IFC_, nw);
      ZEROD(FV_, nw);
      return onePerRow(n, IA_, AK_, IFS_, IFC_, FV_, NUSED, true);
    }
    if (h < 0.0) {
      unitio::WRITE(6, "*", "WARNING: NON-POSITIVE DIAG TERM IN PREC.", j);
      unitio::WRITE(6, "*", "AII = ", h);
    }
    FV(piv) = h;
    for (int k = piv + 1; k <= last; ++k) FV(k) /= h;
    IRP(j) = last > piv ? piv + 1 : piv;
    e = last;
  }
  IFS(n + 1) = e + 1;
  NUSED = e;
  TIME = cgSeconds() - t0;
}

void PRECSL(const int& N, const int& /*IDUM1*/, const int& /*IDUM2*/, const int& /*IDUM3*/,
            const double* AK_, const int* IA_, const double* FV_, const int* IFS_, const int* IFC_,
            const double* R_, double* Z_, const int* LCOL_, const int* NCOL_, int* NEXT_) {
  const int n = N;
  if (n <= 0) return;
  F1<const int> IA(IA_), IFS(IFS_), IFC(IFC_), LCOL(LCOL_), NCOL(NCOL_);
  F1<const double> AK(AK_), FV(FV_), R(R_);
  F1<double> Z(Z_);
  F1<int> NEXT(NEXT_);
  ZEROD(Z_, n);
  for (int i = 1; i <= n; ++i) NEXT(i) = IFS(i + 1) > IFS(i) + 1 ? IFS(i) + 1 : 0;

  // transpose(U) y = r by columns, through the column lists.
  Z(1) = R(1);
  int64_t off = 0;
  for (int i = 2; i <= n; ++i) {
    off += NCOL(i - 1);
    if (AK(IA(i)) > kCgFixedDiag) {
      Z(i) = 0.0;
      continue;
    }
    double z = R(i);
    for (int64_t k = off + 1; k < off + NCOL(i); ++k) {
      const int r = LCOL(k);
      z -= FV(NEXT(r)) * Z(r);
      ++NEXT(r);
    }
    Z(i) = z;
  }
  for (int i = 1; i <= n; ++i) Z(i) /= FV(IFS(i));
  // U x = z by rows.
  for (int i = n - 1; i >= 1; --i) {
    double z = Z(i);
    for (int q = IFS(i) + 1; q < IFS(i + 1); ++q) z -= FV(q) * Z(IFC(q));
    Z(i) = z;
  }
}

void PCGSOL(const int& N, const int& /*NNZ*/, const int* IA_, const int* JA_, const double* AK_,
            const int& /*NW*/, const int& /*NUSED*/, const int* IFS_, const int* IFC_,
            const double* FV, double* B_, double* X_, double* Z_, double* P_, double* Q_, int* IRP_,
            int* NEXT_, int* LCOL_, int* NCOL_, const double& CTOL, double& TIME,
            const int& ITMAX) {
  const double t0 = cgSeconds();
  const int n = N;
  F1<const int> IA(IA_), JA(JA_), IFS(IFS_), IFC(IFC_);
  F1<const double> AK(AK_);
  F1<double> B(B_), Z(Z_), Q(Q_), P(P_);
  F1<int> IRP(IRP_), NEXT(NEXT_), LCOL(LCOL_), NCOL(NCOL_);
  auto fixed = [&](int i) { return AK(IA(i)) > kCgFixedDiag; };

  // Column lists of the factor: for column j the rows above it with an entry in column j,
  // ascending, then j.
  for (int c = 1; c <= n; ++c) IRP(c) = c;
  for (int r = 1; r <= n; ++r) {
    for (int q = IFS(r) + 1; q < IFS(r + 1); ++q)
      if (IRP(IFC(q)) == IFC(q)) IRP(IFC(q)) = r;
    NEXT(r) = IFS(r) + 1;
  }
  int64_t pos = 0;
  for (int j = 1; j <= n; ++j) {
    int cnt = 0;
    for (int r = IRP(j); r <= j - 1; ++r) {
      const int q = NEXT(r);
      if (q < IFS(r + 1) && IFC(q) == j) {
        LCOL(++pos) = r;
        ++NEXT(r);
        ++cnt;
      }
    }
    LCOL(++pos) = j;
    NCOL(j) = cnt + 1;
  }

  // The penalty-held equations are solved at once, x = b / a; their coupling moves to the
  // right-hand side of the other equations, and the iteration runs on those alone (the held
  // residuals and search directions stay 0).
  F1<double> X(X_);
  ZEROD(X_, n);
  ZEROD(Z_, n);
  ZEROD(P_, n);
  for (int i = 1; i <= n; ++i)
    if (fixed(i)) X(i) = B(i) / AK(IA(i));
  for (int i = 1; i <= n; ++i) {
    const bool fi = fixed(i);
    for (int p = IA(i) + 1; p < IA(i + 1); ++p) {
      const int c = JA(p);
      const bool fc = fixed(c);
      if (fc && !fi) B(i) -= AK(p) * X(c);
      if (fi && !fc) B(c) -= AK(p) * X(i);
    }
  }
  for (int i = 1; i <= n; ++i)
    if (fixed(i)) B(i) = 0.0;
  const int idum = 0;
  PRECSL(n, idum, idum, idum, AK_, IA_, FV, IFS_, IFC_, B_, Z_, LCOL_, NCOL_, NEXT_);
  VECCPY(Z_, P_, n);
  const double bb = cgDot(B_, B_, n);
  double rz = cgDot(Z_, B_, n);
  if (bb == 0.0) {
    TIME += cgSeconds() - t0;
    return;
  }

  const double ctol = CTOL;
  for (int it = 1;; ++it) {
    // q = K p over the stored upper triangle; the penalty diagonals stay out.
    ZEROD(Q_, n);
    for (int i = 1; i <= n; ++i) {
      const double d = AK(IA(i));
      if (d < kCgFixedDiag) Q(i) += d * P(i);
      for (int p = IA(i) + 1; p < IA(i + 1); ++p) {
        const int c = JA(p);
        Q(i) += AK(p) * P(c);
        Q(c) += AK(p) * P(i);
      }
    }
    const double pq = cgDot(P_, Q_, n);
    if (!(pq > 0.0) || !std::isfinite(pq)) {
      const float v[1] = {static_cast<float>(it)};
      cgFail(306082, 1, v);
    }
    const double alpha = rz / pq;
    VECADF(X_, P_, X_, alpha, n);
    VECADF(B_, Q_, B_, -alpha, n);
    for (int i = 1; i <= n; ++i)
      if (fixed(i)) B(i) = 0.0;
    const double rr = cgDot(B_, B_, n);
    const double residual = std::sqrt(rr / bb);
    const double change = std::fabs(alpha) * std::sqrt(cgDot(P_, P_, n) / cgDot(X_, X_, n));
    if (residual < ctol && change < ctol) break;
    if (!std::isfinite(residual)) {
      const float v[1] = {static_cast<float>(it)};
      cgFail(306082, 1, v);
    }
    if (it >= ITMAX) {
      const float v[3] = {static_cast<float>(it), static_cast<float>(residual),
                          static_cast<float>(ctol)};
      cgMessage(200630, 3, v);
      supportHint();
      cgFail(306080);
    }
    PRECSL(n, idum, idum, idum, AK_, IA_, FV, IFS_, IFC_, B_, Z_, LCOL_, NCOL_, NEXT_);
    const double rzNew = cgDot(Z_, B_, n);
    const double beta = rzNew / rz;
    rz = rzNew;
    VECADF(Z_, P_, P_, beta, n);
  }
  TIME += cgSeconds() - t0;
}
