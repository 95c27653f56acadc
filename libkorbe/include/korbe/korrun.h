// The engine's one entry: the whole engine run on a work array the caller owns.
#pragma once

#include <cstdint>

#include "korbe/engstop.h"

// Runs the engine on the work array A of MAMAX 4-byte words (IA and A: the same storage seen
// as words and as 8-byte reals; 8-byte aligned). FINP and FOUT are the engine input and output
// listing names, LINP and LOUT the numbers of their characters used (names of more than 255
// characters are refused). IKEEP 1 keeps the restart file and the scratch files at the end,
// any other value deletes them. All results are on files (the listing, the summary file
// beside it, the restart file).
//
// A fatal stop anywhere in the engine throws EngineStop after the engine has written its
// messages, told the job manager that the job failed and deleted its scratch files (outside a
// restart run); the caller then writes its closing message, closes the message files and ends
// the run with EngineStop::status().
void KORRUN(const int& MAMAX, const int& IKEEP, int32_t* IA, double* A, const char* FINP,
            const char* FOUT, const int& LINP, const int& LOUT);
