// What the curved shell (subtypes 1 and 2) and the flat triangular shell (subtype 3) do alike
// at an integration point once B and the section matrix are formed: the strain, the stress
// resultants by material code, the S update and the internal forces; and the element constants
// and Gauss-point record layout they share.
//
// Gauss-point records (NWG words per point): the resultant vector S, the strain vectors EB and
// EA at
//   MTMOD 5, 6   S 11-18, EB 19-26, EA 27-34 (words 1-10 the two surface records)
//   MTMOD 4      S 8 NGT + 1 .. 8 NGT + 8, EB 9-16, EA NWG - 8 .. NWG - 1
//   other codes  S 1-8, EB 9-16, EA 17-24 (MTMOD 3: the yield stress in NWG - 1, the state in
//                NWG)
// and word NWG of point 1 the material angle in degrees.
#pragma once

#include <string>

#include "elements/elcontext.h"

// Offsets (0-based) of S, EB and EA in a point's record, and the density word (1-based).
struct ShellRecord {
  int s, eb, ea, rho;
};
ShellRecord shellRecord(int MTMOD, int NGT, int NWG);
// The words a point's record needs.
int shellRecordWords(int MTMOD, int NGT);

// What makes a plate or shell element of 3 to 8 nodes unusable, or an empty text: the node
// count for its shape, FREEDOMS per node, the mid-side codes, a material code 1 .. MAXCODE with
// NEED material words, the thickness words and, outside the mass pass, the integration rule and
// a Gauss-point record of WORDS words for every point.
std::string plateShellCheck(const ElementContext& E, int FREEDOMS, int MAXCODE, int NEED,
                            int WORDS);

// The element constants of the section law: the material angle THETA (radians, from WA(NWG)),
// the ELACON terms (codes 1 to 4) and the two ratios NU1 and NU2 (ELACON's last two outputs;
// PROPM(25) and PROPM(26) for codes 5 and 6).
struct ShellLaw {
  double theta = 0, d9[9] = {}, D11 = 0, D12 = 0, G = 0, GS = 0, C1 = 0, C2 = 0, G2 = 0,
         FAC = 0, BULK = 0, nu1 = 0, nu2 = 0;
  bool hyper = false;
};
ShellLaw shellLaw(const ElementContext& E);

// The results of one point.
struct ShellPointResult {
  double sig[8] = {}, sig2[8] = {}, sw[8] = {};  // sigma, sigma2 and the weighted sw
  int state = 1;                                  // 2 at a plastic point of codes 3 and 4
  bool stored = false;  // pass kind 4 without the zero-strain word: sw = wd S of the record
};

// The strain B Ud (zero with the zero-strain word), the resultants by material code with the
// factors of the context, the S update of the record R (the point's NWG words), and the forces
// F += B' sw (or, with the two-vector word and codes 1, 2, 5, 6, the two force vectors F and F2)
// for a shell point of weight WD and thickness T. D is the section matrix (8 x 8, weighted); the
// plastic codes replace it by the tangent. B is 8 x NDOFE. Pass kind 4 without the zero-strain
// word only reads S.
void shellPoint(ElementContext& E, const ShellLaw& L, const ShellRecord& lay, double* R,
                double* D, const double* B, const double* Ud, double t, double wd,
                ShellPointResult& out);

// The flat triangles' higher-order membrane scale of the ratio NU, sqrt(nu (0.064 nu - 0.2) +
// 0.521) with the constants in single precision, and the 0.4814 (single precision) of their
// shear parameter.
double flatTriangleScale(double NU);
inline constexpr double kFlatTriangleShear = static_cast<double>(0.4814f);

// What the flat triangles (subtypes 3 to 6) form once per call: the reference coordinates X0
// and the working displacements Uc (with the call word 2, U - UREF, and COORD reduced by
// UREF's translations), the reference frame (e1, e2, en, the in-plane coordinates, twice the
// area) and the current one (c1, c2, cn: the reference frame below NLOPT 2), the membrane kernel
// with drilling scale 0.25 and its expansion in the current frame (P15, RA, RC, D = 1/sqrt(A)),
// the nodal-direction test for NGQ 10 and above (Wn, curved) and the offset (PROPG 9 for NGQ 9
// and above, ioff 1 when it exceeds 1e-20).
struct FlatTriangle {
  double X0[9], Uc[18];
  double e1[3], e2[3], en[3], c1[3], c2[3], cn[3];
  double x2 = 0, x3 = 0, x23 = 0, y3 = 0, twoa = 0;
  double P15[15], RA[54], RC[54], D = 0;
  double Wn = 0, offset = 0;
  int curved = 0, ioff = 0;
};
// Forms T for the element of E with the membrane's higher-order scale SCALE; false, after engine
// error 56 ("JACOBIAN DETERMINANT", the element number), for a triangle without area.
bool flatTriangle(ElementContext& E, double SCALE, FlatTriangle& T);
