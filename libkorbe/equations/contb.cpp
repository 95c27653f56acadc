// Connection tables over the reduced nodes with the two slave tables, built while the element
// groups are read, and the constraint fill that couples the masters of every slave with what
// the slave was coupled to.
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "control/blocks.h"
#include "control/errmsg.h"
#include "control/msgstop.h"
#include "control/vecops.h"
#include "equations/mpc.h"
#include "equations/mpctab.h"
#include "shell/msgvw.h"
#include "unitio/fview.h"

namespace {

constexpr int kTerms = 18;
constexpr int kFullRow = 57;
constexpr int kHugeTable = 70;
constexpr int kMsgWorkspace = 201430;

std::string str(int64_t v) { return std::to_string(v); }

// Lays out the rows of a compressed table in its slot of SLOT words: capacities CAP(1..R),
// starts behind the heads, every word of the rows cleared.
void layoutPacked(int* T_, int R, const std::vector<int>& cap, int64_t slot) {
  int64_t next = 2 * int64_t{R} + 1;
  for (int r = 1; r <= R; ++r) next += cap[r];
  if (next - 1 > slot) {
    int none = 0;
    MSGPUT(kMsgWorkspace, 1, none, " ", 0, nullptr);
    STPRUN("STOP");
  }
  F1<int> T(T_, std::max<int64_t>(slot, 1));
  next = 2 * int64_t{R} + 1;
  for (int r = 1; r <= R; ++r) {
    T(r) = cap[r];
    T(R + r) = static_cast<int>(next);
    next += cap[r];
  }
  for (int64_t k = 2 * int64_t{R} + 1; k < next; ++k) T(k) = 0;
}

[[noreturn]] void fullRow(int element, int NCONKB, const std::string& what) {
  ERRMSG(kFullRow, element, NCONKB, 0.0, 0.0, what, 3);
  STPRUN("STOP");  // error 57 is fatal
}

[[noreturn]] void smnProblem() {
  WRTMSG(" ERROR: ");
  WRTMSG(" SLAVE-MASTER NODE PROBLEM: CHECK ARRAY SMN !");
  STPRUN(" STOP ");
}

[[noreturn]] void nconkbTooSmall() {
  WRTMSG(" ERROR ! ");
  WRTMSG(" THE GIVEN MEMORY FOR NCONKB IS TOO SMALL");
  STPRUN(" STOP");
}

// The element connections of one group, into fixed-width (Packed == false) or compressed rows.
template <bool Compressed>
void addGroup(int NSN, int NELE, int NNM, int NDF, int IGRP, int NCONKB, const int* IREDN_,
              const int* ISLVX_, int& MCON, int& MWSS, int& MWSM, int* NCT_, int* SRT_,
              int* SST_, int NRED, int NSLV, const int* LM_, const int* NODEXT_) {
  F2<const int> LM(LM_, std::max(NDF, 1));
  F1<const int> IREDN(IREDN_, NSN), ISLVX(ISLVX_, NSN);
  const F2<int> NCT(NCT_, std::max(NRED, 1)), SRT(SRT_, std::max(NSLV, 1)),
      SST(SST_, std::max(NSLV, 1));
  const Packed pNCT(NCT_, NRED), pSRT(SRT_, NSLV), pSST(SST_, NSLV);
  const auto where = [&](int t, int n) {
    const int ext = NODEXT_ ? F1<const int>(NODEXT_)(n) : n;
    return "CONNECTIVITIES OF NODE " + str(ext) + " IN ELEMENT " + str(t) + " OF ELEMENT GROUP " +
           str(IGRP);
  };
  // Inserts x into row r of a table; `width` follows the longest row of a fixed-width table.
  const auto insert = [&](const F2<int>& T, const Packed& P, int r, int x, int& width, int t,
                          int n) {
    const int len = Compressed ? insertSorted(P.row(r), P.cap(r), x)
                               : insertSorted(FixedRow{T, r}, NCONKB, x);
    if (len < 0) fullRow(t, Compressed ? P.cap(r) : NCONKB, where(t, n));
    if (!Compressed) width = std::max(width, len);
  };
  for (int t = 1; t <= NELE; ++t) {
    for (int a = 1; a <= NNM; ++a) {
      const int n = LM(a, t);
      if (n == 0) continue;
      if (n < 1 || n > NSN) {
        WRTMSG(" ELEMENT " + str(t) + " OF GROUP " + str(IGRP) + " HAS NODE " + str(n) +
               " OUTSIDE 1.." + str(NSN));
        STPRUN("STOP");
      }
      const int g = IREDN(n), s = ISLVX(n);
      for (int b = 1; b <= NNM; ++b) {
        const int m = LM(b, t);
        if (m < 1 || m > NSN) continue;
        if (g > 0 && m != n && IREDN(m) != 0) insert(NCT, pNCT, g, IREDN(m), MCON, t, n);
        if (s > 0) {
          if (IREDN(m) > 0) insert(SRT, pSRT, s, IREDN(m), MWSM, t, n);
          if (ISLVX(m) > 0) insert(SST, pSST, s, ISLVX(m), MWSS, t, n);
        }
      }
    }
  }
}

// The master nodes of slave s (full slaves first).
struct Masters {
  const int *SMCF, *SMMF, *SMCP, *SMMP;
  int MPC, NSLF;
  int count(int s) const {
    return s <= NSLF ? F1<const int>(SMCF)(s) : F1<const int>(SMCP)(s - NSLF);
  }
  int node(int s, int t) const {
    return s <= NSLF ? F2<const int>(SMMF, MPC)(s, t) : F2<const int>(SMMP, MPC)(s - NSLF, t);
  }
};

// The reduced number of every master of every slave; a master that is a fully constrained
// slave (reduced number 0) stops the run.
std::vector<std::vector<int>> masterRows(const Masters& ms, int NSLV, const int* IREDN_) {
  F1<const int> IREDN(IREDN_);
  std::vector<std::vector<int>> r(static_cast<size_t>(NSLV) + 1);
  for (int s = 1; s <= NSLV; ++s)
    for (int t = 1; t <= std::min(ms.count(s), kTerms); ++t) {
      const int rm = IREDN(ms.node(s, t));
      if (rm == 0) smnProblem();
      r[s].push_back(rm);
    }
  return r;
}

// The slave-to-neighbour-master table: row p holds the masters of every slave s whose
// slave-to-slave row holds p.
template <bool Compressed>
void neighbourMasters(int NSLV, int NCONKB, int MWSS, const int* SST, int* SXT_, int& MWSX,
                      const std::vector<std::vector<int>>& rm) {
  const F2<int> SXT(SXT_, std::max(NSLV, 1));
  for (int k = 1; k <= NCONKB; ++k)
    for (int p = 1; p <= NSLV; ++p) SXT(p, k) = 0;
  MWSX = 0;
  std::vector<int> row;
  for (int s = 1; s <= NSLV; ++s) {
    rowEntries<Compressed>(SST, NSLV, s, MWSS, row);
    for (const int p : row)
      for (const int m : rm[s]) {
        const int len = insertSorted(FixedRow{SXT, p}, NCONKB, m);
        if (len < 0) nconkbTooSmall();
        MWSX = std::max(MWSX, len);
      }
  }
}

// The couplings of the fill: for every slave s, master rm of s and entry k of row s of a
// table (k != rm), the call f(rm, k).
template <bool Compressed, class F>
void forCouplings(int NSLV, const int* T, int width, const std::vector<std::vector<int>>& rm,
                  F f) {
  std::vector<int> row;
  for (int s = 1; s <= NSLV; ++s) {
    rowEntries<Compressed>(T, NSLV, s, width, row);
    for (const int m : rm[s])
      for (const int k : row)
        if (k != m) f(m, k);
  }
}

}  // namespace

