// Supports of the mid-side nodes in the engine input, from constraints of the study model read
// as the pre-processing reads them: faces held through several sets, faces meeting, springs,
// and a linear prescribed displacement field, which the file must reproduce at every node (the
// discrete model of the file solved densely with the textbook 10-node stiffness).
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "korbeinp/wpkorbeinp.h"
#include "model/wpmesh.h"
#include "prepost/wpglobals.h"
#include "prerun/wploads.h"
#include "testsupport/files.h"
#include "testsupport/tempdir.h"
#include "tetref.h"
#include "wpfixture.h"
#include "wpkorbeinp_model.h"
#include "wpkorbeinp_readback.h"
#include "wpmsg.h"


namespace {

using Vec3 = std::array<double, 3>;

constexpr int32_t kConstraint = 40104, kSpring = 40136;
constexpr double kFixed = 1e49, kPrescribed = 5e48;
constexpr double kCell = 0.001;  // m

class WpMidSide : public WpStudyTest {
 public:
  void SetUp() override {
    WpStudyTest::SetUp();
    dir_.emplace("wpmidside_");
    wpSetName(wpGlobals.engineInputFile, dir_->file("box_k.inp").c_str());
    wpSetName(wpGlobals.studyFile, "box.udm");
    wpRawMessages();
  }
  void TearDown() override {
    wpMessagesReset();
    dir_.reset();
    WpStudyTest::TearDown();
  }

  // a x b x c cells of 1 mm, 10-node tetrahedra; `move` may shift the grid points.
  void box(int a, int b, int c, const std::function<Vec3(int, int, int)>& move = nullptr) {
    a_ = a, b_ = b, c_ = c;
    std::vector<WpTestNode> nodes;
    std::vector<WpTestTet> tets;
    wpTestBox(a, b, c, [this](int i, int j, int k) { return id(i, j, k); }, 0.0, kCell, kCell,
              kCell, nodes, tets);
    if (move)
      for (WpTestNode& n : nodes) {
        const int i = static_cast<int>(std::lround(n.x / kCell)),
                  j = static_cast<int>(std::lround(n.y / kCell)),
                  k = static_cast<int>(std::lround(n.z / kCell));
        const Vec3 p = move(i, j, k);
        n.x = p[0], n.y = p[1], n.z = p[2];
      }
    wpGlobals.elementOrder = 2;
    model_ = wpBuildTestModel(nodes, tets, true);
    wpSetIsotropic(model_, 2.0e9, 0.3, 1000.0);
  }
  int32_t id(int i, int j, int k) const { return 1 + i + (a_ + 1) * (j + (b_ + 1) * k); }

  // A constraint entity of set (type, label) on node `node`.
  void ndbcOn(int32_t node, int32_t type, int32_t set) { ndbc(++ndbcLabel_, type, set, node); }
  // Translation codes (1 fixed, 2 free, 3 prescribed with u), rotations free.
  static void displacementSet(int32_t label, std::array<int, 3> codes, const Vec3& u = {}) {
    void* set = tset(kConstraint, label,
                     {{30304, {double(codes[0]), double(codes[1]), double(codes[2])}},
                      {30306, {2, 2, 2}}});
    for (int d = 0; d < 3; ++d)
      if (codes[static_cast<size_t>(d)] == 3) put(set, 30370 + 10 * d, {u[static_cast<size_t>(d)]});
  }

  // The constraints onto the nodes and the engine input written and read back.
  wpreadback::EngineView write() {
    int sets = 0, systems = 0;
    double* setTable = nullptr;
    double* systemTable = nullptr;
    read_constraints(model_, &sets, &systems, &setTable, &systemTable);
    int32_t nodes = 0, neighbours = 0;
    testing::internal::CaptureStdout();
    write_korbe_input(model_, 0, systems, sets, &nodes, &neighbours, setTable, systemTable);
    testing::internal::GetCapturedStdout();
    std::free(setTable);
    std::free(systemTable);
    return wpreadback::readBack(testsupport::readFile(wpGlobals.engineInputFile));
  }

  // The support values of every written node (first three), by label; zeros when free.
  static std::map<long long, Vec3> supports(const wpreadback::EngineView& e) {
    std::map<long long, Vec3> out;
    for (const auto& [label, ints] : e.nodeInts) {
      Vec3 v{};
      if (ints[0] > 0) {
        EXPECT_LE(ints[0], static_cast<long long>(e.springs.size())) << label;
        const auto& set = e.springs.at(static_cast<size_t>(ints[0] - 1));
        v = {set[0], set[1], set[2]};
      }
      out[label] = v;
    }
    return out;
  }

