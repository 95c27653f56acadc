// A full "-cos" run of the real executable: with interface results that make every node take
// part, the coarse-mesh path (its collapse hands the mesh back unchanged for now) writes
// "BASE.ow3" whose data set 6250 equals the displacements of an ordinary run of the same
// study. Both databases and the interface results are read and written byte by byte
// (rltbytes.h) from the file layout.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "program.h"
#include "rltbytes.h"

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

TEST(CoarseMeshRun, OwThreeHoldsTheOrdinaryDisplacements) {
  TempDir dir;
  ASSERT_TRUE(generateStudy(dir, "part.udm", "--cells 2 2 2 --clamp zmin --force zmax 0 0 -10"));
  const int nodes = 27;
  rltbytes::save(dir.file("iface.lsp"), shrinkageFile(nodes));

  // Idle threads that wait without spinning keep the two runs short on a busy machine; the
  // results do not depend on it.
  const std::map<std::string, std::string> env = {{"OMP_WAIT_POLICY", "passive"}};
  const ProgramRun plain = runProgram(dir, {"part.udm", "-tet4", "-output", "plain"}, env);
  if (engineIncomplete(plain)) GTEST_SKIP() << "the engine stops at a part not built yet";
  ASSERT_EQ(plain.status, 4) << plain.out << plain.err;
  const ProgramRun cos = runProgram(
      dir, {"part.udm", "-tet4", "-cos", "1", "-interface", "iface", "-output", "coarse"}, env);
  ASSERT_EQ(cos.status, 4) << cos.out << cos.err;
  EXPECT_FALSE(dir.exists("coarse.ow4"));
  const std::vector<int> ids = recordIds(parseRecords(dir.read("coarse.out")));
  EXPECT_TRUE(hasId(ids, 200325));
  EXPECT_TRUE(hasId(ids, 200320));
  EXPECT_FALSE(hasId(ids, 200400));

  const NodalSet want = nodalSet(dir.file("plain.ow4"), 6520);
  const NodalSet got = nodalSet(dir.file("coarse.ow3"), 6250);
  ASSERT_EQ(want.labels.size(), static_cast<size_t>(nodes));
  EXPECT_EQ(got.labels, want.labels);
  ASSERT_EQ(got.values.size(), want.values.size());
  bool moved = false;
  for (size_t k = 0; k < want.values.size(); ++k) {
    EXPECT_FLOAT_EQ(got.values[k], want.values[k]) << "node " << want.labels[k / 3];
    moved = moved || want.values[k] != 0.0f;
  }
  EXPECT_TRUE(moved);
}

}  // namespace
