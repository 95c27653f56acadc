// The run heading and the clocks.
#include "control/runhead.h"

#include <gtest/gtest.h>

#include <ctime>
#include <string>

#include "control/testhooks.h"
#include "control/tests/consolefix.h"
#include "unitio/units.h"

namespace {

using kortest::Console;

// Fixture that sets the date and time the heading routines work with, so their texts can be
// compared literally; files and captured screen output come from Console.
class RunHeading : public Console {
 protected:
  // Takes the calendar values as written, while std::tm counts years from 1900 and months from 0:
  // 2012, 3 is stored as 112, 2. The seconds stay 0 from t{}, so the expected times end in ":00".
  void at(int year, int month, int day, int hour, int minute) {
    std::tm t{};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    setDateTimeForTest(&t);
  }
  // The override replaces Console's clean-up, so it has to call that itself after dropping the
  // test time.
  void TearDown() override {
    setDateTimeForTest(nullptr);
    Console::TearDown();
  }
};

TEST_F(RunHeading, DateAndTimeWords) {
  // Fixed fields of 12 and 8 characters; no terminating null is relied on, so the strings below
  // are built with an explicit length.
  char date[12], time[8];
  at(2026, 12, 14, 9, 5);
  DATEWD(date);
  TIMEWD(time);
  EXPECT_EQ(std::string(date, 12), " 14- DEC2026");
  EXPECT_EQ(std::string(time, 8), "09:05:00");
  // A one-digit day and month: the day must be padded to "03" to keep the field at 12 characters.
  at(2012, 3, 3, 23, 59);
  DATEWD(date);
  TIMEWD(time);
  EXPECT_EQ(std::string(date, 12), " 03- MAR2012");
  EXPECT_EQ(std::string(time, 8), "23:59:00");
}

TEST_F(RunHeading, BannerOnTheListing) {
  at(2012, 3, 3, 9, 5);
  char date[12], time[8];
  DATEWD(date);
  TIMEWD(time);
  unitio::OpenRequest req;
  req.file = file("job_k.out");
  req.status = unitio::FileStatus::New;
  ASSERT_EQ(unitio::unitOpen(8, req), 0);
  BANNER(8, date, time);
  // The unit is closed before the file is read back, so that the records have reached it.
  unitio::unitClose(8);
  // The frame is 80 columns wide. The date line fills it too: 6 for " Date:", 12 for the date, 48
  // blanks, 6 for "Time: " and 8 for the time.
  const std::string stars = " " + std::string(79, '*') + "\n";
  const std::string col21(21, ' ');
  EXPECT_EQ(kortest::slurp(file("job_k.out")),
            " Copyright (C) the tetsolve authors, in the years\n"
            " 2009 2010 2011 2012\n"
            " All rights reserved. This program and its results may be used only under\n"
            " the terms of its licence; copies need the written consent of its authors.\n"
            "\n\n\n" +
                stars + " Date: 03- MAR2012" + std::string(48, ' ') + "Time: 09:05:00\n\n" + col21 +
                "             K  O  R  B  E\n\n" + col21 +
                "A FINITE ELEMENT PROGRAM FOR NON-LINEAR\n" + col21 +
                "   INCREMENTAL ANALYSIS OF STRUCTURES\n\n" + col21 +
                "             VERSION 6.0.0\n\n\n"
                " LAST REVISED  18-Jul-2012\n" +
                stars + "\n\n");
}

TEST(Clocks, ProcessorTime) {
  double t0 = 0, t1 = 0;
  CPUTIM(t0);
  // The volatile sum keeps the compiler from dropping the loop; without that work the two readings
  // could be equal and the strict comparison would fail.
  volatile double x = 0;
  for (int i = 0; i < 2000000; ++i) x = x + 1.0 / (i + 1);
  CPUTIM(t1);
  EXPECT_GT(t1, t0);
}

}  // namespace
