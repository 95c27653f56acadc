// The head of the engine input file: the version line and title, the control records of the
// structure, the stiffness matrix, the nonlinear solution, the imperfection scale factors,
// the eigenvalue and the dynamic analysis, the thread set-up and the time-integration
// constants, and the control echo that opens the output listing.
#pragma once

// Reads line 1 and, when it names the engine, the version from it and the title from line 2
// (otherwise version 6 with line 1 as the title). Sets IFVERS, TITLE and LINECT; an invalid
// version stops the run with error 40.
void KOVERS(const int& IINP, int& IFVERS);

// Reads and checks every control record (version line included), sets the control blocks,
// the thread count and the integration constants, and writes the control echo to the output
// listing IOUT (the structure block also to the summary file). Input that the engine cannot
// use stops the run.
void CONTRO(const int& IOUT, const int& IINP, int& IFVERS, int& NELTOT);

// Sets the thread count NTHRDS (and NPROCS) from the thread mode IRUNTH of the input.
void THRSET();

// Checks the time-integration parameters of scheme IDYN and returns its constants C1, C2, C3
// (and THETA for the Wilson-theta scheme).
void DYNCTL(const int& IDYN, double& DELTA, double& ALPHA, double& THETA, double& C1, double& C2,
            double& C3);
