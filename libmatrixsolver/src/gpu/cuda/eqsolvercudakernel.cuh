// The CUDA kernel set, included by the one translation unit that launches it (kernel
// templates are instantiated where they are launched). Kernels with a flag come in two forms:
// true runs on one block of 128 threads, each handling the element of its own index below
// aNoDOFs; false is a grid-stride loop (element block * 128 + thread, step 128 * blocks).
// Every value is a double and every index a 32-bit int.
//
// Folds inside a block below 64 threads and the segment combination of the prescan wait at
// __syncwarp() between steps (lanes of a warp do not run in lockstep on recent devices); the
// pairing is that of the OpenCL set and the host reference, so the sums are the same.
#pragma once

namespace cudakernel {

constexpr int kThreads = 128;
constexpr int kSeg = 16;

// The elements of this thread: for (i = first; i < n; i += step).
template <bool kSingle>
__device__ int firstIndex() {
  return kSingle ? threadIdx.x : blockIdx.x * blockDim.x + threadIdx.x;
}
template <bool kSingle>
__device__ int indexStep(int n) {
  return kSingle ? n : blockDim.x * gridDim.x;  // the single form handles one element
}

// Folds a 128-slot block scratch to slot 0 + slot 1 (slot t takes t + s for s = 64, 32 .. 2);
// the total is valid in thread 0.
__device__ double foldBlock(double* s, int t, int size) {
  if (size >= 128) {
    if (t < 64) s[t] += s[t + 64];
    __syncthreads();
  }
  if (t < 32) {
    for (int h = 32; h > 1; h >>= 1) {
      if (t < h) s[t] += s[t + h];
      __syncwarp();
    }
  }
  return s[0] + s[1];
}

// Stores this thread's share, folds the block's shares and writes their sum to out.
__device__ void blockTotal(double share, double* out) {
  __shared__ double s[kThreads];
  const int t = threadIdx.x;
  s[t] = share;
  __syncthreads();
  const double total = foldBlock(s, t, blockDim.x);
  if (t == 0) *out = total;
}

__device__ double prescannedRowSum(const double* aA, const double* aSumAV, const int* aARowInd,
                                   int r) {
  int s = aARowInd[r];
  const int e = aARowInd[r + 1];
  double sum = (e & (kSeg - 1)) ? -aA[e] : 0.0;
  if (s & (kSeg - 1)) {
    sum += aA[s];
    s &= ~(kSeg - 1);
  } else {
    sum += aSumAV[s / kSeg];
  }
  for (s += kSeg; s < e; s += kSeg) sum += aSumAV[s / kSeg];
  return sum;
}

}  // namespace cudakernel

using cudakernel::blockTotal;
using cudakernel::firstIndex;
using cudakernel::indexStep;
using cudakernel::prescannedRowSum;

#define ELEMENTS(kSingle) \
  for (int i = firstIndex<kSingle>(); i < aNoDOFs; i += indexStep<kSingle>(aNoDOFs))

template <bool kSingle>
__global__ void JacobiKernal(int aNoDOFs, const double* aR, const double* aDr, double* aX) {
  ELEMENTS(kSingle) aX[i] = aR[i] * aDr[i];
}

template <bool kSingle>
__global__ void SORJacobiSmoothKernal(int aNoDOFs, double aSORFact, const double* aR,
                                      const double* aDr, double* aX) {
  ELEMENTS(kSingle) aX[i] = aSORFact * aR[i] * aDr[i];
}

template <bool kSingle>
__global__ void SORJacobiSmoothIncKernal(int aNoDOFs, double aSORFact, const double* aR,
                                         const double* aDr, double* aX) {
  ELEMENTS(kSingle) aX[i] += aSORFact * aR[i] * aDr[i];
}

template <bool kSingle>
__global__ void MtxVectKernal(int aNoDOFs, double* aMv, const double* aV, const double* aA,
                              const int* aADOFj, const int* aARowInd) {
  ELEMENTS(kSingle) {
    double sum = 0.0;
    for (int p = aARowInd[i]; p < aARowInd[i + 1]; ++p) sum = aA[p] * aV[aADOFj[p]] + sum;
    aMv[i] = sum;
  }
}

// Segment products, segment sums and the suffix sums at row markers for the positions
// aStartPos .. aEndPos-1; the loop runs per block while the block's first position is below
// the end, so every thread reaches every barrier, and positions past the end are zero products.
template <bool kSingle>
__global__ void PrescanMtx(int aStartPos, int aEndPos, const double* aV, double* aA,
                           const int* aADOFj, double* aSumAV) {
  __shared__ double prod[cudakernel::kThreads];
  __shared__ int col[cudakernel::kThreads];
  const int t = threadIdx.x;
  const int lane = t & (cudakernel::kSeg - 1);
  for (int base = aStartPos + (kSingle ? 0 : blockIdx.x * blockDim.x); base < aEndPos;
       base += kSingle ? blockDim.x : blockDim.x * gridDim.x) {
    const int p = base + t;
    int c = 0;
    double v = 0.0;
    if (p < aEndPos) {
      c = aADOFj[p];
      if (c >= 0) v = aA[p] * aV[c];
    }
    col[t] = c;
    prod[t] = v;
    __syncwarp();
    if ((lane & 1) == 0) prod[t] += prod[t + 1];
    __syncwarp();
    if ((lane & 3) == 0) prod[t] += prod[t + 2];
    __syncwarp();
    if ((lane & 7) == 0) prod[t] += prod[t + 4];
    __syncwarp();
    if (lane == 0) {
      aSumAV[p / cudakernel::kSeg] = prod[t] + prod[t + 8];
    } else if (col[t] < 0) {
      double s;
      switch (lane) {
        case 1: s = prod[t] + prod[t + 1] + prod[t + 3] + prod[t + 7]; break;
        case 2: s = prod[t] + prod[t + 2] + prod[t + 6]; break;
        case 3: s = prod[t] + prod[t + 1] + prod[t + 5]; break;
        case 4: s = prod[t] + prod[t + 4]; break;
        case 5: case 9: s = prod[t] + prod[t + 1] + prod[t + 3]; break;
        case 6: case 10: s = prod[t] + prod[t + 2]; break;
        case 7: case 11: case 13: s = prod[t] + prod[t + 1]; break;
        default: s = prod[t]; break;
      }
      aA[p] = s;
    }
    __syncthreads();
  }
}

