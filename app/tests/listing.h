// What the program tests read from the engine input file and the engine listing.
#pragma once

#include <array>
#include <map>
#include <string>

// The node count of card A (its third value) of an engine input file.
int engineNodeCount(const std::string& engineInput);

// The listing up to its table of processor times, without the heading lines that give the date
// and the clock time of the run (two runs may fall in different minutes).
std::string withoutTimes(const std::string& listing);

// How often `part` stands in `text`.
int countOf(const std::string& text, const std::string& part);

// The translations (mm) of every node of the last joint-displacement table of an engine
// listing, corner and mid-side nodes alike, by label; empty when it has none.
std::map<int, std::array<double, 3>> jointDisplacements(const std::string& listing);
