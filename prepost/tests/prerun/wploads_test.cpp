// Loads of the study model on the analysis model: nodal forces and moments (summed, rotated),
// surface tractions and pressures on free faces, element tractions, the failures on
// nodes and tetrahedra outside the active model, and a generated study with constraints and
// every surface load.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "model/wpmesh.h"
#include "model/wpreadudm.h"
#include "prepost/wpglobals.h"
#include "prerun/wpconstraint.h"
#include "prerun/wploads.h"
#include "testsupport/tempdir.h"
#include "udm/udmentity.h"
#include "wpboxes.h"
#include "wpfixture.h"
#include "wpmsg.h"

namespace fs = std::filesystem;

namespace {

// x -> y, y -> -x, z -> z: a quarter turn about z as the row-major 4x4 matrix of a condition.
const double kQuarterTurn[16] = {0, -1, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

class WpLoads : public WpStudyTest {
 protected:
  void SetUp() override {
    WpStudyTest::SetUp();
    WpBoxModel boxes;
    boxes.add(3, 3, 3, 0.01, 0, 0, 0, WP_ACTIVE);  // 64 nodes, 162 tetrahedra
    model_ = boxes.build();
  }
  static void subc(int32_t label, int32_t type, int32_t set, int32_t kind, int32_t referred,
                   const double* m = nullptr) {
    ASSERT_EQ(udmSubcCreate(label, 0, 1, 0, 0, type, set, kind, referred, m, nullptr), UDM_OK);
  }
  static void ndbcMatrix(int32_t label, int32_t type, int32_t set, int32_t node,
                         const double* m) {
    ASSERT_EQ(udmNdbcCreate(label, 0, 1, 0, 0, type, set, node, m, nullptr), UDM_OK);
  }
  static int freeFaces(const iTetEP* t) {
    int n = 0;
    for (const iTetEP* nb : t->neighbour) n += nb ? 0 : 1;
    return n;
  }
  // A tetrahedron label with exactly `n` free faces.
  int tetWithFreeFaces(int n) const {
    for (int32_t i = 0; i < model_->maxTetENumber; ++i)
      if (freeFaces(model_->tets[i]) == n) return i + 1;
    return 0;
  }
  iTetEP* tet(int label) const { return model_->tets[label - 1]; }
  // apply_loads with the raw message records and warnings it writes on standard output.
  std::string applyCapturingOutput() {
    wpRawMessages();
    testing::internal::CaptureStdout();
    EXPECT_EQ(apply_loads(model_), 0);
    const std::string out = testing::internal::GetCapturedStdout();
    wpMessagesReset();
    return out;
  }
};

TEST_F(WpLoads, NodalForcesAddUpAndTurnWithTheirMatrix) {
  tset(40100, 1, {{30310, {1.0}}, {30320, {2.0}}, {30330, {3.0}}, {30360, {0.5}}});
  tset(40100, 2, {{30310, {10.0}}, {30340, {4.0}}, {30350, {}}});
  ndbc(1, 40100, 1, 7);
  ndbc(2, 40100, 2, 7);
  ndbcMatrix(3, 40100, 2, 9, kQuarterTurn);
  ndbc(4, 40100, 9, 11);  // no such set: a zero load
  applyCapturingOutput();
  const double sum[6] = {11, 2, 3, 4, 0, 0.5};
  const double turned[6] = {0, 10, 0, 0, 4, 0};
  ASSERT_NE(model_->nodes[6]->load, nullptr);
  ASSERT_NE(model_->nodes[8]->load, nullptr);
  for (int k = 0; k < 6; ++k) {
    EXPECT_EQ(model_->nodes[6]->load[k], sum[k]) << k;
    EXPECT_EQ(model_->nodes[8]->load[k], turned[k]) << k;
  }
  ASSERT_NE(model_->nodes[10]->load, nullptr);
  for (int k = 0; k < 6; ++k) EXPECT_EQ(model_->nodes[10]->load[k], 0.0);
  EXPECT_EQ(model_->nodes[0]->load, nullptr);
}

// Surface tractions and pressures go into their triple of the free faces only (no face
// neighbour), with a warning for a tetrahedron that has not exactly one free face; conditions
// that name no tetrahedron are skipped (with message 200261 for a traction).
TEST_F(WpLoads, SurfaceLoadsGoOnFreeFaces) {
  struct Load {
    const char* name;
    int32_t type;
    std::initializer_list<Item> items;
    int triple;
    double value[3];
    const char* skipped;
  };
  const Load loads[] = {
      {"traction", 40130, {{30443, {1e5}}, {30444, {2e5}}, {30445, {-3e5}}}, kWpTractionTriple,
       {-2e5, 1e5, -3e5}, "200261\n0\n1\n40130\n"},
      {"pressure", 40110, {{30430, {2.5e5}}}, kWpPressureTriple, {0, 0, 2.5e5}, nullptr},
  };
  struct Case {
    int freeFaces;
    bool warned;
  };
  const Case cases[] = {{1, false}, {2, true}, {0, true}};
  for (const Load& l : loads)
    for (const Case& c : cases) {
      SCOPED_TRACE(l.name);
      SCOPED_TRACE(c.freeFaces);
      freshStudy();
      const int label = tetWithFreeFaces(c.freeFaces);
      ASSERT_NE(label, 0);
      tset(l.type, 1, l.items);
      subc(1, l.type, 1, 0, label, kQuarterTurn);  // the matrix turns tractions only
      subc(2, l.type, 1, 1, label);                // names a surface, not a tetrahedron
      const std::string out = applyCapturingOutput();
      if (l.skipped) {
        EXPECT_NE(out.find(l.skipped), std::string::npos) << out;
      }
      char warning[64];
      std::snprintf(warning, sizeof warning, " A problem in surface loading  on ele %7d \n",
                    label);
      EXPECT_EQ(out.find(warning) != std::string::npos, c.warned) << out;
      const iTetEP* t = tet(label);
      ASSERT_NE(t->faceLoads, nullptr);
      for (int k = 0; k < 4; ++k) {
        const double* f = t->faceLoads->face[k];
        ASSERT_NE(f, nullptr);
        const bool loaded = t->neighbour[k] == nullptr;
        for (int i = 0; i < 6; ++i) {
          const int j = i - l.triple;
          const double want = loaded && j >= 0 && j < 3 ? l.value[j] : 0.0;
          EXPECT_EQ(f[i], want) << "face " << k << " value " << i;
        }
      }
      for (int i = 0; i < 3; ++i) EXPECT_EQ(wpElementTraction(t)[i], 0.0);
      for (int32_t i = 0; i < model_->maxTetENumber; ++i)
        if (i + 1 != label) {
          EXPECT_EQ(model_->tets[i]->faceLoads, nullptr) << i + 1;
        }
      free_model(model_);
      WpBoxModel boxes;
      boxes.add(3, 3, 3, 0.01, 0, 0, 0, WP_ACTIVE);
      model_ = boxes.build();
    }
}

TEST_F(WpLoads, PressureWithoutItemAndElementTractions) {
  const int inner = tetWithFreeFaces(0), outer = tetWithFreeFaces(1);
  tset(40110, 2, {});
  tset(40132, 1, {{30450, {7.0}}, {30451, {8.0}}, {30452, {9.0}}});
  subc(2, 40110, 2, 0, outer);     // no pressure item: 0
  subc(4, 40132, 1, 0, inner, kQuarterTurn);
  subc(5, 40132, 1, 0, 0);         // names nothing: skipped
  const std::string out = applyCapturingOutput();
  EXPECT_EQ(out, "");
  for (int k = 0; k < 4; ++k)
    for (int i = 0; i < 6; ++i) {
      EXPECT_EQ(tet(inner)->faceLoads->face[k][i], 0.0);
      EXPECT_EQ(tet(outer)->faceLoads->face[k][i], 0.0);
    }
  const double* traction = wpElementTraction(tet(inner));
  ASSERT_NE(traction, nullptr);
  EXPECT_EQ(traction[0], -8.0);
  EXPECT_EQ(traction[1], 7.0);
  EXPECT_EQ(traction[2], 9.0);
  const double* none = wpElementTraction(tet(outer));
  ASSERT_NE(none, nullptr);  // the record exists (pressure), the traction is zero
  for (int i = 0; i < 3; ++i) EXPECT_EQ(none[i], 0.0);
  for (int32_t i = 0; i < model_->maxTetENumber; ++i)
    if (i + 1 != inner && i + 1 != outer) {
      EXPECT_EQ(model_->tets[i]->faceLoads, nullptr) << i + 1;
    }
}

// A face-load record made without the element-traction tail is widened, keeping its face block.
TEST_F(WpLoads, ElementTractionOnARecordMadeElsewhere) {
  iTetEP* t = tet(5);
  ASSERT_NE(new_face_loads(t), nullptr);
  t->faceLoads->face[0] = static_cast<double*>(std::calloc(6, sizeof(double)));
  t->faceLoads->face[0][2] = 11.0;
  EXPECT_EQ(wpElementTraction(t), nullptr);
  const double v[3] = {1, 2, 3};
  wpSetElementTraction(t, v);
  ASSERT_NE(wpElementTraction(t), nullptr);
  EXPECT_EQ(wpElementTraction(t)[2], 3.0);
  EXPECT_EQ(t->faceLoads->face[0][2], 11.0);
  for (int k = 1; k < 4; ++k) EXPECT_NE(t->faceLoads->face[k], nullptr);
}

using WpLoadsDeath = WpLoads;

TEST_F(WpLoadsDeath, LoadsOutsideTheActiveModelEndTheRun) {
  testing::FLAGS_gtest_death_test_style = "threadsafe";
  struct Case {
    const char* name;
    void (*build)(wpMesh*);
    const char* record;
  };
  const Case cases[] = {
      {"force on an inactive node", [](wpMesh* m) {
         m->nodes[4]->state = WP_NO_ELEMENT;
         tset(40100, 1, {{30310, {1.0}}});
         ndbc(1, 40100, 1, 5);
       }, "^200250\n0\n1\n5\n$"},
      {"force on a node the model lacks", [](wpMesh*) {
         tset(40100, 1, {{30310, {1.0}}});
         ndbc(1, 40100, 1, 65);
       }, "^200250\n0\n1\n65\n$"},
      {"traction on an inactive tetrahedron", [](wpMesh* m) {
         m->tets[9]->state = WP_INACTIVE;
         tset(40130, 1, {{30443, {1.0}}});
         subc(1, 40130, 1, 0, 10);
       }, "^200260\n0\n1\n10\n$"},
      {"pressure on a retired tetrahedron", [](wpMesh* m) {
         m->tets[19]->state = WP_NO_ELEMENT;
         tset(40110, 1, {{30430, {1.0}}});
         subc(1, 40110, 1, 0, 20);
       }, "^200260\n0\n1\n20\n$"},
      {"pressure on a tetrahedron the model lacks", [](wpMesh*) {
         tset(40110, 1, {{30430, {1.0}}});
         subc(1, 40110, 1, 0, 163);
       }, "^200260\n0\n1\n163\n$"},
      {"traction naming a negative label", [](wpMesh*) {
         tset(40130, 1, {{30443, {1.0}}});
         subc(1, 40130, 1, 0, -4);
       }, "^200260\n0\n1\n-4\n$"},
      {"element traction on an inactive tetrahedron", [](wpMesh* m) {
         m->tets[2]->state = WP_INACTIVE;
         tset(40132, 1, {{30450, {1.0}}});
         subc(1, 40132, 1, 0, 3);
       }, "^200270\n0\n1\n3\n$"},
      {"element traction on a tetrahedron the model lacks", [](wpMesh*) {
         tset(40132, 1, {{30450, {1.0}}});
         subc(1, 40132, 1, 0, 1000);
       }, "^200270\n0\n1\n1000\n$"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    freshStudy();
    c.build(model_);
    EXPECT_EXIT(
        {
          wpRawMessagesToStderr();
          apply_loads(model_);
        },
        testing::ExitedWithCode(1), c.record);
  }
}

// A generated box with a clamped face, a force shared by the nodes of another face, a traction
// and a pressure on two more faces.
TEST(WpLoadsStudy, GeneratedBoxCarriesItsConditions) {
  wpGlobalsReset();
  const testsupport::TempDir tmp("wploads_");
  const fs::path dir = tmp.path();
  const std::string path = (dir / "box.udm").string();
  const std::string cmd = "python3 " TETSOLVE_SOURCE_DIR "/tests/tools/gen_study.py -o '" + path +
                          "' --cells 2 2 2 --clamp xmin --force xmax 0 0 -9 "
                          "--traction zmax 0 0 -100000 --pressure zmin 2e5 --displacement ymax 0 0.001 0";
  ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
  wpSetName(wpGlobals.studyFile, path.c_str());
  wpMesh* model = open_study_model(path.c_str());
  ASSERT_NE(model, nullptr);
  wpTestConnect(model);
  wpTestActivate(model);

  int sets = 0, systems = 0;
  double* setTable = nullptr;
  double* systemTable = nullptr;
  ASSERT_EQ(read_constraints(model, &sets, &systems, &setTable, &systemTable), 0);
  wpRawMessages();
  testing::internal::CaptureStdout();
  EXPECT_EQ(apply_loads(model), 0);
  const std::string out = testing::internal::GetCapturedStdout();
  wpMessagesReset();

  EXPECT_EQ(sets, 3);
  EXPECT_EQ(systems, 0);
  for (int k = 0; k < 6; ++k) EXPECT_EQ(setTable[k], kWpFixedDof) << k;
  // Every translation prescribed: the zero ones count as fixed.
  const double prescribed[6] = {kWpFixedDof, kWpPrescribedDof, kWpFixedDof, 0, 0, 0};
  for (int k = 0; k < 6; ++k) EXPECT_EQ(setTable[6 + k], prescribed[k]) << k;
  // Nodes on both faces: the clamp's rotations and the later prescribed y.
  const double both[6] = {kWpFixedDof, kWpPrescribedDof, kWpFixedDof,
                          kWpFixedDof, kWpFixedDof, kWpFixedDof};
  for (int k = 0; k < 6; ++k) EXPECT_EQ(setTable[12 + k], both[k]) << k;

  const double hi = 0.01;
  for (int32_t i = 0; i < model->maxNodeNumber; ++i) {
    const iNodeP* n = model->nodes[i];
    SCOPED_TRACE(n->label);
    // Nodes on both faces combine the clamp and the displacement condition.
    const int set = n->y == hi ? (n->x == 0.0 ? 3 : 2) : n->x == 0.0 ? 1 : 0;
    EXPECT_EQ(n->constraintSet, set);
    const double fz = n->x == hi ? -1.0 : 0.0;
    const double fy = n->y == hi ? 0.001 * 5e48 * 1000 : 0.0;
    if (fz == 0.0 && fy == 0.0) {
      EXPECT_EQ(n->load, nullptr);
      continue;
    }
    ASSERT_NE(n->load, nullptr);
    EXPECT_EQ(n->load[0], 0.0);
    EXPECT_DOUBLE_EQ(n->load[1], fy);
    EXPECT_DOUBLE_EQ(n->load[2], fz);
  }
  int tractionFaces = 0, pressureTets = 0, warnings = 0;
  for (int32_t i = 0; i < model->maxTetENumber; ++i) {
    const iTetEP* t = model->tets[i];
    int top = 0, bottom = 0;
    for (const iNodeP* n : t->corner) {
      top += n->z == hi ? 1 : 0;
      bottom += n->z == 0.0 ? 1 : 0;
    }
    if (top < 3 && bottom < 3) {
      EXPECT_EQ(t->faceLoads, nullptr) << t->tetraNumber;
      continue;
    }
    ASSERT_NE(t->faceLoads, nullptr) << t->tetraNumber;
    int free = 0;
    for (int k = 0; k < 4; ++k) {
      const double* f = t->faceLoads->face[k];
      const bool onTop = t->corner[k]->z != hi && top == 3;
      free += t->neighbour[k] ? 0 : 1;
      // The face opposite corner k lies on the top when the other three corners do.
      if (onTop) {
        EXPECT_EQ(t->neighbour[k], nullptr);
        EXPECT_EQ(f[5], -1e5) << t->tetraNumber;
        ++tractionFaces;
      }
      if (t->neighbour[k]) {
        EXPECT_EQ(f[5], 0.0) << t->tetraNumber << " face " << k;
      }
      // The pressure goes on every free face of a tetrahedron that touches the bottom.
      const bool pressed = bottom == 3 && !t->neighbour[k];
      EXPECT_EQ(f[2], pressed ? 2e5 : 0.0) << t->tetraNumber << " face " << k;
    }
    if (bottom == 3) ++pressureTets;
    if (top == 3 && free != 1) ++warnings;
    if (bottom == 3 && free != 1) ++warnings;
  }
  EXPECT_EQ(tractionFaces, 8);  // two triangles per cell face of the top
  EXPECT_EQ(pressureTets, 8);
  EXPECT_GT(warnings, 0);
  size_t lines = 0;
  for (size_t p = out.find(" A problem in surface loading"); p != std::string::npos;
       p = out.find(" A problem in surface loading", p + 1))
    ++lines;
  EXPECT_EQ(lines, static_cast<size_t>(warnings));

  std::free(setTable);
  std::free(systemTable);
  free_model(model);
  close_udm();
  wpGlobalsReset();
}

}  // namespace
