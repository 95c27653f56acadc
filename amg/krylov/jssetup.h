// The kept set-up of the Jacobi/SSOR solvers: the partition scalars NPART, IPARMODE, LDG in
// AMGSAVSET's INTSET, with the JSGRAPH lists they describe, from a solve with IPSETUP 1 to those
// with 2 and 3. The record carries a tag of the solve that made it (ISOLVER, IHALFMX, N, NNZ,
// NSYSW, NTHRW), INTSET(4 .. 9), so that a restore finds out whether there is a record of this
// solver and size: an AMG record, a record of another solver or size, or none at all, is not
// one.
#pragma once

namespace amg {

// The length of a Jacobi/SSOR record in INTSET.
inline constexpr int kJsRecordLength = 9;

// IPSETUP = IOPT(3): 0 nothing; 1 allocates INTSET (label "PRPSETUP2 INTSET", 2001 after a
// failure whose stop returned) and stores NPART, IPARMODE, LDG and the tag; 2 and 3 load the
// three values when the record is one of this solve (the partition it describes still there),
// 3 then releasing INTSET; without one, IDERROR 505 with "INPUT ERROR (IDERROR=505): IPSETUP"
// and "NO SAVED SET-UP OF THIS SOLVER TO RESTORE." (unless ITERINF is -99), nothing loaded.
void PRPSETUP2(int& NPART, int& IPARMODE, int& LDG, const int& ITERINF, int& IDERROR,
               const int* IOPT, const int& ISOLVER, const int& IHALFMX, const int& N,
               const int& NNZ, const int& NSYSW, const int& NTHRW);

// Before a new preparation (IPSETUP 0 or 1): the JSGRAPH lists of a kept set-up and a
// Jacobi/SSOR record are released (an AMG record stays).
void releaseKeptJsSetup();

}  // namespace amg

namespace amg {

inline constexpr int kJsMaxPart = 128;       // MAXPART of the preparations
inline constexpr int kJsBoundarySlot = 129;  // NBSLOT

// The partition scalars of one Jacobi/SSOR solve and the steps around them that the CG and the
// BiCGStab share.
struct JsSolvePartition {
  int IPSETUP = 0, IPARMODE = 1, NPART = 1, LDG = 1;

  // IPSETUP below 2, before the preparation: a kept set-up released.
  void beforePreparation() const;
  // PRPSETUP2 with the solve's tag; false when the solver returns at once: 2001, or 505 with
  // MAXITER 0.
  bool record(const int& ITERINF, int& IDERROR, const int* IOPT, const int& ISOLVER,
              const int& IHALFMX, const int& N, const int& NNZ, const int& NSYSW, const int& NTHRW,
              int& MAXITER);
  // PRSSOR_P8 over the JSGRAPH lists.
  void ssor(double* Z, const double* R, const int& N, const double* A, const int& NNZ,
            const int* JA, const int* IA, double* ZVEC, const int& ITERINF, int& IDERROR) const;
  // After a failure whose stop returned: a record the save just made is released too.
  void failed() const;
  // The end of the solve: the lists released for IPSETUP 0 or 3 when IPARMODE is 8.
  void end() const;
};

// CNVTEST; false after a failed allocation whose stop returned.
// A residual norm that is not finite sets IDERROR to 1003.
bool jsConvergenceTest(const int& ICNVCRT, const int& N, const int* IA, const double& BNORM,
                       const double& TOLRCHG, const double& TOL, const double* R, const double* X,
                       double* X0, double& RES, double& RELRES, double& DELTA, int& ISTAT,
                       const int& NTHRW, const int& ITERINF, int& IDERROR);

// With ITERINF 1, the header and the line of iteration 0 of a solve that ends at the start.
void printStartLine(const int& ITERINF, double RES0, double RELRES);

}  // namespace amg