template <bool kSingle>
__global__ void CalcInvDKernal(int aNoDOFs, const double* aD, double* aDr) {
  ELEMENTS(kSingle) aDr[i] = 1.0 / aD[i];
}

template <bool kSingle>
__global__ void AxpyKernal(int aNoDOFs, double aScale, const double* aV1, const double* aV2,
                           double* aRetV) {
  ELEMENTS(kSingle) aRetV[i] = aScale * aV1[i] + aV2[i];
}

template <bool kSingle>
__global__ void MapAxpyKernal(int aNoDOFs, const int* aMap, double aScale, const double* aV1,
                              const double* aV2, double* aRetV) {
  ELEMENTS(kSingle) aRetV[i] = aScale * aV1[i] + aV2[aMap[i]];
}

template <bool kSingle>
__global__ void VplusV1xV2Kernal(int aNoDOFs, const double* aV, const double* aV1,
                                 const double* aV2, double* aRetV) {
  ELEMENTS(kSingle) aRetV[i] = aV[i] + aV1[i] * aV2[i];
}

template <bool kSingle>
__global__ void AddVectorsKernal(int aNoDOFs, const double* aV1, double* aV2) {
  ELEMENTS(kSingle) aV2[i] += aV1[i];
}

template <bool kSingle>
__global__ void AddVectorsKernal2(int aNoDOFs, const double* aV1, const double* aV2,
                                  double* aRetV) {
  ELEMENTS(kSingle) aRetV[i] = aV1[i] + aV2[i];
}

template <bool kSingle>
__global__ void CopyVectorsKernal(int aNoDOFs, const double* aV1, double* aV2) {
  ELEMENTS(kSingle) aV2[i] = aV1[i];
}

template <bool kSingle>
__global__ void InitialDVectorKernal(int aNoDOFs, double* aVector, double aValue) {
  ELEMENTS(kSingle) aVector[i] = aValue;
}

template <bool kSingle>
__global__ void MapVectorGLKernal(int aNoDOFs, const int* aIndexMap, const double* aVectorFrom,
                                  double* aVectorTo) {
  ELEMENTS(kSingle) aVectorTo[i] = aVectorFrom[aIndexMap[i]];
}

template <bool kSingle>
__global__ void MapVectorLGKernal(int aNoDOFs, const int* aIndexMap, const double* aVectorFrom,
                                  double* aVectorTo) {
  ELEMENTS(kSingle) aVectorTo[aIndexMap[i]] = aVectorFrom[i];
}

#undef ELEMENTS

__global__ void MtxVectPSKernal(int aNoDOFs, double* aMv, const double* /*aV*/,
                                const double* aA, const double* aSumAV, const int* aARowInd) {
  for (int r = blockIdx.x * blockDim.x + threadIdx.x; r < aNoDOFs; r += blockDim.x * gridDim.x)
    aMv[r] = prescannedRowSum(aA, aSumAV, aARowInd, r);
}

__global__ void MtxVectPSKernalPlus(int aNoDOFs, double* aMv, const double* /*aV*/,
                                    const double* aA, const double* aSumAV,
                                    const int* aARowInd) {
  for (int r = blockIdx.x * blockDim.x + threadIdx.x; r < aNoDOFs; r += blockDim.x * gridDim.x)
    aMv[r] += prescannedRowSum(aA, aSumAV, aARowInd, r);
}

__global__ void Norm2Kernal(int aNoDOFs, const double* aX, double* aOut) {
  double sum = 0.0;
  for (int i = blockIdx.x * blockDim.x + threadIdx.x; i < aNoDOFs; i += blockDim.x * gridDim.x)
    sum += aX[i] * aX[i];
  blockTotal(sum, aOut + blockIdx.x);
}

__global__ void DotKernal(int aNoDOFs, const double* aX, const double* aY, double* aOut) {
  double sum = 0.0;
  for (int i = blockIdx.x * blockDim.x + threadIdx.x; i < aNoDOFs; i += blockDim.x * gridDim.x)
    sum += aX[i] * aY[i];
  blockTotal(sum, aOut + blockIdx.x);
}

// One block of 64 threads: thread t takes partial t (0 past the count).
__global__ void FinalSumKernal(int aNoDOFs, double* aX) {
  const int t = threadIdx.x;
  blockTotal(t < aNoDOFs ? aX[t] : 0.0, aX);
}
