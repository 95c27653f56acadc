// Numbering and storage structure of the system condensed for the constraint equations: free
// and slave equation numbers, the element equation lists, the SM and SS zones, the sparse rows
// or skyline heights of the free equations, and the shift of the slave numbers.
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "control/blocks.h"
#include "control/msgstop.h"
#include "control/randio.h"
#include "control/workarr.h"
#include "equations/mpc.h"
#include "equations/mpctab.h"
#include "equations/sparsk.h"
#include "equations/sprows.h"
#include "shell/msgvw.h"
#include "unitio/fio.h"
#include "unitio/fview.h"

namespace {

constexpr int kMsgStorage = 200620;
constexpr int kMsgLonelySlave = 200680;
constexpr int kMsgWorkspace = 201430;
// Words of an element-group block up to its array starts.
constexpr int kBlockHead = 49;

// Both stop routines are marked noreturn because their callers test a limit and then go straight
// on to the access which that limit guards.
[[noreturn]] void stopMessage(int id) {
  int none = 0;
  MSGPUT(id, 1, none, " ", 0, nullptr);
  STPRUN("STOP");
}

[[noreturn]] void stopWith(const std::string& line) {
  WRTMSG(line);
  STPRUN("STOP");
}

// The node of slave index s: full slaves first, then the partial ones.
int slaveNode(const int* SMNF, const int* SMNP, int NSLF, int s) {
  return s <= NSLF ? F1<const int>(SMNF)(s) : F1<const int>(SMNP)(s - NSLF);
}

// True when row r of a connection table of R rows holds no entry.
template <bool Compressed>
bool rowEmpty(const int* T, int R, int r) {
  if constexpr (Compressed)
    return Packed(const_cast<int*>(T), R).first(r) < 1;
  else
    return F2<const int>(T, std::max(R, 1))(r, 1) < 1;
}

// On entry ID holds 0 for a free freedom, a positive mark for a fixed one and a negative mark for
// a slave one. The numbering leaves a positive free equation number, 0 for fixed, and minus the
// slave equation number. The zone and row builders below select freedoms by these signs, so they
// must run after it.
template <bool Compressed>
void numberEquations(int NSN, int NSF, int NRED, int NSLV, int NSLF, int& NTOT, int& NSEQ,
                     int& NMEQ, const int* NORDER_, int* INVORD_, int* NPMAP_, const int* IREDN_,
                     const int* ISLVX_, int* ID_, const int* NCT, const int* SRT, const int* SST,
                     const int* SMNF, const int* SMNP) {
  F2<int> ID(ID_, NSF, NSN);
  F1<const int> IREDN(IREDN_, NSN), ISLVX(ISLVX_, NSN);
  F1<int> NPMAP(NPMAP_, NRED);

  // 1. Nodes without connections are fixed; a slave node without any is an error.
  for (int i = 1; i <= NSN; ++i) {
    const int r = IREDN(i);
    if (r >= 1 && !rowEmpty<Compressed>(NCT, NRED, r)) continue;
    const int s = ISLVX(i);
    if (s < 1) {
      for (int j = 1; j <= NSF; ++j) ID(j, i) = 1;
    } else if (rowEmpty<Compressed>(SRT, NSLV, s) && rowEmpty<Compressed>(SST, NSLV, s)) {
      stopMessage(kMsgLonelySlave);
    }
  }

  // 2. Position to node.
  if constexpr (Compressed) {
    // In the packed form IREDN already gives the position, so no order list is needed and the
    // callers pass null for NORDER and INVORD.
    for (int i = 1; i <= NSN; ++i)
      if (IREDN(i) > 0) NPMAP(IREDN(i)) = i;
  } else {
    F1<const int> NORDER(NORDER_, NRED);
    F1<int> INV(INVORD_, NRED);
    // INV is cleared first because a nonzero entry marks a node that already has a position in the
    // check below.
    for (int r = 1; r <= NRED; ++r) INV(r) = 0;
    for (int p = 1; p <= NRED; ++p) {
      const int r = NORDER(p);
      // NRED entries, all in range and none repeated, make NORDER a permutation, so each position
      // is taken exactly once. NORDER = (3, 1, 2) gives INV(3) = 1, INV(1) = 2 and INV(2) = 3, and
      // the node with IREDN = 3 lands at position 1.
      if (r < 1 || r > NRED || INV(r) != 0)
        stopWith(" NODE ORDER LIST INVALID AT POSITION " + std::to_string(p) + ": NODE " +
                 std::to_string(r));
      INV(r) = p;
    }
    for (int i = 1; i <= NSN; ++i)
      if (IREDN(i) > 0) NPMAP(INV(IREDN(i))) = i;
  }

  // 3. Free equations position by position; slave marks stay.
  NMEQ = 0;
  for (int p = 1; p <= NRED; ++p) {
    const int n = NPMAP(p);
    for (int j = 1; j <= NSF; ++j) {
      int& e = ID(j, n);
      if (e < 0) continue;
      // The old mark is read before it is replaced. With NMEQ at 4, a node with marks (0, 1, -1)
      // becomes (5, 0, -1), and NMEQ ends at 5.
      e = e > 0 ? 0 : ++NMEQ;
    }
  }

  // 4. Slave equations slave by slave. A fully constrained slave has no free freedom left.
  NSEQ = 0;
  for (int s = 1; s <= NSLV; ++s) {
    const int n = slaveNode(SMNF, SMNP, NSLF, s);
    for (int j = 1; j <= NSF; ++j) {
      int& e = ID(j, n);
      if (s <= NSLF && e >= 0) e = 0;
      // Numbers rise with s and then with j. The zone builders walk the slaves in this same order,
      // which lets them store just the end of each list.
      if (e < 0) e = -(++NSEQ);
    }
  }
  NTOT = NMEQ + NSEQ;
}

// Lists, for each slave equation, the free equations of the nodes it is tied to. ISMZP(q) is the
// end of the list of slave equation q, which begins after ISMZP(q - 1), or at 1 for the first.
// Lists of 3 and 2 entries give ISMZP = (3, 5), so the second one is SMZ(4..5).
template <bool Compressed>
void smZone(int NSF, int NSLV, int NSLF, int MWSM, int& LSMZ, const int* INVORD_,
            const int* NPMAP_, const int* ID_, const int* SRT, const int* SMNF, const int* SMNP,
            int* SMZ_, int* ISMZP_) {
  const EngineState& E = engineState();
  const int64_t cap = E.MPCPTR.LSMZMX;
  F2<const int> ID(ID_, NSF);
  F1<const int> NPMAP(NPMAP_);
  F1<int> SMZ(SMZ_, std::max<int64_t>(cap, 1)), ISMZP(ISMZP_);
  int64_t used = 0;
  std::vector<int> list;
  for (int s = 1; s <= NSLV; ++s) {
    const int n = slaveNode(SMNF, SMNP, NSLF, s);
    rowEntries<Compressed>(SRT, NSLV, s, MWSM, list);
    // The full table holds reduced node numbers, not positions. Since free equations are numbered
    // position by position, sorting the positions makes the equation numbers ascend within each
    // list.
    if constexpr (!Compressed) {
      F1<const int> INV(INVORD_);
      for (int& k : list) k = INV(k);
      std::sort(list.begin(), list.end());
    }
    for (int j = 1; j <= NSF; ++j) {
      const int e = ID(j, n);
      if (e >= 0) continue;
      for (const int pos : list) {
        const int m = NPMAP(pos);
        for (int l = 1; l <= NSF; ++l) {
          // Fixed freedoms (0) and slave freedoms (negative) have no free equation and are left
          // out.
          if (ID(l, m) <= 0) continue;
          // The count is raised and tested before the write, so a full zone stops the run before
          // SMZ is passed.
          if (++used > cap) stopMessage(kMsgWorkspace);
          SMZ(used) = ID(l, m);
        }
      }
      // The end is stored even when the list is empty, where it equals the previous end. The index
      // -e needs unshifted slave numbers; after a forward EQSHFT it would point IOFF places
      // further on.
      ISMZP(-e) = static_cast<int>(used);
    }
  }
  // Without a single entry the zone still gets length 1 with a zero in it, so LSMZ is at least 1
  // and the capacity must be at least 1 too.
  if (used == 0) {
    if (cap < 1) stopMessage(kMsgWorkspace);
    used = 1;
    SMZ(1) = 0;
    if (E.MPCPTR.NSEQ >= 1) ISMZP(1) = 0;
  }
  LSMZ = static_cast<int>(used);
}

// Counterpart of smZone for the coupling of slaves with slaves, with the same list ends in ISSZP.
// Rows of SST hold slave indices, so slaveNode finds their nodes and no position map is needed.
// LSSZ stays 0 when there is no coupling.
template <bool Compressed>
void ssZone(int NSF, int NSLV, int NSLF, int MWSS, int& LSSZ, const int* ID_, const int* SST,
            const int* SMNF, const int* SMNP, int* ISSZP_, int* SSZ_) {
  const int64_t cap = engineState().MPCPTR.LSSZMX;
  F2<const int> ID(ID_, NSF);
  F1<int> SSZ(SSZ_, std::max<int64_t>(cap, 1)), ISSZP(ISSZP_);
  int64_t used = 0;
  std::vector<int> list;
  for (int s = 1; s <= NSLV; ++s) {
    const int n = slaveNode(SMNF, SMNP, NSLF, s);
    rowEntries<Compressed>(SST, NSLV, s, MWSS, list);
    for (int j = 1; j <= NSF; ++j) {
      const int e = ID(j, n);
      if (e >= 0) continue;
      for (const int t : list) {
        const int m = slaveNode(SMNF, SMNP, NSLF, t);
        for (int l = 1; l <= NSF; ++l) {
          if (ID(l, m) >= 0) continue;
          if (++used > cap) stopMessage(kMsgWorkspace);
          // Slave equations are stored without their sign, so ID = -4 is entered as 4.
          SSZ(used) = -ID(l, m);
        }
      }
      ISSZP(-e) = static_cast<int>(used);
    }
  }
  LSSZ = static_cast<int>(used);
}

// Sorts a list of positions and drops repeated entries.
void sortUnique(std::vector<int>& list) {
  std::sort(list.begin(), list.end());
  list.erase(std::unique(list.begin(), list.end()), list.end());
}

// The end of the sparse rows: NNZ within NAW, IA(NMEQ + 1).
void finishRows(int64_t nnz, int64_t NAW, int& NNZ, int* IA_, int NMEQ1) {
  if (nnz > NAW) stopMessage(kMsgStorage);
  NNZ = static_cast<int>(nnz);
  // The closing entry points one past the last coefficient, so the last row gets its length from
  // IA(i + 1) - IA(i) like the others. With NNZ = 12 it is 13.
  F1<int>(IA_, NMEQ1)(NMEQ1) = NNZ + 1;
}

}  // namespace

