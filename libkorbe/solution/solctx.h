// The state that the two drivers of the solution phase (the step loop of SOLUTN and the
// equilibrium iterations of EQITER) share: the work array, the control blocks, the words
// without a field of their own, and the slices of A both of them work on.
#pragma once

#include <algorithm>
#include <cstdint>

#include "control/blocks.h"
#include "control/workarr.h"
#include "solution/solwords.h"

struct SolutionContext {
  SolutionContext(const int& MTOT, int32_t* IA, double* A)
      : MTOT_(MTOT), IA_(IA), A_(A), w_(IA, MTOT) {}

  int NEQ() const { return M_.NEQ; }

  // The equation counts with and without the constraint equations: NEQ becomes the count of
  // the condensed system when there are constraints.
  void equationCounts() {
    if (M_.MPC == 0) {
      Q_.NEQCON = M_.NEQ;
      Q_.NEQMPC = M_.NEQ;
      // No slave equations, no slave nodes.
      Q_.NSEQ = 0;
      Q_.NSLV = 0;
      NEQS_ = M_.NEQ;
    } else {
      M_.NEQ = Q_.NEQMPC;
      NEQS_ = Q_.NEQCON;
    }
  }

  // The slices of A both drivers read through POINTR, each checked against the work array;
  // DISPI has DISPILEN reals. The skyline arrays only for the skyline solver (NSOLVE 0).
  void sharedSlices(int64_t DISPILEN) {
    const PointrBlock& P = E_.POINTR;
    const int64_t nsn = M_.NSN, nsf = M_.NSF, neq = NEQ();
    ID_ = w_.ints(P.LID, nsf * nsn);
    NODEXT_ = w_.ints(P.LNN, nsn);
    KLT_ = w_.ints(P.LST, nsn);
    SPRING_ = w_.reals(P.LSP, nsf * M_.NBS);
    LEST_ = w_.ints(P.LEL, M_.NEG);
    INDPP_ = w_.ints(P.LPP, E_.IOUNIT.LINDPO);
    DEFINI_ = w_.reals(P.LDP, neq);
    RFAC_ = w_.reals(P.LLF, 1000);
    TCURVE_ = w_.reals(P.LTC, 2 * int64_t{L_.NTCP});
    R_ = w_.reals(P.LLV, neq);
    RE_ = w_.reals(P.LRE, neq);
    DISLI_ = w_.reals(P.LDL, neq);
    DISP_ = w_.reals(P.LDT, neq);
    DISPI_ = w_.reals(P.LDI, DISPILEN);
    REXT_ = w_.reals(P.LWK1, neq);
    const bool rotations = S_.NLT > 1 || isTrue(M_.IBUCKL);
    ROTS_ = w_.reals(P.LRO, rotations ? 3 * int64_t{M_.NROTN} : 0);
    const int64_t dyn = D_.IDYN > 0 ? neq : 0;
    VEL_ = w_.reals(P.LVL, dyn);
    ACC_ = w_.reals(P.LAC, dyn);
    if (M_.NSOLVE <= 0) {
      MAXA_ = w_.ints(P.LMA, neq + 1);
      NCOL_ = w_.ints(P.LNC, M_.NBLOCK);
      INDEX_ = w_.ints(P.LIN, E_.IOUNIT.LINDKF);
    }
  }

  // The coupling block of the skyline solver, or with one block the matrix of NWM reals that
  // the step works with (WITHNWM: a mass or geometric matrix is in use).
  void couplingBlock(bool WITHNWM) {
    int64_t nbb = 0;
    if (M_.NBLOCK > 1) nbb = M_.ISTOR;
    else if (WITHNWM) nbb = M_.NWM;
    BB_ = w_.reals(E_.POINTR.LBB, nbb);
  }

  const int& MTOT_;
  int32_t* IA_;
  double* A_;
  WorkArray w_;

  EngineState& E_ = engineState();
  ModsizBlock& M_ = E_.MODSIZ;
  SolctlBlock& S_ = E_.SOLCTL;
  EigctlBlock& V_ = E_.EIGCTL;
  DyndatBlock& D_ = E_.DYNDAT;
  MpcptrBlock& Q_ = E_.MPCPTR;
  SoloptBlock& O_ = E_.SOLOPT;
  LodctlBlock& L_ = E_.LODCTL;
  SolutionWords W_;

  int NEQS_ = 0, IOFFF_ = 0;
  int *ID_ = nullptr, *NODEXT_ = nullptr, *KLT_ = nullptr, *LEST_ = nullptr, *INDPP_ = nullptr;
  int *MAXA_ = nullptr, *NCOL_ = nullptr, *INDEX_ = nullptr;
  double *SPRING_ = nullptr, *DEFINI_ = nullptr, *RFAC_ = nullptr, *TCURVE_ = nullptr;
  double *R_ = nullptr, *RE_ = nullptr, *DISLI_ = nullptr, *DISP_ = nullptr, *DISPI_ = nullptr;
  double *REXT_ = nullptr, *ROTS_ = nullptr, *VEL_ = nullptr, *ACC_ = nullptr, *BB_ = nullptr;
};
