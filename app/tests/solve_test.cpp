// The engine alone on program-written boxes: its listing read back (the joint tables through
// the post-processing's own listing reader) and compared with a dense solve of the same engine
// input in the test; the patch test of a cube on its symmetry planes; three load cases, the
// third the sum of the first two, by the Jacobi conjugate-gradient solver and by the skyline
// solver, which factorises once; the job progress of the summary file and the end record of
// the listing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "prepost/wpglobals.h"
#include "post/wplisting.h"
#include "program.h"
#include "tetref.h"
#include "wpkorbeinp_readback.h"

namespace {

// Idle threads of the engine wait without spinning: the machine running the tests is shared.
const std::map<std::string, std::string> kPassive{{"OMP_WAIT_POLICY", "passive"}};

using NodeLoads = std::map<int, tetref::Vec3>;  // by node label

std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);) out.push_back(l);
  return out;
}

template <class... V>
std::string fmt(const char* f, V... v) {
  char b[256];
  std::snprintf(b, sizeof b, f, v...);
  return b;
}

// The program's engine input with the edits of a test: fields of the control cards, support
// sets by fixed directions, node coordinates and load cases of nodal forces.
class Deck {
 public:
  explicit Deck(const std::string& text) : l_(lines(text)) {}

  std::string text() const {
    std::string t;
    for (const std::string& l : l_) t += l + "\n";
    return t;
  }
  int nsn() const { return field(2, 3, 10); }
  int label(int i) const { return field(kHead + i, 1, 10); }
  int neg() const { return field(3, 1, 10); }
  int nbs() const { return field(3, 2, 10); }
  int field(int line, int k, int w) const {
    return std::stoi(l_.at(static_cast<size_t>(line))
                         .substr(static_cast<size_t>((k - 1) * w), static_cast<size_t>(w)));
  }
  // Field k (1-based) of width w of line `line` (0-based).
  void setField(int line, int k, int w, int v) {
    std::string& s = l_.at(static_cast<size_t>(line));
    s.resize(std::max(s.size(), static_cast<size_t>(k * w)), ' ');
    s.replace(static_cast<size_t>((k - 1) * w), static_cast<size_t>(w), fmt("%*d", w, v));
  }
  void solver(int nsolve) { setField(2, 2, 10, nsolve); }
  // The Gauss-point stresses listed.
  void listStresses() { setField(5, 10, 5, 2); }

  // The coordinates of node i (0-based, in input order).
  void node(int i, const tetref::Vec3& x) {
    std::string& s = l_.at(static_cast<size_t>(kHead + i));
    s = s.substr(0, 10) + fmt("%20.11e%20.11e%20.11e", x[0], x[1], x[2]) + s.substr(70);
  }
  // Support sets 1 to 7 fixing the directions of their bits (1 x, 2 y, 4 z); node i gets the
  // set of mask[i] (0 none).
  void supports(const std::vector<int>& mask) {
    const auto from = l_.begin() + kHead + nsn();
    l_.erase(from, from + 2 * nbs());
    std::vector<std::string> sets;
    for (int m = 1; m <= 7; ++m) {
      std::string s;
      for (int d = 0; d < 3; ++d) s += fmt("%20.10e", m & (1 << d) ? 1.0e49 : 0.0);
      sets.push_back(s);
      sets.push_back(fmt("%20.10e%20.10e%20.10e%20.10e", 0.0, 0.0, 0.0, 0.0));
    }
    l_.insert(l_.begin() + kHead + nsn(), sets.begin(), sets.end());
    setField(3, 2, 10, 7);
    for (int i = 0; i < nsn(); ++i) {
      std::string& s = l_.at(static_cast<size_t>(kHead + i));
      s.replace(70, 5, fmt("%5d", mask[static_cast<size_t>(i)]));
    }
  }
  // The load cases in place of the program's: each a title and, in the first group, one
  // nodal-force record per loaded node; the factor 1 for every case.
  void loadCases(const std::vector<NodeLoads>& cases) {
    const int nc = static_cast<int>(cases.size());
    size_t first = static_cast<size_t>(kHead + nsn() + 2 * nbs());
    while (first < l_.size() && l_[first].rfind(l_[1], 0) != 0) ++first;
    size_t end = first;
    while (end < l_.size() && l_[end].find("====") == std::string::npos) ++end;
    while (end > first && l_[end - 1].find_first_not_of(' ') == std::string::npos) --end;
    ASSERT_LT(first, end) << "no load section";
    std::vector<std::string> section;
    for (int k = 0; k < nc; ++k) {
      section.push_back(fmt(" Test load case %d", k + 1));
      for (int g = 1; g <= neg(); ++g) {
        const NodeLoads none;
        const NodeLoads& loads = g == 1 ? cases[static_cast<size_t>(k)] : none;
        // The force count; the other counts blank (0), no second control record.
        section.push_back(fmt("%7d", static_cast<int>(loads.size())) + std::string(72, ' '));
        for (const auto& [label, f] : loads) {
          section.push_back(fmt("%20.12e%20.12e%20.12e", f[0], f[1], f[2]));
          section.push_back(fmt("%10d", label));
        }
      }
    }
    std::string factors;
    for (int k = 0; k < nc; ++k) {
      factors += fmt("%20.12e", 1.0);
      if (k % 4 == 3 || k == nc - 1) section.push_back(factors), factors.clear();
    }
    l_.erase(l_.begin() + static_cast<long>(first), l_.begin() + static_cast<long>(end));
    l_.insert(l_.begin() + static_cast<long>(first), section.begin(), section.end());
    setField(3, 4, 10, nc);
  }

