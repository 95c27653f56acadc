// The kept set-up of the Jacobi/SSOR solvers: the partition scalars NPART, IPARMODE, LDG in
// AMGSAVSET's INTSET, with the JSGRAPH lists they describe, from a solve with IPSETUP 1 to those
// with 2 and 3. The record carries a tag of the solve that made it (ISOLVER, IHALFMX, N, NNZ,
// NSYSW, NTHRW), INTSET(4 .. 9), so that a restore finds out whether there is a record of this
// solver and size: an AMG record, a record of another solver or size, or none at all, is not
// one.
#pragma once

namespace amg {

// The length of a Jacobi/SSOR record in INTSET.
inline constexpr int kJsRecordLength = 9;

// IPSETUP = IOPT(3): 0 nothing; 1 allocates INTSET (label "PRPSETUP2 INTSET", 2001 after a
// failure whose stop returned) and stores NPART, IPARMODE, LDG and the tag; 2 and 3 load the
// three values when the record is one of this solve (the partition it describes still there),
// 3 then releasing INTSET; without one, IDERROR 505 with "INPUT ERROR (IDERROR=505): IPSETUP"
// and "NO SAVED SET-UP OF THIS SOLVER TO RESTORE." (unless ITERINF is -99), nothing loaded.
void PRPSETUP2(int& NPART, int& IPARMODE, int& LDG, const int& ITERINF, int& IDERROR,
               const int* IOPT, const int& ISOLVER, const int& IHALFMX, const int& N,
               const int& NNZ, const int& NSYSW, const int& NTHRW);

// Before a new preparation (IPSETUP 0 or 1): the JSGRAPH lists of a kept set-up and a
// Jacobi/SSOR record are released (an AMG record stays).
void releaseKeptJsSetup();

}  // namespace amg
