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

// ---- splitting by templates ----
// Local ends A, B of local edge K of element IE and the node M at its mid-point (the mark of the
// edge in the row of its lower-numbered end, else in the other row); M is left as it was when
// no entry matches.
void EDGMID(const int& K, const int& IE, const int* ELEM, const int* MARK, const int* ROWBEG,
            const int* COL, int& A, int& B, int& M, const int& NNZ, const int& NELEM,
            const int& LROW);
// Splits every element by the template of its edge code (1 to 8 pieces).
//  MODE 1 writes the pieces to ELOUT (element e's first piece at e, the others from NE+1 on, at
//  most NEMAX) with the element classes (class 1 written as 2) when LCI > 1; with IPRINT 1 the
//  count NNEW is reported.
//  MODE 2 (or any other but 1, without resetting NNEW) checks the aspect ratio of every piece
//  against ARMAX0 (element class 0) or ARMAX1 (other classes; every element when LCI = 1) and
//  marks all edges of an element with a bad piece, new nodes numbered from NN+1 and counted in
//  NNEW; elements with more than one corner of node class above 1 are left alone.
// NOLD: mid nodes up to NOLD decide which diagonals of a six-edge split are tried.
// ierr = 1: a code that does not decode, marks that do not match the codes, or more pieces than
// the output holds (the pieces written so far stay).
void SPLELM(const int& MODE, int& NNEW, const int* ELEM, int* ELOUT, const int* CODE, int* MARK,
            const int* ROWBEG, const int* COL, const float* X, const float* Y, const float* Z,
            const int* NCLS, const int* ECIN, int* ECOUT, const int& LCI, const int& LCO,
            const int& LROW, const int& NNZC, const int& NE, const int& NEMAX, const int& NN,
            const int& NOLD, const float& ARMAX0, const float& ARMAX1, const int& IPRINT,
            int& ierr);

// ---- wall faces, boundary faces, face repair, centroid split ----
// The face of the three wall nodes (class 1 or 3) of every element that has three (MODE 1
// stores them in FACES, 3 per face, at most NFMAX; other modes count). An element with four
// wall nodes: ierr = 7.
void genfac(const int& MODE, const int* ELEM, const int* NCLS, const int& NN, const int& NE,
            const int& NFMAX, int& NF, int* FACES, int& ierr);
// Faces that no other element shares (MODE 1 stores them, with the node opposite each in OPP,
// and marks their nodes in BMARK).
void BNDFAC(const int& MODE, const int* ELEM, const int* LMNDAD, const int* LMND, int* BMARK,
            const int& NN, const int& NE, const int& NLMND, const int& NFMAX, int& NF, int* FACES,
            int* OPP);
// The element other than IE that holds the three nodes of FACE, or 0. SCRATCH must hold the
// elements of the three nodes' lists (NSCR entries).
int FACNBR(const int& IE, const int* FACE, const int* LMND, const int* LMNDAD, int* SCRATCH,
           const int& NN, const int& NLMND, const int& NSCR);
// Marks the elements that hold an internal face of three wall nodes (EMARK 1) and counts the
// faces RCTFAC splits (NFACE; MODE 1 counts the four-wall-node elements instead). WFACE,
// LWF, LWFAD: the wall-face list and its node->face list. ierr = 1 on a collapsed element.
void FACCNT(const int* ELEM, const int* NCLS, const int* LMND, const int* LMNDAD, int* EMARK,
            int& NFACE, const int* WFACE, const int* LWF, const int* LWFAD, const int& NN,
            const int& NLMND, const int& NE, const int& NWF, const int& NLWF, const int& NSCR,
            int* SCRATCH, const int& MODE, int& ierr);
