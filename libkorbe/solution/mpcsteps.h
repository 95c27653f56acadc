// The constraint steps of the solution phase for models with multipoint constraint equations
// (MPC >= 1): MPCSKY, MPCSPA, MPCRHS and MPCSLV over the constraint workspace of MPCPTR.
#pragma once

#include <cstdint>
#include <vector>

// The lengths of the two constraint zones (SM and SS) of a large solid model, whose values the
// solution phase keeps outside A.
void mpcZoneLengths(int& LSMZ, int& LSSZ);
// The assembled matrix condensed onto the master equations: the skyline blocks of the
// stiffness file (NSOLVE 0) or the sparse matrix AK with its zones SMZ and SSZ.
void mpcCondenseMatrix(const int& NSOLVE, double* AK, double* SMZ, double* SSZ, int32_t* IA,
                       double* A);
// The mass or the geometric stiffness on the stiffness file (records 2 NBLOCK + b; AA holds a
// single block) condensed like the stiffness, from the zone values its assembly left, times
// SCALE (-1 for the geometric stiffness, whose blocks are stored negated).
void mpcCondenseSecondMatrix(double* AA, const double& SCALE, int32_t* IA);
// The zone values in A (SM, then SS), and back: the stiffness's across the assembly of a
// second matrix, which fills the same zones.
std::vector<double> mpcZoneCopy(int32_t* IA);
void mpcZoneRestore(const std::vector<double>& zones, int32_t* IA);
// The slave values of a mode shape V (NMEQ + NSEQ values) from its masters, without the
// constraint constants.
void mpcSlaveModes(double* V, int32_t* IA);
// A lumped mass AM of NEQ values (the retained equations, then slave equation s at NMEQ + s)
// condensed onto the retained equations: the mass of each slave freedom goes to the retained
// masters of its equation, to each its coefficient times the sum of those coefficients (the
// row sums of T^T M T), so that the matrix stays diagonal and keeps its total; the slave
// entries are cleared.
void mpcCondenseLumped(double* AM, int32_t* IA);
// A right-hand side V condensed for the constraint equations (zone values SMZ and SSZ).
void mpcCondenseRhs(double* V, double* SMZ, double* SSZ, int32_t* IA, double* A);
// The zone values in use: SMZ and SSZ where given (a large solid model keeps them outside A),
// the slices of A otherwise.
void mpcZoneValues(double*& SMZ, double*& SSZ, int32_t* IA);
// The slave values of a solution V from its masters and the constraint constants.
void mpcRecoverSlaves(double* V, int32_t* IA, double* A);
// Version-4 input: the constraint constants of load case KSTEP (case 1 saves and clears them
// and the projection flag, case 2 restores both, case 3 clears them); versions 5 and 6: case 1
// saves them, cases 3 and 4 clear them.
void mpcLoadCaseConstants(const int& KSTEP, const int& IFVERS, int32_t* IA, double* A);
