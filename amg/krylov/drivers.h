// The accelerators of the library and its stand-alone multigrid tests, as the interfaces call
// them (all arguments by reference, in this order; NP1 is a variable holding N + 1, WORK holds
// six vectors of N).
//
//   ISOLVER 1, 2  CG_SSOR        Jacobi- / SSOR-preconditioned CG
//   ISOLVER 3     ACG_DBLBK      AMG-CG, double-precision hierarchy (IPREC 2)
//                 ACG_SGLBK      AMG-CG, single-precision hierarchy
//   ISOLVER 4, 5  BICGSSSR       Jacobi- / SSOR-preconditioned BiCGStab
//   ISOLVER 6     ABICGSDBLBK    AMG-BiCGStab, double precision
//                 ABICGSSGLBK    AMG-BiCGStab, single precision
//   ICNVTST 1     DAMGSTDALONE   multigrid test, double precision (status in ITSTCOD)
//                 SAMGSTDALONE   multigrid test, single precision
//
// The interfaces reach them through amgDrivers(), whose entries a test may replace by doubles
// (DriverGuard) to drive the entry's paths.
#pragma once

namespace amg {

// IHALFMX 1 says that JA and IA describe the upper half of the matrix; PPREPJSCG then expands the
// pattern before partitioning. IOPT(3) is the set-up switch: 2 or 3 without a matching kept record
// ends in IDERROR 505 with MAXITER set to 0 (JsSolvePartition::record), which is one reason
// MAXITER is not const.
void CG_SSOR(double* B, double* X, double* A, double& TOLRRSD, double& TOLRCHG, int* JA,
             const int* IA, const int* IU, int& MAXITER, const int& NP1, const int& NNZ,
             const int& N, const int& IHALFMX, const int& NSYSW, const int& ISOLVER,
             const int& ITERINF, int& IDERROR, const int& ICNVCRT, const int* NODENO,
             const int& NTHRW, double* RWRK, double* ZWRK, double* PWRK, double* QWRK, int* IOPT);

// ISOLVER stands next to last here but directly after NSYSW in ACG_SGLBK. Both positions are const
// int&, so a call with the order of the other routine can shift integers without a type error;
// check the order by hand when editing either call.
void ACG_DBLBK(double* B, double* X, double* A, double& TOLRRSD, double& TOLRCHG, int* JA,
               const int* IA, const int* IU, int& MAXITER, const int& NP1, const int& NNZ,
               const int& N, const int* IDNGTV, const int& IAMGPW, const int& IHALFMX,
               const int& NSYSW, const int& IDFSTR, const int& IDFP2W, const int& IDFCLS,
               const int& ISETP1, const int& ISETP3, const int& ISETP4, int& ICYCP1,
               const int& ISETP2, const int& ITERINF, float& REVLOPW, int& IDERROR,
               const int& ICNVCRT, const int* NODENO, const int& NTHRW, const int& NSYSPAR,
               const int& NROWPAR1, const int& NROWPAR2, const int& NROWPAR3, double* RWRK,
               double* ZWRK, double* PWRK, double* QWRK, const int& ISOLVER, int* IOPT);

// Against ACG_DBLBK this adds IHIERBK after IDFP2W and moves ISOLVER forward. The matrix, vectors
// and tolerances are double here as well; single precision concerns the hierarchy, not the
// interface.
void ACG_SGLBK(double* B, double* X, double* A, double& TOLRRSD, double& TOLRCHG, int* JA,
               const int* IA, const int* IU, int& MAXITER, const int& NP1, const int& NNZ,
               const int& N, const int* IDNGTV, const int& IAMGPW, const int& IHALFMX,
               const int& NSYSW, const int& ISOLVER, const int& IDFSTR, const int& IDFP2W,
               const int& IHIERBK, const int& IDFCLS, const int& ISETP1, const int& ISETP3,
               const int& ISETP4, int& ICYCP1, const int& ISETP2, const int& ITERINF,
               float& REVLOPW, int& IDERROR, const int& ICNVCRT, const int* NODENO,
               const int& NTHRW, const int& NSYSPAR, const int& NROWPAR1, const int& NROWPAR2,
               const int& NROWPAR3, double* RWRK, double* ZWRK, double* PWRK, double* QWRK,
               int* IOPT);

// The order differs from the CG: the matrix comes first, and RWRK stands between X and B. These
// are all double*, so exchanging them compiles. There is no IHALFMX, because the BiCGStab works on
// full storage, and WORK takes the place of the separate ZWRK, PWRK and QWRK.
void BICGSSSR(double* A, int* JA, const int* IA, const int& N, double* X, double* RWRK, double* B,
              double* WORK, double& TOLRRSD, double& TOLRCHG, const int& NNZ, int& MAXITER,
              const int* IU, const int& NSYSW, const int& ISOLVER, const int& ITERINF, int& IDERROR,
              const int& ICNVCRT, const int* NODENO, const int& NTHRW, int* IOPT);

// Begins like BICGSSSR up to IU, then takes the AMG parameters. As in ACG_DBLBK, ISOLVER is next
// to last.
void ABICGSDBLBK(double* A, int* JA, const int* IA, const int& N, double* X, double* RWRK,
                 double* B, double* WORK, double& TOLRRSD, double& TOLRCHG, const int& NNZ,
                 int& MAXITER, const int* IU, const int* IDNGTV, const int& IAMGPW,
                 const int& NSYSW, const int& IDFSTR, const int& IDFP2W, const int& IDFCLS,
                 const int& ISETP1, const int& ISETP3, const int& ISETP4, int& ICYCP1,
                 const int& ISETP2, const int& ITERINF, float& REVLOPW, int& IDERROR,
                 const int& ICNVCRT, const int* NODENO, const int& NTHRW, const int& NSYSPAR,
                 const int& NROWPAR1, const int& NROWPAR2, const int& NROWPAR3, const int& ISOLVER,
                 int* IOPT);

// Differs from ABICGSDBLBK just as the CG pair differs: ISOLVER follows NSYSW and IHIERBK follows
// IDFP2W, so the two argument lists cannot be exchanged.
void ABICGSSGLBK(double* A, int* JA, const int* IA, const int& N, double* X, double* RWRK,
                 double* B, double* WORK, double& TOLRRSD, double& TOLRCHG, const int& NNZ,
                 int& MAXITER, const int* IU, const int* IDNGTV, const int& IAMGPW,
                 const int& NSYSW, const int& ISOLVER, const int& IDFSTR, const int& IDFP2W,
                 const int& IHIERBK, const int& IDFCLS, const int& ISETP1, const int& ISETP3,
                 const int& ISETP4, int& ICYCP1, const int& ISETP2, const int& ITERINF,
                 float& REVLOPW, int& IDERROR, const int& ICNVCRT, const int* NODENO,
                 const int& NTHRW, const int& NSYSPAR, const int& NROWPAR1, const int& NROWPAR2,
                 const int& NROWPAR3, int* IOPT);

// Takes no right-hand side, solution, tolerances, iteration limit or work vectors, only the matrix
// and the AMG parameters. The status comes back in ITSTCOD, at the place where the solvers have
// IDERROR.
void DAMGSTDALONE(double* A, int* JA, const int* IA, const int* IU, const int& NP1, const int& NNZ,
                  const int& N, const int* IDNGTV, const int& IAMGPW, const int& IHALFMX,
                  const int& NSYSW, const int& IDFSTR, const int& IDFP2W, const int& IDFCLS,
                  const int& ISETP1, const int& ISETP3, const int& ISETP4, int& ICYCP1,
                  const int& ISETP2, const int& ITERINF, float& REVLOPW, int& ITSTCOD,
                  const int& ICNVCRT, const int* NODENO, const int& NTHRW, const int& NSYSPAR,
                  const int& NROWPAR1, const int& NROWPAR2, const int& NROWPAR3, const int& ISOLVER,
                  int* IOPT);

// Here IHIERBK after IDFP2W is the sole difference from DAMGSTDALONE; ISOLVER stays next to last,
// unlike in the single-precision solvers.
void SAMGSTDALONE(double* A, int* JA, const int* IA, const int* IU, const int& NP1, const int& NNZ,
                  const int& N, const int* IDNGTV, const int& IAMGPW, const int& IHALFMX,
                  const int& NSYSW, const int& IDFSTR, const int& IDFP2W, const int& IHIERBK,
                  const int& IDFCLS, const int& ISETP1, const int& ISETP3, const int& ISETP4,
                  int& ICYCP1, const int& ISETP2, const int& ITERINF, float& REVLOPW, int& ITSTCOD,
                  const int& ICNVCRT, const int* NODENO, const int& NTHRW, const int& NSYSPAR,
                  const int& NROWPAR1, const int& NROWPAR2, const int& NROWPAR3, const int& ISOLVER,
                  int* IOPT);

// The drivers the interfaces call: the routines above unless a test put doubles in.
struct AmgDrivers {
  // Each entry bears the name of its routine, so the amg:: qualification is needed: inside the
  // struct the bare name would mean the member itself. The types come from decltype, so a changed
  // signature above carries over to the table and makes a test double of the old signature fail to
  // compile. The default values refer to all eight routines, which must therefore be linked
  // wherever a table is built.
  decltype(&amg::CG_SSOR) CG_SSOR = &amg::CG_SSOR;
  decltype(&amg::ACG_DBLBK) ACG_DBLBK = &amg::ACG_DBLBK;
  decltype(&amg::ACG_SGLBK) ACG_SGLBK = &amg::ACG_SGLBK;
  decltype(&amg::BICGSSSR) BICGSSSR = &amg::BICGSSSR;
  decltype(&amg::ABICGSDBLBK) ABICGSDBLBK = &amg::ABICGSDBLBK;
  decltype(&amg::ABICGSSGLBK) ABICGSSGLBK = &amg::ABICGSSGLBK;
  decltype(&amg::DAMGSTDALONE) DAMGSTDALONE = &amg::DAMGSTDALONE;
  decltype(&amg::SAMGSTDALONE) SAMGSTDALONE = &amg::SAMGSTDALONE;
};
// One table for the whole process, built with the real routines at the first call. It is returned
// by reference, so a replaced entry is seen by every later caller, on other threads too; nothing
// here locks it, so replace entries while no solve is running.
AmgDrivers& amgDrivers();

// Tests: the drivers of the scope, the real ones again when it ends.
class DriverGuard {
 public:
  // Saves the table as it stands, so the guard must exist before an entry is replaced. With nested
  // guards the inner one brings back the doubles of the outer one, not the real drivers.
  DriverGuard() : saved_(amgDrivers()) {}
  // The whole table is written back, so a test need not undo single entries, and changes made
  // meanwhile by other means are lost as well.
  ~DriverGuard() { amgDrivers() = saved_; }
  // A copy would restore the table a second time at its own end, possibly over entries replaced
  // since.
  DriverGuard(const DriverGuard&) = delete;
  DriverGuard& operator=(const DriverGuard&) = delete;
  // Gives the live table, not the saved copy: an assignment such as guard.drivers().CG_SSOR = fake
  // takes effect at once and lasts until the guard ends.
  AmgDrivers& drivers() { return amgDrivers(); }

 private:
  AmgDrivers saved_;
};

}  // namespace amg
