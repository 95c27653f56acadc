// The partition steps at the end of both set-up drivers: the levels with coarse-level
// partitions by transfer mode, the coarse-level partitions (COARSEGP), the reordered boundary
// rows, the boundary blocks, the partitions of the boundary rows (CRSGPGSLDB) and the
// restriction tables, in this order, on the context's hierarchy of family T.
#pragma once

#include <array>

namespace amg {

// The words the steps read (the drivers' arguments and locals of the same names).
struct PartitionStepsArgs {
  int NSYS = 0;
  int ITRMODE = 0;
  int NPART = 1;      // parts of the whole-system partition GPGRAPH
  int NTHMAX = 1;     // parts of every coarse level; the steps run only when it is 2 or more
  int NTHREAD = 1;    // team sizes only
  int NTHCMP = 1;     // team of the markings
  int IHALFMX = 0;
  const int* GPGRAPH = nullptr;
  const int* GPGRAPH2 = nullptr;
  const int* IASYS = nullptr;  // the system pattern (one-component lists)
  const int* JASYS = nullptr;
  int NROWLIM = 0;    // partition row threshold
  int NBPLIM = 0;     // boundary-count threshold
  int NTRLIM = 0;     // parallel-transfer row limit of the restriction tables
  std::array<int, 6> N{}, NLEV{}, OFF{}, ISTAT{};
  const int* IOPT = nullptr;  // (1) inheritance of the coarse partitions, (2) = 1 one thread
  int ITERINF = 0;
  // The double-finest form of the single family: component 1's level 1 is the system matrix
  // (IASYS/JASYS with these values; A and JA are reordered in place), its levels 2 .. are in
  // IA1 from row N1+1 and A1/JA1 from position IA1(N1+1).
  bool level1Outside = false;
  double* A1D = nullptr;
  int* JA1D = nullptr;
};

// When NTHMAX >= 2: sets LEVPAR to 6, 7 or 11 by the transfer mode and runs the steps with the
// local NSLC1 .. NSLC5 ("<F>SETUPAMG NSLC1-5") and LVCC ("<F>SETUPAMG LVCC"), released on every
// return; otherwise nothing is done. A transfer mode outside 0 .. 2 is rejected: nothing is done and LEVPAR is unchanged.
// IDERROR is 2001 after a failed allocation, the later steps not run.
template <class T>
void PARTITIONSTEPS(const PartitionStepsArgs& S, int& LEVPAR, int& IDERROR);

}  // namespace amg
