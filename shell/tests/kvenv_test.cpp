// Environment library: product table, lookup chain, product directories, fatal paths.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>

#include "kvenv_sandbox.h"
#include "testsupport/envguard.h"

using ::testing::HasSubstr;

namespace {

// Checks how the environment library picks the current product, looks up a variable and stops on
// an unusable configuration. The product comes first, since it decides the variable names and the
// section key used by the lookup, which then asks the environment, the user file, the machine file
// and the module ".ini" in turn. The fixtures build on KvSandbox, and a test that changes the
// product choice after a first request resets the library before asking again. Reports are read
// from captured stderr, while calls that end the process run in a child and are compared with this
// text.
const std::string kFatalText =
    "\n-----\n| \aUnexpected Condition Encountered:\n| Assertion Failed: \"See source listing\"\n"
    "-----\n\nProgram Terminating on Assertion Failure.\n";

}  // namespace

// ---------------------------------------------------------------------------------------------
// Product table and build identification

class ProductTable : public KvSandbox {};

TEST_F(ProductTable, BuildCodeSelectsItsRow) {
  struct Case {
    const char* buildCode;  // ZK_BUILDCODE, null for unset
    const char* select;     // argument of kvSelectProductByCode, null for none
    int row;
  };
  const Case cases[] = {
      {nullptr, nullptr, 0},  // no choice: row 0
      {"12293", nullptr, 4},  // rows 1 and 4 carry 12293: the last wins
      {"30003", nullptr, 3},
      {"77777", nullptr, 0},  // no match: row 0
      {nullptr, "20002", 2},
      {nullptr, "12293-003",
       4},                   // the build id starts with the code: only the code's length counts
      {nullptr, "1229", 0},  // shorter than the code: no match
      {"20002", "nomatch",
       2},  // a choice without a match leaves the row unset: ZK_BUILDCODE applies
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.buildCode ? c.buildCode : "-") + " / " +
                 (c.select ? c.select : "-"));
    // The reset drops the row chosen by the previous case. The variable and the explicit choice
    // must both be in place before kvCurrentProduct asks for the row.
    kvResetForTests();
    if (c.buildCode)
      setenv("ZK_BUILDCODE", c.buildCode, 1);
    else
      unsetenv("ZK_BUILDCODE");
    if (c.select) kvSelectProductByCode(c.select);
    EXPECT_EQ(kvCurrentProduct(), c.row);
  }
}

TEST_F(ProductTable, BuildTextsComeFromTheCurrentRow) {
  setenv("ZK_BUILDCODE", "12293", 1);
  char buf[256] = "x";
  // The text is both returned and copied to buf; the initial "x" proves that buf was overwritten.
  EXPECT_STREQ(kvBuildRelease(buf), "E2015.3");
  EXPECT_STREQ(buf, "E2015.3");
  EXPECT_STREQ(kvBuildCode(), "12293");
  EXPECT_STREQ(kvProductSuffix(), "Epsilon Suite");
  EXPECT_STREQ(kvBuildName(buf), "E2015.3-corvatine_main");
  EXPECT_STREQ(buf, "E2015.3-corvatine_main");
  EXPECT_STREQ(kvBuildId(buf), "12293-003");
  EXPECT_STREQ(kvBaseBuildCode(buf), "12293");
  EXPECT_EQ(kvProductCount(), 5);

  // The build name keeps the release of the product current at its first request.
  kvSelectProductByCode("20002");
  EXPECT_STREQ(kvBuildRelease(), "G2014");
  EXPECT_STREQ(kvBuildName(), "E2015.3-corvatine_main");
}

TEST_F(ProductTable, NoMatchGivesRowZerosBuildName) {
  // The code "none" matches no row, so row 0 supplies the release in front of the fixed tail.
  setenv("ZK_BUILDCODE", "none", 1);
  EXPECT_STREQ(kvBuildName(), "A2012.1-corvatine_main");
}

