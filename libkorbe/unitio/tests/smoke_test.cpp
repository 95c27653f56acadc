/*
 * Formats an integer and a double together and compares the exact text, blanks included.
 */
#include <gtest/gtest.h>
#include "unitio/fio.h"
using namespace unitio;
TEST(Smoke, Write) {
  std::string s;
  int i = 42; double x = 1.5;
  EXPECT_EQ(WRITE(s, "(1X,I5,D20.12)", i, x), 0);
  EXPECT_EQ(s, "    42  0.150000000000D+01");
}