  bool midSide(long long label) const { return label > model_->maxNodeNumber; }

  int a_ = 0, b_ = 0, c_ = 0;
  int32_t ndbcLabel_ = 100;
  std::optional<testsupport::TempDir> dir_;
};

// How a box face is held, and what a mid-side node at a point must then be held in (x, y, z
// support values), whichever sets hold its end nodes.
struct HoldCase {
  const char* name;
  std::function<void(WpMidSide&)> constrain;
  std::function<Vec3(const Vec3& mm)> expected;
};

void PrintTo(const HoldCase& c, std::ostream* os) { *os << c.name; }

bool at(double v, double w) { return std::fabs(v - w) < 1e-9; }

const Vec3 kHeld = {kFixed, kFixed, kFixed};

class WpMidSideHold : public WpMidSide, public testing::WithParamInterface<HoldCase> {};

TEST_P(WpMidSideHold, MidSideNodesAreHeldInWhatBothEndsHold) {
  box(3, 3, 2);
  wpSetNodalLoad(model_, id(3, 3, 2), 0, 0, -1);
  GetParam().constrain(*this);
  const wpreadback::EngineView e = write();
  int held = 0;
  for (const auto& [label, v] : supports(e)) {
    if (!midSide(label)) continue;
    const Vec3 want = GetParam().expected(e.coords.at(label));
    EXPECT_EQ(v, want) << "mid-side node " << label << " at (" << e.coords.at(label)[0] << ", "
                       << e.coords.at(label)[1] << ", " << e.coords.at(label)[2] << ") mm";
    if (want != Vec3{}) ++held;
    EXPECT_FALSE(e.nodalLoads.count(label)) << label;  // nothing prescribed here
  }
  EXPECT_GT(held, 0);
}

const HoldCase kHoldCases[] = {
    // The clamped face x = 0 through one set per row of nodes (y = 0, 1, 2, 3 mm): the
    // mid-side nodes between rows are clamped too.
    {"ClampSplitIntoSets",
     [](WpMidSide& t) {
       for (int j = 0; j <= 3; ++j) {
         t.displacementSet(j + 1, {1, 1, 1});
         for (int k = 0; k <= 2; ++k) t.ndbcOn(t.id(0, j, k), kConstraint, j + 1);
       }
     },
     [](const Vec3& x) { return at(x[0], 0) ? kHeld : Vec3{}; }},
    // A clamped face x = 0 meeting a face y = 0 on rollers (held in y): the mid-side nodes of
    // the clamped face are clamped, those of the rollers face held in y, those on the common
    // edge clamped.
    {"ClampMeetsRollers",
     [](WpMidSide& t) {
       t.displacementSet(1, {1, 1, 1});
       t.displacementSet(2, {2, 1, 2});
       for (int j = 0; j <= 3; ++j)
         for (int k = 0; k <= 2; ++k) t.ndbcOn(t.id(0, j, k), kConstraint, 1);
       for (int i = 0; i <= 3; ++i)
         for (int k = 0; k <= 2; ++k) t.ndbcOn(t.id(i, 0, k), kConstraint, 2);
     },
     [](const Vec3& x) {
       if (at(x[0], 0)) return kHeld;
       return at(x[1], 0) ? Vec3{0, kFixed, 0} : Vec3{};
     }},
    // Springs in z on the face x = 0, whose nodes are also held in x: the mid-side nodes take
    // the held x only (elastic supports stay on the corners); a face of springs alone leaves
    // them free.
    {"SpringsStayOnTheCorners",
     [](WpMidSide& t) {
       t.displacementSet(1, {1, 2, 2});
       t.tset(kSpring, 1, {{30463, {2.0e6}}});
       t.tset(kSpring, 2, {{30461, {3.0e6}}, {30462, {3.0e6}}});
       for (int j = 0; j <= 3; ++j)
         for (int k = 0; k <= 2; ++k) {
           t.ndbcOn(t.id(0, j, k), kConstraint, 1);
           t.ndbcOn(t.id(0, j, k), kSpring, 1);
           t.ndbcOn(t.id(3, j, k), kSpring, 2);
         }
     },
     [](const Vec3& x) { return at(x[0], 0) ? Vec3{kFixed, 0, 0} : Vec3{}; }},
};

INSTANTIATE_TEST_SUITE_P(Faces, WpMidSideHold, testing::ValuesIn(kHoldCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A clamp split into several sets gives every node the supports of one clamp set, node by
// node; no set is added where the sets agree.
TEST_F(WpMidSide, SplitClampHoldsEveryNodeAsOneClamp) {
  std::map<long long, Vec3> one, split;
  for (int sets : {1, 3}) {
    freshStudy();
    free_model(model_);
    model_ = nullptr;
    box(2, 3, 2);
    wpSetNodalLoad(model_, id(2, 3, 2), 0, 0, -1);
    for (int s = 1; s <= sets; ++s) displacementSet(s, {1, 1, 1});
    for (int j = 0; j <= 3; ++j)
      for (int k = 0; k <= 2; ++k) ndbcOn(id(0, j, k), kConstraint, 1 + j % sets);
    const wpreadback::EngineView e = write();
    EXPECT_EQ(e.nbs, sets);
    (sets == 1 ? one : split) = supports(e);
  }
  EXPECT_EQ(split, one);
}

// The displacement field u(x) = u0 + G x, prescribed at every boundary node of a 2 x 2 x 2 box
// whose inner grid point is off its place, each node in a set of its own (the origin, where
// u_x = 0, is held at zero in x). The 10-node elements represent the field exactly, so the
// discrete model of the file must give it at every node: the mid-side nodes of the boundary are
// held at it by their penalty loads, the inner nodes follow from the equilibrium.
TEST_F(WpMidSide, LinearPrescribedFieldIsReproducedAtEveryNode) {
  const Vec3 u0 = {0.0, 2.0e-6, -1.5e-6};
  const double G[3][3] = {{1.0e-3, -4.0e-4, 2.5e-4}, {3.0e-4, -6.0e-4, 1.0e-4},
                          {-2.0e-4, 5.0e-4, 8.0e-4}};
  const auto field = [&](const Vec3& x) {  // m -> m
    Vec3 u = u0;
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 3; ++c) u[r] += G[r][c] * x[c];
    return u;
  };
  box(2, 2, 2, [](int i, int j, int k) -> Vec3 {
    if (i == 1 && j == 1 && k == 1) return {1.13 * kCell, 0.91 * kCell, 1.07 * kCell};
    return {i * kCell, j * kCell, k * kCell};
  });
  int32_t sets = 0;
  for (int32_t i = 0; i < model_->maxNodeNumber; ++i) {
    const iNodeP* n = model_->nodes[i];
    const bool inner = n->label == id(1, 1, 1);
    if (inner) continue;
    displacementSet(++sets, {3, 3, 3}, field({n->x, n->y, n->z}));
    ndbcOn(n->label, kConstraint, sets);
  }
  const wpreadback::EngineView e = write();

  // What the engine holds each freedom at (mm): the penalty load over the penalty where the
  // marker of a prescribed value stands, zero where the freedom is held at zero.
  const auto sup = supports(e);
  std::map<long long, Vec3> held;  // label -> value; NaN where free
  double big = 0.0;
  for (const auto& [label, v] : sup) {
    Vec3 h;
    for (int d = 0; d < 3; ++d) {
      const auto load = e.nodalLoads.find(label);
      const double f = load == e.nodalLoads.end() ? 0.0 : load->second[static_cast<size_t>(d)];
      h[static_cast<size_t>(d)] = v[static_cast<size_t>(d)] == kPrescribed ? f / kPrescribed
                                  : v[static_cast<size_t>(d)] == kFixed   ? 0.0
                                                                           : std::nan("");
      EXPECT_TRUE(v[static_cast<size_t>(d)] == 0.0 || v[static_cast<size_t>(d)] == kFixed ||
                  v[static_cast<size_t>(d)] == kPrescribed)
          << label;
    }
    held[label] = h;
    Vec3 mm = e.coords.at(label);
    const Vec3 u = field({mm[0] / 1000, mm[1] / 1000, mm[2] / 1000});
    for (double c : u) big = std::max(big, std::fabs(1000 * c));
  }
  ASSERT_GT(big, 0.0);

  // Every boundary node, corner or mid-side, is held at the field, and so is every other node
  // that is held at all (a mid-side node inside whose ends are both on the boundary).
  const auto boundary = [](const Vec3& mm) {
    for (double c : mm)
      if (std::fabs(c) < 1e-9 || std::fabs(c - 2.0) < 1e-9) return true;
    return false;
  };
  int heldMidSides = 0;
  for (const auto& [label, h] : held) {
    const Vec3& mm = e.coords.at(label);
    const Vec3 u = field({mm[0] / 1000, mm[1] / 1000, mm[2] / 1000});
    for (size_t d = 0; d < 3; ++d) {
      if (std::isnan(h[d]) && !boundary(mm)) continue;
      EXPECT_NEAR(h[d], 1000 * u[d], 1e-9 * big) << "node " << label << " freedom " << d;
    }
    if (boundary(mm) && midSide(label)) ++heldMidSides;
  }
  EXPECT_GT(heldMidSides, 0);

  // The discrete model of the file solved: K u = 0 at the free freedoms, the held ones at
  // their values; the textbook stiffness of each 10-node element with the file's constants.
  std::map<long long, int> index;
  std::vector<Vec3> xyz;
  for (const auto& [label, mm] : e.coords) {
    index[label] = static_cast<int>(xyz.size());
    xyz.push_back(mm);
  }
  ASSERT_FALSE(e.isoMaterials.empty());
  const double E = e.isoMaterials[0][0], nu = e.isoMaterials[0][1];
  const size_t n = 3 * xyz.size();
  std::vector<std::vector<double>> K(n, std::vector<double>(n, 0.0));
  for (const wpreadback::Element& el : e.elements) {
    ASSERT_EQ(el.nodes.size(), 10u);
    std::vector<Vec3> x;
    std::vector<int> at;
    for (long long label : el.nodes) {
      at.push_back(index.at(label));
      x.push_back(xyz[static_cast<size_t>(at.back())]);
    }
    const tetref::Matrix ke = tetref::elementStiffness(x, E, nu);
    for (size_t r = 0; r < 30; ++r)
      for (size_t c = 0; c < 30; ++c)
        K[3 * static_cast<size_t>(at[r / 3]) + r % 3][3 * static_cast<size_t>(at[c / 3]) + c % 3] +=
            ke[r][c];
  }
  std::vector<double> u(n, 0.0);
  std::vector<size_t> freeDof;
  for (const auto& [label, h] : held)
    for (size_t d = 0; d < 3; ++d) {
      const size_t g = 3 * static_cast<size_t>(index.at(label)) + d;
      if (std::isnan(h[d])) {
        freeDof.push_back(g);
      } else {
        u[g] = h[d];
      }
    }
  ASSERT_FALSE(freeDof.empty());
  const size_t m = freeDof.size();
  std::vector<std::vector<double>> A(m, std::vector<double>(m + 1, 0.0));
  for (size_t r = 0; r < m; ++r) {
    for (size_t c = 0; c < m; ++c) A[r][c] = K[freeDof[r]][freeDof[c]];
    double rhs = 0.0;
    for (size_t g = 0; g < n; ++g) rhs -= K[freeDof[r]][g] * u[g];
    A[r][m] = rhs;
  }
  for (size_t k = 0; k < m; ++k) {
    size_t p = k;
    for (size_t r = k + 1; r < m; ++r)
      if (std::fabs(A[r][k]) > std::fabs(A[p][k])) p = r;
    std::swap(A[k], A[p]);
    for (size_t r = k + 1; r < m; ++r) {
      const double f = A[r][k] / A[k][k];
      for (size_t c = k; c <= m; ++c) A[r][c] -= f * A[k][c];
    }
  }
  for (size_t k = m; k-- > 0;) {
    double s = A[k][m];
    for (size_t c = k + 1; c < m; ++c) s -= A[k][c] * u[freeDof[c]];
    u[freeDof[k]] = s / A[k][k];
  }
  for (const auto& [label, i] : index) {
    const Vec3& mm = xyz[static_cast<size_t>(i)];
    const Vec3 want = field({mm[0] / 1000, mm[1] / 1000, mm[2] / 1000});
    for (size_t d = 0; d < 3; ++d)
      EXPECT_NEAR(u[3 * static_cast<size_t>(i) + d], 1000 * want[d], 1e-9 * big)
          << "node " << label << " freedom " << d;
  }
}

}  // namespace