 private:
  static constexpr int kHead = 10;  // the version, the title and the control cards
  std::vector<std::string> l_;
};

// Writes the study and the program's engine input (-step1); returns the engine input.
Deck programInput(const TempDir& dir, const std::string& study, const char* order) {
  EXPECT_TRUE(generateStudy(dir, "part.udm", study));
  EXPECT_EQ(runProgram(dir, {"part.udm", "-output", "base", order, "-step1"}, kPassive).status, 0);
  return Deck(dir.read("base_k.inp"));
}

// Runs the engine alone on the deck.
void runEngine(const TempDir& dir, const Deck& deck) {
  dir.write("base_k.inp", deck.text());
  const ProgramRun run = runProgram(dir, {"part.udm", "-korbe", "base_k.inp"}, kPassive);
  ASSERT_EQ(run.status, 0) << run.out << run.err;
}

// The model of the engine input for the reference: nodes (in input order, with their labels),
// elements with their group's material, freedoms held by the springs of their support set.
struct RefModel {
  tetref::Model m;
  std::vector<int> labels;
  std::map<int, int> index;  // label -> node
};

RefModel referenceModel(const Deck& deck) {
  const wpreadback::EngineView e = wpreadback::readBack(deck.text());
  RefModel r;
  for (const auto& [label, x] : e.coords) {
    r.index[static_cast<int>(label)] = static_cast<int>(r.m.xyz.size());
    r.labels.push_back(static_cast<int>(label));
    r.m.xyz.push_back(x);
    const long long set = e.nodeInts.at(label)[0];
    int fixed = 0;
    for (int d = 0; d < 3 && set > 0; ++d)
      if (e.springs.at(static_cast<size_t>(set - 1))[d] >= 1.0e49) fixed |= 1 << d;
    r.m.fixed.push_back(fixed);
  }
  EXPECT_EQ(static_cast<long long>(e.isoMaterials.size()), e.neg);  // one set per group
  for (const auto& el : e.elements) {
    std::vector<int> nodes;
    for (long long n : el.nodes) nodes.push_back(r.index.at(static_cast<int>(n)));
    r.m.elems.push_back(nodes);
    const auto& mat = e.isoMaterials.at(static_cast<size_t>(el.group - 1));
    r.m.E.push_back(mat[0]);
    r.m.nu.push_back(mat[1]);
  }
  return r;
}

NodeLoads byLabel(const RefModel& r, const std::vector<tetref::Vec3>& f) {
  NodeLoads out;
  for (size_t i = 0; i < f.size(); ++i)
    if (f[i][0] != 0.0 || f[i][1] != 0.0 || f[i][2] != 0.0) out[r.labels[i]] = f[i];
  return out;
}

