// Version banner and option pre-scan.
#include "shell/banner.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>

#include "shell/kvenv.h"
#include "shell/msgvw.h"
#include "shell/vekerror.h"

// Build environment shown by "-verdbg".
const char* const kBuildAccount = "tetsolve-build";
const char* const kBuildMachine = "x86_64-linux-gnu";
const char* const kBuildSystem = "Linux";

namespace {

enum : int {
  kMsgBannerEnd = 0,
  kMsgBannerTop = 1,
  kMsgBannerYears = 2,
  kMsgBannerRule = 3,
  kMsgBannerBuildDebug = 4,
  kMsgBannerBuild = 5,
  kMsgBannerAccount = 6,
  kMsgBannerMachine = 7,
  kMsgBannerSystem = 8,
};

// Each year is written as four digits and a blank, five characters, so a piece of 40 holds exactly
// eight years. A length that is no multiple of five would split a year across two lines.
constexpr size_t kYearPiece = 40;

// The year after the second hyphen of the build date.
int buildYear() {
  // For a date such as "12-Mar-2024" the second search starts behind the first hyphen and atoi
  // reads 2024. With fewer than two hyphens the first banner year is used.
  const char* p = std::strchr(kBuildDate, '-');
  if (p) p = std::strchr(p + 1, '-');
  return p ? std::atoi(p + 1) : kBannerFirstYear;
}

// The copy loop has no bound, so a call may pass at most four strings; the debug build line uses
// all four.
void put(int id, std::initializer_list<const char*> strings) {
  const char* s[4] = {};
  int n = 0;
  for (const char* t : strings) s[n++] = t;
  const int none = 0;
  msgPut(&id, &n, s, &none, nullptr);
}

}  // namespace

// notice and date are filled in every mode, quiet included, and each may be null. date is copied
// without a limit and must hold kBuildDate with its terminator, while notice is cut to
// kBannerNoticeSize.
int bannerPrint(int mode, int startYear, char* notice, char* date) {
  kvLoadProductTable();
  const std::string release = kvBuildRelease();
  const int first = std::max(startYear, kBannerFirstYear);
  const int last = std::max(buildYear(), kBannerFirstYear);

  if (date) std::strcpy(date, kBuildDate);

  // "(C)" and every year followed by one blank.
  std::string years;
  // A start year after the last year leaves the text empty: no year line is printed and the notice
  // becomes "(C) ".
  for (int y = first; y <= last; ++y) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%4d ", y);
    years += buf;
  }
  if (notice) {
    std::string text = "(C)" + (years.empty() ? std::string(" ") : years);
    std::snprintf(notice, kBannerNoticeSize, "%s", text.c_str());
  }

  if (mode == kBannerRun || mode == kBannerVersion || mode == kBannerDebug) {
    put(kMsgBannerTop, {});
    for (size_t at = 0; at < years.size(); at += kYearPiece) {
      const std::string piece = "(C)" + years.substr(at, kYearPiece);
      put(kMsgBannerYears, {piece.c_str()});
    }
    put(kMsgBannerRule, {});
  }
  const char* code = kvBaseBuildCode();
  if (mode == kBannerVersion) {
    put(kMsgBannerBuild, {release.c_str(), code, kBuildDate});
  } else if (mode == kBannerDebug) {
    put(kMsgBannerBuildDebug, {release.c_str(), code, kBuildDate, kBuildTime});
    put(kMsgBannerAccount, {kBuildAccount});
    put(kMsgBannerMachine, {kBuildMachine});
    put(kMsgBannerSystem, {kBuildSystem});
  }
  if (mode != kBannerQuiet) put(kMsgBannerEnd, {});
  return 1;
}

void cmdVersionAndProduct(int startYear, int argc, char** argv) {
  kvLoadProductTable();
  // Counts only as the sole argument. Just the prefix is compared, so "-verdbg" passes here too
  // and is told apart below.
  if (argc == 2 && argv && argv[1] && std::strncmp(argv[1], "-ver", 4) == 0) {
    const int mode = std::strncmp(argv[1], "-verdbg", 7) == 0 ? kBannerDebug : kBannerVersion;
    char notice[kBannerNoticeSize];
    char date[kBannerDateSize];
    bannerPrint(mode, startYear, notice, date);
    vekExit(0);
  }
  // Stops one short of the end because the option needs a value behind it. The first match ends
  // the scan.
  for (int i = 1; argv && i < argc - 1; ++i) {
    if (argv[i] && std::strncmp(argv[i], "-product", 8) == 0) {
      if (argv[i + 1]) kvSelectProductByCode(argv[i + 1]);
      return;
    }
  }
}
