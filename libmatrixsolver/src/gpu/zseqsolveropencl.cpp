// ZSEqSolverOpenCL.
#include "gpu/zseqsolveropencl.h"

// The result is dropped here; an unusable environment shows only later, when HasEnoughDeviceMemory
// returns false.
ZSEqSolverOpenCL::ZSEqSolverOpenCL() { clProcessEnvironment(); }

bool ClHasEnoughDeviceMemory(OpenClEnvironment* env, const OpenClKernelTable* table,
                             int64_t entries) {
  // Short-circuit order guards the pointers: a null env or table yields false before any member is
  // read.
  return env && env->usable && table && table->count > 0 && env->HasGlobalMemory(entries);
}

bool ZSEqSolverOpenCL::HasEnoughDeviceMemory() {
  return ClHasEnoughDeviceMemory(clProcessEnvironment(), clProcessKernelTable(),
                                 DeviceEntryCount());
}
