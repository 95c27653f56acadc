#include "udm/udmhybrid.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "meshops/tetcollapse.h"
#include "udm/zudmconn.h"
#include "udmfixture.h"
#include "zudmmesh.h"

namespace {

class Hybrid : public UdmModelTest {
 protected:
  // Runs the chain entry with maxRows rows of n entries, each preset to `fill`.
  std::vector<int> chains(int maxRows, int n, int* filled, int fill = 0) {
    std::vector<int> rows(static_cast<size_t>(maxRows * n), fill);
    *filled = UdmHybridInterfaceChains(model_, rows.data(), maxRows, n);
    return rows;
  }
};

// One wedge 1-2-3 / 4-5-6 between a tetra below (apex 7) and a tetra above (apex 8): all six
// wedge nodes are interface nodes; the apexes are tetra-only and lie backwards.
Mesh sandwich() {
  return {{{1, 0, 0, 0}, {2, 1, 0, 0}, {3, 0, 1, 0}, {4, 0, 0, 1}, {5, 1, 0, 1}, {6, 0, 1, 1},
           {7, 0.3, 0.3, -1}, {8, 0.3, 0.3, 2}},
          {},
          {{201, 1, 2, 3, 7}, {202, 4, 5, 6, 8}},
          {},
          {{301, {1, 2, 3, 4, 5, 6}}}};
}

// Two wedges on the vertical edge 1-4; a strip of triangles in y = 0 runs from 1 up to 4 through
// node 9 half way, with a second column 10-11-12 at x = -1.
Mesh strip() {
  return {{{1, 0, 0, 0},   {9, 0, 0, 0.5},  {4, 0, 0, 1},   {10, -1, 0, 0},  {11, -1, 0, 0.5},
           {12, -1, 0, 1}, {2, 1, 0, 0},    {3, 0, 1, 0},   {5, 1, 0, 1},    {6, 0, 1, 1},
           {20, 0, -1, 0}, {21, 1, -1, 0},  {22, 0, -1, 1}, {23, 1, -1, 1}},
          {{1, 1, 9, 10}, {2, 9, 11, 10}, {3, 9, 4, 11}, {4, 4, 12, 11}},
          {},
          {},
          {{301, {1, 2, 3, 4, 5, 6}}, {302, {1, 20, 21, 4, 22, 23}}}};
}

// A strip 26 levels high from 1000 (z = 0) to 1026 (z = 26) with a second column 2000..2026.
Mesh tallStrip() {
  Mesh m;
  for (int k = 0; k <= 26; ++k) {
    m.nodes.push_back({1000 + k, 0, 0, double(k)});
    m.nodes.push_back({2000 + k, -1, 0, double(k)});
  }
  for (int k = 0; k < 26; ++k) {
    m.tris.push_back({1 + 2 * k, 1000 + k, 1001 + k, 2000 + k});
    m.tris.push_back({2 + 2 * k, 1001 + k, 2001 + k, 2000 + k});
  }
  for (int l = 3001; l <= 3004; ++l) m.nodes.push_back({l, double(l - 3000), 5, 0});
  m.wedges = {{301, {1000, 3001, 3002, 1026, 3003, 3004}}};
  return m;
}

TEST_F(Hybrid, CountsInterfacePairs) {
  struct Case {
    std::string name;
    Mesh mesh;
    int count;
  };
  const std::vector<Case> cases = {
      {"no wedges", closedBox(), 0},
      {"wedge layer between two tetra meshes", sandwich(), 3},
      {"wedges beside a triangle strip", strip(), 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(udmCloseModel(&model_), UDM_OK);
    ASSERT_EQ(udmNewModel(&model_), UDM_OK);
    udmSetCurrentModel(model_);
    ASSERT_EQ(udmInitModel(), UDM_OK);
    c.mesh.create();
    EXPECT_EQ(UdmHybridInterfaceCount(model_), c.count);
    int filled = -1;
    chains(4, 2, &filled);
    EXPECT_EQ(filled, c.count);
  }
}

TEST_F(Hybrid, NodeClasses) {
  strip().create();
  UdmNodeClassMap classes;
  EXPECT_EQ(udmClassifyInterfaceNodes(model_, classes), 1u);
  struct Expect {
    int32_t label;
    int32_t cls;
  };
  for (const Expect& e : std::vector<Expect>{{1, UDM_NODECLASS_INTERFACE},
                                             {4, UDM_NODECLASS_INTERFACE},
                                             {2, UDM_NODECLASS_WEDGE},
                                             {23, UDM_NODECLASS_WEDGE},
                                             {9, UDM_NODECLASS_VOLUME},
                                             {12, UDM_NODECLASS_VOLUME},
                                             {77, UDM_NODECLASS_NONE}})
    EXPECT_EQ(classes.ClassOf(e.label), e.cls) << e.label;
  EXPECT_EQ(classes.CountClass(UDM_NODECLASS_WEDGE), 8);
  classes.InsertClass(9, UDM_NODECLASS_CHAIN_END);  // has a class: kept
  EXPECT_EQ(classes.ClassOf(9), UDM_NODECLASS_VOLUME);
}

TEST_F(Hybrid, ChainRows) {
  struct Case {
    std::string name;
    Mesh mesh;
    int maxRows, n;
    int filled;
    std::vector<int> rows;  // maxRows * n, unfilled rows keep the preset -7
  };
  std::vector<int> tall30(30, 0);
  for (int i = 0; i <= 20; ++i) tall30[i] = 1000 + i;  // 20 nodes placed at most
  tall30[29] = 1026;
  const std::vector<Case> cases = {
      {"n = 2 gives the ends only", sandwich(), 3, 2, 3, {1, 4, 2, 5, 3, 6}},
      // Neighbours of each bottom node are wedge nodes or the apex below: nothing forward.
      {"no forward neighbour keeps zeros", sandwich(), 3, 4, 3,
       {1, 0, 0, 4, 2, 0, 0, 5, 3, 0, 0, 6}},
      {"rows stop at maxRows", sandwich(), 2, 3, 2, {1, 0, 4, 2, 0, 5}},
      // 9 is straight up from 1; from 9 nothing of class 2 points further up (11 is level).
      // The second wedge's edge 1-4 has class-6 ends by then and is not filled again.
      {"chain through the strip", strip(), 3, 4, 1, {1, 9, 0, 4, -7, -7, -7, -7, -7, -7, -7, -7}},
      {"chain fills the row", strip(), 1, 3, 1, {1, 9, 4}},
      {"at most 20 nodes in a row", tallStrip(), 1, 30, 1, tall30},
      {"short row stops at n - 2", tallStrip(), 1, 6, 1, {1000, 1001, 1002, 1003, 1004, 1026}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(udmCloseModel(&model_), UDM_OK);
    ASSERT_EQ(udmNewModel(&model_), UDM_OK);
    udmSetCurrentModel(model_);
    ASSERT_EQ(udmInitModel(), UDM_OK);
    c.mesh.create();
    int filled = -1;
    std::vector<int> rows = chains(c.maxRows, c.n, &filled, -7);
    // Rows that were filled start from zero; compare them, and the rest stays preset.
    EXPECT_EQ(filled, c.filled);
    EXPECT_EQ(rows, c.rows);
  }
}

TEST_F(Hybrid, EntriesRestoreTheCallersModelAndRefuseBadRows) {
  sandwich().create();
  _UdmModel* other = nullptr;
  ASSERT_EQ(udmNewModel(&other), UDM_OK);
  for (_UdmModel* caller : {other, static_cast<_UdmModel*>(nullptr)}) {
    udmSetCurrentModel(caller);
    EXPECT_EQ(UdmHybridInterfaceCount(model_), 3);
    EXPECT_EQ(udmCurrentModel(), caller);
    std::vector<int> rows(6, 0);
    EXPECT_EQ(UdmHybridInterfaceChains(model_, rows.data(), 3, 2), 3);
    EXPECT_EQ(udmCurrentModel(), caller);
  }
  udmSetCurrentModel(model_);
  udmFreeModel(other);
  int row[2] = {5, 5};
  EXPECT_EQ(UdmHybridInterfaceChains(model_, nullptr, 3, 2), 0);
  EXPECT_EQ(UdmHybridInterfaceChains(model_, row, 0, 2), 0);
  EXPECT_EQ(UdmHybridInterfaceChains(model_, row, 1, 1), 0);
  EXPECT_EQ(row[0], 5);
  EXPECT_EQ(UdmHybridInterfaceCount(nullptr), 0);
}

// Making a model hands the two entries to the collapse library, which asks them through
// untyped model pointers.
TEST_F(Hybrid, ModelsRegisterTheEntriesWithTheCollapseLibrary) {
  TetCollapseSetHybridInterfaceFunctions(nullptr, nullptr);
  _UdmModel* other = nullptr;
  ASSERT_EQ(udmNewModel(&other), UDM_OK);
  udmFreeModel(other);
  TetCollapseHybridCountFn count = nullptr;
  TetCollapseHybridChainsFn chains = nullptr;
  TetCollapseHybridInterfaceFunctions(&count, &chains);
  ASSERT_NE(count, nullptr);
  ASSERT_NE(chains, nullptr);
  sandwich().create();
  EXPECT_EQ(count(model_), UdmHybridInterfaceCount(model_));
  std::vector<int> viaCollapse(6, 0), direct(6, 0);
  EXPECT_EQ(chains(model_, viaCollapse.data(), 3, 2), 3);
  EXPECT_EQ(UdmHybridInterfaceChains(model_, direct.data(), 3, 2), 3);
  EXPECT_EQ(viaCollapse, direct);
}

TEST_F(Hybrid, ChainMarksPlacedNodes) {
  strip().create();
  UdmNodeClassMap classes;
  udmClassifyInterfaceNodes(model_, classes);
  ZUdmConnectivity conn(model_);
  conn.SetIncludeWedges(false);
  conn.Initialise(false);
  int row[5] = {1, 0, 0, 0, 4};
  EXPECT_EQ(udmNodeChainThroughVolume(model_, conn, classes, row, 5), 1);
  EXPECT_EQ(classes.ClassOf(9), UDM_NODECLASS_INTERFACE);
  EXPECT_EQ(std::vector<int>(row, row + 5), (std::vector<int>{1, 9, 0, 0, 4}));
  // Coincident ends: no direction, nothing lies forward.
  int same[4] = {1, 0, 0, 1};
  EXPECT_EQ(udmNodeChainThroughVolume(model_, conn, classes, same, 4), 0);
}

}  // namespace
