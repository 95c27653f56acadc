// The solver and thread report.
#include "solution/solrep.h"

#include "control/blocks.h"
#include "control/gpusel.h"
#include "solution/solmsg.h"

namespace {

// Announces the chosen solver, then how the thread count was set, then the count itself, as
// numbered messages built from the shared MODSIZ and SOLOPT words.
constexpr int kMsgSkyline = 200573, kMsgJacobiCg = 200572, kMsgIterative = 302145;
constexpr int kMsgLoadBased = 302158, kMsgOneThread = 302159, kMsgAllProcessors = 302160,
              kMsgRequested = 302161, kMsgLimited = 302131, kMsgLoadThreads = 302162,
              kMsgThreads = 302133;

}  // namespace

void SOLREP(int& NTHRD, const int& NEQ) {
  EngineState& E = engineState();
  const ModsizBlock& M = E.MODSIZ;
  const SoloptBlock& O = E.SOLOPT;
  const int NSOLVE = M.NSOLVE;

  // The device of the solver family; the solver message below is the same whatever it chose,
  // and it is sent once.
  if (NSOLVE == 5 && O.IGPU > 0) {
    // Integer division: an NNZ of 1000 gives 62, and one below 16 gives 0.
    const int need = M.NNZ / 16;
    GPUSEL(need, NEQ, O.NTHRDS);
  }
  // NSOLVE 1 and negative values send no solver message.
  if (NSOLVE == 0) solutionMessage(kMsgSkyline);
  else if (NSOLVE == 2) solutionMessage(kMsgJacobiCg);
  else if (NSOLVE >= 3) solutionMessage(kMsgIterative);

  NTHRD = O.NTHRDS;
  switch (M.IRUNTH) {
    case 1:
      solutionMessage(kMsgLoadBased);
      break;
    case 2:
      solutionMessage(kMsgAllProcessors);
      break;
    case 3:
      solutionMessage(kMsgRequested);
      // The message carries NPROCS, not the count in use: with NRTHRD 16, NTHRDS 8 and NPROCS 8 it
      // reports 8.
      if (NTHRD != M.NRTHRD) {
        const float limit = static_cast<float>(O.NPROCS);
        solutionMessage(kMsgLimited, {}, 1, &limit);
      }
      break;
    case 4:
      solutionMessage(kMsgOneThread);
      break;
    default:
      break;
  }
  // A single thread gets no count message, whatever the mode.
  if (M.IRUNTH > 0 && NTHRD > 1) {
    const float threads = static_cast<float>(NTHRD);
    solutionMessage(M.IRUNTH == 1 ? kMsgLoadThreads : kMsgThreads, {}, 1, &threads);
  }
}
