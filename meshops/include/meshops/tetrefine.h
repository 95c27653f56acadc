// Tetra refinement library: routines that a caller drives in sequence on a linear tetrahedral
// mesh held in plain arrays.
//
// Conventions of every routine:
//  - every argument by reference (arrays as pointers to their first element), arrays 1-based,
//    integers 32-bit;
//  - node coordinates in three single-precision arrays X, Y, Z indexed by node number; sums,
//    mid-points, lengths and volumes are computed in double and stored back in single;
//  - elements: four node numbers per tetrahedron, element e's corners at positions 1..4 of
//    column e; local edges 1 = (1,2), 2 = (1,3), 3 = (1,4), 4 = (2,3), 5 = (2,4), 6 = (3,4);
//    local face k is the face opposite corner k, its corners in local order;
//  - node classes: 0 interior, 1 wall, 2 interface, 3 wall and interface;
//  - the unset marker -16384 (an unset layer, a deleted node, a deleted element's corners);
//  - a routine that can fail has a final status `ierr`, set to 0 on entry.
//
// Index structures: the node->element list (`lmnd`, pointers `lmndad` of NN+1 entries, the
// elements of node n ascending at lmnd(lmndad(n)) .. lmnd(lmndad(n+1)-1)), and the node
// adjacency (`rowbeg` of NN+1 entries, columns `col`: row n starts with n itself, then the nodes
// that share an element with n). Edge marks `mark` run parallel to `col`: 0, or the number of the
// new node at the edge's mid-point, in the row of one of the edge's ends only.
//
// The library keeps no state between calls apart from the message hooks below; working arrays
// are local to each call. It is single-threaded by contract: no two routines run at once.
//
// Dimension arguments that a routine does not check serve as the extents of its array views,
// which check their indices in debug builds.
#pragma once

// ---- message hooks ----
// Return values of the hooks are not used.
using TetRefineInfoFn = int (*)(const char* text, void* user);
using TetRefineErrorFn = int (*)(const char* text, int zero, void* user);
using TetRefineWarningFn = int (*)(const char* text, void* user);

struct TetRefineHooks {
  TetRefineInfoFn info = nullptr;        // progress lines, quality report
  TetRefineErrorFn error = nullptr;      // messages that go with a non-zero ierr
  TetRefineWarningFn warning = nullptr;  // interface split, inverted element
  void* user = nullptr;
};

// Fills the process-wide hook slots (all empty at start); an empty slot drops its messages.
void TetRefineSetHooks(TetRefineInfoFn info, TetRefineErrorFn error, TetRefineWarningFn warning,
                       void* user);
// The slots as they stand.
TetRefineHooks TetRefineGetHooks();

// Glue: pass a NUL-terminated text to the hook of its slot.
void TetRefineMsgInfo(const char* text);
void TetRefineMsgError(const char* text);
void TetRefineMsgWarning(const char* text);

// ---- message routines ----
// Trimmed length of TEXT (L characters, ending early at a NUL): R is first raised to 1 and cut to
// the text's end; the last non-blank position from R down to max(min(R, B), 1) becomes R, or
// that bound minus 1 when all of them are blank.
void LENTRM(const char* TEXT, const int& L, const int& B, int& R);
// A text of up to 132 characters (ending early at a NUL), trimmed of trailing blanks (an
// all-blank text becomes one blank), NUL-terminated and passed to the info, error or warning
// hook.
void RMSGI(const char* TEXT);
void RMSGE(const char* TEXT);
void RMSGW(const char* TEXT);

// ---- node->element lists and adjacency ----
// Node-indexed arrays run over nodes NF..NL (position n-NF+1), element columns over EF.. (column
// e-EF+1); the list holds element numbers. Failures: ierr = 3 with a message.
//
// Node->element list of the elements (or faces) EF..EL with NPER nodes each. LMND needs
// NLMND >= NPER*(EL-EF+1) entries, LMNDAD has LLMNDAD = NL-NF+2, WORK one entry per node.
void PLMND(int* LMND, int* LMNDAD, int* WORK, const int* ELEM, const int& NF, const int& NL,
           const int& EF, const int& EL, const int& NLMND, const int& LLMNDAD, const int& NPER,
           int& ierr);
// Number of adjacency entries NTOT (every node's distinct neighbours plus itself; at most 1000
// neighbours a node); IBLK(1) = 1, the first row's start. NELEM: columns of ELEM.
void MNGC(const int* ELEM, const int* LMND, const int* LMNDAD, int* IBLK, int& NTOT,
          const int& NLMND, const int& LLMNDAD, const int& NF, const int& NL, const int& EF,
          const int& MDEL, const int& NELEM, const int& NPER, int& ierr);
// Node adjacency ROWBEG (LIRN = NL-NF+2 entries) and COL (NCOL entries, the total of MNGC):
// row n holds n, then its neighbours in first-seen order over its elements.
void MNG(const int* ELEM, int* ROWBEG, int* COL, const int* LMND, const int* LMNDAD,
         const int* IBLK, const int& LIRN, const int& NCOL, const int& NLMND, const int& LLMNDAD,
         const int& NF, const int& NL, const int& EF, const int& EL, const int& NELEM,
         const int& NPER, int& ierr);

