// Direct-access scratch-file blocks. A file holds fixed-length records of LRS 4-byte words
// (LRS = the record length asked for at the open, at most 4095), numbered from 1 with nothing
// between them. Records 1 .. H, H = (LIND - 1) / LRS + 1, hold a copy of the block index when
// the file is finished with option 3; blocks follow in the order of their first writing, each
// in consecutive records: word j of block KREC lies in record INDX(KREC) + (j - 1) / LRS.
//
// The block index INDX (LIND words) belongs to the caller, who keeps it between calls:
//   INDX(1 .. LIND - 3)  first record of each block, 0 while it was never written
//   INDX(LIND - 2)       next free record
//   INDX(LIND - 1)       LIND itself (a check word)
//   INDX(LIND)           LRS
// Space is only appended. A block rewritten with no more records than it has goes back into
// them; a longer one moves to the end of the file (its index word changes), so that it never
// runs into the block after it. A block moves in one transfer of its consecutive records (the
// rest of its last record filled with zero words).
//
// Every misuse of the index and every failed transfer writes one " FATAL ERROR IN ROUTINE
// RANDIO" line to the listing unit IOUT, the screen and the summary unit and stops the run
// (STPRUN, EngineStop). Calls on one unit or one index must not overlap; calls on different
// units may run on different threads.
#pragma once

#include <cstdint>

#include "control/blocks.h"

// The full form. IOPT 0 opens the file of IUNIT (NW: the record length asked for) and sets up
// or checks INDX; 1 writes block KREC from A(1 .. NW); 2 reads it into A(1 .. NW); 3 stores
// A(1 .. NW) (normally INDX with NW = LIND) in the head records, closes the unit keeping the
// file and clears INDX; 4 (and any other value) checks the index, closes the unit deleting
// the file and clears INDX; 5 does the same without checks. A failed close at the finish
// keeps INDX and is silent.
//
// The open creates the file afresh, deleting one left by an earlier run, unless RSTRT or
// INPDON (MODSIZ) is set: then an existing file is reused with the index stored in its head
// (or the index in memory when the unit is still connected), whose record length and length
// must match the request.
void RANDIO(int32_t* A, int32_t* INDX, const int& IUNIT, const int& IOUT, const int& KREC,
            const int& NW, const int& LIND, const int& IOPT);
// The open: IOPT 0 (A and KREC not used).
void RANDIO(int32_t* A, int32_t* INDX, const int& IUNIT, const int& IOUT, const int& NW,
            const int& LIND);
// Block KREC of NW words: written from A, or read into A.
void RANDWR(const int32_t* A, int32_t* INDX, const int& IUNIT, const int& IOUT, const int& KREC,
            const int& NW, const int& LIND);
void RANDRD(int32_t* A, int32_t* INDX, const int& IUNIT, const int& IOUT, const int& KREC,
            const int& NW, const int& LIND);
// The same for a slice of reals; NW still counts 4-byte words (two per real).
void RANDWR(const double* A, int32_t* INDX, const int& IUNIT, const int& IOUT, const int& KREC,
            const int& NW, const int& LIND);
void RANDRD(double* A, int32_t* INDX, const int& IUNIT, const int& IOUT, const int& KREC,
            const int& NW, const int& LIND);
// Words OFF+1 .. OFF+NW of block KREC, read or rewritten in place (the rest of the block
// stays as it is on the file); the block's records must already hold them.
void readBlockPart(int32_t* A, int32_t* INDX, int IUNIT, int IOUT, int KREC, int64_t OFF, int NW,
                   int LIND);
void writeBlockPart(const int32_t* A, int32_t* INDX, int IUNIT, int IOUT, int KREC, int64_t OFF,
                    int NW, int LIND);
// The full form with KREC = 1, used to finish files (IOPT 3 or 4 with INDX as A and LIND as
// NW); does nothing when LIND < 1.
void RANDGN(int32_t* A, int32_t* INDX, const int& IUNIT, const int& IOUT, const int& NW,
            const int& LIND, const int& IOPT);

// The file name of a unit: the entry of the engine's file-name table for the listing, input,
// ".KE7", ".KF7", ".EL7", ".PO7", ".RS7", ".LO7" and summary units of IOUNIT (the first that
// matches), "K7TEMP.TF7" (in the working folder) for any other unit.
void UNITNM(const int& IUNIT, FixedText<255>& NAME);
