// A short Gauss-Seidel iteration on one compressed-row matrix that measures how fast the
// residual falls (DNSYMMGS, SNSYMMGS: one template over the value type).
//
// From X = 0, at most 10 iterations of a forward and a backward sweep over full rows (row j
// holds positions IA(j) .. IA(j+1)-1, its divisor first, the other entries summed in position
// order with the current X). After each iteration: RWRK := B - A·X (RESIDCRS, from 0 in
// position order, diagonal included) and r(i) := its norm on one thread. From the second
// iteration on, FACTOR := exp(ln(r(i)/r(1))/(i-1)); a factor that is not below 1e5 (or not a
// number) ends the iteration. An r(1) below 1e-30 (the first iteration solved the system) gives
// FACTOR = 0 at once. The matrix need not be symmetric; no diagonal is tested.
//
// RWRK ("DNSYMMGS RWRK", "SNSYMMGS RWRK") lives from one residual to its norm; a failed
// allocation whose stop returned sets IDERROR to 2001 and returns with FACTOR as the last
// completed iteration left it. IDERROR is otherwise unchanged. No state: several threads may
// call it at once on different arrays.
#pragma once

namespace amg {

void DNSYMMGS(const double* A, double* X, const double* B, const int* IA, const int* JA,
              const int& N, const int& ITERINF, double& FACTOR, int& IDERROR);

void SNSYMMGS(const float* A, float* X, const float* B, const int* IA, const int* JA, const int& N,
              const int& ITERINF, float& FACTOR, int& IDERROR);

}  // namespace amg
