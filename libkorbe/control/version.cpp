// The version table of the engine's programs, their version and last-revised-date queries,
// and the legal notice.
#include "control/version.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "control/blocks.h"
#include "control/msgstop.h"
#include "control/textnum.h"
#include "shell/banner.h"

namespace {

// One row of the program-version table: name (lower case), version text, last-revised date.
struct ProgramRow {
  // Compared exactly with a lower-cased name, so an entry with capitals would never match.
  const char* name;
  // Copied through the 41-byte result buffer of getProgramText, which limits it to 40 characters.
  const char* version;
  const char* date;
};
constexpr ProgramRow kPrograms[] = {
    {"korbe", "6.0.0", "18-JUL-2012"},
    {"tetsolve", "2012.1", "18-JUL-2012"},
};

}  // namespace

namespace {

// ZKGETV and ZKGETL: the lookup `get` with the routine's programming-error lines.
void getProgramText(std::string_view prog, std::span<char> text, int& n,
                    void (*get)(const char*, char*, int*), const char* nameLine,
                    const char* textLine, const char* returnedLine) {
  // Blanked first, so that the text copied in at the end is already padded.
  std::fill(text.begin(), text.end(), ' ');
  // Fourteen characters leave room in name for the terminating zero.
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
  // Trailing blanks of a padded name must go because the table comparison is exact: "korbe   "
  // becomes "korbe".
  size_t len = prog.size();
  while (len > 0 && name[len - 1] == ' ') --len;
  name[len] = '\0';
  char result[41] = " ";
  // The lookups leave N alone when they fail, so this preset is what yields length 0 and a blank
  // TEXT.
  n = 0;
  get(name, result, &n);
  // Checked against the caller's field, which may be shorter than 40: "2012.1" needs six
  // characters.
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
  // When no row matches, neither BUF nor N is written; the caller must preset both.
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
  // Here a nonzero return is the success case, the reverse of prog_lookup. The date comes from the
  // banner, not from the rows of kPrograms.
  if (bannerPrint(kBannerQuiet, 1998, notice, date) != 0) {
    std::strcpy(BUF, date);
    *N = static_cast<int>(std::strlen(BUF));
    return;
  }
  std::fputs("zk_getl: Dear programmer, Error returning last revised date\n", stdout);
}

int prog_lookup(const char* NAME, int KIND, char* BUF) {
  char name[16];
  // Reads at most 15 characters, so a longer name is cut before the comparison and name always has
  // room for its terminator.
  const size_t len = strnlen(NAME, 15);
  std::memcpy(name, NAME, len);
  name[len] = '\0';
  LOCASE(name, static_cast<int>(len));
  for (const ProgramRow& row : kPrograms) {
    // With any other KIND no row can match: BUF ends up as a single blank and the result is -1.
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
    // The screen unit is compared with the value of SCRUNI taken on entry.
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
    // Six years fill a line and the last year flushes the rest: 1998 to 2005 gives one line up to
    // 2003 and one with 2004 and 2005. With IYEAR1 above IYEAR2 no year line is written.
    if (++count == 6 || y == IYEAR2) {
      put(line);
      line.clear();
      count = 0;
    }
  }
  put(" All rights reserved. This program and its results may be used only under");
  put(" the terms of its licence; copies need the written consent of its authors.");
}