// ---- geometry ----
// A point is three single-precision coordinates (TRIARE: three doubles).
//
// Signed volume det[P1-P4, P2-P4, P3-P4] / 6; 0 when its magnitude is not above 3.0e-38.
float TETVOL(const float* P1, const float* P2, const float* P3, const float* P4);
// |TETVOL|.
float TETVLA(const float* P1, const float* P2, const float* P3, const float* P4);
// Area of a triangle; 0 when its normal's norm is below 3.0e-38.
double TRIARE(const double* P1, const double* P2, const double* P3);
// Distance of two points.
float PNTDST(const float* P1, const float* P2);
// Aspect ratio AR = LMAX / (HMIN * 1.2247449) (1 for the regular tetrahedron), volume VOL,
// largest edge LMAX and smallest height HMIN. A degenerate tetrahedron or face gives AR = 1.0e37
// (VOL 0 for a degenerate face) and leaves LMAX and HMIN as they were.
void TETASP(const float* P1, const float* P2, const float* P3, const float* P4, float& AR,
            float& VOL, float& LMAX, float& HMIN);
// Largest and average aspect ratio of the NE elements; with IPRINT 1 a report line and a rule go
// to the info hook.
void QUALRP(const float* X, const float* Y, const float* Z, const int* ELEM, const int& NN,
            const int& NE, const int& IPRINT);
// First inverted pair of elements (both apexes on one side of their common face): a warning and
// ierr = 4. WORK: one integer per element.
void INVCHK(const int* LMNDAD, const int* LMND, const int* ELEM, int* WORK, const float* X,
            const float* Y, const float* Z, const int& NN, const int& NLMND, const int& NE,
            const int& NELEM, int& ierr);

// ---- layers, edge marks and codes ----
// Layer of every node from the walls (0 on class 1 and 3, -16384 where no sweep reaches) and the
// mid-plane marks MID (1 on the nodes without a neighbour in the next layer, after clean-up and
// spread). NNZ: length of COL, LROW: length of ROWBEG.
void LAYNUM(int* MID, int* LAYER, const int* COL, const int* ROWBEG, const int* NCLS,
            const int& NNZ, const int& LROW, const int& NN);
// Marks the through-thickness edges next to the walls so that every half-thickness reaches
// (NT+1)/2 element layers (mid-plane nodes at depth below LMIN are left alone); new node numbers
// run from NN+1, NADD of them. TAG and LAYER are work arrays of NN entries.
void LAYSPL(const int& NT, const int& LMIN, int& NADD, const int* MID, int* MARK, int* TAG,
            int* LAYER, const int* COL, const int* ROWBEG, const int* NCLS, const int& NNZ,
            const int& LROW, const int& NN);
// Marks the interior edges that join two wall nodes (new nodes from NN+1, NADD of them). WROW,
// WCOL: the wall-edge graph (NNZW columns). Entries of a wall node's row for lower-numbered
// neighbours keep what the caller put there.
void WALSPL(int& NADD, int* MARK, const int* WROW, const int* WCOL, const int* COL,
            const int* ROWBEG, const int* NCLS, const int& NNZW, const int& NNZ, const int& NN);
// RESULT = 0 when J is not a neighbour of I in the wall-edge graph, else 1 when either class is
// below 2, else 2.
void WALEDG(const int* WCOL, const int* WROW, const int& NNZW, const int& LROWW, const int* NCLS,
            const int& NN, const int& I, const int& J, int& RESULT);
// Output coordinates: nodes 1..NN copied, every marked edge's new node at the mid-point of its
// ends; new nodes on wall edges get class 1, and node flag 1 when both ends have it. An edge
// between two nodes of class 2 or 3 gets a warning. NMAX: length of the output and node arrays,
// NROW: the rows to walk.
void MIDCRD(const int* WROW, const int* WCOL, const float* X, const float* Y, const float* Z,
            float* XO, float* YO, float* ZO, const int* MARK, const int* ROWBEG, const int* COL,
            int* NFLAG, int* NCLS, const int& NNZW, const int& NNZ, const int& NMAX, const int& NN,
            const int& NROW);
// Edge code of every element (bit k-1 for a marked local edge k). MODE 3 or 4: NADDEL = the
// number of elements the split adds; other modes: ierr = 2 when some element has a marked edge.
// An edge marked in both rows: ierr = 1.
void EDGCOD(const int& MODE, int& NADDEL, const int* MARK, const int* COL, const int* ROWBEG,
            const int* ELEM, int* CODE, const int* LMND, const int* LMNDAD, const int& NNZ,
            const int& LROW, const int& NN, const int& NE, const int& NLMND, const int& NELEM,
            int& ierr);
// Decodes an edge code into six flags, the number of sub-elements NSUB and the split type
// (0, 1, 23, 24, 31, 32, 33, 34, 41, 42, 5, 6); NODES: the element's four global node numbers.
void DECBIT(const int& CODE, const int* NODES, int* FLAGS, int& NSUB, int& TYPE, int& ierr);
