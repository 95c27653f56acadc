// The type table of the solver family and the factory.
//
// A class joins the family by one row here (and the include of its header); rows whose
// create function is null belong to classes that are not part of this build, and the driver
// reports them as failures.
#include "zseqfactory.h"

#include <new>

#include "zseqsor.h"
#include "zseqwrappers.h"

namespace {

template <class T>
ZSEqSolver* Make(int32_t) {
  return new (std::nothrow) T();
}

const EqSolverTypeEntry kEqSolverTypes[] = {
    {1, "ZSEqSolverSOR", &Make<ZSEqSolverSOR>, false, false},
    {11, "ZSEqSolverSymetricScale<ZSEqSolverJacobi<ZSEqSolverPCG>>",
     &Make<ZSEqSolverSymetricScale<ZSEqSolverJacobi<ZSEqSolverPCG>>>, false, false},
    {12, "ZSEqSolverJacobi<ZSEqSolverBiCGStab>", &Make<ZSEqSolverJacobi<ZSEqSolverBiCGStab>>, false, false},
    {21, "ZSEqSolverEPCGSSOR", nullptr, false, false},
    {22, "ZSEqSolverSSOR<ZSEqSolverPCG>", &Make<ZSEqSolverSSOR<ZSEqSolverPCG>>, false, false},
    {23, "ZSEqSolverSSOR<ZSEqSolverBiCGStab>", &Make<ZSEqSolverSSOR<ZSEqSolverBiCGStab>>, false, false},
    {24, "ZSEqSolverEisenstatPCG", nullptr, false, false},
    {25, "ZSEqSolverEisenstatPCG3DFlow", nullptr, false, false},
    // 31, 32: sizeThreshold 100 and smootherWeight 0.6 after construction.
    {31, "ZSEqSolverAmgCoupled<ZSEqSolverPCG>", nullptr, false, false},
    {32, "ZSEqSolverAmgCoupled<ZSEqSolverBiCGStab>", nullptr, false, false},
    {33, "ZSEqSolverAmgKorbe<ZSEqSolverAmgCoupled<ZSEqSolverPCG>>", nullptr, true, false},
    {34, "ZSEqSolverAmgKorbe<ZSEqSolverAmgCoupled<ZSEqSolverBiCGStab>>", nullptr, true, false},
    // 41..44 choose a CUDA device first; 64 runs on an OpenCL device.
    {41, "ZSEqSolverSymetricScale<ZSEqSolverCudaPCG>", nullptr, false, true},
    {42, "ZSEqSolverCudaAmgCoupled<ZSEqSolverCudaBiCGStab>", nullptr, false, true},
    {43, "ZSEqSolverAmgKorbe<ZSEqSolverCudaAmgCoupled<ZSEqSolverCudaBiCGStab>>", nullptr, true,
     true},
    {44, "ZSEqSolverAmgKorbe<ZSEqSolverCudaAmgCoupled<ZSEqSolverCudaBiCGStab>>", nullptr, true,
     true},
    {64, "ZSEqSolverAmgKorbe<ZSEqSolverOpenCLAmgCoupled<ZSEqSolverOpenCLBiCGStab>>", nullptr,
     true, true},
};

}  // namespace

const EqSolverTypeEntry* FindEqSolverType(int32_t type) {
  for (const EqSolverTypeEntry& e : kEqSolverTypes)
    if (e.type == type) return &e;
  return nullptr;
}

ZSEqSolver* CreateEqSolver(int32_t type, int32_t components, int32_t /*memoryKb*/,
                           int32_t /*threads*/) {
  const EqSolverTypeEntry* e = FindEqSolverType(type);
  if (!e || !e->create) return nullptr;
  return e->create(components);
}
