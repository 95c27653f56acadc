// The support library's message lines, program stop, flush switch, version queries, legal
// notice, date and time, and processor clock.
#include "control/msgstop.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "control/blocks.h"
#include "control/engstop.h"
#include "control/fileopen.h"
#include "control/textnum.h"
#include "shell/banner.h"
#include "shell/exitrun.h"
#include "shell/msgvw.h"
#include "unitio/fio.h"
#include "unitio/fview.h"

namespace {

// ZKFLSH: -1 before the first query, then 0 (do not flush) or 1.
int gFlush = -1;
// The local time DATTIM reports in tests (null: the clock).
bool gFixedTime = false;
std::tm gNow{};

// TEXT up to its first zero byte.
std::string_view beforeZero(std::string_view text) {
  const size_t z = text.find('\0');
  return z == std::string_view::npos ? text : text.substr(0, z);
}

// One row of the program-version table: name (lower case), version text, last-revised date.
struct ProgramRow {
  const char* name;
  const char* version;
  const char* date;
};
constexpr ProgramRow kPrograms[] = {
    {"korbe", "6.0.0", "18-JUL-2012"},
    {"tetsolve", "2012.1", "18-JUL-2012"},
};

}  // namespace

void WRTMSG(std::string_view TEXT) {
  std::string_view text = beforeZero(TEXT);
  if (text.empty() && !TEXT.empty()) text = TEXT.substr(0, 1);
  const int n = LENTRM(text);
  const int scr = engineState().STDUNI.SCRUNI;
  if (n == 0) {
    unitio::WRITE(scr, "*");
    return;
  }
  unitio::WRITE(scr, "(A)", text.substr(0, static_cast<size_t>(n)));
  FLSUNI(scr);
}

