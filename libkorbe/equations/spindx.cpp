// Row structure of the sparse stiffness storage without constraint equations (the rows are
// built by buildRows of sprows.h).
#include <algorithm>
#include <string>
#include <vector>

#include "control/blocks.h"
#include "control/msgstop.h"
#include "control/workarr.h"
#include "equations/sparsk.h"
#include "equations/sprows.h"
#include "shell/msgvw.h"
#include "unitio/fio.h"
#include "unitio/fview.h"

namespace {

// Does not return, so code behind a failed range check may use the number as an index without
// testing it again.
[[noreturn]] void badTable(int node, int entry) {
  WRTMSG(" NODE CONNECTION TABLE OF NODE " + std::to_string(node) + " HOLDS NODE " +
         std::to_string(entry) + ", OUTSIDE THE MODEL");
  STPRUN("STOP");
}

// Only reports; the callers end the run themselves with STPRUN.
void storageMessage() {
  int none = 0;
  MSGPUT(200620, 1, none, " ", 0, nullptr);
}

// Sorts a connection list and drops repeated entries.
void sortUnique(std::vector<int>& list) {
  // std::unique drops only neighbouring equals, so the list must ascend first: 5, 3, 5 becomes 3,
  // 5, 5 and then 3, 5.
  if (!std::is_sorted(list.begin(), list.end())) std::sort(list.begin(), list.end());
  list.erase(std::unique(list.begin(), list.end()), list.end());
}

}  // namespace

