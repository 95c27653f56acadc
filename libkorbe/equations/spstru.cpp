// Equation numbering and element equation lists for the sparse solvers without constraint
// equations: numbers, the equation table on the post-processing file, the compressed
// connection rows of large models, and the LM rows of every element group block.
#include <algorithm>
#include <string>

#include "control/blocks.h"
#include "control/msgstop.h"
#include "control/randio.h"
#include "control/workarr.h"
#include "equations/sparsk.h"
#include "unitio/fview.h"

namespace {

// Record of the equation table on the post-processing file.
constexpr int kIdRecord = 5;
// Words of an element-group block that the numbering reads (its head up to the array starts).
constexpr int kBlockHead = 49;

[[noreturn]] void stopWith(const std::string& line) {
  WRTMSG(line);
  STPRUN("STOP");
}

// The group block's place in the group area (at LNU) and its length, checked against the
// head that the numbering reads.
GroupRows groupArea(int g, int* A, const int* LEST_) {
  EngineState& E = engineState();
  WorkArray a(A, E.POINTR.MAMAX);
  F1<const int> LEST(LEST_, E.MODSIZ.NEG);
  E.GRPCTL.IGRP = g;
  const int len = LEST(g);
  if (len < kBlockHead)
    stopWith(" ELEMENT GROUP " + std::to_string(g) + ": BLOCK OF " + std::to_string(len) +
             " WORDS TOO SHORT");
  return {a.ints(E.POINTR.LNU, len), len, nullptr, 0};
}

// The group's sizes from the head of its block (read into b.block) into GRPCTL, and its LM
// rows' place.
GroupRows groupHead(int g, GroupRows b) {
  EngineState& E = engineState();
  const int len = b.length;
  int* blk = b.block;
  F1<const int> w(blk, len);
  GrpctlBlock& G = E.GRPCTL;
  G.ITYPE = w(6);
  G.LINK = w(8);
  G.NELE = w(11);
  G.NNM = w(16);
  G.NNF = w(19);
  G.NDF = w(20);
  // The block's arrays keep their offsets from its start.
  const int64_t lmOff = int64_t{w(43)} - w(36);
  const int64_t lmLen = int64_t{G.NDF} * std::max(G.NELE, 0);
  if (G.NELE < 0 || G.NDF < 0 || lmOff < 0 || lmOff + lmLen > len)
    stopWith(" ELEMENT GROUP " + std::to_string(g) + ": EQUATION LIST OUTSIDE ITS BLOCK");
  E.POINTR.LLM = wordIndex(E.POINTR.LNU + lmOff);
  return {blk, len, blk + lmOff, static_cast<int>(lmLen)};
}

}  // namespace

void SPSTRU(int* MHT, const int* NORDER, int* ID, const int& /*MCON*/, int* A, int& NEQ, int& NEQ1,
            const int& /*IDUM*/, const int& LINDEL, int* INDE, const int* LEST_, const int& IOUT,
            const int& IUEL, const int& LINDPO, int* INDPP, const int& IUPO) {
  EngineState& E = engineState();
  ModsizBlock& M = E.MODSIZ;
  const int NSN = M.NSN, NSF = M.NSF, NEG = M.NEG;

  NEQ = numberEquations(ID, MHT, NORDER, NSN, NSF);
  NEQ1 = NEQ + 1;

  int nid = NSN * NSF;
  int krec = kIdRecord;
  RANDWR(ID, INDPP, IUPO, IOUT, krec, nid, LINDPO);

  // The compressed rows take the connection area (max(NSF, MAXCON) words per node).
  WorkArray a(A, E.POINTR.MAMAX);
  const int* nodext = a.ints(E.POINTR.LNN, NSN);
  if (M.KMODEL >= 4)
    compressedRowStarts(MHT, NSN, int64_t{std::max(NSF, E.RENCTL.MAXCON)} * NSN, nodext);

  // The groups' node numbers are kept for the compressed rows, which are made once all are
  // read: the element lists replace the node numbers in each block.
  ConnectionGroups connections;
  // Only the head and the LM rows of a block are read, and only the LM rows written back.
  for (int g = 1; g <= NEG; ++g) {
    GroupRows b = groupArea(g, A, LEST_);
    readBlockPart(b.block, INDE, IUEL, IOUT, g, 0, kBlockHead, LINDEL);
    b = groupHead(g, b);
    const int64_t lmOff = b.lm - b.block;
    readBlockPart(b.lm, INDE, IUEL, IOUT, g, lmOff, b.lmWords, LINDEL);
    const GrpctlBlock& G = E.GRPCTL;
    if (M.KMODEL >= 4) connections.add(b.lm, G.NDF, G.NELE, G.NNM);

    groupEquationLists(b.lm, ID);
    writeBlockPart(b.lm, INDE, IUEL, IOUT, g, lmOff, b.lmWords, LINDEL);
  }
  if (M.KMODEL >= 4) insertCompressedConnections(MHT, NSN, connections, nodext);
}

GroupRows readGroupRows(int g, int* A, const int* LEST_, int* INDE, int IOUT, int IUEL,
                        int LINDEL) {
  GroupRows b = groupArea(g, A, LEST_);
  RANDRD(b.block, INDE, IUEL, IOUT, g, b.length, LINDEL);
  return groupHead(g, b);
}

void groupEquationLists(int* LM, const int* ID) {
  const EngineState& E = engineState();
  const ModsizBlock& M = E.MODSIZ;
  const GrpctlBlock& G = E.GRPCTL;
  int q[7];
  groupFreedomRows(M.IDOF.data(), M.NSF, G.LINK, G.NNF, q);
  elementEquationLists(LM, G.NDF, G.NELE, G.NNM, ID, M.NSF, M.NSN, q, G.NNF);
}
