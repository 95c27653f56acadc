// Small helpers shared by the engine's conjugate-gradient solvers.
#pragma once

// Sum of X(i) * Y(i), i = 1..N (0 for N <= 0): VECPRS, whose bits do not depend on the
// thread count.
double cgDot(const double* X, const double* Y, int N);

// Processor seconds of the run so far.
double cgSeconds();

// Catalogue message ID with no string and NVALUES values.
void cgMessage(int ID, int NVALUES = 0, const float* VALUES = nullptr);

// The solver's fatal end: message ID with its values, the line " STOP ! ", the stop.
[[noreturn]] void cgFail(int ID, int NVALUES = 0, const float* VALUES = nullptr);
// The likely cause of a singular or unconverged solve, for the user: the model is not held
// against a free rigid-body motion (message 306083).
void supportHint();
