// The restriction of the partition-parallel cycle stored by coarse row: the transpose of the
// interpolation weights of the covered levels, so that every coarse row is a gather over its
// own entries.
//
// Per covered component k (AMGTRANSF):
//   IWTSTR(k) = IMNA0(2), IWTEND(k) = IMXA0(nlev) + 1
//   IWT<k>(IMNA0(2) .. IMXA0(Lc) + 1)  row starts; the entries of coarse row j are
//                                      IWT<k>(j) .. IWT<k>(j+1) - 1, IWT<k>(IMNA0(2)) = 1
//   ARC<k> / AARC<k>, JRC<k>, IKF<k>   per entry: the weight, the weight row w, its F point R(w)
// A fine level L is covered when its coarse level has more than NTRLIM + 1 rows
// (IMXA0(L+1) - IMNA0(L+1) > NTRLIM); Lc is the coarse level of the last covered one. Within a
// coarse row the entries stand in ascending weight-row order. Weight row w of level L holds the
// positions IWF(w) .. IWF(w+1) - 1, the last one of the level ending at IA(IMXA0(L)+1) (the slot
// IWF(IMXAW(L)+1) is set to that for the level's work and put back). R(x) = IWF(OFF + x - 1).
// Both passes are a counting sort: linear in the weight entries and the coarse rows.
#pragma once

#include <array>

namespace amg {

// The words of one call (a record instead of the routines' 23 and 28 arguments: 1-6 NLEV<k>,
// 7-12 OFF<k>, 13-18 ISTAT<k>, 19 NSYS, 21 NTRLIM, 22 ITERINF; the single list adds 22-23
// IHALFMX, I1D; the part count of the coarse levels follows as one more word).
struct RestrictControls {
  int NSYS = 0;
  int NP = 1;                    // parts of the coarse levels: the component test
  int NTRLIM = 0;                // parallel-transfer row limit
  std::array<int, 6> NLEV{}, OFF{}, ISTAT{};
  int ITERINF = 0;
};

// Every component with coarse-level partitions (componentTakesPart(NP, ISTAT<k>)) and at least
// two levels, in order: its previous tables released, then built from the context's hierarchy
// of family T (the arrays' own lower bounds serve the double-finest form's offsets). Labels
// "<F>PPRESTC ICOL", "<F>PPRESTC IWT<k>", "<F>PPRESTC ARC<k> JRC<k> IKF<k>" (AARC in the
// double family); after a failure IDERROR is 2001 and the later components are not treated.
// The other components keep their tables and IWTSTR/IWTEND entries. IWF<k> is as before.
template <class T>
void PPRESTC(const RestrictControls& C, int& IDERROR);

void SPPRESTC(const int& NLEV1, const int& NLEV2, const int& NLEV3, const int& NLEV4,
              const int& NLEV5, const int& NLEV6, const int& OFF1, const int& OFF2,
              const int& OFF3, const int& OFF4, const int& OFF5, const int& OFF6,
              const int& ISTAT1, const int& ISTAT2, const int& ISTAT3, const int& ISTAT4,
              const int& ISTAT5, const int& ISTAT6, const int& NSYS, const int& NTHREAD,
              const int& NTRLIM, const int& IHALFMX, const int& I1D, const int& IROWOFF,
              const int& LENR1, const int& LENA1, const int& ITERINF, int& IDERROR,
              const int& NTHMAX);
void DPPRESTC(const int& NLEV1, const int& NLEV2, const int& NLEV3, const int& NLEV4,
              const int& NLEV5, const int& NLEV6, const int& OFF1, const int& OFF2,
              const int& OFF3, const int& OFF4, const int& OFF5, const int& OFF6,
              const int& ISTAT1, const int& ISTAT2, const int& ISTAT3, const int& ISTAT4,
              const int& ISTAT5, const int& ISTAT6, const int& NSYS, const int& NTHREAD,
              const int& NTRLIM, const int& ITERINF, int& IDERROR, const int& NTHMAX);

}  // namespace amg
