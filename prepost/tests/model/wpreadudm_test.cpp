// Building the analysis model from a study model held in memory: counts, largest labels,
// coordinates, type filters, orientation, property lookups, ambient temperature, and the runs
// that end on wedges, empty models and labels that name nothing.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "model/wpmesh.h"
#include "model/wpreadudm.h"
#include "prepost/wpglobals.h"
#include "shell/msgcat.h"
#include "udm/udmrecord.h"
#include "wpfixture.h"
#include "wpmsg.h"

namespace {

using WpRead = WpStudyTest;

// Five tetrahedra filling the unit cube (corners of cubeNodes), in mixed orientations.
void cubeTets(int32_t firstLabel, int32_t type) {
  // Corners 2, 3, 5 and 8 each occur in one row only, while 1, 4, 6 and 7 each occur in four, the
  // last row joining just these. The mix of signs is needed: the orientation test relies on rows 2
  // and 5 being negative as given and on the others being positive.
  const int32_t t[5][4] = {{1, 2, 4, 6}, {1, 3, 4, 7}, {1, 6, 7, 5}, {4, 7, 6, 8}, {1, 4, 6, 7}};
  // Labels run on from firstLabel, so cubeTets(101, ...) makes 101 to 105, all with property set
  // 1.
  for (int i = 0; i < 5; ++i)
    WpStudyTest::tet(firstLabel + i, type, 1, t[i][0], t[i][1], t[i][2], t[i][3]);
}

// Builds one study with all three element kinds in separate label ranges, so that a count or
// largest label taken from the wrong kind shows up as a wrong number.
TEST_F(WpRead, CountsLabelsCoordinatesAndOrientation) {
  cubeNodes(1);
  node(20, 5.0, 6.0, 7.0);  // a gap: labels 9..19 are empty
  cubeTets(101, 40900);
  tri(200, 40800, 3, 1, 2, 4);
  beam(300, 40420, 1, 20);
  // Set before the read because the order is fixed when a tetrahedron is made; order 1 is what
  // leaves its side pointer null below.
  wpGlobals.elementOrder = 1;
  wpSetName(wpGlobals.studyFile, "cube.udm");
  model_ = wpReadCurrentModel();
  ASSERT_NE(model_, nullptr);

  EXPECT_STREQ(model_->studyPath, "cube.udm");
  EXPECT_EQ(model_->nodeCount, 9);
  EXPECT_EQ(model_->tetCount, 5);
  EXPECT_EQ(model_->triCount, 1);
  EXPECT_EQ(model_->beamCount, 1);
  // The sum over the kinds: 5 tetrahedra + 1 triangle + 1 beam.
  EXPECT_EQ(model_->elementCount, 7);
  EXPECT_EQ(model_->maxNodeNumber, 20);
  EXPECT_EQ(model_->maxTetENumber, 105);
  EXPECT_EQ(model_->maxTriNumber, 200);
  EXPECT_EQ(model_->maxBeamNumber, 300);
  // The largest of the three maxima 105, 200 and 300, not a count.
  EXPECT_EQ(model_->maxElementNumber, 300);
  EXPECT_EQ(model_->wedgeCount, 0);

  for (int32_t i = 9; i < 19; ++i) EXPECT_EQ(model_->nodes[i - 1], nullptr) << i;
  // Every array is indexed by label minus one, so node 20 is entry 19 and gaps are null entries.
  // Code that walks the arrays has to test for null.
  const iNodeP* n20 = model_->nodes[19];
  ASSERT_NE(n20, nullptr);
  EXPECT_EQ(n20->label, 20);
  EXPECT_EQ(n20->x, 5.0);
  EXPECT_EQ(n20->y, 6.0);
  EXPECT_EQ(n20->z, 7.0);
  EXPECT_EQ(n20->state, 0);
  EXPECT_EQ(model_->nodes[7]->x, 1.0);  // node 8 is (1, 1, 1)
  EXPECT_EQ(model_->nodes[7]->z, 1.0);

  double volume = 0.0;
  for (int32_t label = 101; label <= 105; ++label) {
    const iTetEP* t = model_->tets[label - 1];
    ASSERT_NE(t, nullptr) << label;
    EXPECT_EQ(t->tetraNumber, label);
    EXPECT_EQ(t->typeCode, 40900);
    EXPECT_EQ(t->propertySet, 1);
    EXPECT_EQ(t->order, 1);
    EXPECT_EQ(t->side, nullptr);  // element order 1
    EXPECT_EQ(t->state, 0);
    // Gives six times the signed volume. Each sign is checked before summing, since an inverted
    // tetrahedron would otherwise only show up as a wrong total.
    const double six = tet_orientation(t->corner[0], t->corner[1], t->corner[2], t->corner[3]);
    EXPECT_GT(six, 0.0) << label;
    volume += six / 6.0;
  }
  EXPECT_DOUBLE_EQ(volume, 1.0);
  // 101 (1, 2, 4, 6) is positive as given; 102 (1, 3, 4, 7) and 105 (1, 4, 6, 7) are negative
  // and keep their corners with the second and third exchanged.
  const int32_t stored[5][4] = {{1, 2, 4, 6}, {1, 4, 3, 7}, {1, 6, 7, 5}, {4, 7, 6, 8}, {1, 6, 4, 7}};
  // Compares labels corner by corner, because a positive volume alone would also allow other
  // exchanges. Exchanging the second and third corner turns (1, 3, 4, 7) into (1, 4, 3, 7) and
  // flips the sign.
  for (int i = 0; i < 5; ++i)
    for (int k = 0; k < 4; ++k) EXPECT_EQ(model_->tets[100 + i]->corner[k]->label, stored[i][k]);

  const iTriEP* tr = model_->tris[199];
  ASSERT_NE(tr, nullptr);
  EXPECT_EQ(tr->corner[0]->label, 1);
  EXPECT_EQ(tr->corner[1]->label, 2);
  EXPECT_EQ(tr->corner[2]->label, 4);
  const iBeamEP* b = model_->beams[299];
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->node[1]->label, 20);
  // From node 1 at the origin to node 20 at (5, 6, 7), that is the root of 110.
  EXPECT_DOUBLE_EQ(b->length, std::sqrt(25.0 + 36.0 + 49.0));
}

