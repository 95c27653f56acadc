// The support library's line reader, prompts and menus, and the two searches of a text unit.
//
// Prompts go to the screen unit SCRUNI without a line end and close with ": "; answers are
// whole lines from the unit the caller names (normally the keyboard unit KEYUNI). A line whose
// first four characters are "STOP" or "stop" ends the run (STPRUN "READ") at any prompt.
//
// Mode word of the prompts: weight 1 (odd) repeats the prompt until the answer is valid;
// RDMENU: 2 or more leaves the menu out of the prompt; RDREAL, RDINTG: weight 2 leaves the
// range out, 4 makes the lower bound exclusive, 8 the upper one. An end of input or a read
// error ends a repeating prompt as well (status -2), since no further answer can come.
//
// Status word: -9 on entry; 0 valid answer; -1 menu error, or not exactly one number on the
// line; -2 no valid answer; -3 empty answer and no default. Message-control code: H and T are
// its first and second digit (MSGDIG); the engine passes 0, 99 or 999.
#pragma once

#include <span>
#include <string_view>

// Reads one line from IUNIT into LINE (blank-padded; longer lines are cut). Control characters
// become blanks. Returns the length without trailing blanks; ISTAT = that length, -1 at end of
// file, -2 on a read error (the result then 0). A keyboard line longer than 80 characters is
// still returned after a warning line.
int RDLINE(const int& IUNIT, int& ISTAT, std::span<char> LINE);
// Reads one raw record into LINE (blank-padded); ISTAT 0, -1 at end of file, or the read
// error. With the verify flag a keyboard line is echoed on the screen.
void GETLIN(const int& IUNIT, std::span<char> LINE, int& ISTAT);
// Position after the last non-blank character of TEXT, at least 2.
int PRMLEN(std::string_view TEXT);
// Writes TEXT on the screen without line end (a single blank for an empty text).
void PROMPT(std::string_view TEXT);
// Asks for one of the words of MENU (blank or comma separated; answers may abbreviate them,
// in any case). Returns the number of the word chosen (1-based), 0 on failure.
int RDMENU(const int& IUNIT, std::string_view PRMPT, std::string_view MENU, std::string_view DEFLT,
           const int& MODE, const int& ICODE, int& ISTAT);
// The yes/no question; DEFLT beginning with Y or N (any case) gives the default. True for yes.
bool YESNO(const int& IUNIT, std::string_view QUEST, std::string_view DEFLT, const int& MODE,
           const int& ICODE, int& ISTAT);
// A real (integer) value within the bounds RLOW .. RUPP, with default RDEF; the undefined
// marker (kUndefReal, kUndefInt) marks an absent bound or default. RDREAL compares with
// RELCMP's tolerance, RDINTG rounds the number typed and compares exactly. Returns the value
// taken (the default when none).
float RDREAL(const int& IUNIT, std::string_view PRMPT, const float& RLOW, const float& RUPP,
             const float& RDEF, const int& MODE, const int& ICODE, int& ISTAT);
int RDINTG(const int& IUNIT, std::string_view PRMPT, const int& ILOW, const int& IUPP,
           const int& IDEF, const int& MODE, const int& ICODE, int& ISTAT);
// RDINTG with the prompt's length given: the first min(LENP, 255) characters of PRMPT (none
// for a length of 0 or below). No caller in the engine.
int RDINT2(const int& IUNIT, std::string_view PRMPT, const int& LENP, const int& ILOW,
           const int& IUPP, const int& IDEF, const int& MODE, const int& ICODE, int& ISTAT);
// A text answer of at most MAXLEN characters into ANSWER; returns its length. Mode 1 repeats.
int RDTEXT(const int& IUNIT, std::string_view PRMPT, const int& MAXLEN, const int& MODE,
           const int& ICODE, int& ISTAT, std::span<char> ANSWER);
// Reads IUNIT from its position to the first line holding PATTERN (in upper case unless
// OPTION contains "CD") and returns a number of that line: WHICH 1..20 that number, 0 zero,
// -1 the first number not 0, -2 the last number (lines without numbers are passed over).
// LINE receives the line; VALUES its numbers. ISTAT: 0, -1 end of file, -10 WHICH out of
// range, -300 no number other than 0, or the read error; 0.0 on failure.
float FNDPAT(const int& IUNIT, std::string_view PATTERN, std::string_view OPTION, const int& WHICH,
             float* VALUES, std::span<char> LINE, const int& ICODE, int& ISTAT);
// Reads lines until one holds at least MINNUM numbers and at most MAXNON other words; NUMS
// and VALUES receive its numbers. Returns its length; ISTAT -1 or -2 at end of file or a read
// error (0 with a negative H digit).
int RDNXTN(const int& IUNIT, std::string_view IGNORD, const int& MINNUM, const int& MAXNON,
           int& NUMS, float* VALUES, const int& ICODE, int& ISTAT);
