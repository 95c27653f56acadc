// Version banner and the option pre-scan.
#include "shell/banner.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "libkvenv_internal.h"
#include "msgrecords.h"
#include "shell/kvenv.h"
#include "shell/zkconfig.h"
#include "testsupport/envguard.h"

namespace {

using Ids = std::vector<int>;
using Strings = std::vector<std::string>;

// Checks which messages each mode prints, in order, and that the notice and date are filled in
// even when nothing is printed, as in the quiet mode.
TEST(Banner, Modes) {
  struct Case {
    int mode;
    Ids ids;
  };
  const Case cases[] = {
      {kBannerRun, {1, 2, 3, 0}},
      {kBannerVersion, {1, 2, 3, 5, 0}},
      {kBannerDebug, {1, 2, 3, 4, 6, 7, 8, 0}},
      {kBannerQuiet, {}},
      {1, {0}},  // a mode without a banner still ends with message 0
  };
  for (const Case& c : cases) {
    MsgRecordCapture capture;
    // Both buffers start as "x", so one that bannerPrint leaves untouched fails the comparison
    // below.
    char notice[kBannerNoticeSize] = "x";
    char date[kBannerDateSize] = "x";
    EXPECT_EQ(bannerPrint(c.mode, 2001, notice, date), 1);
    EXPECT_EQ(capture.ids(), c.ids) << c.mode;
    EXPECT_STREQ(notice, "(C)2009 2010 2011 2012 ");
    EXPECT_STREQ(date, "18-Jul-2012");
  }
}

// Records are indexed by position, not by message number: the debug mode prints 1, 2, 3, 4, 6, 7,
// 8, 0, so rec[3] is message 4 and rec[4] to rec[6] are messages 6 to 8. The null arguments show
// that both output buffers are optional.
TEST(Banner, BuildStrings) {
  MsgRecordCapture capture;
  bannerPrint(kBannerDebug, 2009, nullptr, nullptr);
  const std::vector<MsgRecord> rec = capture.records();
  ASSERT_EQ(rec.size(), 8u);
  EXPECT_EQ(rec[1].strings, Strings{"(C)2009 2010 2011 2012 "});
  EXPECT_EQ(rec[3].strings, (Strings{"2012.1", "12293", "18-Jul-2012", "20:13:42"}));
  EXPECT_EQ(rec[4].strings, Strings{kBuildAccount});
  EXPECT_EQ(rec[5].strings, Strings{kBuildMachine});
  EXPECT_EQ(rec[6].strings, Strings{kBuildSystem});
  for (const MsgRecord& r : rec) EXPECT_TRUE(r.values.empty());
}

TEST(Banner, VersionStrings) {
  MsgRecordCapture capture;
  bannerPrint(kBannerVersion, 2009, nullptr, nullptr);
  const std::vector<MsgRecord> rec = capture.records();
  ASSERT_EQ(rec.size(), 5u);
  EXPECT_EQ(rec[3].strings, (Strings{"2012.1", "12293", "18-Jul-2012"}));
}

// The list runs from the later of 2009 and the start year up to 2012: a start of 1998 gives four
// years, 2011 gives two and 2013 none.
TEST(Banner, YearRange) {
  struct Case {
    int start;
    const char* notice;
    Ids ids;
  };
  const Case cases[] = {
      {1998, "(C)2009 2010 2011 2012 ", {1, 2, 3, 0}},
      {2011, "(C)2011 2012 ", {1, 2, 3, 0}},
      {2012, "(C)2012 ", {1, 2, 3, 0}},
      {2013, "(C) ", {1, 3, 0}},  // empty year list: no message 2
  };
  for (const Case& c : cases) {
    MsgRecordCapture capture;
    char notice[kBannerNoticeSize];
    bannerPrint(kBannerRun, c.start, notice, nullptr);
    EXPECT_STREQ(notice, c.notice) << c.start;
    EXPECT_EQ(capture.ids(), c.ids) << c.start;
    const std::vector<MsgRecord> rec = capture.records();
    // Four records mean that message 2 was printed, at position 1; the 2013 case has three and
    // skips this.
    if (rec.size() == 4) {
      EXPECT_EQ(rec[1].strings, Strings{c.notice});
    }
  }
}

// Builds an argument list like main's. text owns the strings and ptrs points into them, so text
// must not change after construction, and a copy would point into its source.
struct Args {
  explicit Args(std::vector<std::string> a) : text(std::move(a)) {
    text.insert(text.begin(), "tetsolve");
    for (auto& t : text) ptrs.push_back(t.data());
    ptrs.push_back(nullptr);
  }
  int argc() const { return static_cast<int>(text.size()); }
  char** argv() { return ptrs.data(); }
  std::vector<std::string> text;
  std::vector<char*> ptrs;
};

TEST(BannerDeathTest, VersionAloneEndsTheProcess) {
  struct Case {
    const char* arg;
    Ids ids;
  };
  const Case cases[] = {
      {"-ver", {1, 2, 3, 5, 0}},
      {"-versionx", {1, 2, 3, 5, 0}},  // four characters compared
      {"-verdbg", {1, 2, 3, 4, 6, 7, 8, 0}},
      {"-verdbg2", {1, 2, 3, 4, 6, 7, 8, 0}},
  };
  for (const Case& c : cases) {
    MsgRecordCapture capture;
    // The statement runs in a child process. Exit code 3 tells a return from cmdVersionAndProduct
    // apart from the expected exit with 0.
    EXPECT_EXIT(
        {
          Args a({c.arg});
          cmdVersionAndProduct(2001, a.argc(), a.argv());
          std::exit(3);  // not reached
        },
        ::testing::ExitedWithCode(0), "")
        << c.arg;
    EXPECT_EQ(capture.ids(), c.ids) << c.arg;
  }
}

// A second argument keeps -ver from printing and ending the process, and -ve is too short for the
// four characters compared.
TEST(Banner, VersionWithOtherArgumentsGoesOn) {
  MsgRecordCapture capture;
  Args a({"-ver", "study.udm"});
  cmdVersionAndProduct(2001, a.argc(), a.argv());
  Args b({"-ve"});
  cmdVersionAndProduct(2001, b.argc(), b.argv());
  EXPECT_TRUE(capture.ids().empty());
}

// The pre-scan selects the product before anything else runs: the banner shows its release.
class BannerProduct : public ::testing::Test {
 protected:
  void SetUp() override {
    configSetFile(TEST_DATA_DIR "/kvenv_products.xml");
    kvResetForTests();
  }
  void TearDown() override {
    kvResetForTests();
    // The override is process-wide and would otherwise reach later tests.
    configSetFile(nullptr);
  }
  const testsupport::EnvGuard buildCode_{"ZK_BUILDCODE", nullptr};
  // Runs the pre-scan, then prints the version banner to see which release was selected. The
  // capture covers both, so a message from the pre-scan would make more than 5 records and give
  // "?".
  std::string releaseAfter(std::vector<std::string> args) {
    MsgRecordCapture capture;
    Args a(std::move(args));
    cmdVersionAndProduct(2001, a.argc(), a.argv());
    bannerPrint(kBannerVersion, 2001, nullptr, nullptr);
    const std::vector<MsgRecord> rec = capture.records();
    return rec.size() == 5 && !rec[3].strings.empty() ? rec[3].strings[0] : "?";
  }
};

TEST_F(BannerProduct, FirstProductOptionWithAValueSelects) {
  struct Case {
    std::vector<std::string> args;
    const char* release;
  };
  const Case cases[] = {
      {{"study.udm"}, "A2012.1"},
      {{"-product", "20002", "study.udm"}, "G2014"},
      {{"study.udm", "-productX", "30003"}, "D2015"},  // eight characters compared
      {{"-product", "30003", "-product", "20002"}, "D2015"},
      {{"study.udm", "-product"}, "A2012.1"},  // no value: ignored
      {{"-product", "12293"}, "E2015.3"},      // the last row of that code
  };
  for (const Case& c : cases) {
    // SetUp runs once for the whole table, so the selection of one row must be cleared before the
    // next.
    kvResetForTests();
    EXPECT_EQ(releaseAfter(c.args), c.release) << c.args[0] << " " << c.args.back();
  }
}

}  // namespace
