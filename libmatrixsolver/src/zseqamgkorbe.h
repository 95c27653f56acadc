// Engine adapter of the coupled multigrid solvers: the engine hands its system over as
// upper-triangle rows (0-based, each row's diagonal first, no lower part). The adapter
// renumbers the nodes breadth-first in place (a node is nc consecutive DOFs), rewrites the
// matrix into an upper-only split form in the caller's arrays (diagonals in slots 0..n-1,
// every coupling of two active DOFs once, in the row of the smaller new index), splits it into
// one full split-form matrix per component for the multigrid hierarchies of its base, runs the
// base's Krylov iteration with a symmetric product of its own and gives the solution back in
// the caller's numbering.
//
// The symmetric product runs over the blocks of the parallel-loop helper on the active list:
// each block writes its rows' sums and the transposed contributions to its own DOFs straight
// into y, and those to the DOFs beyond its last one into a buffer of its own; the buffers are
// then added, in block order, into the blocks they reach. The blocks and the order of every
// sum follow the matrix, so the product is the same on any thread count.
//
// After the solve the caller's row pointers, columns, values and right-hand side hold the
// renumbered system (the first n values a copy of the solution in the new numbering); only the
// solution vector comes back in the caller's numbering.
#pragma once

#include <cstdint>
#include <string>

#include "zseqamgcoupled.h"

// One row of a device upload: its lower part (mLowerRowStart over lowerColumns and
// lowerValues, when all are there), then its upper part, each entry on a mapped DOF
// appended, each other one moved with the current solution to the right-hand side, stored at
// the row's mapped index.
template <class S>
void PackHandOverRow(S& s, const int32_t* lowerColumns, const double* lowerValues, int32_t row,
                     int32_t& count, int32_t* columns, double* values, double* rhsOut) {
  double x = s.mSysRhs[row];
  const auto term = [&](int32_t j, double a) {
    const int32_t m = s.MapDof(j);
    if (m < 0) {
      x -= s.mSysUnknowns[j] * a;
    } else {
      columns[count] = m;
      values[count] = a;
      ++count;
    }
  };
  if (s.mLowerRowStart && lowerColumns && lowerValues)
    for (int32_t q = s.mLowerRowStart[row]; q < s.mLowerRowStart[row + 1]; ++q)
      term(lowerColumns[q], lowerValues[q]);
  for (int32_t q = s.mUpperRowStart[row]; q < s.mUpperRowStart[row + 1]; ++q)
    term(s.mColIndex[q], s.mSysValues[q]);
  rhsOut[s.MapDof(row)] = x;
}

template <class T>
class ZSEqSolverAmgKorbe : public T {
 public:
  static constexpr bool kCouplingRows = T::kCouplingRows;

  // nc outside 1..6 is taken as 1. No fallback solver: the adapter's solve never uses it.
  explicit ZSEqSolverAmgKorbe(int32_t components);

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
  // PackHandOverRow over the adapter's lower lists. On the processor, where MapDof is the
  // identity, nothing calls it.
  void PackRow(int32_t row, int32_t& count, int32_t* columns, double* values, double* rhsOut);

  // The renumbering of the hand-over system, called once by the solve (public for tests).
  void RenumberAndExpand();
  // Number of blocks of the symmetric product chosen by the renumbering (1 before it).
  int32_t ProductBlocks() const { return mProductBlocks; }

  EqArray<double> lowerValues;    // scratch of the renumbering: new values
  EqArray<int32_t> lowerColumns;  // scratch: lower-neighbour lists, then new columns
  EqArray<int32_t> oldToNew;      // n: new index of each DOF
  EqArray<int32_t> newToOld;      // n: old index of each new DOF

 private:
  // Sets up the blocks of the product over the renumbered form; 1 block when the buffers of
  // the DOFs beyond the blocks would outgrow the matrix.
  void SetUpProductBlocks();
  // Rows of active positions from..to-1 into y; the transposed contributions to DOFs beyond
  // `last` go to spill (indexed from last + 1; null when nothing lies beyond).
  void ProductRows(int32_t from, int32_t to, int32_t last, const double* x, double* y,
                   double* spill) const;
  // The renumbering's breadth-first search over the lower-neighbour lists and the upper rows
  // (steps 4 and 5 of RenumberAndExpand); see the definition.
  int32_t BreadthFirstNodes(int32_t* number, int32_t* queue, int32_t root);
  template <class Visit>
  void EachNeighbour(int32_t q, const Visit& visit) const;
  // Frees the renumbering's scratch: the lower row pointers (mLowerRowStart, when they are
  // the adapter's), the new values and columns.
  void FreeScratch();

  EqArray<int32_t> mLowerStartScratch;  // the storage of mLowerRowStart during the renumbering
  // Blocks of the product: the largest DOF each block writes, the start of its buffer in
  // mSpill (blocks + 1 entries), and for each block the earlier blocks whose buffers reach
  // into it, in block order (mMergeFrom from mMergeStart[b] to mMergeStart[b + 1]).
  int32_t mProductBlocks = 1;
  EqArray<int32_t> mBlockReach;
  EqArray<int32_t> mSpillStart;
  EqArray<double> mSpill;
  EqArray<int32_t> mMergeStart;
  EqArray<int32_t> mMergeFrom;
  std::string mName;
};

extern template class ZSEqSolverAmgKorbe<ZSEqSolverAmgCoupled<ZSEqSolverPCG>>;
extern template class ZSEqSolverAmgKorbe<ZSEqSolverAmgCoupled<ZSEqSolverBiCGStab>>;
