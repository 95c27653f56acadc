// Full "-cos" runs of the real executable: with interface results that make every node take
// part, the coarse-mesh path writes "BASE.ow3" whose data set 6250 equals the displacements of
// an ordinary run of the same study wherever the field is one the coarse mesh represents. Both
// databases and the interface results are read and written byte by byte (rltbytes.h) from the
// file layout.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "model/wpmesh.h"
#include "model/wpreadudm.h"
#include "post/wpcollapse.h"
#include "program.h"
#include "rltbytes.h"
#include "shell/msgcat.h"
#include "shell/msgvw.h"
#include "testsupport/envguard.h"

namespace {

// Interface results with one nodal data set 1621 (part shrinkage, percent) for labels 1..n:
// the header, one index block of two entries in use, the ID block, then the NDDT block.
std::vector<uint8_t> shrinkageFile(int n) {
  rltbytes::Builder b;
  b.header();
  const int64_t index = static_cast<int64_t>(b.size());
  const int64_t idData = index + 16 + 50 * 36;
  const int64_t nddtData = idData + 4 + 4 * static_cast<int64_t>(n);
  b.i64(0).i32(50).i32(48);
  b.entry(1, 0, 0, 1, 1, idData);
  b.entry(1, 2, 1621, 2, 2, nddtData);
  b.freeEntries(48);
  b.i32(n);
  for (int i = 1; i <= n; ++i) b.i32(i);
  b.i32(0).i32(1).i32(0).i32(n);
  for (int i = 0; i < n; ++i) b.f32(1.5f);
  return b.b;
}

struct NodalSet {
  std::vector<int> labels;
  std::vector<float> values;
};

// The one NDDT data set of result `id` in the database and its node labels.
NodalSet nodalSet(const std::string& path, int id) {
  rltbytes::File f(rltbytes::load(path));
  NodalSet s;
  EXPECT_TRUE(f.ok) << path;
  int found = 0;
  for (const rltbytes::Entry& e : f.entries) {
    if (e.kind != 2) continue;
    EXPECT_EQ(e.resultId, id) << path;
    ++found;
    const rltbytes::MeshBlock m = f.meshBlock(e);
    const rltbytes::Entry* ids = f.byBlock(m.idBlock);
    if (!ids) {
      ADD_FAILURE() << "no node ID block in " << path;
      continue;
    }
    s.labels = f.idBlock(*ids);
    s.values = m.values;
  }
  EXPECT_EQ(found, 1) << path;
  return s;
}

// The model of a study opened as the coarse-mesh path opens it, every tetrahedron active, and
// the node count of its collapsed mesh.
int coarseNodeCount(const std::string& study, int* modelNodes) {
  // The loading messages of the collapse, as raw records on standard output, are dropped.
  const testsupport::EnvGuard dat("TETSOLVE_DAT", TETSOLVE_SOURCE_DIR);
  msgCatalogueSetPath(TETSOLVE_SOURCE_DIR "/data/dat/kvmesage.dat");
  msgRawMode();
  testing::internal::CaptureStdout();
  wpMesh* model = open_study_model(study.c_str());
  int coarse = -1;
  if (model) {
    for (int i = 0; i < model->maxTetENumber; ++i)
      if (model->tets[i]) model->tets[i]->state = WP_ACTIVE;
    *modelNodes = model->nodeCount;
    wpMesh* collapsed = collapse_model_mesh(model);
    coarse = collapsed->nodeCount;
    free_model(collapsed);
    free_model(model);
  }
  close_udm();
  testing::internal::GetCapturedStdout();
  msgOutputReset();
  msgCatalogueReset();
  return coarse;
}

struct CosCase {
  const char* name;
  const char* study;    // generator arguments of the plate
  const char* element;  // "-tet4" or "-tet10"
  bool brims;           // one cell thick: nodes made on its rim
};

// Rollers on three orthogonal faces and the top pressed down by a prescribed displacement, with
// no lateral contraction: a uniform compression, an affine displacement field, which the
// mapping through any coarse tetrahedra gives back exactly. (A traction on the top would load
// the side faces of the tetrahedra along its edges too, and bend the field there.)
constexpr const char* kUniaxial =
    " --nu 0 --support xmin 1,2,2 --support ymin 2,1,2 --support zmin 2,2,1"
    " --displacement zmax 0 0 -0.00001";

class CoarseMeshRun : public testing::TestWithParam<CosCase> {};

// "BASE.ow3" of a "-cos" run: its data set 6250 equals, at every listed node, the displacements
// 6520 of an ordinary run of the same study. A plate thick enough to merge keeps every node
// listed; a plate one cell thick leaves out the nodes in coarse tetrahedra at nodes made on
// its rim, which have no displacement of the engine.
TEST_P(CoarseMeshRun, OwThreeHoldsTheOrdinaryDisplacements) {
  const CosCase& c = GetParam();
  TempDir dir;
  ASSERT_TRUE(generateStudy(dir, "part.udm", std::string(c.study) + kUniaxial));
  int nodes = 0;
  const int coarseNodes = coarseNodeCount(dir.file("part.udm"), &nodes);
  ASSERT_GT(nodes, 0);
  if (!c.brims) {
    EXPECT_LT(coarseNodes, nodes) << "the plate is not collapsed";
  }
  rltbytes::save(dir.file("iface.lsp"), shrinkageFile(nodes));

  // Idle threads that wait without spinning keep the two runs short on a busy machine; the
  // results do not depend on it.
  const std::map<std::string, std::string> env = {{"OMP_WAIT_POLICY", "passive"}};
  const ProgramRun plain = runProgram(dir, {"part.udm", c.element, "-output", "plain"}, env);
  if (engineIncomplete(plain)) GTEST_SKIP() << "the engine stops at a part not built yet";
  ASSERT_EQ(plain.status, 4) << plain.out << plain.err;
  const ProgramRun cos = runProgram(
      dir, {"part.udm", c.element, "-cos", "1", "-interface", "iface", "-output", "coarse"}, env);
  ASSERT_EQ(cos.status, 4) << cos.out << cos.err;
  EXPECT_FALSE(dir.exists("coarse.ow4"));
  const std::vector<int> ids = recordIds(parseRecords(dir.read("coarse.out")));
  EXPECT_TRUE(hasId(ids, 200325));
  EXPECT_TRUE(hasId(ids, 200320));
  EXPECT_FALSE(hasId(ids, 200400));

  const NodalSet want = nodalSet(dir.file("plain.ow4"), 6520);
  const NodalSet got = nodalSet(dir.file("coarse.ow3"), 6250);
  ASSERT_GE(want.labels.size(), static_cast<size_t>(nodes));
  ASSERT_EQ(got.values.size(), 3 * got.labels.size());
  ASSERT_EQ(want.values.size(), 3 * want.labels.size());
  if (c.brims) {
    EXPECT_LT(got.labels.size(), static_cast<size_t>(nodes));
    EXPECT_GT(got.labels.size(), 0u);
  } else {
    EXPECT_EQ(got.labels.size(), static_cast<size_t>(nodes));
  }
  std::map<int, size_t> row;
  float largest = 0;
  for (size_t k = 0; k < want.labels.size(); ++k) row[want.labels[k]] = k;
  for (float v : want.values) largest = std::max(largest, std::fabs(v));
  ASSERT_GT(largest, 0.0f);
  for (size_t k = 0; k < got.labels.size(); ++k) {
    const int label = got.labels[k];
    ASSERT_TRUE(row.count(label)) << "node " << label;
    for (int a = 0; a < 3; ++a)
      EXPECT_NEAR(got.values[3 * k + a], want.values[3 * row[label] + a], 1e-5 * largest)
          << "node " << label << " component " << a;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Plates, CoarseMeshRun,
    testing::Values(CosCase{"thick_tet4", "--plate 0.02 0.02 0.012 --cells 6 6 6", "-tet4", false},
                    CosCase{"thick_tet10", "--plate 0.02 0.02 0.012 --cells 6 6 6", "-tet10", false},
                    CosCase{"one_cell_tet4", "--plate 0.02 0.015 0.002 --cells 4 3 1", "-tet4", true}),
    [](const testing::TestParamInfo<CosCase>& info) { return std::string(info.param.name); });

}  // namespace
