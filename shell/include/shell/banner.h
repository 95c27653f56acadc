// Version banner and the option pre-scan ("-ver", "-verdbg", "-product").
#pragma once

// Build constants.
inline constexpr const char* kBuildDate = "18-Jul-2012";
inline constexpr const char* kBuildTime = "20:13:42";
inline constexpr int kBannerFirstYear = 2009;
extern const char* const kBuildAccount;
extern const char* const kBuildMachine;
extern const char* const kBuildSystem;

// Banner modes.
enum : int {
  kBannerQuiet = -1,   // no messages, buffers only
  kBannerRun = 0,      // start of every run
  kBannerVersion = 2,  // "-ver"
  kBannerDebug = 3,    // "-verdbg"
};

// Minimum sizes of the buffers of bannerPrint.
inline constexpr int kBannerNoticeSize = 64;
inline constexpr int kBannerDateSize = 16;

// Prints the banner of the mode (messages 1, 2 per piece of the year list, 3, then 5 or 4, 6,
// 7, 8 by mode, then 0) for the years from `startYear` (at least 2009) to the build year.
// `notice` receives the year notice "(C)2009 2010 ... ", `date` the build date (either may
// be null). Returns 1.
int bannerPrint(int mode, int startYear, char* notice, char* date);

// Pre-scan before the command line is parsed: a single argument beginning with "-ver" prints
// the banner ("-verdbg": the debug banner) and ends the process with status 0; otherwise the
// first "-product" with a value after it selects the product by that value.
void cmdVersionAndProduct(int startYear, int argc, char** argv);
