// Equation numbering, element equation lists, the sparse stiffness structure (upper triangle
// by rows, diagonal first, columns ascending) and the assembly into it and into skyline blocks.
//
// Arrays arrive as pointers to their first element (1-based slices of the work array A):
//   ID(NSF, NSN)      equation numbers per node, column per node (before numbering 0 free,
//                     1 fixed; after numbering 0 fixed, > 0 equation, < 0 slave)
//   IA(NEQ + 1)       position in JA of the diagonal of each row; IA(NEQ + 1) = NNZ + 1
//   JA(NNZ)           column numbers, row by row
//   AK(NNZ)           the coefficients in the positions of JA
//   LM(ND)            an element's equation numbers (> 0 equation, 0 none, -s slave s)
//   SE(ND(ND+1)/2)    packed element matrix: upper triangle by rows
// Counts and switches come from the engine state (MODSIZ, POINTR, IOUNIT, GRPCTL).
#pragma once

#include <cstdint>
#include <vector>

// ---- numbering and structure ----

// Numbers the equations in the node order NORDER (nodes no element uses are fixed), writes ID
// as record 5 of the post-processing file, and rewrites the LM rows of every element group on
// the element-data file with equation numbers. KMODEL 4: also lays out and fills the
// compressed connection rows of MHT (counts in words 1..NSN on entry). NEQ1 = NEQ + 1.
void SPSTRU(int* MHT, const int* NORDER, int* ID, const int& MCON, int* A, int& NEQ, int& NEQ1,
            const int& IDUM, const int& LINDEL, int* INDE, const int* LEST, const int& IOUT,
            const int& IUEL, const int& LINDPO, int* INDPP, const int& IUPO);

// NSOLVE 1: the sparse structure in the node order NORDER from the node connection table MHT
// (NSN x MCON). INVORD and TREN are work arrays (NSN and NSN x (MCON + 1) words); the order
// list and the renumbered table are moved to the structure area at POINTR LADJ1 (LNORD
// receives the new start of the order list), IA and JA follow (POINTR LIA, LIAC) and NAW is
// the rest of A. Sets NNZ; a structure larger than NAW stops the run.
void SPINDX(int* MHT, const int* NORDER, const int& IDUM, const int& MCON, const int& NEQ1,
            int* INVORD, int* TREN, int& LNORD, int* A);

// NSOLVE 2 and above, KMODEL below 4: the sparse structure in node order from the node
// connection table MHT (NSN x MCON), whose rows are reduced in place to the later nodes.
// Uses NAW, sets NNZ; a structure larger than NAW stops the run.
void SPCNT1(int* MHT, const int* ID, int* JA, int* IA, const int& MCON, const int& NEQ1);

// KMODEL 4: the same from the compressed connection rows that SPSTRU filled.
void SPCNT2(const int* MHT, const int* ID, int* JA, int* IA, const int& IDUM, const int& NEQ1);

// The same structure (upper triangle by rows, diagonal first, columns ascending) built again
// from the equation lists of the element groups on the element-data file (index INDE, block
// lengths LEST), for a model without constraint equations whose work array no longer holds
// it (a restart run). Sets NNZ; a structure larger than NAW stops the run.
void sparseRowsFromGroups(int* A, const int* LEST, int* INDE, const int& IOUT, const int& IUEL,
                          const int& LINDEL, int* IA, int* JA);

// ---- the steps of SPSTRU, callable on their own ----

// Element-group block g (LEST(g) words) read from the element-data file (index INDE) into
// the group area at POINTR LNU: its type, freedom code, element count, node positions,
// freedoms per node and LM row length go to GRPCTL, POINTR LLM points at its LM rows. A block
// too short for its head or its LM rows stops the run.
struct GroupRows {
  int* block;  // the block in the group area
  int length;  // its words
  int* lm;     // its LM rows (NDF words per element)
  int lmWords = 0;  // their words, NDF * NELE
};
GroupRows readGroupRows(int g, int* A, const int* LEST, int* INDE, int IOUT, int IUEL,
                        int LINDEL);

// Replaces the node numbers of the LM rows of the group in GRPCTL by their equation entries
// in ID (the group's freedom code decoded against IDOF).
void groupEquationLists(int* LM, const int* ID);

// Fixes every node whose connection word MHT(i) is below 1, then numbers the free freedoms
// node by node in the order NORDER (a permutation of 1..NSN); returns NEQ.
int numberEquations(int* ID, const int* MHT, const int* NORDER, int NSN, int NSF);

// Row starts of the compressed connection rows: MHT(NSN + i) = start of row i, rows after
// the 2 NSN head words, each count(i) = MHT(i) words long and cleared. Stops the run when
// the rows do not fit the NWORDS words of the slice. NODEXT (may be null) names the nodes
// in messages.
void compressedRowStarts(int* MHT, int NSN, int64_t NWORDS, const int* NODEXT);

// The node numbers of element groups, kept to be inserted into the compressed rows at once.
struct ConnectionGroups {
  std::vector<int> nodes;          // NNM per element, element after element, group after group
  std::vector<int64_t> starts{0};  // each group's first position in nodes, then the end
  std::vector<int> nnm;            // each group's nodes per element
  // Adds a group of NELE elements: node numbers in the first NNM words of each LM row of
  // LMROW words.
  void add(const int* LM, int LMROW, int NELE, int NNM);
};

