// NSOLVE 5: one assembled system of the engine solved by the equation-solver class family.
//
// The system is the sparse matrix in the engine's storage (IA, JA, AK: upper triangle by rows,
// 1-based, diagonal first), the right-hand side B and the solution X, N equations. Equations
// whose diagonal exceeds kExtFixedDiag (the support penalties) are solved at once as right-hand
// side over diagonal and taken out of the solver's work through its list of active equations;
// their couplings move to the right-hand side of the free equations. IA and JA are converted to
// 0-based in place, and the family's engine solvers renumber IA, JA, AK and B in their own
// order; only X comes back in the engine's numbering.
#pragma once

#include <cstdint>
#include <new>
#include <vector>

#include "control/errmsg.h"

// A diagonal above this marks a penalty-fixed equation (1.0e28 in single precision).
inline constexpr double kExtFixedDiag = 9.99999944211969e27;
// Fixed values of smaller magnitude are taken as 0 (1.0e-20 in single precision).
inline constexpr double kExtZeroValue = 9.999999682655225e-21;
// Below this squared norm a right-hand side without fixed equations is empty (1.0e-30).
inline constexpr double kExtEmptyRhs = 1.0000000031710769e-30;
// Residual tolerance per unit of the free right-hand side's norm (2.5e-8).
inline constexpr double kExtResidualFactor = 2.5000000292152436e-8;

// Whether IA and JA must be one-based again after a solve: a later assembly or solve can
// follow unless this is a single linear load case (MODEX 2 or less, NLC 1 or less) of a
// static run (no time integration) without an eigenvalue analysis and without the
// large-deflection rerun (both re-assemble into the same structure).
bool extKeepIndexArrays(int MODEX, int NLC);
// Whether the coefficients must survive the solve unchanged: a second solve on the same matrix
// follows (the reference-load solve of displacement, automatic or arc-length control).
bool extKeepCoefficients(int MODEX, int ITOPT);

// What the hand-overs to the solver family and to the multigrid library share.
//
// A vector of n entries (none for n <= 0), or the allocation stop ALCSTP.
template <class T>
void extAlloc(std::vector<T>& v, int64_t n) {
  try {
    v.assign(static_cast<size_t>(n > 0 ? n : 0), T{});
  } catch (const std::bad_alloc&) {
    ALCSTP();
  }
}
// The free-equation map of the system (IA, AK, B 1-based, N equations): MAP(j) is the rank of
// a free equation among the free ones, minus the rank of a penalty-fixed one among the fixed
// ones. Returns the number of fixed equations; SUM is the squared right-hand side of the free.
int extClassify(int N, const int* IA, const double* AK, const double* B, std::vector<int>& map,
                double& SUM);
// The NFIX fixed values in rank order: right-hand side over diagonal, 0 below kExtZeroValue.
void extFixedValues(int N, const int* IA, const double* AK, const double* B,
                    const std::vector<int>& map, int NFIX, std::vector<double>& fixed);
// The copies of IA, JA and AK that the engine needs again after the solve (extKeepIndexArrays,
// extKeepCoefficients): save makes them, restore puts them back.
struct ExtSavedArrays {
  std::vector<int> ia, ja;
  std::vector<double> ak;
  void save(int MODEX, int ITOPT, int NLC, int N, int NNZ, const int* IA, const int* JA,
            const double* AK);
  void restore(int* IA, int* JA, double* AK) const;
};

// Solves the system: X receives the solution, B is left corrected (and, with the engine
// solvers of the family, renumbered). NSOLVE is not read; MODEX, ITOPT, NLC and the run's
// time-integration, eigenvalue and rerun words decide which of IA, JA and AK are restored
// (extKeepIndexArrays, extKeepCoefficients; otherwise they are left as the family left them,
// unfit for another assembly); KMODEL gives the unknowns per node (6 below 3, else 3). NTHRD
// is raised to 1 when below 1. A zero right-hand side without fixed equations gives X = 0
// without a solve. The solver type is the family code of SOLOPT, the print flags follow its
// multigrid information level. A failed solve writes message 200054 (solver, iterations,
// residual norm and tolerance) and 306080 and stops the run; allocation failures stop it
// through ALCSTP.
void SOLEXT(const int& NSOLVE, const int& MODEX, const int& ITOPT, const int& KMODEL,
            const int& NLC, const int& N, const int& NNZ, int* IA, int* JA, double* AK, double* B,
            double* X, int& NTHRD);
