// Small routines of the equilibrium-iteration module: the step factor of the probe step of a
// buckling run, the element count of every equation, and a dump of the sparse system.
#pragma once

// RFAC(K) = FAC RFAC(1), with the sign of SIGN when ISW is 1; a magnitude below 1e-10
// becomes 0.001 (single precision).
void STPFAC(double* RFAC, const int& K, const double& FAC, const double& SIGN, const int& ISW);

// ICNT(e): the elements of the NELE columns of LM (NDF words each) that refer to equation e
// (1..NEQ; an element counts once however often its column names e); INUM(e): the running
// number of e among the equations with an element, 0 for the others. Returns their count.
int EQCNT(const int* LM, const int& NDF, const int& NELE, const int& NEQ, int* ICNT, int* INUM);

// The sparse system of order N (row pointers IA of N + 1 words, column indices JA and values A
// of NNZ entries, right-hand side B) on the formatted file "amg.dat" of unit 33: (2I10) the
// order and NNZ, the row pointers one per record (I10), one (E15.5,I10) record per value and
// column, then B one value per record (E15.5). A file that cannot be opened is reported on the
// screen and nothing is written.
void AMGDMP(const int& N, const int& NNZ, const int* IA, const int* JA, const double* A,
            const double* B);