void CONTB1(const int& NSN, const int& NELE, const int& NNM, const int& NDF, const int& /*IDUM1*/,
            const int& IGRP, const int& /*IDUM2*/, const int& /*IDUM3*/, const int& /*NSLF*/,
            const int& /*NSLP*/, const int& NRED, const int& NSLV, const int& NCONKB,
            const int* IREDN, const int* ISLVX, int& MCON, int& MWSS, int& MWSM, int* NCT,
            int* SRT, int* SST, const int* LM, const int* NODEXT) {
  if (IGRP == 1) {
    ZEROI(NCT, NRED * NCONKB);
    ZEROI(SRT, NSLV * NCONKB);
    ZEROI(SST, NSLV * NCONKB);
  }
  addGroup<false>(NSN, NELE, NNM, NDF, IGRP, NCONKB, IREDN, ISLVX, MCON, MWSS, MWSM, NCT, SRT,
                  SST, NRED, NSLV, LM, NODEXT);
}

void CONTB2(const int& NSN, const int& NELE, const int& NNM, const int& NDF, const int& /*IDUM1*/,
            const int& IGRP, const int& /*IDUM2*/, const int& /*IDUM3*/, const int& NSLF,
            const int& /*NSLP*/, const int& NRED, const int& NSLV, const int& NCONKB,
            const int* NCOUNT_, const int* IREDN_, const int* ISLVX, int& MCON, int& MWSS,
            int& MWSM, int* NCT, int* SRT, int* SST, const int* LM, const int* SMNF_,
            const int* SMNP_, const int* NODEXT) {
  if (IGRP == 1) {
    F1<const int> NCOUNT(NCOUNT_, NSN), IREDN(IREDN_, NSN);
    F1<const int> SMNF(SMNF_), SMNP(SMNP_);
    std::vector<int> cap(static_cast<size_t>(NRED) + 1, 0);
    for (int n = 1; n <= NSN; ++n)
      if (IREDN(n) > 0) cap[IREDN(n)] = std::max(NCOUNT(n), 0);
    layoutPacked(NCT, NRED, cap, int64_t{NRED} * NCONKB);
    // A slave's rows hold the node itself as well.
    cap.assign(static_cast<size_t>(NSLV) + 1, 0);
    for (int s = 1; s <= NSLV; ++s)
      cap[s] = std::max(NCOUNT(s <= NSLF ? SMNF(s) : SMNP(s - NSLF)), 0) + 1;
    layoutPacked(SRT, NSLV, cap, int64_t{NSLV} * NCONKB);
    layoutPacked(SST, NSLV, cap, int64_t{NSLV} * NCONKB);
  }
  addGroup<true>(NSN, NELE, NNM, NDF, IGRP, NCONKB, IREDN_, ISLVX, MCON, MWSS, MWSM, NCT, SRT,
                 SST, NRED, NSLV, LM, NODEXT);
}

