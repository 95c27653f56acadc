#include "listing.h"

#include <sstream>

int engineNodeCount(const std::string& engineInput) {
  std::istringstream in(engineInput);
  std::string line;
  for (int i = 0; i < 3; ++i) std::getline(in, line);
  return line.size() >= 30 ? std::stoi(line.substr(20, 10)) : -1;
}
