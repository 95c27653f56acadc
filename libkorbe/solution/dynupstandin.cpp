// STAND-IN for the dynamic time-integration updates until they are built: a Newmark or
// Wilson-theta run stops here, naming what is missing. Replace this file with the updates.
#include "solution/dynup.h"
#include "solution/notbuilt.h"

// Answers four of the entry points of dynup.h by handing notBuilt the routine's name and a phrase
// for its task; no argument is read and no array is written here. The parameters stay unnamed
// because the bodies use none, so only their types and order tie a definition to its declaration.
// A type changed here alone would compile as a separate overload and leave callers with an
// unresolved symbol at link time.
void DYNUP1(const int*, const int*, int*, const double*, double*, double*, const int&,
            const int&, const int&, const int&, const int&, const int&, const int&, const int&,
            const int&, const int&, const double&, const double&, const double&, const double&,
            const int&, const int&) {
  notBuilt("DYNUP1", "THE EFFECTIVE STIFFNESS OF A DYNAMIC STEP");
}

void DYNUP2(const int*, double*, double*, double*, double*, const int&, const int&,
            const double&, const double&, const double&, const double&, const double&,
            const double&, const int&) {
  notBuilt("DYNUP2", "THE VELOCITY AND ACCELERATION UPDATE OF A DYNAMIC STEP");
}

// RE and DISLI come before the three read-only state vectors here, and AA and BB after them.
void DYNUP3(const int*, const int*, int*, double*, double*, const double*, const double*,
            const double*, double*, double*, const int&, const int&, const int&, const int&,
            const int&, const int&, const int&, const int&, const int&, const int&,
            const double&, const double&, const double&, const double&, const double&,
            const double&, const double&, const double&, const int&, const int&, const int&,
            const int&) {
  notBuilt("DYNUP3", "THE EFFECTIVE LOAD OF A DYNAMIC STEP");
}

// Unlike DYNUP3, the order is AA, BB, RE, and three integers close the list instead of four, as
// there is no KUTERM.
void DYNEFF(const int*, const int*, int*, double*, double*, double*, const double*, double*,
            const double*, const double*, const int&, const int&, const int&, const int&,
            const int&, const int&, const int&, const int&, const int&, const int&,
            const double&, const double&, const double&, const double&, const double&,
            const double&, const double&, const double&, const int&, const int&, const int&) {
  notBuilt("DYNEFF", "THE INERTIA AND DAMPING FORCES OF A DYNAMIC ITERATION");
}
