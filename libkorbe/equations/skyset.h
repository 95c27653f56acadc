// Skyline storage of the stiffness matrix for the skyline solver (NSOLVE 0): the equation
// numbering, the element equation lists with the column heights, the diagonal addresses, the
// division into blocks of whole columns and the first coupling block of every block.
//
//   MHT(i)     column height of equation i: i - the smallest equation coupled to i
//   MAXA(i)    address of the diagonal of column i; MAXA(1) = 1, MAXA(i + 1) = MAXA(i) +
//              MHT(i) + 1 (NEQ + 1 words); column i holds its diagonal at MAXA(i) and row
//              i - k at MAXA(i) + k
//   NCOL(j)    columns of block j; block j holds the columns after those of blocks 1..j-1
//   NCOP(j)    first coupling block of block j: the lowest block holding a row that the
//              reduction of a column of block j needs
// Print options: IPRT2 (option 2 of IOUNIT, IDBG(2)) tens digit the equation numbers, units
// digit the LM rows; IPRT3 (IDBG(3)) tens digit MHT and MAXA, units digit the blocks.
#pragma once

// Numbers the equations in the node order NORDER (nodes without connections in MHT fixed),
// writes ID as record 5 of the post-processing file (index INDPP, LINDPO words) and, with the
// tens digit of IPRT2, lists the equation numbers of every node (NODEXT its label).
void EQNUM0(int* INDPP, const int* NODEXT, int* ID, const int* MHT, const int* NORDER,
            const int& NSN, const int& NSF, const int* IDOF, const int& IOUT, const int& IUPO,
            const int& IPRT2, int& NEQ, int& NEQ1, const int& IDUM, const int& LINDPO);

// For every element group on the element-data file: builds the LM rows from the node numbers
// of its elements (group words ITYPE .. NDF, block start LNU and LM start LLM set from the
// block), raises the column heights MHT (NEQ words, cleared by the caller) to cover every
// element, lists the rows with the units digit of IPRT2, and writes the block back.
void LMSKYL(int* INDE, const int* ID, const int* LEST, int* MHT, int* A, const int& NSN,
            const int& NEG, const int& NSF, const int* IDOF, int& LNU, int& LLM,
            const int& IDUM, int& ITYPE, int& LINK, int& NELE, int& NNM, int& NNF, int& NDF,
            const int& IOUT, const int& IUEL, const int& IPRT2, const int& IDUM2,
            const int& LINDEL);

// The coefficient count NWM of the mass or geometric matrix: NEQ for a diagonal one (the
// identity, a lumped mass), NWK for one in the stiffness's skyline; unchanged for a static
// run without mass.
void massMatrixSize(const int& NEQ, const int& NWK, const int& IMASS, const int& IEIG, int& NWM);

// Diagonal addresses MAXA from the column heights, the largest column height plus one MK, the
// coefficient count NWK, the mean column length BM and the mass-matrix size NWM (by IEIG and
// IMASS); lists MHT and MAXA with the tens digit of IPRT3. A skyline of more coefficients than
// a 32-bit address holds stops the run.
void MHTOUT(const int* MHT, int* MAXA, const int& IOUT, const int& IPRT3, const int& NEQ,
            const int& NEQ1, int& MK, double& BM, int& NWK, int& NWM, const int& IMASS,
            const int& IEIG);

// Divides the NEQ columns into NBLOCK blocks of at most ISTOR coefficients (NCOL), ISTOR
// rounded to whole kilobytes of coefficients when that keeps it within the limit; one block
// (ISTOR = NWK) when everything fits. A column higher than a block stops the run (error 43).
// A linear static analysis (NLT and IEIG 0) of more than 100 MB in more than 5 blocks is
// reported on the summary unit and by message 200710.
void STOSIZ(const int* MAXA, int* NCOL, const int& NEQ, const int& IDUM, int& NBLOCK,
            const int& MK, const int& NWK, const int& NWDBL, int& ISTOR, const int& IDUM2,
            const int& NLT, const int& IEIG);

// The first coupling block NCOP of every block, the block listing with the units digit of
// IPRT3, and MAXA, NCOL and NCOP as records 4 NBLOCK + 3, + 4 and + 5 of the stiffness file
// (index INDEX of 4 NBLOCK + 9 words).
void BLKOUT(int* INDEX, const int* MAXA, const int* NCOL, int* NCOP, const int& IDUM,
            const int& IOUT, const int& IUKF, const int& IPRT3, const int& NEQ1,
            const int& NBLOCK);
