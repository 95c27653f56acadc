// The element pass: every element group once, for the pass that KPSTAT names.
//
// Before calling SOLHLP the solution driver sets KPSTAT (KPASS, NOMAT1, NOMAT3), the shared
// words MODEX, NSOLVE, MPC, KMODEL, KLGDEF (IBUCKL), NLA, IDOF (MODSIZ), IEIG, IMASSN, NLC,
// NTCP and the slice starts of POINTR. Besides its arguments the pass reads through POINTR:
// IDSET (LDS), DIRCOS (LDC), INDE (LEB), the element-matrix index (LKE), the stiffness-file
// index (LIN), the sparse structure (LIA, LIAC), R (LLV), DISLI (LDL), and the two unlabelled
// vectors of the load-vector phase: REXT (LWK1) and FINT (LWK2).
#pragma once

#include <cstdint>

// Clears the stress words of the Gauss-point working array WA (NWA words per element, NWG per
// point, at most NPT points) of the NELE elements of a group of type ITYPE, which a restart
// run recomputes: words 1 .. 1 + k of every point (k by type: 0, 0, 2, 2, 7, 3, 2, 7, 7, 5 for
// types 1 to 10), from word NWG - 8 on for type 5. Other types are left alone.
void WACLR(double* WA, const int& ITYPE, const int& NELE, const int& NWA, const int& NWG,
           const int& NPT);

// One element pass. Decides whether the pass forms matrices (clearing KFILST(3) when it does),
// clears the matrix storage AK and stores the springs on its diagonal (unless KFLAG(3) keeps
// the matrices on the element-matrix file), sets the pass's load factors (the table of the
// load-factor rules, RFAC(KSTEP) limited at RHOMAX) with the load update of RE, clears FINT,
// then reads, evaluates and writes back the element groups one after the other; finally
// writes the lumped mass of a mass pass and subtracts the spring forces from RE in an
// incremental analysis. SMZ and SSZ are the constraint-zone values of a large solid model
// (null: those of A); a forming pass clears them with the matrix.
void SOLHLP(const int* ID, const int* KLT, const double* SPRING, const int* LEST, double* RFAC,
            double* RE, double* DISPI, double* DISP, const double* DEFINI, const int* MAXA,
            const double* TCURVE, const double* ROTS, const int& ITOPT, const int& NSN,
            const int& NBS, const int& NSF, const int& NEG, const int& NEQ, const int& NBLOCK,
            const int& NWM, const int& ISTOR, const int& IMASS, const int& NSTEP,
            const int& ICONV, const int& KINIT, const int& KSTEP, const int& NWPR,
            const double& RHO, const double& RHOMAX, const double& DRHO, const int& INCIS,
            const int& NPRIN, const int& NSAVWA, int* KFILST, const int* KFLAG,
            const int& NEQ1, const int& NITE, const int& KFIRST, const int& IDYN,
            const double& TIME, const int& LEVOUT, const int& MTOT, int32_t* IA, double* A,
            const int& NTHRD, double* AK, double* SMZ, double* SSZ);

struct ElementLoopArgs;
struct GroupArrays;

// The element-loop arguments that describe the model and the current group (after
// readGroupBlock), located through POINTR, MODSIZ and GRPCTL: ID, IDSET, DIRCOS, the group
// words and arrays, RE, DISLI, DISPI, DISP, R, REXT (LWK1), FINT (LWK2), MAXA or the sparse
// structure, the element-matrix index, the whole matrix as the block in memory. The matrix
// values AA and the pass words are left to the caller.
void groupLoopArgs(ElementLoopArgs& L, const GroupArrays& ga, int32_t* IA, const int64_t& MAMAX,
                   const int& NEQ);

// The load factors of a pass (the load-factor table of the element pass).
struct PassFactors {
  double FACEPS = 0.0;  // initial-strain factor
  double FACPRV = 1.0;  // load factor of the reference state
  double FACCUR = 1.0;  // load factor of the current state
  double FACINC = 0.0;  // step increment
  int KDIFF = 0;        // 1 linear group in a buckling pass, 3 difference pass
  bool REXTFROMR = false;  // REXT := R
  bool LOADUPDATE = false; // RE += rho REXT (static) or FACCUR from the load-time curves
};
// Factors of pass KPASS. RFAC(1) becomes 1.0 in a linear load-controlled step pass without
// incremental initial strains; RFAC(KSTEP) (and RFAC(KSTEP + 1)) change when rho + RFAC(KSTEP)
// would pass RHOMAX in an incremental step pass under load control.
PassFactors passFactors(int MODEX, int NSTEP, int ITOPT, int KPASS, int INCIS, int KINIT,
                        int KSTEP, int IDYN, int IEIG, double RHO, double RHOMAX, double DRHO,
                        double* RFAC);
