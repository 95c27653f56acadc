// The element groups of the engine input: the group control records, the sizes derived from
// them, the group heading, the material, geometric and orientation sets and the element records
// of each group, the element coordinates and the activation of the element freedoms, the node
// connection lists, and the group blocks on the element-data file.
//
// Each group is laid out in the work array by LOCATI phase 2 and written as block g of the
// element-data file (unit IUEL), followed after the last group by the block lengths LEST as
// block LINDEL - 4. A group block is the stretch A(LNU .. LES - 1):
//   NUME   100 words: 1-24 GRPCTL words 1-24 (module name, ITYPE .. NWS), 31-33 NGR, NGS,
//          NGT, 36-49 the slice starts LNU, LMP, LGP, LGP2, LMS, LCO, LEX, LLM, LWA, LES,
//          LEC, LED, LEI, LEE as they were when the block was written
//   INFEL  10 columns of NELE words: label, MPS, GPS, birth step, death step (0 read as
//          501), MOS, local-axes flag, node count, shape code, one free word
//   PROPM  NMP x NMPS reals, PROPG NGQ x NGPS reals
//   XYZ    3 NNM reals per element: x, y, z of its present nodes, packed at the front
//   NODEX  NEX words per element: positions of the excess nodes present
//   LM     NDF words per element: the internal numbers of its NNM nodes (0 for an absent
//          node), the rest 0 (the equation numbering fills them later)
//   WA     NWA reals per element (cleared; shell orientation angles where they apply)
#pragma once

// Reads all NEG element groups. NGR, NGS and NGT are the shared integration orders (corrected
// per group), MCON, NLT and NWSMAX (the largest NWS) are set here; LEST (NEG words), LINV
// (NSNMAX words: internal node number by external number), NODEXT, IDSET and IDOF are slices
// or words of the caller. MAMAX and NMAXEL are only passed on to LOCATI. ANGMOS (10000 reals)
// and ANGLAY (20 x 10000 reals) hold the orientation sets of the current group.
//
// Input that cannot be read stops the run through INPERR; element node numbers that are not
// nodes of the model, set numbers above the group's set counts, impossible control numbers
// and too many connected nodes stop it through ERRMSG.
void ELEMIN(const int& NSN, const int& NEG, const int& NSF, const int& IOUT, const int& IINP,
            const int& IUEL, const int& LINDEL, const int& IFVERS, const int& MPC,
            const int& KMODEL, int& MCON, const int& MAXCON, const int& IREDU, const int& NSTEP,
            int& NLT, const int& IEIG, int& NGR, int& NGS, int& NGT, int& NWSMAX,
            const int& MODEX, const int& NSOLVE, const int& INCIS, const int& IMPRUN,
            const int& NSNMAX, const int& NELMAX, const int& MAMAX, const int* IDOF, int* IA,
            int* LEST, int* LINV, const int* NODEXT, double* A, const int& NMAXEL,
            double* ANGMOS, double* ANGLAY, const int* IDSET);

// The nonlinear option of element group IGRP corrected for its type: incremental buckling
// (MODEX 3, IEIG 2, NSTEP above 1) takes 3 for the frames and shells (ITYPE 5, 9) and 2 for
// the others; else NLOPT 1 in a single-step buckling run (NSTEP 1, IEIG 2) becomes 0; else a
// frame or shell with NLOPT 2 gets 3, any other type with NLOPT 3 gets 2. A change writes
// engine warning 21 with the new value and the group number.
void NLOPCK(int& NLOPT, const int& ITYPE, const int& MODEX, const int& IEIG, const int& NSTEP,
            const int& IGRP);

// Reads the material, geometric and orientation sets and the NELE element records of the
// current group (the group words not passed come from GRPCTL and the shared orders), then sets
// the node counts, death steps and shape codes, the excess-node positions, and replaces the
// external node numbers in LM by internal ones. NGRS is NGR * NGS; NPCRV and KCRV (4 each) are
// the curve counts and kinds of the curve-based materials.
void ELEDEF(const int* NODEXT, int* INFEL, double* PROPM, double* PROPG, double* WA, int* NODEX,
            int* LM, const int* LINV, const int* NPCRV, const int* KCRV, const int& MTMOD,
            const int& NSN, const int& ITYPE, const int& ISTYP, const int& NELE,
            const int& NMPS, const int& NMOS, const int& NGPS, const int& NMP, const int& NGQ,
            const int& NGQRD, const int& NWA, const int& NWG, const int& NNM, const int& NEX,
            const int& NDF, const int& NGRS, const int& IINP, const int& KSHNRM,
            const int& NSNMAX, const int& NELMAX, const int& NMAXEL, double* ANGMOS,
            double* ANGLAY, const int* IDSET);

// Coordinates and activation: for every present node n of every element, the node's x, y, z
// go to the element's next three XYZ entries (NXYZ = 3 NNM reals per element), and each of the
// group's freedoms (the NNF digits of LINK, placed through IDOF) whose code ID(p, n) is neither
// negative nor 1 becomes 0 (active). A LINK digit that is not a freedom of the structure stops
// the run (error 6).
void ELCORD(int* ID, const double* XY, const int* LM, double* XYZ, const int& NSN,
            const int& NSF, const int* IDOF, const int& LINK, const int& NELE, const int& NNM,
            const int& NNF, const int& NDF, const int& NXYZ);

// The node connection table at LCH (MHT, NSN x MAXCON words) without constraint equations:
// for KMODEL < 4 either the marks of the nodes in use (IREDU 0 with NSOLVE 0) or, for every
// node, the ascending list of the other nodes that share an element with it (entry k of node n
// at MHT(n + (k - 1) NSN), 0 after the last), cleared by group 1; MCON becomes the longest
// list. With NSOLVE >= 2, MAXCON > LIMIT and MPC 0, and for KMODEL >= 4, only MCON = MAXCON.
// A node with more than MAXCON neighbours stops the run with error 57; NODEXT and INFEL, when
// given, name its external number and the element's label in the message.
void CONTB0(int* MHT, const int* LM, const int& NSN, const int& NELE, const int& NNM,
            const int& NDF, int& MCON, const int& MAXCON, const int& LIMIT, const int& IREDU,
            const int& NSOLVE, const int& IGROUP, const int& MPC, const int& KMODEL,
            const int* NODEXT = nullptr, const int* INFEL = nullptr);

// Expands the corner thicknesses of one geometric set (NGQ reals) to the mid-side nodes:
// NGQRD 1 copies thickness 1 to positions 2 .. NNM, 3 sets positions 4-6 to the means of the
// corners (1, 2), (2, 3), (3, 1), 4 sets positions 5-8 to the means of (1, 2) .. (4, 1).
void THKEXP(double* PROPG, const int& NGQ, const int& NGQRD, const int& NNM);

// INFEL words 8 (nodes present), 5 (death step 0 becomes 501) and 9 (shape code: 1 triangle,
// 2 quadrilateral, 3 tetrahedron, 4 wedge, 5 hexahedron, 6 line) of every element, from its
// external node numbers LM(1 .. NNM, e).
void ELSHAP(const int& ITYPE, const int& ISTYP, const int* LM, int* INFEL, const int& NDF,
            const int& NNM, const int& NELE);
