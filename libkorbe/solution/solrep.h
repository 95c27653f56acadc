// The report of the equation solver and of the thread count at the start of the solution phase.
#pragma once

// Lets the GPU selection choose the device of the solver family (NSOLVE 5 with a GPU mode),
// sends the solver message and the thread-mode messages, and returns in NTHRD the thread count
// of SOLOPT. NEQ is passed to the GPU selection.
void SOLREP(int& NTHRD, const int& NEQ);
