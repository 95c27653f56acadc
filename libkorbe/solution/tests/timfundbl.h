// Test double of the load-time curve until the load-step control provides it: the curve as
// NPTC pairs (time, value), linear between them and continued from the first and last
// segments. Weak, so that the real routine replaces it once it is part of the library.
#pragma once

#include "solution/timfun.h"

__attribute__((weak)) void TIMFUN(const double* TC, const double& T, double& F, double& DF,
                                  double& D2F, const int& NPTC, const int& /*LC*/) {
  D2F = 0.0;
  if (NPTC < 2) {
    F = NPTC == 1 ? TC[1] : 0.0;
    DF = 0.0;
    return;
  }
  int i = 1;
  while (i < NPTC - 1 && TC[2 * i] < T) ++i;
  const double t0 = TC[2 * (i - 1)], f0 = TC[2 * (i - 1) + 1];
  const double t1 = TC[2 * i], f1 = TC[2 * i + 1];
  DF = (f1 - f0) / (t1 - t0);
  F = f0 + (T - t0) * DF;
}
