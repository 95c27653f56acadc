// Engine output listings for full runs of the program: placed where the engine writes its
// listing, they stand for the engine's results.
#pragma once

#include <array>
#include <string>

// The listed displacement of node n (mm): (0.01 n, -0.02 n, 0.005 n).
std::array<double, 3> listedDisplacement(int n);

// The listing of a linear static run whose joint table lists nodes 1 .. nsn, the first
// `rows` of them (all when rows is below 0).
std::string linearListing(int nsn, int elements, int rows = -1);

// The node count of card A (its third value) of an engine input file.
int engineNodeCount(const std::string& engineInput);