// The three kinds treat left-out types differently: a left-out tetrahedron still counts and raises
// the largest label, whereas with no triangle of a kept type the triangle count, largest label and
// array all stay zero or null.
TEST_F(WpRead, TypeFiltersOfTrianglesBeamsAndTetrahedra) {
  cubeNodes(1);
  // Tetrahedra of the four left-out types keep null entries but count for the largest label.
  tet(1, 40905, 1, 1, 2, 4, 6);
  tet(2, 40429, 1, 1, 4, 3, 7);
  tet(3, 40431, 1, 1, 6, 7, 5);
  tet(4, 40912, 1, 4, 7, 6, 8);
  tet(9, 40913, 1, 1, 4, 6, 7);
  // Triangles of other types are not read; here none of them is of a kept type.
  tri(10, 40802, 1, 1, 2, 3);
  tri(11, 40999, 1, 1, 2, 3);
  beam(12, 40410, 1, 2);
  beam(13, 40450, 2, 3);
  model_ = wpReadCurrentModel();
  ASSERT_NE(model_, nullptr);
  EXPECT_EQ(model_->maxTetENumber, 9);
  // All five are counted though only label 1 is stored, so tetCount must not be used as the number
  // of non-null entries.
  EXPECT_EQ(model_->tetCount, 5);
  ASSERT_NE(model_->tets[0], nullptr);
  EXPECT_EQ(model_->tets[0]->typeCode, 40905);
  for (int32_t label : {2, 3, 4, 9}) EXPECT_EQ(model_->tets[label - 1], nullptr) << label;
  EXPECT_EQ(model_->triCount, 0);
  EXPECT_EQ(model_->maxTriNumber, 0);
  // No kept triangle means no array at all rather than an empty one.
  EXPECT_EQ(model_->tris, nullptr);
  EXPECT_EQ(model_->maxBeamNumber, 13);
  EXPECT_EQ(model_->beamCount, 2);  // counted over all 1DET, then limited by the largest label
  EXPECT_EQ(model_->beams[11], nullptr);
  ASSERT_NE(model_->beams[12], nullptr);
  EXPECT_EQ(model_->maxElementNumber, 13);
}

