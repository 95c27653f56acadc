// Host reference of the device kernel set: every kernel in plain C++, with the launch geometry
// it is given and the same pairing of its sums, so that a kernel run on a device and its
// reference agree bit for bit. It is the oracle of the device solvers' tests and serves as the
// device of the host back end.
//
// Segmented matrix (R rows, E positions): rowInd has R+1 entries; row r owns the positions
// rowInd[r] .. rowInd[r+1]-1, the first of them a marker (column -1, value 0) followed by the
// row's off-diagonal entries; one more marker closes the array at rowInd[R] = E-1. Segments are
// the aligned blocks of 16 positions; sumAV holds one sum per segment.
#pragma once

#include <vector>

namespace gpuref {

// One launch: `groups` groups of `groupSize` work-items; grid-stride loops step by the total.
struct Launch {
  int groups = 1;
  int groupSize = 128;
  int global() const { return groups * groupSize; }
};

// Segment sums to allocate for E positions: ((E rounded down to 128) + 128) / 16.
int SegmentSumCount(int entries);

struct SegmentedMatrix {
  int rows = 0;
  std::vector<double> a;
  std::vector<int> cols;
  std::vector<int> rowInd;
  std::vector<double> sumAV;
  int entries() const { return static_cast<int>(a.size()); }
};

// The segmented form of R rows of off-diagonal entries given as compressed rows (rowStart R+1,
// 0-based; columns are device indices, 0 or more).
SegmentedMatrix BuildSegmented(int rows, const int* rowStart, const int* cols, const double* vals);

// PrescanMtx over the positions startPos .. endPos-1.
void PrescanMtx(const Launch& l, int startPos, int endPos, const double* v, double* a,
                const int* cols, double* sumAV);
// MtxVectPSKernal (plus: MtxVectPSKernalPlus) for `rows` rows.
void MtxVectPS(const Launch& l, int rows, double* mv, const double* a, const double* sumAV,
               const int* rowInd, bool plus = false);

// The off-diagonal product of the segmented matrix and v into result, with the launches of the
// OpenCL launcher (one prescan over all positions, then the row sums) ...
Launch ClPrescanLaunch(int rows);
Launch ClRowSumLaunch(int rows);
void ClPrescanMtxVect(int entries, int rows, double* result, const double* v, double* sumAV,
                      double* a, const int* cols, const int* rowInd);
// ... and of the CUDA launcher (full blocks, then the tail on one block, then the row sums).
void CudaPrescanMtxVect(int entries, int rows, double* result, const double* v, double* sumAV,
                        double* a, const int* cols, const int* rowInd);

// First stage of the reductions: out[g] = group g's share of the sum of x[i]^2 (Norm2Kernal) or
// x[i]*y[i] (DotKernal/DotKernel).
void Norm2(const Launch& l, int n, const double* x, double* out);
void Dot(const Launch& l, int n, const double* x, const double* y, double* out);
// FinalSumKernal on one group of groupSize work-items: x[0] = sum of x[0..partials-1].
void FinalSum(int groupSize, int partials, double* x);
// Groups of the first reduction stage: OpenCL (n - n mod 128 + 128) / 128, CUDA
// min(n / 128, 60).
Launch ClReductionLaunch(int n);
Launch CudaReductionLaunch(int n);

// The plain compressed-row product, one row per work-item (MtxVectKernel).
void MtxVect(int rows, double* mv, const double* v, const double* a, const int* cols,
             const int* rowInd);

// Element-wise kernels over i = 0 .. n-1.
void AddVectors(int n, const double* src, double* dest);                       // dest += src
void AddVectors2(int n, const double* src1, const double* src2, double* dest);  // dest = 1 + 2
void CopyVectors(int n, const double* from, double* to);
void Axpy(int n, double scale, const double* v1, const double* v2, double* ret);
void MapAxpy(int n, const int* map, double scale, const double* v1, const double* v2, double* ret);
void VplusV1xV2(int n, const double* v, const double* v1, const double* v2, double* ret);
void CalcInvD(int n, const double* d, double* dr);
void Jacobi(int n, const double* r, const double* dr, double* x);
void SORJacobiSmooth(int n, double factor, const double* r, const double* dr, double* x);
void SORJacobiSmoothInc(int n, double factor, const double* r, const double* dr, double* x);
void InitialDVector(int n, double* x, double value);
void MapVectorGL(int n, const int* map, const double* from, double* to);  // to[i] = from[map[i]]
void MapVectorLG(int n, const int* map, const double* from, double* to);  // to[map[i]] = from[i]

}  // namespace gpuref