void EQNUM2(const int& /*IDUM1*/, const int& NSN, const int& NSF, const int& NRED,
            const int& NSLV, const int& NSLF, int& NTOT, int& NSEQ, int& NMEQ, const int* NORDER,
            int* INVORD, int* NPMAP, const int* IREDN, const int* ISLVX, int* ID,
            const int& /*IDUM2*/, const int& /*IDUM3*/, const int& /*IDUM4*/, const int* NCT,
            const int* SRT, const int* SST, const int* SMNF, const int* SMNP) {
  numberEquations<false>(NSN, NSF, NRED, NSLV, NSLF, NTOT, NSEQ, NMEQ, NORDER, INVORD, NPMAP,
                         IREDN, ISLVX, ID, NCT, SRT, SST, SMNF, SMNP);
}

void EQNUM1(const int& /*IDUM1*/, const int& NSN, const int& NSF, const int& NRED,
            const int& NSLV, const int& NSLF, int& NTOT, int& NSEQ, int& NMEQ,
            const int* /*NORDER*/, int* /*INVORD*/, int* NPMAP, const int* IREDN,
            const int* ISLVX, int* ID, const int& /*IDUM2*/, const int& /*IDUM3*/,
            const int& /*IDUM4*/, const int* NCT, const int* SRT, const int* SST,
            const int* SMNF, const int* SMNP) {
  numberEquations<true>(NSN, NSF, NRED, NSLV, NSLF, NTOT, NSEQ, NMEQ, nullptr, nullptr, NPMAP,
                        IREDN, ISLVX, ID, NCT, SRT, SST, SMNF, SMNP);
}

