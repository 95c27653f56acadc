// The transformation between global axes and the local axes of skew nodes, shared by the
// input phase (loads and initial states given in local axes) and the element loop.
//
// Local axes: node n has the axes set IDSET(n) (0: none); set k is Q(r, c) = DIRCOS(3(c-1) + r,
// k). The rotation block R of a skew node follows the freedom codes c(1..nb) of the group
// (the decimal digits of LINK): R(l, m) = Q(c(m), c(l)) for two translations, Q(c(m) - 3,
// c(l) - 3) for two rotations, 0 otherwise; a warping code (7, the last digit) is not rotated.
// Local components are v_local = R v_global. Equations of skew nodes are in local axes.
//
// LM entries: > 0 a free equation, < 0 a constraint equation (global index NEQS - LM), 0 none.
#pragma once

#include <vector>

// The node of every equation and constraint equation of ID(NSF, NSN): the map that finds the
// structure node of an element node from any of its nonzero LM entries.
struct EquationNodes {
  std::vector<int> free;   // free[e]: node of equation e (0: none)
  std::vector<int> slave;  // slave[s]: node of constraint equation s (ID entry -s)

  void build(const int* ID, int NSF, int NSN);
  // The node of LM entry `lm` (0 when none has it).
  int node(int lm) const;
};

// Skew transformation by MODE:
//   1  V6 := R^T V6 per skew element node (and V7 in pass 2); nothing in pass 5, nor with
//      KINIT 0 outside pass 3;
//   2  V8 := R V8 and V7 := R V7 (passes 1 to 3), then, when the pass's matrix switch (NOMAT3
//      after pass 2, else NOMAT1) is 0, S := T S T^T (SKWMAT); nothing in pass 5;
//   4  V8 holds 6 values per element node; each skew node's block := R6 times it;
//   3 / -3  node LINK: V6(1..6) := R6^T V6 / R6 V6 when it has local axes.
// R6 is the rotation block of the codes 1 to 6. The structure node of element node i is the
// node of its first nonzero LM entry (EQN, or a scan of ID when EQN is null); an element node
// without one is not transformed. A null S or vector is skipped. NLA and NDF are not read.
void SKWTRN(const int* ID, const int* IDSET, const double* DIRCOS, const int* LM, double* S,
            double* V6, double* V7, double* V8, const int& NSN, const int& NLA, const int& NSF,
            const int* IDOF, const int& LINK, const int& NNF, const int& NDF, const int& NNOD,
            const int& NOMAT1, const int& NOMAT3, const int& KPASS, const int& KINIT,
            const int& MODE, const EquationNodes* EQN = nullptr);

// K := T K T^T on the packed element matrix K (order NNF NNOD), T the identity except the
// NB x NB block R (RT its transpose; column by column) on the freedoms of element node I;
// W1 and W2 are work matrices of NB x NB.
void SKWMAT(double* K, const double* R, const double* RT, const int& NNF, const int& NB,
            const int& NNOD, const int& I, double* W1, double* W2);

