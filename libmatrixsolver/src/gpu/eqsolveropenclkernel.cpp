// The OpenCL kernel set. Every value is a double and every index a 32-bit int.
//
// Folds inside a group (the reductions and the segment combination of the prescan) wait at a
// barrier between steps: lanes of one segment or one fold do not run in lockstep on every
// device, and the barriers keep the pairing, so the sums are the same everywhere.
#include "gpu/eqsolveropenclkernel.h"

namespace gpu {

namespace {

constexpr const char* kDefines = R"CL(#pragma OPENCL FP_CONTRACT OFF
#define NO_BLOCKS  240
#define NO_THREADS 0x00000080
#define FINAL_NO_THREAD_R  64
#define NO_BLOCKS_R  60
#define SEGEMENT_LEN  0x00000010
#define MASK_THREADS  (NO_THREADS - 1)
#define MASK_OFF_THREADS  (~MASK_THREADS)
#define MASK_SEGEMENT  (SEGEMENT_LEN - 1)
#define MASK_OFF_SEGEMENT  (~MASK_SEGEMENT)
)CL";

// Kernels in the order of the program text.
constexpr const char* kKernels = R"CL(
__kernel void MtxVectKernel(__global double* aMv, __global const double* aV,
                            __global const double* aA, __global const int* aADOFj,
                            __global const int* aARowInd)
{
  int r = get_global_id(0);
  double sum = 0.0;
  for (int p = aARowInd[r]; p < aARowInd[r + 1]; ++p) sum = mad(aA[p], aV[aADOFj[p]], sum);
  aMv[r] = sum;
}

__kernel void AddVectorsKernel(__global const double* src, __global double* dest)
{
  int i = get_global_id(0);
  dest[i] += src[i];
}

__kernel void AddVectorsKernel2(__global const double* src1, __global const double* src2,
                                __global double* dest)
{
  int i = get_global_id(0);
  dest[i] = src1[i] + src2[i];
}

/* Folds the group's scratch to scratch[0] + scratch[1], pairing slot t with t + s. */
void FoldScratch(__local double* scratch, int lid, int lsz)
{
  if (lsz >= 512) {
    if (lid < 256) scratch[lid] += scratch[lid + 256];
    barrier(CLK_LOCAL_MEM_FENCE);
  }
  if (lsz >= 256) {
    if (lid < 128) scratch[lid] += scratch[lid + 128];
    barrier(CLK_LOCAL_MEM_FENCE);
  }
  if (lsz >= 128) {
    if (lid < 64) scratch[lid] += scratch[lid + 64];
    barrier(CLK_LOCAL_MEM_FENCE);
  }
  for (int s = 32; s > 1; s >>= 1) {
    if (lid < s) scratch[lid] += scratch[lid + s];
    barrier(CLK_LOCAL_MEM_FENCE);
  }
}

/* Stores this work-item's share, folds the group's shares and writes their sum to out. */
void GroupTotal(double share, __local double* scratch, __global double* out)
{
  int lid = get_local_id(0);
  scratch[lid] = share;
  barrier(CLK_LOCAL_MEM_FENCE);
  FoldScratch(scratch, lid, get_local_size(0));
  if (lid == 0) *out = scratch[0] + scratch[1];
}

__kernel void DotKernel(int aNoDOFs, __global const double* aX, __global const double* aY,
                        __global double* aOut, __local double* scratch)
{
  double sum = 0.0;
  for (int i = get_global_id(0); i < aNoDOFs; i += get_global_size(0)) sum += aX[i] * aY[i];
  GroupTotal(sum, scratch, aOut + get_group_id(0));
}

__kernel void FinalSumKernal(int aNoDOFs, __global double* aX, __local double* scratch)
{
  double sum = 0.0;
  for (int i = get_local_id(0); i < aNoDOFs; i += get_local_size(0)) sum += aX[i];
  GroupTotal(sum, scratch, aX);
}

__kernel void Norm2Kernal(int aNoDOFs, __global const double* aX, __global double* aOut,
                          __local double* scratch)
{
  double sum = 0.0;
  for (int i = get_global_id(0); i < aNoDOFs; i += get_global_size(0)) sum += aX[i] * aX[i];
  GroupTotal(sum, scratch, aOut + get_group_id(0));
}

__kernel void AxpyKernal(double aScale, __global const double* aV1, __global const double* aV2,
                         __global double* aRetV)
{
  int i = get_global_id(0);
  aRetV[i] = aScale * aV1[i] + aV2[i];
}

__kernel void MapAxpyKernal(__global const int* aMap, double aScale, __global const double* aV1,
                            __global const double* aV2, __global double* aRetV)
{
  int i = get_global_id(0);
  aRetV[i] = aScale * aV1[i] + aV2[aMap[i]];
}

__kernel void VplusV1xV2Kernal(__global const double* aV, __global const double* aV1,
                               __global const double* aV2, __global double* aRetV)
{
  int i = get_global_id(0);
  aRetV[i] = aV[i] + aV1[i] * aV2[i];
}

__kernel void CalcInvDKernal(__global const double* aD, __global double* aDr)
{
  int i = get_global_id(0);
  aDr[i] = 1.0 / aD[i];
}

__kernel void JacobiKernal(__global const double* aR, __global const double* aDr,
                           __global double* aX)
{
  int i = get_global_id(0);
  aX[i] = aR[i] * aDr[i];
}

__kernel void SORJacobiSmoothKernal(double aSORFact, __global const double* aR,
                                    __global const double* aDr, __global double* aX)
{
  int i = get_global_id(0);
  aX[i] = aSORFact * aR[i] * aDr[i];
}

__kernel void SORJacobiSmoothIncKernal(double aSORFact, __global const double* aR,
                                       __global const double* aDr, __global double* aX)
{
  int i = get_global_id(0);
  aX[i] += aSORFact * aR[i] * aDr[i];
}

__kernel void InitialDVectorKernal(__global double* aVector, double aValue)
{
  int i = get_global_id(0);
  aVector[i] = aValue;
}

/* Sum of the products of row r's positions from the prescanned segment sums and marker
   suffixes. */
double PrescannedRowSum(__global const double* aA, __global const double* aSumAV,
                        __global const int* aARowInd, int r)
{
  int s = aARowInd[r];
  int e = aARowInd[r + 1];
  double sum = (e & MASK_SEGEMENT) ? -aA[e] : 0.0;
  if (s & MASK_SEGEMENT) {
    sum += aA[s];
    s &= MASK_OFF_SEGEMENT;
  } else {
    sum += aSumAV[s / SEGEMENT_LEN];
  }
  for (s += SEGEMENT_LEN; s < e; s += SEGEMENT_LEN) sum += aSumAV[s / SEGEMENT_LEN];
  return sum;
}

__kernel void MtxVectPSKernal(int aNoDOFs, __global double* aMv, __global const double* aV,
                              __global const double* aA, __global const double* aSumAV,
                              __global const int* aARowInd)
{
  for (int r = get_global_id(0); r < aNoDOFs; r += get_global_size(0))
    aMv[r] = PrescannedRowSum(aA, aSumAV, aARowInd, r);
}

__kernel void MtxVectPSKernalPlus(int aNoDOFs, __global double* aMv, __global const double* aV,
                                  __global const double* aA, __global const double* aSumAV,
                                  __global const int* aARowInd)
{
  for (int r = get_global_id(0); r < aNoDOFs; r += get_global_size(0))
    aMv[r] += PrescannedRowSum(aA, aSumAV, aARowInd, r);
}

/* Segment products, segment sums and the suffix sums at row markers for the positions
   aStartPos .. aEndPos-1. The loop runs per group while the group's first position is below
   the end, so every work-item of a group reaches every barrier; positions past the end are
   zero products of a non-marker. */
__kernel void PrescanMtx(int aStartPos, int aEndPos, __global const double* aV,
                         __global double* aA, __global const int* aADOFj,
                         __global double* aSumAV, __local double* prod, __local int* col)
{
  int lid = get_local_id(0);
  int lane = lid & MASK_SEGEMENT;
  for (int base = aStartPos + get_group_id(0) * get_local_size(0); base < aEndPos;
       base += get_global_size(0)) {
    int p = base + lid;
    int c = 0;
    double v = 0.0;
    if (p < aEndPos) {
      c = aADOFj[p];
      if (c >= 0) v = aA[p] * aV[c];
    }
    col[lid] = c;
    prod[lid] = v;
    barrier(CLK_LOCAL_MEM_FENCE);
    if ((lane & 1) == 0) prod[lid] += prod[lid + 1];
    barrier(CLK_LOCAL_MEM_FENCE);
    if ((lane & 3) == 0) prod[lid] += prod[lid + 2];
    barrier(CLK_LOCAL_MEM_FENCE);
    if ((lane & 7) == 0) prod[lid] += prod[lid + 4];
    barrier(CLK_LOCAL_MEM_FENCE);
    if (lane == 0) {
      aSumAV[p / SEGEMENT_LEN] = prod[lid] + prod[lid + 8];
    } else if (col[lid] < 0) {
      double s;
      switch (lane) {
        case 1: s = prod[lid] + prod[lid + 1] + prod[lid + 3] + prod[lid + 7]; break;
        case 2: s = prod[lid] + prod[lid + 2] + prod[lid + 6]; break;
        case 3: s = prod[lid] + prod[lid + 1] + prod[lid + 5]; break;
        case 4: s = prod[lid] + prod[lid + 4]; break;
        case 5: case 9: s = prod[lid] + prod[lid + 1] + prod[lid + 3]; break;
        case 6: case 10: s = prod[lid] + prod[lid + 2]; break;
        case 7: case 11: case 13: s = prod[lid] + prod[lid + 1]; break;
        default: s = prod[lid]; break;
      }
      aA[p] = s;
    }
    barrier(CLK_LOCAL_MEM_FENCE);
  }
}

__kernel void MapVectorGLKernal(__global const int* aIndexMap, __global const double* aVectorFrom,
                                __global double* aVectorTo)
{
  int i = get_global_id(0);
  aVectorTo[i] = aVectorFrom[aIndexMap[i]];
}

__kernel void MapVectorLGKernal(__global const int* aIndexMap, __global const double* aVectorFrom,
                                __global double* aVectorTo)
{
  int i = get_global_id(0);
  aVectorTo[aIndexMap[i]] = aVectorFrom[i];
}
)CL";

}  // namespace

