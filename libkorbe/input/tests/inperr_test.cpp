// The input-error reporter: the bracketed routine and item with the item's text and the line,
// on the summary file and the screen; the stop of kind 2; and damaged heads of program-written
// input files reported with the line and item of the record that failed.
#include <gtest/gtest.h>

#include <string>

#include "control/blocks.h"
#include "control/engstop.h"
#include "input/contro.h"
#include "input/inperr.h"
#include "input/tests/inputfix.h"
#include "unitio/fio.h"

namespace {

class InputError : public kortest::InputUnits {};

TEST_F(InputError, ItemTexts) {
  struct Case { int item; const char* bracket; const char* text; };
  const Case cases[] = {
      {1, "[KOVERS-  1]", " Premature EOF in reading the header line"},
      {3, "[CONTRO-  3]", " Problem reading control parameters for a structure"},
      {8, "[LOADIN-  8]", " Problem reading old dynamics data format"},
      {12, "[MPCINP- 12]", " Problem reading nodal information"},
      {21, "[ELEMIN- 21]", " Problem reading connectivities"},
      {33, "[PROLID- 33]", " Problem reading element numbers to which load set applies"},
      {0, "[NODEIN-  0]", " Premature EOF in reading the header line"},
      {34, "[NODEIN- 34]", " Premature EOF in reading the header line"},
      {-7, "[INISWA- -7]", " Premature EOF in reading the header line"},
      {1234, "[INISG2-***]", " Premature EOF in reading the header line"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bracket);
    fresh();
    const std::string name = std::string(c.bracket).substr(1, 6);
    INPERR(1, name, 123, c.item);
    const std::string line = std::string(c.bracket) + c.text;
    EXPECT_EQ(summary(), "\n" + line + "\n Problem in the input file at line #       123\n");
    EXPECT_EQ(screen(), line + "\n Problem in the input file at line #       123\n");
  }
  // All 33 items have a text of their own.
  for (int item = 2; item <= 33; ++item) EXPECT_NE(inputErrorText(item), inputErrorText(1));
}

// Kind 2 closes the engine's files and stops the run; another kind leaves them open.
TEST_F(InputError, KindTwoStops) {
  input("anything\n");
  INPERR(1, "CONTRO", 3, 3);
  unitio::UnitInfo info;
  for (int unit : {8, 51, 54}) {
    ASSERT_EQ(unitio::unitInquire(unit, info), 0);
    EXPECT_TRUE(info.opened) << unit;
  }
  EXPECT_THROW(INPERR(2, "CONTRO", 4, 3), EngineStop);
  for (int unit : {8, 51, 54}) {
    ASSERT_EQ(unitio::unitInquire(unit, info), 0);
    EXPECT_FALSE(info.opened) << unit;
  }
  EXPECT_TRUE(exists("job.out"));
  EXPECT_TRUE(exists("job.jsu"));
  EXPECT_EQ(summary(),
            "\n[CONTRO-  3] Problem reading control parameters for a structure\n"
            " Problem in the input file at line #         3\n"
            "\n[CONTRO-  3] Problem reading control parameters for a structure\n"
            " Problem in the input file at line #         4\n");
}

// A program-written head damaged on one line: the run stops naming that line and the item of
// its record.
TEST_F(InputError, DamagedHeads) {
  struct Case {
    const char* name;
    int line;          // 1-based line changed; 0: the file ends before it
    const char* with;  // the new text of the line (nullptr: the file ends there)
    const char* bracket;
    int reported;
  };
  const Case cases[] = {
      {"EmptyFile", 1, nullptr, "[KOVERS-  1]", 1},
      {"NoTitleLine", 2, nullptr, "[KOVERS-  2]", 2},
      {"NoFirstStructureRecord", 3, nullptr, "[CONTRO-  3]", 3},
      {"LettersInStructure", 3, "         2         5        1x", "[CONTRO-  3]", 3},
      {"NoSecondStructureRecord", 4, nullptr, "[CONTRO-  3]", 4},
      {"StiffnessRecord", 5, "         2         1        -1    1.0.0", "[CONTRO-  4]", 5},
      {"NoSolutionRecord", 6, nullptr, "[CONTRO-  5]", 6},
      {"SolutionRecord", 6, "    1   -1    2    1    0   5x", "[CONTRO-  5]", 6},
      {"ToleranceRecord", 7, "      2.5e-3        x", "[CONTRO-  6]", 7},
      {"EigenvalueRecord", 8, "    0    1    0    5   50    0    1.0E-03+x", "[CONTRO-  7]", 8},
      {"NoEigenvalueRecord", 8, nullptr, "[CONTRO-  7]", 8},
      {"FirstDynamicRecord", 9, "    0    0    ?", "[CONTRO-  9]", 9},
      {"NoSecondDynamicRecord", 10, nullptr, "[CONTRO- 10]", 10},
      {"SecondDynamicRecord", 10, "  0.0000000e+00  0.00a", "[CONTRO- 10]", 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fresh();
    std::vector<std::string> L = kortest::splitLines(kortest::goldenInput("plate4_k.inp"));
    if (c.with)
      L[c.line - 1] = c.with;
    else
      L.resize(c.line - 1);
    input(kortest::joinLines(L));
    EngineState& E = engineState();
    EXPECT_THROW(CONTRO(E.IOUNIT.IUOUT, E.IOUNIT.IUINP, E.RSTCTL.IFVERS, E.GRPCTL.NELTOT),
                 EngineStop);
    const std::string sum = summary();
    EXPECT_NE(sum.find(c.bracket), std::string::npos) << sum;
    EXPECT_NE(sum.find(kortest::fmt(" Problem in the input file at line #%10d", c.reported)),
              std::string::npos)
        << sum;
  }
}

// A head with the imperfection record: its failure is reported as the second solution line.
TEST_F(InputError, ImperfectionRecord) {
  kortest::Header h;
  h.a[0] = -3;
  std::vector<std::string> L = kortest::splitLines(h.text());
  L[7] = "   0.1   x";
  input(kortest::joinLines(L));
  EngineState& E = engineState();
  EXPECT_THROW(CONTRO(E.IOUNIT.IUOUT, E.IOUNIT.IUINP, E.RSTCTL.IFVERS, E.GRPCTL.NELTOT),
               EngineStop);
  EXPECT_NE(summary().find("[CONTRO-  6]"), std::string::npos);
  EXPECT_NE(summary().find(" Problem in the input file at line #         8"), std::string::npos);
}

}  // namespace
