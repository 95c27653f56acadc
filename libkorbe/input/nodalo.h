// Nodal records of the load input: concentrated masses, dampers, initial velocities and
// accelerations, and concentrated nodal loads.
#pragma once

// Reads COUNT nodal records of KIND (1 masses, 2 dampers, 3 initial velocities, 4 initial
// accelerations, 5 concentrated loads) from unit IIN and adds each node's values into TARGET
// (NEQ reals) at the equations ID(j, n) of its freedoms; values are in the node's own axes
// (its local axes set IDSET(n) when it has one). A record is min(NSF, 6) values, then node
// numbers in records of 15, ended by a 0; a node listed in several records keeps the last one
// and a number that is not a node of the model is ignored. The nodes are listed on IOUT in
// internal order.
//
// KIND 5 also adds the values into R2 (NEQ reals), except forces on translations whose
// support spring holds the prescribed-displacement marker, and adds the forces in global
// components to SUMS(1..3). NODMAP (NSN words) and VALUES (NSF x COUNT reals) are work areas.
// A record that cannot be read, or an end of file, stops the run through INPERR.
void NODALO(const int* NODEXT, const int* ID, const int* IDSET, const double* DIRCOS,
            const int* KLT, const double* SPRING, double* R2, double* TARGET, int* NODMAP,
            double* VALUES, double* SUMS, const int* IDOF, const int& NSN, const int& NSF,
            const int& NBS, const int& NLA, const int& IOUT, const int& IIN, const int& NEQ,
            const int& COUNT, const int& NSNMAX, const int& KIND);

// True for a support stiffness that marks a prescribed displacement (strictly between 4.95e48
// and 5.05e48).
constexpr bool prescribedMarker(double stiffness) {
  return stiffness > 4.95e48 && stiffness < 5.05e48;
}
