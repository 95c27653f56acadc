#include "listing.h"

#include <sstream>

int engineNodeCount(const std::string& engineInput) {
  std::istringstream in(engineInput);
  std::string line;
  for (int i = 0; i < 3; ++i) std::getline(in, line);
  return line.size() >= 30 ? std::stoi(line.substr(20, 10)) : -1;
}

std::string withoutTimes(const std::string& listing) {
  std::string kept = listing.substr(0, listing.find("* SOLUTION TIMES *"));
  for (size_t at = kept.find(" Date:"); at != std::string::npos; at = kept.find(" Date:", at)) {
    const size_t end = kept.find('\n', at);
    kept.erase(at, end == std::string::npos ? std::string::npos : end - at);
  }
  return kept;
}

int countOf(const std::string& text, const std::string& part) {
  int n = 0;
  for (size_t p = text.find(part); p != std::string::npos; p = text.find(part, p + 1)) ++n;
  return n;
}
