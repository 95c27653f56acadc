/*
 * Checks three layers over the C-style model calls: wrappers that answer corner and edge queries
 * for one record, the connectivity that links wrappers through shared edges, and the holder and
 * activator that manage which model is current. Meshes are created in the current model, which the
 * fixture sets to model_. Connectivity reads them when Initialise runs, so elements must exist by
 * then or be added by hand. Tests that switch models put model_ back before they end, because
 * record lookups and the fixture depend on it.
 */
#include "udm/zudmwrap.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "udm/zudmconn.h"
#include "udm/zudmdb.h"
#include "udmfixture.h"
#include "zudmmesh.h"

namespace {

using Wrappers = UdmModelTest;

// Index queries give label 0 when out of range, while LocalIndex reports a miss with a number that
// depends on the class: 3 for a triangle, 2 for a beam, 7 for a wedge or tetrahedron.
TEST_F(Wrappers, VirtualSlotsPerClass) {
  Mesh m;
  // Each element gets its own block of labels, so a returned label shows both element and corner.
  // The nodes all lie on one line, since only topology is tested.
  for (int32_t l : {11, 12, 13, 21, 22, 31, 32, 33, 34, 35, 36, 41, 42, 43, 44})
    m.nodes.push_back({l, double(l), 0, 0});
  m.tris = {{1, 11, 12, 13}};
  m.beams = {{101, 21, 22, 0}};
  m.wedges = {{301, {31, 32, 33, 34, 35, 36}}};
  m.tets = {{201, 41, 42, 43, 44}};
  m.create();

  ZUdmNodeWrap node(static_cast<_UdmNode*>(nodeRecord(12)));
  ZUdmTriWrap tri(static_cast<_UdmTri3*>(elementRecord(UDM_TRI3, 1)));
  ZUdmTriWrap flipped(static_cast<_UdmTri3*>(elementRecord(UDM_TRI3, 1)));
  // Orientation belongs to the wrapper, not the record: both triangle wrappers share one record,
  // yet only this one walks backwards, so its edge 0 runs from 11 to 13 instead of 12.
  flipped.orientation = 1;
  ZUdmBeamWrap beam(static_cast<_Udm1Det*>(elementRecord(UDM_1DET, 101)));
  ZUdmWedgWrap wedge(static_cast<_UdmWedg*>(elementRecord(UDM_WEDG, 301)));
  ZUdmTetWrap tet(static_cast<_UdmTet4*>(elementRecord(UDM_TET4, 201)));

  struct Case {
    std::string name;
    std::function<int(int)> op;
    std::vector<std::pair<int, int>> argResult;
  };
  // EdgeNodeId gives the far end of a local edge. Triangle edge 2 starts at 13 and wraps to 11;
  // wedge edge 5 likewise runs from 36 to 31. The tetrahedron has a gap: 3 and 4 give 0, but 5
  // gives 41.
  const std::vector<Case> cases = {
      {"node NodeId", [&](int i) { return node.NodeId(i); }, {{0, 12}, {5, 12}}},
      {"node EdgeNodeId", [&](int i) { return node.EdgeNodeId(i); }, {{0, 0}}},
      {"node LocalIndex", [&](int l) { return node.LocalIndex(l); }, {{12, 0}}},
      {"tri NodeId", [&](int i) { return tri.NodeId(i); },
       {{0, 11}, {2, 13}, {3, 0}, {-1, 0}}},
      {"tri EdgeNodeId", [&](int i) { return tri.EdgeNodeId(i); },
       {{0, 12}, {1, 13}, {2, 11}, {3, 0}}},
      {"flipped tri EdgeNodeId", [&](int i) { return flipped.EdgeNodeId(i); },
       {{0, 13}, {1, 11}, {2, 12}, {3, 0}}},
      {"tri LocalIndex", [&](int l) { return tri.LocalIndex(l); }, {{11, 0}, {13, 2}, {99, 3}}},
      {"beam EdgeNodeId", [&](int i) { return beam.EdgeNodeId(i); }, {{0, 22}, {1, 21}, {2, 0}}},
      {"beam LocalIndex", [&](int l) { return beam.LocalIndex(l); }, {{21, 0}, {22, 1}, {9, 2}}},
      {"wedge EdgeNodeId", [&](int i) { return wedge.EdgeNodeId(i); },
       {{0, 32}, {4, 36}, {5, 31}, {6, 0}}},
      {"wedge LocalIndex", [&](int l) { return wedge.LocalIndex(l); },
       {{31, 0}, {36, 5}, {99, 7}}},
      {"tet NodeId", [&](int i) { return tet.NodeId(i); }, {{3, 44}, {4, 0}}},
      {"tet EdgeNodeId", [&](int i) { return tet.EdgeNodeId(i); },
       {{0, 42}, {2, 44}, {3, 0}, {4, 0}, {5, 41}, {6, 0}}},
      {"tet LocalIndex", [&](int l) { return tet.LocalIndex(l); }, {{44, 3}, {99, 7}}},
  };
  for (const Case& c : cases) {
    for (const auto& [arg, result] : c.argResult) EXPECT_EQ(c.op(arg), result) << c.name << " " << arg;
  }
  EXPECT_EQ(tri.userValue, 0);
  EXPECT_EQ(tri.userFlag, 0);
  EXPECT_EQ(node.data, nullptr);
  EXPECT_EQ(tet.flag, 0);
  EXPECT_EQ(tri.edges.capacity() >= 3, true);
  // These wrappers were built straight from records, so no edges have been linked to them yet.
  EXPECT_FALSE(tri.IsComplete());
  EXPECT_TRUE(node.IsComplete());

  // Linked wrappers: every element has all its edges.
  ZUdmConnectivity conn(model_);
  conn.Initialise(false);
  EXPECT_TRUE(conn.Triangles().at(1)->IsComplete());
  EXPECT_TRUE(conn.Beams().at(101)->IsComplete());
  EXPECT_TRUE(conn.Wedges().at(301)->IsComplete());
  EXPECT_TRUE(conn.Tets().at(201)->IsComplete());
  EXPECT_FALSE(conn.Nodes().at(11)->IsComplete());  // a node has no edges of its own

  // An edge copy takes the nodes, the triangles and the first flag only.
  ZUdmEdgeWrap* e = conn.FindEdge(nodeRecord(11), nodeRecord(12));
  ASSERT_NE(e, nullptr);
  // Non-zero flags let a copied value be told apart from a default one.
  e->flag0 = 3;
  e->flag1 = 4;
  // Edge 11-12 belongs only to the triangle, so a tetrahedron is attached by hand to give the copy
  // something to leave out.
  e->tetras.push_back(conn.Tets().at(201).get());
  const ZUdmEdgeWrap copy(*e);
  e->tetras.clear();
  EXPECT_EQ(copy.first, e->first);
  EXPECT_EQ(copy.second, e->second);
  EXPECT_EQ(copy.triangles, e->triangles);
  EXPECT_EQ(copy.flag0, 3);
  EXPECT_EQ(copy.flag1, 0);
  EXPECT_TRUE(copy.tetras.empty());
}

TEST_F(Wrappers, DegenerateElementsAreRefusedOrLinkedWithoutSelfEdges) {
  // Nodes 98 and 99 are never created, yet create() still expects success: the model accepts such
  // elements, and it is the connectivity that refuses them.
  Mesh m{{{1, 0, 0, 0}, {2, 1, 0, 0}, {3, 0, 1, 0}, {4, 0, 0, 1}, {5, 1, 0, 1}},
         {},
         {{201, 1, 2, 3, 99}},                  // a corner without NODE
         {{101, 1, 1, 0}, {102, 1, 98, 0}},     // both ends the same / a missing end
         {{301, {1, 2, 3, 4, 5, 4}}}};          // collapsed: top corners 4 and 6 coincide
  m.create();
  ZUdmConnectivity conn(model_);
  conn.Initialise(false);
  EXPECT_TRUE(conn.Tets().empty());
  EXPECT_TRUE(conn.Beams().empty());
  // The collapsed wedge is kept, with the distinct edges 1-2, 2-3, 1-3, 4-5, 1-4, 2-5 and 3-4.
  ASSERT_EQ(conn.Wedges().size(), 1u);
  // Of the 9 local edges, (3,5) joins node 4 to itself and is left out, and (4,5) repeats 4-5.
  EXPECT_EQ(conn.Edges().size(), 7u);
  for (const auto& [key, e] : conn.Edges()) EXPECT_NE(e->first, e->second);
  // A zero corner never links, not even with a NODE 0 missing.
  void* zero = nullptr;
  const int32_t six[6] = {1, 2, 3, 0, 4, 5};
  // Created after Initialise, so it has to be offered to the connectivity explicitly.
  ASSERT_EQ(udmWedgCreate(302, 0, 1, 0, 0, nullptr, 0, 0, six, &zero), UDM_OK);
  EXPECT_EQ(conn.AddWedge(zero), nullptr);
  EXPECT_EQ(conn.Wedges().size(), 1u);
}

// A holder closes its model on destruction unless Detach has taken it away, and an activator puts
// back whatever was current before it, including none.
TEST_F(Wrappers, DbHoldsActivatorSwitchesAndRestores) {
  _UdmModel* other = nullptr;
  ASSERT_EQ(udmNewModel(&other), UDM_OK);
  {
    ZUdmDb db(other);
    {
      ZUdmActivator active(db);
      EXPECT_EQ(udmCurrentModel(), other);
      // Destroyed before the outer activator, so it must leave the current model alone; the outer
      // one then restores model_.
      ZUdmActivator again(db);  // already current: nothing to remember
      EXPECT_EQ(udmCurrentModel(), other);
    }
    EXPECT_EQ(udmCurrentModel(), model_);
    // From no current model back to none.
    udmSetCurrentModel(nullptr);
    {
      ZUdmActivator active(db);
      EXPECT_EQ(udmCurrentModel(), other);
    }
    EXPECT_EQ(udmCurrentModel(), nullptr);
    udmSetCurrentModel(model_);
    // Detach hands the model back and empties the holder, so leaving this scope closes nothing.
    EXPECT_EQ(db.Detach(), other);
    EXPECT_EQ(db.Model(), nullptr);
  }
  // Detached: still open. A holder that keeps its model closes it (the leak checker watches).
  udmSetCurrentModel(other);
  // Succeeds only if the model outlived its former holder.
  ASSERT_EQ(udmInitModel(), UDM_OK);
  // Makes model_ current again first, so the check below shows that closing another model does not
  // disturb it.
  udmSetCurrentModel(model_);
  { ZUdmDb owner(other); }
  EXPECT_EQ(udmCurrentModel(), model_);
}

// ElementNodes must work while no model is current, so model_ is made current only for the label
// lookups that build the cases.
TEST_F(Wrappers, ElementNodesByType) {
  Mesh m = loneTriangle();
  // Only nodes 1 to 3 exist. The higher labels need no records, because the test compares the
  // stored label arrays and never resolves them.
  m.tets = {{201, 1, 2, 3, 4}};
  m.beams = {{101, 2, 3, 0}};
  m.wedges = {{301, {1, 2, 3, 4, 5, 6}}};
  m.create();
  const int32_t inteNodes[5] = {7, 8, 9, 10, 11};
  void* inte = nullptr;
  ASSERT_EQ(udmInteCreate(401, 0, 1, 0, 0, nullptr, 0, 0, 5, inteNodes, &inte), UDM_OK);

  udmSetCurrentModel(nullptr);
  ZUdmDb db(model_);
  struct Case {
    const char* name;
    void* entity;
    std::vector<int32_t> labels;
  };
  udmSetCurrentModel(model_);
  const std::vector<Case> cases = {
      {"TRI3", elementRecord(UDM_TRI3, 1), {1, 2, 3}},
      {"TET4", elementRecord(UDM_TET4, 201), {1, 2, 3, 4}},
      {"1DET", elementRecord(UDM_1DET, 101), {2, 3}},
      {"WEDG", elementRecord(UDM_WEDG, 301), {1, 2, 3, 4, 5, 6}},
      {"INTE", inte, {7, 8, 9, 10, 11}},
  };
  udmSetCurrentModel(nullptr);
  for (const Case& c : cases) {
    const int32_t* n = db.ElementNodes(c.entity);
    ASSERT_NE(n, nullptr) << c.name;
    // The pointer carries no length, so the expected list decides how many labels are read.
    EXPECT_EQ(std::vector<int32_t>(n, n + c.labels.size()), c.labels) << c.name;
  }
  // The calls must also leave the current model as they found it, here none.
  EXPECT_EQ(udmCurrentModel(), nullptr);
  udmSetCurrentModel(model_);
  // A node record is not an element, so it yields null just as a null entity does.
  EXPECT_EQ(db.ElementNodes(nodeRecord(1)), nullptr);
  EXPECT_EQ(db.ElementNodes(nullptr), nullptr);
  // The holder was wrapped around the fixture's own model and would otherwise close it on leaving
  // the test.
  db.Detach();
}

}  // namespace
