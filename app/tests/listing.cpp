#include "listing.h"

#include <sstream>
#include <vector>

#include "wplistingfixture.h"

std::array<double, 3> listedDisplacement(int n) { return {0.01 * n, -0.02 * n, 0.005 * n}; }

std::string linearListing(int nsn, int elements, int rows) {
  std::vector<int> labels;
  std::vector<wplisting::Row> values;
  for (int n = 1; n <= (rows < 0 ? nsn : rows); ++n) {
    const std::array<double, 3> d = listedDisplacement(n);
    labels.push_back(n);
    values.push_back({d[0], d[1], d[2], 0.0, 0.0, 0.0});
  }
  wplisting::Listing l;
  l.structure(nsn, elements, 1, nsn).group(1, "CURVED 3-D SOLID", elements);
  l.linearTitle().loadCase("LOADS").step(1, 1.0).joints(labels, values).end();
  return l.text();
}

int engineNodeCount(const std::string& engineInput) {
  std::istringstream in(engineInput);
  std::string line;
  for (int i = 0; i < 3; ++i) std::getline(in, line);
  return line.size() >= 30 ? std::stoi(line.substr(20, 10)) : -1;
}
