// The engine input file read back by a fixed-column reader of its own, record by record as the
// engine reads it (its edit lists: I10, D20.14, 16I5, ...), on box models of 4-node and 10-node
// tetrahedra with constraints and every kind of load.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "korbeinp/wpkorbeinp.h"
#include "model/wpmesh.h"
#include "prepost/wpglobals.h"
#include "prerun/wploads.h"
#include "testsupport/files.h"
#include "testsupport/tempdir.h"
#include "wpkorbeinp_model.h"
#include "wpkorbeinp_readback.h"
#include "wpmsg.h"

namespace fs = std::filesystem;

namespace {

using wpreadback::EngineView;
using wpreadback::Element;
using wpreadback::LoadSet;
using wpreadback::readBack;

class WpKorbeReadBack : public testing::Test {
 protected:
  void SetUp() override {
    wpGlobalsReset();
    wpSetName(wpGlobals.engineInputFile, dir_.file("box_k.inp").c_str());
    wpSetName(wpGlobals.studyFile, "box.udm");
    wpRawMessages();
  }
  void TearDown() override {
    free_model(model_);
    wpMessagesReset();
    wpGlobalsReset();
  }

  // a x b x c cells of 1 mm x 2 mm x 0.5 mm, six tetrahedra per cell, origin (0.01, 0, 0) m.
  void box(int a, int b, int c, bool tenNode) {
    auto id = [&](int i, int j, int k) { return 1 + i + (a + 1) * (j + (b + 1) * k); };
    std::vector<WpTestNode> nodes;
    std::vector<WpTestTet> tets;
    wpTestBox(a, b, c, id, 0.01, 0.001, 0.002, 0.0005, nodes, tets);
    if (tenNode) wpGlobals.elementOrder = 2;
    model_ = wpBuildTestModel(nodes, tets, tenNode);
    wpSetIsotropic(model_, 2.3e9, 0.37, 1040.0);
    // x = 0.01 m clamped; forces on the far corner; loads on a few tetrahedra.
    for (int32_t i = 0; i < model_->maxNodeNumber; ++i)
      if (std::fabs(model_->nodes[i]->x - 0.01) < 1e-12) model_->nodes[i]->constraintSet = 1;
    wpSetNodalLoad(model_, id(a, b, c), 0.25, -3.0, 12.5);
    wpSetNodalLoad(model_, id(a, 0, c), 0, 0, 7.0);
    for (int32_t t = 1; t <= model_->maxTetENumber; t += 7) {
      wpEnsureFaceLoads(model_->tets[t - 1]);
      double* f = model_->tets[t - 1]->faceLoads->face[t % 4];
      f[kWpPressureTriple + 2] = 1.5e5;
      f[kWpTractionTriple + 0] = -2e4 * t;
      const double v[3] = {0, 0, -1e4 * t};
      if (t % 3 == 0) wpSetElementTraction(model_->tets[t - 1], v);
    }
  }

