// The subspace-iteration eigenvalue analysis (built with the eigenvalue analysis; until then
// sspacestandin.cpp stops the run).
#pragma once

#include <cstdint>

// The lowest NROOT eigenvalues and vectors of the assembled stiffness against the mass or
// geometric matrix of the stiffness file, with their listings, summary lines and the records 9
// and 6i + 10 of the post-processing file. Arguments in the order of the analysis: the
// post-processing index, the nodes and the skyline addressing (MAXA, NCOL, NCOP, INDEX), the
// local axes, a nodal buffer (NSN x NSF), the matrix slices DD, AA, BB, the eigen slices RE
// (NEQ x NC), TT, W, AR, BR, VEC, EIGV, DPREV, RTOLV, NEIL, NEIV, the model sizes and units,
// the skyline sizes, the eigen controls, the CPU-seconds accumulator TEIG, the pass, the step's
// load factor RHO0 and increment DRHO, KFILST, KINIT, KAUXOU and the auxiliary unit, NSNMAX.
void SSPACE(int* INDPP, const int* NODEXT, const int* ID, const int* MAXA, const int* NCOL,
            const int* NCOP, int* INDEX, const int* IDSET, const double* DIRCOS, double* BUF,
            double* DD, double* AA, double* BB, double* RE, double* TT, double* W, double* AR,
            double* BR, double* VEC, double* EIGV, double* DPREV, double* RTOLV, int* NEIL,
            int* NEIV, const int& NSN, const int& NLA, const int& NSF, const int* IDOF,
            const int& IDUM1, const int& IUSCR, const int& IOUT, const int& IUKF,
            const int& IUPO, const int& KEIGPR, const int& LD, const int& NEQ1,
            const int& NBLOCK, const int& NWK, const int& NWM, const int& ISTOR, double& STOL,
            const int& KPOSD, const int& NSEIG, const int& NROOT, const int& NC,
            const int& NEQNC, const int& NNC, const int& NITEM, const int& IFSS,
            const double& SHIFT0, const double& EPS, const int& IEIG, const int& INEIG,
            double& TEIG, const int& KPASS, const int& NWPR, const double& RHO0,
            const double& DRHO, int* KFILST, const int& KINIT, const int& IDUM2,
            const int& IDUM3, const int& KAUXOU, const int& IUAUX, const int& NSNMAX);
