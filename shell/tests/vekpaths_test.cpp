/*
 * Checks joining two path parts into a caller's buffer and a handful of C string helpers. The join
 * tests watch the return value and the buffer together, because some failures clear the buffer and
 * others leave it alone. The last test switches the process to a Shift JIS locale, building one if
 * necessary, and puts the old one back at the end.
 */
#include "shell/vekpaths.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <string>

#include "testsupport/envguard.h"
#include "testsupport/tempdir.h"

namespace {

TEST(VekPathJoin, SeparatorOnlyWhenNeeded) {
  char out[64];
  ASSERT_EQ(vekPathJoin("/opt/data", "units97", out, sizeof out), 1);
  EXPECT_STREQ(out, "/opt/data/units97");
  ASSERT_EQ(vekPathJoin("/opt/data/", "units97", out, sizeof out), 1);
  EXPECT_STREQ(out, "/opt/data/units97");
  ASSERT_EQ(vekPathJoin("", "units97", out, sizeof out), 1);
  EXPECT_STREQ(out, "units97");
  // An empty second part fails and clears the buffer, while an empty first part just adds no
  // separator.
  EXPECT_EQ(vekPathJoin("/opt", "", out, sizeof out), 0);
  EXPECT_STREQ(out, "");
}

TEST(VekPathJoin, BoundIsStrict) {
  // "ab/cd" is 5 characters: it fits in 6 bytes, not in 5.
  char out[6];
  EXPECT_EQ(vekPathJoin("ab", "cd", out, 6), 1);
  EXPECT_STREQ(out, "ab/cd");
  testing::internal::CaptureStderr();
  EXPECT_EQ(vekPathJoin("ab", "cd", out, 5), 0);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_STREQ(out, "");
  EXPECT_NE(err.find("Not enough room in buffer to hold string \"cd\": 0"), std::string::npos);
}

// Bad arguments are refused before the buffer is touched, so "keep" survives. A buffer that is too
// small is cleared instead.
TEST(VekPathJoin, BadArgumentsReportAndFail) {
  char out[8] = "keep";
  testing::internal::CaptureStderr();
  EXPECT_EQ(vekPathJoin("a", nullptr, out, sizeof out), 0);
  EXPECT_EQ(vekPathJoin("a", "b", nullptr, 8), 0);
  EXPECT_EQ(vekPathJoin("a", "b", out, 0), 0);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("Returned on Assertion Failure:"), std::string::npos);
  EXPECT_STREQ(out, "keep");
}

TEST(VekStrings, IndexTranslateLower) {
  EXPECT_EQ(vekStrIndex("a.b.c", '.'), 1);
  EXPECT_EQ(vekStrIndex("abc", 'x'), -1);
  // Searching for the terminator is an error of its own, -2, distinct from -1 for not found.
  EXPECT_EQ(vekStrIndex("abc", 0), -2);
  char s[] = "Hello-World";
  EXPECT_EQ(vekStrTranslate(s, "-o", "_0"), 0);
  EXPECT_STREQ(s, "Hell0_W0rld");
  // An empty map gives 3 and maps of unequal length give 4; both leave the string as it was.
  EXPECT_EQ(vekStrTranslate(s, "", ""), 3);
  EXPECT_EQ(vekStrTranslate(s, "ab", "a"), 4);
  EXPECT_EQ(vekStrLower(s), 1);
  EXPECT_STREQ(s, "hell0_w0rld");
  char* copy = vekCrtStrdup("units97");
  EXPECT_STREQ(copy, "units97");
  // This copy is released with std::free, not with vekFree.
  std::free(copy);
  EXPECT_EQ(vekCrtStrdup(nullptr), nullptr);
}

TEST(VekStrings, ReverseSearchStepsOverMultibyteCharacters) {
  EXPECT_STREQ(vekStrRChrMb("dir/sub/file.udm", '/'), "/file.udm");
  EXPECT_EQ(vekStrRChrMb("file", '/'), nullptr);
  // In Shift JIS the second byte of U+8868 is 0x5C, the backslash.
  const char* old = std::setlocale(LC_CTYPE, nullptr);
  // Copied at once, since a later setlocale call may overwrite the string it returned.
  std::string saved = old ? old : "C";
  // Build the locale into a folder of the test's own when the machine has none.
  const testsupport::TempDir dir("vekpaths_locale_");
  const testsupport::EnvGuard locpath("LOCPATH");
  if (!std::setlocale(LC_CTYPE, "ja_JP.SJIS")) {
    const std::string cmd =
        "localedef -c -i ja_JP -f SHIFT_JIS '" + dir.file("ja_JP.SJIS") + "' >/dev/null 2>&1";
    (void)std::system(cmd.c_str());
    // glibc looks for locales in the folder named by LOCPATH, so the second attempt can find the
    // one just built.
    locpath.set(dir.path());
  }
  // A failed setlocale changes nothing, so skipping here leaves no locale to restore.
  if (!std::setlocale(LC_CTYPE, "ja_JP.SJIS")) GTEST_SKIP() << "no Shift JIS locale here";
  EXPECT_EQ(vekStrRChrMb("a\x95\x5c", '\\'), nullptr);
  // A search by bytes would return s + 4, the second half of the last character; the real
  // backslash is at s + 1.
  const char* s = "x\\a\x95\x5c";
  EXPECT_EQ(vekStrRChrMb(s, '\\'), s + 1);
  std::setlocale(LC_CTYPE, saved.c_str());
}

}  // namespace
