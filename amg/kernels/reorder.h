// The reordering of the rows of a matrix by solution component.
#pragma once

namespace amg {

// In place, every row i of component k = IU(i) becomes: its diagonal, the entries whose column
// is of a lower component, those of component k, those of a higher one, each group in its old
// order (JA and A move together). ILOEND(i) is the last position of the lower group (IA(i) when
// it is empty), IUPSTR(i) the first of the higher group (IA(i+1) when it is empty). Over
// min(N, NTHRW) row blocks; each thread keeps scratch as long as the longest row for the whole
// call. A failed allocation of the scratch of a thread goes to the allocation check; should it
// return, IDERROR is 2001 and the rows of that thread stay as they were. ITERINF, IOPT unused.
void REARRMTX(double* A, const int* IA, int* JA, const int& N, const int* IU, int* ILOEND,
              int* IUPSTR, const int& NTHRW, const int& ITERINF, int& IDERROR, const int* IOPT);

}  // namespace amg