TEST_F(WpRead, EachKeptTriangleTypeIsRead) {
  cubeNodes(1);
  const int32_t types[] = {40800, 40801, 40803, 40805, 40808, 40809, 40870, 40907};
  // The third corner cycles through 3 to 7 and so never repeats corner 1 or 2; i = 4 gives 7 and i
  // = 5 gives 3 again.
  for (int i = 0; i < 8; ++i) tri(10 + i, types[i], 4, 1, 2, 3 + i % 5);
  model_ = wpReadCurrentModel();
  // Triangles alone are enough for a model; without any kept element the run would end with
  // message 201438.
  ASSERT_NE(model_, nullptr);
  EXPECT_EQ(model_->triCount, 8);
  for (int i = 0; i < 8; ++i) {
    const iTriEP* t = model_->tris[9 + i];
    ASSERT_NE(t, nullptr) << types[i];
    EXPECT_EQ(t->label, 10 + i);
  }
}

TEST_F(WpRead, ElementOrderFromTheAnalysisParametersShapesNewTets) {
  cubeNodes(1);
  cubeTets(1, 40900);
  // The set has to be evaluated before the tetrahedra are made, since both their order and their
  // side storage follow from it.
  tset(10080, 1, {{854, {1.0}}});  // 854 = 1 gives element order 2
  model_ = wpReadCurrentModel();
  EXPECT_EQ(wpGlobals.elementOrder, 2);
  for (int32_t i = 0; i < 5; ++i) {
    EXPECT_EQ(model_->tets[i]->order, 2);
    EXPECT_NE(model_->tets[i]->side, nullptr);
  }
}

TEST_F(WpRead, AmbientTemperature) {
  struct Case {
    const char* name;
    int shot;
    int32_t ndbcType;
    bool linkTemperature;
    bool item11000;
    double expect;
  };
  // A temperature is found only if the whole chain holds: an NDBC of the type the shot selector
  // asks for, its process set, the 20040 link, and item 11000 in the linked set. Each row breaks
  // one step or none, and a broken chain gives 298.15.
  const Case cases[] = {
      {"no process set", 0, 0, false, false, 298.15},
      {"process set without 20040", 0, 40000, false, false, 298.15},
      {"linked set without 11000", 0, 40000, true, false, 298.15},
      {"linked set with 11000", 0, 40000, true, true, 310.5},
      {"second shot looks at 40002", 2, 40002, true, true, 310.5},
      {"second shot ignores 40000", 2, 40000, true, true, 298.15},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    freshStudy();
    wpGlobals.shotSelector = c.shot;
    // An impossible value, so that a result of 298.15 proves the default was written and not
    // merely left standing.
    wpGlobals.ambientTemperature = -1.0;
    node(1, 0, 0, 0);
    if (c.ndbcType) {
      void* process = tset(c.ndbcType, 7);
      ndbc(1, c.ndbcType, 7, 1);
      // A link is a pair of set type and set number, here the set (10060, 2) made just below.
      if (c.linkTemperature) put(process, 20040, {10060.0, 2.0});
      tset(10060, 2, c.item11000 ? std::initializer_list<Item>{{11000, {310.5}}}
                                 : std::initializer_list<Item>{{11001, {1.0}}});
    }
    read_ambient_temperature();
    EXPECT_EQ(wpGlobals.ambientTemperature, c.expect);
  }
}

TEST_F(WpRead, ProcessConditionSetAndLinks) {
  node(1, 0, 0, 0);
  // NDBC 1 carries another type; NDBC 2 is the first of type 40000, whose set is missing:
  // the scan stops there and finds nothing, although NDBC 3 names an existing set.
  ndbc(1, 40104, 1, 1);
  ndbc(2, 40000, 5, 1);
  ndbc(3, 40000, 6, 1);
  tset(40000, 6, {{20020, {21000.0, 3.0}}});
  // Set (40000, 5) does not exist yet; creating it on the next line is all that makes the same
  // lookup succeed.
  EXPECT_EQ(wpProcessConditionSet(), nullptr);
  // The link values lie slightly low on purpose: 20999.995 + 0.01 truncates to 21000 and 2.996 +
  // 0.01 to 3, where plain truncation would give 20999 and 2.
  void* process5 = tset(40000, 5, {{20020, {20999.995, 2.996}}, {20032, {10080.0}}});
  EXPECT_EQ(wpProcessConditionSet(), process5);

  void* material = tset(21000, 3);
  EXPECT_EQ(wpLinkedSet(process5, 20020), material);  // values + 0.01 truncated
  EXPECT_EQ(wpLinkedSet(process5, 20032), nullptr);   // one value is not a link
  EXPECT_EQ(wpLinkedSet(process5, 20040), nullptr);   // absent
  EXPECT_EQ(wpLinkedSet(nullptr, 20020), nullptr);
  EXPECT_EQ(wpPartMaterialSet(), material);

  // Selector 2 asks for type 40002, which no NDBC here carries.
  wpGlobals.shotSelector = 2;
  EXPECT_EQ(wpProcessConditionSet(), nullptr);
}