  const testsupport::TempDir dir_{"wpkorbe_read_"};
  wpMesh* model_ = nullptr;
};

TEST_F(WpKorbeReadBack, EngineFindsTheModelInItsRecords) {
  for (bool tenNode : {false, true}) {
    SCOPED_TRACE(tenNode ? "10-node" : "4-node");
    free_model(model_);
    model_ = nullptr;
    box(3, 2, 2, tenNode);
    const double sets[6] = {1e49, 1e49, 1e49, 0, 0, 0};
    int32_t nodes = 0, neighbours = 0;
    testing::internal::CaptureStdout();
    write_korbe_input(model_, 0, 0, 1, &nodes, &neighbours, sets, nullptr);
    testing::internal::GetCapturedStdout();
    const EngineView e = readBack(testsupport::readFile(wpGlobals.engineInputFile));

    // Nodes: every corner node, and with 10-node tetrahedra every mid-side node, in mm.
    const long long corners = 4 * 3 * 3;
    const long long mids = tenNode ? model_->sideCount : 0;
    EXPECT_EQ(e.nsn, corners + mids);
    EXPECT_EQ(e.nsn, nodes);
    EXPECT_EQ(e.neltot, 72);
    EXPECT_EQ(e.kmodel, tenNode ? 4 : 3);
    ASSERT_EQ(static_cast<long long>(e.coords.size()), e.nsn);
    for (int32_t i = 0; i < model_->maxNodeNumber; ++i) {
      const iNodeP* n = model_->nodes[i];
      const auto& c = e.coords.at(n->label);
      EXPECT_DOUBLE_EQ(c[0], n->x * 1000);
      EXPECT_DOUBLE_EQ(c[1], n->y * 1000);
      EXPECT_DOUBLE_EQ(c[2], n->z * 1000);
      EXPECT_EQ(e.nodeInts.at(n->label)[0], std::fabs(n->x - 0.01) < 1e-12 ? 1 : 0);
    }
    for (int32_t i = 0; i < model_->sideCount && tenNode; ++i) {
      const iSideP* sd = model_->sideAddress[i];
      const auto& c = e.coords.at(sd->midLabel);
      EXPECT_NEAR(c[0], (sd->node1->x + sd->node2->x) * 500, 1e-9);
      EXPECT_NEAR(c[2], (sd->node1->z + sd->node2->z) * 500, 1e-9);
      EXPECT_LE(sd->midLabel, e.nsnmax);
    }
    ASSERT_EQ(e.springs.size(), 1u);
    EXPECT_EQ(e.springs[0][0], 1e49);
    EXPECT_EQ(e.springs[0][6], 0.0);

    // Elements: each tetrahedron once, with its corners and mid-side nodes.
    ASSERT_EQ(static_cast<long long>(e.elements.size()), 72);
    std::map<long long, const Element*> byLabel;
    for (const Element& el : e.elements) byLabel[el.label] = &el;
    ASSERT_EQ(byLabel.size(), 72u);
    for (int32_t t = 1; t <= 72; ++t) {
      const iTetEP* tet = model_->tets[t - 1];
      const Element& el = *byLabel.at(t);
      for (int k = 0; k < 4; ++k) EXPECT_EQ(el.nodes[k], tet->corner[k]->label);
      if (tenNode) {
        for (int k = 0; k < 6; ++k) EXPECT_EQ(el.nodes[4 + k], tet->side[k]->midLabel);
      }
      EXPECT_EQ(el.material, 1);
    }
    ASSERT_EQ(static_cast<long long>(e.isoMaterials.size()), e.neg);
    EXPECT_DOUBLE_EQ(e.isoMaterials[0][0], 2300.0);
    EXPECT_DOUBLE_EQ(e.isoMaterials[0][1], 0.37);
    EXPECT_DOUBLE_EQ(e.isoMaterials[0][4], 1.04e-9);

    // Loads: nodal forces in N, face loads in MPa, volume loads in N/mm^3.
    EXPECT_EQ(e.nodalLoads.size(), 2u);
    EXPECT_EQ(e.nodalLoads.at(36)[1], -3.0);
    EXPECT_EQ(e.nodalLoads.at(36)[2], 12.5);
    EXPECT_EQ(e.nodalLoads.at(28)[2], 7.0);
    size_t wantFaces = 0, wantVolumes = 0;
    for (int32_t t = 1; t <= 72; t += 7) {
      ++wantFaces;
      if (t % 3 == 0) ++wantVolumes;
    }
    ASSERT_EQ(e.local.size(), wantFaces);
    ASSERT_EQ(e.global.size(), wantFaces);
    ASSERT_EQ(e.volume.size(), wantVolumes);
    // Face loads are edge sets of the face they act on (face k of the model is edge k + 1):
    // pressures local (0, 0, p), tractions global.
    for (const LoadSet& l : e.local) {
      EXPECT_DOUBLE_EQ(l.v[2], 0.15);
      EXPECT_EQ(l.edge, l.tet % 4 + 1) << l.tet;
    }
    for (const LoadSet& l : e.global) {
      EXPECT_NEAR(l.v[0], -0.02 * l.tet, 1e-15);
      EXPECT_EQ(l.edge, l.tet % 4 + 1) << l.tet;
    }
    for (const LoadSet& l : e.volume) EXPECT_EQ(l.edge, 0);
    for (const LoadSet& l : e.volume) EXPECT_NEAR(l.v[2], -1e-5 * l.tet, 1e-18);

    // One load factor (its line's blank fields end the list), then the summary.
    EXPECT_EQ(e.factors, std::vector<double>{1.0});
    ASSERT_GE(e.summary.size(), 4u);
    EXPECT_EQ(e.summary[0], "");
    EXPECT_EQ(e.summary[1], std::string(61, '='));
    EXPECT_EQ(e.summary[3], "UDM Name                    : box.udm");
  }
}

TEST_F(WpKorbeReadBack, NonlinearFactorsEndBeforeTheBanner) {
  // Fewer factors than steps: the engine reads on until a zero value. A last line of four
  // factors is followed by the empty line, which ends the list before the banner.
  for (int count : {1, 4, 6, 8}) {
    SCOPED_TRACE(count);
    free_model(model_);
    model_ = nullptr;
    box(2, 1, 1, false);
    wpGlobals.analysisKind = 2;
    wpGlobals.stepLimit = 20;
    for (int k = 0; k < kWpLoadFactors; ++k)
      wpGlobals.LoadFactorTable[k] = k < count ? 0.1 * (k + 1) : 0;
    int32_t nodes = 0, neighbours = 0;
    testing::internal::CaptureStdout();
    write_korbe_input(model_, 0, 0, 0, &nodes, &neighbours, nullptr, nullptr);
    testing::internal::GetCapturedStdout();
    const EngineView e = readBack(testsupport::readFile(wpGlobals.engineInputFile));
    EXPECT_EQ(e.nstep, 20);
    EXPECT_EQ(e.nfac, 20);
    ASSERT_EQ(static_cast<int>(e.factors.size()), count);
    EXPECT_DOUBLE_EQ(e.factors.back(), 0.1 * count);
    const size_t banner = count % 4 == 0 ? 0 : 1;
    ASSERT_GT(e.summary.size(), banner);
    EXPECT_EQ(e.summary[banner], std::string(61, '='));
  }
}

}  // namespace