// The dense solutions of the load cases, by node label.
std::vector<NodeLoads> referenceSolve(const RefModel& r, const std::vector<NodeLoads>& cases) {
  std::vector<std::vector<tetref::Vec3>> f;
  for (const NodeLoads& c : cases) {
    f.emplace_back(r.m.xyz.size(), tetref::Vec3{0.0, 0.0, 0.0});
    for (const auto& [label, v] : c) f.back()[static_cast<size_t>(r.index.at(label))] = v;
  }
  std::vector<NodeLoads> out;
  for (const auto& u : tetref::solve(r.m, f)) {
    NodeLoads c;
    for (size_t i = 0; i < u.size(); ++i) c[r.labels[i]] = u[i];
    out.push_back(c);
  }
  return out;
}

// The first `count` joint tables of the listing through the post-processing's reader, each
// after its load step (numbered 1 up, at the load factor 1): label -> three translations in
// millimetres, as listed.
std::vector<NodeLoads> listedTables(const TempDir& dir, int elementOrder, int count) {
  wpGlobalsReset();
  wpGlobals.elementOrder = elementOrder;
  wpGlobals.analysisKind = 1;
  WpListingFile listing;
  const std::string path = dir.file("base_k.out");
  EXPECT_TRUE(wpListingOpen(listing, path.c_str()));
  int32_t nodes = 0, elements = 0, groups = 0, largest = 0;
  read_korbe_output_sizes(listing, &nodes, &elements, &groups, &largest);
  std::vector<NodeLoads> out;
  for (int k = 1; k <= count; ++k) {
    int32_t step = 0;
    std::vector<float> factors(kWpStepTable, 0.0f);
    read_load_step(listing, &step, factors.data());
    EXPECT_EQ(step, k);
    EXPECT_FLOAT_EQ(factors[static_cast<size_t>(k)], 100.0f);  // the load factor 1, times 100
    NodeLoads t;
    if (wpListingFindJoints(listing)) {
      int32_t label = 0;
      double v[6];
      // The rows of all nodes (a page mark may follow the table).
      for (int32_t i = 0; i < nodes && wpListingJointRow(listing, &label, v); ++i)
        t[label] = {v[0], v[1], v[2]};
    }
    EXPECT_EQ(static_cast<int>(t.size()), nodes);
    out.push_back(t);
  }
  wpListingClose(listing);
  return out;
}

// The largest difference of two tables relative to the largest value of the second.
double relativeError(const NodeLoads& got, const NodeLoads& want) {
  double big = 0.0, err = 0.0;
  for (const auto& [label, w] : want) {
    const auto it = got.find(label);
    if (it == got.end()) return 1e300;
    for (int d = 0; d < 3; ++d) {
      big = std::max(big, std::fabs(w[d]));
      err = std::max(err, std::fabs(it->second[d] - w[d]));
    }
  }
  return big > 0.0 ? err / big : 1e300;
}

int count(const std::string& text, const std::string& what) {
  int n = 0;
  for (size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) ++n;
  return n;
}

// The job progress with its heading and a row per step; the solution phase's end record
// after the last joint table, before the run summary.
void expectProgressAndEnd(const TempDir& dir, int steps) {
  const std::string jsu = dir.read("base_k.jsu");
  EXPECT_EQ(count(jsu, "* JOB PROGRESS *"), 1);
  EXPECT_EQ(count(jsu, " DS  \n"), steps);
  const std::string out = dir.read("base_k.out");
  const size_t table = out.rfind("JOINT     X-DISP"), end = out.find("\n@\n");
  ASSERT_NE(end, std::string::npos);
  EXPECT_EQ(count(out, "\n@\n"), 1);
  EXPECT_GT(end, table);
  EXPECT_LT(end, out.find("* SOLUTION TIMES *"));
}

struct BoxCase {
  const char* name;
  const char* order;
  int elementOrder;
};
const BoxCase kBoxes[] = {{"FourNode", "-tet4", 1}, {"TenNode", "-tet10", 2}};

// ---- the program's load case ----

class EngineSolve : public testing::TestWithParam<BoxCase> {};

