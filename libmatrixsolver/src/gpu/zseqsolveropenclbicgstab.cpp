// The device BiCGStab over the OpenCL base, compiled once here.
#include "gpu/zseqsolveropenclbicgstab.h"

template class ZSEqSolverGpuBiCGStab<ZSEqSolverOpenCL>;
