// The element loop: all elements of one group for one element pass, in parallel.
//
// For every element active in the step the loop gathers the element vectors, calls the element
// routine of the group type, turns the results at skew nodes into local axes, adds the
// equilibrium loads into RE, R and FINT, and adds the matrix into the skyline block or the
// sparse matrix, or keeps it on the element-matrix file; at printing steps it then lists the
// group's Gauss-point stresses.
//
// The elements go in blocks of consecutive elements, the blocks in colours (no two blocks of a
// colour share an equation): the blocks of a colour are handed out to the threads one at a
// time, each block's elements in order, the colours one after the other. Every global entry
// thus receives its contributions in the same order whatever the thread count: one thread and
// eight give the same numbers bit for bit. The element matrices of the element-matrix file go
// there as record (running count before the group + element number), written in the same
// order on every thread count.
#pragma once

#include "control/blocks.h"
#include "elements/elcontext.h"

struct EquationNodes;

// The arguments of the element loop, filled by the pass driver for each group. Arrays point
// to their first element (group arrays: of the whole group).
struct ElementLoopArgs {
  // ---- model ----
  const int* ID = nullptr;        // equation numbers (NSF, NSN)
  const int* IDSET = nullptr;     // local axes set per node
  const double* DIRCOS = nullptr; // 9 direction cosines per local axes set
  const EquationNodes* EQN = nullptr;  // node of each equation (for skew elements)
  int NSN = 0, NLA = 0, NSF = 0;
  const int* IDOF = nullptr;

  // ---- group (GRPCTL words, the integration orders and the arrays) ----
  GrpctlBlock* G = nullptr;  // the loop settles NLOPT and ISTYP in it
  int NGR = 0, NGS = 0, NGT = 0;
  const int* INFEL = nullptr;
  const double* PROPM = nullptr;
  const double* PROPG = nullptr;
  const double* XYZ = nullptr;
  const int* NODEX = nullptr;
  const int* LM = nullptr;
  double* WA = nullptr;

  // ---- global vectors and matrix storage ----
  double* RE = nullptr;           // equilibrium loads
  const double* DISLI = nullptr;  // last displacement increment
  const double* DISPI = nullptr;  // displacement increment of the step
  const double* DISP = nullptr;   // total displacements
  double* R = nullptr;            // load vector
  const double* REXT = nullptr;   // external load (reference state of a difference pass)
  double* FINT = nullptr;         // internal forces of the pass
  double* AA = nullptr;           // skyline block, sparse values or the lumped mass vector
  const int* MAXA = nullptr;      // skyline diagonal addresses
  const int* SPIA = nullptr;      // sparse row starts
  const int* SPJA = nullptr;      // sparse column indices
  int NEQ = 0;                    // equations
  int NEQS = 0;                   // equations before the constraint equations
  int NFIRST = 1, NLAST = 0, MA0 = 0;  // the skyline block in memory
  // Constraint zones (MPC >= 1): slave equations, the SM zone's used length, columns and
  // run ends of both zones, their values.
  int NSEQ = 0, LSMZ = 0;
  const int *ISMZ = nullptr, *ISMZP = nullptr, *ISSZ = nullptr, *ISSZP = nullptr;
  double *SMZ = nullptr, *SSZ = nullptr;

  // ---- element-matrix file ----
  int* KEINDX = nullptr;  // block index
  int IUKE = 3, LINDKE = 0;

  // ---- pass ----
  int KPSTAT[9] = {};  // NOMAT1 NOMAT3 KPASS KSTEP NWPR NITE KFIRST IDYN NSTEP
  int MODEX = 0, KDIFF = 0, KINIT = 0, IMASS = 0, INCIS = 0, ITOPT = 0, NPRIN = 0;
  double FACEPS = 0.0, FACPRV = 0.0, FACCUR = 0.0, FACINC = 0.0, RHO = 0.0;
  int* KFILST = nullptr;      // file-status record (3 words); word 3 set after a file write
  const int* KFLAG = nullptr; // pass flag record; word 3 (KMATS) sends matrices to the file
  bool LFORM = false;         // the pass forms matrices
  int* NELCNT = nullptr;      // running element count of the pass
  int IGRP = 0, LEVOUT = 0, NSOLVE = 0, NLC = 0, MPC = 0, NTHRD = 1, KMODEL = 0;
  int IOUT = 8;               // output listing
  double* CPUREC = nullptr;   // the run's CPU-time record (words 11, 12, 13, 17 are summed)
};

void ELLOOP(ElementLoopArgs& L);

// The element routine of one element by its group type E.ITYPE: 2 ELTRUS, 5 ELFRAM, 6 ELPLAN,
// 8 ELMPLT, 9 ELSHL1 (subtype 3: the flat triangle ELSHL3), 10 ELSOLD, and ELBAR for type 1
// and every code outside 1 to 10. The types without a routine (3, 4, 7) return at once:
// their elements contribute zeros.
void ELDISP(ElementContext& E);
// The solution module's empty routine.
void SOLNUL();

// ---- rules of the loop, also used by its tests ----

// KLIN: 1 when only the linear stiffness is wanted.
int linearStiffnessOnly(int NLOPT, int KPASS, int KINIT, int IDYN);

// Gauss points of an element of shape KSHAPE from the integration orders (the word is kept,
// NPT, for shape 6).
int gaussPointCount(int KSHAPE, int NGR, int NGS, int NGT, int NPT);

// True when the pass lists the group's Gauss-point stresses. NPRIN 0 means no printing step.
bool listsGaussPoints(int KPASS, int MODEX, int IDYN, int NSTEP, int KSTEP, int KFIRST,
                      int NPRIN, int KMODEL, int KINIT);