// Takes the element groups one at a time through the same workspace area: read the block, move its
// array starts, build its equation lists from ID, write it back. The space needed is that of the
// largest block, not the sum. ID must already hold the equation numbers.
void LMBILD(int* INDE, const int* ID, const int* LEST_, int* A, const int& NSN, const int& NEG,
            const int& NSF, const int* IDOF, const int& IOUT, const int& IUEL,
            const int& LINDEL) {
  EngineState& E = engineState();
  PointrBlock& P = E.POINTR;
  GrpctlBlock& G = E.GRPCTL;
  const WorkArray a(A, P.MAMAX);
  F1<const int> LEST(LEST_, NEG);
  // The blocks are read behind the constraint workspace, where the renumbering worked.
  E.MPCPTR.LGBLK = E.MPCPTR.LMPEND;
  const int64_t start = E.MPCPTR.LGBLK;
  for (int g = 1; g <= NEG; ++g) {
    G.IGRP = g;
    const int len = LEST(g);
    // Words 36 to 49 are read and rewritten below, so a shorter block would be overrun.
    if (len < kBlockHead)
      stopWith(" ELEMENT GROUP " + std::to_string(g) + ": BLOCK OF " + std::to_string(len) +
               " WORDS TOO SHORT");
    if (!sliceFits(start, len, P.MAMAX)) stopMessage(kMsgWorkspace);
    int* blk = a.ints(start, len);
    RANDRD(blk, INDE, IUEL, IOUT, g, len, LINDEL);
    F1<int> w(blk, len);
    // Word 36 is the position the block had when it was stored. The difference is taken before the
    // loop, which overwrites that word in its first pass. With word 36 = 5001, word 43 = 5401 and
    // start = 9001, diff is 4000 and the words become 9001 and 9401.
    const int64_t diff = start - w(36);
    for (int k = 36; k <= kBlockHead; ++k) w(k) = wordIndex(w(k) + diff);
    G.setWords(&w(1), 24);
    for (int k = 0; k < 14; ++k) P.at(12 + k) = w(36 + k);
    // Both words were moved by the same amount, so their difference is the offset of the equation
    // list from the block start, 400 in the example above.
    const int64_t lmOff = int64_t{w(43)} - w(36);
    // The product is formed in 64 bits, so large counts from the block cannot overflow before the
    // bounds test. NDF = 24 with NELE = 100 needs 2400 words.
    const int64_t lmLen = int64_t{G.NDF} * std::max(G.NELE, 0);
    if (G.NELE < 0 || G.NDF < 0 || lmOff < 0 || lmOff + lmLen > len)
      stopWith(" ELEMENT GROUP " + std::to_string(g) + ": EQUATION LIST OUTSIDE ITS BLOCK");
    int q[7];
    groupFreedomRows(IDOF, NSF, G.LINK, G.NNF, q);
    elementEquationLists(blk + lmOff, G.NDF, G.NELE, G.NNM, ID, NSF, NSN, q, G.NNF);
    // The next group is read over this area, so the finished lists have to be on the unit before
    // the loop goes on. The moved array starts are written with them.
    RANDWR(blk, INDE, IUEL, IOUT, g, len, LINDEL);
  }
}