// Splits every marked internal face by a new node at its centroid, both elements beside it
// into three: the outputs hold NE + 4 NFACE elements and NN + NFACE nodes. ECLS (length LEC)
// takes the classes of the new elements when LEC > 1.
void RCTFAC(const int* EMARK, const int* ELEM, int* ELOUT, const int* LMNDAD, const int* LMND,
            const float* X, const float* Y, const float* Z, float* XO, float* YO, float* ZO,
            const int* NCLS, int* ECLS, const int& LEC, const int& NE, const int& NEOMAX,
            const int& NN, const int& NLMND, const int& NNOMAX, const int& NSCR, int* SCRATCH,
            int& ierr);
// Splits every element with EMARK 1 into four at its centroid: NNOUT = NN + NMARK nodes and
// NEOUT = NE + 3 NMARK elements.
void refelm(const int* EMARK, const int* ELEM, int* ELOUT, const float* X, const float* Y,
            const float* Z, float* XO, float* YO, float* ZO, const int& NMARK, const int& NE,
            const int& NEOUT, const int& NN, const int& NNOUT, int& ierr);

// ---- merging inside layers, renumbering ----
// Where node K merges into node I (I stays): position and class (PX, PY, PZ, ICLS), or
// ISTAT 1 when the pair cannot merge. Bit 0 of IOPT: I's position and class always.
void MRGPOS(const int& I, const int& K, const int* NCLS, const float* X, const float* Y,
            const float* Z, const int& NN, const int& IOPT, float& PX, float& PY, float& PZ,
            int& ICLS, int& ISTAT);
// Statistics of the elements around I and K before and after K merges into I; ISTAT -1 with
// the rejection values when the merge is refused. Bit 0 of IOPT: an element that would turn
// inside out refuses it. MOPT: the options of MRGPOS.
void COLEVL(const int& I, const int& K, float& AVGNEW, float& AVGOLD, float& MAXNEW, float& MAXOLD,
            float& LMAXNEW, float& LMAXOLD, float& HMINNEW, float& HMINOLD, float& VOLNEW,
            float& VOLOLD, const float& ARLIM, const int& IOPT, int& ISTAT, const int& MOPT,
            float& DVOL, const int* LMND, const int* LMNDAD, const int* ELEM, const int* NCLS,
            const float* X, const float* Y, const float* Z, const int* ECLS, const int& LEC,
            const int& NLMND, const int& NELEM, const int& NN, const int& LROW);
// Merges K into I: I moves, K and the elements that held both are deleted, the corners of the
// changed elements become active.
void COLAPP(const int& I, const int& K, const int& MOPT, int* LAYER, const int* LMND,
            const int* LMNDAD, int* ELEM, int* NCLS, float* X, float* Y, float* Z, int* ACTIVE,
            const int& NLMND, const int& NELEM, const int& NN);
// Coarsens the mesh: merges nodes above NORIG (and above NLOW) into neighbours of the same layer
// while quality and volume allow, pass after pass; the live elements are compacted (NE out,
// from NE0) and the lists and adjacency rebuilt. KEEP: the remaining nodes ascending (NKEEP).
void MRGNOD(int* LAYER, int* NCLS, int* ROWBEG, int* COL, int* LMND, int* LMNDAD, int* ELEM,
            int* KEEP, int* IBLK, float* X, float* Y, float* Z, int* ECLS, const int& LEC,
            int* ACTIVE, int& NE, int& NKEEP, const int& LIRN, const int& NELEM, const int& NLMND,
            const int& LLMNDAD, const int& NLOW, const int& NUNUSED, const int& NN, const int& NE0,
            const int& NCOL, const float& ARLIM, const int& IPRINT, int* PARTNER, int* MOVABLE,
            const int& NORIG, int& ierr);
// Renumbers the nodes to the kept list KEEP(1..NNEW) of NNOLD: element corners, coordinates and
// the node arrays IA1, IA2 (LIA entries each). ierr = 1 on a repeated entry; otherwise ierr is
// not touched.
void TRRNUM(const int& NNEW, const int& NE, const int& NNOLD, int* ELEM, int* MAP, const int* KEEP,
            float* X, float* Y, float* Z, int* IA1, int* IA2, const int& LIA, int& ierr);