TEST_P(EngineSolve, ListingMatchesADenseSolve) {
  const BoxCase& c = GetParam();
  TempDir dir;
  Deck deck = programInput(dir, "--cells 3 2 2 --clamp xmin --force xmax 0 -5 2", c.order);
  deck.solver(2);
  ASSERT_NO_FATAL_FAILURE(runEngine(dir, deck));
  const RefModel r = referenceModel(deck);
  const wpreadback::EngineView e = wpreadback::readBack(deck.text());
  NodeLoads f;
  for (const auto& [label, v] : e.nodalLoads) f[static_cast<int>(label)] = v;
  ASSERT_FALSE(f.empty());
  const auto listed = listedTables(dir, c.elementOrder, 1);
  EXPECT_LT(relativeError(listed[0], referenceSolve(r, {f})[0]), 1e-6);
  expectProgressAndEnd(dir, 1);
}

INSTANTIATE_TEST_SUITE_P(Boxes, EngineSolve, testing::ValuesIn(kBoxes),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- the patch test ----

// The Gauss-point stresses of every stress table: element label -> points of six values.
std::map<int, std::vector<std::array<double, 6>>> listedStresses(const std::string& out) {
  std::map<int, std::vector<std::array<double, 6>>> s;
  const std::vector<std::string> l = lines(out);
  for (size_t i = 0; i < l.size(); ++i) {
    if (l[i].find("ELE. GPT.  SIGMA-X") == std::string::npos) continue;
    int element = 0;
    for (i += 4; i < l.size(); ++i) {
      int a = 0;
      std::array<double, 6> v{};
      const int got = std::sscanf(l[i].c_str(), "%d %lf %lf %lf %lf %lf %lf", &a, &v[0], &v[1],
                                  &v[2], &v[3], &v[4], &v[5]);
      if (got == 1) {
        element = a;
        s[element];
      } else if (got == 7 && element != 0) {
        s[element].push_back(v);
      } else {
        break;
      }
    }
  }
  return s;
}

// A cube on its three symmetry planes (interior corner nodes moved off the grid) under a
// uniform traction on x = max, given as its consistent nodal forces: the displacements are the
// linear field of uniaxial stress and every Gauss point holds the traction as its only stress.
class EnginePatchTest : public testing::TestWithParam<BoxCase> {};

TEST_P(EnginePatchTest, LinearFieldAndUniformStress) {
  const BoxCase& c = GetParam();
  TempDir dir;
  Deck deck = programInput(dir, "--cells 2 2 2 --clamp xmin --force xmax 1 0 0", c.order);
  deck.solver(2);
  deck.listStresses();
  RefModel r = referenceModel(deck);
  const int n = static_cast<int>(r.m.xyz.size());
  for (int i = 0; i < n; ++i) ASSERT_EQ(deck.label(i), r.labels[i]);  // nodes in label order
  double hi = 0.0;
  for (const auto& x : r.m.xyz) hi = std::max(hi, x[0]);
  ASSERT_GT(hi, 0.0);
  std::set<int> corners, boundary;
  for (const auto& e : r.m.elems) corners.insert(e.begin(), e.begin() + 4);
  std::vector<int> mask(static_cast<size_t>(n), 0);
  for (int i = 0; i < n; ++i)
    for (int d = 0; d < 3; ++d) {
      const double x = r.m.xyz[i][d];
      if (std::fabs(x) < 1e-9 * hi) mask[i] |= 1 << d;
      if (std::fabs(x) < 1e-9 * hi || std::fabs(x - hi) < 1e-9 * hi) boundary.insert(i);
    }
  for (int i : corners)
    if (!boundary.count(i))
      for (int d = 0; d < 3; ++d) r.m.xyz[i][d] += 0.06 * hi * std::sin(1.7 * i + 2.3 * d + 0.4);
  static constexpr int kEdge[6][2] = {{0, 1}, {1, 2}, {2, 0}, {0, 3}, {1, 3}, {2, 3}};
  for (const auto& e : r.m.elems)
    for (size_t k = 4; k < e.size(); ++k)
      for (int d = 0; d < 3; ++d)
        r.m.xyz[e[k]][d] = 0.5 * (r.m.xyz[e[kEdge[k - 4][0]]][d] + r.m.xyz[e[kEdge[k - 4][1]]][d]);
  for (int i = 0; i < n; ++i) deck.node(i, r.m.xyz[i]);
  deck.supports(mask);
  const double p = 3.5;
  deck.loadCases({byLabel(r, tetref::faceTraction(r.m, 0, hi, {p, 0.0, 0.0}))});
  ASSERT_NO_FATAL_FAILURE(runEngine(dir, deck));

  const double E = r.m.E[0], nu = r.m.nu[0];
  NodeLoads exact;
  for (int i = 0; i < n; ++i) {
    const auto& x = r.m.xyz[i];
    exact[r.labels[i]] = {p / E * x[0], -nu * p / E * x[1], -nu * p / E * x[2]};
  }
  EXPECT_LT(relativeError(listedTables(dir, c.elementOrder, 1)[0], exact), 1e-6);
  const auto stresses = listedStresses(dir.read("base_k.out"));
  EXPECT_EQ(stresses.size(), r.m.elems.size());
  for (const auto& [label, points] : stresses) {
    ASSERT_EQ(points.size(), 4u) << label;
    for (const auto& g : points) {
      EXPECT_NEAR(g[0], p, 1e-3) << label;  // E12.4 keeps four digits
      for (int k = 1; k < 6; ++k) EXPECT_NEAR(g[k], 0.0, 1e-3) << label;
    }
  }
  expectProgressAndEnd(dir, 1);
}

INSTANTIATE_TEST_SUITE_P(Boxes, EnginePatchTest, testing::ValuesIn(kBoxes),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- three load cases ----

// Tractions on two faces of a clamped box and their sum as three load cases: each case
// matches its own dense solve, the third is the sum of the first two, every case is listed at
// the load factor 1 with the stiffness of the first (strategy 0 from the second case on).
struct CasesRun {
  const char* name;
  int nsolve;
};

class EngineLoadCases : public testing::TestWithParam<CasesRun> {};

TEST_P(EngineLoadCases, EachMatchesItsSolveAndTheySuperpose) {
  TempDir dir;
  Deck deck = programInput(dir, "--cells 3 2 2 --clamp xmin --force xmax 0 -5 2", "-tet4");
  deck.solver(GetParam().nsolve);
  const RefModel r = referenceModel(deck);
  double hx = 0.0, hy = 0.0;
  for (const auto& x : r.m.xyz) hx = std::max(hx, x[0]), hy = std::max(hy, x[1]);
  const NodeLoads a = byLabel(r, tetref::faceTraction(r.m, 0, hx, {0.0, -2.0, 0.5}));
  const NodeLoads b = byLabel(r, tetref::faceTraction(r.m, 1, hy, {0.5, 0.0, 1.5}));
  NodeLoads ab = a;
  for (const auto& [label, f] : b)
    for (int d = 0; d < 3; ++d) ab[label][d] += f[d];
  deck.loadCases({a, b, ab});
  ASSERT_NO_FATAL_FAILURE(runEngine(dir, deck));

  const auto ref = referenceSolve(r, {a, b, ab});
  const auto listed = listedTables(dir, 1, 3);
  for (int k = 0; k < 3; ++k) EXPECT_LT(relativeError(listed[k], ref[k]), 1e-6) << k;
  NodeLoads sum = listed[0];
  for (auto& [label, u] : sum)
    for (int d = 0; d < 3; ++d) u[d] += listed[1].at(label)[d];
  EXPECT_LT(relativeError(sum, listed[2]), 1e-6);

  const std::string out = dir.read("base_k.out");
  for (int k = 1; k <= 3; ++k)
    EXPECT_EQ(count(out, " LOAD CASE:  Test load case " + std::to_string(k)), 1) << k;
  EXPECT_EQ(count(out, "ITERATION STRATEGY . . . . . . . KSTRA =    0"), 2);
  if (GetParam().nsolve == 0) {
    EXPECT_NE(out.find("\n                  1 FACTORIZATIONS OF STIFF. BLOCKS."),
              std::string::npos);
  }
  expectProgressAndEnd(dir, 3);
}

INSTANTIATE_TEST_SUITE_P(Solvers, EngineLoadCases,
                         testing::Values(CasesRun{"JacobiCg", 2}, CasesRun{"Skyline", 0}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
