// Helpers of the conjugate-gradient solvers: dot products in a fixed order, the clock and
// the messages.
#include "equations/cgutil.h"

#include "control/msgstop.h"
#include "control/runhead.h"
#include "control/vecops.h"
#include "shell/msgvw.h"

double cgDot(const double* X, const double* Y, int N) {
  double s = 0.0;
  VECPRS(X, Y, s, N);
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
