// The OpenCL kernel set of the device solvers, as the source text the runtime compiles, and
// the launch constants shared with the CUDA kernels and the host reference.
#pragma once

#include <array>
#include <string>

namespace gpu {

constexpr int kNoThreads = 128;       // work-items per group of every launch but the final sum
constexpr int kNoBlocks = 240;        // most groups of a grid-stride launch
constexpr int kNoBlocksR = 60;        // most groups of the first stage of a reduction
constexpr int kFinalNoThreadR = 64;   // work-items of the final-sum stage
constexpr int kSegmentLen = 16;       // entries per segment of the segmented matrix

// The kernels of the program in the order of the kernel table; the spellings ("Kernal" and
// "Kernel") are those of the source.
constexpr int kClKernelCount = 19;
constexpr std::array<const char*, kClKernelCount> kClKernelNames = {
    "MtxVectKernel",        "AddVectorsKernel",         "AddVectorsKernel2",
    "DotKernel",            "FinalSumKernal",           "Norm2Kernal",
    "AxpyKernal",           "MapAxpyKernal",            "VplusV1xV2Kernal",
    "CalcInvDKernal",       "JacobiKernal",             "SORJacobiSmoothKernal",
    "SORJacobiSmoothIncKernal", "InitialDVectorKernal", "MapVectorGLKernal",
    "MapVectorLGKernal",    "MtxVectPSKernal",          "MtxVectPSKernalPlus",
    "PrescanMtx"};

// The program source: the extension line `pragmaLine` (for example
// "#pragma OPENCL EXTENSION cl_amd_fp64:enable"), contraction switched off so that every
// device rounds each product and sum on its own, the launch constants, then the kernels.
std::string OpenClKernelSource(const std::string& pragmaLine);

}  // namespace gpu
