// The engine's stop exception; the program entry catches it (korbe/engstop.h).
#pragma once

#include "korbe/engstop.h"