TEST_F(ProductTable, ShippedConfigurationIdentifiesTheBuild) {
  configSetFile(nullptr);  // the product data of the source tree, found with no variable set
  kvResetForTests();
  ASSERT_NE(configFilePath(), nullptr);
  EXPECT_EQ(std::filesystem::path(configFilePath()).filename(), "zkproducts.xml");
  EXPECT_GE(kvProductCount(), 1);
  EXPECT_STREQ(kvBuildCode(), "12293");
  EXPECT_STREQ(kvBuildName(), (std::string(kvBuildRelease()) + "-corvatine_main").c_str());
  // The generic names the rest of the program relies on, at the indexes the defaults assume.
  EXPECT_STREQ(kvVarName("PRODUCT_HOME"), "TETSOLVE_HOME");
  EXPECT_STREQ(kvVarName("PRODUCT_USER_HOME"), "TETSOLVE_USER_HOME");
  for (const char* g : {"PRODUCT_DAT", "PRODUCT_USER_DAT", "PRODUCT_LOCALE", "PRODUCT_DAT_PREFIX"})
    EXPECT_NE(kvVarName(g), nullptr) << g;
  setenv("TETSOLVE_HOME", "/opt/ts", 1);
  setenv("TETSOLVE_USER_HOME", "/u/ts", 1);
  // Resetting after the two homes are set makes the library work out the derived directories
  // afresh.
  kvResetForTests();
  // With no data variable set, the directory is derived from the home: "/opt/ts" plus "/data/dat",
  // and for the user "/u/ts" plus "/dat".
  EXPECT_STREQ(kvGetEnv("PRODUCT_DAT"), "/opt/ts/data/dat");
  EXPECT_STREQ(kvGetEnv("PRODUCT_USER_DAT"), "/u/ts/dat");
}

TEST_F(ProductTable, FieldsThatDoNotFitAreReportedAndCut) {
  // Two faults in one configuration: index 5 in a table of two products, and a release of 41
  // characters. The release is cut to 31 and both are reported with the file's name.
  useConfig(
      "<c><products><product index='0' value='p'/><product index='5' value='q'/></products>"
      "<p><build_release value='R1234567890123456789012345678901234567890'/></p></c>");
  testing::internal::CaptureStderr();
  EXPECT_EQ(std::strlen(kvBuildRelease()), 31u);
  std::string err = unframe(testing::internal::GetCapturedStderr());
  EXPECT_THAT(err, HasSubstr("build release of product \"p\""));
  EXPECT_THAT(err, HasSubstr("index \"5\" outside 0 .. 1"));
  EXPECT_THAT(err, HasSubstr(path("config.xml")));
}

TEST_F(ProductTable, RowWithEmptyCodeMatchesEveryText) {
  // Product q has no build code. Only as many characters as the code has are compared, so an empty
  // code compares nothing and accepts "999", while p's "111" does not match; row 1 results.
  useConfig(
      "<c><products><product index='0' value='p'/><product index='1' value='q'/></products>"
      "<p><build_code value='111'/></p><q/></c>");
  kvSelectProductByCode("999");
  EXPECT_EQ(kvCurrentProduct(), 1);
}

// ---------------------------------------------------------------------------------------------
// Lookup chain

class LookupChain : public KvSandbox {};

