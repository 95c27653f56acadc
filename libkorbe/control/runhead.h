// The run heading of the output listing and the clocks of the run.
#pragma once

// The time of day as the 8 characters "HH:MM:00" (two 4-character words).
void TIMEWD(char* RTIME);
// The date as the 12 characters " DD- MONYYYY" (three 4-character words).
void DATEWD(char* RDATE);
// Processor seconds used so far by the process.
void CPUTIM(double& SECS);
// Writes the heading to IUNIT: the legal notice, the engine's name and purpose, the run date
// RDATE (12 characters) and time RTIME (8), the engine version and its last-revised date.
void BANNER(const int& IUNIT, const char* RDATE, const char* RTIME);
