// The dynamic time-integration updates of a Newmark or Wilson-theta step. A0 .. A10 are the
// constants of TINTEG; the stiffness and mass blocks lie on the stiffness file.
#pragma once

#include <vector>

// The effective stiffness K + A0 M + A1 C, block by block (DAMPER: the nodal dampers).
void DYNUP1(const int* MAXA, const int* NCOL, int* INDEX, const double* DAMPER, double* AA,
            double* BB, const int& IOUT, const int& IUKF, const int& NEQ, const int& IDUM1,
            const int& IDUM2, const int& NBLOCK, const int& ISTOR, const int& IMASS,
            const int& IDAMPN, const int& IDAMP, const double& ADAMP, const double& BDAMP,
            const double& A0, const double& A1, const int& NWPR, const int& LIND);

// The inertia and damping forces of the current iterate (incremental form) added to the
// out-of-balance load DISLI (RE scratch); KREAD true reads K and M from the file.
void DYNEFF(const int* MAXA, const int* NCOL, int* INDEX, double* AA, double* BB, double* RE,
            const double* DISPI, double* DISLI, const double* VEL, const double* ACC,
            const int& IOUT, const int& IUKF, const int& NEQ, const int& IDUM1, const int& IDUM2,
            const int& NBLOCK, const int& NWK, const int& NWM, const int& ISTOR,
            const int& IDAMP, const double& ADAMP, const double& BDAMP, const double& A0,
            const double& A1, const double& A2, const double& A3, const double& A4,
            const double& A5, const int& NWPR, const int& LIND, const int& KREAD);

// Velocities and accelerations at the end of the step from its displacement increment.
void DYNUP2(const int* IPD, double* DISPI, double* DISP, double* VEL, double* ACC,
            const int& NEQ, const int& IDYN, const double& DTPREV, const double& A6,
            const double& A7, const double& A8, const double& A9, const double& A10,
            const int& KINIT);

// The effective load in DISLI from the mass and damping terms of the last state (RE scratch).
// KUTERM 0 includes the displacement terms; KREAD true reads K and M from the file.
void DYNUP3(const int* MAXA, const int* NCOL, int* INDEX, double* RE, double* DISLI,
            const double* DISP, const double* VEL, const double* ACC, double* AA, double* BB,
            const int& IOUT, const int& IUKF, const int& NEQ, const int& IDUM1,
            const int& IDUM2, const int& NBLOCK, const int& NWK, const int& NWM,
            const int& ISTOR, const int& IDAMP, const double& ADAMP, const double& BDAMP,
            const double& A0, const double& A1, const double& A2, const double& A3,
            const double& A4, const double& A5, const int& KUTERM, const int& NWPR,
            const int& LIND, const int& KREAD);

// The effective stiffness, the effective load of the step start and the forces of an iterate
// (DYNUP1, DYNUP3, DYNEFF) on the sparse storage of the iterative solvers (NSOLVE 1 and
// above): the stiffness AK and the mass AM in the structure IA, JA (upper triangle by rows,
// diagonal first) of the N equations of the solved system, the mass as its coefficients
// (IMASS 3) or as N diagonal values (a lumped mass); the vectors have NEQ entries. The
// products are taken with AK as it stands.
void DYNSP1(const int* IA, const double* DAMPER, double* AK, const double* AM, const int& N,
            const int& IMASS, const int& IDAMPN, const int& IDAMP, const double& ADAMP,
            const double& BDAMP, const double& A0, const double& A1);
void DYNSP3(const int* IA, const int* JA, const double* AK, const double* AM, double* RE,
            double* DISLI, const double* DISP, const double* VEL, const double* ACC,
            const int& NEQ, const int& N, const int& IDAMP, const double& ADAMP,
            const double& BDAMP, const double& A0, const double& A1, const double& A2,
            const double& A3, const double& A4, const double& A5, const int& KUTERM,
            const int& NWPR);
void DYNSPF(const int* IA, const int* JA, const double* AK, const double* AM, double* RE,
            const double* DISPI, double* DISLI, const double* VEL, const double* ACC,
            const int& NEQ, const int& N, const int& IDAMP, const double& ADAMP,
            const double& BDAMP, const double& A0, const double& A1, const double& A2,
            const double& A3, const double& A4, const double& A5, const int& NWPR);

// The mass matrix of a solution phase with the sparse solvers, held outside A from its mass
// pass to its end: the coefficients in the sparse structure (IMASS 3) or one value per
// equation (a lumped mass), condensed like the stiffness when there are constraint equations.
std::vector<double>& sparseMass();
