// The support library's text and number routines: trimming and case of fixed-length texts,
// bit and message-code digits, the tolerant comparison of reals, conversions between texts
// and numbers, splitting a text into words, up to 20 numbers from a line, and keyword lookup
// with abbreviations.
//
// Texts that a routine only reads are string views (their size is the text's length);
// texts that it writes are spans of characters (a fixed-length, blank-padded field).
// Positions count from 1. Numbers read from text are single-precision reals.
//
// Message-control codes: the hundreds, tens and units digit (H, T, U) of |code| switch a
// routine's messages; code / 1000 carries their signs (see MSGDIG). The engine passes 0, 99
// or 999 (silent).
#pragma once

#include <span>
#include <string_view>

// Undefined default or bound of the prompts and the REATXT marker.
inline constexpr float kUndefReal = -16384.0f;
inline constexpr int kUndefInt = -16384;
// Numbers taken from one line.
inline constexpr int kMaxNums = 20;

// TEXT without its leading blanks and trailing characters of code 32 or less.
std::string_view trimmedText(std::string_view TEXT);

// ILAST = position of the last character with code above 32 at or after IFIRST; IFIRST - 1
// when there is none. Returns ILAST.
int LSTNBL(std::string_view TEXT, const int& IFIRST, int& ILAST);
// IFIRST = position of the first non-blank character from IFIRST up to min(ILAST, length);
// that bound when there is none. Returns IFIRST.
int FSTNBL(std::string_view TEXT, int& IFIRST, const int& ILAST);
// Length of TEXT without trailing characters of code 32 or less.
int LENTRM(std::string_view TEXT);
// Letters of the first N characters to upper / lower case, in place.
void UPCASE(char* TEXT, const int& N);
void LOCASE(char* TEXT, const int& N);
// IRES = (IVAL / 2**(NBIT-1), truncated) mod 2, the remainder with the sign of the quotient.
void BITVAL(const int& IVAL, const int& NBIT, int& IRES);
// The three message digits of ICODE: H, T, U of |ICODE|, each negated by its sign bit in
// |ICODE| / 1000 (weight 4 for H, 2 for T, 1 for U).
void MSGDIG(const int& ICODE, int& IH, int& IT, int& IU);
// The three message digits of a code, as MSGDIG gives them.
struct MsgDigits {
  int h = 0, t = 0, u = 0;
  explicit MsgDigits(int code) { MSGDIG(code, h, t, u); }
};
// A OP B with a relative tolerance of about 1e-5 ("EQ", "NE", "GT", "GE", "LT", "LE", either
// case); magnitudes of 3e-38 or less count as zero. Any other operator is false.
bool RELCMP(const float& A, std::string_view OP, const float& B);
// The real number of TEXT (blanks around it ignored, E or D exponents, "12" reads as 12.0).
// IERR = -1 and 0.0 when TEXT is empty, longer than 38 characters or no number. Magnitudes of
// 1e37 or more give +-1e37, of 3e-38 or less 0.0.
float TXTREA(std::string_view TEXT, int& IERR);
// TXTREA rounded to the nearest integer (0 on error).
int TXTINT(std::string_view TEXT, int& IERR);
// IVAL as left-justified decimal text (I10 without its leading blanks); NDIG its length.
void INTTXT(const int& IVAL, std::span<char> TEXT, int& NDIG);
// VAL as a compact text ("12.5", "0.001", "0.0", "1.0000E-5", "2.0000D+10"); NCHR its length.
void FMTREA(const float& VAL, std::span<char> TEXT, int& NCHR);
// "UNDEFINED" for the undefined marker, otherwise FMTREA.
void REATXT(const float& VAL, std::span<char> TEXT, int& NCHR);
// MODE 0: month number IMONTH (1..12) to its three-letter name; MODE > 0: NAME (any case) to
// IMONTH. A number or name outside the twelve writes a message and gives blanks or 0.
void MONTHS(const int& MODE, int& IMONTH, std::span<char> NAME);
// Reads one line from IUNIT (RDLINE, with its STOP escape) into TEXT and takes up to 20 numbers
// from its first 30 words (blank and comma separate). ISTAT: -1 end of file, -2 read error,
// otherwise the count of words that are no number. NUMS: the count of numbers, or the line
// length when the line holds none. Returns min(line length, TEXT length).
int RDNUMS(const int& IUNIT, int& NUMS, int& ISTAT, std::span<char> TEXT, float* VALUES);
// Up to 20 numbers of TEXT, words separated by blank and the characters of SEPS (blank and
// comma when SEPS is blank); NONNUM counts the words that are no number. Returns the count.
int STRNUM(std::string_view SEPS, std::string_view TEXT, int& NONNUM, float* VALUES);
// Splits TEXT (at most 500 characters) into words separated by any character of DELIMS; word
// k goes blank-padded into WORDS(k) (entries of IWIDTH characters, at most MAXWRD words), its
// length into LENGTHS(k). ISTAT: 0, -1 too many words, -11 a word cut to IWIDTH, -14 TEXT cut.
// Returns the number of words. Only MODE 0 exists.
int BRKWOR(std::string_view TEXT, const int& MODE, std::string_view DELIMS, char* WORDS,
           int* LENGTHS, const int& IWIDTH, const int& MAXWRD, const int& ICODE, int& ISTAT);
// Looks up the first min(|LWORD|, IWIDTH) characters of WORD among the NENTRY entries of TABLE
// (IWIDTH characters each, exact bytes). True when exactly one entry is chosen: a single match,
// or among several the entry that equals the word. MATCHES lists the matching entries (from
// the highest), NMATCH their count, ICHOIC the entry chosen (the lowest match).
bool LOOKUP(const char* TABLE, const int& IWIDTH, const int& NENTRY, std::string_view WORD,
            const int& IGNORD, const int& LWORD, int* MATCHES, int& NMATCH, int& ICHOIC);
