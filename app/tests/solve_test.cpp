// The engine alone on program-written boxes with the Jacobi conjugate-gradient solver: its
// listing read back by the post-processing's own listing reader and compared with a dense solve
// of the same engine input in the test; the job progress of the summary file and the end record
// of the listing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "prepost/wpglobals.h"
#include "prepost/wplisting.h"
#include "program.h"
#include "tetref.h"
#include "wpkorbeinp_readback.h"

namespace {

std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);) out.push_back(l);
  return out;
}

std::string joined(const std::vector<std::string>& lines) {
  std::string t;
  for (const std::string& l : lines) t += l + "\n";
  return t;
}

// Field k (1-based) of width w of a fixed-column line replaced by the text v (right-aligned).
void setField(std::string& line, int k, int w, const std::string& v) {
  line.resize(std::max(line.size(), static_cast<size_t>(k * w)), ' ');
  line.replace(static_cast<size_t>((k - 1) * w), static_cast<size_t>(w),
               std::string(static_cast<size_t>(w) - v.size(), ' ') + v);
}

// Writes the study and the program's engine input (-step1) with NSOLVE 2 on card A; returns
// the engine input.
std::string engineInput(const TempDir& dir, const std::string& study, const char* order) {
  EXPECT_TRUE(generateStudy(dir, "part.udm", study));
  EXPECT_EQ(runProgram(dir, {"part.udm", "-output", "base", order, "-step1"}).status, 0);
  std::vector<std::string> input = lines(dir.read("base_k.inp"));
  EXPECT_GE(input.size(), 10u);
  if (input.size() < 10) return {};
  setField(input[2], 2, 10, "2");
  dir.write("base_k.inp", joined(input));
  return joined(input);
}

// The joint table of the listing through the post-processing's reader, in millimetres by
// node label.
std::map<int, tetref::Vec3> listedDisplacements(const TempDir& dir, int elementOrder) {
  wpGlobalsReset();
  wpGlobals.elementOrder = elementOrder;
  wpGlobals.analysisKind = 1;
  WpListingFile listing;
  const std::string path = dir.file("base_k.out");
  EXPECT_TRUE(wpListingOpen(listing, path.c_str()));
  int32_t nodes = 0, elements = 0, groups = 0, largest = 0;
  read_korbe_output_sizes(listing, &nodes, &elements, &groups, &largest);
  int32_t step = 0;
  std::vector<float> factors(kWpStepTable, 0.0f);
  read_load_step(listing, &step, factors.data());
  EXPECT_EQ(step, 1);
  EXPECT_FLOAT_EQ(factors[1], 100.0f);  // the load factor 1, times 100
  std::vector<int32_t> labels(static_cast<size_t>(nodes));
  std::vector<float> trans(3 * static_cast<size_t>(nodes)), rots(trans.size());
  int32_t rows = nodes;
  clear_node_vectors(nodes, labels.data(), trans.data(), rots.data());
  read_nodal_displacements(listing, largest, &rows, labels.data(), trans.data(), rots.data());
  wpListingClose(listing);
  std::map<int, tetref::Vec3> out;
  for (int32_t i = 0; i < rows; ++i)
    out[labels[i]] = {1000.0 * trans[3 * i], 1000.0 * trans[3 * i + 1], 1000.0 * trans[3 * i + 2]};
  return out;
}

// The dense reference of the engine input: nodes, elements with their group's material,
// freedoms held by the penalty springs of their support set, the nodal loads.
struct Reference {
  std::vector<int> labels;
  std::vector<tetref::Vec3> u;
};

Reference referenceSolve(const std::string& input) {
  const wpreadback::EngineView e = wpreadback::readBack(input);
  Reference r;
  tetref::Model m;
  std::map<long long, int> index;
  for (const auto& [label, x] : e.coords) {
    index[label] = static_cast<int>(m.xyz.size());
    r.labels.push_back(static_cast<int>(label));
    m.xyz.push_back(x);
    const long long set = e.nodeInts.at(label)[0];
    int fixed = 0;
    for (int d = 0; d < 3 && set > 0; ++d)
      if (e.springs.at(static_cast<size_t>(set - 1))[d] >= 1.0e49) fixed |= 1 << d;
    m.fixed.push_back(fixed);
  }
  EXPECT_EQ(static_cast<long long>(e.isoMaterials.size()), e.neg);  // one set per group
  for (const auto& el : e.elements) {
    std::vector<int> nodes;
    for (long long n : el.nodes) nodes.push_back(index.at(n));
    m.elems.push_back(nodes);
    const auto& mat = e.isoMaterials.at(static_cast<size_t>(el.group - 1));
    m.E.push_back(mat[0]);
    m.nu.push_back(mat[1]);
  }
  std::vector<tetref::Vec3> load(m.xyz.size(), {0.0, 0.0, 0.0});
  for (const auto& [label, f] : e.nodalLoads) load[index.at(label)] = f;
  r.u = tetref::solve(m, {load})[0];
  return r;
}

struct BoxCase {
  const char* name;
  const char* order;
  int elementOrder;
};

class EngineSolve : public testing::TestWithParam<BoxCase> {};

TEST_P(EngineSolve, ListingMatchesADenseSolve) {
  const BoxCase& c = GetParam();
  TempDir dir;
  const std::string input =
      engineInput(dir, "--cells 3 2 2 --clamp xmin --force xmax 0 -5 2", c.order);
  ASSERT_FALSE(input.empty());
  ProgramRun run = runProgram(dir, {"part.udm", "-korbe", "base_k.inp"});
  ASSERT_EQ(run.status, 0) << run.out;
  const auto listed = listedDisplacements(dir, c.elementOrder);
  const Reference ref = referenceSolve(input);
  ASSERT_EQ(listed.size(), ref.labels.size());
  double big = 0.0, err = 0.0;
  for (size_t i = 0; i < ref.labels.size(); ++i) {
    const auto it = listed.find(ref.labels[i]);
    ASSERT_NE(it, listed.end()) << ref.labels[i];
    for (int d = 0; d < 3; ++d) {
      big = std::max(big, std::fabs(ref.u[i][d]));
      err = std::max(err, std::fabs(it->second[d] - ref.u[i][d]));
    }
  }
  ASSERT_GT(big, 0.0);
  EXPECT_LT(err / big, 1e-6) << "largest displacement " << big;

  // The job progress with its heading and one row; the solution phase ends with its end
  // record after the joint table (the run summary follows it).
  const std::string jsu = dir.read("base_k.jsu");
  EXPECT_NE(jsu.find("* JOB PROGRESS *"), std::string::npos);
  EXPECT_NE(jsu.find(" DS  \n"), std::string::npos);
  const std::string out = dir.read("base_k.out");
  const size_t table = out.find("JOINT     X-DISP"), end = out.find("\n@\n");
  ASSERT_NE(end, std::string::npos);
  EXPECT_GT(end, table);
  EXPECT_LT(end, out.find("* SOLUTION TIMES *"));
}

const BoxCase kBoxes[] = {{"FourNode", "-tet4", 1}, {"TenNode", "-tet10", 2}};
INSTANTIATE_TEST_SUITE_P(Boxes, EngineSolve, testing::ValuesIn(kBoxes),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