TEST_F(LookupChain, SourcesAreAskedInOrder) {
  setenv("KV_TEST_VAR", "from-env", 1);
  // All the sources hold the name at the start, and each step below removes the one that answered
  // last, so the next in the chain shows through.
  write(userFile(), section() + "KV_TEST_VAR = from-user\n");
  write(machineFile(), section() + "KV_TEST_VAR = from-machine\n");
  write(moduleFile(), "[ENVIRONMENT]\nKV_TEST_VAR = from-module\n");
  EXPECT_STREQ(kvGetEnv("KV_TEST_VAR"), "from-env");
  unsetenv("KV_TEST_VAR");
  EXPECT_STREQ(kvGetEnv("KV_TEST_VAR"), "from-user");
  write(userFile(), section() + "OTHER = 1\n");
  EXPECT_STREQ(kvGetEnv("KV_TEST_VAR"), "from-machine");
  // Removed directly, without the cache being dropped by write(), so the library has to notice for
  // itself that the file is gone.
  std::filesystem::remove(machineFile());
  EXPECT_STREQ(kvGetEnv("KV_TEST_VAR"), "from-module");
  write(moduleFile(), "[ENVIRONMENT]\nKV_TEST_VAR =\n");  // empty in the ".ini": unset
  EXPECT_EQ(kvGetEnv("KV_TEST_VAR"), nullptr);
  setenv("KV_TEST_VAR", "", 1);  // set but empty in the environment still counts
  EXPECT_STREQ(kvGetEnv("KV_TEST_VAR"), "");
}

TEST_F(LookupChain, GenericNameGoesThroughTheProductsVariable) {
  write(machineFile(), section() + "ALPHA_HOME = /opt/alpha\n");
  EXPECT_STREQ(kvGetEnv("PRODUCT_HOME"), "/opt/alpha");
  // ALPHA_DAT is set nowhere, so the value is built from the home found in the machine file.
  EXPECT_STREQ(kvGetEnv("PRODUCT_DAT"), "/opt/alpha/data/dat");
  // Another letter case is a plain name.
  EXPECT_EQ(kvGetEnv("product_home"), nullptr);
  setenv("product_home", "plain", 1);
  EXPECT_STREQ(kvGetEnv("product_home"), "plain");
}

TEST_F(LookupChain, GenericValuesAreCachedForTheProcess) {
  setenv("ALPHA_DAT", "/d1", 1);
  const char* first = kvGetEnv("PRODUCT_DAT");
  EXPECT_STREQ(first, "/d1");
  setenv("ALPHA_DAT", "/d2", 1);
  // This compares pointers, not texts: the second request must return the very text cached by the
  // first. Plain names behave differently and follow each change, as SourcesAreAskedInOrder shows.
  EXPECT_EQ(kvGetEnv("PRODUCT_DAT"), first);
  EXPECT_STREQ(first, "/d1");
}

TEST_F(LookupChain, SectionIsKeyedByProductAndRelease) {
  EXPECT_STREQ(kvRegistryKey(), "SOFTWARE\\Vardelin\\Alpha\\2012.1");
  // Both sections define the same name, so the value returned tells which release was used as the
  // key. The quotes around the second value are not part of it.
  write(userFile(),
        "[SOFTWARE\\Vardelin\\Alpha\\9.9\\Environment]\nKV_TEST_VAR = other release\n"
        "[software\\vardelin\\alpha\\2012.1\\environment]\nkv_test_var = \"this release\"\n");
  EXPECT_STREQ(kvGetEnv("KV_TEST_VAR"), "this release");  // names compared without case

  setenv("ZK_BUILDREL", "rel9.9", 1);  // letters before the first digit are dropped
  EXPECT_STREQ(kvRegistryKey(), "SOFTWARE\\Vardelin\\Alpha\\9.9");
  EXPECT_STREQ(kvGetEnv("KV_TEST_VAR"), "other release");
  unsetenv("ZK_BUILDREL");  // the override stays
  EXPECT_STREQ(kvRegistryKey(), "SOFTWARE\\Vardelin\\Alpha\\9.9");
}

