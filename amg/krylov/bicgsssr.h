// The Jacobi/SSOR BiCGStab (BICGSSSR, declared with the other drivers in krylov/drivers.h): its
// seam for tests is the shared iteration's probe.
#pragma once

#include "krylov/bicgloop.h"
