// The matrix utilities behind the level-1 matrices of the hierarchy, one template over the value
// type T of the family (float: S routines, double: D routines; setup/prec.h):
//
//   EXTAMGMTX<T>   the matrix of the whole system (NSYS 1) or of component K (rows and columns
//                  with IU = K, renumbered through ICID) from the double system: diagonal first;
//                  couplings of magnitude up to 1e-38 dropped; positive ones kept (KEEPPOS != 0)
//                  or summed into the diagonal (sum first, then the diagonal added); in the
//                  single family a diagonal above 1e40 is stored as 1e35. On an upper half it
//                  gives the upper half of the extracted matrix. With a pattern room it also
//                  writes the pattern of the diagonal and of every coupling above 1e-38 in
//                  magnitude, kept or summed (DEXTAMGMTX2).
//   GENFULLMTX0<T> full rows from a double upper half, dropping couplings up to 1e-38 on both
//                  sides; GENFULLMTX<T> full rows from an upper half of the family's type,
//                  keeping every entry. Rows: the diagonal, the lower part by increasing column,
//                  the upper part in stored order (a counting transpose, linear in the entries).
//   CMATRIX<T>     in place: couplings above 1e-38 (single) or 1e-40 (double) added one by one
//                  to the diagonal, the other entries moved forward, the freed tail zeroed.
//
// Every double value stored in float is clipped to the float range. The input is read only.
// A build writes only inside its Room: a result that does not fit is reported (a screen line
// naming the component, the count and the room, unless ITERINF is -99) with IDERROR 2001, and
// nothing is written past the room. Work arrays go through the allocation check.
#pragma once

#include <string>

#include "setup/prec.h"

namespace amg {

// Where a build may write: values and columns at positions 1 .. entries, row pointers at
// 1 .. rows; the component and the arrays' names for the message of a build that does not fit.
struct Room {
  int64_t entries = 0;
  int64_t rows = 0;
  int component = 0;
  std::string entryArrays;  // "A2 JA2"
  std::string rowArray;     // "IA2"
};

// The message and status of a result that does not fit: `rows` tells which capacity is short.
void noRoom(const Room& room, bool rows, int64_t needed, const int& ITERINF, int& IDERROR);

template <class T>
void EXTAMGMTX(const double* A, const int* IA, const int* JA, T* AS, int* JAS, int* IAS,
               const int* ICID, int& COUNT, const int* IU, const int& NK, const int& N,
               const int& KEEPPOS, const int& NSYS, const int& K, const Room& room,
               const int& ITERINF, int& IDERROR, int* IAII = nullptr, int* JAII = nullptr,
               const Room* patternRoom = nullptr);

template <class T>
void GENFULLMTX0(const double* A, const int* JA, const int* IA, const int& NNZ, T* AF, int* JAF,
                 int* IAF, const int& N, int& COUNT, const Room& room, const int& ITERINF,
                 int& IDERROR);

template <class T>
void GENFULLMTX(const T* A, const int* JA, const int* IA, const int& NNZ, T* AF, int* JAF,
                int* IAF, const int& N, int& COUNT, const Room& room, const int& ITERINF,
                int& IDERROR);

template <class T>
void CMATRIX(T* A, int* JA, int* IA, const int& N, int& COUNT, const int& ITERINF, int& IDERROR);

// ---- the named routines of both families ----
// The extraction: the routine's own arguments followed by the room of the outputs (LENA value
// and column positions, LENR row pointers), ITERINF and the status. The named full-row
// routines are the kernels' (kernels/fullmtx.h).

void SEXTAMGMTX(const double* A, const int* IA, const int* JA, float* AS, int* JAS, int* IAS,
                const int* ICID, int& COUNT, const int* IU, const int& NK, const int& N,
                const int& KEEPPOS, const int& NSYS, const int& K, const int& LENA,
                const int& LENR, const int& ITERINF, int& IDERROR);
void DEXTAMGMTX(const double* A, const int* IA, const int* JA, double* AS, int* JAS, int* IAS,
                const int* ICID, int& COUNT, const int* IU, const int& NK, const int& N,
                const int& KEEPPOS, const int& NSYS, const int& K, const int& LENA,
                const int& LENR, const int& ITERINF, int& IDERROR);
// With the pattern IAII (LENIAII row pointers) and JAII (LENJAII columns).
void DEXTAMGMTX2(const double* A, const int* IA, const int* JA, double* AS, int* JAS, int* IAS,
                 const int* ICID, int& COUNT, const int* IU, const int& NK, const int& N,
                 const int& KEEPPOS, const int& NSYS, const int& K, int* IAII, int* JAII,
                 const int& LENA, const int& LENR, const int& LENIAII, const int& LENJAII,
                 const int& ITERINF, int& IDERROR);

void SCMATRIX(float* A, int* JA, int* IA, const int& N, int& COUNT, const int& ITERINF,
              int& IDERROR);
void DCMATRIX(double* A, int* JA, int* IA, const int& N, int& COUNT, const int& ITERINF,
              int& IDERROR);

}  // namespace amg
