// Data-file finder: candidate lists, duplicates, locale and prefix, the default test.
#include "shell/kvfind.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "finder_env.h"
#include "testsupport/envguard.h"
#include "testsupport/files.h"
#include "testsupport/tempdir.h"

namespace fs = std::filesystem;

namespace {

// Checks which paths the data-file finder tries and in what order. Most tests pass recordCandidate
// as the acceptance test: it refuses each path after noting it in this list, so the finder runs
// through all its templates and the whole candidate list can be compared. Variables come from
// FinderEnv instead of the process environment, with the locale preset to ENU. The FinderFiles
// tests use real files and the finder's default test instead.
std::vector<std::string>& tested() {
  static std::vector<std::string> list;
  return list;
}

// Records every candidate and accepts none.
int recordCandidate(const char* path) {
  tested().push_back(path);
  return 0;
}


class Finder : public ::testing::Test {
 protected:
  void SetUp() override {
    tested().clear();
    env_.set("PRODUCT_LOCALE", "ENU");
  }

  // The candidates tested for these arguments (none passes).
  std::vector<std::string> candidates(const char* type, const char* name, const char* suffix,
                                      const char* templates,
                                      const std::vector<kvDataFileOverride>& overrides = {}) {
    // Cleared on each call, because a test may ask for several lists; the list is returned by
    // value, so a later call does not change it.
    tested().clear();
    char* found = kvFindDataFile(type, name, suffix, templates,
                                 overrides.empty() ? nullptr : overrides.data(),
                                 static_cast<int>(overrides.size()), recordCandidate);
    EXPECT_EQ(found, nullptr);
    return tested();
  }

  FinderEnv env_;
};

using List = std::vector<std::string>;

TEST_F(Finder, CatalogueExampleGivesEachPathOnce) {
  // The data directory is the home plus "data/dat", so the templates for either give the same two
  // paths and four candidates shrink to two.
  env_.set("PRODUCT_DAT", "/p/data/dat");
  env_.set("PRODUCT_HOME", "/p");
  EXPECT_EQ(candidates("data\\dat", "kvmesage.dat", nullptr, kvDataFileTemplates),
            (List{"/p/data/dat/ENU/kvmesage.dat", "/p/data/dat/kvmesage.dat"}));
}

TEST_F(Finder, HomeTemplatesWhenTheDataDirectoryDiffers) {
  // Now the two directories differ and all four candidates remain: the data directory before the
  // home, and in each the locale folder before the plain one.
  env_.set("PRODUCT_DAT", "/d");
  env_.set("PRODUCT_HOME", "/h");
  EXPECT_EQ(candidates("data\\dat", "units97", ".dat", kvDataFileTemplates),
            (List{"/d/ENU/units97.dat", "/d/units97.dat", "/h/data/dat/ENU/units97.dat",
                  "/h/data/dat/units97.dat"}));
}

TEST_F(Finder, TemplateRules) {
  struct C {
    const char* what;
    const char* type;
    const char* name;
    const char* suffix;
    const char* templates;
    List expected;
  };
  // These variables hold for all the rows. PRODUCT_HOME stays unset, which is why the last two
  // candidates of the units table row start at "/data". For the share, "//server/share" followed
  // by "\n" ends as "/server/share/n": backslashes turn into slashes and runs of them shrink to
  // one.
  env_.set("PRODUCT_DAT", "/p/dat");
  env_.set("PRODUCT_DAT_PREFIX", "x_");
  env_.set("SHARE", "//server/share");
  env_.set("SLASHED", "/a/");
  for (const C& c : std::vector<C>{
           {"leading separator gives no empty candidate", "t", "n", ".s", ";;$PRODUCT_DAT$\\%N%S;",
            {"/p/dat/n.s"}},
           {"empty folders vanish", "t", "n", ".s",
            "$PRODUCT_DAT$\\%l_%t\\%N%S;$PRODUCT_DAT$\\%l\\%N%S;$PRODUCT_DAT$\\%N%S",
            {"/p/dat/n.s"}},
           {"prefix for the suffix .dat", "t", "results", ".dat", "%P%N%S", {"x_results.dat"}},
           {"prefix for a name ending in .dat", "t", "kvmesage.dat", nullptr, "%P%N%S",
            {"x_kvmesage.dat"}},
           {"prefix for logo names", "t", "zkrv_logo_a.png", nullptr, "%P%N%S",
            {"x_zkrv_logo_a.png"}},
           {"no prefix otherwise", "t", "abc", nullptr, "%P%N%S", {"abc"}},
           {"prefixed units table", "data\\dat", "units97", ".dat", kvDataFileTemplates,
            {"/p/dat/ENU/x_units97.dat", "/p/dat/x_units97.dat", "/data/dat/ENU/x_units97.dat",
             "/data/dat/x_units97.dat"}},
           {"type with Windows separators", "data\\dat", "n", "", "/r/%T/%N", {"/r/data/dat/n"}},
           {"always empty letters", "t", "n", "", "a%l%t%cb/%N", {"ab/n"}},
           {"network share keeps one separator", "t", "n", "", "$SHARE$\\%N",
            {"/server/share/n"}},
           {"separators of values collapse", "t", "n", "", "$SLASHED$/%N", {"/a/n"}},
           {"unset variable leaves the root", "t", "n", "", "$NOT_SET$\\%N", {"/n"}},
           {"dollar without partner", "t", "n", "", "$PRODUCT_DAT$/$x/%N", {"/p/dat/$x/n"}},
           {"null arguments are empty", nullptr, nullptr, nullptr, "/r/%T/%N%S/x", {"/r/x"}},
           {"duplicates tested once", "t", "n", "", "/a/%N;/b/%N;/a//%N;/a/%N", {"/a/n", "/b/n"}},
           {"unknown letter stays", "t", "n", "", "/%q/%N", {"/%q/n"}},
       }) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(candidates(c.type, c.name, c.suffix, c.templates), c.expected);
  }
}

