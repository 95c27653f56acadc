// The entries of the GPU solver back ends that the engine calls: the device choice and the
// cross-process GPU lock. The OpenCL choice answers 100 whatever the device memory (the solver
// checks it before solving); codes of -1024 and below come from the CUDA choice only.
#pragma once

#include "matrixsolver/gpuentry.h"
