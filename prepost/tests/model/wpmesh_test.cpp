// Analysis-model records: start values, tetrahedron orientation, label-indexed arrays, release.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "model/wpmesh.h"
#include "prepost/wpglobals.h"
#include "wpmsg.h"

namespace {

// Takes the records of the analysis model from creation to release: a test makes them through
// their constructors, compares the start values and then frees them singly or with their model.
// The tests of loose tetrahedra get four nodes from the holder below, which frees them at the end
// of its scope. Tests with a model put records into its arrays at slot label - 1 and leave the
// release to free_model. The settings are reset around each test, because new_tet reads the
// element order from them. Ownership shows in the sanitizer build, so the release tests first give
// the owning pointers something to free.
struct Corners {
  iNodeP* n[4];
  explicit Corners(const double (&xyz)[4][3]) {
    for (int k = 0; k < 4; ++k) n[k] = new_node(k + 1, xyz[k][0], xyz[k][1], xyz[k][2]);
  }
  // The nodes belong to this holder and not to the tetrahedra made on them, so free_tet must leave
  // them alone.
  ~Corners() {
    for (iNodeP* p : n) free_node(p);
  }
};

class WpRecords : public testing::Test {
 protected:
  // The settings are global to the process: an element order left at 2 by one test would change
  // the tetrahedra of the next.
  void SetUp() override { wpGlobalsReset(); }
  void TearDown() override { wpGlobalsReset(); }
};

// The sign is that of the triple product of the edges from corner 0. In the case "negative" the
// edges (0,1,0), (1,0,0), (0,0,1) give -1; exchanging corners 1 and 2 turns that into +1, while
// corners 0 and 3 keep their places.
TEST_F(WpRecords, TetOrientationIsMadePositive) {
  struct Case {
    const char* name;
    double xyz[4][3];
    bool swapped;
  };
  // The flat case has a product of 0 in either order, so its corners stay as given. The far one
  // has the same edges as "negative" once corner 0 is subtracted. The tiny one gives only 1e-18,
  // which still counts as positive.
  const Case cases[] = {
      {"positive", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, false},
      {"negative", {{0, 0, 0}, {0, 1, 0}, {1, 0, 0}, {0, 0, 1}}, true},
      {"degenerate (flat)", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}}, false},
      {"negative, far from the origin",
       {{1000.5, -20, 7}, {1000.5, -19, 7}, {1001.5, -20, 7}, {1000.5, -20, 8}},
       true},
      {"tiny positive (micrometres)",
       {{0, 0, 0}, {1e-6, 0, 0}, {0, 1e-6, 0}, {0, 0, 1e-6}},
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Corners k(c.xyz);
    iTetEP* t = new_tet(k.n[0], k.n[1], k.n[2], k.n[3], 17);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->tetraNumber, 17);
    EXPECT_EQ(t->corner[0], k.n[0]);
    EXPECT_EQ(t->corner[1], c.swapped ? k.n[2] : k.n[1]);
    EXPECT_EQ(t->corner[2], c.swapped ? k.n[1] : k.n[2]);
    EXPECT_EQ(t->corner[3], k.n[3]);
    // Zero has to be allowed here because of the flat case.
    EXPECT_GE(tet_orientation(t->corner[0], t->corner[1], t->corner[2], t->corner[3]), 0.0);
    free_tet(t);
  }
}