void SMZONE(const int& /*IDUM1*/, const int& /*IDUM2*/, const int& NSF, const int& /*IDUM3*/,
            const int& NSLV, const int& NSLF, const int& /*NSLP*/, const int& /*IDUM4*/,
            const int& /*IDUM5*/, int& LSMZ, const int& /*IDUM6*/, const int* NPMAP,
            const int* ID, const int* SRT, const int* SMNF, const int* SMNP, int* SMZ, int* ISMZP,
            int* /*IWORK*/, const int& /*IDUM7*/) {
  smZone<true>(NSF, NSLV, NSLF, 0, LSMZ, nullptr, NPMAP, ID, SRT, SMNF, SMNP, SMZ, ISMZP);
}

void SMZON2(const int& /*IDUM1*/, const int& /*IDUM2*/, const int& NSF, const int& /*IDUM3*/,
            const int& NSLV, const int& NSLF, const int& /*NSLP*/, const int& /*IDUM4*/,
            const int& MWSM, int& LSMZ, const int* INVORD, const int* NPMAP, const int* ID,
            const int* SRT, const int* SMNF, const int* SMNP, int* SMZ, int* ISMZP,
            int* /*IWORK*/, const int& /*IDUM5*/) {
  smZone<false>(NSF, NSLV, NSLF, MWSM, LSMZ, INVORD, NPMAP, ID, SRT, SMNF, SMNP, SMZ, ISMZP);
}