void ERRTXT(std::string_view TEXT) {
  const int n = std::min(LENTRM(TEXT), 100);
  WRTMSG(n == 0 ? std::string_view(" ") : TEXT.substr(0, static_cast<size_t>(n)));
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

int env_get(const char* NAME, char* BUF, int N) {
  if (N <= 0) return 0;
  const char* v = std::getenv(NAME);
  const size_t len = v ? std::strlen(v) : 0;
  const int n = static_cast<int>(std::min(len, static_cast<size_t>(N)));
  if (n > 0) std::memcpy(BUF, v, static_cast<size_t>(n));
  if (n < N) BUF[n] = '\0';
  return n;
}

namespace {

// ZKGETV and ZKGETL: the lookup `get` with the routine's programming-error lines.
void getProgramText(std::string_view prog, std::span<char> text, int& n,
                    void (*get)(const char*, char*, int*), const char* nameLine,
                    const char* textLine, const char* returnedLine) {
  std::fill(text.begin(), text.end(), ' ');
  if (prog.size() > 14) {
    WRTMSG(nameLine);
    STPRUN(" ");
  }
  if (text.size() > 40) {
    WRTMSG(textLine);
    STPRUN(" ");
  }
  char name[15];
  std::memcpy(name, prog.data(), prog.size());
  size_t len = prog.size();
  while (len > 0 && name[len - 1] == ' ') --len;
  name[len] = '\0';
  char result[41] = " ";
  n = 0;
  get(name, result, &n);
  if (n > static_cast<int>(text.size())) {
    WRTMSG(returnedLine);
    STPRUN(" ");
  }
  std::copy_n(result, n, text.begin());
}

}  // namespace

void ZKGETV(std::string_view PROG, std::span<char> TEXT, int& N) {
  getProgramText(PROG, TEXT, N, zk_getv, "ZKGETV: Dear programmer prog name too long",
                 "ZKGETV: Dear programmer version string too long",
                 "ZKGETV: Dear programmer returned string too long");
}

void ZKGETL(std::string_view PROG, std::span<char> TEXT, int& N) {
  getProgramText(PROG, TEXT, N, zk_getl, "ZKGETL: Dear programmer prog name too long",
                 "ZKGETL: Dear programmer last rev date too long",
                 "ZKGETL: Dear programmer returned string too long");
}

void zk_getv(const char* NAME, char* BUF, int* N) {
  if (prog_lookup(NAME, 1, BUF) == 0) {
    *N = static_cast<int>(std::strlen(BUF));
    return;
  }
  std::fputs("zk_getv: Dear programmer, Error returning version number\n", stdout);
  std::fputs("or unable to identify program name\n", stdout);
}

void zk_getl(const char* NAME, char* BUF, int* N) {
  (void)NAME;
  char notice[kBannerNoticeSize];
  char date[kBannerDateSize];
  if (bannerPrint(kBannerQuiet, 1998, notice, date) != 0) {
    std::strcpy(BUF, date);
    *N = static_cast<int>(std::strlen(BUF));
    return;
  }
  std::fputs("zk_getl: Dear programmer, Error returning last revised date\n", stdout);
}

int prog_lookup(const char* NAME, int KIND, char* BUF) {
  char name[16];
  const size_t len = strnlen(NAME, 15);
  std::memcpy(name, NAME, len);
  name[len] = '\0';
  LOCASE(name, static_cast<int>(len));
  for (const ProgramRow& row : kPrograms) {
    if (KIND != 1 && KIND != 2) {
      std::strcpy(BUF, " ");
      continue;
    }
    if (std::strcmp(row.name, name) != 0) continue;
    std::strcpy(BUF, KIND == 1 ? row.version : row.date);
    return 0;
  }
  return -1;
}

void DCOPYR(const int& IUNIT, const int& IYEAR1, const int& IYEAR2) {
  const int scr = engineState().STDUNI.SCRUNI;
  const auto put = [&](std::string_view line) {
    if (IUNIT == scr)
      WRTMSG(line);
    else
      WRTLIN(IUNIT, line);
  };
  put(" Copyright (C) the tetsolve authors, in the years");
  std::string line;
  int count = 0;
  for (int y = IYEAR1; y <= IYEAR2; ++y) {
    line.append(" ").append(std::to_string(y));
    if (++count == 6 || y == IYEAR2) {
      put(line);
      line.clear();
      count = 0;
    }
  }
  put(" All rights reserved. This program and its results may be used only under");
  put(" the terms of its licence; copies need the written consent of its authors.");
}

void setDateTimeForTest(const std::tm* now) {
  gFixedTime = now != nullptr;
  if (now) gNow = *now;
}

void DATTIM(std::span<char> TEXT, int& IYEAR, int& IMONTH, int& IDAY, int& IHOUR, int& IMIN) {
  std::tm now{};
  if (gFixedTime) {
    now = gNow;
  } else {
    const std::time_t t = std::time(nullptr);
    localtime_r(&t, &now);
  }
  int month = now.tm_mon + 1;
  char name[3];
  MONTHS(0, month, name);
  std::string text;
  unitio::WRITE(text, "(I2.2,'-',A3,'-',I4.4)", now.tm_mday, std::string_view(name, 3),
                now.tm_year + 1900);
  if (TEXT.size() >= 17) {
    std::string clock;
    unitio::WRITE(clock, "(1X,I2,':',I2.2)", now.tm_hour, now.tm_min);
    text += clock;
  }
  std::fill(TEXT.begin(), TEXT.end(), ' ');
  std::copy_n(text.begin(), std::min(text.size(), TEXT.size()), TEXT.begin());
  IHOUR = now.tm_hour;
  IMIN = now.tm_min;
  // Year, month and day as the text shows them.
  int ierr = 0;
  IYEAR = TXTINT(std::string_view(text).substr(7, 4), ierr);
  IDAY = TXTINT(std::string_view(text).substr(0, 2), ierr);
  MONTHS(1, IMONTH, std::span<char>(text.data() + 3, 3));
}

float cpu_clock() {
  timespec ts{};
  if (clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts) != 0) return 0.0f;
  const double s = static_cast<double>(ts.tv_sec) + 1e-9 * static_cast<double>(ts.tv_nsec);
  return s > 0.0 ? static_cast<float>(s) : 0.0f;
}

void CPUSEC(const int& IGNORD, float& SECS) {
  (void)IGNORD;
  SECS = cpu_clock();
}
