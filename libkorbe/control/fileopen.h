// The support library's file routines: opening a numbered unit by mode letters, opening an
// existing file, creating one (with the over-write question), opening a text file for
// appending, inquiry, closing, and the base name, check and separator of file names.
//
// Message-control codes: H, T, U are the first, second and third digit of the code (MSGDIG);
// a message "when |H| <= 3" is left out for larger magnitudes. The engine passes 999 for none.
// Paths: "/" and "\" both separate directories.
#pragma once

#include <span>
#include <string_view>

// Closes IUNIT: DISP " " (or empty) with its default disposition, "K" keep, "D" delete; any
// other letter closes nothing and gives -1. Returns the close status (0 when closed).
int CLSUNI(const int& IUNIT, std::string_view IGNORD, std::string_view DISP);
// Inquiry by unit (IUNIT >= 0) or by file NAME (IUNIT < 0). IRESULT(k) for LETTERS(k): "E"
// the file (unit) exists, "O" it is open; 0 when the property holds, 1 when not, 0 for other
// letters. Returns 0, or -1 when the inquiry is not possible (a blank name).
int INQUNI(const int& IUNIT, std::string_view NAME, std::string_view LETTERS, std::string_view IGN1,
           std::string_view IGN2, int* IRESULT);
// Opens IUNIT on NAME (closing it first) with one value IVALUE(k) per mode letter LETTERS(k):
// "S" status 1 OLD (default), 2 NEW, 3 SCRATCH, 4 UNKNOWN; "A" access 1 sequential, 2 direct;
// "F" form 1 formatted, 2 unformatted; "R" record length (4-byte words). Out-of-range values
// and other letters are ignored. An "R" in SHARE opens read-only. Returns 0 or -1.
int OPNMOD(const int& IUNIT, std::string_view NAME, const int* IVALUE, std::string_view LETTERS,
           std::string_view SHARE);
// Opens the existing file NAME: LRECL >= 0 read-only (LRECL > 0 direct unformatted records of
// LRECL words), LRECL < 0 for reading and writing (-16384 sequential formatted, else direct
// records of |LRECL| words). Returns 0, -1 (inquiry or open failed, or not found with a
// negative U digit), -4 (the file is open) or -8 (not found).
int OPNOLD(const int& IUNIT, std::string_view NAME, const int& ICODE, const int& LRECL);
// Creates NAME on IUNIT. MODE (4 or more: minus 4, and the default answer "Yes"): 0 replaces
// an existing file, above 0 asks "New files will over-write existing file(s), continue" on the
// question unit (mode 2 only asks: -16 after yes, and 1 in MODE when no file existed), below 0
// refuses (-8). LRECL 0 sequential formatted, else direct records of |LRECL| words
// (unformatted when positive). Returns 0, -1, -2 ("No" in mode 2), -4 (in use), -8, -16 or the
// close status of a failed delete; MODE becomes 0 after a "Yes".
int OPNNEW(const int& IUNIT, std::string_view NAME, int& MODE, const int& ICODE, const int& LRECL);
// Opens the text file NAME positioned after its last record (direct files: as they are), or
// creates it unless MUSTEX is 1. Returns 0, a code of OPNOLD or OPNNEW, or -32.
int OPNAPN(const int& IUNIT, std::string_view NAME, const int& ICODE, const int& LRECL,
           const int& MUSTEX);
// IFIRST, ILAST: positions in PATH of the final name up to its first dot (the base name).
void FILBAS(std::string_view PATH, int& IFIRST, int& ILAST);
// Lower-cases the final name of NAME in place and checks it. ISTAT: 0; -1 first character not
// a letter, "$", "." or a separator (unless bit 1 of IFLAGS); with bit 2 of IFLAGS, the
// extension: -2 none, -8 empty base name, -4 a dot in the extension, -16 nothing after the dot.
void CHKFNM(const int& IFLAGS, std::span<char> NAME, int& ISTAT);
// Appends a "/" to the directory TEXT(1:LEN) when its last character is no separator.
void ADDBSL(std::span<char> TEXT, int& LEN);
