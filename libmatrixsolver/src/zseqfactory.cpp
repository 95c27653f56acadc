// The type table of the solver family and the factory.
//
// A class joins the family by one row here (and the include of its header); rows whose
// create function is null belong to classes that are not part of this build, and the driver
// reports them as failures.
#include "zseqfactory.h"

#include <new>

#include "gpu/zseqamgkorbedevice.h"
#include "zseqamgcoupled.h"
#include "zseqamgkorbe.h"
#include "zseqepcgssor.h"
#include "zseqsor.h"
#include "zseqwrappers.h"

#ifdef TETSOLVE_HAVE_CUDA
#include "gpu/cuda/zseqamgcoupledcuda.h"
#include "gpu/cuda/zseqsolvercudapcg.h"
#include "gpu/gpuselect.h"
extern template class ZSEqSolverAmgKorbe<ZSEqSolverCudaAmgCoupled<ZSEqSolverCudaBiCGStab>>;
#endif

namespace {

template <class T>
ZSEqSolver* Make(int32_t) {
  return new (std::nothrow) T();
}

// Types 31 and 32: every system of 100 DOFs or more takes the multigrid path.
template <class T>
ZSEqSolver* MakeCoupled(int32_t components) {
  auto* s = new (std::nothrow) ZSEqSolverAmgCoupled<T>(components);
  if (s) {
    s->SetSizeThreshold(100);
    s->SetSmootherWeight(0.6);
  }
  return s;
}

// Types 33 and 34: the engine adapter over the coupled multigrid solvers.
template <class T>
ZSEqSolver* MakeKorbe(int32_t components) {
  return new (std::nothrow) ZSEqSolverAmgKorbe<ZSEqSolverAmgCoupled<T>>(components);
}

// Types 43, 44 and 64: the engine adapter over a device coupled solver; a component count the
// base refuses gives no object.
template <class T>
ZSEqSolver* MakeDeviceKorbe(int32_t components) {
  auto* s = new (std::nothrow) ZSEqSolverAmgKorbe<T>(components);
  if (s && s->mComponentCount == 0) {
    delete s;
    return nullptr;
  }
  return s;
}
constexpr auto kCreateOpenClKorbe =
    &MakeDeviceKorbe<ZSEqSolverOpenCLAmgCoupled<ZSEqSolverOpenCLBiCGStab>>;

#ifdef TETSOLVE_HAVE_CUDA
// Type 42: the device coupled solver; a component count it refuses gives no object.
ZSEqSolver* MakeCudaCoupled(int32_t components) {
  auto* s = new (std::nothrow) ZSEqSolverCudaAmgCoupled<ZSEqSolverCudaBiCGStab>(components);
  if (s && s->mComponentCount == 0) {
    delete s;
    return nullptr;
  }
  return s;
}
constexpr auto kCreateCudaPcg = &Make<ZSEqSolverSymetricScale<ZSEqSolverCudaPCG>>;
constexpr auto kCreateCudaCoupled = &MakeCudaCoupled;
constexpr auto kCreateCudaKorbe =
    &MakeDeviceKorbe<ZSEqSolverCudaAmgCoupled<ZSEqSolverCudaBiCGStab>>;
#else
constexpr ZSEqSolver* (*kCreateCudaPcg)(int32_t) = nullptr;
constexpr ZSEqSolver* (*kCreateCudaCoupled)(int32_t) = nullptr;
constexpr ZSEqSolver* (*kCreateCudaKorbe)(int32_t) = nullptr;
#endif

const EqSolverTypeEntry kEqSolverTypes[] = {
    {1, "ZSEqSolverSOR", &Make<ZSEqSolverSOR>, false, false},
    {11, "ZSEqSolverSymetricScale<ZSEqSolverJacobi<ZSEqSolverPCG>>",
     &Make<ZSEqSolverSymetricScale<ZSEqSolverJacobi<ZSEqSolverPCG>>>, false, false},
    {12, "ZSEqSolverJacobi<ZSEqSolverBiCGStab>", &Make<ZSEqSolverJacobi<ZSEqSolverBiCGStab>>, false, false},
    {21, "ZSEqSolverEPCGSSOR", &Make<ZSEqSolverEPCGSSOR>, false, false},
    {22, "ZSEqSolverSSOR<ZSEqSolverPCG>", &Make<ZSEqSolverSSOR<ZSEqSolverPCG>>, false, false},
    {23, "ZSEqSolverSSOR<ZSEqSolverBiCGStab>", &Make<ZSEqSolverSSOR<ZSEqSolverBiCGStab>>, false, false},
    {24, "ZSEqSolverEisenstatPCG", &Make<ZSEqSolverEisenstatPCG>, false, false},
    {25, "ZSEqSolverEisenstatPCG3DFlow", &Make<ZSEqSolverEisenstatPCG3DFlow>, false,
     false},
    // 31, 32: sizeThreshold 100 and smootherWeight 0.6 after construction.
    {31, "ZSEqSolverAmgCoupled<ZSEqSolverPCG>", &MakeCoupled<ZSEqSolverPCG>, false, false},
    {32, "ZSEqSolverAmgCoupled<ZSEqSolverBiCGStab>", &MakeCoupled<ZSEqSolverBiCGStab>, false,
     false},
    {33, "ZSEqSolverAmgKorbe<ZSEqSolverAmgCoupled<ZSEqSolverPCG>>", &MakeKorbe<ZSEqSolverPCG>,
     true, false},
    {34, "ZSEqSolverAmgKorbe<ZSEqSolverAmgCoupled<ZSEqSolverBiCGStab>>",
     &MakeKorbe<ZSEqSolverBiCGStab>, true, false},
    // 41..44 choose a CUDA device first; 64 runs on an OpenCL device.
    {41, "ZSEqSolverSymetricScale<ZSEqSolverCudaPCG>", kCreateCudaPcg, false, true},
    {42, "ZSEqSolverCudaAmgCoupled<ZSEqSolverCudaBiCGStab>", kCreateCudaCoupled, false, true},
    {43, "ZSEqSolverAmgKorbe<ZSEqSolverCudaAmgCoupled<ZSEqSolverCudaBiCGStab>>",
     kCreateCudaKorbe, true, true},
    {44, "ZSEqSolverAmgKorbe<ZSEqSolverCudaAmgCoupled<ZSEqSolverCudaBiCGStab>>",
     kCreateCudaKorbe, true, true},
    {64, "ZSEqSolverAmgKorbe<ZSEqSolverOpenCLAmgCoupled<ZSEqSolverOpenCLBiCGStab>>",
     kCreateOpenClKorbe, true, true},
};

}  // namespace

const EqSolverTypeEntry* FindEqSolverType(int32_t type) {
  for (const EqSolverTypeEntry& e : kEqSolverTypes)
    if (e.type == type) return &e;
  return nullptr;
}

ZSEqSolver* CreateEqSolver(int32_t type, int32_t components, int32_t memoryKb,
                           int32_t /*threads*/) {
  const EqSolverTypeEntry* e = FindEqSolverType(type);
  if (!e || !e->create) return nullptr;
#ifdef TETSOLVE_HAVE_CUDA
  // The CUDA types choose their device first and make it current.
  if (e->device && type >= 41 && type <= 44) {
    const int device = ChooseCudaDevice(memoryKb);
    if (device < 0 || !cudaDeviceProvider().SetDevice(device)) return nullptr;
  }
#else
  (void)memoryKb;
#endif
  return e->create(components);
}