void SMNTAB(const int& /*NSN*/, const int& /*IDUM1*/, const int& MPC, const int& NSLF,
            const int& /*NSLP*/, const int& NRED, const int& NSLV, const int& /*IDUM2*/,
            const int* SMCF, const int* SMMF, const int* SMCP, const int* SMMP,
            const int& NCONKB, int& MCON, int& MWSS, int& MWSM, int& MWSX, const int* IREDN,
            int* NCT_, int* SRT, int* SST, int* SXT) {
  const Masters ms{SMCF, SMMF, SMCP, SMMP, std::max(MPC, 1), NSLF};
  const std::vector<std::vector<int>> rm = masterRows(ms, NSLV, IREDN);
  const F2<int> NCT(NCT_, std::max(NRED, 1));
  const auto couple = [&](int m, int k) {
    for (const auto& [r, x] : {std::pair{m, k}, std::pair{k, m}}) {
      const int len = insertSorted(FixedRow{NCT, r}, NCONKB, x);
      if (len < 0) fullRow(-1, NCONKB, "CONNECTIVITIES");
      MCON = std::max(MCON, len);
    }
  };
  // Pass 1: the masters with the reduced nodes of the slave's elements.
  forCouplings<false>(NSLV, SRT, MWSM, rm, couple);
  // Pass 2 and 3: the masters with the masters of the neighbouring slaves.
  neighbourMasters<false>(NSLV, NCONKB, MWSS, SST, SXT, MWSX, rm);
  forCouplings<false>(NSLV, SXT, MWSX, rm, couple);
}

void SMNCON(const int& /*NSN*/, const int& /*IDUM1*/, const int& MPC, const int& NSLF,
            const int& /*NSLP*/, const int& NRED, const int& NSLV, const int& /*IDUM2*/,
            const int* SMCF, const int* SMMF, const int* SMCP, const int* SMMP,
            const int& NCONKB, int& MCON, int& MWSS, int& MWSM, int& MWSX, const int* IREDN,
            int* NCT_, int* SRT, int* SST, int* SXT, const int* /*NCOUNT*/) {
  const Masters ms{SMCF, SMMF, SMCP, SMMP, std::max(MPC, 1), NSLF};
  const std::vector<std::vector<int>> rm = masterRows(ms, NSLV, IREDN);

  // 1. to 3. How many couplings each node row receives at most.
  std::vector<int64_t> more(static_cast<size_t>(NRED) + 1, 0);
  const auto count = [&](int m, int k) {
    ++more[m];
    ++more[k];
  };
  forCouplings<true>(NSLV, SRT, 0, rm, count);
  neighbourMasters<true>(NSLV, NCONKB, 0, SST, SXT, MWSX, rm);
  forCouplings<false>(NSLV, SXT, MWSX, rm, count);

  // 4. The node rows enlarged, moved from the last to the first, the new words cleared.
  const Packed P(NCT_, NRED);
  F1<int> T(NCT_);
  std::vector<int64_t> newStart(static_cast<size_t>(NRED) + 2, 0);
  int64_t next = 2 * int64_t{NRED} + 1;
  for (int r = 1; r <= NRED; ++r) {
    newStart[r] = next;
    next += P.cap(r) + more[r];
  }
  if (next - 1 > int64_t{NRED} * NCONKB || next - 1 > INT32_MAX) {
    ERRMSG(kHugeTable, 0, 0, 0.0, 0.0, "CONNECTIVITIES OF THE CONSTRAINED NODES", 3);
    STPRUN("STOP");
  }
  for (int r = NRED; r >= 1; --r) {
    const int cap = P.cap(r), from = P.start(r);
    const int64_t to = newStart[r];
    for (int k = cap - 1; k >= 0; --k) T(to + k) = T(from + k);
    for (int64_t k = cap; k < cap + more[r]; ++k) T(to + k) = 0;
  }
  for (int r = 1; r <= NRED; ++r) {
    T(r) = static_cast<int>(P.cap(r) + more[r]);
    T(NRED + r) = static_cast<int>(newStart[r]);
  }

  // 5. The fill.
  const auto couple = [&](int m, int k) {
    for (const auto& [r, x] : {std::pair{m, k}, std::pair{k, m}})
      if (insertSorted(P.row(r), P.cap(r), x) < 0) fullRow(-1, P.cap(r), "CONNECTIVITIES");
  };
  forCouplings<true>(NSLV, SRT, 0, rm, couple);
  forCouplings<false>(NSLV, SXT, MWSX, rm, couple);

  // 6. Widths.
  MCON = P.width();
  MWSS = Packed(SST, NSLV).width();
  MWSM = Packed(SRT, NSLV).width();
}
