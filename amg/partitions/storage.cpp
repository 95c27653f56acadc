// The partition storage's first allocation and the smoothers' view of a level.
#include "partitions/storage.h"

#include <string>

namespace amg {

namespace {

// Pointer lists of the minimal forms: one per level number 1 .. 11 and the one after.
constexpr int kMinimalPointers = 12;

}  // namespace

// Each lambda passes a failed allocation on as false, and the routine returns at that point, so
// the order of the calls decides which arrays exist after a failure.
void DMALLOCPARA(const int& ITERINF, int& IDERROR) {
  AmgContext& C = amgContext();
  AmgPartnGroup& P = C.AMGPARTN;
  AmgBlkMtxGroup& B = C.AMGBLKMTX;
  AmgTransfGroup& T = C.AMGTRANSF;
  const std::string routine = "DMALLOCPARA ";
  // The cycle's work of an earlier set-up (its order of the remainder) goes with its partitions.
  C.AMGCYCWORK.release();

  // 1, 3. Per component a pointer matrix and a list matrix, both all 1.
  auto pointersAndList = [&](Comp6<Alloc2<int32_t>>& NB, Comp6<Alloc2<int32_t>>& ID,
                             const char* nbName, const char* idName) {
    // Pointers and list are filled before the next component starts. If the list of component 3
    // fails, components 1 and 2 are complete, while NB(3) is allocated but not yet filled.
    for (int k = 1; k <= 6; ++k) {
      const std::string ks = std::to_string(k);
      // The single column is the part count that PartitionLevel::parts() returns. Twelve rows are
      // needed because level 11 reads pointer l + 1 = 12 for its end.
      if (!allocChecked(NB(k), kMinimalPointers, 1, routine + nbName + ks, ITERINF, IDERROR))
        return false;
      if (!allocChecked(ID(k), 1, 1, routine + idName + ks, ITERINF, IDERROR)) return false;
      // Equal pointers make a range empty: with both ends 1, a level runs from position 1 to 1 - 1
      // = 0.
      NB(k).fill(1);
      ID(k).fill(1);
    }
    return true;
  };
  // 2, 4. The level pointers and lists of all components in one statement each, then all 1.
  auto levelPointersAndLists = [&](Comp6<Alloc1<int32_t>>& NB, Comp6<Alloc1<int32_t>>& ID,
                                   const char* nbName, const char* idName) {
    // All six components share a label, such as "DMALLOCPARA NBPL1-6", so a failure report does
    // not tell which component ran short.
    const std::string nbLabel = routine + nbName + "1-6", idLabel = routine + idName + "1-6";
    for (int k = 1; k <= 6; ++k)
      if (!allocChecked(NB(k), kMinimalPointers, nbLabel, ITERINF, IDERROR)) return false;
    for (int k = 1; k <= 6; ++k)
      if (!allocChecked(ID(k), 1, idLabel, ITERINF, IDERROR)) return false;
    // Filling waits until all twelve allocations have succeeded; a failure above leaves none of
    // them filled here.
    for (int k = 1; k <= 6; ++k) {
      NB(k).fill(1);
      ID(k).fill(1);
    }
    return true;
  };
  // One entry for each of the six copies, under one label.
  auto ones = [&](auto& X, const std::string& label) {
    // This only sizes the arrays; unlike the lambdas above it writes no values, so a reader must
    // not count on any.
    for (int k = 1; k <= 6; ++k)
      if (!allocChecked(X(k), 1, label, ITERINF, IDERROR)) return false;
    return true;
  };

  if (!pointersAndList(P.NBP, P.IDBP, "NBP", "IDBP")) return;
  if (!levelPointersAndLists(P.NBPL, P.IDBPL, "NBPL", "IDBPL")) return;
  if (!pointersAndList(P.NBPX, P.IDBPX, "NBPX", "IDBPX")) return;
  if (!levelPointersAndLists(P.NBPXL, P.IDBPXL, "NBPXL", "IDBPXL")) return;

  // 5, 6, 7.
  const std::string nmax = routine + "NMAX NMAXL";
  if (!allocChecked(P.NMAX, 6, nmax, ITERINF, IDERROR)) return;
  if (!allocChecked(P.NMAXL, 6, nmax, ITERINF, IDERROR)) return;
  P.NMAX.fill(0);
  P.NMAXL.fill(0);
  const std::string nthbk = routine + "NTHBK IPORD";
  // Neither array gets values here, in contrast to NMAX and NMAXL.
  if (!allocChecked(P.NTHBK, 6, nthbk, ITERINF, IDERROR)) return;
  if (!allocChecked(P.IPORD, 6, nthbk, ITERINF, IDERROR)) return;
  if (!ones(P.IBKEND, routine + "IBKEND1-6")) return;

  // 8, 9. The block matrices.
  const std::string blk = routine + "AADLBK ADLBK IADLBK JADLBK";
  // The || chain stops at the first failure, so no later array is tried and only one failure is
  // reported.
  if (!ones(B.AADLBK, blk) || !ones(B.ADLBK, blk) || !ones(B.IADLBK, blk) || !ones(B.JADLBK, blk))
    return;
  const std::string blk1d = routine + "ADLBK1D IADLBK1D JADLBK1D";
  if (!allocChecked(B.ADLBK1D, 1, blk1d, ITERINF, IDERROR)) return;
  if (!allocChecked(B.IADLBK1D, 1, blk1d, ITERINF, IDERROR)) return;
  if (!allocChecked(B.JADLBK1D, 1, blk1d, ITERINF, IDERROR)) return;

  // 10, 11. The transfers.
  const std::string iwt = routine + "IWT JRC IKF IWTSTR IWTEND";
  if (!ones(T.IWT, iwt) || !ones(T.JRC, iwt) || !ones(T.IKF, iwt)) return;
  if (!allocChecked(T.IWTSTR, 6, iwt, ITERINF, IDERROR)) return;
  if (!allocChecked(T.IWTEND, 6, iwt, ITERINF, IDERROR)) return;
  const std::string arc = routine + "ARC AARC";
  if (!ones(T.ARC, arc) || !ones(T.AARC, arc)) return;
}

// The view keeps a reference to the group, which must outlive it. Arrays are looked up anew at
// each call, so a later reallocation is seen.
PartitionLevel::PartitionLevel(const AmgPartnGroup& P, int k, int l) : P_(P), k_(k), l_(l) {
  assert(k >= 1 && k <= 6);
  assert(l >= 1);
}

int PartitionLevel::parts() const {
  return static_cast<int>(P_.NBP(k_).columns());
}

// With NBP(l, j) = 4 and NBP(l + 1, j) = 9 the range is 4 .. 8, five rows.
PositionRange PartitionLevel::interior(int j) const {
  const Alloc2<int32_t>& NBP = P_.NBP(k_);
  return {NBP(l_, j), NBP(l_ + 1, j) - 1};
}

int PartitionLevel::interiorRow(int j, int pos) const {
  return P_.IDBP(k_)(pos, j);
}

PositionRange PartitionLevel::boundary() const {
  const Alloc1<int32_t>& NBPL = P_.NBPL(k_);
  return {NBPL(l_), NBPL(l_ + 1) - 1};
}

int PartitionLevel::boundaryRow(int pos) const {
  return P_.IDBPL(k_)(pos);
}

PositionRange PartitionLevel::extended(int j) const {
  const Alloc2<int32_t>& NBPX = P_.NBPX(k_);
  return {NBPX(l_, j), NBPX(l_ + 1, j) - 1};
}

// Two lookups: IDBPX holds positions in IDBPL, not rows. If IDBPX(pos, j) is 7 and IDBPL(7) is 40,
// the row is 40.
int PartitionLevel::extendedRow(int j, int pos) const {
  return boundaryRow(P_.IDBPX(k_)(pos, j));
}

PositionRange PartitionLevel::remainder() const {
  const Alloc1<int32_t>& NBPXL = P_.NBPXL(k_);
  return {NBPXL(l_), NBPXL(l_ + 1) - 1};
}

// As in extendedRow(), the stored value is a position in IDBPL, so it must pass through
// boundaryRow() to become a row.
int PartitionLevel::remainderRow(int pos) const {
  return boundaryRow(P_.IDBPXL(k_)(pos));
}

}  // namespace amg
