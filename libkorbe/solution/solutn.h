// The solution phase of the engine.
#pragma once

#include <cstdint>

// Runs the solution phase on the state the input phase (or a restart load) left: the control
// blocks, the slices of A named in POINTR and the scratch files. MAMAX is the number of words
// of A (IA and A: the same storage as words and as reals).
void SOLUTN(const int& MAMAX, int32_t* IA, double* A);
