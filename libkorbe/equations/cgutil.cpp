// Helpers of the conjugate-gradient solvers: dot products in a fixed order, the clock and
// the messages.
#include "equations/cgutil.h"

#include <omp.h>

#include <vector>

#include "control/msgstop.h"
#include "control/runhead.h"
#include "shell/msgvw.h"
#include "unitio/fview.h"

namespace {
constexpr int kBlock = 4096;
}

double cgDot(const double* X_, const double* Y_, int N) {
  if (N <= 0) return 0.0;
  const int nblk = (N + kBlock - 1) / kBlock;
  auto block = [&](int b) {
    F1<const double> X(X_), Y(Y_);
    const int lo = b * kBlock + 1, hi = b + 1 == nblk ? N : (b + 1) * kBlock;
    double s = 0.0;
    for (int i = lo; i <= hi; ++i) s += X(i) * Y(i);
    return s;
  };
  if (nblk == 1) return block(0);
  std::vector<double> part(nblk);
#pragma omp parallel for schedule(static) if (nblk >= 4 && !omp_in_parallel())
  for (int b = 0; b < nblk; ++b) part[b] = block(b);
  double s = 0.0;
  for (const double p : part) s += p;
  return s;
}

double cgSeconds() {
  double t = 0.0;
  CPUTIM(t);
  return t;
}

void cgMessage(int ID, int NVALUES, const float* VALUES) {
  int none = 0;
  MSGPUT(ID, 1, none, " ", NVALUES, VALUES);
}

void supportHint() { cgMessage(306083); }

void cgFail(int ID, int NVALUES, const float* VALUES) {
  cgMessage(ID, NVALUES, VALUES);
  WRTMSG(" STOP ! ");
  STPRUN("STOP");
}