TEST_F(WpRecords, NewTetStartValuesFollowTheElementOrder) {
  const double xyz[4][3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  Corners k(xyz);
  struct Case {
    int setting;
    int order;
    bool sideSlots;
  };
  // Settings 0 and 1 both end as order 1 and differ in the side slots only, so code that needs the
  // slots must test the pointer and not the order.
  for (const Case c : {Case{0, 1, true}, Case{1, 1, false}, Case{2, 2, true}}) {
    SCOPED_TRACE(c.setting);
    // Must be set before new_tet, which fixes order and side slots at creation.
    wpGlobals.elementOrder = c.setting;
    iTetEP* t = new_tet(k.n[0], k.n[1], k.n[2], k.n[3], 3);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->order, c.order);
    ASSERT_EQ(t->side != nullptr, c.sideSlots);
    if (t->side) {
      for (int s = 0; s < 6; ++s) EXPECT_EQ(t->side[s], nullptr);
    }
    EXPECT_EQ(t->state, 0);
    EXPECT_EQ(t->typeCode, 0);
    EXPECT_EQ(t->propertySet, 0);
    EXPECT_EQ(t->pending, 0);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(t->neighbour[i], nullptr);
    for (int i = 0; i < 3; ++i) {
      // Only the principal values and the diagonal of the orientation start at 1; stiffness,
      // expansion and density stay zero until a material is given.
      EXPECT_EQ(t->mat->E[i], 0.0);
      EXPECT_EQ(t->mat->nu[i], 0.0);
      EXPECT_EQ(t->mat->G[i], 0.0);
      EXPECT_EQ(t->mat->alpha[i], 0.0);
      EXPECT_EQ(t->mat->principal[i], 1.0);
      for (int j = 0; j < 3; ++j) EXPECT_EQ(t->mat->orient[i][j], i == j ? 1.0 : 0.0);
    }
    EXPECT_EQ(t->mat->density, 0.0);
    EXPECT_EQ(t->aniso, nullptr);
    EXPECT_EQ(t->volumeShrinkP, nullptr);
    // Read before the strain array is asked for: an element without one must still answer 0 for
    // each of the 24 values.
    for (int i = 0; i < 24; ++i) EXPECT_EQ(wpTetInitialStrain(t, i), 0.0);
    // Created zero on first write.
    double* strains = wpTetInitialStrains(t);
    ASSERT_NE(strains, nullptr);
    for (int i = 0; i < 24; ++i) EXPECT_EQ(strains[i], 0.0);
    // A second call has to return the same array, or values already written would be lost.
    EXPECT_EQ(wpTetInitialStrains(t), strains);
    EXPECT_EQ(t->faceLoads, nullptr);
    free_tet(t);
  }
}

TEST_F(WpRecords, TrianglesBeamsAndNodes) {
  iNodeP* a = new_node(4, 0.0, 0.0, 0.0);
  iNodeP* b = new_node(9, 3.0, 4.0, 12.0);
  iNodeP* c = new_node(2, 0.0, 1.0, 0.0);
  EXPECT_EQ(b->label, 9);
  EXPECT_EQ(b->z, 12.0);
  EXPECT_EQ(b->state, 0);
  EXPECT_EQ(b->load, nullptr);
  // The offsets 3, 4 and 12 give sqrt(9 + 16 + 144) = 13 exactly.
  EXPECT_DOUBLE_EQ(node_distance(a, b), 13.0);

  iBeamEP* beam = new_beam(a, b, 5, 0.0, 0);
  EXPECT_EQ(beam->label, 5);
  EXPECT_EQ(beam->node[0], a);
  EXPECT_EQ(beam->node[1], b);
  // The beam takes its length from its end nodes; no 13 is passed in.
  EXPECT_DOUBLE_EQ(beam->length, 13.0);

  iTriEP* tri = new_surface_triangle(nullptr, a, b, c, 8);
  bdMesh* mesh = new_boundary_mesh(1, 3);
  bdTriEP* btri = new_boundary_triangle(mesh, c, b, a, 1);
  for (int i = 0; i < 3; ++i) {
    // The angles start at a constant whatever the corners are; these corners form no equilateral
    // triangle. The constant is compared exactly.
    EXPECT_EQ(tri->angle[i], 1.0471975333333334);
    EXPECT_EQ(btri->angle[i], 1.0471975333333334);
  }
  EXPECT_EQ(tri->corner[0], a);
  EXPECT_EQ(tri->corner[2], c);
  EXPECT_EQ(btri->corner[0], c);
  EXPECT_EQ(btri->label, 1);
  EXPECT_EQ(btri->matchKind, 0);
  EXPECT_EQ(btri->facing, nullptr);
  // The counts are the sizes asked for, not the number of filled slots: nodeCount is 3 although
  // only one node is entered below.
  EXPECT_EQ(mesh->triCount, 1);
  EXPECT_EQ(mesh->nodeCount, 3);
  mesh->tris[0] = btri;
  mesh->nodes[0] = a;
  btri->owned[0] = std::malloc(16);
  free_boundary_mesh(mesh);  // the triangle goes with the mesh, the node stays

  // Sizes of zero give null arrays instead of empty ones, and the release must cope with that.
  bdMesh* empty = new_boundary_mesh(0, 0);
  EXPECT_EQ(empty->tris, nullptr);
  EXPECT_EQ(empty->nodes, nullptr);
  free_boundary_mesh(empty);
  free_boundary_mesh(nullptr);

  free_surface_triangle(tri);
  free_beam(beam);
  // Node a was also listed in the released boundary mesh; had the mesh freed it, this would be a
  // second release.
  free_node(a);
  free_node(b);
  free_node(c);
}