TEST_F(WpRead, PartMaterialFallsBackToSetOne) {
  node(1, 0, 0, 0);
  void* fallback = tset(21000, 8);
  // Set number 1 is the one used when the regular path fails; its link leads to material 8.
  tset(40000, 1, {{20020, {21000.0, 8.0}}});
  EXPECT_EQ(wpPartMaterialSet(), fallback);  // no NDBC at all
  void* process = tset(40000, 4, {{20020, {21000.0, 9.0}}});  // names a missing set
  ndbc(1, 40000, 4, 1);
  EXPECT_EQ(wpProcessConditionSet(), process);
  // The process set is found, but its material (21000, 9) is missing, so the search goes on to set
  // 1 and ends at material 8.
  EXPECT_EQ(wpPartMaterialSet(), fallback);
  wpGlobals.shotSelector = 2;
  EXPECT_EQ(wpPartMaterialSet(), nullptr);  // (40002, 1) does not exist
}

TEST_F(WpRead, PropertyValuesAndIntegerSettings) {
  void* set = tset(10080, 1, {{615, {3.0, 4.0, 5.0}}, {616, {}}});
  // The last argument is the least number of values the caller needs. Item 615 holds three, so
  // asking for 3 succeeds and 4 gives null; a caller may then index below its own number without a
  // further check.
  const double* v = property_values(set, 615, 3);
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v[2], 5.0);
  EXPECT_EQ(property_values(set, 615, 4), nullptr);
  // Asking for 0 values only tests that the item is present.
  EXPECT_NE(property_values(set, 615, 0), nullptr);
  EXPECT_EQ(property_values(set, 616, 1), nullptr);
  EXPECT_EQ(property_values(set, 999, 1), nullptr);
  EXPECT_EQ(property_values(nullptr, 615, 1), nullptr);
  EXPECT_EQ(wpPropertyCount(set, 615), 3);
  EXPECT_EQ(wpPropertyCount(set, 999), 0);

  struct Case {
    double value, rounding;
    int32_t expect;
  };
  // The rounding is added and the sum truncated towards zero: 1.995 gives 2.005 and so 2, 1.98
  // gives 1.99 and so 1, -0.6 gives -0.59 and so 0. A negative value needs a negative rounding.
  // Values beyond the int32_t range are clamped and NaN gives 0, because converting them directly
  // is undefined in C++.
  const Case cases[] = {{1.995, 0.01, 2},   {1.98, 0.01, 1},  {-0.6, 0.01, 0},
                        {-1.0, -0.01, -1},  {3.9999, 0.0001, 4}, {1e30, 0.01, INT32_MAX},
                        {-1e30, 0.01, INT32_MIN}, {std::nan(""), 0.01, 0}};
  for (const Case& c : cases) EXPECT_EQ(wpIntValue(c.value, c.rounding), c.expect) << c.value;
}

using WpReadDeath = WpStudyTest;

