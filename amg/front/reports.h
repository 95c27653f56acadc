// End-of-solve reports of the accelerators and the final report of a successful solve.
#pragma once

namespace amg {

// The reports of the four accelerator kinds, driven by the code (IDERROR) and the print level:
// 1001 iteration limit, 1002 true and recursive residuals apart (both printed), 1003 breakdown;
// the AMG reports also 604 and -1001, and with ITERINF 1 the recommended REVLOPT range
// (REVLOPW and REVLOPW * 1.1). Nothing is printed for ITERINF -99.
void CGERRPR(const int& IDERROR, const int& ITERINF, const double& RESTRUE, const double& RESQUASI);
void ACGERRPR(const int& IDERROR, const int& ITERINF, const double& RESTRUE, const double& RESQUASI,
              const float& REVLOPW);
void BICGERRPR(const int& IDERROR, const int& ITERINF, const double& RESTRUE,
               const double& RESQUASI);
void ABICGERRPR(const int& IDERROR, const int& ITERINF, const double& RESTRUE,
                const double& RESQUASI, const float& REVLOPW);

// The final report (nothing for ITERINF -99): processor and wall-clock seconds, the relative
// residual reached, with ICNVCRT 1 the last largest relative change, and the sweeps done.
void PRTTIME(const int& ITERINF, const int& ICNVCRT, const int& MAXITER, const float& CPUSEC,
             const float& WALLSEC, const double& TOLRRSD, const double& TOLRCHG);

}  // namespace amg