void SSZONE(const int& /*IDUM1*/, const int& /*IDUM2*/, const int& NSF, const int& NSLV,
            const int& NSLF, const int& /*IDUM3*/, const int& /*IDUM4*/, int& LSSZ,
            const int* ID, const int* SST, const int* SMNF, const int* SMNP, int* ISSZP,
            int* SSZ) {
  ssZone<true>(NSF, NSLV, NSLF, 0, LSSZ, ID, SST, SMNF, SMNP, ISSZP, SSZ);
}

void SSZON2(const int& /*IDUM1*/, const int& /*IDUM2*/, const int& NSF, const int& NSLV,
            const int& NSLF, const int& /*IDUM3*/, const int& MWSS, int& LSSZ, const int* ID,
            const int* SST, const int* SMNF, const int* SMNP, int* ISSZP, int* SSZ) {
  ssZone<false>(NSF, NSLV, NSLF, MWSS, LSSZ, ID, SST, SMNF, SMNP, ISSZP, SSZ);
}

// Builds the sparse rows from the packed table, where row p and its entries are positions. Only
// later positions are kept, which gives the upper triangle.
void SPCNT3(const int* NCT, const int* ID, int* JA, int* IA, const int* NPMAP_,
            const int& /*IDUM*/, const int& NMEQ1, const int& NRED) {
  EngineState& E = engineState();
  ModsizBlock& M = E.MODSIZ;
  F1<const int> NPMAP(NPMAP_, NRED);
  const auto later = [&](int p, std::vector<int>& list) {
    rowEntries<true>(NCT, NRED, p, 0, list);
    // Filtering and sorting come before the change to node numbers, because node numbers say
    // nothing about equation order. For p = 2 the entries 5, 1, 4, 5 become 4, 5 and then
    // NPMAP(4), NPMAP(5).
    list.erase(std::remove_if(list.begin(), list.end(), [p](int k) { return k <= p; }),
               list.end());
    sortUnique(list);
    for (int& k : list) k = NPMAP(k);
  };
  const int64_t nnz = buildRows(
      M.NSN, NRED, M.NSF, ID, [&](int p) { return NPMAP(p); }, later, IA, JA, M.NAW);
  finishRows(nnz, M.NAW, M.NNZ, IA, NMEQ1);
  unitio::WRITE(E.IOUNIT.IUSUM, "(/,1X,'TOTAL NUMBER of ELEMENTS in SPARSE [K] = ',I10,/)",
                M.NNZ);
}