// Returns a new string on each call, for the caller to build. The text puts limits on the group
// sizes of the reductions: FoldScratch halves the scratch array down to slots 0 and 1, which
// covers groups of 64, 128, 256 or 512. A group of 32 would read past its slots, and one of 192
// would drop the shares from slot 128 up. With n = 1000, 256 work-items and groups of 128,
// work-item 0 adds values 0, 256, 512 and 768, and two partial sums result. FinalSumKernal strides
// by the local size, so it runs as a single group.
std::string OpenClKernelSource(const std::string& pragmaLine) {
  std::string text = pragmaLine;
  text += '\n';
  // The macros must precede the kernels, since the preprocessor expands them only in later text.
  // The masks need a power of two as segment length: position 37 has lane 37 & 15 = 5, segment
  // start 32 and segment number 32 / 16 = 2. Changing the length here alone breaks PrescanMtx,
  // whose folding steps and lane cases are written out for 16, and its groups must hold whole
  // segments. FP_CONTRACT OFF keeps products and sums written with operators from being fused; the
  // explicit mad is still free to be.
  text += kDefines;
  // A negative column marks a row start; off a segment boundary, PrescanMtx overwrites its value
  // with the sum from there to the segment end. PrescannedRowSum builds rows from these. For
  // positions 5 to 34, with the next row at 35, it takes suffix 5..15, adds segments 16..31 and
  // 32..47, and subtracts suffix 35..47. So a row end off a boundary, the last included, must be a
  // marker too. Lane 0 also writes for segments past the end in a started group: 130 positions in
  // groups of 128 need room for 16 segment sums.
  text += kKernels;
  return text;
}

}  // namespace gpu
