// What the program tests read from the engine input file.
#pragma once

#include <string>

// The node count of card A (its third value) of an engine input file.
int engineNodeCount(const std::string& engineInput);
