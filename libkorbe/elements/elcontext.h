// The element context: everything one element routine call needs, in one record.
//
// The element loop owns one record per thread. It fills the group and solution words once per
// group and pass, and before every call the element words and the pointers to the element's
// columns of the group arrays and to the thread's interface arrays. An element routine reads
// the record, writes only S, ELOD, ELODI, the WA column and ISTYP (see below), and keeps nothing
// between calls.
//
// Indices are 1-based throughout (arrays are read through F1/F2 views). Degrees of freedom are
// ordered node by node, NNF values per node.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

// Largest element handled by the element routines: 21 nodes with three degrees of freedom.
constexpr int kMaxElementNodes = 21;
constexpr int kMaxElementDof = 63;
// Packed upper triangle of the largest element matrix: 63 * 64 / 2.
constexpr int kMaxElementMatrix = 2016;

struct ElementContext {
  // ---- group arrays, at the current element's column ----
  const double* PROPM = nullptr;  // material set of the element (NMP words)
  const double* PROPG = nullptr;  // geometric set of the element (NGQ words)
  const int* NODEX = nullptr;     // position codes of the further nodes (NEX words)
  double* WA = nullptr;  // Gauss-point records of the element (NWA words), read and written

  // ---- per-element interface arrays (private to the calling thread) ----
  double* S = nullptr;            // NWS words, zero on entry: packed matrix or lumped mass out
  double* COORD = nullptr;        // 3 x NNM: nodal x, y, z (current coordinates when NLOPT > 2)
  const double* EDIS = nullptr;   // NDF: nodal displacements of the element
  const double* EDINC = nullptr;  // NDF: increment since the reference state (KSUB 2), else zero
  double* ELOD = nullptr;         // NDF, zero on entry: internal forces out
  double* ELODI = nullptr;        // NDF, zero on entry: initial-strain forces out

  // ---- group words (GRPCTL and the integration orders) ----
  int ITYPE = 0;
  int ISTYP = 0;  // the caller's copy of the group word; the 3-D solid stores 0 into it, and
                  // the loop writes the copy back to the group once the group's pass is over
  int LINK = 0;
  int NLOPT = 0;  // kinematics: 0 linear, 1 small displacements through B, 2+ Green-Lagrange
  int MTMOD = 0;  // material model
  int NMP = 0;    // words per material set
  int NGQ = 0;    // words per geometric set
  int NEX = 0;    // further-node codes per element
  int NCO = 0;    // analysis type indicator (how initial strains enter)
  int NNF = 0;    // degrees of freedom per node
  int NWG = 0;    // WA words per integration point
  int NWA = 0;    // WA words per element
  int NWS = 0;    // words of S
  int NGR = 0, NGS = 0, NGT = 0;  // group integration orders (all zero: element defaults)
  int IGRP = 0;                   // group number

  // ---- element words ----
  int IEL = 0;     // element number within the group
  int IELEXT = 0;  // user number of the element (INFEL word 1)
  int NNOD = 0;    // node count (INFEL word 8)
  int NDOFE = 0;   // NNOD * NNF
  int KSHAPE = 0;  // shape code (INFEL word 9): 3 tetrahedron, 4 wedge, 5 hexahedron, ...
  int NPT = 0;     // Gauss-point count the loop computed for this element

  // ---- pass state ----
  int NOMAT1 = 0;  // nonzero: no matrix in passes 1 and 2
  int NOMAT3 = 0;  // nonzero: no matrix in passes 3 to 5
  int KPASS = 0;   // 1 step start, 2 equilibrium iteration, 3 state update, 5 mass
  int NITE = 0;    // iterations of the step
  int KSUB = 0;    // 0 ordinary call, 1 reference-state call, 2 current-state call
  int KLIN = 0;    // 1: only the linear stiffness is wanted (strains taken as zero)

  // ---- solution words ----
  int MODEX = 0;        // execution mode (2 linear, 3 incremental)
  int IMASS = 0;        // mass type: 1 equal lumping, 2 diagonal lumping, 3 consistent
  int INCIS = 0;        // incremental initial strains option
  int ITOPT = 0;        // iteration option
  int NLC = 0;          // number of load cases
  int LEVOUT = 0;       // extra-output level
  double FACEPS = 0.0;  // initial-strain scale factor
  double FACPRV = 0.0;  // load factor of the reference state
  double FACCUR = 0.0;  // load factor of the current state
  double RONE = 1.0;
};

// Word of the material set that holds the mass density. The 3-D solid's anisotropic models
// (MTMOD 10 and 11) keep it in word 22, because words 1 to 21 hold the material matrix.
inline int densityWord(int ITYPE, int MTMOD) {
  if (ITYPE == 10 && (MTMOD == 10 || MTMOD == 11)) return 22;
  if (ITYPE == 9 && MTMOD == 5) return 13;
  return 5;
}

// The text of an element check (what makes the element unusable), printf style.
template <typename... V>
std::string text(const char* fmt, V... v) {
  char buf[112];
  std::snprintf(buf, sizeof buf, fmt, v...);
  return buf;
}

// The Gauss points of a plane element's rule: NGR x NGS (1 to 10 each) for a quadrilateral,
// NPT of 1, 3, 7 or 13 for a triangle; an empty text, or what is wrong with the orders.
std::string rulePoints(const ElementContext& E, bool quad, int& points);

// Room for WORDS words at each of POINTS Gauss points: an empty text, or what is short.
std::string pointWords(const ElementContext& E, int points, int WORDS);

// Stops the run with engine error 1 for an element its routine does not serve: the context
// "ELEMENT <user number> OF GROUP <group> (<FAMILY>): <WHAT>". The stop is an EngineStop
// exception (recorded for the owner of a parallel region).
void elementError(const ElementContext& E, std::string_view FAMILY, std::string_view WHAT);
