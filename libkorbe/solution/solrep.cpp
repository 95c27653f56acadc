// The solver and thread report.
#include "solution/solrep.h"

#include "control/blocks.h"
#include "control/gpusel.h"
#include "shell/msgvw.h"

namespace {

constexpr int kMsgSkyline = 200573, kMsgJacobiCg = 200572, kMsgIterative = 302145;
constexpr int kMsgLoadBased = 302158, kMsgOneThread = 302159, kMsgAllProcessors = 302160,
              kMsgRequested = 302161, kMsgLimited = 302131, kMsgLoadThreads = 302162,
              kMsgThreads = 302133;

void message(int id, int n = 0, float value = 0.0f) {
  int length = 0;
  const int oneString = 1;
  MSGPUT(id, oneString, length, " ", n, &value);
}

}  // namespace

void SOLREP(int& NTHRD, const int& NEQ) {
  EngineState& E = engineState();
  const ModsizBlock& M = E.MODSIZ;
  const SoloptBlock& O = E.SOLOPT;
  const int NSOLVE = M.NSOLVE;

  // The device of the solver family; the solver message below is the same whatever it chose,
  // and it is sent once.
  if (NSOLVE == 5 && O.IGPU > 0) {
    const int need = M.NNZ / 16;
    GPUSEL(need, NEQ, O.NTHRDS);
  }
  if (NSOLVE == 0) message(kMsgSkyline);
  else if (NSOLVE == 2) message(kMsgJacobiCg);
  else if (NSOLVE >= 3) message(kMsgIterative);

  NTHRD = O.NTHRDS;
  switch (M.IRUNTH) {
    case 1:
      message(kMsgLoadBased);
      break;
    case 2:
      message(kMsgAllProcessors);
      break;
    case 3:
      message(kMsgRequested);
      if (NTHRD != M.NRTHRD) message(kMsgLimited, 1, static_cast<float>(O.NPROCS));
      break;
    case 4:
      message(kMsgOneThread);
      break;
    default:
      break;
  }
  if (M.IRUNTH > 0 && NTHRD > 1)
    message(M.IRUNTH == 1 ? kMsgLoadThreads : kMsgThreads, 1, static_cast<float>(NTHRD));
}
