// The run heading and the clocks.
#include "control/runhead.h"

#include <cstdlib>
#include <cstring>
#include <string_view>

#include "control/clock.h"
#include "control/version.h"
#include "shell/banner.h"
#include "unitio/fio.h"

void TIMEWD(char* RTIME) {
  char text[17];
  int year, month, day, hour, minute;
  DATTIM(text, year, month, day, hour, minute);
  const int seconds = 0;
  // DATTIM delivers no seconds, so the last field is a constant zero: 14:05 becomes "14:05:00",
  // which fills the 8 characters exactly, with no terminating null.
  unitio::WRITE(unitio::ftext(RTIME, 8), "(I2.2,':',I2.2,':',I2.2)", hour, minute, seconds);
}

void DATEWD(char* RDATE) {
  char text[11];
  int year, month, day, hour, minute;
  DATTIM(text, year, month, day, hour, minute);
  const std::string_view t(text, 11);
  // The widths 1+3+4+4 fill the 12 characters; A4 right-justifies the three-letter month, which
  // puts a blank before it: "05-MAR" with year 2024 gives " 05- MAR2024".
  unitio::WRITE(unitio::ftext(RDATE, 12), "(1X,A3,A4,I4)", t.substr(0, 3), t.substr(3, 3), year);
}

void CPUTIM(double& SECS) {
  float s = 0.0f;
  CPUSEC(0, s);
  // CPUSEC delivers single precision, so widening to double adds no resolution; differences
  // between close readings stay coarse.
  SECS = s;
}

void BANNER(const int& IUNIT, const char* RDATE, const char* RTIME) {
  char version[40], revised[40];
  int nv = 0, nr = 0;
  ZKGETV("korbe", version, nv);
  ZKGETL("korbe", revised, nr);
  // The legal notice covers the years up to the build year (the end of the build date).
  const int lastYear = std::atoi(kBuildDate + std::strlen(kBuildDate) - 4);
  DCOPYR(IUNIT, kBannerFirstYear, lastYear);
  // The 3A4 and 2A4 fields take RDATE and RTIME as 4-character words, so the callers' buffers must
  // hold 12 and 8 characters.
  unitio::WRITE(
      IUNIT,
      R"f((/,/,/,1X,79("*"),/,1X,"Date:",3A4,48X,"Time: ",2A4,/,/,21X,"             K  O  R  B  E",/,/,21X,"A FINITE ELEMENT PROGRAM FOR NON-LINEAR",/,21X,"   INCREMENTAL ANALYSIS OF STRUCTURES",/))f",
      unitio::ftextarr(RDATE, 4, 3), unitio::ftextarr(RTIME, 4, 2));
  unitio::WRITE(IUNIT, R"f((21X,"             VERSION ",A,/,/))f",
                std::string_view(version, static_cast<size_t>(nv)));
  unitio::WRITE(IUNIT, R"f((1X,"LAST REVISED  ",A,/,1X,79("*"),/,/))f",
                std::string_view(revised, static_cast<size_t>(nr)));
}
