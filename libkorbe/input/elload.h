// Element load sets: the reader that expands each set to values at the element's node
// positions, and the conversion of surface tractions and volume loads into nodal loads.
//
// A set gives NVAL values at each of its NPTS points, two offsets ES and ET and the list of
// the elements it applies to. The reader expands it into one block of BLKLEN reals per set,
// NV values (the family's default NVAL) per node position: node position l holds values
// (l - 1) NV + 1 .. l NV. Edge sets (edge number n = 1..4) fill the positions of edge n of a
// quadrilateral, (n, n mod 4 + 1, n + 4) for points 1, 2, 3, so their blocks need 8 node
// positions. Each element listed gets the set number as its mark; a later set replaces an
// earlier one for the same element.
//
// Edge sets on tetrahedra act on faces: edge number n names face n, the face opposite corner
// n, whose corners are the other three in the order of the element record. The three values
// of the edge's positions are the load at the face's first, second and third corner (a
// constant set fills the face); the face's mid-side nodes take the mean of their corners.
// Local directions on a face are e1 along its first edge, e3 the inward normal and e2 = e3 x
// e1, so (0, 0, p) is a pressure p pushing on the face.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

// The position of every element label in a group (the first one, as a search in element
// order finds it), built once and looked up by bisection.
class ElementIndex {
 public:
  ElementIndex() = default;
  ElementIndex(const int* NUMS, int NELE) { build(NUMS, NELE); }
  void build(const int* NUMS, int NELE);
  // Position 1..NELE of `label`, 0 when no element of the group has it.
  int find(int label) const;

 private:
  std::vector<std::pair<int, int>> byLabel_;  // (label, position), sorted
};

// Reads NSETS load sets of family KIND (the listing title: 2 global tractions, 3 local
// tractions, 4 volume loads, 5 initial stresses, 6 initial strains, 7 constant initial
// strains, 8 constant initial stresses) from unit IIN. Set s is expanded into VALUES(1 ..
// BLKLEN, s) (cleared by the caller) with NV (NVDEF) values per node position, its offsets go
// to ES(s) and ET(s), and MARKS(e) = s for every listed element e of the group (NUMS, NELE
// labels). A constant set fills NCONST node positions. IEDGE is the edge number of edge sets
// (0 for others). At extra-output level 2 the sets are listed on IOUT. INDEX (may be null)
// is the group's element index; without it one is built.
//
// A record that cannot be read stops the run through INPERR; a set whose points or values do
// not fit its block, or more than 10000 sets, stops it with an input error.
void PROLID(double* VALUES, double* ES, double* ET, const int* NUMS, int* MARKS, const int& NCONST,
            const int& NVDEF, const int& BLKLEN, const int& NSETS, const int& NELE,
            const int& ITYPE, const int& IIN, const int& IOUT, const int& IEDGE, const int& KIND,
            const ElementIndex* INDEX = nullptr);

// Reads NSETS sets of surface tractions (KIND 2 global, 3 local) or volume loads (4) for the
// current element group and adds their nodal equivalents to R and R2 (NEQ reals each; an LM
// entry -q adds to entry IOFF + q) and the load sums SUMS (7 reals, one per global freedom
// code). VALUES (NSETS x BLKLEN reals) and MARKS (NELE words) are work areas cleared by the
// caller; BLKLEN is 3 NNM, or 3 max(NNM, 8) for edge sets (IEDGE 1..4). The group words are
// those of GRPCTL; INFEL, PROPM, PROPG, XYZ, NODEX and LM the group's arrays.
//
// Solids: tetrahedra (volume loads with the 4-point rule, faces with the triangle rules),
// wedges and hexahedra (volume loads); a traction set without a face on a solid element, and
// an edge set on a wedge or a hexahedron, stop the run with an input error. Plane, plate and
// shell elements and beams use the element library's point and frame routines.
void LODCV1(const int* ID, const int* IDSET, const double* DIRCOS, const int* INFEL,
            const double* PROPM, const double* PROPG, const double* XYZ, const int* NODEX,
            const int* LM, double* R, int* MARKS, double* VALUES, double* R2, double* SUMS,
            const int& IIN, const int& NSETS, const int& NSN, const int& NLA, const int& NSF,
            const int* IDOF, const int& ITYPE, const int& ISTYP, const int& LINK, const int& MTMOD,
            const int& NELE, const int& NMP, const int& NGQ, const int& NNM, const int& NEX,
            const int& NNF, const int& NDF, const int& BLKLEN, const int& IOUT, const int& IEDGE,
            const int& KIND, const int& IOFF, double* ES, double* ET,
            const ElementIndex* INDEX = nullptr);

// The element library's point, frame and section routines that the load conversion of plane,
// plate and shell elements and beams calls, in one table so that a test can put doubles in
// their place.
struct ElementLoadCalls {
  // Quadrilateral point: H(8), HD(2, 8), r, s and the weight of point (I, J) of the NR x NS
  // rule, or point J of the 2-point rule along side ISIDE.
  void (*gauspt)(const int* MIDS, double* H, double* HD, double& R, double& S, double& W,
                 const int& NNOD, const int& NR, const int& NS, const int& I, const int& J,
                 const int& ISIDE);
  // Plane Jacobian: its inverse XJI (2 x 2) and determinant DET from X(3, NNOD), HD(2, NNOD).
  void (*jacb2d)(const double* X, const double* HD, double* XJI, double& DET, const int& IEL,
                 const int& NNOD);
  // Beam station J of N: shape values H, frame E1, E2, E3, offsets ES, ET (and, for KIND 4,
  // the section area FACT with its offsets), weight W and Jacobian factor DETJ.
  void (*bmshap)(const double* COORD, const double* PROPG, double* H, double* E1, double* E2,
                 double* E3, double& ES, double& ET, double& FACT, double& W, double& DETJ,
                 const int& NNOD, const int& NGQ, const int& J, const int& N, const int& KIND);
  // Shell frame and Jacobian factor at a point (along edge IEDGE when it is 1 or more): the
  // axes, the inverse Jacobian XJI (2 x 2), DETJ, the tangent lengths and the sine factor.
  void (*shljac)(const double* COORD, const double* HD, double* E1, double* E2, double* E3,
                 double* XJI, double& DETJ, double& G1LEN, double& G2LEN, double& SINV,
                 const int& KSHAPE, const int& ISTYP, const int& NNOD, const int& IEDGE,
                 const int& IJAC);
  // Frame of a 3-node shell along its edge IOPT (0 the first), local coordinates x2, x3,
  // x2 - x3, y3, twice the area and the edge length.
  void (*locsys)(const double* COORD, double* E1, double* E2, double* E3, double& X2, double& X3,
                 double& X23, double& Y3, double& AREA2, double& ELEN, const int& IOPT,
                 const int& IFLAG);
  // Higher-order in-plane blocks (three 6 x 3) of a 3-node shell and the length scale H.
  void (*plsflw)(double* WORK, double* B1, double* B2, double* B3, const double& X2,
                 const double& X3, const double& X23, const double& Y3, const double& AREA2,
                 double& H, const double& ONE, const double& PHI, const int& IOPT);
  // The blocks of plsflw in global axes: A (forces) and B (moments), 9 x 6 each.
  void (*shlrot)(const double* B1, const double* B2, const double* B3, double* A, double* B,
                 const double* E1, const double* E2, const double* E3);
};

// The table in use; a null pointer restores the default one.
const ElementLoadCalls& elementLoadCalls();
void setElementLoadCallsForTest(const ElementLoadCalls* calls);
