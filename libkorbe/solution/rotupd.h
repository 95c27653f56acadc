// Nodal rotation updates of a large-rotation analysis (KINIT > 1 on models with rotational
// freedoms): the composition of the rotation corrections of an equilibrium iteration, and the
// additive rotations of the rotational springs.
//
// ID (NSF, NSN) holds the equation numbers: e > 0 a free equation, -s the constraint (slave)
// equation s, which lies at NEQS + s of the vectors (NEQS the condensed size of MPCPTR when
// constraints exist, else NEQ); 0 no equation. Rows 4 to 6 of ID are the rotations; with
// NSF < 6 there are none and both routines do nothing.
#pragma once

// DISPI := the composed rotation less DISP at every rotational freedom: with the previous total
// a = DISP + DISPI - DISLI and the correction b = DISLI (DISPI already holds DISPI + DISLI),
// DISP + DISPI becomes the rotation vector of a followed by b instead of the sum a + b.
void ROTUPD(const int* ID, const double* DISP, double* DISPI, const double* DISLI,
            const int& NEQ, const int& NSN, const int& NSF);

// ROTS(k - 3, m) += DISLI(e) for the m-th node with a support set (KLT > 0) and its rotational
// freedoms k = 4..6 with an equation e and a spring SPRING(k, KLT) > 0. NROT is the number of
// supported nodes (the columns of ROTS); sets beyond NBS and nodes beyond NROT take no part.
void ROTACC(const int* ID, const int* KLT, const double* SPRING, double* ROTS,
            const double* DISLI, const int& NEQ, const int& NSN, const int& NROT,
            const int& NBS, const int& NSF);
