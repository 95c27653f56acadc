// Nodal rotation updates of a large-rotation analysis.
#include "solution/rotupd.h"

#include <cstdlib>

#include "control/blocks.h"
#include "control/geomops.h"
#include "unitio/fview.h"

namespace {

// The vector entry of equation number ID: free equations by their number, slave s (ID = -s)
// behind the NEQS condensed ones; 0 for none or for a number outside the NEQ entries.
int equationEntry(int ID, int NEQ) {
  const EngineState& E = engineState();
  const int NEQS = E.MODSIZ.MPC >= 1 ? E.MPCPTR.NEQCON : NEQ;
  const int e = ID >= 0 ? ID : NEQS + std::abs(ID);
  return e >= 1 && e <= NEQ ? e : 0;
}

}  // namespace

void ROTUPD(const int* ID_, const double* DISP_, double* DISPI_, const double* DISLI_,
            const int& NEQ, const int& NSN, const int& NSF) {
  if (NSF < 6) return;
  F2<const int> ID(ID_, NSF, NSN);
  F1<const double> DISP(DISP_, NEQ), DISLI(DISLI_, NEQ);
  F1<double> DISPI(DISPI_, NEQ);
  for (int n = 1; n <= NSN; ++n) {
    int e[3] = {};
    double a[3] = {}, b[3] = {}, c[3] = {};
    bool any = false;
    for (int k = 4; k <= 6; ++k) {
      const int q = equationEntry(ID(k, n), NEQ);
      e[k - 4] = q;
      if (q == 0) continue;
      any = true;
      a[k - 4] = DISP(q) + DISPI(q) - DISLI(q);
      b[k - 4] = DISLI(q);
    }
    if (!any) continue;
    ROTCOM(a, b, c);
    for (int k = 0; k < 3; ++k)
      if (e[k] != 0) DISPI(e[k]) = c[k] - DISP(e[k]);
  }
}

void ROTACC(const int* ID_, const int* KLT_, const double* SPRING_, double* ROTS_,
            const double* DISLI_, const int& NEQ, const int& NSN, const int& NROT,
            const int& NBS, const int& NSF) {
  if (NSF < 6 || NBS <= 0 || NROT <= 0) return;
  F2<const int> ID(ID_, NSF, NSN);
  F1<const int> KLT(KLT_, NSN);
  F2<const double> SPRING(SPRING_, NSF, NBS);
  F2<double> ROTS(ROTS_, 3, NROT);
  F1<const double> DISLI(DISLI_, NEQ);
  int m = 0;
  for (int n = 1; n <= NSN && m < NROT; ++n) {
    const int set = KLT(n);
    if (set <= 0) continue;
    ++m;
    if (set > NBS) continue;
    for (int k = 4; k <= 6; ++k) {
      const int e = equationEntry(ID(k, n), NEQ);
      if (e != 0 && SPRING(k, set) > 0.0) ROTS(k - 3, m) += DISLI(e);
    }
  }
}