// Inverts NORDER into INVORD, builds the table by position in TREN, moves it and the order list
// into A, and lets buildRows fill IA and JA behind them. The new starts and sizes go into the
// shared POINTR and MODSIZ blocks; LNORD returns the start of the moved order list.
void SPINDX(int* MHT_, const int* NORDER_, const int& /*IDUM*/, const int& MCON, const int& NEQ1,
            int* INVORD_, int* TREN_, int& LNORD, int* A) {
  EngineState& E = engineState();
  PointrBlock& P = E.POINTR;
  ModsizBlock& M = E.MODSIZ;
  const int NSN = M.NSN, NSF = M.NSF, NEQ = NEQ1 - 1;
  // One column for the row's own position and at most one for each of the MCON entries, so the
  // shifting insertion below stays inside the table.
  const int ncol = MCON + 1;
  F2<const int> MHT(MHT_, NSN, std::max(MCON, 1));
  F1<const int> NORDER(NORDER_, NSN);
  F1<int> INV(INVORD_, NSN);
  F2<int> T(TREN_, NSN, ncol);

  // Renumbered table: row p holds p and the later positions connected to it, ascending.
  for (int i = 1; i <= NSN; ++i) INV(i) = 0;
  std::fill_n(TREN_, int64_t{NSN} * ncol, 0);
  for (int p = 1; p <= NSN; ++p) {
    const int n = NORDER(p);
    // INV was zeroed, so a nonzero value means the node already has a position. Once all NSN
    // positions pass, every node has exactly one, and INV can be used as a row number.
    if (n < 1 || n > NSN || INV(n) != 0) badTable(p, n);
    INV(n) = p;
  }
  for (int i = 1; i <= NSN; ++i) {
    const int p = INV(i);
    T(p, 1) = p;
    int used = 1;
    for (int k = 1; k <= MCON; ++k) {
      const int n = MHT(i, k);
      if (n == 0) break;
      if (n < 1 || n > NSN) badTable(i, n);
      const int e = INV(n);
      // With the order 3, 1, 2 node 3 has position 1, node 1 position 2 and node 2 position 3.
      // Node 1, connected to 3 and 2, gives row 2 the entries 2, 3: position 1 is earlier and is
      // skipped here.
      if (e <= p) continue;
      int c = 2;
      while (c <= used && T(p, c) < e) ++c;
      if (c <= used && T(p, c) == e) continue;
      // Shifts from the end so that no entry is overwritten before it has moved.
      for (int d = used; d >= c; --d) T(p, d + 1) = T(p, d);
      T(p, c) = e;
      ++used;
    }
  }

  // The order list and the table move to the structure area; IA and JA follow.
  WorkArray a(A, P.MAMAX);
  // Copied before the table moves, so the list survives even if the table's new place overlaps
  // NORDER; the rows below read this copy too.
  const std::vector<int> order(NORDER_, NORDER_ + NSN);
  const int64_t lord = P.LADJ1;
  const int64_t ltab = nextStart(lord, NSN);
  const int64_t lia = nextStart(ltab, int64_t{ncol} * NSN);
  const int64_t liac = nextStart(lia, NEQ1);
  int* tnew = a.ints(ltab, int64_t{ncol} * NSN);
  copyWords(tnew, TREN_, int64_t{ncol} * NSN);
  std::copy(order.begin(), order.end(), a.ints(lord, NSN));
  LNORD = wordIndex(lord);
  P.LADJ2 = wordIndex(ltab);
  P.LIA = wordIndex(lia);
  P.LIAC = wordIndex(liac);
  // JA gets whatever is left of the work array behind its start, or no words if that start already
  // lies beyond MAMAX.
  M.NAW = wordIndex(std::max<int64_t>(P.MAMAX - liac, 0));
  const int IUSUM = E.IOUNIT.IUSUM;
  unitio::WRITE(IUSUM, "(1X,'2MAMAX,LIAC,NAW',3(I12,1X))", P.MAMAX, P.LIAC, M.NAW);

  F2<const int> TT(tnew, NSN, ncol);
  F1<const int> ORD(order.data(), NSN);
  // Turns positions back into node numbers. Column 1 is the row itself, so the walk starts at
  // column 2 and ends at the first zero.
  auto later = [&](int p, std::vector<int>& list) {
    list.clear();
    for (int k = 2; k <= ncol && TT(p, k) != 0; ++k) list.push_back(ORD(TT(p, k)));
  };
  int* ia = a.ints(lia, NEQ1);
  int* ja = a.ints(liac, std::max(M.NAW, 0));
  const int64_t nnz = buildRows(
      NSN, NSN, NSF, a.ints(P.LID, int64_t{NSF} * NSN), [&](int p) { return ORD(p); }, later, ia,
      ja, M.NAW);
  if (nnz > M.NAW) {
    WRTMSG(" PONITER EXCEEDS SPEFICIED MAMAX !");
    storageMessage();
    unitio::WRITE(IUSUM, "(' nsn,mcon,nawp,naw',4(I10,1X))", NSN, MCON,
                  clampWord(int64_t{M.NAW} + 1), M.NAW);
    WRTMSG(" THE MODEL IS TOO BIG TO RUN !");
    STPRUN("STOP");
  }
  // The test above bounds the count by NAW, an int, so narrowing it loses nothing.
  M.NNZ = static_cast<int>(nnz);
  F1<int>(ia, NEQ1)(NEQ + 1) = M.NNZ + 1;
  unitio::WRITE(IUSUM, "(' nsn,mcon,nawp,naw',4(I10,1X))", NSN, MCON, M.NNZ, M.NAW);
}

namespace {

// Shared end of SPCNT1 and SPCNT2.
template <class Later>
void countedRows(const int* ID, int* JA, int* IA, const int& NEQ1, Later later) {
  // Here a row's position is its node number, so no order list is needed. The caller's later
  // function must give only nodes after the row's own, ascending and without repeats.
  EngineState& E = engineState();
  ModsizBlock& M = E.MODSIZ;
  const int64_t nnz = buildRows(
      M.NSN, M.NSN, M.NSF, ID, [](int p) { return p; }, later, IA, JA, M.NAW);
  if (nnz > M.NAW) {
    storageMessage();
    STPRUN("STOP");
  }
  M.NNZ = static_cast<int>(nnz);
  F1<int>(IA, NEQ1)(NEQ1) = M.NNZ + 1;
  unitio::WRITE(E.IOUNIT.IUSUM, "(/,1X,'TOTAL NUMBER of ELEMENTS in SPARSE [K] = ',I10,/)", M.NNZ);
}

}  // namespace

