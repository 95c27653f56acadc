// NSOLVE 3: one assembled system of the engine solved by the multigrid library (built with the
// multigrid-library interface; until then solamgstandin.cpp stops the run). The arguments are
// those of SOLEXT (equations/solext.h).
#pragma once

void SOLAMG(const int& NSOLVE, const int& MODEX, const int& ITOPT, const int& KMODEL,
            const int& NLC, const int& N, const int& NNZ, int* IA, int* JA, double* AK, double* B,
            double* X, int& NTHRD);