TEST_F(Finder, VariablesReplaceInByteOrder) {
  // %N's value brings in "%S", which is replaced after it (S follows N); "%L" in %T's value
  // stays, since L was replaced before T.
  EXPECT_EQ(candidates("T%L", "N%S", ".s", "/%T/%N"), (List{"/T%L/N.s"}));
}

TEST_F(Finder, PlaceholdersExpandInTurnAndStop) {
  // OUTER becomes "$INNER$/o" and then "/i/o", so placeholders inside a value are expanded too. A
  // variable that names itself is left as its placeholder, without the "/x" of its value.
  env_.set("OUTER", "$INNER$/o");
  env_.set("INNER", "/i");
  env_.set("SELF", "$SELF$/x");
  env_.set("PING", "$PONG$");
  env_.set("PONG", "$PING$");
  EXPECT_EQ(candidates("t", "n", "", "$OUTER$/%N"), (List{"/i/o/n"}));
  EXPECT_EQ(candidates("t", "n", "", "$SELF$/%N"), (List{"$SELF$/n"}));
  // Variables naming each other end the expansion instead of running for ever.
  const List loop = candidates("t", "n", "", "$PING$/%N");
  ASSERT_EQ(loop.size(), 1u);
  // A placeholder still in the path shows that the expansion gave up instead of finding a value.
  EXPECT_NE(loop[0].find("$P"), std::string::npos);
}

TEST_F(Finder, Overrides) {
  // An override outranks the usual value, so FRA replaces the preset ENU. It can also define a
  // letter the finder does not know, here x, and a null value empties the letter: the name "n"
  // vanishes and only the suffix remains.
  const std::vector<kvDataFileOverride> overrides = {{'L', "FRA"}, {'x', "extra"}, {'N', nullptr}};
  EXPECT_EQ(candidates("t", "n", ".s", "/%L/%x/%N%S", overrides), (List{"/FRA/extra/.s"}));
}

TEST_F(Finder, LocaleVariableReplacesEveryLocaleFolder) {
  env_.set("PRODUCT_LOCALE", "DEU");
  env_.set("PRODUCT_DAT", "/p");
  env_.set("PRODUCT_HOME", "/h");
  for (const std::string& c : candidates("data\\dat", "units97", ".dat", kvDataFileTemplates))
    EXPECT_EQ(c.find("ENU"), std::string::npos) << c;
  EXPECT_EQ(candidates("t", "n", "", "/%L/%N;/%T/%L/%N"), (List{"/DEU/n", "/t/DEU/n"}));
}

TEST_F(Finder, DefaultTemplateList) {
  env_.set("PRODUCT_HOME", "/h");
  // Null templates select the built-in list, which also tries the locale folder directly under the
  // home.
  EXPECT_EQ(candidates("data\\dat", "units97", ".dat", nullptr),
            (List{"/h/ENU/data/dat/units97.dat", "/h/data/dat/ENU/units97.dat",
                  "/h/data/dat/units97.dat"}));
}

