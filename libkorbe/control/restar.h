// The restart menu of a restart run.
#pragma once

// Shows the nonlinear control parameters of the loaded restart state on the screen, lets the
// user change them and, on X, turns the choices into the state the solution continues from
// (saving it and realigning the listings).
void RESTAR();
