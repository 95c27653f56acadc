// The material sets of an element group, and the listing and completion of a group once its
// element records and connection lists are in.
//
// A group holds NMPS material sets of NMP reals each (PROPM, one column per set). By material
// model MTMOD a set is read as
//   1-4    NMP reals (5D16.10): 1 Young's modulus, 2 Poisson's ratio, 3 yield stress,
//          4 hardening modulus, 5 mass density, then values of the element routines
//   5, 6   curve-based material (hypinp.h)
//   7, 8   the lower half of a symmetric lay-up: the first (NGT + 1) / 2 layers of ten reals
//          E1, V12, C1, C2, DE, E2, G12, G13, G23, H; layer j is mirrored to NGT + 1 - j (an odd
//          middle layer stands alone)
//   9      all NGT layers
//   10     16 reals: three moduli, three Poisson's ratios (12, 23, 13), three shear moduli
//          (12, 13, 23), the mass density, two material axes
//   11     the 21 coefficients of the anisotropic stiffness (upper triangle row by row)
// and completed by ELGOUT:
//   8, 9   (9 becomes 8) the section of the layers: 1-64 the 8 x 8 section matrix, for layer j
//          E1, E2, V12, G12, G23, H at 59 + 6j .. 64 + 6j, and at NMP - 2, NMP - 1, NMP the
//          shear ratio, the mean DE and the mean V12
//   10     1-21 the stiffness in global axes (upper triangle row by row), 22 the mass density
//   11     as read; 22 stays 0 (the record carries no density)
// Codes 5 and 6 are completed by CRVSUM; codes 1 to 4 and 7 stay as read.
#pragma once

#include <string_view>

// Reads the NMPS material sets of the current group into PROPM (NMP reals per set, cleared by
// the caller): material model MTMOD, NGT layers for the layered models, the curve counts and
// kinds NPCRV and KCRV (4 each) for the curve-based ones, from the engine input unit IINP.
// A material model outside 1 to 11, or a set size NMP too small for what the model stores,
// stops the run (error 1).
void MATINP(double* PROPM, const int* NPCRV, const int* KCRV, const int& MTMOD, const int& NMPS,
            const int& NMP, const int& NGT, const int& IINP);

// Completes and lists the current group (sizes from GRPCTL): the material, geometric and
// orientation listings and the element connectivities on IOUT (output level 2), the section
// properties of space frames, the section integration of layered sets and the preparation of
// orthotropic sets; called once per group after the connection table, before the group block
// is written. A layered set of model 8 or 9 is integrated once for each pair of material set
// and geometric set its elements use; a pair whose section differs from the one the set holds
// already stops the run (error 1), since a set holds one section.
void ELGOUT(const int* NODEXT, const int* INFEL, double* PROPM, double* PROPG, double* WA,
            const int* LM, const int& NGT, const int& NSN, const int& NSNMAX, const int& NELMAX,
            const int& NMOS, const int& IOUT, const int& NMAXEL, const double* ANGMOS,
            const double* ANGLAY);

// The material listing's pieces for one set P on unit IOUT: the 16 values of model 10 and the
// 21 of model 11 as read; the layer table of NGT layers with each layer's angle from ANG (the
// layer angles of the set's orientation set); the layer table with C1, C2 and H.
void MATL10(const double* P, const int& IOUT);
void MATL11(const double* P, const int& IOUT);
void LAYANG(const double* P, const double* ANG, const int& NGT, const int& IOUT);
void LAYTAB(const double* P, const int& NGT, const int& IOUT);

// Set size of the layered material models 7 to 9 with NGT layers, NMP as read: 160 up to 15
// layers, else the larger of NMP and 10 NGT; for models 8 and 9 also room for the completed
// section (64 + 6 NGT + 3).
int layeredSetSize(int MTMOD, int NGT, int NMP);

// Stops the run with the fatal engine error CODE, its two integers and the context CONTEXT.
[[noreturn]] void materialError(int CODE, int I1, int I2, std::string_view CONTEXT);
