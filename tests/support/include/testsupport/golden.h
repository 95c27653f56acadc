// The switch that regenerates golden files.
#pragma once

namespace testsupport {

// True when the environment has TETSOLVE_UPDATE_GOLDEN=1: a test that compares its output
// with a committed file then writes the file from the output instead (to be checked by hand
// before it is committed), e.g.
//   TETSOLVE_UPDATE_GOLDEN=1 ctest --test-dir build-test -R Golden
bool regenerateGolden();

}  // namespace testsupport