TEST_F(LookupChain, ValuesExpandReferencesAndSkipNonTexts) {
  setenv("KV_TEST_REF", "/base", 1);
  // An unknown reference stays as written while the rest of the value is still expanded: V2 keeps
  // "%UNSET_REF%" and then gets "/x" and "/base". The lone percent sign in V5 has no partner and
  // stays too.
  write(userFile(), section() +
                        "V1 = %KV_TEST_REF%/sub\n"
                        "V2 = %UNSET_REF%/x%KV_TEST_REF%\n"
                        "V3 = %MY_DOCUMENTS%/reports\n"
                        "V4 = dword:00000001\n"
                        "V5 = 100%\n");
  write(moduleFile(), "[ENVIRONMENT]\nV4 = from-module\n");
  EXPECT_STREQ(kvGetEnv("V1"), "/base/sub");
  EXPECT_STREQ(kvGetEnv("V2"), "%UNSET_REF%/x/base");
  EXPECT_STREQ(kvGetEnv("V3"), (home() + "/Documents/reports").c_str());
  // The sandbox creates only the home itself, so this folder was made by the lookup of V3.
  EXPECT_TRUE(std::filesystem::is_directory(home() + "/Documents"));
  EXPECT_STREQ(kvGetEnv("V4"), "from-module");  // a number is not a text: the chain goes on
  EXPECT_STREQ(kvGetEnv("V5"), "100%");
}