// Inserts every pair of distinct nodes of each element of the groups into the compressed rows,
// each row ascending: the rows that inserting the groups one after another gives. A row too
// short for its connections stops the run with error 57 naming the node at which that
// insertion would stop.
void insertCompressedConnections(int* MHT, int NSN, const ConnectionGroups& groups,
                                 const int* NODEXT);

// The ID rows of a group's freedom code LINK with NNF digits: q(1..NNF). Stops the run when a
// digit has no row among the NSF active freedoms IDOF.
void groupFreedomRows(const int* IDOF, int NSF, int LINK, int NNF, int* Q);

// Replaces the node numbers of each element row of LM (NNM positions, 0 empty) by the ID
// entries of rows Q(1..NNF) of its present nodes, packed from the row's first word.
void elementEquationLists(int* LM, int LMROW, int NELE, int NNM, const int* ID, int NSF, int NSN,
                          const int* Q, int NNF);

// ---- assembly ----

// K = position of entry (min(I, J), max(I, J)) in a packed matrix of order ND.
void PKINDX(const int& ND, const int& I, const int& J, int& K);

// IPOS = position of KEY among JA(LOW..HIGH) (bisection, then a scan of at most five); a
// missing key stops the run.
void SPSRCH(const int* JA, const int& LOW, const int& HIGH, const int& KEY, int& IPOS);

// Adds the packed element matrix SE into the sparse matrix (no constraints).
void SPADDM(const int* LM, const double* SE, const int* IA, const int* JA, double* AK,
            const int& ND);

// Adds SE into the sparse matrix and, when NSEQ is not 0, the couplings of its slave rows
// into the SM zone (ISMZ columns, run s from ISMZP(s-1)+1 to ISMZP(s), coefficients SMZ; an
// SM zone with LSMZ 1 and first column 0 is empty) and the SS zone (ISSZ, ISSZP, SSZ).
void ASMSPA(const int* LM, const double* SE, const int* IA, const int* JA, double* AK,
            const int& ND, const int& IDUM1, const int& IDUM2, const int& NSEQ, const int& IDUM3,
            const int& LSMZ, const int* ISMZ, const int* ISMZP, double* SMZ, const int& IDUM4,
            const int* ISSZ, const int* ISSZP, double* SSZ);

// Adds the part of SE whose skyline column lies in IFIRST..ILAST into the block AA (element k
// holds global address IOFF + k; MAXA the diagonal addresses), and the slave couplings once
// (when NSEQ is not 0 and NBLOCK or IBLOCK is below 2).
void ASMSKY(const int& IFIRST, const int& ILAST, const int& IOFF, const int& ND, const int& IDUM1,
            const int& NSEQ, const int& IDUM2, const int& IDUM3, const int& IBLOCK,
            const int& NBLOCK, const int* LM, const int* MAXA, double* AA, const double* SE,
            const int& LSMZ, const int* ISMZ, const int* ISMZP, double* SMZ, const int& IDUM4,
            const int* ISSZ, const int* ISSZP, double* SSZ);

// Sets the diagonal of every supported equation to its support value: node n with support
// set p = KLT(n) > 0 and freedom d with equation e = ID(d, n) > 0 gets AK(IA(e)) = SPRING(d, p).
void SCTVEC(const int* ID, const int* KLT, const double* SPRING, double* AK, const int* IA,
            const int& IDUM1, const int& IDUM2, const int& NSN, const int& NBS, const int& NSF);

// ---- colours for a parallel assembly ----

// Elements of one group in colours: no two elements of one colour share an equation or a
// slave, so the elements of a colour can be added at the same time, and adding the colours
// one after the other gives a matrix that does not depend on the thread count. Element e
// (1-based) has its entries in the first ND words of its LM row (LMROW words per row);
// entries above NEQ (or slaves above NSEQ) are ignored. Colour c holds
// ELEMS[START[c] .. START[c+1]-1] (0-based c), elements ascending within a colour.
struct ElementColours {
  std::vector<int> start;
  std::vector<int> elems;
  int count() const { return static_cast<int>(start.size()) - 1; }
};
void colourElements(const int* LM, int LMROW, int NELE, int ND, int NEQ, int NSEQ,
                    ElementColours& colours);

// The same for blocks of BLOCK consecutive elements: no two blocks of one colour share an
// equation or a slave. The blocks of a colour run at the same time, each on one thread with
// its elements in order; the colours one after the other. An element's additions then stay
// near those of its neighbours in the numbering (one pass over the matrix per colour touches
// only the rows of that colour's blocks), and the matrix does not depend on the thread count.
// Colour c holds BLOCKS[START[c] .. START[c+1]-1] (0-based c); block k (1-based) holds the
// elements (k-1) BLOCK + 1 .. min(k BLOCK, NELE).
struct BlockColours {
  int block = 1, nele = 0;
  std::vector<int> start;
  std::vector<int> blocks;
  int count() const { return static_cast<int>(start.size()) - 1; }
  int first(int k) const { return (k - 1) * block + 1; }
  int last(int k) const { return k * block < nele ? k * block : nele; }
};
void colourElementBlocks(const int* LM, int LMROW, int NELE, int ND, int NEQ, int NSEQ, int BLOCK,
                         BlockColours& colours);
