// The partitions of the boundary points of the smoother levels and the extended boundary
// points (AMGPARTN: NBPX<k>, IDBPX<k>, NBPXL<k>, IDBPXL<k>, NMAXL(k)).
//
// A level with more than NBPLIM boundary points (the fine level and coarse levels 1 .. 5 of a
// component, each on its own) is cut by KMETBK on its boundary-point matrix into NP parts; a
// boundary point coupled to a boundary point of another part is marked (the remainder, relaxed
// one after the other), the others are the extended boundary points of their part. Items are
// positions in IDBPL<k>: level L's boundary points are positions NBPL<k>(L) .. NBPL<k>(L+1) - 1,
// and so are the rows of its boundary-point matrix IADLBK<k>/JADLBK<k> (diagonal first, columns
// positions of the same level). Lists of component k:
//   extended points of part p on level L:  IDBPX<k>(NBPX<k>(L, p) .. NBPX<k>(L + 1, p) - 1, p)
//   remainder of level L:                  IDBPXL<k>(NBPXL<k>(L) .. NBPXL<k>(L + 1) - 1)
// Every level is listed on its own: a level at or below NBPLIM gets empty ranges and the
// later levels are still listed; a level the layout steps over (2k for LVCC(k) = 2k + 1) has
// empty ranges. NMAXL is re-created zero-filled with component 1's lists.
//
// Map of the 50 arguments of CRSGPGSLDB to the records (k = 1 .. 6, m = 1 .. 5):
//   1 NSYS, 2 LVCC, 3 LVMAX, 4 NTHMRK, 6 NP, 7 NTHREAD, 8 NTHBK, 45 IHALFMX, 46 IHIER1D,
//   47 NBPLIM, 48 ITERINF, 50 IOPT, 33-37 NSLC1 .. NSLC5  -> BoundaryControls
//   9-10 IADLBK1D, JADLBK1D                                  -> BoundaryControls::IA1D, JA1D
//   11-14 IA1LB, IA1UB, JA1LB, JA1UB; 15-16 IADLBK1, JADLBK1  -> BoundaryComponent(1)::IA, JA
//   17 NBPL1; 18-32 IADLBK<k>, JADLBK<k>, NBPL<k>             -> BoundaryComponent(k)
//   38-43 ISTUP1 .. ISTUP6                                   -> BoundaryComponent(k)::status
//   49 IDERROR; 5 and 44 not used, not carried
// ANBPIDBPXDRV (64) and ANBPIDBPX (22) read the same records and the marking's arrays.
#pragma once

#include <array>

#include "partitions/coarsegp.h"

namespace amg {

// One component's boundary points.
struct BoundaryComponent {
  BoundedView<const int> IA;   // IADLBK<k>; for component 1 with its index ranges
  BoundedView<const int> JA;   // JADLBK<k>
  const int* NBPL = nullptr;   // NBPL<k>, LVMAX + 1 entries
  int status = 0;              // set-up status; -110 and below: no hierarchy
};
struct BoundaryComponents {
  std::array<BoundaryComponent, 6> comp{};
  BoundaryComponent& operator()(int k) { return comp.at(static_cast<size_t>(k) - 1); }
  const BoundaryComponent& operator()(int k) const { return comp.at(static_cast<size_t>(k) - 1); }
};

struct BoundaryControls {
  int NSYS = 0;
  const int* LVCC = nullptr;
  int LVMAX = 0;
  int NTHMRK = 1;               // team of the marking
  int NP = 2;                   // parts of every boundary-point partition
  int NTHREAD = 1;
  const int* NTHBK = nullptr;   // team sizes only
  const int* IA1D = nullptr;    // component 1's fine level in the double-fine variant
  const int* JA1D = nullptr;
  int IHALFMX = 0;
  int IHIER1D = 0;
  int NBPLIM = 0;               // a level is partitioned only with more boundary points
  int ITERINF = 0;
  const int* IOPT = nullptr;    // (2) = 1: one thread
  std::array<int*, kCoarseLevels> NSLC{};  // NSLC<m>(k): boundary points of coarse level m
};

// The local arrays: per level (0 the fine level, m = 1 .. 5 the coarse ones) and component the
// partition vector PART(m, k) (BKPGRAFB<k>, BKPGRAC<m>B<k>) and the marked vector MARK(m, k)
// (IDFB<k>, IDC<m>B<k>), the counts COUNT(m) (NPF, NPC<m>; NSLOT × 6).
struct BoundaryLocals {
  std::array<std::array<Alloc1<int32_t>, 6>, 6> part, mark;
  std::array<Alloc2<int32_t>, 6> count;
  Alloc1<int32_t>& PART(int m, int k) { return part.at(ix(m + 1)).at(ix(k)); }
  Alloc1<int32_t>& MARK(int m, int k) { return mark.at(ix(m + 1)).at(ix(k)); }
  Alloc2<int32_t>& COUNT(int m) { return count.at(ix(m + 1)); }
  const Alloc1<int32_t>& MARK(int m, int k) const { return mark.at(ix(m + 1)).at(ix(k)); }
  const Alloc2<int32_t>& COUNT(int m) const { return count.at(ix(m + 1)); }

 private:
  static size_t ix(int one_based) { return static_cast<size_t>(one_based) - 1; }
};

// Both phases: the partitions, the marking and ANBPIDBPXDRV; every local array released on
// every return. IDERROR 2001 after a failure (reported once), no later component or phase.
void CRSGPGSLDB(const BoundaryControls& C, const BoundaryComponents& B, int& IDERROR);

// The extended boundary points of every component that takes part, stopping after 2001.
void ANBPIDBPXDRV(const BoundaryControls& C, const BoundaryComponents& B,
                  const BoundaryLocals& W, int& IDERROR);

// The lists of component k from its marked levels.
void ANBPIDBPX(const BoundaryControls& C, const int& K, const int* NBPL,
               const BoundaryLocals& W, int& IDERROR);

}  // namespace amg
