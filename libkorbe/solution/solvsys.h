// The factorisation and the solution of the system of the solution phase by the solver code
// NSOLVE (0 skyline, 1 incomplete-factorisation CG, 2 Jacobi CG, 3 multigrid library, 5 solver
// family), shared by the step loop and the equilibrium iterations. The routines are those of
// the call table of solcalls.h, so that tests can put doubles in their place.
#pragma once

#include <cstdint>

class SystemSolver {
 public:
  // The matrix storage and the solver work slices of A, located through POINTR and checked
  // against A. AK holds the matrix values in use: the skyline block AA, or the sparse values
  // (a slice of A, or the heap array of a large solid model). NEQS is the size of the system
  // handed to the solvers, NTHRD the thread count of the multigrid and family solvers.
  SystemSolver(int32_t* IA, int64_t MTOT, double* AK, int NEQS, int NTHRD);

  // NSOLVE 0: SKYFAC of the assembled blocks (at NBLOCK + j) into the factor blocks at
  // IOFFF + j, writing them when IWRITE is true; NSOLVE 1: PRECFA; other solvers: nothing.
  void factorise(int* KFILST, int IOFFF, int IWRITE);

  // V: the right-hand side on entry, the solution on exit. A solution holding values that are
  // not numbers stops the run.
  void solve(double* V, int* KFILST, int IOFFF);

 private:
  struct Cg1 {
    double *X, *Z, *P, *QV;
    int *IRP, *NEXT, *NCOL, *IFS, *IFC;
    double* FV;
    int* LCOL;
  };
  Cg1 cg1();
  int solverLength() const;

  int32_t* IA_;
  int64_t MTOT_;
  int NEQS_, NTHRD_;
  int *NODEXT_ = nullptr, *ID_ = nullptr, *MAXA_ = nullptr, *NCOL_ = nullptr, *NCOP_ = nullptr,
      *INDEX_ = nullptr, *SPIA_ = nullptr, *SPJA_ = nullptr;
  double *DD_ = nullptr, *AA_ = nullptr, *BB_ = nullptr, *AK_ = nullptr;
};

// The stop of the current load step: LINE (an edit list of KSTEP and VALUE) on the output
// listing and the summary file, message MSG with the same two values, then the run stops.
[[noreturn]] void stopLoadStep(const char* line, int value, int msg);
