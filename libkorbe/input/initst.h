// Initial states of the load input: initial stresses and strains given per element and Gauss
// point, initial strains of solid groups element by element, initial deflections node by
// node, and initial stress and strain sets placed at the Gauss points.
#pragma once

#include "input/elload.h"

// N records of initial stresses or strains per element and Gauss point into the group's
// working array WA (NWA reals per element, NWG per point); NUME the group's element numbers;
// KIND 5 stresses, 6 strains, 7 constant strains, 8 constant stresses (the listing title).
void INISWA(const int* NUME, double* WA, const int& NWG, const int& NWA, const int& IIN,
            const int& N, const int& NELE, const int& MTMOD, const int& IOUT, const int& KIND);

// Initial strains of a solid group (ITYPE 10), element by element, into WA.
void INISG2(const int* NUME, double* WA, const int& ITYPE, const int& NELE, const int& NWA,
            const int& NGT, const int& IIN);

// Initial deflections of every node (six values each) into PREDEF at the equations of ID.
void FIRDEF(const int* ID, const int* IDSET, const double* DIRCOS, double* PREDEF, const int* IDOF,
            const int& NSN, const int& NSF, const int& IOUT, const int& IIN, const int& NEQ,
            const int& NLA);

// NSETS initial stress or strain sets of family KIND (5 to 8, as PROLID numbers them) read
// through PROLID and placed at the group's Gauss points in WA; BLKLEN reals per set.
void LODCV2(const int* INFEL, const double* PROPM, const double* PROPG, const int* NODEX,
            const int* LM, double* WA, int* MARKS, double* VALUES, const int& IIN, const int& NSETS,
            const int& ITYPE, const int& ISTYP, const int& MTMOD, const int& NELE, const int& NMPS,
            const int& NGPS, const int& NMP, const int& NGQ, const int& NNM, const int& NEX,
            const int& NDF, const int& NWG, const int& NWA, const int& NGR, const int& NGS,
            const int& NGT, const int& BLKLEN, const int& IOUT, const int& IEDGE, const int& KIND,
            double* ES, double* ET);