// For NSOLVE <= 0 it sets up the skyline (MHT, MAXA, MK, NWK), otherwise the sparse rows (IA, JA,
// NNZ). Both work from the full table, whose rows and entries are reduced node numbers, so NORDER
// leads from a position to its row and INV leads back.
void SPFILL(const int& NSOLVE, const int& /*IDUM*/, const int& NSF, const int& NRED,
            const int& NMEQ, const int& NMEQ1, const int& MCON, int& MK, const int* NORDER_,
            const int* INVORD_, const int* NPMAP_, const int* ID_, const int* NCT, int* MHT_,
            int* MAXA_, int& NWK, const int& NAW, int& NNZ, int* JA, int* IA) {
  const int NSN = engineState().MODSIZ.NSN;
  F1<const int> NORDER(NORDER_, NRED), INV(INVORD_, NRED), NPMAP(NPMAP_, NRED);
  F2<const int> ID(ID_, NSF, NSN);
  // The positions of the neighbours of the node at position p (through its table row).
  std::vector<int> list;
  const auto neighbours = [&](int p, std::vector<int>& out) {
    rowEntries<false>(NCT, NRED, NORDER(p), MCON, out);
    for (int& k : out) k = INV(k);
  };
  // Equation numbers rise with j within a node, so the first positive one is also its smallest.
  // The result 0 means that the node has no free equation.
  const auto firstFree = [&](int n) {
    for (int j = 1; j <= NSF; ++j)
      if (ID(j, n) > 0) return ID(j, n);
    return 0;
  };

  if (NSOLVE <= 0) {
    F1<int> MHT(MHT_, NMEQ), MAXA(MAXA_, NMEQ1);
    MAXA(1) = 1;
    if (NMEQ >= 1) MHT(1) = 0;
    int mk = 0;
    // MAXA(q + 1) builds on MAXA(q), so the equations must come up in ascending order. Going by
    // position and then by j gives just that order.
    for (int p = 1; p <= NRED; ++p) {
      const int n = NPMAP(p);
      if (firstFree(n) == 0) continue;
      int low = p;
      neighbours(p, list);
      // A neighbour without free equations is passed over, since its 0 from firstFree would
      // stretch the column up to a row that does not exist.
      for (const int q : list)
        if (q < low && firstFree(NPMAP(q)) > 0) low = q;
      const int u = firstFree(NPMAP(low));
      for (int j = 1; j <= NSF; ++j) {
        const int q = ID(j, n);
        if (q <= 0) continue;
        // The column reaches up to the first free equation of the earliest connected position. For
        // equations 7 and 8 with u = 4 the heights are 3 and 4, and MAXA(7) = 20 leads to MAXA(8)
        // = 24 and MAXA(9) = 29.
        MHT(q) = q - u;
        const int64_t next = int64_t{MAXA(q)} + MHT(q) + 1;
        if (next > INT32_MAX) stopMessage(kMsgStorage);
        MAXA(q + 1) = static_cast<int>(next);
        mk = std::max(mk, MHT(q));
      }
    }
    // MK counts the diagonal as well. Without free equations it is 1 and NWK is 0.
    MK = mk + 1;
    NWK = MAXA(NMEQ + 1) - 1;
    return;
  }

  const auto later = [&](int p, std::vector<int>& out) {
    neighbours(p, out);
    out.erase(std::remove_if(out.begin(), out.end(), [p](int k) { return k <= p; }), out.end());
    sortUnique(out);
    for (int& k : out) k = NPMAP(k);
  };
  const int64_t nnz = buildRows(
      NSN, NRED, NSF, ID_, [&](int p) { return NPMAP(p); }, later, IA, JA, NAW);
  finishRows(nnz, NAW, NNZ, IA, NMEQ1);
}

// Moves the slave numbers away from zero by IOFF (IDIR = 1) or back (IDIR = -1); free and fixed
// entries stay. With IOFF = 200, -3 becomes -203 and returns to -3. A shift back must follow a
// forward one by the same IOFF: applied to -3 directly it gives 197, which reads as a free
// equation.
void EQSHFT(int* ID_, const int& NSN, const int& NSF, const int& IOFF, const int& IDIR) {
  if (IDIR != 1 && IDIR != -1) return;
  F2<int> ID(ID_, NSF, NSN);
  for (int n = 1; n <= NSN; ++n)
    for (int j = 1; j <= NSF; ++j)
      if (ID(j, n) < 0) ID(j, n) = IDIR == 1 ? ID(j, n) - IOFF : ID(j, n) + IOFF;
}
