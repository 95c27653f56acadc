// The CUDA kernel set of the device solvers. Kernels with a flag come in two forms: true runs
// on one block of 128 threads, each handling the element of its own index below aNoDOFs; false
// is a grid-stride loop (element block * 128 + thread, step 128 * blocks). Every value is a
// double and every index a 32-bit int.
#pragma once

template <bool kSingle>
__global__ void JacobiKernal(int aNoDOFs, const double* aR, const double* aDr, double* aX);
template <bool kSingle>
__global__ void SORJacobiSmoothKernal(int aNoDOFs, double aSORFact, const double* aR,
                                      const double* aDr, double* aX);
template <bool kSingle>
__global__ void SORJacobiSmoothIncKernal(int aNoDOFs, double aSORFact, const double* aR,
                                         const double* aDr, double* aX);
template <bool kSingle>
__global__ void MtxVectKernal(int aNoDOFs, double* aMv, const double* aV, const double* aA,
                              const int* aADOFj, const int* aARowInd);
template <bool kSingle>
__global__ void PrescanMtx(int aStartPos, int aEndPos, const double* aV, double* aA,
                           const int* aADOFj, double* aSumAV);
template <bool kSingle>
__global__ void CalcInvDKernal(int aNoDOFs, const double* aD, double* aDr);
template <bool kSingle>
__global__ void AxpyKernal(int aNoDOFs, double aScale, const double* aV1, const double* aV2,
                           double* aRetV);
template <bool kSingle>
__global__ void MapAxpyKernal(int aNoDOFs, const int* aMap, double aScale, const double* aV1,
                              const double* aV2, double* aRetV);
template <bool kSingle>
__global__ void VplusV1xV2Kernal(int aNoDOFs, const double* aV, const double* aV1,
                                 const double* aV2, double* aRetV);
template <bool kSingle>
__global__ void AddVectorsKernal(int aNoDOFs, const double* aV1, double* aV2);
template <bool kSingle>
__global__ void AddVectorsKernal2(int aNoDOFs, const double* aV1, const double* aV2,
                                  double* aRetV);
template <bool kSingle>
__global__ void CopyVectorsKernal(int aNoDOFs, const double* aV1, double* aV2);
template <bool kSingle>
__global__ void InitialDVectorKernal(int aNoDOFs, double* aVector, double aValue);
template <bool kSingle>
__global__ void MapVectorGLKernal(int aNoDOFs, const int* aIndexMap, const double* aVectorFrom,
                                  double* aVectorTo);
template <bool kSingle>
__global__ void MapVectorLGKernal(int aNoDOFs, const int* aIndexMap, const double* aVectorFrom,
                                  double* aVectorTo);

__global__ void MtxVectPSKernal(int aNoDOFs, double* aMv, const double* aV, const double* aA,
                                const double* aSumAV, const int* aARowInd);
__global__ void MtxVectPSKernalPlus(int aNoDOFs, double* aMv, const double* aV,
                                    const double* aA, const double* aSumAV,
                                    const int* aARowInd);
__global__ void Norm2Kernal(int aNoDOFs, const double* aX, double* aOut);
__global__ void DotKernal(int aNoDOFs, const double* aX, const double* aY, double* aOut);
__global__ void FinalSumKernal(int aNoDOFs, double* aX);
