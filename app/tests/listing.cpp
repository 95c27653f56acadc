/*
 * Picks values out of engine text by fixed headings and column positions; each function takes the
 * whole text and keeps no state between calls.
 */
#include "listing.h"

#include <array>
#include <map>
#include <sstream>

int engineNodeCount(const std::string& engineInput) {
  std::istringstream in(engineInput);
  std::string line;
  for (int i = 0; i < 3; ++i) std::getline(in, line);
  // The value fills columns 21 to 30 of the third line; a shorter line gives -1.
  return line.size() >= 30 ? std::stoi(line.substr(20, 10)) : -1;
}

std::string withoutTimes(const std::string& listing) {
  std::string kept = listing.substr(0, listing.find("* SOLUTION TIMES *"));
  for (size_t at = kept.find(" Date:"); at != std::string::npos; at = kept.find(" Date:", at)) {
    const size_t end = kept.find('\n', at);
    // The newline stays, so the line count does not change.
    kept.erase(at, end == std::string::npos ? std::string::npos : end - at);
  }
  return kept;
}

int countOf(const std::string& text, const std::string& part) {
  int n = 0;
  // Stepping by one character counts overlaps too: "aa" stands twice in "aaa".
  for (size_t p = text.find(part); p != std::string::npos; p = text.find(part, p + 1)) ++n;
  return n;
}

std::map<int, std::array<double, 3>> jointDisplacements(const std::string& listing) {
  std::map<int, std::array<double, 3>> out;
  const size_t table = listing.rfind("* JOINT DISPLACEMENTS *");
  if (table == std::string::npos) return out;
  std::istringstream in(listing.substr(table));
  std::string line;
  bool rows = false;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    int label = 0;
    std::array<double, 3> u{};
    // Headings and blank lines fail this test and are skipped until the first row is read.
    if (line.size() > 10 && (fields >> label >> u[0] >> u[1] >> u[2])) {
      out[label] = u;
      rows = true;
    } else if (rows) {
      break;  // the first line after the rows
    }
  }
  return out;
}
