// The engine's environment settings.
#include "control/envset.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "control/blocks.h"
#include "testsupport/envguard.h"

namespace {

// Sets (or, with null, removes) an environment variable for the life of the object.
using EnvVar = testsupport::EnvGuard;

class Environment : public ::testing::Test {
 protected:
  void SetUp() override { resetEngineState(); }
  void TearDown() override { resetEngineState(); }
};

TEST_F(Environment, EngineVariables) {
  struct Case {
    const char* name;
    const char* value;
    int want;
    // A plain function pointer is enough, because the lambdas below capture nothing. Each one
    // picks the field that its variable controls.
    int (*get)(const EngineState&);
  };
  const auto ixtout = [](const EngineState& E) { return E.RUNOPT.IXTOUT; };
  const auto itmpfl = [](const EngineState& E) { return E.RUNOPT.ITMPFL; };
  const auto keeprs = [](const EngineState& E) { return E.MODSIZ.KEEPRS; };
  const auto isolid = [](const EngineState& E) { return E.SOLOPT.ISOLID; };
  const auto iamgin = [](const EngineState& E) { return E.SOLOPT.IAMGIN; };
  // Only the first 16 characters of the extra-output text count: after 15 digits just the O of OFF
  // is left, while after 13 digits OFF still fits. For the AMG information level the results match
  // the highest digit present, not the first or last: 12 gives 2 and 321 gives 3.
  const Case cases[] = {
      {"ZKKORBEEXTRAOUTPUT", nullptr, 2, ixtout},
      {"ZKKORBEEXTRAOUTPUT", "off", 2, ixtout},  // the test is case-sensitive
      {"ZKKORBEEXTRAOUTPUT", "XOFF", 0, ixtout},
      {"ZKKORBEEXTRAOUTPUT", "123456789012345OFF", 2, ixtout},  // beyond 16 characters
      {"ZKKORBEEXTRAOUTPUT", "1234567890123OFF", 0, ixtout},
      {"ZKTMPDIR", nullptr, 0, itmpfl},
      {"ZKTMPDIR", "   ", 0, itmpfl},
      {"ZKTMPDIR", "/scratch", -1, itmpfl},
      {"ZKKORBEDELETEFILES", nullptr, 1, keeprs},
      {"ZKKORBEDELETEFILES", "NONE", 0, keeprs},
      {"ZKKORBEDELETEFILES", "ON", 0, keeprs},
      {"ZKKORBEDELETEFILES", "on", 1, keeprs},
      {"WARP_STRESS_AE_AMG", "10", -1, isolid},
      {"WARP_STRESS_AE_AMG", "0", 0, isolid},
      {"WARP_STRESS_AE_AMG", "2", 0, isolid},
      {"WARP_STRESS_AE_AMG", "  1  ", -1, isolid},
      {"WARP_STRESS_AE_AMG", nullptr, 0, isolid},
      {"WARP_STRESS_AMG_INFO", "2", 2, iamgin},
      {"WARP_STRESS_AMG_INFO", "12", 2, iamgin},
      {"WARP_STRESS_AMG_INFO", "321", 3, iamgin},
      {"WARP_STRESS_AMG_INFO", "13", 3, iamgin},
      {"WARP_STRESS_AMG_INFO", "yes", -99, iamgin},
      {"WARP_STRESS_AMG_INFO", nullptr, -99, iamgin},
  };
  for (const Case& c : cases) {
    // Without this, a setting from the previous case could remain and hide a variable that ENVSET
    // failed to handle.
    resetEngineState();
    EnvVar v(c.name, c.value);
    ENVSET();
    EXPECT_EQ(c.get(engineState()), c.want) << c.name << "=" << (c.value ? c.value : "(unset)");
  }
}

TEST_F(Environment, TemporaryDirectory) {
  EnvVar v("ZKTMPDIR", "/scratch/jobs");
  ENVSET();
  // The path has 13 characters. The fourteenth is compared as well, to show that a blank follows
  // it.
  EXPECT_EQ(engineState().ENGFIL.TMPDIR.view().substr(0, 14), "/scratch/jobs ");
  // The second guard is destroyed before the first, so the value from before the test is the last
  // one restored.
  EnvVar unset("ZKTMPDIR", nullptr);
  resetEngineState();
  ENVSET();
  EXPECT_EQ(engineState().ENGFIL.TMPDIR.view(), std::string(255, ' '));
}

TEST_F(Environment, VariableLookup) {
  EnvVar v("KORSUP_DIR", "/a/b");
  EnvVar b("KORSUP_BLANK", "   ");
  // There is no terminating null, so the checks compare all 10 characters and thereby test the
  // blank padding too.
  char value[10];
  int len = -1, st = 9;
  // Blanks around the variable name are ignored.
  ZKGVAR(0, "  KORSUP_DIR  ", value, len, 999, st);
  EXPECT_EQ(st, 0);
  EXPECT_EQ(std::string(value, 10), "/a/b      ");
  EXPECT_EQ(len, 4);
  ZKGVAR(1, "KORSUP_DIR", value, len, 999, st);  // a directory: "/" appended
  EXPECT_EQ(std::string(value, 10), "/a/b/     ");
  EXPECT_EQ(len, 5);
  // "/a/b" fills the 4 characters completely, so no slash is added and the length stays 4.
  ZKGVAR(1, "KORSUP_DIR", std::span<char>(value, 4), len, 999, st);  // no room for it
  EXPECT_EQ(len, 4);
  ZKGVAR(0, "KORSUP_BLANK", value, len, 999, st);
  // A variable holding only blanks gives the same status as one that is not set. A blank variable
  // name gives -30 and a result without room gives -1.
  EXPECT_EQ(st, -40);
  EXPECT_EQ(len, 0);
  ZKGVAR(0, "KORSUP_NOT_SET", value, len, 999, st);
  EXPECT_EQ(st, -40);
  EXPECT_EQ(std::string(value, 10), std::string(10, ' '));
  ZKGVAR(0, "   ", value, len, 999, st);
  EXPECT_EQ(st, -30);
  ZKGVAR(0, "KORSUP_DIR", std::span<char>(value, 0), len, 999, st);
  EXPECT_EQ(st, -1);
  ZKGVAR(0, "KORSUP_DIR", std::span<char>(value, 2), len, 999, st);  // cut to the text
  EXPECT_EQ(std::string(value, 2), "/a");
}

TEST_F(Environment, LibraryStateAndVerifyFlag) {
  EngineState& E = engineState();
  // Values that differ from those expected at the end, so that the checks after the loop show
  // RDORDR putting the units and the directory length back.
  E.STDUNI.MSGUNI = 99;
  E.STDUNI.QSTUNI = 98;
  E.STDUNI.JRNUNI = 3;
  E.LIBSTA.LENDIR = 7;
  const struct {
    const char* value;
    // Only the exact texts YES and yes switch the flag on. Mixed case, an extra letter or a
    // leading blank leaves it off.
    int want;
  } cases[] = {{"YES", kTrue},   {"yes", kTrue},   {"Yes", kFalse},
               {"YESS", kFalse}, {" yes", kFalse}, {nullptr, kFalse}};
  for (const auto& c : cases) {
    EnvVar v("ZKVERIFY", c.value);
    int st = 5;
    RDORDR(0, 0, st);
    EXPECT_EQ(st, 0);
    EXPECT_EQ(E.LIBSTA.IVERIF, c.want) << (c.value ? c.value : "(unset)");
  }
  // Messages go to the screen unit and questions to the keyboard unit again, while the journal
  // unit is back to none.
  EXPECT_EQ(E.STDUNI.MSGUNI, 6);
  EXPECT_EQ(E.STDUNI.QSTUNI, 5);
  EXPECT_EQ(E.STDUNI.JRNUNI, kNone);
  EXPECT_EQ(E.STDUNI.LOGUNI, kNone);
  EXPECT_EQ(E.LIBSTA.LENDIR, 0);
}

}  // namespace