TEST_F(WpRecords, ModelArraysAreSizedByTheLargestLabels) {
  // The first five numbers count the records, the other six are largest labels. With 3 nodes and a
  // largest label of 30, nodes gets 30 slots, and label 30 belongs in nodes[29].
  wpMesh* m = new_model("plate.udm", 3, 0, 1, 2, 0, 30, 12, 12, 0, 7, 0);
  ASSERT_NE(m, nullptr);
  EXPECT_STREQ(m->studyPath, "plate.udm");
  EXPECT_EQ(m->nodeCount, 3);
  // Not passed in but summed over the element kinds: 0 + 1 + 2 + 0 = 3.
  EXPECT_EQ(m->elementCount, 3);
  EXPECT_EQ(m->beamCount, 1);
  EXPECT_EQ(m->tetCount, 2);
  EXPECT_EQ(m->maxNodeNumber, 30);
  EXPECT_EQ(m->maxElementNumber, 12);
  EXPECT_EQ(m->maxBeamNumber, 12);
  EXPECT_EQ(m->maxTriNumber, 0);
  EXPECT_EQ(m->maxTetENumber, 7);
  EXPECT_EQ(m->sideCount, 0);
  EXPECT_EQ(m->sideCounter, 0);
  EXPECT_EQ(m->maxNodeConnected, 0);
  EXPECT_EQ(m->linkCount, 0);
  EXPECT_EQ(m->linkNodes, nullptr);
  EXPECT_EQ(m->tris, nullptr);    // size 0
  EXPECT_EQ(m->wedges, nullptr);  // size 0
  EXPECT_EQ(m->sideAddress, nullptr);
  ASSERT_NE(m->nodes, nullptr);
  ASSERT_NE(m->tets, nullptr);
  // Slots without a record are null, so a loop over labels has to skip them.
  for (int i = 0; i < 30; ++i) EXPECT_EQ(m->nodes[i], nullptr);
  for (int i = 0; i < 7; ++i) EXPECT_EQ(m->tets[i], nullptr);
  free_model(m);
  free_model(nullptr);
}

TEST_F(WpRecords, SidesNumberTheirMidSideNodesAfterTheLargestNodeLabel) {
  wpMesh* m = new_model("s", 2, 0, 0, 1, 0, 1000, 1, 0, 0, 1, 0);
  iNodeP* a = m->nodes[0] = new_node(1, 0, 0, 0);
  iNodeP* b = m->nodes[999] = new_node(1000, 1, 0, 0);
  // new_side does not look for an existing side between the same nodes: the reversed pair gets a
  // record and a number of its own. The label is the largest node label plus the running counter,
  // here 1000 + 1 and 1000 + 2.
  iSideP* s1 = new_side(m, a, b);
  iSideP* s2 = new_side(m, b, a);
  EXPECT_EQ(s1->midLabel, 1001);
  EXPECT_EQ(s2->midLabel, 1002);
  EXPECT_EQ(s1->node1, a);
  EXPECT_EQ(s1->node2, b);
  EXPECT_EQ(s1->state, 0);
  EXPECT_EQ(m->sideCounter, 2);
  // The model owns the sides through sideAddress; node lists hold pointers only.
  m->sideAddress = static_cast<iSideP**>(std::calloc(4, sizeof(iSideP*)));
  m->sideAddress[0] = s1;
  m->sideAddress[1] = s2;
  m->sideCount = 2;
  a->sides = static_cast<iSideP**>(std::calloc(2, sizeof(iSideP*)));
  a->sides[0] = s1;
  a->sides[1] = s2;
  a->sideCount = 2;
  s1->neighbours = static_cast<iNodeP**>(std::calloc(2, sizeof(iNodeP*)));
  free_model(m);  // the sanitizer build reports anything left behind
}

