// Initial states of the load input: initial stresses and strains given per element and Gauss
// point, initial strains of solid groups element by element, initial deflections node by
// node, and initial stress and strain sets placed at the Gauss points.
#pragma once

#include "input/elload.h"

// N records of initial stresses or strains per element and Gauss point into the group's
// working array WA (NWA reals per element, NWG per point); NUME the group's element numbers;
// KIND 5 stresses, 6 strains, 7 constant strains, 8 constant stresses (the listing title).
// Groups of MTMOD 3 to 6 take no such records. A record of an element of another group, or
// whose first location lies beyond the element's words, is read and passed over; one whose
// locations or points leave the element's Gauss-point words stops the run with an input error
// naming the line and the element.
void INISWA(const int* NUME, double* WA, const int& NWG, const int& NWA, const int& IIN,
            const int& N, const int& NELE, const int& MTMOD, const int& IOUT, const int& KIND);

// Initial strains of a solid group (ITYPE 10), element by element, into WA (cleared first):
// per element a count (1: six strains for the whole element, stored at every Gauss point it
// integrates; 4: six strains for each of its first four points), then the element's number,
// which must be NUME of that element. The group's NWG, NPT and ISTYP come from GRPCTL. Groups
// of other types read nothing. Strains that would not fit the element's column stop the run
// with an input error naming the element.
void INISG2(const int* NUME, double* WA, const int& ITYPE, const int& NELE, const int& NWA,
            const int& NGT, const int& IIN);

// Initial deflections of every node (six values each, global axes) into PREDEF at the
// equations of ID, turned into the node's local axes where it has them; listed on IOUT as
// read. A line that cannot be read stops the run through INPERR.
void FIRDEF(const int* ID, const int* IDSET, const double* DIRCOS, double* PREDEF, const int* IDOF,
            const int& NSN, const int& NSF, const int& IOUT, const int& IIN, const int& NEQ,
            const int& NLA);

// NSETS initial stress or strain sets of family KIND (5 to 8, as PROLID numbers them) read
// through PROLID and placed at the group's Gauss points in WA; BLKLEN reals per set. Solids
// (the group's WA cleared first) take the six components in words 7 to 12 of every point;
// plane, plate and shell groups add the values at an offset of their slots (layered groups of
// MTMOD 4 through the thickness); 3-node shells store section resultants; beams go to BMGATH.
// A placement that would leave a point's slot or the element's column stops the run with an
// input error naming the element.
void LODCV2(const int* INFEL, const double* PROPM, const double* PROPG, const int* NODEX,
            const int* LM, double* WA, int* MARKS, double* VALUES, const int& IIN, const int& NSETS,
            const int& ITYPE, const int& ISTYP, const int& MTMOD, const int& NELE, const int& NMPS,
            const int& NGPS, const int& NMP, const int& NGQ, const int& NNM, const int& NEX,
            const int& NDF, const int& NWG, const int& NWA, const int& NGR, const int& NGS,
            const int& NGT, const int& BLKLEN, const int& IOUT, const int& IEDGE, const int& KIND,
            double* ES, double* ET);

// The element library's routines that the placement at the Gauss points calls besides the
// solid shape functions and the point routines of the load conversion (GAUSPT comes from the
// table of elementLoadCalls()), in one table so that a test can put doubles in their place.
struct InitialStateCalls {
  // Line element: shape values H(NNOD), derivatives P and weight W at point I of the N-point
  // Gauss rule.
  void (*shplin)(double* H, double* P, double& W, const int& NNOD, const int& N, const int& I);
  // Elastic constants of the material record PROPM at the material angle ANGLE (radians) for
  // element subtype ISTYP (2: plane stress): DMAT(9) = D11, D12, D13, D22, D23, D33 and the
  // three transverse-shear values, and the isotropic scalars D11, D12, G and the shear
  // modulus GS.
  void (*elacon)(const double& ANGLE, const double* PROPM, const int& ISTYP, const int& MTMOD,
                 double* DMAT, double& D11, double& D12, double& G, double& GS);
  // Section stiffness DS (8 x 8, column by column) of a plate or shell section of thickness T
  // with the integration factor F and the shear factors A1, A2 (PLTSEC).
  void (*pltsec)(double* DS, const double* DMAT, const double& F, const double& A1,
                 const double& A2, const double& D11, const double& D12, const double& G,
                 const double& GS, const double& T, const int& MTMOD);
  // The Gauss-point words of a space-frame group: yield values, interpolated initial states and
  // section-point stresses (MPS, GPS: the material and geometric set of each element).
  void (*bmgath)(const double* PROPM, const double* PROPG, const int* MPS, const int* GPS,
                 const int* LM, double* WA, const int* MARKS, const double* VALUES,
                 const int& MTMOD, const int& NELE, const int& NMPS, const int& NGPS,
                 const int& NMP, const int& NGQ, const int& NNM, const int& NDF, const int& NWG,
                 const int& NWA, const int& NGR, const int& NGT, const int& NVPN, const int& BLKLEN,
                 const int& NSETS, const int& KIND);
};

// The table in use; a null pointer restores the default one.
const InitialStateCalls& initialStateCalls();
void setInitialStateCallsForTest(const InitialStateCalls* calls);
