// The device multigrid level over the host back end, and level-0 objects filled from test
// matrices as the coupled solver fills its components.
#pragma once

#include <memory>

#include "amgfixtures.h"
#include "gpu/gpuamglevel.h"
#include "gpu/hostbackend.h"

namespace gputest {

class HostAmgLevel final : public ZSEqSolverGpuAmgLevel<HostGpuSolver, HostAmgLevel> {
 public:
  const char* GetName() override { return "HostAmgLevel"; }
};
using HostAmgLevelBase = ZSEqSolverGpuAmgLevel<HostGpuSolver, HostAmgLevel>;
using HostLu = ZSEqSolverGpuLU<HostGpuSolver>;

// Level 0 of class L holding a copy of s, every row active.
template <class L = HostAmgLevel>
std::unique_ptr<L> LoadGpuLevel(const SplitCsrMatrix& s, bool bothTriangles) {
  auto l = std::make_unique<L>();
  l->mBothTriangles = bothTriangles;
  l->SetLevel(0);
  l->SetSize(s.n);
  l->AllocLevelMatrix(s.n, static_cast<int32_t>(s.values.size()));
  fx::FillLevel(*l, s);
  return l;
}

}  // namespace gputest