TEST_F(WpReadDeath, RunsThatEndWithStatusOne) {
  // In this style the child process runs the test binary anew, so it repeats the building of the
  // study before it reaches the statement that ends.
  testing::FLAGS_gtest_death_test_style = "threadsafe";
  struct Case {
    const char* name;
    void (*build)();
    // Message number, number of strings, the strings one to a line, and a closing 0. The anchors
    // make it the whole of stderr, so additional output fails the case.
    const char* record;  // the raw message record before the end
  };
  const Case cases[] = {
      {"a wedge", [] {
         // The rest of the model is valid, which leaves the wedge as the only reason to stop.
         cubeNodes(1);
         cubeTets(1, 40900);
         const int32_t w[6] = {1, 2, 3, 5, 6, 7};
         udmWedgCreate(50, 0, 1, 0, 0, nullptr, 40900, 1, w, nullptr);
       }, "^201424\n0\n0\n$"},
      {"nodes without elements", [] { cubeNodes(1); }, "^201438\n0\n0\n$"},
      {"only triangles of other types", [] {
         // Type 40802 is not kept, so this ends like a study without elements.
         cubeNodes(1);
         tri(1, 40802, 1, 1, 2, 3);
       }, "^201438\n0\n0\n$"},
      {"negative node label", [] {
         cubeNodes(1);
         node(-4, 0, 0, 0);
         cubeTets(1, 40900);
       }, "^201440\n2\nNODE\n-4\n0\n$"},
      {"negative tetrahedron label", [] {
         cubeNodes(1);
         tet(-3, 40900, 1, 1, 2, 4, 6);
       }, "^201440\n2\nTET4\n-3\n0\n$"},
      {"tetrahedron corner beyond the largest node", [] {
         cubeNodes(1);
         tet(1, 40900, 1, 1, 2, 4, 60);
       }, "^201441\n3\nTET4\n1\n60\n0\n$"},
      {"tetrahedron corner in a label gap", [] {
         // Label 12 lies within the range up to 20 but its entry is null, so a range check alone
         // would not catch it.
         cubeNodes(1);
         node(20, 0, 0, 0);
         tet(1, 40900, 1, 1, 2, 4, 12);
       }, "^201441\n3\nTET4\n1\n12\n0\n$"},
      {"triangle corner 0", [] {
         // Label 0 would index entry -1, so the lower bound needs its own check.
         cubeNodes(1);
         tri(1, 40800, 1, 1, 0, 4);
       }, "^201441\n3\nTRI3\n1\n0\n0\n$"},
      {"beam end naming no node", [] {
         cubeNodes(1);
         beam(1, 40420, 1, 9);
       }, "^201441\n3\n1DET\n1\n9\n0\n$"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    freshStudy();
    c.build();
    EXPECT_EXIT(
        {
          wpRawMessagesToStderr();
          wpReadCurrentModel();
        },
        testing::ExitedWithCode(1), c.record);
  }
}

// Left-out tetrahedra are never indexed, so their labels and corners are not checked.
TEST_F(WpRead, LeftOutTetrahedraAreNotChecked) {
  cubeNodes(1);
  cubeTets(1, 40900);
  // Either the label -7 or the corner 99 would end the run if this type were kept.
  tet(-7, 40912, 1, 1, 2, 3, 99);
  tri(20, 40802, 1, 1, 2, 0);
  model_ = wpReadCurrentModel();
  ASSERT_NE(model_, nullptr);
  // Six tetrahedra are counted, then limited by the largest label 5; the left-out label -7 does
  // not raise that maximum.
  EXPECT_EQ(model_->tetCount, 5);
  EXPECT_EQ(model_->maxTetENumber, 5);
}

}  // namespace

namespace {

// The catalogue texts of the reader messages name the entity, the labels, files and values.
TEST(WpMessages, CatalogueTexts) {
  // The message mode outlives this test, hence the reset at its end.
  wpRawMessages();
  struct Case {
    int id;
    std::vector<const char*> strings;
    std::vector<float> values;
    const char* text;
  };
  const Case cases[] = {
      {201440, {"NODE", "-4"}, {}, "NODE entity with label -4"},
      {201441, {"TET4", "21", "4"}, {}, "TET4 element 21 names node 4,"},
      {201442, {}, {675.0f, 600.0f, 500.0f}, "item 675 holds 600 load factors; only the first 500"},
      {201443, {"job_k.inp", "No such file or directory"}, {},
       "job_k.inp cannot be read: No such file or directory."},
      {201444, {"/very/long/base", "_k.inp"}, {}, "/very/long/base_k.inp is too long"},
  };
  for (const Case& c : cases) {
    const char* text = msgFormat(c.id, static_cast<int>(c.values.size()), c.values.data(),
                                 static_cast<int>(c.strings.size()), c.strings.data(), false);
    ASSERT_NE(text, nullptr) << c.id;
    // Looks for a part of the text only, so the catalogue may word the rest of a message freely.
    EXPECT_NE(std::string(text).find(c.text), std::string::npos) << c.id << ": " << text;
  }
  wpMessagesReset();
}

}  // namespace
