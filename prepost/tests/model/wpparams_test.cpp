// Analysis parameters: every item of the parameter set against a study without one, the
// solution-method rules and the load-factor table, and where the set is found.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "model/wpparams.h"
#include "prepost/wpglobals.h"
#include "wpfixture.h"
#include "wpmsg.h"

namespace {

// The analysis words of a study without a parameter set, read into a fresh settings record:
// the cases below say how their items change them.
WpGlobals wordsWithoutASet(int shot, int startOrder) {
  // The reader writes to the one global record, which already holds the result under test when
  // this is called. It is set aside and put back before returning; otherwise the defaults would be
  // compared with themselves.
  const WpGlobals saved = wpGlobals;
  wpGlobalsReset();
  // Set after the reset, which would overwrite them. The start order matters because the reader
  // leaves it alone when the set has neither 854 nor 609.
  wpGlobals.shotSelector = shot;
  wpGlobals.elementOrder = startOrder;
  read_stress_parameters(nullptr);
  const WpGlobals words = wpGlobals;
  wpGlobals = saved;
  return words;
}

void expectSameAnalysisWords(const WpGlobals& want, const WpGlobals& got) {
// The field name goes into the failure message, since many words hold the same small numbers.
#define WP_SAME(field) EXPECT_EQ(got.field, want.field) << #field
  WP_SAME(analysisKind);
  WP_SAME(elementOrder);
  WP_SAME(resultOutput);
  WP_SAME(solverChoice);
  WP_SAME(solutionMethod);
  WP_SAME(stepLimit);
  WP_SAME(printSteps);
  WP_SAME(iterationStrategy);
  WP_SAME(tolerance);
  WP_SAME(initialVectorFlag);
  WP_SAME(initialVector[0]);
  WP_SAME(initialVector[1]);
  WP_SAME(initialVector[2]);
  WP_SAME(loadFactorMax);
  WP_SAME(stepSizeFactor);
  WP_SAME(iterationMax);
  WP_SAME(displacementControl[0]);
  WP_SAME(displacementControl[1]);
  WP_SAME(eigenCount);
  WP_SAME(eigenTolerance);
  WP_SAME(eigenSwitch);
  WP_SAME(numResultCases);
#undef WP_SAME
  // The whole table is compared, so that garbage left behind the copied factors is found too.
  for (int i = 0; i < kWpLoadFactors; ++i)
    EXPECT_EQ(got.LoadFactorTable[i], want.LoadFactorTable[i]) << "LoadFactorTable[" << i << "]";
}

// Values 0.01, 0.02 and so on, ramp(12) ending at 0.12. They all differ, so a shifted copy would
// show, and the cases repeat the same expression, which lets them compare exactly.
std::vector<double> ramp(int n) {
  std::vector<double> v;
  for (int i = 0; i < n; ++i) v.push_back(0.01 * (i + 1));
  return v;
}

// One row: the items put into the set, and how they change the words of a study without a set.
// Words that expect does not touch are checked to be at their defaults.
struct ParamCase {
  std::string name;
  bool noSet;
  std::vector<WpStudyTest::Item> items;
  std::function<void(WpGlobals&)> expect;  // changes from the words without a set
  // Above 1 the set is created as type 10040 instead of 10080.
  int shot = 0;
  // Order in force before the read; a value of 2 tells "left alone" apart from "set to 0 or 1".
  int startOrder = 0;
};

void PrintTo(const ParamCase& c, std::ostream* os) { *os << c.name; }

const std::vector<ParamCase>& paramCases() {
  using W = WpGlobals;
  // Values just below a whole number count as that number: 2.9995 as 3, 6.995 as 7. This is not
  // rounding to the nearest, as -0.6 gives 0. The frequent line printSteps = stepLimit stands for
  // item 678 being absent or not read.
  static const std::vector<ParamCase> cases = {
      // Whatever the words held before, the reader sets every one of them.
      {"no set: every word as in a fresh record", true, {}, [](W&) {}},
      {"empty set: item 678 becomes the step limit", false, {},
       [](W& g) { g.printSteps = g.stepLimit; }},
      {"element order is left alone without 854 and 609", false, {},
       [](W& g) { g.printSteps = g.stepLimit; g.elementOrder = 2; }, 0, 2},
      {"615 within 0..4", false, {{615, {2.9995}}},
       [](W& g) { g.printSteps = g.stepLimit; g.resultOutput = 3; }},
      {"615 above 4", false, {{615, {5.0}}}, [](W& g) { g.printSteps = g.stepLimit; }},
      {"615 negative", false, {{615, {-1.0}}}, [](W& g) { g.printSteps = g.stepLimit; }},
      {"854 = 1 gives order 2", false, {{854, {1.0}}},
       [](W& g) { g.printSteps = g.stepLimit; g.elementOrder = 2; }},
      {"854 = 0 gives order 1", false, {{854, {0.0}}},
       [](W& g) { g.printSteps = g.stepLimit; g.elementOrder = 1; }, 0, 2},
      {"609 = 1 gives order 1", false, {{609, {1.0}}},
       [](W& g) { g.printSteps = g.stepLimit; g.elementOrder = 1; }, 0, 2},
      {"609 is read after 854 and wins", false, {{854, {1.0}}, {609, {0.0}}},
       [](W& g) { g.printSteps = g.stepLimit; g.elementOrder = 0; }},
      {"658 solver choice", false, {{658, {2.9995}}},
       [](W& g) { g.printSteps = g.stepLimit; g.solverChoice = 3; }},
      {"610 analysis kind", false, {{610, {3.995}}},
       [](W& g) { g.printSteps = g.stepLimit; g.analysisKind = 4; }},
      {"second shot reads 617, not 610", false, {{610, {3.0}}, {617, {4.0}}},
       [](W& g) { g.printSteps = g.stepLimit; g.analysisKind = 4; }, 2},
      {"linear kind reads no nonlinear item", false,
       {{676, {4.0}}, {318, {0.01}}, {678, {20.0}}, {670, {3.0}}, {672, {30.0}}, {683, {0.5}}},
       [](W& g) { g.printSteps = g.stepLimit; }},
      {"nonlinear: every item of method 1", false,
       {{610, {2.0}},
        {676, {4.0}},
        {318, {0.01}},
        {678, {20.0}},
        {665, {1.0}},
        {666, {1.0, 2.0, 3.0}},
        {670, {1.0}},
        {672, {30.0}},
        {673, {0.5}},
        {674, {0.25}},
        {677, {7.0}},
        {683, {0.05}},
        {684, {9.0}}},
       [](W& g) {
         // Item 684 is in the set too, but eigenCount is not changed: a nonlinear kind reads no
         // eigen item. The method has no line either, because 1 is also its default.
         g.analysisKind = 2;
         g.iterationStrategy = 4;
         g.tolerance = 0.01;
         g.printSteps = 20;
         g.initialVectorFlag = 1;
         g.initialVector[0] = 1.0;
         g.initialVector[1] = 2.0;
         g.initialVector[2] = 3.0;
         g.stepLimit = 30;
         g.loadFactorMax = 0.5;
         g.stepSizeFactor = 0.25;
         g.iterationMax = 7;
         // Method 1 takes 683 as the first factor only; the other slots keep their defaults.
         g.LoadFactorTable[0] = 0.05;
       }},
      {"initial vector ignored while its flag is 0", false,
       {{610, {2.0}}, {665, {0.0}}, {666, {1.0, 2.0, 3.0}}}, [](W& g) {
         g.analysisKind = 2;
         g.printSteps = g.stepLimit;
       }},
      {"initial vector needs three values", false,
       {{610, {2.0}}, {665, {1.0}}, {666, {1.0, 2.0}}}, [](W& g) {
         g.analysisKind = 2;
         g.printSteps = g.stepLimit;
         // The flag is taken over even though the vector is too short to be; the vector keeps its
         // default.
         g.initialVectorFlag = 1;
       }},
      {"678 = -1 becomes the step limit", false, {{610, {2.0}}, {672, {30.0}}, {678, {-1.0}}},
       [](W& g) {
         g.analysisKind = 2;
         g.stepLimit = 30;
         // The limit of this study, not the default one: 672 has to be read before -1 is replaced.
         g.printSteps = 30;
       }},
      {"678 = -0.6 gives 0 and stays 0", false, {{610, {5.0}}, {678, {-0.6}}}, [](W& g) {
         g.analysisKind = 5;
         // A result of 0 is a valid setting and is not replaced by the step limit, unlike -1.
         g.printSteps = 0;
       }},
      {"678 = 6.995 gives 7", false, {{610, {2.0}}, {678, {6.995}}}, [](W& g) {
         g.analysisKind = 2;
         g.printSteps = 7;
       }},
      {"method 2 copies 675 and becomes 1", false, {{610, {2.0}}, {670, {2.0}}, {675, ramp(12)}},
       [](W& g) {
         g.analysisKind = 2;
         g.printSteps = g.stepLimit;
         // Only the 12 given slots change. The method needs no line, since 2 has been turned into
         // 1, the default.
         for (int i = 0; i < 12; ++i) g.LoadFactorTable[i] = 0.01 * (i + 1);
       }},
      {"method 2 without 675 keeps 0.2", false, {{610, {2.0}}, {670, {2.0}}}, [](W& g) {
         g.analysisKind = 2;
         g.printSteps = g.stepLimit;
       }},
      {"method 2 takes at most 500 factors", false,
       {{610, {2.0}}, {670, {2.0}}, {675, ramp(600)}}, [](W& g) {
         g.analysisKind = 2;
         g.printSteps = g.stepLimit;
         // The table has room for 500 factors; the last 100 of the 600 are dropped.
         for (int i = 0; i < kWpLoadFactors; ++i) g.LoadFactorTable[i] = 0.01 * (i + 1);
       }},
      {"method 3 default 0.001", false, {{610, {2.0}}, {670, {3.0}}}, [](W& g) {
         g.analysisKind = 2;
         g.printSteps = g.stepLimit;
         g.solutionMethod = 3;
         g.LoadFactorTable[0] = 0.001;
       }},
      {"method 3 with 661", false, {{610, {2.0}}, {670, {3.0}}, {661, {0.02}}}, [](W& g) {
         g.analysisKind = 2;
         g.printSteps = g.stepLimit;
         g.solutionMethod = 3;
         g.LoadFactorTable[0] = 0.02;
       }},
      {"method 4 without 671 and 669 becomes 3", false, {{610, {2.0}}, {670, {4.0}}},
       [](W& g) {
         g.analysisKind = 2;
         g.printSteps = g.stepLimit;
         // Method 4 never stays 4. Without 669 it becomes 3 and starts from 0.001; with 669 it
         // becomes 2 if 671 has two values, and 1 if 671 has one.
         g.solutionMethod = 3;
         g.LoadFactorTable[0] = 0.001;
       }},
      {"method 4 with 671 and 669 becomes 2", false,
       {{610, {2.0}}, {670, {4.0}}, {671, {1.995, 3.0}}, {669, {0.1, 0.2, 0.3}}}, [](W& g) {
         g.analysisKind = 2;
         g.printSteps = g.stepLimit;
         g.solutionMethod = 2;
         g.displacementControl[0] = 2;
         g.displacementControl[1] = 3;
         g.LoadFactorTable[0] = 0.1;
         g.LoadFactorTable[1] = 0.2;
         g.LoadFactorTable[2] = 0.3;
       }},
      {"method 4 with one value of 671 becomes 1", false,
       {{610, {2.0}}, {670, {4.0}}, {671, {5.0}}, {669, {0.4}}}, [](W& g) {
         g.analysisKind = 2;
         g.printSteps = g.stepLimit;
         // The single value 5 of 671 is not stored: displacementControl is taken over as a pair or
         // not at all.
         g.LoadFactorTable[0] = 0.4;
       }},
      {"method 4 with 671 but no 669 becomes 3", false,
       {{610, {2.0}}, {670, {4.0}}, {671, {5.0, 6.0}}}, [](W& g) {
         g.analysisKind = 2;
         g.printSteps = g.stepLimit;
         g.solutionMethod = 3;
         // The pair is stored although the method falls back to 3, so displacementControl alone
         // does not tell which method is in force.
         g.displacementControl[0] = 5;
         g.displacementControl[1] = 6;
         g.LoadFactorTable[0] = 0.001;
       }},
      {"method 5 default 0.1", false, {{610, {5.0}}, {670, {5.0}}}, [](W& g) {
         g.analysisKind = 5;
         g.printSteps = g.stepLimit;
         g.solutionMethod = 5;
         g.LoadFactorTable[0] = 0.1;
       }},
      {"method 5 with 683", false, {{610, {5.0}}, {670, {5.0}}, {683, {0.3}}}, [](W& g) {
         g.analysisKind = 5;
         g.printSteps = g.stepLimit;
         g.solutionMethod = 5;
         g.LoadFactorTable[0] = 0.3;
       }},
      {"method outside 1..5 becomes 1", false, {{610, {2.0}}, {670, {9.0}}, {683, {0.6}}},
       [](W& g) {
         g.analysisKind = 2;
         g.printSteps = g.stepLimit;
         // The unknown method 9 is treated fully as method 1, including its use of 683.
         g.LoadFactorTable[0] = 0.6;
       }},
      {"method 0 becomes 1", false, {{610, {2.0}}, {670, {0.0}}}, [](W& g) {
         g.analysisKind = 2;
         g.printSteps = g.stepLimit;
       }},
      {"buckling reads 684..686 and no solution item", false,
       {{610, {3.0}}, {684, {6.0}}, {685, {1e-4}}, {686, {0.0}}, {670, {3.0}}, {676, {9.0}}},
       [](W& g) {
         g.analysisKind = 3;
         g.printSteps = g.stepLimit;
         // The eigen items are read here, while 670 and 676 in the same set leave method and
         // iteration strategy at their defaults.
         g.eigenCount = 6;
         g.eigenTolerance = 1e-4;
         g.eigenSwitch = 0;
       }},
      {"modal: 686 = 2 switches off", false, {{610, {4.0}}, {686, {2.0}}}, [](W& g) {
         g.analysisKind = 4;
         g.printSteps = g.stepLimit;
         // Only 1 keeps the switch on; 2 ends as 0, just like an explicit 0.
         g.eigenSwitch = 0;
       }},
      {"modal: 686 = 0.995 is 1", false, {{610, {4.0}}, {686, {0.995}}}, [](W& g) {
         g.analysisKind = 4;
         g.printSteps = g.stepLimit;
       }},
      {"linear kind reads no eigen item", false, {{684, {6.0}}, {686, {0.0}}},
       [](W& g) { g.printSteps = g.stepLimit; }},
  };
  return cases;
}

class WpParams : public WpStudyTest, public testing::WithParamInterface<ParamCase> {
 public:
  void SetUp() override { WpStudyTest::SetUp(); }
  void TearDown() override { WpStudyTest::TearDown(); }
  // TEST_P derives a class with a body of its own; this empty one lets the fixture itself be
  // instantiated.
  void TestBody() override {}
};

TEST_P(WpParams, ItemsAndDefaults) {
  const ParamCase& c = GetParam();
  wpGlobals.shotSelector = c.shot;
  // Set before the garbage fill, which covers only the WpAnalysisParameters part of the settings;
  // selector and start order must survive it.
  wpGlobals.elementOrder = c.startOrder;
  void* set = c.noSet ? nullptr : tset(c.shot > 1 ? 10040 : 10080, 1);
  for (const Item& it : c.items) put(set, it.code, it.values);
  // Garbage in every analysis word first: the reader must set each of them.
  std::memset(static_cast<void*>(static_cast<WpAnalysisParameters*>(&wpGlobals)), 0x7f,
              sizeof(WpAnalysisParameters));

  read_analysis_parameters();

  // Built with the same selector and start order as the read above, so that the items of the case
  // are the only difference.
  WpGlobals want = wordsWithoutASet(c.shot, c.startOrder);
  c.expect(want);
  expectSameAnalysisWords(want, wpGlobals);
}

INSTANTIATE_TEST_SUITE_P(Table, WpParams, testing::ValuesIn(paramCases()),
                         [](const testing::TestParamInfo<ParamCase>& info) {
                           // Test names may hold letters, digits and underscores only: "678 = -1
                           // becomes" turns into "678____1_becomes". Case names must still differ
                           // after this, or the suite is rejected.
                           std::string n;
                           for (char ch : info.param.name)
                             n += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
                           return n;
                         });

using WpParamSet = WpStudyTest;

TEST_F(WpParamSet, MessagesOfFourNodeOrderAndOfALongTable) {
  // One factor more than the table holds, the smallest number that brings the message.
  std::vector<double> factors(501, 0.5);
  tset(10080, 1, {{609, {1.0}}, {610, {2.0}}, {670, {4.0}}, {669, factors}});
  wpRawMessages();
  testing::internal::CaptureStdout();
  read_analysis_parameters();
  const std::string out = testing::internal::GetCapturedStdout();
  wpMessagesReset();
  // The first message has no values and ends after its second zero. In the second, 3 says how many
  // follow: the item 669, the 501 factors found and the 500 taken.
  EXPECT_EQ(out, "201408\n0\n0\n201442\n0\n3\n669\n501\n500\n");
  EXPECT_EQ(wpGlobals.elementOrder, 1);
  EXPECT_EQ(wpGlobals.LoadFactorTable[kWpLoadFactors - 1], 0.5);
}

TEST_F(WpParamSet, FoundThroughTheProcessSetLinkFirst) {
  node(1, 0, 0, 0);
  void* first = tset(10080, 1, {{610, {3.0}}});
  void* linked = tset(10080, 5, {{610, {4.0}}});
  EXPECT_EQ(wpAnalysisParameterSet(), first);
  // Item 20032 holds a pair of type and label, here set 5 of type 10080. The constraint below
  // refers to this process set on node 1.
  tset(40000, 2, {{20032, {10080.0, 5.0}}});
  ndbc(1, 40000, 2, 1);
  EXPECT_EQ(wpAnalysisParameterSet(), linked);
  read_analysis_parameters();
  // Kind 4 comes from the linked set; the first set would have given 3.
  EXPECT_EQ(wpGlobals.analysisKind, 4);
}

TEST_F(WpParamSet, LinkToAMissingSetFallsBackToTheFirstOfItsType) {
  node(1, 0, 0, 0);
  tset(40000, 2, {{20032, {10080.0, 9.0}}});
  ndbc(1, 40000, 2, 1);
  // The link names label 9, which does not exist, and there is no other set of the type yet, so
  // the result is null and not an error.
  EXPECT_EQ(wpAnalysisParameterSet(), nullptr);
  void* first = tset(10080, 3);
  EXPECT_EQ(wpAnalysisParameterSet(), first);
}

TEST_F(WpParamSet, SecondShotLooksFor10040Or10090) {
  tset(10080, 1);
  wpGlobals.shotSelector = 2;
  // The 10080 set is in the study, but the second shot does not fall back to it.
  EXPECT_EQ(wpAnalysisParameterSet(), nullptr);
  void* s10090 = tset(10090, 4);
  EXPECT_EQ(wpAnalysisParameterSet(), s10090);
  void* s10040 = tset(10040, 6);
  // It wins although it was created later and has the larger label: 10040 comes before 10090.
  EXPECT_EQ(wpAnalysisParameterSet(), s10040);  // the first in set order
  wpGlobals.shotSelector = 0;
  // Back at selector 0 the 10040 set no longer qualifies, though it is still in the study.
  EXPECT_NE(wpAnalysisParameterSet(), s10040);
}

}  // namespace
