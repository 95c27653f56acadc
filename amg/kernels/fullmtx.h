// Full compressed rows from the upper half of a symmetric matrix (the diagonal first in every
// row, then the entries right of it). Row i of the result holds its diagonal, then the mirrored
// entries (j, i) of the rows j < i that store column i, in increasing j, then its own stored
// upper entries in stored order. Built by a counting transpose: two passes over the entries and
// one assembly pass, on the team above a few thousand rows, with the result of one thread.
//
//   DGENFULLMTX    double -> double, every entry (exactly 2 NNZ - N entries)
//   DGENFULLMTX0   double -> double, off-diagonal entries of magnitude at most 1e-38 dropped
//                  with their mirrors (the diagonal always kept)
//   SGENFULLMTX    float -> float, every entry
//   SGENFULLMTX0   double -> float (rounded), tiny entries dropped as in DGENFULLMTX0
//   fullPattern    the same rows for a pattern without values
//
// The caller sizes AF and JAF for 2 NNZ - N entries and IAF for N + 1. NNZF is the number of
// entries written. A failed allocation of the work arrays goes to the allocation check; should
// it return, IDERROR is 2001 and the outputs are undefined. IDERROR is untouched on success.
// A double value stored in float is clipped to the float range.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

namespace amg {

void DGENFULLMTX(const double* A, const int* JA, const int* IA, const int& NNZH, double* AF,
                 int* JAF, int* IAF, const int& N, int& NNZF, const int& ITERINF, int& IDERROR);
void DGENFULLMTX0(const double* A, const int* JA, const int* IA, const int& NNZH, double* AF,
                  int* JAF, int* IAF, const int& N, int& NNZF, const int& ITERINF, int& IDERROR);
void SGENFULLMTX(const float* A, const int* JA, const int* IA, const int& NNZH, float* AF,
                 int* JAF, int* IAF, const int& N, int& NNZF, const int& ITERINF, int& IDERROR);
void SGENFULLMTX0(const double* A, const int* JA, const int* IA, const int& NNZH, float* AF,
                  int* JAF, int* IAF, const int& N, int& NNZF, const int& ITERINF, int& IDERROR);

// The labels of the two work-array statements of a pattern-only caller: the row starts and
// lower rows, then the per-row counters.
struct FullPatternLabels {
  std::string_view lists, counts;
};

// The full pattern of an upper-half pattern (JAF with 2 NNZ - N entries, IAF with N + 1).
void fullPattern(const int* JA, const int* IA, const int& NNZ, int* JAF, int* IAF, const int& N,
                 const FullPatternLabels& LABELS, const int& ITERINF, int& IDERROR);

// The one body behind all of them (TIn -> TOut: double -> double, float -> float, double ->
// float), for callers with a room of their own: `fits(rows, entries)` is asked after the
// counting pass, before anything is written, whether N + 1 row starts and the counted entries
// fit; when it answers false nothing is written and NNZF is left alone. A is null for a
// pattern without values (AF is then not written).
template <class TIn, class TOut>
void GENFULLROWS(const TIn* A, const int* JA, const int* IA, const int& NNZH, TOut* AF, int* JAF,
                 int* IAF, const int& N, int& NNZF, bool dropTiny, std::string_view lists,
                 std::string_view counts, const int& ITERINF, int& IDERROR,
                 const std::function<bool(int64_t rows, int64_t entries)>& fits = {});

}  // namespace amg
