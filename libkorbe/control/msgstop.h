// The support library's screen and listing lines, the standard-output flush switch and the
// program stop. The environment, the version table, the clock and the test hooks of this
// library have headers of their own (engenv.h, version.h, clock.h, testhooks.h).
#pragma once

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

// The message file: a text file that receives a copy of every WRTMSG line. The file may be
// shared with other programs, so every line is appended by opening, writing and closing it.
//
// Creates (replaces) the file NAME on unit 43, closes it and switches the copying on.
// Returns 0, or the status of the failed open (the copying then stays off).
int MSGFIL(std::string_view NAME);
// Appends TEXT as one line to the message file: up to eleven opens on unit 43, with a WAITMS
// pause (msgAppendPause, one second by default) between tries, a read to the end, a
// backspace, the write and a close with "KEEP". Returns 0, -1 when no message file was
// made, or the status of the last failed open, read or write.
int MSGAPP(std::string_view TEXT);
// Waits at least MSEC milliseconds (none for 0 or less).
void WAITMS(const int& MSEC);
// Does nothing.
void MSGNUL();
// The pause between two opens of MSGAPP in milliseconds (1000 unless a test shortened it).
int msgAppendPause();

// Display mode of the support library. The engine runs in console mode (its start sets it);
// in windowed mode screen lines go to win_textbf, error texts to win_mesage, yes/no questions
// to win_rdques and menus to win_rdmenu instead of the screen and the keyboard.
inline constexpr int kDisplayConsole = 0;
inline constexpr int kDisplayWindowed = 1;
void setDisplayMode(const int& MODE);
int displayMode();
// The window routines of this library only print their trace line on standard output. A
// question or menu shown this way gets no answer: win_rdques returns false and win_rdmenu 0,
// both with ISTAT -2 (no valid answer).
void win_textbf(std::string_view TEXT);
void win_mesage(std::string_view TEXT);
bool win_rdques(std::string_view QUEST, std::string_view DEFLT, int& ISTAT);
int win_rdmenu(std::string_view PRMPT, std::string_view MENU, std::string_view DEFLT, int& ISTAT);
