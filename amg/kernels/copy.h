// Copy, precision-change, subtraction, gather, scatter and zero kernels over the range
// j = N1..N2 (nothing for N2 < N1). Prefix DP/SP: precision of the (first) target, SDP: a
// single source into a double target; ID after COPY gathers (Y(j) = X(ID(j))), before COPY
// scatters (Y(ID(j)) = X(j)); NG negates (+0 becomes -0); a final 2 writes two targets; SUB
// subtracts the target from the source; U0 also zeroes U. Double to single rounds as the
// C++ conversion does (to nearest in the default mode); single to double is exact.
//
//   DPCOPY     Y(j) = X(j)                 double <- double
//   SPCOPY     Y(j) = X(j)                 single <- double
//   SPCOPYU0   Y(j) = X(j), U(j) = 0       single <- double
//   SDPCOPY    Y(j) = X(j)                 double <- single
//   DPCOPYSUB  Y(j) = X(j) - Y(j)          double
//   DPCOPYID   Y(j) = X(ID(j))             double <- double
//   SPCOPYID   Y(j) = X(ID(j))             single <- double
//   DPCOPYIDNG Y(j) = -X(ID(j))            double <- double
//   SPCOPYIDNG Y(j) = -X(ID(j))            single <- double (negated, then rounded)
//   DPIDCOPY   Y(ID(j)) = X(j)             double <- double
//   SPIDCOPY   Y(ID(j)) = X(j)             single <- single
//   SDPIDCOPY  Y(ID(j)) = X(j)             double <- single
//   DPIDCOPY2  Y(ID(j)) = Y2(ID(j)) = X(j) double <- double
//   SPIDCOPY2  Y(ID(j)) = X(j) single, Y2(ID(j)) = X(j) widened to double
//   DPZERO, SPZERO   Y(j) = 0
//
// Only the entries named are touched. The split is that of kernels/blocks.h (serial up to
// 10000 entries or for NTHREAD 1); every entry is computed on its own, so the vectors have
// the same bits on every path. Nothing is allocated and nothing fails: ITERINF and IDERROR
// are left alone. A scatter's ID must not repeat a value over the range; sources and targets
// must not overlap (DPCOPYSUB works on Y in place).
#pragma once

namespace amg {

void DPCOPY(const int& N1, const int& N2, double* Y, const double* X, const int& NTHREAD,
            const int& ITERINF, int& IDERROR);
void SPCOPY(const int& N1, const int& N2, float* Y, const double* X, const int& NTHREAD,
            const int& ITERINF, int& IDERROR);
void SPCOPYU0(const int& N1, const int& N2, float* Y, const double* X, float* U, const int& NTHREAD,
              const int& ITERINF, int& IDERROR);
void SDPCOPY(const int& N1, const int& N2, double* Y, const float* X, const int& NTHREAD,
             const int& ITERINF, int& IDERROR);
void DPCOPYSUB(const int& N1, const int& N2, double* Y, const double* X, const int& NTHREAD,
               const int& ITERINF, int& IDERROR);
void DPCOPYID(const int& N1, const int& N2, double* Y, const double* X, const int* ID,
              const int& NTHREAD, const int& ITERINF, int& IDERROR);
void SPCOPYID(const int& N1, const int& N2, float* Y, const double* X, const int* ID,
              const int& NTHREAD, const int& ITERINF, int& IDERROR);
void DPCOPYIDNG(const int& N1, const int& N2, double* Y, const double* X, const int* ID,
                const int& NTHREAD, const int& ITERINF, int& IDERROR);
void SPCOPYIDNG(const int& N1, const int& N2, float* Y, const double* X, const int* ID,
                const int& NTHREAD, const int& ITERINF, int& IDERROR);
void DPIDCOPY(const int& N1, const int& N2, double* Y, const double* X, const int* ID,
              const int& NTHREAD, const int& ITERINF, int& IDERROR);
void SPIDCOPY(const int& N1, const int& N2, float* Y, const float* X, const int* ID,
              const int& NTHREAD, const int& ITERINF, int& IDERROR);
void SDPIDCOPY(const int& N1, const int& N2, double* Y, const float* X, const int* ID,
               const int& NTHREAD, const int& ITERINF, int& IDERROR);
void DPIDCOPY2(const int& N1, const int& N2, double* Y, double* Y2, const double* X, const int* ID,
               const int& NTHREAD, const int& ITERINF, int& IDERROR);
void SPIDCOPY2(const int& N1, const int& N2, float* Y, double* Y2, const float* X, const int* ID,
               const int& NTHREAD, const int& ITERINF, int& IDERROR);
void DPZERO(const int& N1, const int& N2, double* Y, const int& NTHREAD, const int& ITERINF,
            int& IDERROR);
void SPZERO(const int& N1, const int& N2, float* Y, const int& NTHREAD, const int& ITERINF,
            int& IDERROR);

}  // namespace amg
