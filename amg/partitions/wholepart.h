// The partition of the whole matrix for the partition-parallel upper-half product: a part
// vector (one part 1 .. NPW per equation), the row lists of JSGRAPH and the boundary block.
//
//   NGP(p)       interior rows of part p (p = 1 .. NPW; 0 up to slot 128); NGP(NMX) boundary rows
//   IDGPF(., p)  the interior rows of part p, increasing
//   IDGPL        the boundary rows, increasing
// Invariant: every stored entry of an interior row of part p has its column in part p, so the
// interior rows of two parts never add into the same element of the product.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace amg {

// The labels of the row lists' allocations: the marked vector IDGP, the counts NGP, and the
// lists IDGPF and IDGPL.
struct PartListLabels {
  std::string idgp, ngp, lists;
};

// The row lists of JSGRAPH from a part vector PART (1 .. NPW, NPW < NMX) of the pattern IA/JA
// as stored (full or upper half): MARKBNDPT, the counts into NGP, LDG = the longest interior
// list, IDGPF (LDG x NPW) and IDGPL by APO8BKPARA. IDERROR is 2001 after a failure whose stop
// returned (what is allocated of JSGRAPH stays for the clean-up).
void PARTLISTS(const int* IA, const int* JA, const int& N, const int& NPW, const int& NMX,
               const int* PART, const PartListLabels& LABELS, int& LDG, const int& ITERINF,
               int& IDERROR);

// The parts PARTV(v) of NV vertices, vertex v being equation VEQ(v), carried to all N
// equations through their nodes INODE: PART(i) = the part of the last vertex on node INODE(i),
// 1 for a node without a vertex. The node table ("<LABEL>", 0 .. the largest node number) is
// indexed by the distinct node numbers instead when the largest exceeds 4 N (the same parts).
// IDERROR is 2001 after a failure whose stop returned.
void NODEPARTS(const int& NV, const int* VEQ, const int* PARTV, const int* INODE, const int& N,
               int* PART, std::string_view LABEL, const int& ITERINF, int& IDERROR);

// Several components (NSYS >= 2): KMETBK cuts the fine-level pattern IAII/JAII of component KII
// (NII rows, NNZII entries, full storage, 1-based within the component) into NPARTS1 parts;
// each node takes the part of the last of its rows of that component (1 when it has none) and
// every equation the part of its node: GPGRAPH(1 .. N). With IHALFMX = 1 the row lists follow
// from GPGRAPH (IMVPROD = 8). With NPARTS2 >= 2 and different from NPARTS1 a second partition
// into NPARTS2 parts goes to GPGRAPH2, made beside the first when the call is inside a region
// with a thread free for it. BESIDE(IDERROR), when given, is the caller's work on GPGRAPH and
// the row lists, run after them while the second partition may still go on; SECONDDONE, when
// given, is called once the second partition has ended (its thread is free). IDERROR is 2001
// after a failure whose stop returned. Needs 2 <= NPARTS1 <= 128 and 1 <= KII <= 6.
// The seven arguments the set-up passes but the routine never reads are left out.
void GLGRPHPART(const int& KII, const int* IA, const int* JA, const int* IAII, const int* JAII,
                const int& NNZII, const int* INODE, const int& N, const int& NII, const int& NSYS,
                const int& IHALFMX, const int& NTHREAD, int& IMVPROD, const int& NPARTS1,
                const int& NPARTS2, const int& NMX, int* GPGRAPH, int* GPGRAPH2, const int& ITERINF,
                int& IDERROR, const int* IOPT, const std::function<void(int&)>& BESIDE = {},
                const std::function<void()>& SECONDDONE = {});

// One component: the row lists from the set-up's part vector GPGRAPH (parts 1 .. NPW, NPW at
// most 128) of the upper half IA/JA (IMVPROD = 8). A matrix without off-diagonal entries gets no
// lists and IMVPROD stays as it was (the serial product is exact and cheap; GPGRAPH is not
// read). INODE is not read.
void GLGRPHPART1(const int* IA, const int* JA, const int* INODE, const int& N, int& IMVPROD,
                 const int& NPW, const int& NMX, const int* GPGRAPH, const int& ITERINF,
                 int& IDERROR);

// The boundary block of the upper half A/IA/JA: the rows the NB boundary rows IDGPL touch
// (IDABKCG, NBKCG of them, increasing), the boundary rows' entries in full rows (IABKCG, JABKCG
// with global columns past each row's local diagonal, ABKCG; a touched row that is no boundary
// row has a zero diagonal), and min(NBLKMAX, NBKCG) row groups balanced by entries (ILBKSCG;
// bounds the pass leaves unplaced are NBKCG + 1, empty groups). IDERROR is 2001 after a failure
// whose stop returned.
void GENCGMTRXABK(const double* A, const int* IA, const int* JA, const int& N, const int* IDGPL,
                  const int& NB, const int& NBLKMAX, const int& ITERINF, int& IDERROR);

// The row groups of a block of NCG rows (row pointers IA): ILBKSCG(1) = 1, ILBKSCG(NBLK + 1) =
// NCG + 1, and with the step Y = entries / NBLK a group ends at the first row where the running
// entry count reaches the next multiple of Y, at most one bound per row; bounds that the pass
// does not place are NCG + 1. NBLK = 0: ILBKSCG = (1).
void BLOCKGROUPS(const int& NCG, const int* IA, const int& NBLK, int* ILBKSCG);

}  // namespace amg
