// The work-array partition: LOCATI cuts the work array A into the slices (flexible arrays)
// that the next stage of the run needs, stores their starts in POINTR, keeps the running top
// MAM and stops the run with error 50 when A is too small.
//
// Phases, in the order the input phase calls them:
//   1  node-level slices (INDPP, NODEXT, ID, KLT, SPRING, IDSET, DIRCOS, INDE, LEST, PREDEF,
//      XY, the constraint words of large models, MHT, the node-number table) and LNU0;
//      MODEX > 3 only resets MAMAX, LPP and MAXEL
//   2  one element-group block from LNU0 (NUME .. WA, then S .. ELOD); raises MAXEL
//   3  the renumbering workspace at LCH
//   4  MAXA over XY (skyline), or the adjacency, IA and JA behind LCH (sparse) with NAW
//   5  NCOL and the block length ISTOR (skyline), or IA and JA moved down to XY (sparse)
//   6  NCOP, the block indexes of the stiffness and element-stiffness files (LINDKF, LINDKE)
//   7  load, nonlinear and dynamic vectors, DD, AA, BB or the sparse values, the element area
//   8  the eigenvalue slices behind BB
//   9  the element area over BB (skyline), or the iterative solvers' vectors and NPFAC
// Later phases overlay earlier slices whose data lies on the scratch files by then. In a
// linear static run the load vector R, RE, DISLI and DISP are one slice.
//
// Every slice is checked against MAMAX in 64-bit arithmetic before anything is written to
// it; with the storage-listing flag IDBG(4) of IOUNIT the layout is listed on the output unit.
#pragma once

#include <cstdint>

// KODE selects the phase (1 to 9; any other value acts as 1). MTOT, the number of words of
// A, is read by phase 1 only, NMAXEL by phase 7 only. IA is A as integers (moved by the
// sparse compaction of phase 5); A, the real view of the same storage, is not used.
void LOCATI(const int& KODE, const int& MTOT, int32_t* IA, double* A, const int& NMAXEL);

// Reals of the time-curve slice TCURVE for NTCP points: two per point, and in a dynamic
// analysis (IDYN not 0) at least the six values of a periodic curve.
constexpr int64_t timeCurveReals(int64_t NTCP, int64_t IDYN) {
  return IDYN != 0 && 2 * NTCP < 6 ? 6 : 2 * NTCP;
}
