// The input of the constraint records: the constraint equations generated from the records
// of the engine input, with the local axes of their nodes applied.
#pragma once

#include <vector>

// Reads NREC constraint records (solid KMODEL >= 3: (5I10) slave and four masters of a
// tetrahedron; shell: (4I10,E20.14) and (4E20.14)) from unit IINP and generates the equations
// (NMPC of them), marks the slave freedoms -k in ID, groups the equations by slave node into
// SMN (full nodes SMNF with master counts SMCF and masters SMMF, MPC x 18; partial nodes SMNP,
// SMCP, SMMP) and builds IREDN and ISLVX. Solid coefficients are the volume coordinates of
// the slave in the master tetrahedron, with the local axes sets (IDSET, DIRCOS) applied when
// NLA > 0; shell coefficients and constants come from SHLMPC (equations/shlmpc.h) at the
// record point, then MPCSKW. Terms of magnitude 0.001 (solid) or 1e-10 (shell) or less are
// dropped. Input errors stop the run naming the record; a master triangle whose membrane
// interpolation is singular writes message 200690 (record, masters) and stops.
void MPCINP(const int& IDUM, const int& IINP, const int& NSN, const int& NSF, const int& NLA,
            const int& MPC, const int& NREC, int& NMPC, const int& KMODEL, const int& NSNMAX,
            const int* NODEXT, int* LINV, int* ID, int* MSLNOD, int* MSLDOF, double* MPCCON,
            int* MNTERM, int* MMNOD, int* MMDOF, double* MCOEF, int* SMNF, int* SMCF,
            int* SMMF, int* SMNP, int* SMCP, int* SMMP, int* IREDN, int* ISLVX,
            const double* XY, const int* IDSET, const double* DIRCOS, int* RSLV, int* RMST,
            double* ROFF, double* RPNT, double* RFAC);

// Adds the master nodes of equation N (MNTERM(N) terms, nodes MMNOD(N, t), MMNOD of MPC rows
// and 18 columns) to the set SET of distinct master nodes, in order of first appearance: a
// term's node is skipped when it is the previous term's node or already in the set.
void addMasterNodes(std::vector<int>& SET, const int* MNTERM, const int* MMNOD, const int& MPC,
                    const int& N);

// The node maps of NSN nodes from the full slave nodes SMNF(1..NSLF) and the partial ones
// SMNP(1..NSLP): ISLVX(full node r) = r; every other node, in index order, the next reduced
// number in IREDN (so a partial slave node is a reduced node too); then ISLVX(partial node r)
// = NSLF + r. Both maps are cleared first.
void slaveNodeMaps(const int& NSN, const int& NSLF, const int& NSLP, const int* SMNF,
                   const int* SMNP, int* IREDN, int* ISLVX);

// T (N x N) from the local axes set D (3 x 3) for the freedom codes CODES(1..N): T(i, j) =
// D(c_j, c_i) when both codes are translations (1-3) or both rotations (4-6), else 0.
void DOFBLK(const double* D, double* T, const int* CODES, const int& N);

// The local axes of a shell record applied to its 6 x 18 coefficients C and constants V:
// C = Ts C, V = Ts V for a slave with a set, block k of C times Tk^T for every master k with
// one (T = DOFBLK of the node's set for codes 1 to 6).
void MPCSKW(double* C, const int& ISLAVE, const int& IM1, const int& IM2, const int& IM3,
            const int& IDUM1, const int& IDUM2, const int& IDUM3, const int* IDSET,
            const double* DIRCOS, double* V);