// Rewrites MHT in place before the rows are built: with MCON = 4, row 2 holding 5, 1, 3, 5 becomes
// 3, 5, 0, 0. The earlier connections are lost to later readers of the table.
void SPCNT1(int* MHT_, const int* ID, int* JA, int* IA, const int& MCON, const int& NEQ1) {
  const int NSN = engineState().MODSIZ.NSN;
  F2<int> MHT(MHT_, NSN, std::max(MCON, 1));

  // Each row keeps only its connections to later nodes, ascending, from column 1.
  int bad = 0, badEntry = 0;
#pragma omp parallel
  {
    std::vector<int> list;
#pragma omp for schedule(static)
    for (int i = 1; i <= NSN; ++i) {
      list.clear();
      for (int k = 1; k <= MCON; ++k) {
        const int n = MHT(i, k);
        if (n == 0) break;
        if (n < 1 || n > NSN) {
#pragma omp critical(spcnt1_bad)
          // Keeps the lowest failing row, so the message does not depend on how the threads run.
          if (bad == 0 || i < bad) bad = i, badEntry = n;
          break;
        }
        if (n > i) list.push_back(n);
      }
      sortUnique(list);
      int k = 0;
      // The row was read into the list completely before this overwrites it; the zeros that follow
      // end later walks.
      for (const int n : list) MHT(i, ++k) = n;
      while (k < MCON) MHT(i, ++k) = 0;
    }
  }
  if (bad != 0) badTable(bad, badEntry);

  countedRows(ID, JA, IA, NEQ1, [&](int i, std::vector<int>& list) {
    list.clear();
    for (int k = 1; k <= MCON && MHT(i, k) != 0; ++k) list.push_back(MHT(i, k));
  });
}

// MHT holds NSN counts, then NSN row starts, then the entries. With NSN = 4 and a count of 2 for
// node 1, row 1 starts at word 9 and row 2 at word 11.
void SPCNT2(const int* MHT_, const int* ID, int* JA, int* IA, const int& /*IDUM*/,
            const int& NEQ1) {
  const int NSN = engineState().MODSIZ.NSN;
  F1<const int> MHT(MHT_);

  // Rows are read, never changed; entries outside the model stop the run before any row is
  // built.
  int bad = 0, badEntry = 0;
#pragma omp parallel for schedule(static)
  for (int i = 1; i <= NSN; ++i) {
    const int count = MHT(i);
    for (int k = 0; k < count; ++k) {
      const int n = MHT(int64_t{MHT(NSN + i)} + k);
      if (n == 0) break;
      if (n < 1 || n > NSN) {
#pragma omp critical(spcnt2_bad)
        if (bad == 0 || i < bad) bad = i, badEntry = n;
        break;
      }
    }
  }
  if (bad != 0) badTable(bad, badEntry);

  countedRows(ID, JA, IA, NEQ1, [&](int i, std::vector<int>& list) {
    list.clear();
    const int count = MHT(i);
    for (int k = 0; k < count; ++k) {
      const int n = MHT(int64_t{MHT(NSN + i)} + k);
      if (n == 0) break;
      // The stored row names earlier nodes as well; they are filtered on reading because MHT must
      // stay unchanged.
      if (n > i) list.push_back(n);
    }
    sortUnique(list);
  });
}

