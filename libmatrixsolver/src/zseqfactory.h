// The solver factory by type number and the solve driver.
#pragma once

#include <cstdint>

#include "zseqsolver.h"

// One row of the type table.
struct EqSolverTypeEntry {
  int32_t type;
  const char* className;
  // Builds the object (the component count is for the coupled multigrid classes); null while
  // the class is not part of this build.
  ZSEqSolver* (*create)(int32_t components);
  bool takesUpperTriangle;  // accepts the engine's upper-triangle hand-over form
  bool device;              // a device class: needs a GPU (CUDA for 41..44, OpenCL for 64)
};

// The row of a type, or null for a number outside the table.
const EqSolverTypeEntry* FindEqSolverType(int32_t type);

// The object of the table for a type, or null (type outside the table, class not built, no
// device). The thread count is not used here.
ZSEqSolver* CreateEqSolver(int32_t type, int32_t components, int32_t memoryKb, int32_t threads);

using EqSolverCreator = ZSEqSolver* (*)(int32_t type, int32_t components, int32_t memoryKb,
                                        int32_t threads);

// Creates a solver, loads the system, solves, reports and deletes the solver. The lower row
// pointers may be null (upper-triangle hand-over form); a type that needs the split form then
// gets one built from it. Returns 0 on success, else a negative status or driver code.
int32_t RunEqSolver(int32_t type, int32_t printFlags, int32_t threads, int32_t memoryKb,
                    int32_t components, int32_t n, double* solution, double* rhs,
                    int32_t coupledCount, int32_t* coupledList, int32_t activeCount,
                    int32_t* activeList, double* values, int32_t* lowerRowStart,
                    int32_t* upperRowStart, int32_t* columns, double residualTol,
                    double maxFracChange);

// The same with another factory (tests of the driver's own paths).
int32_t RunEqSolverWith(EqSolverCreator create, int32_t type, int32_t printFlags,
                        int32_t threads, int32_t memoryKb, int32_t components, int32_t n,
                        double* solution, double* rhs, int32_t coupledCount,
                        int32_t* coupledList, int32_t activeCount, int32_t* activeList,
                        double* values, int32_t* lowerRowStart, int32_t* upperRowStart,
                        int32_t* columns, double residualTol, double maxFracChange);