TEST_F(Finder, LocaleCodeFromTheProcessLocale) {
  // The guards unset the three variables first, so the machine's own locale cannot decide the
  // result. They are then set from weakest to strongest: LANG, LC_MESSAGES, LC_ALL, each
  // overruling the one before. PRODUCT_LOCALE outranks them all.
  const testsupport::EnvGuard all("LC_ALL", nullptr), messages("LC_MESSAGES", nullptr),
      lang("LANG", nullptr);
  env_.unset("PRODUCT_LOCALE");
  EXPECT_STREQ(kvLocaleCode(), "ENU");
  lang.set("fr_CA.UTF-8");
  EXPECT_STREQ(kvLocaleCode(), "FRC");
  messages.set("ja_JP");
  EXPECT_STREQ(kvLocaleCode(), "JPN");
  all.set("de_DE.UTF-8@euro");
  EXPECT_STREQ(kvLocaleCode(), "DEU");
  // An unknown locale falls back to ENU here, whereas kvLocaleCodeOf returns null for it.
  all.set("xx_YY");
  EXPECT_STREQ(kvLocaleCode(), "ENU");
  env_.set("PRODUCT_LOCALE", "");  // empty counts as unset
  EXPECT_STREQ(kvLocaleCode(), "ENU");
  env_.set("PRODUCT_LOCALE", "ITA");
  EXPECT_STREQ(kvLocaleCode(), "ITA");
}

TEST_F(Finder, LocaleNames) {
  struct C {
    const char* posix;
    const char* code;
  };
  // The encoding after the dot is ignored. A language alone gets a default code, so "de" gives DEU
  // while "de_AT" has its own, DEA.
  for (const C& c : std::vector<C>{{"en_US.UTF-8", "ENU"}, {"en_GB", "ENG"},   {"en", "ENU"},
                                   {"de_AT", "DEA"},       {"de", "DEU"},      {"C", "ENU"},
                                   {"POSIX", "ENU"},       {"C.UTF-8", "ENU"}, {"pt_BR", "PTB"},
                                   {"pt_PT", "PTG"},       {"zh_TW", "CHT"},   {"zh_CN", "CHS"},
                                   {"ko_KR.eucKR", "KOR"}, {"xx_YY", nullptr}, {"", nullptr}}) {
    const char* code = kvLocaleCodeOf(c.posix);
    if (c.code)
      EXPECT_STREQ(code, c.code) << c.posix;
    else
      EXPECT_EQ(code, nullptr) << c.posix;
  }
}

TEST_F(Finder, DataPathVariable) {
  env_.set("ABC", "/abc");
  EXPECT_STREQ(kvDataPathVariable("$ABC$"), "/abc");
  // An unset variable and a null argument give an empty text, not null, so callers can append to
  // the result.
  EXPECT_STREQ(kvDataPathVariable("$NOPE$"), "");
  EXPECT_STREQ(kvDataPathVariable(nullptr), "");
  EXPECT_STREQ(kvDataPrefix(), "");
}

class FinderFiles : public Finder {
 protected:
  void touch(const fs::path& p) {
    fs::create_directories(p.parent_path());
    testsupport::writeFile(p, "x\n");
  }
  // Must stay ahead of dir_, which is initialized from its path.
  const testsupport::TempDir tmp_{"kvfind_"};
  const fs::path dir_ = tmp_.path();
};

TEST_F(FinderFiles, FirstReadableFileSkippingDirectories) {
  env_.set("PRODUCT_DAT", dir_.string());
  // The directory has the name of the first candidate, so the finder must pass it over and go on
  // to the plain file.
  fs::create_directories(dir_ / "ENU" / "units97.dat");  // named like the file
  touch(dir_ / "units97.dat");
  // A null acceptance test selects the finder's default one, which takes a readable file and
  // refuses a directory.
  char* found = kvFindDataFile("data\\dat", "units97", ".dat", kvDataFileTemplates, nullptr, 0,
                               nullptr);
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(std::string(found), (dir_ / "units97.dat").string());
  // The caller owns the path found and returns it through this call, which accepts null as well.
  kvFreeDataFilePath(found);

  touch(dir_ / "ENU" / "kvmesage.dat");
  touch(dir_ / "kvmesage.dat");
  found = kvFindDataFile("data\\dat", "kvmesage.dat", nullptr, kvDataFileTemplates, nullptr, 0,
                         nullptr);
  ASSERT_NE(found, nullptr);
  // Both files exist, so the order of the templates decides and the locale folder wins.
  EXPECT_EQ(std::string(found), (dir_ / "ENU" / "kvmesage.dat").string());
  kvFreeDataFilePath(found);

  EXPECT_EQ(kvFindDataFile("data\\dat", "absent", ".dat", kvDataFileTemplates, nullptr, 0, nullptr),
            nullptr);
  kvFreeDataFilePath(nullptr);
}

TEST_F(FinderFiles, ReadableFile) {
  touch(dir_ / "f");
  // The result is exactly 1 or 0; a directory, a missing file, an empty name and null all give 0.
  EXPECT_EQ(kvReadableFile((dir_ / "f").c_str()), 1);
  EXPECT_EQ(kvReadableFile(dir_.c_str()), 0);
  EXPECT_EQ(kvReadableFile((dir_ / "missing").c_str()), 0);
  EXPECT_EQ(kvReadableFile(""), 0);
  EXPECT_EQ(kvReadableFile(nullptr), 0);
}

}  // namespace
