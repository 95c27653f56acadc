// The graph partition of the Jacobi/SSOR solvers: the rows cut into NPART parts through KMETBK
// (on the node graph of the largest component when there are several per node), the rows that
// couple two parts marked, and the row lists of JSGRAPH built (NGP, IDGPF, IDGPL) for PRSSOR_P8
// and MTXVTRMLTH_P8.
//
// The part count follows the problem: NPART = NPARTMIN(1, NOMINALTHREADS(N), ., MAXPART), 16
// from 1000 equations on; the partition is built whenever that is 2 or more, whatever NTHRW
// (which only sizes the teams), so the SSOR order and the result do not depend on the threads.
#pragma once

namespace amg {

// CG: no partition (IPARMODE 1, NPART and LDG not written) for fewer than 1000 equations, a
// diagonal matrix (N = NNZ), or the Jacobi CG on full storage; else IPARMODE 8, NPART, LDG and
// the lists. NP1 is the declared length of IA. IDERROR is 2001 after a failure whose stop
// returned.
void PPREPJSCG(const int* JA, const int* IA, const int* IU, const int* NODENO, const int& NP1,
               const int& NNZ, const int& N, const int& NSYSW, const int& IHALFMX,
               const int& ISOLVER, const int& NTHRW, int& IPARMODE, int& NPART, const int& MAXPART,
               int& LDG, const int& NBSLOT, const int& ITERINF, int& IDERROR, const int* IOPT);

// BiCGStab, full storage only: a partition for ISOLVER 5 alone; A is not used.
void PPREPJSBICG(const double* A, const int* JA, const int* IA, const int* IU, const int* NODENO,
                 const int& NNZ, const int& N, const int& NSYSW, const int& ISOLVER,
                 const int& NTHRW, int& IPARMODE, int& NPART, const int& MAXPART, const int& NBSLOT,
                 int& LDG, const int& ITERINF, int& IDERROR, const int* IOPT);

// The component ITYP with the most equations (the lowest number on ties), their number NNODE
// and the stored entries NNZNODE of their rows whose column is of the same component. Nothing
// when NSYSW < 2.
void REPMTX(const int& NSYSW, const int* IU, const int* JA, const int* IA, const int& NNZ,
            const int& N, int& NNZNODE, int& NNODE, int& ITYP, const int& NTHRW, const int& ITERINF,
            int& IDERROR);

// The graph of the equations of component ITYP, one vertex per equation in increasing order:
// IDD(v) = the equation, row v its own vertex first, then the stored columns of the same
// component in stored order.
void GENJIAB(const int* IU, const int* JA, const int* IA, const int& N, int* JAB, int* IAB,
             const int& ITYP, int* IDD, const int& ITERINF, int& IDERROR);

// The full pattern of an upper-half pattern (2 NNZ - N entries): each row's diagonal, its lower
// columns in increasing order, its stored upper columns.
void GENFMPTR(const int* JA, const int* IA, const int& NNZ, int* JAF, int* IAF, const int& N,
              const int& ITERINF, int& IDERROR);

}  // namespace amg
