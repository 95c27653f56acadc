// The system SOLAMG hands to the multigrid library, written as Matrix Market files for the
// benchmarks (a build with TETSOLVE_AMG_EXPORT makes SOLAMG write each one) and read back.
//
// Files of one system, PREFIX_K with K the count of the process's exported systems from 1:
//   PREFIX_K.mtx       the matrix, "coordinate real symmetric": the stored upper half
//                      mirrored, row by row, each row's diagonal first;
//   PREFIX_K_rhs.mtx   the right-hand side, "array real" (N x 1);
//   PREFIX_K_iu.mtx    the solution component of each equation, "array integer";
//   PREFIX_K_node.mtx  the node number of each equation, "array integer".
// The matrix file names N, NNZ, NSYS and the checksum of the whole hand-over in its comments.
// PREFIX is the environment's TETSOLVE_SOLAMG_EXPORT; without it nothing is written.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// A system in the library's hand-over form: 1-based upper-half rows, diagonal first.
struct AmgSystem {
  int n = 0, nnz = 0, nsys = 0;
  std::vector<int> ia, ja, iu, node;
  std::vector<double> a, b;
};

// FNV-1a over N, NNZ and the bytes of IA(1..N+1), JA, A, B, IU and NODENO (1..N or NNZ).
uint64_t amgSystemChecksum(int N, int NNZ, const int* IA, const int* JA, const double* A,
                           const double* B, const int* IU, const int* NODENO);

// Writes the four files of the system under `base` (PREFIX_K without extension); false when a
// file cannot be written.
bool writeAmgSystem(const std::string& base, int N, int NNZ, int NSYS, const int* IA,
                    const int* JA, const double* A, const double* B, const int* IU,
                    const int* NODENO);

// The next export of this process, when TETSOLVE_SOLAMG_EXPORT names a prefix: writes it under
// PREFIX_K and reports the files and the checksum on the standard error (or that they could
// not be written).
void solamgExport(int N, int NNZ, int NSYS, const int* IA, const int* JA, const double* A,
                  const double* B, const int* IU, const int* NODENO);

// Reads the files written under `base`; an empty `error` on success, else the file and what
// is wrong in it.
AmgSystem readAmgSystem(const std::string& base, std::string& error);
