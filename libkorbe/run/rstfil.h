// The restart file ".RS7": the engine's control blocks packed into one buffer of 4-byte words
// and written as records of 40 words; its load, which also re-opens the scratch files and
// reloads the arrays the solution phase needs; and the set-up of a chosen load step.
//
// The buffer holds 17 blocks, each starting at an odd position (ICOPYA), in this order and
// with these lengths (R = words per real, 2):
//    1  20         input version, NEED, the 18 block positions of the last save
//    2  32         MODSIZ from MODEX on (MODEX .. NRTHRD)
//    3  84         POINTR
//    4  29         GRPCTL
//    5  45         NLC, the six load counts, NTCP, the first 37 words of the ".LO7" index
//    6  35         IOUNIT (32 words), SOLOPT's ISOLID and IGPU, 1 spare
//    7  10         IBW1, IPF1, MCON, 4 spare, MAXCON, NCNODE, IREDU
//    8  4R + 13    MODSIZ from BM on (BM .. SP2)
//    9  2R + 9     EIGCTL
//   10  6R + 23    SOLCTL
//   11  20R        TIMES
//   12  3R + 60    MPCPTR: ETOL, CTOL, RELAX, the constraint words (55 spare)
//   13  5          run date and time
//   14  5          MPCPTR: NGR, NGS, NGT, NWDBL (1 spare)
//   15  19R + 7    the dynamic-analysis data
//   16  11         MODSIZ from LSTSTP on (LSTSTP .. SP13)
//   17  20 NLC + 29  the 36-character text, the run title and the NLC load-case titles
// Every block is packed and unpacked field by field from one word list, so a save followed by
// a load restores every block word for word (RSTRT keeps the value of the loading run).
//
// A model with constraint equations has further records behind the buffer's, one per array
// of its constraint data that the solution phase needs and no scratch file holds: the
// equation tables MSLNOD, MSLDOF, MPCCON, MNTERM, MMNOD, MMDOF, MCOEF, the zones ISMZP, SM,
// ISSZP, SS and, for the sparse solvers, IA and JA of the condensed system.
#pragma once

#include <cstdint>

// Words of the restart buffer, and of one record of the restart file.
inline constexpr int kRestartBufferWords = 3000;
inline constexpr int kRestartRecordWords = 40;

// IOPT 1 load, 2 save, 3 step set-up; KEEP true (odd) keeps the restart file and the scratch
// files when a save finishes them, false deletes them. A is the work array of MAMAX words as
// reals, IA the same as words.
//
// Save: the record lengths of the scratch files into IOUNIT, the blocks into the buffer, the
// buffer to the restart file, RFAC as block NLC + 1 of ".LO7" (NSTEP > 0); then ".LO7",
// ".EL7", ".PO7" (and ".KF7", ".KE7" for the skyline solver) are finished and the output,
// input and restart units closed, kept or deleted by KEEP.
// Load: the files opened again (KFILES with the stored names), the buffer read and unpacked
// (with the constraint data into their restored slices), the scratch files re-opened and NODEXT, ID, LEST (MAXA, NCOL, NCOP for the skyline solver),
// R, RFAC, PREDEF, TCURVE (NSTEP not 0), IDSET, DIRCOS, KLT and SPRING read back.
// Step set-up for the last completed step KSTEP: the step's displacements (velocities and
// accelerations, rotations) from ".PO7" into DISP (VEL, ACC), and every element group's
// working array of that step back into its block on ".EL7".
void RSTFIL(const int& IOPT, const int& KEEP, const int& MAMAX, double* A, int32_t* IA);

// The words the buffer needs for NLC load cases: 54 R + 20 NLC + 419.
int restartNeed(int NLC);
// Packs the 17 blocks of the engine state into IBUF (kRestartBufferWords words) from word 1 on;
// returns the next free position.
int packRestartBlocks(int32_t* IBUF);
// Unpacks the 17 blocks from IBUF into the engine state (RSTRT keeps its value); returns the
// next position, or 0 without touching the state when the buffer's load-case count is not one
// the engine holds (0 to 10).
int unpackRestartBlocks(const int32_t* IBUF);
