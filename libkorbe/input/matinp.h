// The material sets of an element group, and the listing and completion of a group once its
// element records and connection lists are in.
#pragma once

// Reads the NMPS material sets of the current group into PROPM (NMP reals per set, cleared by
// the caller): material model MTMOD, NGT layers for the layered models, the curve counts and
// kinds NPCRV and KCRV (4 each) for the curve-based ones, from the engine input unit IINP.
void MATINP(double* PROPM, const int* NPCRV, const int* KCRV, const int& MTMOD,
            const int& NMPS, const int& NMP, const int& NGT, const int& IINP);

// Completes and lists the current group (sizes from GRPCTL): the material, geometric and
// orientation listings and the element connectivities on IOUT, the section and layer
// integrations and the preparation of the material sets; called once per group after the
// connection table, before the group block is written.
void ELGOUT(const int* NODEXT, const int* INFEL, double* PROPM, double* PROPG, double* WA,
            const int* LM, const int& NGT, const int& NSN, const int& NSNMAX, const int& NELMAX,
            const int& NMOS, const int& IOUT, const int& NMAXEL, const double* ANGMOS,
            const double* ANGLAY);
