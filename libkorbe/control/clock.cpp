// The date and time text and the processor clock.
#include "control/clock.h"

#include <algorithm>
#include <string>

#include "control/testhooks.h"
#include "control/textnum.h"
#include "unitio/fio.h"

namespace {

// The local time DATTIM reports in tests (null: the clock).
bool gFixedTime = false;
// A copy of the caller's time, read only while gFixedTime is true, so the caller's tm need not
// stay alive.
std::tm gNow{};

}  // namespace

// Null switches DATTIM back to the clock; the old gNow stays but is no longer read.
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
  // The day sits at offset 0, the month name at 3 and the year at 7; the substr calls below rely
  // on these columns.
  unitio::WRITE(text, "(I2.2,'-',A3,'-',I4.4)", now.tm_mday, std::string_view(name, 3),
                now.tm_year + 1900);
  // The date takes 11 characters and the time 6, hence 17.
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
  // Parsed from the full local text, so a short TEXT cuts only what the caller sees, not these
  // numbers.
  IYEAR = TXTINT(std::string_view(text).substr(7, 4), ierr);
  IDAY = TXTINT(std::string_view(text).substr(0, 2), ierr);
  MONTHS(1, IMONTH, std::span<char>(text.data() + 3, 3));
}

// Counts the time of all threads together, so it can run faster than the wall clock.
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