// Builds IA and JA from the element equation lists instead of a node table: it gathers the lists,
// inverts them to elements per equation, then joins the lists of each equation's elements.
void sparseRowsFromGroups(int* A, const int* LEST, int* INDE, const int& IOUT, const int& IUEL,
                          const int& LINDEL, int* IA_, int* JA_) {
  EngineState& E = engineState();
  ModsizBlock& M = E.MODSIZ;
  PointrBlock& P = E.POINTR;
  const int NEQ = M.NEQ;
  // Reading the groups moves the current group; the caller's stays as it was.
  const GrpctlBlock group = E.GRPCTL;
  const int lnu = P.LNU, llm = P.LLM;

  // The equations of every element, element after element.
  std::vector<int> eqs;
  std::vector<int64_t> first{0};
  for (int g = 1; g <= M.NEG; ++g) {
    const GroupRows b = readGroupRows(g, A, LEST, INDE, IOUT, IUEL, LINDEL);
    // Must follow readGroupRows, which makes g the current group.
    const int NDF = E.GRPCTL.NDF, NELE = E.GRPCTL.NELE;
    for (int e = 0; e < NELE; ++e) {
      for (int k = 0; k < NDF; ++k) {
        const int r = b.lm[int64_t{e} * NDF + k];
        if (r > NEQ) {
          WRTMSG(" ELEMENT GROUP " + std::to_string(g) + " NAMES EQUATION " + std::to_string(r) +
                 " OF " + std::to_string(NEQ));
          STPRUN("STOP");
        }
        // Zero and negative numbers get no row or column here.
        if (r > 0) eqs.push_back(r);
      }
      // An element without positive equations repeats the previous start and so has an empty
      // range.
      first.push_back(static_cast<int64_t>(eqs.size()));
    }
  }
  E.GRPCTL = group;
  P.LNU = lnu;
  P.LLM = llm;

  // The elements of every equation.
  const int64_t nel = static_cast<int64_t>(first.size()) - 1;
  std::vector<int64_t> at(static_cast<size_t>(NEQ) + 2, 0);
  // Counting one place ahead makes the sums below yield starts. Elements {1, 2} and {2, 3} give at
  // = 0, 0, 1, 3, 4, so equation 2 owns places 1 and 2 of elems.
  for (const int r : eqs) ++at[static_cast<size_t>(r) + 1];
  for (int r = 1; r <= NEQ; ++r) at[static_cast<size_t>(r) + 1] += at[static_cast<size_t>(r)];
  // A moving copy, since at is still needed for the range bounds.
  std::vector<int64_t> fill(at.begin(), at.end());
  std::vector<int64_t> elems(eqs.size());
  for (int64_t e = 0; e < nel; ++e)
    for (int64_t k = first[static_cast<size_t>(e)]; k < first[static_cast<size_t>(e) + 1]; ++k)
      elems[static_cast<size_t>(fill[static_cast<size_t>(eqs[static_cast<size_t>(k)])]++)] = e;

  // Row r: r, then every later equation sharing an element with it, ascending.
  F1<int> IA(IA_, NEQ + 1);
  F1<int> JA(JA_, std::max(M.NAW, 0));
  // Stamped with the row number, so it needs no clearing between rows; 0 matches no row.
  std::vector<int> seen(static_cast<size_t>(NEQ) + 1, 0), row;
  int64_t pos = 1;
  for (int r = 1; r <= NEQ; ++r) {
    // The diagonal is stored even if no element names the equation.
    row.assign(1, r);
    seen[static_cast<size_t>(r)] = r;
    for (int64_t i = at[static_cast<size_t>(r)]; i < at[static_cast<size_t>(r) + 1]; ++i) {
      const int64_t e = elems[static_cast<size_t>(i)];
      for (int64_t k = first[static_cast<size_t>(e)]; k < first[static_cast<size_t>(e) + 1]; ++k) {
        const int c = eqs[static_cast<size_t>(k)];
        if (c > r && seen[static_cast<size_t>(c)] != r) {
          seen[static_cast<size_t>(c)] = r;
          row.push_back(c);
        }
      }
    }
    // The diagonal stays first and is smaller than the rest, so the whole row ascends, as
    // addSparse needs for its single walk.
    std::sort(row.begin() + 1, row.end());
    // Tested before the row is stored, so JA is not written past NAW.
    if (pos - 1 + static_cast<int64_t>(row.size()) > M.NAW) {
      storageMessage();
      STPRUN("STOP");
    }
    IA(r) = static_cast<int>(pos);
    for (const int c : row) JA(pos++) = c;
  }
  // For the two elements above, JA is 1, 2, 2, 3, 3 and IA is 1, 3, 5, 6, with NNZ = 5.
  M.NNZ = static_cast<int>(pos - 1);
  IA(NEQ + 1) = M.NNZ + 1;
}
