// Engine adapter of the coupled multigrid solvers: the engine hands its system over as
// upper-triangle rows (0-based, each row's diagonal first, no lower part). The adapter
// renumbers the nodes breadth-first in place (a node is nc consecutive DOFs), rewrites the
// matrix into an upper-only split form in the caller's arrays (diagonals in slots 0..n-1,
// every coupling of two active DOFs once, in the row of the smaller new index), splits it into
// one full split-form matrix per component for the multigrid hierarchies of its base, runs the
// base's Krylov iteration with a symmetric product of its own and gives the solution back in
// the caller's numbering.
//
// After the solve the caller's row pointers, columns, values and right-hand side hold the
// renumbered system (the first n values a copy of the solution in the new numbering); only the
// solution vector comes back in the caller's numbering.
#pragma once

#include <cstdint>
#include <string>

#include "zseqamgcoupled.h"

template <class T>
class ZSEqSolverAmgKorbe : public T {
 public:
  static constexpr bool kCouplingRows = T::kCouplingRows;
  // Most blocks the symmetric product is split into; the split depends on the matrix only, so
  // that the product, and with it the solution, is the same for every thread count.
  static constexpr int32_t kProductBlocks = 16;
  // Active DOFs below which the product runs as one block.
  static constexpr int32_t kProductBlockMin = kEqParallelMin;

  // nc outside 1..6 is taken as 1. No fallback solver: the adapter's solve never uses it.
  explicit ZSEqSolverAmgKorbe(int32_t components);
  ~ZSEqSolverAmgKorbe() override;

  void SetSize(int32_t n) override;
  // Renumbers, builds the component hierarchies, iterates, gives the solution back; returns
  // the final residual norm, or the status when it is negative or there is no active DOF.
  double SolveSysEquations() override;
  // Marks and compacts the list like the base; an empty list reads nothing.
  void SetActiveDofs(int32_t count, const int32_t* list) override;
  // y = A x over the active DOFs of the renumbered upper-only form.
  void MatVec(const double* x, double* y) override;
  void ResidualOnList(int32_t count, const int32_t* list, const double* b, const double* x,
                      double* r) override;
  void Residual(const double* b, const double* x, double* r) override;
  const char* GetName() override;
  void Release() override;
  void CountComponentDofs() override;
  void ExtractComponentMatrices() override;
  bool IsFullGalerkinComponent(int32_t) override { return true; }

  // The renumbering of the hand-over system, called once by the solve (public for tests).
  void RenumberAndExpand();
  // Number of blocks of the symmetric product chosen by the renumbering (1 before it).
  int32_t ProductBlocks() const { return mProductBlocks; }

  double* lowerValues = nullptr;    // scratch of the renumbering: new values
  int32_t* lowerColumns = nullptr;  // scratch: lower-neighbour lists, then new columns
  int32_t* oldToNew = nullptr;      // n: new index of each DOF
  int32_t* newToOld = nullptr;      // n: old index of each new DOF
  double* oddBlockSums = nullptr;   // n: second accumulator of the block product

 private:
  // The block rule of the product: the partition of the active list into `blocks` blocks
  // keeps the writes of blocks of one parity apart.
  bool BlocksKeepApart(int32_t blocks) const;
  void ProductRows(int32_t from, int32_t to, const double* x, double* acc) const;
  // Frees the renumbering's scratch: mLowerRowStart (when allocated here), the new values and
  // columns.
  void FreeScratch();

  bool mOwnsLowerStart = false;  // mLowerRowStart was allocated here
  int32_t mProductBlocks = 1;
  std::string mName;
};

extern template class ZSEqSolverAmgKorbe<ZSEqSolverAmgCoupled<ZSEqSolverPCG>>;
extern template class ZSEqSolverAmgKorbe<ZSEqSolverAmgCoupled<ZSEqSolverBiCGStab>>;
