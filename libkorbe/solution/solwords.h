// The words of the solution phase that have no field name of their own in the control blocks.
// They live in spare fields of the block the word belongs to, so that the restart file saves
// them with that block; every routine of the solution phase reaches them through these names.
//
//   SolutionWords W;
//   W.iconv = 0;  if (W.NEGPV > 0) ...
#pragma once

#include <cstdint>

#include "control/blocks.h"

struct SolutionWords {
  EngineState& E = engineState();
  // SOLCTL
  int32_t& iconv = E.SOLCTL.SP4;   // step result: 1 converged, 0 accepted without test,
                                   // -1 iteration limit, -2 divergence, -3 arc-length retake
  int32_t& NREFT = E.SOLCTL.SP2;   // reformations of the step summed over its repeats
  int32_t& NITSTP = E.SOLCTL.SP3;  // iterations of the step summed over its repeats
  int32_t& NRETK = E.SOLCTL.SP5;   // special retakes since the last converged step
  int32_t& NARCRT = E.SOLCTL.SP6;  // arc-length retakes of the current step in a row
  int32_t& NPCUSE = E.SOLCTL.SP1;  // positions of the preconditioner factor in use (PRECFA)
  // MODSIZ
  double& DETK = E.MODSIZ.RSP1;    // determinant ratio of the last factorisation
  double& DETLOG = E.MODSIZ.RSP2;  // its reference logarithm (the factorisation of step 1)
  int32_t& NEGPV = E.MODSIZ.SP1;   // negative pivots of the last factorisation
  int32_t& LCSEQ = E.MODSIZ.SP3;   // one step per load case
  int32_t& LCBUCK = E.MODSIZ.SP4;  // one buckling analysis per load case
  int32_t& KAUXOU = E.MODSIZ.SP5;  // eigen results also on the auxiliary unit (1)
};

// The file-status records KFILST and KFILS2 (three logical words each: assembled stiffness
// blocks on the stiffness file, factor blocks on it, element matrices on the element-matrix
// file) kept in MODSIZ; the solution phase works on copies and stores them back.
inline void getFileStatus(int32_t* KFILST, int32_t* KFILS2) {
  const ModsizBlock& M = engineState().MODSIZ;
  KFILST[0] = M.SP8;
  KFILST[1] = M.SP9;
  KFILST[2] = M.SP10;
  KFILS2[0] = M.SP11;
  KFILS2[1] = M.SP12;
  KFILS2[2] = M.SP13;
}
inline void setFileStatus(const int32_t* KFILST, const int32_t* KFILS2) {
  ModsizBlock& M = engineState().MODSIZ;
  M.SP8 = KFILST[0];
  M.SP9 = KFILST[1];
  M.SP10 = KFILST[2];
  M.SP11 = KFILS2[0];
  M.SP12 = KFILS2[1];
  M.SP13 = KFILS2[2];
}
