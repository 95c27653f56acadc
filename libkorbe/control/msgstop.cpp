// The support library's screen and listing lines, the flush switch and the program stop.
#include "control/msgstop.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <chrono>
#include <string>
#include <thread>

#include "control/blocks.h"
#include "control/engenv.h"
#include "control/engstop.h"
#include "control/fileopen.h"
#include "control/testhooks.h"
#include "control/textnum.h"
#include "shell/exitrun.h"
#include "shell/msgvw.h"
#include "unitio/fio.h"
#include "unitio/fview.h"

namespace {

// ZKFLSH: -1 before the first query, then 0 (do not flush) or 1.
int gFlush = -1;
// The message file (empty: no copying), the pause between its opens, and a guard against
// copying lines that appending itself might write.
std::string gMsgFile;
int gMsgPause = 1000;
bool gAppending = false;
// Console or windowed display.
int gDisplay = kDisplayConsole;
constexpr int kMessageFileUnit = 43;
constexpr int kAppendTries = 11;
// TEXT up to its first zero byte.
std::string_view beforeZero(std::string_view text) {
  const size_t z = text.find('\0');
  return z == std::string_view::npos ? text : text.substr(0, z);
}

}  // namespace

void WRTMSG(std::string_view TEXT) {
  std::string_view text = beforeZero(TEXT);
  if (text.empty() && !TEXT.empty()) text = TEXT.substr(0, 1);
  const int n = LENTRM(text);
  const std::string_view line = text.substr(0, static_cast<size_t>(n));
  if (!gMsgFile.empty() && !gAppending) MSGAPP(n == 0 ? std::string_view(" ") : line);
  if (gDisplay == kDisplayWindowed) {
    win_textbf(line);
    return;
  }
  const int scr = engineState().STDUNI.SCRUNI;
  if (n == 0) {
    unitio::WRITE(scr, "*");
    return;
  }
  unitio::WRITE(scr, "(A)", line);
  FLSUNI(scr);
}

void ERRTXT(std::string_view TEXT) {
  const int n = std::min(LENTRM(TEXT), 100);
  const std::string_view line = n == 0 ? std::string_view(" ") : TEXT.substr(0, static_cast<size_t>(n));
  if (gDisplay == kDisplayWindowed)
    win_mesage(line);
  else
    WRTMSG(line);
}

void ERRLIN(std::string_view TEXT, const int& IGNORD) {
  (void)IGNORD;
  ERRTXT(TEXT);
}

void STPRUN(std::string_view TEXT) {
  EngineState& E = engineState();
  std::string line = "STOP " + std::string(TEXT);
  if (line.size() > 132) line.resize(132);
  WRTMSG(line);

  // Units of the standard-unit table, words 3 to 12: the element-stiffness file (word 3) is
  // deleted; outside a restart run so are the scratch files and the restart file, which are
  // large and of no use after a failed run. The listing, summary and input stay.
  const bool restartRun = isTrue(E.MODSIZ.RSTRT);
  const auto scratchWord = [](int k) { return k == 6 || k == 7 || k == 9 || k == 10 || k == 12; };
  const auto closeIfOpen = [](int unit, std::string_view disp) {
    int open = 0;
    if (INQUNI(unit, " ", "O", " ", " ", &open) != 0 || open == 0) CLSUNI(unit, " ", disp);
  };
  for (int k = 3; k <= 12; ++k) {
    const std::string_view disp = k == 3 || (!restartRun && scratchWord(k)) ? "D" : " ";
    closeIfOpen(E.STDUNI.at(k), disp);
  }
  closeIfOpen(40, "K");
  closeIfOpen(41, "D");

  JOBFAIL();
  msgCheckModeNotice();
  throw EngineStop(1, std::string(TEXT));
}

void WRTLIN(const int& IUNIT, std::string_view TEXT) {
  const std::string_view text = beforeZero(TEXT);
  const size_t n = text.find_last_not_of(' ');
  unitio::WRITE(IUNIT, "(A)",
                n == std::string_view::npos ? std::string_view(" ") : text.substr(0, n + 1));
}

void FLSUNI(const int& IUNIT) {
  if (IUNIT == engineState().STDUNI.SCRUNI) flush_stdout();
}

void flush_stdout() {
  if (gFlush < 0) {
    char value[256];
    env_get("ZKFLSH", value, 255);
    const std::string_view v(value);
    gFlush = v.find("TRUE") != std::string_view::npos || v.find("true") != std::string_view::npos ||
                     v.find("True") != std::string_view::npos
                 ? 1
                 : 0;
  }
  if (gFlush == 1) std::fflush(stdout);
}

int flushSetting() {
  return gFlush;
}
void flushSettingReset() {
  gFlush = -1;
}

int MSGFIL(std::string_view NAME) {
  gMsgFile.clear();
  int mode = 0;
  const int ios = OPNNEW(kMessageFileUnit, NAME, mode, 999, 0);
  if (ios != 0) return ios;
  CLSUNI(kMessageFileUnit, " ", "K");
  gMsgFile = std::string(NAME.substr(0, static_cast<size_t>(LENTRM(NAME))));
  return 0;
}

int MSGAPP(std::string_view TEXT) {
  if (gMsgFile.empty()) return -1;
  gAppending = true;
  constexpr int kReadWrite = -16384;
  int ios = 0;
  for (int k = 1; k <= kAppendTries; ++k) {
    ios = OPNOLD(kMessageFileUnit, gMsgFile, 999, kReadWrite);
    if (ios == 0) break;
    if (k < kAppendTries) WAITMS(gMsgPause);
  }
  if (ios == 0) {
    std::string_view rec;
    while ((ios = unitio::unitReadLine(kMessageFileUnit, rec)) == unitio::IOS_OK) {
    }
    if (ios == unitio::IOS_END) {
      unitio::unitBackspace(kMessageFileUnit);
      ios = unitio::WRITE(kMessageFileUnit, "(A)", TEXT);
    }
    CLSUNI(kMessageFileUnit, " ", "K");
  }
  gAppending = false;
  return ios;
}

void WAITMS(const int& MSEC) {
  if (MSEC > 0) std::this_thread::sleep_for(std::chrono::milliseconds(MSEC));
}

void MSGNUL() {}

int msgAppendPause() {
  return gMsgPause;
}
void setMsgAppendPause(int msec) {
  gMsgPause = msec;
}
void messageFileReset() {
  gMsgFile.clear();
}

void setDisplayMode(const int& MODE) {
  gDisplay = MODE == kDisplayWindowed ? kDisplayWindowed : kDisplayConsole;
}
int displayMode() {
  return gDisplay;
}

void win_textbf(std::string_view /*TEXT*/) {
  std::fputs("In win_textbf\n", stdout);
}
void win_mesage(std::string_view /*TEXT*/) {
  std::fputs("in win_mesage\n", stdout);
}
bool win_rdques(std::string_view /*QUEST*/, std::string_view /*DEFLT*/, int& ISTAT) {
  std::fputs("in win_rdques\n", stdout);
  ISTAT = -2;
  return false;
}
int win_rdmenu(std::string_view /*PRMPT*/, std::string_view /*MENU*/, std::string_view /*DEFLT*/,
               int& ISTAT) {
  std::fputs("int win_rdmenu\n", stdout);
  ISTAT = -2;
  return 0;
}
