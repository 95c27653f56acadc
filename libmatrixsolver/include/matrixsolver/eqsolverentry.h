// The engine's door to the equation-solver class family.
//
// The engine hands over its upper-triangle compressed rows (0-based, each row's diagonal
// first) with the list of active equations; the driver creates a solver by type number, loads
// the system, solves, reports on standard output and deletes the solver.
#pragma once

#include <cstdint>

// Results of the driver besides 0 (success) and the solver status codes (-101 .. -104,
// -301, -502, -504 .. -507): failures that the driver finds itself.
enum EqSolverDriverCode : int32_t {
  kEqSolverNoClass = -201,       // type unknown, or its class is not part of this build
  kEqSolverNoDevice = -202,      // device type, and no device is available
  kEqSolverBadSystem = -203,     // the arrays handed over do not form a valid system
  kEqSolverNotConverged = -204,  // final residual norm above the tolerance
  kEqSolverNotFinite = -205,     // not-a-number or infinite value in the result
};

extern "C" {

// What the last call of the driver in this process found, for the caller's failure message.
typedef struct EqSolverReport {
  int32_t type;          // solver type asked for (after the fall-back from 64 to 34)
  int32_t code;          // result: 0 or a negative code
  int32_t iterations;    // iterations of the solve; 0 when nothing was solved
  double residualNorm;   // final residual norm; 0 when nothing was solved
  double residualTol;    // residual tolerance handed over
  char solverName[128];  // class name of the solver (of the type's table row when none was
                         // created; empty for an unknown type)
  char reason[160];      // what the code means
} EqSolverReport;

// Copies the report of the last driver call (all zero and empty before the first one).
void EqSolverLastReport(EqSolverReport* report);

// Every argument by pointer, in this order: solver type, matrix values, solution (initial
// guess in, solution out), right-hand side, number of equations n, row pointers (n+1),
// columns, stored entries, components (DOFs per node), active count, active list, residual
// tolerance, largest fractional change, print flags, threads, (not used), result (out).
// Returns the result as well: 0 on success, else a negative code.
int32_t EqSolverEngineEntry(const int32_t* type, double* values, double* solution, double* rhs,
                            const int32_t* n, int32_t* rowStart, int32_t* columns,
                            const int32_t* storedEntries, const int32_t* components,
                            const int32_t* activeCount, int32_t* activeList,
                            const double* residualTol, const double* maxFracChange,
                            const int32_t* printFlags, const int32_t* threads,
                            const int32_t* unused, int32_t* result);

}  // extern "C"
