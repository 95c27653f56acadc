// The section banners of the element listings on the engine output listing (the boxed heading
// with the group number and the 20-character module name), and the state letter of their
// Gauss points.
#pragma once

#include <string_view>

// "GAUSS POINT STRESSES" of the solid groups (3-D and 2-D).
void gaussPointBanner(std::string_view MODNAM, int IGRP, int IOUT);
// "LOCAL STRESS RESULTANTS" of the truss and bar groups.
void resultantsBanner(std::string_view MODNAM, int IGRP, int IOUT);

// The letter of a Gauss-point record's state word (an integer in its first four bytes) before
// "LASTIC": P for plastic (2); a point that never yielded, also one whose state no update has
// written yet, is elastic.
const char* stateLetter(const double& word);
