// The node part of the engine input: the local axes sets, the node records and the spring
// support sets, the support code of every node freedom, the node tables on the
// post-processing file and their listings, and the buckling modes of a two-run imperfection
// analysis.
#pragma once

#include <cstdint>
#include <string_view>

// Reads the NLA local axes sets into DIRCOS (9 per set), the NSN node records into NODEXT, XY
// (X(1..NSN), then Y, then Z), KLT, IDSET and, for large solid models (KMODEL 4) of version
// 6, the connection counts into the first NSN words of MHT (MAXCON x NSN words, cleared here),
// and the NBS spring sets into SPRING (NSF per set). Sets ID (NSF x NSN): 1 fixed, 2 free (also on a spring), and NROTN.
// LMPN, when not null, receives the connection counts as well (constraint equations of large
// solid models). Writes the node tables as records 2, 3, 4, 6, 7 and 8 of the post-processing
// file (unit IUPO, block index INDPP of LINDPO words) and the listings on IOUT. In the first
// run of an imperfection analysis it creates the mode file on unit IUPF; in the second it adds
// the scaled buckling modes read from it to the coordinates.
//
// Labels outside 1 .. NSNMAX, a label given twice, set numbers above NBS or NLA, negative
// counts, axes that are not orthogonal and records that cannot be read stop the run naming the
// line and the value.
void NODEIN(int32_t* NODEXT, double* XY, int32_t* KLT, int32_t* IDSET, int32_t* ID,
            double* DIRCOS, double* SPRING, int32_t* MHT, int32_t* LMPN, const int& NSN,
            const int& NLA, const int& NBS, const int& NSF, const int* IDOF, const int& IOUT,
            const int& IINP, const int& IUPO, const int& IUPF, int32_t* INDPP,
            const int& LINDPO);

// Adds up to three nodal vector fields of the file NAME (opened on IUNIT, closed after) into
// V1, V2, V3 (NSN each): per field a factor record (D20.10), then one record (I10,3D20.10) per
// node in node order, node i's three values times the factor added to V1(i), V2(i), V3(i).
// NFLD fields are read (at most 3). A file that cannot be opened stops the run with message
// 200500, a record that cannot be read or a node out of order with 200510.
void NDREAD(const int& IUNIT, std::string_view NAME, const int& NFLD, const int& NSN, double* V1,
            double* V2, double* V3);
// Opens the new file NAME on IUNIT (an existing file is replaced); a failure stops the run
// with message 200500.
void NEWUNI(const int& IUNIT, std::string_view NAME);
