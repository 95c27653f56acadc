// ZSEqSolverOpenCL.
#include "gpu/zseqsolveropencl.h"

ZSEqSolverOpenCL::ZSEqSolverOpenCL() { clProcessEnvironment(); }

bool ZSEqSolverOpenCL::HasEnoughDeviceMemory() {
  OpenClEnvironment* env = clProcessEnvironment();
  if (!env->usable || clProcessKernelTable()->count == 0) return false;
  return env->HasGlobalMemory(DeviceEntryCount());
}
