// The support library's message lines, the program stop, the standard-output flush switch,
// the version and last-revised-date queries, the legal notice, the date and time text and the
// processor clock.
#pragma once

#include <ctime>
#include <span>
#include <string_view>

// One screen line (unit SCRUNI): TEXT up to its first zero byte (at least one character),
// without trailing characters of code 32 or less; a blank line when nothing is left. A
// non-empty line is followed by FLSUNI.
void WRTMSG(std::string_view TEXT);
// TEXT without its trailing blanks, cut to 100 characters (a blank when empty), via WRTMSG.
void ERRTXT(std::string_view TEXT);
// An error line of the file routines: ERRTXT(TEXT).
void ERRLIN(std::string_view TEXT, const int& IGNORD);
// The fatal stop. Writes "STOP " followed by TEXT (cut to 132 characters) on the screen,
// closes the engine's standard units (3 deleted; 53, 54, 56, 7, 8, 9, 50, 51, 52 with their
// default disposition, except that in a run that is not a restart the scratch files 56, 7, 9,
// 50 and the restart file 52 are deleted; 40 kept; 41 deleted), tells the job manager that
// the job failed, writes the check-mode notice and throws EngineStop with status 1; the message
// files stay open for the caller's closing message. Never returns.
[[noreturn]] void STPRUN(std::string_view TEXT);
// TEXT up to its first zero byte, without trailing blanks, as one record "(A)" on IUNIT (a
// single blank when nothing is left); write errors are ignored.
void WRTLIN(const int& IUNIT, std::string_view TEXT);
// After a screen line: flush_stdout when IUNIT is the screen unit.
void FLSUNI(const int& IUNIT);
// Flushes standard output when ZKFLSH contained "TRUE", "true" or "True" at the first call
// (the setting is read once per process).
void flush_stdout();
// The ZKFLSH setting: -1 before the first flush_stdout, then 0 or 1.
int flushSetting();
// Forgets the ZKFLSH setting, so that the next flush_stdout reads it again (tests).
void flushSettingReset();
// Copies at most N characters of the value of environment variable NAME into BUF, followed by
// a zero byte when fewer than N were copied (BUF empty when the variable is not set). Returns
// the number of characters copied.
int env_get(const char* NAME, char* BUF, int N);

// Version text (ZKGETV) and last-revised date (ZKGETL) of program PROG (at most 14
// characters) into TEXT (at most 40 characters), N their length (0 for an unknown program).
// A name or text too long is a programming error: a line and STPRUN(" ").
void ZKGETV(std::string_view PROG, std::span<char> TEXT, int& N);
void ZKGETL(std::string_view PROG, std::span<char> TEXT, int& N);
// The lookups behind them, on zero-terminated texts. zk_getl returns the build date whatever
// the name.
void zk_getv(const char* NAME, char* BUF, int* N);
void zk_getl(const char* NAME, char* BUF, int* N);
// Row of program NAME (any case) in the version table: KIND 1 copies its version text, 2 its
// date into BUF (zero-terminated). Returns 0 when found, -1 otherwise.
int prog_lookup(const char* NAME, int KIND, char* BUF);
// The legal-notice lines for the years IYEAR1 .. IYEAR2 on IUNIT (through WRTMSG for the
// screen unit).
void DCOPYR(const int& IUNIT, const int& IYEAR1, const int& IYEAR2);

// The current date and time: TEXT receives "DD-MON-YYYY" and, when it has 17 characters or
// more, a blank, the hour (I2), ":" and the minutes (I2.2), blanks after them.
void DATTIM(std::span<char> TEXT, int& IYEAR, int& IMONTH, int& IDAY, int& IHOUR, int& IMIN);
// Makes DATTIM report the given local time (tests); null restores the clock.
void setDateTimeForTest(const std::tm* now);
// Processor time of the process in seconds (single precision; 0 when not available).
float cpu_clock();
void CPUSEC(const int& IGNORD, float& SECS);
