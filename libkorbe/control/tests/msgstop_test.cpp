// Message lines, the program stop, the flush switch, version queries and the clock.
#include "control/clock.h"
#include "control/engenv.h"
#include "control/msgstop.h"
#include "control/testhooks.h"
#include "control/version.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <cstdlib>
#include <ctime>
#include <string>

#include "control/engstop.h"
#include "control/fileopen.h"
#include "control/prompts.h"
#include "control/tests/consolefix.h"
#include "testsupport/envguard.h"
#include "unitio/fio.h"

namespace {

using kortest::Console;

// A message ends at its first NUL character and then loses trailing blanks, tabs and newlines. If
// nothing remains, one blank is written, so each call still gives a line: "\0xyz" and "" both come
// out as " ".
TEST_F(Console, WrtmsgLines) {
  WRTMSG("first line   ");
  WRTMSG("   ");
  WRTMSG(std::string_view("abc\0def", 7));
  WRTMSG(std::string_view("\0xyz", 4));
  WRTMSG("");
  WRTMSG("tab\t\n");
  EXPECT_EQ(screen(), "first line\n \nabc\n \n \ntab\n");
  ERRTXT(std::string(120, 'e') + "   ");
  ERRTXT("   ");
  ERRLIN("line", 7);
  // The six lines above take 11 + 2 + 4 + 2 + 2 + 4 = 25 characters, so the error texts start at
  // offset 25. ERRTXT cuts its text at 100 characters, and the count of 7 passed to ERRLIN does
  // not lengthen the four-letter text.
  EXPECT_EQ(screen().substr(25), std::string(100, 'e') + "\n \nline\n");
}

// WRTLIN trims as WRTMSG does, on a unit of the caller's choice. A unit that is not connected
// swallows the line without a stop.
TEST_F(Console, WrtlinOnAUnit) {
  unitio::OpenRequest req;
  req.file = file("lines.txt");
  req.status = unitio::FileStatus::New;
  ASSERT_EQ(unitio::unitOpen(43, req), 0);
  WRTLIN(43, "text   ");
  WRTLIN(43, std::string_view("ab\0cd", 5));
  WRTLIN(43, "   ");
  WRTLIN(44, "not connected: ignored");
  unitio::unitClose(43);
  EXPECT_EQ(kortest::slurp(file("lines.txt")), "text\nab\n \n");
}

// The setting is -1 until the first flush_stdout, which reads the variable and keeps the answer.
// The word may stand anywhere in the value, but its spelling counts: "XTRUEX" and "is True" switch
// it on, "TRue" does not.
TEST(FlushSwitch, ReadOnceFromZkflsh) {
  const testsupport::EnvGuard saved("ZKFLSH");
  const struct {
    const char* value;
    int want;
  } cases[] = {{"XTRUEX", 1}, {"true", 1}, {"is True", 1}, {"TRue", 0}, {"yes", 0}, {nullptr, 0}};
  for (const auto& c : cases) {
    // Without the reset, every case after the first would see the answer kept from the one before.
    flushSettingReset();
    if (c.value)
      setenv("ZKFLSH", c.value, 1);
    else
      unsetenv("ZKFLSH");
    EXPECT_EQ(flushSetting(), -1);
    flush_stdout();
    EXPECT_EQ(flushSetting(), c.want) << (c.value ? c.value : "(unset)");
    // A later change of the variable has no effect.
    setenv("ZKFLSH", c.want ? "no" : "TRUE", 1);
    flush_stdout();
    EXPECT_EQ(flushSetting(), c.want);
  }
  // The switch goes back to unread, so the last case does not decide it for later tests in this
  // process.
  flushSettingReset();
}

TEST(EnvGet, CopiesAtMostN) {
  const testsupport::EnvGuard value("KORSUP_TEST_VALUE", "abcdef");
  char buf[8] = "zzzzzzz";
  EXPECT_EQ(env_get("KORSUP_TEST_VALUE", buf, 4), 4);
  // Just the four copied characters are compared; nothing is asserted about a terminator when the
  // value is cut. The uncut copy below is terminated, and its result of 6 does not count the
  // terminator.
  EXPECT_EQ(std::string(buf, 4), "abcd");
  EXPECT_EQ(env_get("KORSUP_TEST_VALUE", buf, 7), 6);
  EXPECT_STREQ(buf, "abcdef");
  value.unset();
  EXPECT_EQ(env_get("KORSUP_TEST_VALUE", buf, 7), 0);
  EXPECT_STREQ(buf, "");
}

// A unit connected to the file `name` of the fixture's directory.
void openOn(Console& c, int unit, const std::string& path) {
  unitio::OpenRequest req;
  req.file = path;
  req.status = unitio::FileStatus::Unknown;
  // A failed ASSERT leaves this helper only, which is why it must return void; the calling test
  // goes on.
  ASSERT_EQ(unitio::unitOpen(unit, req), 0);
  (void)c;
}

class Stop : public Console {
 protected:
  // Opens every unit STPRUN closes on a file named after it.
  void openAll() {
    // The tests below repeat this list, so a change in the units STPRUN closes has to be made in
    // each of them. The unit number in the file name lets them tell which files were deleted.
    for (int u : {3, 53, 54, 56, 7, 8, 9, 50, 51, 52, 40, 41})
      openOn(*this, u, file("u" + std::to_string(u)));
  }
  // STPRUN ends by throwing EngineStop, and the status it carries is the result here. A normal
  // return is recorded as a failure and gives -1.
  int stop(std::string_view text) {
    try {
      STPRUN(text);
    } catch (const EngineStop& s) {
      return s.status();
    }
    ADD_FAILURE() << "STPRUN returned";
    return -1;
  }
};

TEST_F(Stop, FatalStopClosesTheUnitsAndFails) {
  const testsupport::EnvGuard noticeFile("TETSOLVE_JOB_NOTICE_FILE", file("notices"));
  openAll();
  EXPECT_EQ(stop("READ"), 1);
  EXPECT_EQ(screen(), "STOP READ\n");
  for (int u : {3, 53, 54, 56, 7, 8, 9, 50, 51, 52, 40, 41}) {
    // With "O", INQUNI sets 1 for a unit that is not open. Starting from 0 makes an answer that
    // was not set fail the check.
    int open = 0;
    EXPECT_EQ(INQUNI(u, " ", "O", " ", " ", &open), 0);
    EXPECT_EQ(open, 1) << "unit " << u << " still open";
  }
  // Deleted: the element-stiffness file, unit 41, and outside a restart run the scratch and
  // restart files. Kept: the listing, summary, input, unit 53 and unit 40.
  for (int u : {3, 56, 7, 9, 50, 52, 41}) EXPECT_FALSE(exists("u" + std::to_string(u))) << u;
  for (int u : {53, 54, 8, 51, 40}) EXPECT_TRUE(exists("u" + std::to_string(u))) << u;
  EXPECT_EQ(kortest::slurp(file("notices")), "failed\n");
}

TEST_F(Stop, RestartRunKeepsItsFiles) {
  engineState().MODSIZ.RSTRT = kTrue;
  openAll();
  EXPECT_EQ(stop(std::string(200, 'x')), 1);
  // The limit covers the whole line: 5 characters of "STOP " and 127 of the 200 x's.
  EXPECT_EQ(screen(), "STOP " + std::string(127, 'x') + "\n");  // cut at 132
  for (int u : {3, 41}) EXPECT_FALSE(exists("u" + std::to_string(u))) << u;
  for (int u : {53, 54, 56, 7, 8, 9, 50, 51, 52, 40})
    EXPECT_TRUE(exists("u" + std::to_string(u))) << u;
}

// Units that were not open do not disturb the stop, and a blank text leaves no blank behind
// "STOP".
TEST_F(Stop, NothingOpen) {
  EXPECT_EQ(stop(" "), 1);
  EXPECT_EQ(screen(), "STOP\n");
}

TEST_F(Console, VersionAndRevisionOfTheEngine) {
  char v[40];
  int n = -1;
  ZKGETV("korbe", v, n);
  EXPECT_EQ(std::string(v, static_cast<size_t>(n)), "6.0.0");
  // The text has no terminator: n gives its length and the rest of the 40 characters is blank.
  EXPECT_EQ(std::string(v, 40).find_first_not_of(' ', static_cast<size_t>(n)), std::string::npos);
  ZKGETL("korbe", v, n);
  EXPECT_EQ(std::string(v, static_cast<size_t>(n)), "18-Jul-2012");
  ZKGETV("nosuchprog", v, n);
  EXPECT_EQ(n, 0);
  EXPECT_EQ(std::string(v, 40), std::string(40, ' '));

  char buf[48];
  // Upper and lower case are alike, but the whole name must match, so "korb" and "korbex" fail and
  // leave the buffer alone. A known name with an unknown kind also gives -1, yet sets the buffer
  // to one blank.
  const struct {
    const char* name;
    int kind;
    int result;
    const char* text;
  } rows[] = {{"korbe", 1, 0, "6.0.0"}, {"KORBE", 1, 0, "6.0.0"},   {"KoRbE", 2, 0, "18-JUL-2012"},
              {"korb", 1, -1, nullptr}, {"korbex", 1, -1, nullptr}, {"korbe", 3, -1, " "}};
  for (const auto& r : rows) {
    std::snprintf(buf, sizeof buf, "unchanged");
    EXPECT_EQ(prog_lookup(r.name, r.kind, buf), r.result) << r.name;
    EXPECT_STREQ(buf, r.text ? r.text : "unchanged") << r.name;
  }
}

// The 15-character name and the 41-character buffer are both too long, while 40 is accepted above.
// The third call fails because "6.0.0" needs five characters and the buffer has three.
TEST_F(Console, VersionArgumentsTooLongStop) {
  char v[41];
  int n = 0;
  EXPECT_THROW(ZKGETV("a-name-of-15-ch", std::span<char>(v, 40), n), EngineStop);
  EXPECT_THROW(ZKGETL("korbe", std::span<char>(v, 41), n), EngineStop);
  char small[3];
  EXPECT_THROW(ZKGETV("korbe", small, n), EngineStop);
  EXPECT_EQ(screen(),
            "ZKGETV: Dear programmer prog name too long\nSTOP\n"
            "ZKGETL: Dear programmer last rev date too long\nSTOP\n"
            "ZKGETV: Dear programmer returned string too long\nSTOP\n");
}

TEST_F(Console, DattimTexts) {
  std::tm t{};
  t.tm_year = 2012 - 1900;
  t.tm_mon = 2;
  t.tm_mday = 3;
  t.tm_hour = 9;
  t.tm_min = 5;
  setDateTimeForTest(&t);
  char text[20];
  int y, mo, d, h, mi;
  DATTIM(text, y, mo, d, h, mi);
  // The date takes 11 characters and the time ends at 17; the rest is blank. The hour is padded
  // with a blank, the minute with a zero. Shorter buffers below get as much as fits.
  EXPECT_EQ(std::string(text, 20), "03-MAR-2012  9:05   ");
  EXPECT_EQ(y, 2012);
  EXPECT_EQ(mo, 3);
  EXPECT_EQ(d, 3);
  EXPECT_EQ(h, 9);
  EXPECT_EQ(mi, 5);
  char date[11];
  DATTIM(date, y, mo, d, h, mi);
  EXPECT_EQ(std::string(date, 11), "03-MAR-2012");
  t.tm_mday = 14;
  t.tm_mon = 11;
  t.tm_hour = 23;
  t.tm_min = 59;
  setDateTimeForTest(&t);
  char at17[17];
  DATTIM(at17, y, mo, d, h, mi);
  EXPECT_EQ(std::string(at17, 17), "14-DEC-2012 23:59");
  EXPECT_EQ(mo, 12);
  setDateTimeForTest(nullptr);
  DATTIM(text, y, mo, d, h, mi);
  EXPECT_GE(y, 2024);
}

TEST(ProcessorClock, CountsProcessTime) {
  float t0 = 0, t1 = 0;
  CPUSEC(0, t0);
  // Volatile keeps the loop from being optimised away; it has to use enough processor time for the
  // second reading to be larger.
  volatile double x = 0;
  for (int i = 0; i < 3000000; ++i) x = x + 1.0 / (i + 1);
  CPUSEC(0, t1);
  EXPECT_GT(t0, 0.0f);
  EXPECT_GT(t1, t0);
}

TEST_F(Console, LegalNoticeLines) {
  DCOPYR(6, 2001, 2013);
  const std::string s = screen();
  // Six years go on a line, so the 13 years from 2001 to 2013 take 6 + 6 + 1.
  EXPECT_NE(s.find(" 2001 2002 2003 2004 2005 2006\n 2007 2008 2009 2010 2011 2012\n 2013\n"),
            std::string::npos)
      << s;
  unitio::OpenRequest req;
  req.file = file("notice.txt");
  req.status = unitio::FileStatus::New;
  ASSERT_EQ(unitio::unitOpen(8, req), 0);
  DCOPYR(8, 2009, 2012);
  unitio::unitClose(8);
  const std::string f = kortest::slurp(file("notice.txt"));
  EXPECT_NE(f.find("\n 2009 2010 2011 2012\n"), std::string::npos) << f;
  EXPECT_EQ(std::count(f.begin(), f.end(), '\n'), 4);
}

// The message file: every screen line is appended to it, also after another writer added lines;
// a file that cannot be opened costs the eleven tries and leaves the screen line as it was.
class MessageFile : public Console {
 protected:
  // The message file and the pause outlast a test; without this, later tests would go on appending
  // or run with a changed pause.
  void TearDown() override {
    messageFileReset();
    setMsgAppendPause(1000);
    Console::TearDown();
  }
};

TEST_F(MessageFile, CopiesEveryScreenLine) {
  EXPECT_EQ(MSGAPP("no file yet"), -1);
  EXPECT_EQ(msgAppendPause(), 1000);
  const std::string name = file("run.msg");
  kortest::spit(name, "an older file\n");
  // Choosing a message file empties one that already exists.
  ASSERT_EQ(MSGFIL(name), 0);
  EXPECT_EQ(kortest::slurp(name), "");
  WRTMSG("first line   ");
  WRTMSG("   ");
  WRTMSG(std::string_view("abc\0def", 7));
  kortest::spit(name, kortest::slurp(name) + "from another program\n");
  WRTMSG("last");
  EXPECT_EQ(MSGAPP("appended directly  "), 0);
  // MSGAPP keeps trailing blanks, which WRTMSG drops, and writes nothing to the screen.
  EXPECT_EQ(kortest::slurp(name),
            "first line\n \nabc\nfrom another program\nlast\nappended directly  \n");
  EXPECT_EQ(screen(), "first line\n \nabc\nlast\n");
  int open = 0;
  EXPECT_EQ(INQUNI(43, " ", "O", " ", " ", &open), 0);
  EXPECT_EQ(open, 1) << "unit 43 is closed after every line";
}

TEST_F(MessageFile, GivesUpAfterElevenTries) {
  const std::string name = file("gone.msg");
  ASSERT_EQ(MSGFIL(name), 0);
  // The file goes after MSGFIL has accepted it, so the failure comes at the append and not at the
  // choice.
  std::filesystem::remove(name);
  setMsgAppendPause(20);
  const auto t0 = std::chrono::steady_clock::now();
  EXPECT_NE(MSGAPP("lost"), 0);
  const auto waited = std::chrono::steady_clock::now() - t0;
  EXPECT_GE(waited, std::chrono::milliseconds(10 * 20)) << "ten pauses between eleven opens";
  // WRTMSG goes through the same tries, so the pause is set to zero to keep them short.
  setMsgAppendPause(0);
  WRTMSG("still on the screen");
  EXPECT_EQ(screen(), "still on the screen\n");
  EXPECT_FALSE(exists("gone.msg")) << "an append never creates the file";
}

TEST_F(MessageFile, UnopenableFileLeavesCopyingOff) {
  EXPECT_NE(MSGFIL(file("no/such/dir/run.msg")), 0);
  // The -1 shows that copying is off, as if no file had been chosen.
  EXPECT_EQ(MSGAPP("x"), -1);
  WRTMSG("line");
  EXPECT_EQ(screen(), "line\n");
  MSGNUL();
}

TEST(WaitMs, WaitsAtLeastTheTimeGiven) {
  for (const int ms : {-5, 0, 15}) {
    const auto t0 = std::chrono::steady_clock::now();
    WAITMS(ms);
    // A negative time counts as zero. Only the lower bound is checked, since a busy machine may
    // wait longer.
    EXPECT_GE(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(std::max(ms, 0)));
  }
}

// Windowed display: lines, error texts, questions and menus reach the window routines, which
// print their trace lines; nothing goes to the screen unit and no answer is read.
TEST_F(Console, WindowedDisplayUsesTheWindowRoutines) {
  EXPECT_EQ(displayMode(), kDisplayConsole);
  // The answers are queued before the switch, so a windowed question that read the keyboard would
  // use them up and spoil the console checks at the end.
  keyboard("y\n2\n");
  setDisplayMode(kDisplayWindowed);
  testing::internal::CaptureStdout();
  WRTMSG("a line");
  ERRTXT("an error");
  int st = 0;
  EXPECT_FALSE(YESNO(5, "Continue", "Y", 1, 0, st));
  EXPECT_EQ(st, -2);
  st = 0;
  EXPECT_EQ(RDMENU(5, "Pick", "A B C", "A", 1, 0, st), 0);
  EXPECT_EQ(st, -2);
  const std::string out = testing::internal::GetCapturedStdout();
  setDisplayMode(kDisplayConsole);
  // One trace line per call, in call order, compared letter for letter, including the "int" of the
  // last one.
  EXPECT_EQ(out, "In win_textbf\nin win_mesage\nin win_rdques\nint win_rdmenu\n");
  EXPECT_EQ(screen(), "");
  // Back in console mode the keyboard answers are still unread.
  EXPECT_TRUE(YESNO(5, "Continue", "N", 0, 0, st));
  EXPECT_EQ(RDMENU(5, "Pick", "A B C", "A", 0, 0, st), 0) << "the answer 2 is no menu word";
  WRTMSG("console");
  EXPECT_NE(screen().find("console\n"), std::string::npos);
}

}  // namespace