TEST_F(WpRecords, FreeModelReleasesEverythingItOwns) {
  const double xyz[4][3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  wpMesh* m = new_model("f", 4, 1, 0, 1, 0, 4, 6, 0, 6, 5, 0);
  for (int k = 0; k < 4; ++k) m->nodes[k] = new_node(k + 1, xyz[k][0], xyz[k][1], xyz[k][2]);
  // Both elements sit at label - 1 in the array of their kind: tetrahedron 5 in tets[4], triangle
  // 6 in tris[5].
  iTetEP* t = m->tets[4] = new_tet(m->nodes[0], m->nodes[1], m->nodes[2], m->nodes[3], 5);
  iTriEP* tri = m->tris[5] = new_surface_triangle(m, m->nodes[0], m->nodes[1], m->nodes[2], 6);
  wpFaceLoads* f = new_face_loads(t);
  EXPECT_EQ(t->faceLoads, f);
  EXPECT_EQ(f->word, 0);
  // A face has no values until it is loaded; below only face 2 gets some, so the release meets
  // both null and filled entries.
  for (double* face : f->face) EXPECT_EQ(face, nullptr);
  f->face[2] = static_cast<double*>(std::calloc(6, sizeof(double)));
  t->result = static_cast<double*>(std::calloc(3, sizeof(double)));
  m->nodes[0]->load = static_cast<double*>(std::calloc(6, sizeof(double)));
  // The list belongs to the node, the tetrahedron in it to the model: the list is freed here, the
  // tetrahedron only once, through tets.
  m->nodes[0]->tets = static_cast<iTetEP**>(std::calloc(1, sizeof(iTetEP*)));
  m->nodes[0]->tets[0] = t;
  // Two levels are owned: the array and the block its entry points to, and likewise the record
  // below and its second pointer.
  tri->results = static_cast<void**>(std::calloc(1, sizeof(void*)));
  tri->results[0] = std::malloc(8);
  tri->resultRecord = static_cast<wpPtrPair*>(std::calloc(1, sizeof(wpPtrPair)));
  tri->resultRecord->second = std::malloc(8);
  m->linkNodes = static_cast<iNodeP**>(std::calloc(3, sizeof(iNodeP*)));
  free_model(m);
}

// Tetrahedra given the same material values share one record of the model; a tetrahedron
// written on its own gets its own copy, and nobody else sees the change.
TEST_F(WpRecords, MaterialValuesAreSharedUntilOneTetrahedronDiffers) {
  const double xyz[4][3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  wpMesh* m = new_model("f", 4, 0, 0, 4, 0, 4, 4, 0, 0, 4, 0);
  for (int k = 0; k < 4; ++k) m->nodes[k] = new_node(k + 1, xyz[k][0], xyz[k][1], xyz[k][2]);
  iTetEP* t[4];
  for (int i = 0; i < 4; ++i)
    t[i] = m->tets[i] = new_tet(m->nodes[0], m->nodes[1], m->nodes[2], m->nodes[3], i + 1);
  EXPECT_EQ(t[0]->mat, t[1]->mat);  // all start with the values of a new tetrahedron

  wpTetMaterial pp = kWpNewTetMaterial;
  pp.E[0] = pp.E[1] = pp.E[2] = 1.3e9;
  pp.density = 905.0;
  // The change is applied to the values of each tetrahedron in turn, and equal results end in one
  // record: four calls leave materialCount at 1.
  auto toPp = wpChangeMaterials(m, [](wpTetMaterial& v) {
    for (double& e : v.E) e = 1.3e9;
    v.density = 905.0;
  });
  for (iTetEP* e : t) toPp(e);
  EXPECT_EQ(m->materialCount, 1);
  for (iTetEP* e : t) {
    EXPECT_EQ(e->mat, t[0]->mat);
    EXPECT_EQ(e->ownMaterial, 0);
    // The whole record is compared, so fields the change does not touch must have kept their start
    // values.
    EXPECT_EQ(std::memcmp(e->mat, &pp, sizeof pp), 0);
  }

  // Per-element axes: a copy of its values, changed, for that tetrahedron only.
  wpEditMaterial(t[2]).orient[0][1] = 0.5;
  EXPECT_EQ(t[2]->ownMaterial, 1);
  // The copy starts from the shared values, so the modulus set for all four is still there.
  EXPECT_EQ(t[2]->mat->E[1], 1.3e9);
  EXPECT_EQ(t[2]->mat->orient[0][1], 0.5);
  EXPECT_EQ(t[1]->mat->orient[0][1], 0.0);
  wpTetMaterial& own = wpEditMaterial(t[2]);
  EXPECT_EQ(&own, t[2]->mat);  // one copy however often written

  // Sharing again releases the copy; other values make a second record; the same values as
  // before find the first one.
  wpShareMaterial(m, t[2], pp);
  EXPECT_EQ(t[2]->mat, t[0]->mat);
  EXPECT_EQ(t[2]->ownMaterial, 0);
  wpTetMaterial steel = pp;
  steel.E[0] = 2.1e11;
  wpShareMaterial(m, t[3], steel);
  EXPECT_EQ(m->materialCount, 2);
  EXPECT_NE(t[3]->mat, t[0]->mat);
  wpShareMaterial(m, t[1], steel);
  EXPECT_EQ(t[1]->mat, t[3]->mat);
  wpShareMaterial(m, t[1], kWpNewTetMaterial);
  EXPECT_EQ(t[1]->mat, &kWpNewTetMaterial);
  // The start values are a constant outside the model's list and are not counted; the two records
  // are the ones for pp and steel.
  EXPECT_EQ(m->materialCount, 2);
  wpEditMaterial(t[0]).nu[0] = 0.4;  // freed with its tetrahedron
  free_model(m);  // the sanitizer build reports anything left behind
}

// Records in the model's blocks: released with the model; one released on its own (the
// collapse host replaces records) gives up what it owns and stays in its block.
TEST_F(WpRecords, BlockRecordsAreReleasedWithTheModel) {
  wpGlobals.elementOrder = 2;
  wpMesh* m = new_model("b", 4, 0, 0, 2, 0, 4, 2, 0, 0, 2, 0);
  iNodeP* nodes = wpNodeBlock(m, 4);
  ASSERT_NE(nodes, nullptr);
  EXPECT_EQ(wpNodeBlock(m, 4), nullptr);  // one block per kind
  // Nodes 2 and 3 are listed so that the orientation is negative, which makes new_tet_at exchange
  // them.
  const double xyz[4][3] = {{0, 0, 0}, {0, 1, 0}, {1, 0, 0}, {0, 0, 1}};
  for (int k = 0; k < 4; ++k)
    m->nodes[k] = new_node_at(&nodes[k], k + 1, xyz[k][0], xyz[k][1], xyz[k][2]);
  EXPECT_EQ(m->nodes[2]->inBlock, 1);
  EXPECT_EQ(m->nodes[2]->x, 1.0);
  iTetEP* tets = wpTetBlock(m, 2);
  ASSERT_NE(tets, nullptr);
  for (int i = 0; i < 2; ++i)
    m->tets[i] = new_tet_at(&tets[i], m->nodes[0], m->nodes[1], m->nodes[2], m->nodes[3], i + 1);
  // The same start values as new_tet: corners made positive, side slots, the new values.
  iTetEP* t = m->tets[0];
  EXPECT_EQ(t->corner[1], m->nodes[2]);
  EXPECT_EQ(t->order, 2);
  ASSERT_NE(t->side, nullptr);
  EXPECT_EQ(t->mat, &kWpNewTetMaterial);
  EXPECT_EQ(t->inBlock, 1);
  // The second tetrahedron gets a material copy and strains of its own, so that free_tet below has
  // more than side slots to release.
  wpEditMaterial(m->tets[1]).E[0] = 1.0;
  wpTetInitialStrains(m->tets[1]);
  m->nodes[0]->load = static_cast<double*>(std::calloc(6, sizeof(double)));

  free_tet(m->tets[1]);
  // Reading the record after free_tet is allowed because its memory lies in the block until
  // free_model. The pointer has to be null, or the block's release would free the slots again.
  EXPECT_EQ(tets[1].side, nullptr);
  m->tets[1] = new_tet(m->nodes[0], m->nodes[1], m->nodes[2], m->nodes[3], 2);
  EXPECT_EQ(m->tets[1]->inBlock, 0);
  free_node(m->nodes[0]);
  EXPECT_EQ(nodes[0].load, nullptr);
  m->nodes[0] = new_node(1, 0, 0, 0);
  free_model(m);  // the sanitizer build reports anything left behind or released twice
}

using WpRecordsDeath = WpRecords;

TEST_F(WpRecordsDeath, EmptyModelEndsTheRun) {
  // In this style the child process starts the test program anew. Only its stderr is matched,
  // which is why the messages are sent there inside each statement.
  testing::FLAGS_gtest_death_test_style = "threadsafe";
  // Nodes but no elements, and elements but no nodes.
  EXPECT_EXIT(
      {
        wpRawMessagesToStderr();
        new_model("e", 5, 0, 0, 0, 0, 5, 0, 0, 0, 0, 0);
      },
      testing::ExitedWithCode(1), "^201438\n0\n0\n$");
  EXPECT_EXIT(
      {
        wpRawMessagesToStderr();
        new_model("e", 0, 1, 0, 0, 0, 0, 1, 0, 1, 0, 0);
      },
      testing::ExitedWithCode(1), "^201438\n0\n0\n$");
}

}  // namespace
