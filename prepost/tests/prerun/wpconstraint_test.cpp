// Constraint tables from the study model: shared sets, fixed, prescribed and spring values in
// engine units, local systems, penalty loads, the applicability item, the data errors, and
// constraints on the nodes through read_constraints.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "model/wpmesh.h"
#include "prepost/wpglobals.h"
#include "prerun/wpconstraint.h"
#include "prerun/wploads.h"
#include "udm/udmentity.h"
#include "wpboxes.h"
#include "wpfixture.h"
#include "wpmsg.h"

namespace {

// Calls read_constraints for its effects on the model and the messages it may end with. The two
// tables belong to the caller, so they are freed here; both pointers start null, which makes the
// frees harmless if no table was handed back.
void readConstraints(wpMesh* model) {
  int sets = 0;
  int systems = 0;
  double* setTable = nullptr;
  double* systemTable = nullptr;
  read_constraints(model, &sets, &systems, &setTable, &systemTable);
  std::free(setTable);
  std::free(systemTable);
}

// The model is a bar of two cells built anew for each test. Tests that need another model free
// model_ first and store the new one in its place, so that one model is held at a time.
class WpConstraints : public WpStudyTest {
 protected:
  void SetUp() override {
    WpStudyTest::SetUp();
    WpBoxModel boxes;
    boxes.add(2, 1, 1, 0.01, 0, 0, 0, WP_ACTIVE);  // nodes 1..12
    model_ = boxes.build();
  }
  // A node record with its own 4 x 4 matrix, which gives the node a local system. It returns void
  // because ASSERT_EQ leaves the function with a plain return.
  static void ndbcMatrix(int32_t label, int32_t type, int32_t set, int32_t node,
                         const double* m) {
    ASSERT_EQ(udmNdbcCreate(label, 0, 1, 0, 0, type, set, node, m, nullptr), UDM_OK);
  }
  // Code 1 in both items holds all three translations and all three rotations, so the set reads
  // back as six times kWpFixedDof.
  static void fixedSet(int32_t label) {
    tset(40104, label, {{30304, {1, 1, 1}}, {30306, {1, 1, 1}}});
  }
  // Reads the tables with room for the counted entities.
  struct Tables {
    // The counts start at -1, which no successful read gives, so a value that was never written
    // fails the comparisons.
    int sets = -1, systems = -1, result = -1;
    std::vector<double> setTable, systemTable;
    std::vector<int32_t> nodes;
  };
  Tables read() {
    Tables t;
    // The count is of node records that apply, not of distinct sets. Per record there is room for
    // two sets of six values (its own and a combined one), one local system of six values, and one
    // row of node, system and set. The fill of -7 makes entries that were not written stand out.
    const int n = count_constraint_sets();
    t.setTable.assign(12 * static_cast<size_t>(n), -7.0);
    t.systemTable.assign(6 * static_cast<size_t>(n), -7.0);
    t.nodes.assign(3 * static_cast<size_t>(n), -7);
    t.result = read_constraint_sets(model_, &t.sets, t.setTable.data(), &t.systems,
                                    t.systemTable.data(), n, t.nodes.data());
    return t;
  }
  // Takes the node label, which starts at 1, and gives null as long as no penalty load was put on
  // the node.
  const double* load(int node) const { return model_->nodes[node - 1]->load; }
};

// The records are created as 5, 2, 9 but must come back as 2, 5, 9. Sets are numbered by first use
// in that order: set 7 becomes 1 because record 2 names it, and set 3 becomes 2 despite its lower
// label.
TEST_F(WpConstraints, SharedSetAndNodeRecordsInLabelOrder) {
  fixedSet(7);
  tset(40104, 3, {{30304, {2, 1, 2}}, {30306, {2, 2, 2}}});
  ndbc(5, 40104, 7, 4);
  ndbc(2, 40104, 7, 9);
  ndbc(9, 40104, 3, 1);
  ndbc(10, 40100, 1, 2);  // a force: not a constraint
  ndbc(11, 40104, 8, 2);  // its set does not exist
  EXPECT_EQ(count_constraint_sets(), 3);
  const Tables t = read();
  EXPECT_EQ(t.result, 0);
  EXPECT_EQ(t.sets, 2);
  EXPECT_EQ(t.systems, 0);
  // NDBC labels 2, 5, 9: nodes 9, 4 share set (40104, 7) = set 1; node 1 has set 2.
  EXPECT_EQ(t.nodes, (std::vector<int32_t>{9, 0, 1, 4, 0, 1, 1, 0, 2}));
  for (int k = 0; k < 6; ++k) EXPECT_EQ(t.setTable[static_cast<size_t>(k)], kWpFixedDof) << k;
  // Set 3 has the translation codes 2, 1, 2 and rotation codes 2, 2, 2: code 1 fixes y, and code 2
  // leaves the others at 0.
  const double second[6] = {0, kWpFixedDof, 0, 0, 0, 0};
  for (int k = 0; k < 6; ++k) EXPECT_EQ(t.setTable[6 + static_cast<size_t>(k)], second[k]) << k;
  for (int n = 1; n <= 12; ++n) EXPECT_EQ(load(n), nullptr) << n;
}

// Code 3 prescribes a component. Its value becomes a penalty load: a translation is multiplied by
// 5e48 * 1000, a rotation by 5e48 / 1000.
TEST_F(WpConstraints, PrescribedValuesAndPenaltyLoads) {
  struct Case {
    const char* name;
    std::vector<double> tcodes, rcodes;
    std::vector<Item> values;
    double engine[6];
    bool loaded;
    double penalty[6];
  };
  // In the first case z is 0.002, so the load is 0.002 * 1000 * 5e48 = 1e49. A prescribed value of
  // 0 is the same as a fixed component: it reads back as kWpFixedDof and loads nothing. The value
  // items go in steps of ten, 30370 for x, 30390 for z and 30410 for the rotation about y.
  const Case cases[] = {
      {"z prescribed", {1, 2, 3}, {2, 2, 2}, {{30390, {0.002}}},
       {kWpFixedDof, 0, kWpPrescribedDof, 0, 0, 0}, true, {0, 0, 1e49, 0, 0, 0}},
      {"prescribed value 0", {3, 2, 2}, {2, 2, 2}, {{30370, {0.0}}},
       {kWpFixedDof, 0, 0, 0, 0, 0}, false, {}},
      {"prescribed rotation", {2, 2, 2}, {2, 3, 1}, {{30410, {0.5}}},
       {0, 0, 0, 0, kWpPrescribedDof, kWpFixedDof}, true, {0, 0, 0, 0, 0.5 * 5e48 / 1000, 0}},
      {"negative translation", {3, 1, 2}, {1, 1, 1}, {{30370, {-1e-3}}},
       {kWpPrescribedDof, kWpFixedDof, 0, kWpFixedDof, kWpFixedDof, kWpFixedDof}, true,
       {-1e-3 * 5e48 * 1000, 0, 0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    freshStudy();
    // Loads are kept on the nodes, so each case gets a new model; the second case expects null at
    // the nodes the first one loaded.
    free_model(model_);
    WpBoxModel boxes;
    boxes.add(1, 1, 1, 0.01, 0, 0, 0, WP_ACTIVE);
    model_ = boxes.build();
    void* set = tset(40104, 1, {{30304, c.tcodes}, {30306, c.rcodes}});
    for (const Item& it : c.values) put(set, it.code, it.values);
    // Two records name one set: the table must hold it once, while the load must reach both nodes.
    ndbc(1, 40104, 1, 3);
    ndbc(2, 40104, 1, 5);
    const Tables t = read();
    ASSERT_EQ(t.sets, 1);
    for (int k = 0; k < 6; ++k) EXPECT_EQ(t.setTable[static_cast<size_t>(k)], c.engine[k]) << k;
    for (int node : {3, 5}) {
      if (!c.loaded) {
        EXPECT_EQ(load(node), nullptr);
        continue;
      }
      ASSERT_NE(load(node), nullptr);
      for (int k = 0; k < 6; ++k) EXPECT_DOUBLE_EQ(load(node)[k], c.penalty[k]) << k;
    }
  }
}

// A node on two constrained faces keeps what both hold: the constraints of its records are
// combined in one set that every record of the node names, nodes of the same combination share
// it, and a prescribed value loads its node once.
TEST_F(WpConstraints, NodesOfSeveralConstraintsKeepThemAll) {
  freshStudy();
  free_model(model_);
  WpBoxModel boxes;
  boxes.add(1, 1, 1, 0.01, 0, 0, 0, WP_ACTIVE);
  model_ = boxes.build();
  tset(40104, 1, {{30304, {1, 2, 2}}, {30306, {2, 2, 2}}});  // rollers in x
  void* lift = tset(40104, 2, {{30304, {2, 2, 3}}, {30306, {2, 2, 2}}});  // z prescribed
  put(lift, 30390, {0.002});
  tset(40136, 3, {{30461, {2.0e6}}, {30463, {4.0e6}}});  // springs in x and z
  ndbc(1, 40104, 1, 3);
  ndbc(2, 40104, 2, 3);  // node 3: rollers in x and the lift in z
  ndbc(3, 40104, 1, 5);
  ndbc(4, 40104, 2, 5);  // node 5: the same combination
  ndbc(5, 40104, 2, 6);
  ndbc(6, 40136, 3, 6);  // node 6: the lift holds z before the spring; the spring holds x
  ndbc(7, 40104, 2, 7);
  ndbc(8, 40104, 2, 7);  // node 7: the lift twice
  const Tables t = read();
  ASSERT_EQ(t.result, 0);
  ASSERT_EQ(t.sets, 5);  // three of the study and two combined
  // Finds the set that the rows of a node name and checks that all its rows agree, since a
  // combined set has to replace the number in every record of the node. Gives -1 for a node
  // without a row.
  auto setOf = [&](int node) {
    int set = -1;
    for (size_t r = 0; r < t.nodes.size(); r += 3)
      if (t.nodes[r] == node) {
        if (set >= 0) {
          EXPECT_EQ(t.nodes[r + 2], set) << "node " << node;
        }
        set = t.nodes[r + 2];
      }
    return set;
  };
  // Set numbers start at 1, so set 2 takes the entries 6 to 11.
  auto values = [&](int set) {
    return std::vector<double>(t.setTable.begin() + 6 * (set - 1),
                               t.setTable.begin() + 6 * set);
  };
  EXPECT_EQ(setOf(3), setOf(5));
  EXPECT_EQ(values(setOf(3)), (std::vector<double>{kWpFixedDof, 0, kWpPrescribedDof, 0, 0, 0}));
  EXPECT_EQ(values(setOf(6)), (std::vector<double>{2000, 0, kWpPrescribedDof, 0, 0, 0}));
  // Both records of node 7 name the same set, so nothing has to be combined and the node keeps the
  // lift's own number.
  EXPECT_EQ(setOf(7), 2);
  for (int node : {3, 5, 6, 7}) {
    ASSERT_NE(load(node), nullptr) << node;
    // One load of 1e49 for each node; for node 7, whose two records both prescribe the lift,
    // adding it per record would give 2e49.
    EXPECT_DOUBLE_EQ(load(node)[2], 0.002 * 5e48 * 1000) << node;
    EXPECT_EQ(load(node)[0], 0.0) << node;
  }
}

// Stiffnesses change units in opposite ways: a translation spring is divided by 1000 (2.0e6 gives
// 2000), a rotation spring multiplied by 1000 (50 gives 50000). Item 30463 without a value leaves
// z at 0, and item 30470 has no effect on the six values.
TEST_F(WpConstraints, ElasticSupportInEngineUnits) {
  tset(40136, 4, {{30461, {2.0e6}}, {30466, {50.0}}, {30470, {9.0}}, {30463, {}}});
  ndbc(1, 40136, 4, 6);
  const Tables t = read();
  ASSERT_EQ(t.sets, 1);
  const double expect[6] = {2000, 0, 0, 0, 0, 50000};
  for (int k = 0; k < 6; ++k) EXPECT_DOUBLE_EQ(t.setTable[static_cast<size_t>(k)], expect[k]);
  EXPECT_EQ(load(6), nullptr);  // springs have no penalty loads
}

TEST_F(WpConstraints, ApplicabilityItem) {
  struct Case {
    std::vector<double> analysis;
    bool counted;
  };
  // The outcomes fit a value cut to a whole number, of which 1 and 3 apply: 3.9 counts as 3, while
  // 0.999 counts as 0 and is left out. An item without values does not exclude the set.
  const Case cases[] = {{{1.0}, true}, {{3.9}, true}, {{2.0}, false}, {{0.999}, false},
                        {{}, true}};
  int label = 1;
  int expected = 0;
  for (const Case& c : cases) {
    void* set = tset(40104, label, {{30304, {1, 1, 1}}, {30306, {1, 1, 1}}});
    put(set, 30365, c.analysis);
    ndbc(label, 40104, label, label);
    expected += c.counted ? 1 : 0;
    EXPECT_EQ(count_constraint_sets(), expected) << label;
    ++label;
  }
  const Tables t = read();
  EXPECT_EQ(t.sets, expected);
  // Sets 1, 2 and 5 hold the same codes but keep separate numbers: sets are shared by label, not
  // by equal values. The numbers run on without gaps for the sets left out.
  EXPECT_EQ(t.nodes, (std::vector<int32_t>{1, 0, 1, 2, 0, 2, 5, 0, 3}));
}

TEST_F(WpConstraints, LocalSystemsSharedWithinTolerance) {
  fixedSet(1);
  // x axis (0, 1, 0), y axis (-1, 0, 0): columns 0 and 1 of the row-major matrix.
  const double turned[16] = {0, -1, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  double nearly[16];
  for (int k = 0; k < 16; ++k) nearly[k] = turned[k];
  // Entry 4 is the y component of the x axis. A deviation of 4e-6 is still the same system, so
  // record 2 reuses system 1.
  nearly[4] += 4e-6;
  const double identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  double slightlyOff[16];
  for (int k = 0; k < 16; ++k) slightlyOff[k] = identity[k];
  slightlyOff[1] = 8e-6;  // within 1e-5 of the global axes
  // The y axis, column 1, is (0, 0.6, 0.8), which differs from both the global axes and the turned
  // system and so needs a system of its own.
  const double tilted[16] = {1, 0, 0, 0, 0, 0.6, 0, 0, 0, 0.8, 1, 0, 0, 0, 0, 1};
  ndbcMatrix(1, 40104, 1, 2, turned);
  ndbcMatrix(2, 40104, 1, 3, nearly);
  ndbcMatrix(3, 40104, 1, 4, slightlyOff);
  ndbcMatrix(4, 40104, 1, 5, tilted);
  ndbc(5, 40104, 1, 6);
  ndbcMatrix(6, 40104, 1, 7, turned);
  const Tables t = read();
  EXPECT_EQ(t.sets, 1);
  ASSERT_EQ(t.systems, 2);
  // Rows of node, system, set. System 0 means the global axes, both for the matrix close to
  // identity (node 4) and for the record without a matrix (node 6).
  EXPECT_EQ(t.nodes, (std::vector<int32_t>{2, 1, 1, 3, 1, 1, 4, 0, 1, 5, 2, 1, 6, 0, 1, 7, 1, 1}));
  // The table holds the x axis and then the y axis, with the exact numbers of the first record
  // that brought the system; the near copy does not alter them.
  const double first[6] = {0, 1, 0, -1, 0, 0};
  const double second[6] = {1, 0, 0, 0, 0.6, 0.8};
  for (int k = 0; k < 6; ++k) {
    EXPECT_EQ(t.systemTable[static_cast<size_t>(k)], first[k]) << k;
    EXPECT_EQ(t.systemTable[6 + static_cast<size_t>(k)], second[k]) << k;
  }
}

TEST_F(WpConstraints, ConstraintsReachTheirNodes) {
  fixedSet(1);
  tset(40136, 2, {{30462, {1e5}}});
  const double turned[16] = {0, -1, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  ndbc(1, 40104, 1, 2);
  ndbcMatrix(2, 40136, 2, 8, turned);
  ndbc(3, 40136, 2, 2);  // node 2: clamped, and a spring in y that the clamp overrides
  int sets = -1, systems = -1;
  double* setTable = nullptr;
  double* systemTable = nullptr;
  EXPECT_EQ(read_constraints(model_, &sets, &systems, &setTable, &systemTable), 0);
  EXPECT_EQ(wpGlobals.userConstraints, 1);
  // Two sets of the study and the combination for node 2, which is numbered after them as set 3.
  EXPECT_EQ(sets, 3);
  EXPECT_EQ(systems, 1);
  ASSERT_NE(setTable, nullptr);
  ASSERT_NE(systemTable, nullptr);
  // Entry 7 is y of set 2: 1e5 / 1000 = 100.
  EXPECT_EQ(setTable[7], 100.0);
  for (int k = 0; k < 6; ++k) EXPECT_EQ(setTable[12 + k], kWpFixedDof) << k;
  EXPECT_EQ(systemTable[3], -1.0);
  // Node 2 takes the combined set, although its values equal those of set 1. Node 8 keeps the
  // spring set with its turned system, and node 1, which no record names, stays at 0.
  EXPECT_EQ(model_->nodes[1]->constraintSet, 3);
  EXPECT_EQ(model_->nodes[1]->localSystem, 0);
  EXPECT_EQ(model_->nodes[7]->constraintSet, 2);
  EXPECT_EQ(model_->nodes[7]->localSystem, 1);
  EXPECT_EQ(model_->nodes[0]->constraintSet, 0);
  std::free(setTable);
  std::free(systemTable);
}

// More constrained nodes than a fixed buffer of 4.8 MB has room for.
TEST_F(WpConstraints, TablesGrowWithTheModel) {
  // With the room that read() gives each record, 18 doubles and three 32-bit integers or 156
  // bytes, 60000 records need about 9.4 MB.
  const int n = 60000;
  free_model(model_);
  model_ = new_model("many", n, 0, 0, 1, 0, n, 1, 0, 0, 1, 0);
  for (int i = 0; i < n; ++i) {
    model_->nodes[i] = new_node(i + 1, i, 0, 0);
    // There are no elements here, so the state is set by hand; a constraint on a node that is not
    // active would end the run.
    model_->nodes[i]->state = WP_ACTIVE;
  }
  fixedSet(1);
  tset(40136, 2, {{30463, {4e3}}});
  const double turned[3][16] = {{0, -1, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1},
                                {1, 0, 0, 0, 0, 0, -1, 0, 0, 1, 0, 0, 0, 0, 0, 1},
                                {0, 0, 1, 0, 0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 0, 1}};
  // The set follows i % 2 and the system i % 3, so both sets meet all three systems. Systems are
  // numbered by first use: node 1 brings turned[1] as system 1, node 2 turned[2] as 2, and node 3
  // turned[0] as 3.
  for (int i = 1; i <= n; ++i)
    ndbcMatrix(i, i % 2 ? 40104 : 40136, i % 2 ? 1 : 2, i, turned[i % 3]);
  int sets = -1, systems = -1;
  double* setTable = nullptr;
  double* systemTable = nullptr;
  ASSERT_EQ(read_constraints(model_, &sets, &systems, &setTable, &systemTable), 0);
  EXPECT_EQ(sets, 2);
  EXPECT_EQ(systems, 3);
  EXPECT_EQ(setTable[6 + 2], 4.0);
  for (int i : {1, 2, 3, n - 1, n}) {
    SCOPED_TRACE(i);
    const iNodeP* node = model_->nodes[i - 1];
    EXPECT_EQ(node->constraintSet, i % 2 ? 1 : 2);
    EXPECT_EQ(node->localSystem, i % 3 == 1 ? 1 : i % 3 == 2 ? 2 : 3);
  }
  std::free(setTable);
  std::free(systemTable);
}

using WpConstraintsDeath = WpConstraints;

// A study without supports and a displacement constraint set without its codes or values end
// the run with a message naming the study file, the set and the item, and the closing record.
TEST_F(WpConstraintsDeath, DataErrorsEndTheRun) {
  // In this style the child process starts the test program anew and runs the test up to the exit
  // check, so the set-up before EXPECT_EXIT is carried out in the child too.
  testing::FLAGS_gtest_death_test_style = "threadsafe";
  struct Case {
    const char* name;
    // A plain function pointer, so the builders are lambdas without captures that reach only the
    // static helpers.
    void (*build)();
    const char* record;  // the records, after the study file name
  };
  // A raw record lists the message number, the count of texts, the texts, the count of numbers and
  // the numbers, one per line. Here that is one text, the study file, and no numbers.
  const char* const kNoSupport = "^201457\n1\nstudy.udm\n0\n";
  // Used as a regular expression, hence the escaped parentheses. The string must outlive the
  // cases, which keep only its c_str().
  const std::string kTranslations =
      "^201458\n3\nstudy.udm\n1\nits item 30304 \\(the codes of the three translations\\) is "
      "missing or has fewer than three values\n0\n";
  const Case cases[] = {
      {"no constraint",
       [] {
         // The set exists, but no node record names it, so it supports nothing.
         tset(40104, 1, {{30304, {1, 1, 1}}, {30306, {1, 1, 1}}});
       },
       kNoSupport},
      {"only warpage constraints",
       [] {
         // The applicability value 2 leaves the set out, so its record on node 1 does not count as
         // a support.
         tset(40104, 1, {{30304, {1, 1, 1}}, {30306, {1, 1, 1}}, {30365, {2}}});
         ndbc(1, 40104, 1, 1);
       },
       kNoSupport},
      {"no translation codes",
       [] {
         tset(40104, 1, {{30306, {1, 1, 1}}});
         ndbc(1, 40104, 1, 1);
       },
       kTranslations.c_str()},
      {"two translation codes",
       [] {
         tset(40104, 1, {{30304, {1, 1}}, {30306, {1, 1, 1}}});
         ndbc(1, 40104, 1, 1);
       },
       kTranslations.c_str()},
      {"no rotation codes",
       [] {
         tset(40104, 1, {{30304, {1, 1, 1}}});
         ndbc(1, 40104, 1, 1);
       },
       "^201458\n3\nstudy.udm\n1\nits item 30306 \\(the codes of the three rotations\\) is "
       "missing or has fewer than three values\n0\n"},
      {"prescribed without value",
       [] {
         // Code 3 stands at y, which needs item 30380; the item given, 30370, belongs to x and
         // does not help.
         tset(40104, 1, {{30304, {1, 3, 1}}, {30306, {1, 1, 1}}, {30370, {0.1}}});
         ndbc(1, 40104, 1, 1);
       },
       "^201458\n3\nstudy.udm\n1\nit prescribes the y translation but has no item 30380 with "
       "its value\n0\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    freshStudy();
    c.build();
    // The exit check reads standard error, so the messages are sent there in raw form. The pattern
    // is anchored at both ends: the data error must come first and the closing record 200020,
    // without texts or numbers, must be the last output.
    EXPECT_EXIT(
        {
          wpSetName(wpGlobals.studyFile, "study.udm");
          wpRawMessagesToStderr();
          readConstraints(model_);
        },
        testing::ExitedWithCode(1), std::string(c.record) + "200020\n0\n0\n$");
  }
}

TEST_F(WpConstraintsDeath, ConstraintsOnNodesOutsideTheActiveModel) {
  testing::FLAGS_gtest_death_test_style = "threadsafe";
  struct Case {
    const char* name;
    int32_t node;
    int32_t state;
    const char* record;
  };
  // The model has nodes 1 to 12, so 40 and 0 lie outside it and give 201360. Node 5 exists, and
  // its state alone brings 201370.
  const Case cases[] = {
      {"no such node", 40, WP_ACTIVE, "^201360\n0\n0\n$"},
      {"node 0", 0, WP_ACTIVE, "^201360\n0\n0\n$"},
      {"node without element", 5, WP_NO_ELEMENT, "^201370\n0\n0\n$"},
      {"inactive node", 5, WP_INACTIVE, "^201370\n0\n0\n$"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    freshStudy();
    model_->nodes[4]->state = c.state;
    fixedSet(1);
    // A valid constraint comes first, so the run has a support and the end is due to the second
    // record.
    ndbc(1, 40104, 1, 1);
    ndbc(2, 40104, 1, c.node);
    EXPECT_EXIT(
        {
          wpRawMessagesToStderr();
          readConstraints(model_);
        },
        testing::ExitedWithCode(1), c.record);
    model_->nodes[4]->state = WP_ACTIVE;
  }
}

// A prescribed displacement on a node that is not active fails at its penalty load.
TEST_F(WpConstraintsDeath, PenaltyLoadOnInactiveNode) {
  testing::FLAGS_gtest_death_test_style = "threadsafe";
  // Index 2 is node 3, the node that the record below constrains and the label that the message
  // carries as its one number. A merely fixed inactive node gives 201370 instead; with a
  // prescribed value the load is refused before that message is reached.
  model_->nodes[2]->state = WP_INACTIVE;
  tset(40104, 1, {{30304, {3, 1, 1}}, {30306, {1, 1, 1}}, {30370, {0.001}}});
  ndbc(1, 40104, 1, 3);
  EXPECT_EXIT(
      {
        wpRawMessagesToStderr();
        readConstraints(model_);
      },
      testing::ExitedWithCode(1), "^200250\n0\n1\n3\n$");
}

}  // namespace
