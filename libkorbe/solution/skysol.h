// The skyline factorisation and solution of NSOLVE 0 (built with the skyline solver; until
// then skysolstandin.cpp stops the run). The blocks lie on the stiffness file: assembled block
// j at IOFFA + j, factor block j at IOFFF + j.
#pragma once

// LDL' factorisation of the assembled blocks, block by block, with the pivot test by STOL and
// KPOSD; DETK, its reference logarithm DETLOG (set at KSTEP 1) and NEGPV describe the factor.
// IWRITE true writes every factor block back; KFILST(2) is set.
void SKYFAC(const int* NODEXT, const int* ID, const int* MAXA, const int* NCOL, const int* NCOP,
            int* INDEX, double* DD, double* AA, double* BB, const int& NSN, const int& NSF,
            const int& IOFFA, const int& IOFFF, const int& NEQ, const int& NEQ1,
            const int& NBLOCK, const int& ISTOR, double& STOL, int& NFACT, const int& KPOSD,
            double& DETK, double& DETLOG, int& NEGPV, const int& KSTEP, const int& IOUT,
            const int& IUKF, double& TFAC, const int& KPASS, const int& NWPR, const int& LIND,
            int* KFILST, const int& IWRITE);

// Reduction and back-substitution of NV right-hand sides R (LD values each) into V through the
// factor blocks; KCOPY 0 copies R into V first. NREDS counts the reductions.
void SKYSOL(const int* MAXA, const int* NCOL, int* INDEX, const double* DD, double* AA,
            const double* R, double* V, const int& KCOPY, const int& IOUT, const int& IUKF,
            const int& IOFFF, int& NREDS, const int& KPASS, const int& NWPR, double& TSOL,
            const int& NEQ1, const int& NBLOCK, const int& LD, const int& NV,
            const int& NCOPY, const int& ISTOR, const int& LIND, int* KFILST);
