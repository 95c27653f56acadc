// Conjugate gradients on the symmetrically scaled sparse matrix, preconditioned by symmetric
// Gauss-Seidel in the Eisenstat splitting (one forward and one backward sweep per iteration,
// no separate product), with the iteration table on the summary unit.
#include <cmath>
#include <memory>
#include <new>
#include <utility>
#include <vector>

#include "control/blocks.h"
#include "control/errmsg.h"
#include "control/msgstop.h"
#include "control/vecops.h"
#include "equations/cgutil.h"
#include "equations/eqsolv.h"
#include "equations/sgssweep.h"
#include "shell/msgvw.h"
#include "shell/parloop.h"
#include "unitio/fio.h"
#include "unitio/fview.h"

namespace {

constexpr int kMsgIterationLimit = 306081;

// The solver's fatal end: the screen echo on, the reason, the solver failure, the stop.
[[noreturn]] void solverFailed(int id, int nvalues, const float* values) {
  msgSetScreen(1);
  cgMessage(id, nvalues, values);
  if (id == kMsgIterationLimit) supportHint();
  cgFail(306080);
}

}  // namespace

void PCGJAC(const int& N, const int& /*NNZ*/, const int* IA_, const int* JA_, double* AK_,
            double* B_, double* X_, double* W_, double* P_, double* V_, double* R_, double* SCAL_,
            const double& CTOL, double& TIME, const int& ITMAX) {
  const double t0 = cgSeconds();
  const int n = N;
  F1<const int> IA(IA_), JA(JA_);
  F1<double> AK(AK_), B(B_), X(X_), SCAL(SCAL_);

  // Scaling factors; a diagonal of 0 or below (or not a number) ends the run.
  for (int i = 1; i <= n; ++i) {
    const double d = AK(IA(i));
    if (!(d > 0.0)) {
      const float v[2] = {static_cast<float>(i), static_cast<float>(d)};
      cgMessage(99810, 2, v);
      STPRUN("*** ABORTING...");
    }
    SCAL(i) = 1.0 / std::sqrt(d);
  }
  // The penalty-held equations are solved at once, x = b / a, and their coupling moves to
  // the right-hand side of the other equations, so that the penalty loads swamp neither the
  // residual norms nor the dot products of the iteration.
  std::vector<std::pair<int, double>> held;
  for (int i = 1; i <= n; ++i)
    if (AK(IA(i)) > kCgFixedDiag) held.emplace_back(i, B(i) / AK(IA(i)));
  if (!held.empty()) {
    F1<double> U(W_);
    ZEROD(W_, n);
    for (const auto& [i, u] : held) U(i) = u;
    auto isHeld = [&](int64_t i) { return AK(IA(i)) > kCgFixedDiag; };
    parFor(n, [&](int64_t lo, int64_t hi) {
      for (int64_t i = lo + 1; i <= hi; ++i) {
        if (isHeld(i)) continue;
        for (int p = IA(i) + 1; p < IA(i + 1); ++p)
          if (isHeld(JA(p))) B(i) -= AK(p) * U(JA(p));
      }
    });
    for (const auto& [i, u] : held) {
      for (int p = IA(i) + 1; p < IA(i + 1); ++p)
        if (!isHeld(JA(p))) B(JA(p)) -= AK(p) * u;
      B(i) = 0.0;
    }
  }
  parFor(n, [&](int64_t lo, int64_t hi) {
    for (int64_t i = lo + 1; i <= hi; ++i) {
      const double si = SCAL(i);
      for (int p = IA(i); p < IA(i + 1); ++p) AK(p) = AK(p) * si * SCAL(JA(p));
      B(i) *= si;
    }
  });

  std::unique_ptr<SgsSweeps> sweeps;
  try {
    sweeps = std::make_unique<SgsSweeps>(n, IA_, JA_, AK_);
  } catch (const std::bad_alloc&) {
    ALCSTP();
  }
  const SgsSweeps& sgs = *sweeps;

  // b = inv(I + U) b; x = 0, p = r = b.
  sgs.upper(B_);
  ZEROD(X_, n);
  VECCPY(B_, P_, n);
  VECCPY(B_, R_, n);
  double rr = cgDot(R_, R_, n);
  const double r0 = std::sqrt(rr);
  if (r0 == 0.0) {
    for (const auto& [i, u] : held) X(i) = u;
    return;
  }

  const int IUSUM = engineState().IOUNIT.IUSUM;
  const double ctol = CTOL;
  for (int it = 1;; ++it) {
    // v = inv(I + U) K' inv(I + L) p by the Eisenstat splitting.
    VECCPY(P_, W_, n);
    sgs.lower(W_);
    VECSUB(P_, W_, V_, n);
    sgs.upper(V_);
    VECADD(V_, W_, V_, n);

    const double pv = cgDot(P_, V_, n);
    if (!(pv > 0.0) || !std::isfinite(pv)) {
      const float v[1] = {static_cast<float>(it)};
      solverFailed(306082, 1, v);
    }
    const double alpha = rr / pv;
    const double pp = cgDot(P_, P_, n);
    const double xx = it == 1 ? pp : cgDot(X_, X_, n);
    const double error2 = std::fabs(alpha) * std::sqrt(pp / xx);

    VECADF(X_, P_, X_, alpha, n);
    VECADF(R_, V_, R_, -alpha, n);
    const double rrNew = cgDot(R_, R_, n);
    const double beta = rrNew / rr;
    VECADF(R_, P_, P_, beta, n);
    rr = rrNew;
    const float error1 = static_cast<float>(std::sqrt(rr) / r0);

    auto row = [&] {
      unitio::WRITE(IUSUM, "(2X,I7,2X,E15.5,1X,E15.5,1X,E15.5)", it, error1, error2, ctol);
    };
    if (static_cast<double>(error1) <= ctol) {
      row();
      break;
    }
    if (!std::isfinite(error1)) {
      const float v[1] = {static_cast<float>(it)};
      solverFailed(306082, 1, v);
    }
    if (it >= ITMAX) {
      const float v[3] = {static_cast<float>(it), error1, static_cast<float>(ctol)};
      solverFailed(kMsgIterationLimit, 3, v);
    }
    if (it == 1)
      unitio::WRITE(IUSUM, "(/,1X,'  ITERATION      ERROR1(R)   ','   ERROR2(D)     TOLERANCE',/)");
    if (it % 10 == 1) row();
  }

  // x = inv(I + L) x, then back to the unscaled unknowns.
  sgs.lower(X_);
  parFor(n, [&](int64_t lo, int64_t hi) {
    for (int64_t i = lo + 1; i <= hi; ++i) X(i) *= SCAL(i);
  });
  for (const auto& [i, u] : held) X(i) = u;
  TIME += cgSeconds() - t0;
}
