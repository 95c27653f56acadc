// The device BiCGStab over the CUDA base, compiled once here.
#include "gpu/cuda/zseqsolvercudabicgstab.h"

template class ZSEqSolverGpuBiCGStab<ZSEqSolverCuda>;
