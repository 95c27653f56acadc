// The date and time text and the processor clock.
#pragma once

#include <span>

// The current date and time: TEXT receives "DD-MON-YYYY" and, when it has 17 characters or
// more, a blank, the hour (I2), ":" and the minutes (I2.2), blanks after them.
void DATTIM(std::span<char> TEXT, int& IYEAR, int& IMONTH, int& IDAY, int& IHOUR, int& IMIN);
// Processor time of the process in seconds (single precision; 0 when not available).
float cpu_clock();
void CPUSEC(const int& IGNORD, float& SECS);