TEST(KvExpand, ReferenceForms) {
  const testsupport::EnvGuard a("KV_EXPAND_A", "a");
  // An unknown name keeps both its percent signs, and the closing one does not open the next
  // reference: after "%NOPE%" the text "KV_EXPAND_A%" is plain. With "%%KV_EXPAND_A%" the first
  // sign stays and the second opens the reference, giving "%a".
  const std::pair<const char*, const char*> cases[] = {
      {"%KV_EXPAND_A%", "a"},
      {"x%KV_EXPAND_A%y%KV_EXPAND_A%", "xaya"},
      {"%%KV_EXPAND_A%", "%a"},
      {"%NOPE%KV_EXPAND_A%", "%NOPE%KV_EXPAND_A%"},
      {"%NOPE%%KV_EXPAND_A%", "%NOPE%a"},
      {"50%", "50%"},
      {"", ""},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(kvExpandReferences(in), out) << in;
  EXPECT_EQ(kvExpandMyDocuments("no marker"), "no marker");
}

TEST_F(LookupChain, MalformedFilesAreReportedByNameAndLine) {
  write(userFile(), section() + "garbage line\n[broken\nIGNORED = 1\n" + section() + "= no name\n");
  write(moduleFile(), "KV_TEST_VAR = outside\n[ENVIRONMENT]\nKV_TEST_VAR = ok\n");
  testing::internal::CaptureStderr();
  EXPECT_STREQ(kvGetEnv("KV_TEST_VAR"), "ok");
  // An entry below a broken header belongs to no section, so it is not credited to the section
  // before it.
  EXPECT_EQ(kvGetEnv("IGNORED"), nullptr);
  std::string err = unframe(testing::internal::GetCapturedStderr());
  EXPECT_THAT(err, HasSubstr(userFile() + "\", line 2"));
  EXPECT_THAT(err, HasSubstr(userFile() + "\", line 3"));
  EXPECT_THAT(err, HasSubstr(userFile() + "\", line 4"));  // below a broken header
  EXPECT_THAT(err, HasSubstr(userFile() + "\", line 6"));
  EXPECT_THAT(err, HasSubstr(moduleFile() + "\", line 1"));
  // An unchanged file is not reported again.
  testing::internal::CaptureStderr();
  kvGetEnv("KV_TEST_VAR");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST_F(LookupChain, NullNameIsReported) {
  testing::internal::CaptureStderr();
  // A null name is reported but does not end the process: the call comes back with null.
  EXPECT_EQ(kvGetEnv(nullptr), nullptr);
  EXPECT_THAT(testing::internal::GetCapturedStderr(), HasSubstr("Returned on Assertion Failure:"));
}

TEST_F(LookupChain, FileLocations) {
  // Null takes away the paths set by the sandbox, so the library's own default locations show.
  kvSetEnvironmentFiles(nullptr, nullptr);
  kvSetModuleIniFile(nullptr);
  EXPECT_EQ(std::string(kvUserEnvironmentFile()), path("config") + "/vardelin/environment.ini");
  unsetenv("XDG_CONFIG_HOME");
  EXPECT_EQ(std::string(kvUserEnvironmentFile()), home() + "/.config/vardelin/environment.ini");
  EXPECT_STREQ(kvMachineEnvironmentFile(), "/etc/vardelin/environment.ini");
  EXPECT_EQ(std::filesystem::path(kvModuleIniFile()).filename(), "shell_tests.ini");
  // The name of a library loaded in this process moves the ".ini" next to that library, with
  // ".ini" added to its full file name. A name that is not found falls back to the test program's
  // own name.
  setenv("ZKSYS_SKYVANE_MODULE", "libc.so.6", 1);
  std::string libc = kvModuleIniFile();
  EXPECT_EQ(libc.front(), '/');
  EXPECT_EQ(std::filesystem::path(libc).filename(), "libc.so.6.ini");
  setenv("ZKSYS_SKYVANE_MODULE", "no_such_module", 1);
  EXPECT_EQ(std::filesystem::path(kvModuleIniFile()).filename(), "shell_tests.ini");
  // An empty path is kept as an override, unlike null, which brings the default back.
  kvSetEnvironmentFiles("", "");
  EXPECT_STREQ(kvUserEnvironmentFile(), "");
}

TEST_F(LookupChain, NestedCallKeepsTheOuterLock) {
  std::atomic<bool> otherDone{false};
  std::thread other;
  {
    // The inner block sets how long the outer lock is held. The nested kvGetEnv must neither block
    // on it nor release it on its way out.
    kvLockGuard outer;
    EXPECT_TRUE(kvLock().heldByCaller());
    EXPECT_EQ(kvGetEnv("PRODUCT_LOCALE"), nullptr);  // nested: returns without blocking
    EXPECT_TRUE(kvLock().heldByCaller());
    other = std::thread([&] {
      kvGetEnv("KV_TEST_VAR");
      otherDone = true;
    });
    // The pause gives the other thread time to reach the lock. If it starts late the check still
    // holds, because the flag cannot be set while the lock is held.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(otherDone.load());  // another thread waits for the outer call
  }
  EXPECT_FALSE(kvLock().heldByCaller());
  // The join has to come after the block: inside it, this thread would wait for one that is itself
  // waiting for the lock.
  other.join();
  EXPECT_TRUE(otherDone.load());
}

// ---------------------------------------------------------------------------------------------
// Product directories and activation

class ProductDirs : public KvSandbox {};

TEST_F(ProductDirs, KindsResolveUnderHomeAndUserDirectory) {
  setenv("ALPHA_HOME", "/opt/alpha", 1);
  EXPECT_TRUE(kvInit());
  const std::string user = home() + "/.alpha";
  struct Case {
    int kind;
    std::string dir;  // empty: null
  };
  // Kinds 13 to 16 and 30 lie in the user directory, which falls back to ".alpha" under the home
  // because ALPHA_USER_HOME is unset. Kinds 18 and 19 name files, not directories. Kinds without a
  // path give null.
  const Case cases[] = {
      {0, ""},
      {1, ""},
      {2, "/opt/alpha/data/dat"},
      {3, "/opt/alpha/bin"},
      {4, ""},
      {5, ""},
      {7, ""},
      {8, "/opt/alpha/data/udm"},
      {9, "/opt/alpha/tmp"},
      {10, "/opt/alpha/document"},
      {11, "/opt/alpha/example"},
      {12, ""},
      {13, user + "/dat"},
      {14, user + "/udm"},
      {15, user + "/tmp"},
      {16, user + "/udb"},
      {17, "/opt/alpha/data/udb"},
      {18, "/opt/alpha/bin/instdata.qf3d"},
      {19, "/opt/alpha/data/dat/kvss.dat"},
      {20, ""},
      {21, ""},
      {22, "/opt/alpha/data/html"},
      {23, ""},
      {27, ""},
      {28, "/opt/alpha/tools"},
      {29, "/opt/alpha/data/workspace"},
      {30, user + "/workspace"},
  };
  for (const Case& c : cases) {
    char* d = kvProductDir(c.kind);
    if (c.dir.empty())
      EXPECT_EQ(d, nullptr) << "kind " << c.kind;
    else
      EXPECT_STREQ(d, c.dir.c_str()) << "kind " << c.kind;
    // The caller owns the returned text and releases it with free, which also accepts the null of
    // kinds without a path.
    std::free(d);
  }
  testing::internal::CaptureStderr();
  EXPECT_EQ(kvProductDir(31), nullptr);  // beyond the generic names
  EXPECT_EQ(kvProductDir(-1), nullptr);
  EXPECT_THAT(testing::internal::GetCapturedStderr(), HasSubstr("Returned on Assertion Failure:"));
}

TEST_F(ProductDirs, HomeUnsetUserDirectoryFromHome) {
  // The first call reports that no product home was found. The user directory does not depend on
  // it, so the user paths below still resolve while the home and data paths are null.
  EXPECT_FALSE(kvInit());
  EXPECT_STREQ(kvGetEnv("PRODUCT_USER_HOME"), (home() + "/.alpha").c_str());
  EXPECT_STREQ(kvGetEnv("PRODUCT_USER_DAT"), (home() + "/.alpha/dat").c_str());
  EXPECT_EQ(kvGetEnv("PRODUCT_DAT"), nullptr);
  EXPECT_EQ(kvGetEnv("PRODUCT_HOME"), nullptr);
  EXPECT_TRUE(kvInit());  // later calls: true
}

TEST_F(ProductDirs, DataVariableIsTheBaseOfKind19) {
  setenv("ALPHA_HOME", "/opt/alpha", 1);
  // The data variable outranks the path derived from the home, which would have given
  // "/opt/alpha/data/dat/kvss.dat".
  setenv("ALPHA_DAT", "/elsewhere/dat", 1);
  char* d = kvProductDir(19);
  EXPECT_STREQ(d, "/elsewhere/dat/kvss.dat");
  std::free(d);
}

TEST_F(ProductDirs, ActivationReportsMissingDirectories) {
  testing::internal::CaptureStderr();
  // BETA_HOME is not set, so selecting the product reports the variable that is needed, and the
  // call still returns.
  kvSelectProduct(1);
  std::string err = unframe(testing::internal::GetCapturedStderr());
  EXPECT_THAT(err, HasSubstr("Could not determine product directory"));
  EXPECT_THAT(err, HasSubstr("The environment variable BETA_HOME must be set"));

  setenv("BETA_HOME", "/opt/beta", 1);
  // With the product home now set, removing HOME takes away the fallback for the user directory,
  // so the second report appears alone.
  unsetenv("HOME");
  testing::internal::CaptureStderr();
  EXPECT_FALSE(kvActivateProduct(1, true));
  err = unframe(testing::internal::GetCapturedStderr());
  EXPECT_THAT(err, HasSubstr("Could not determine product user directory"));
  EXPECT_THAT(err, HasSubstr("BETA_USER_HOME is not set"));

  // An explicit user directory makes up for the missing HOME, and activation succeeds without a
  // word.
  setenv("BETA_USER_HOME", "/u/beta", 1);
  testing::internal::CaptureStderr();
  EXPECT_TRUE(kvActivateProduct(1, true));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST_F(ProductDirs, ReactivationKeepsEarlierTextsValid) {
  setenv("ALPHA_HOME", "/opt/alpha", 1);
  setenv("BETA_HOME", "/opt/beta", 1);
  const char* alphaHome = kvGetEnv("PRODUCT_HOME");
  kvSelectProduct(1);
  EXPECT_STREQ(kvGetEnv("PRODUCT_HOME"), "/opt/beta");
  // Callers may hold on to a returned text, so activating another product must not free or
  // overwrite it.
  EXPECT_STREQ(alphaHome, "/opt/alpha");  // still readable
  EXPECT_STREQ(kvProductName(), "Beta");
}

TEST_F(ProductDirs, NamesIndexesAndFamilies) {
  EXPECT_STREQ(kvVarName("PRODUCT_DAT"), "ALPHA_DAT");  // matched without regard to case
  EXPECT_EQ(kvVarName("PRODUCT_BIN"), nullptr);         // the product names none
  EXPECT_STREQ(kvVarName("NOT_GENERIC"), "NOT_GENERIC");
  EXPECT_EQ(kvProductFamily(0), 7);
  EXPECT_EQ(kvProductFamily(1), 9);  // in two families: the later in key order wins
  EXPECT_EQ(kvProductFamily(2), 2);  // a family without index is ignored
  EXPECT_EQ(kvProductFamily(3), 3);

  char buf[8];
  // The fill character shows how far the call writes: "Alpha" takes the five bytes allowed and the
  // sixth must still be "#".
  std::memset(buf, '#', sizeof buf);
  EXPECT_EQ(kvProductIndex(buf, 5), 0);
  EXPECT_EQ(std::string(buf, 6), "Alpha#");  // fills all five bytes, no terminator
  EXPECT_EQ(kvProductIndex(nullptr, 0), 0);

  setenv("ZK_BUILDCODE", "12293", 1);
  // The earlier requests settled on row 0, so the new build code counts only after a reset. Rows 1
  // and 4 both carry it and the last one wins, hence index 4.
  kvResetForTests();
  EXPECT_EQ(kvProductIndex(nullptr, 0), 4);
  EXPECT_STREQ(kvProductName(), "Epsilon");
}

// ---------------------------------------------------------------------------------------------
// Fatal paths, in a child process

class FatalConfig : public KvSandbox {};

TEST_F(FatalConfig, EmptyConfigurationStopsAtFirstRequest) {
  useConfig("<configuration><products/></configuration>");
  // The child exits with 99 if the request returns, so status 1 proves that the library itself
  // ended the process.
  ChildResult r = runChild([] { kvGetEnv("PRODUCT_HOME"); });
  EXPECT_EQ(r.exitStatus, 1);
  EXPECT_EQ(r.err, kFatalText);
}

TEST_F(FatalConfig, MissingConfigurationIsNamedThenFatal) {
  configSetFile(path("absent.xml").c_str());
  ChildResult r = runChild([] { kvGetEnv("KV_TEST_VAR"); });
  EXPECT_EQ(r.exitStatus, 1);
  EXPECT_THAT(r.err, HasSubstr(path("absent.xml")));
  EXPECT_THAT(unframe(r.err), HasSubstr("does not exist"));
  // The size is checked first because the subtraction below is unsigned and would wrap round for a
  // shorter text.
  ASSERT_GE(r.err.size(), kFatalText.size());
  EXPECT_EQ(r.err.substr(r.err.size() - kFatalText.size()), kFatalText);
  // Reported once although several loaders tried.
  EXPECT_EQ(r.err.find(path("absent.xml")), r.err.rfind(path("absent.xml")));
}

TEST_F(FatalConfig, MalformedXmlIsNamedThenFatal) {
  // The product element is left open, so parsing fails before any product is known.
  useConfig("<configuration><products><product index='0' value='a'></configuration>");
  ChildResult r = runChild([] { kvGetEnv("PRODUCT_HOME"); });
  EXPECT_EQ(r.exitStatus, 1);
  EXPECT_THAT(r.err, HasSubstr(path("config.xml")));
  EXPECT_THAT(unframe(r.err), HasSubstr("not well-formed XML"));
  EXPECT_EQ(r.err.substr(r.err.size() - kFatalText.size()), kFatalText);
}

TEST_F(FatalConfig, ActivatingAnUnnamedProductIsFatal) {
  // The test configuration has rows 0 to 4, so these are the nearest indexes outside on either
  // side.
  for (int index : {-1, 5}) {
    ChildResult r = runChild([index] { kvActivateProduct(index, true); });
    EXPECT_EQ(r.exitStatus, 1) << index;
    EXPECT_EQ(r.err, kFatalText) << index;
  }
}
