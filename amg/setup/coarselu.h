// The LU factors of the coarsest level of a component's hierarchy (both families; the factors
// are double precision in both).
//
//   DCMLUDECOMP / SCMLUDECOMP   release and replace component K's seven factor arrays
//                               (AMGLUFAC: AU, AL, IAU, JAU, IAL, JAL, IPVT) with the packed
//                               factors of level NLEV: a dense column-major copy (entries of
//                               magnitude above 1e-30 only, compared in the family's type;
//                               a later entry of a position replaces an earlier one),
//                               DENSELU, then LUCRSPACK
//   SCMLUDECOMP1D               the same on component 1's float arrays read through a row
//                               offset (row i starts at IA1(i - IOFFR)) and an entry offset
//                               (entry p is A1(p - IOFFE), JA1(p - IOFFE))
//   DCMLUSOLVE / SCMLUSOLVE     X := the solution with the packed factors, in place: each
//                               step's interchange, then its elimination, then the back
//                               substitution; the float solve rounds every factor value to
//                               float as it uses it
//
// Zero-pivot result IZPIV: 0 when factorised. A pivot counts as zero at its column j when it
// is exactly 0, below 1e-100 in magnitude, in the float family below 1e-30 (its float
// reciprocal would overflow), or when DENSELU refuses it; every pivot, the last one included,
// is tested and IZPIV = j. A level of more than kCoarseLuMaxRows rows (or none) is not
// factorised: IZPIV = N + 1 (1 for an empty level), and with ITERINF >= 1 one screen line
// names the level, the component and the row count.
// After a positive IZPIV the factor arrays are one-element placeholders (AU(1) = AL(1) = 0;
// IPVT keeps its N elements after a zero pivot) and the caller sets the component's LU flag
// to 1. A set-up status of -111 makes the placeholders only (IZPIV untouched). K outside
// 1..6 does nothing. Allocation failures go to the allocation check with the labels
// "<name> IPVT<k>", "<name> ALU", "<name> AU<k> AL<k>", "<name> IAU<k> JAU<k> IAL<k> JAL<k>";
// should it return, IDERROR = 2001.
//
// Calls for different components may run at the same time (each writes only its own arrays).
#pragma once

namespace amg {

// The largest coarsest level that is factorised (its dense copy holds N² doubles).
inline constexpr int kCoarseLuMaxRows = 3000;

void DCMLUDECOMP(const double* A, const int* IA, const int* JA, const int* IMNA0, const int* IMXA0,
                 const int& ISTUP, const int& NLEV, const int& K, int& IZPIV, const int& ITERINF,
                 int& IDERROR);

void SCMLUDECOMP(const float* A, const int* IA, const int* JA, const int* IMNA0, const int* IMXA0,
                 const int& ISTUP, const int& NLEV, const int& K, int& IZPIV, const int& ITERINF,
                 int& IDERROR);

// Arguments 8, 10 and 12 are not read; the factors are always component 1's.
void SCMLUDECOMP1D(const float* A1, const int* IA1, const int* JA1, const int* IMNA01,
                   const int* IMXA01, const int& ISTUP, const int& NLEV, const int& K,
                   const int& IOFFE, const int& UNUSED10, const int& IOFFR, const int& UNUSED12,
                   int& IZPIV, const int& ITERINF, int& IDERROR);

void DCMLUSOLVE(const double* AU, const double* AL, const int* IAU, const int* JAU, const int* IAL,
                const int* JAL, double* X, const int& N, const int* IPVT);

void SCMLUSOLVE(const double* AU, const double* AL, const int* IAU, const int* JAU, const int* IAL,
                const int* JAL, float* X, const int& N, const int* IPVT);

}  // namespace amg
