// The section banners of the element listings on the engine output listing: the boxed
// heading with the group number and the 20-character module name.
#pragma once

#include <string_view>

// "GAUSS POINT STRESSES" of the solid groups (3-D and 2-D).
void gaussPointBanner(std::string_view MODNAM, int IGRP, int IOUT);
// "LOCAL STRESS RESULTANTS" of the truss and bar groups.
void resultantsBanner(std::string_view MODNAM, int IGRP, int IOUT);
