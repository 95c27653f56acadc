// The support library's text and number routines.
#include "control/textnum.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "control/msgstop.h"
#include "control/prompts.h"
#include "unitio/fio.h"
#include "unitio/fview.h"

namespace {

// Month m takes the three characters from offset 3 * (m - 1), so March starts at 6. MONTHS relies
// on this spacing in both directions.
constexpr std::string_view kMonthNames = "JANFEBMARAPRMAYJUNJULAUGSEPOCTNOVDEC";

// Changes the plain letters a to z and leaves other codes alone, independent of the locale.
char upper(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}
char lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// TEXT blanked, then S copied into it (cut to its length).
void store(std::span<char> text, std::string_view s) {
  std::fill(text.begin(), text.end(), ' ');
  std::copy_n(s.begin(), std::min(s.size(), text.size()), text.begin());
}

// Adds WORD to the numbers VALUES(1..N), or counts it in NONNUM when it is no number. A 21st
// number writes MESSAGE and gives false.
bool takeWord(std::string_view word, F1<float>& values, int& n, int& nonnum,
              std::string_view message) {
  int ierr = 0;
  const float v = TXTREA(word, ierr);
  if (ierr != 0) {
    ++nonnum;
    return true;
  }
  // Checked before storing, so VALUES is never written past its 20 elements. Words that are no
  // numbers are still counted once the 20 are full; only another number stops the caller.
  if (n == kMaxNums) {
    WRTMSG(message);
    return false;
  }
  values(++n) = v;
  return true;
}

}  // namespace

// FSTNBL finds the start and LSTNBL the end. For three blanks FIRST becomes 3 and LAST 2, and LAST
// < FIRST gives the empty view; an empty text arrives there with 0 and -1. Leading characters are
// dropped only when they are blanks, trailing ones for any code up to 32. The view points into
// TEXT and is valid only as long as that is.
std::string_view trimmedText(std::string_view TEXT) {
  const int n = static_cast<int>(TEXT.size());
  int first = 1, last = 0;
  FSTNBL(TEXT, first, n);
  LSTNBL(TEXT, first, last);
  if (last < first) return {};
  return TEXT.substr(static_cast<size_t>(first - 1), static_cast<size_t>(last - first + 1));
}

// Searches backwards down to IFIRST; if nothing is found the result is IFIRST - 1. ILAST is
// written before IFIRST is read again, so the two must not be the same variable.
int LSTNBL(std::string_view TEXT, const int& IFIRST, int& ILAST) {
  F1<const char> t(TEXT.data());
  const int n = static_cast<int>(TEXT.size());
  ILAST = IFIRST - 1;
  for (int i = n; i >= std::max(IFIRST, 1); --i) {
    // Without the cast, characters above 127 would be negative where char is signed, and would
    // count as blank.
    if (static_cast<unsigned char>(t(i)) > 32) {
      ILAST = i;
      break;
    }
  }
  return ILAST;
}

// Moves IFIRST to the first character that is not a blank, at most to the smaller of ILAST and the
// text length. A range of blanks therefore yields its last position, and the caller has to look at
// that character to tell the cases apart.
int FSTNBL(std::string_view TEXT, int& IFIRST, const int& ILAST) {
  F1<const char> t(TEXT.data());
  const int bound = std::min(ILAST, static_cast<int>(TEXT.size()));
  int i = std::max(IFIRST, 1);
  while (i <= bound && t(i) == ' ') ++i;
  IFIRST = std::min(i, bound);
  return IFIRST;
}

// Length without trailing blanks and control codes: 0 for an empty or blank text, since LSTNBL
// then returns 1 - 1.
int LENTRM(std::string_view TEXT) {
  int last = 0;
  const int first = 1;
  return LSTNBL(TEXT, first, last);
}

void UPCASE(char* TEXT, const int& N) {
  F1<char> t(TEXT);
  for (int i = 1; i <= N; ++i) t(i) = upper(t(i));
}

void LOCASE(char* TEXT, const int& N) {
  F1<char> t(TEXT);
  for (int i = 1; i <= N; ++i) t(i) = lower(t(i));
}

// Bit 1 is the lowest, and NBIT is held within 1 to 32. Division instead of a shift gives the bit
// of the magnitude with the sign of IVAL: -4 for bit 3 is -4 / 4 = -1, and -1 % 2 = -1. The
// divisor for bit 32 is 2**31, which needs the 64-bit type.
void BITVAL(const int& IVAL, const int& NBIT, int& IRES) {
  const int n = std::clamp(NBIT, 1, 32);
  const int64_t q = static_cast<int64_t>(IVAL) / (int64_t{1} << (n - 1));
  IRES = static_cast<int>(q % 2);
}

// Splits a message code into its last three digits and gives them signs from the thousands: 1
// negates the units, 2 the tens, 4 the hundreds, so 4123 gives -1, 2, 3. The magnitude is taken in
// 64 bits because that of the smallest int does not fit 32. BRKWOR reads a 9 as no message and a
// negative digit as leave the status alone.
void MSGDIG(const int& ICODE, int& IH, int& IT, int& IU) {
  const int64_t m = std::llabs(static_cast<int64_t>(ICODE));
  const int64_t s = m / 1000;
  IH = static_cast<int>(m / 100 % 10);
  IT = static_cast<int>(m / 10 % 10);
  IU = static_cast<int>(m % 10);
  if (s >= 4 && s <= 7) IH = -IH;
  if (s % 4 == 2 || s % 4 == 3) IT = -IT;
  if (s % 2 == 1) IU = -IU;
}

bool RELCMP(const float& A, std::string_view OP, const float& B) {
  constexpr float kTiny = 3.0e-38f;
  constexpr float kRel = 1.0172527e-5f;    // bits 372AAAAC
  constexpr float kFloor = 1.1920929e-7f;  // 2**-23
  // Magnitudes up to kTiny count as zero, so that they compare equal to 0 and to each other.
  const float a = std::fabs(A) <= kTiny ? 0.0f : A;
  const float b = std::fabs(B) <= kTiny ? 0.0f : B;
  float d = a - b;
  if (std::fabs(d) <= kTiny) d = 0.0f;
  // The tolerance follows the larger operand. For two zeros it would be 0, and the strict
  // comparison |d| < t would call them unequal; the floor prevents that.
  float t = std::max(std::fabs(a), std::fabs(b)) * kRel;
  if (t <= kTiny) t = kFloor;
  if (OP.size() < 2) return false;
  const char o1 = upper(OP[0]), o2 = upper(OP[1]);
  if (o1 == 'E' && o2 == 'Q') return std::fabs(d) < t;
  if (o1 == 'N' && o2 == 'E') return std::fabs(d) > t;
  // GT and LT ask for a difference beyond the tolerance, GE and LE accept one within it on the
  // other side. So 1.000005 is GE 1.0 but not GT.
  if (o1 == 'G' && o2 == 'T') return d > t;
  if (o1 == 'G' && o2 == 'E') return d > -t;
  if (o1 == 'L' && o2 == 'T') return d < -t;
  if (o1 == 'L' && o2 == 'E') return d < t;
  return false;
}

// Reads a number in Fortran style. Failure gives 0 and IERR = -1; the limit of 38 characters is
// the width of the D38.0 field it is read with.
float TXTREA(std::string_view TEXT, int& IERR) {
  IERR = 0;
  const std::string_view t = trimmedText(TEXT);
  if (t.empty() || t.size() > 38) {
    IERR = -1;
    return 0.0f;
  }
  std::string buf(t);
  UPCASE(buf.data(), static_cast<int>(buf.size()));
  // A plain integer gets a decimal point, "12" becoming "12.", unless it already fills the field.
  if (buf.find_first_of(".DE") == std::string::npos && buf.size() < 38) buf += '.';
  double value = 0.0;
  // Values that are not finite are refused like unreadable text, so the range limits below see
  // ordinary numbers only.
  if (unitio::READ(std::string_view(buf), "(D38.0)", value) != 0 || !std::isfinite(value)) {
    IERR = -1;
    return 0.0f;
  }
  // Out-of-range magnitudes keep their sign.
  if (std::fabs(value) >= 1.0e37f) return value < 0.0 ? -1.0e37f : 1.0e37f;
  // Magnitudes this small become 0 without an error, the same limit RELCMP treats as zero.
  if (std::fabs(value) <= 3.0e-38f) return 0.0f;
  return static_cast<float>(value);
}

int TXTINT(std::string_view TEXT, int& IERR) {
  const float v = TXTREA(TEXT, IERR);
  if (IERR != 0) return 0;
  // Rounds halves away from zero, -2.5 to -3. The clamp must come before the conversion, since
  // converting a double outside the int range is undefined; 1E20 gives 2147483647.
  const double r = std::round(static_cast<double>(v));
  return static_cast<int>(std::clamp(r, -2147483647.0, 2147483647.0));
}

// Writes into a 10-column field and moves the text to the left. A number that needs 11 columns,
// such as -2147483647, leaves the field full of asterisks, and these are returned with NDIG = 10.
void INTTXT(const int& IVAL, std::span<char> TEXT, int& NDIG) {
  std::string field;
  unitio::WRITE(field, "(I10)", IVAL);
  size_t col = field.find_first_not_of(' ');
  if (col == std::string::npos) col = field.size() - 1;
  NDIG = static_cast<int>(field.size() - col);
  store(TEXT, std::string_view(field).substr(col));
  NDIG = std::min(NDIG, static_cast<int>(TEXT.size()));
}

// Chooses a format by magnitude, then shortens the result if it is in fixed notation. Branches
// that depend on the sign drop a digit for negative values to make room for the minus: 2.0000D+10
// but -2.000D+10.
void FMTREA(const float& VAL, std::span<char> TEXT, int& NCHR) {
  const float x = VAL, ax = std::fabs(VAL);
  const char* fmt;
  if (ax > 9998999552.0f)
    fmt = x > 0 ? "(1P,D10.4)" : "(1P,D10.3)";
  else if (ax > 9999990.0f)
    fmt = x > 0 ? "(1P,E10.5E1)" : "(1P,E10.4E1)";
  else if (ax > 1.0f)
    fmt = "(G13.7E1)";
  else if (ax >= 0.001f)
    fmt = "(F8.5)";
  else if (ax > 1.0e-9f)
    fmt = "(1P,E10.4E1)";
  else
    fmt = x > 0 ? "(1P,D10.4)" : "(D10.4)";
  std::string field;
  unitio::WRITE(field, fmt, x);
  UPCASE(field.data(), static_cast<int>(field.size()));
  std::string s(trimmedText(field));
  const size_t e = s.find_first_of("ED");
  // Zero comes this way: it falls to the last format and gives 0.0000D+00. The exponent is turned
  // into digits and the trailing zeros then go, which leaves "0.0".
  bool fixed = e == std::string::npos;
  if (!fixed && s.size() >= 2 && s.compare(s.size() - 2, 2, "00") == 0) {
    // A zero exponent: letter and sign become digits, and the text reads as fixed notation.
    s[e] = '0';
    if (e + 1 < s.size() && (s[e + 1] == '+' || s[e + 1] == '-')) s[e + 1] = '0';
    fixed = true;
  }
  if (fixed) {
    // Drops trailing zeros but keeps one digit behind the point: "12.50000" becomes "12.5" and
    // "1.00000" becomes "1.0". Texts with an exponent must not come here, or they could lose zeros
    // of the exponent.
    const size_t dot = s.find('.');
    if (dot != std::string::npos) {
      while (s.size() > dot + 2 && s.back() == '0') s.pop_back();
    }
  }
  store(TEXT, s);
  NCHR = static_cast<int>(std::min(s.size(), TEXT.size()));
}

void REATXT(const float& VAL, std::span<char> TEXT, int& NCHR) {
  if (VAL == kUndefReal) {
    store(TEXT, "UNDEFINED");
    NCHR = static_cast<int>(std::min<size_t>(9, TEXT.size()));
    return;
  }
  FMTREA(VAL, TEXT, NCHR);
}

// Mode 0 turns a number into a name, any other mode a name into a number. A bad number leaves
// IMONTH as it is and blanks NAME; an unknown name sets IMONTH to 0.
void MONTHS(const int& MODE, int& IMONTH, std::span<char> NAME) {
  if (MODE == 0) {
    if (IMONTH >= 1 && IMONTH <= 12) {
      store(NAME, kMonthNames.substr(static_cast<size_t>(3 * (IMONTH - 1)), 3));
      return;
    }
    WRTMSG("error in months, outside 1:12 range");
    store(NAME, "   ");
    return;
  }
  char name[3] = {' ', ' ', ' '};
  // Works on a copy, so the caller's name keeps its case. A name shorter than three characters is
  // padded with blanks and matches no month.
  std::copy_n(NAME.begin(), std::min<size_t>(3, NAME.size()), name);
  UPCASE(name, 3);
  for (int m = 1; m <= 12; ++m) {
    if (kMonthNames.substr(static_cast<size_t>(3 * (m - 1)), 3) == std::string_view(name, 3)) {
      IMONTH = m;
      return;
    }
  }
  WRTMSG("error in months, outside 1:12 range");
  IMONTH = 0;
}

// Reads one line, returns its length cut to TEXT, and collects its numbers. ISTAT is negative when
// the read ended without a line; otherwise it counts the words that are no numbers. TEXT, NUMS and
// VALUES are cleared first, so they are defined on the early returns too.
int RDNUMS(const int& IUNIT, int& NUMS, int& ISTAT, std::span<char> TEXT, float* VALUES_) {
  F1<float> values(VALUES_, kMaxNums);
  NUMS = 0;
  std::fill(TEXT.begin(), TEXT.end(), ' ');
  for (int i = 1; i <= kMaxNums; ++i) values(i) = 0.0f;
  char line_[256];
  const int len = RDLINE(IUNIT, ISTAT, std::span<char>(line_));
  if (ISTAT < 0) return 0;
  // The numbers are taken from the line buffer, not from TEXT, so a short TEXT loses none of them.
  const std::string_view line(line_, static_cast<size_t>(len));
  const int result = std::min(len, static_cast<int>(TEXT.size()));
  if (len == 0) return result;
  // From here ISTAT is the counter that takeWord raises, so the status of the read must be gone.
  ISTAT = 0;
  std::copy_n(line.begin(), result, TEXT.begin());
  constexpr int kMaxWords = 30;
  int words = 0;
  size_t pos = 0;
  // At most 30 words are looked at, numbers or not; what follows on the line is ignored without a
  // message.
  while (words < kMaxWords) {
    // Skipping the whole run of separators keeps "2,,3" from yielding an empty word.
    pos = line.find_first_not_of(" ,", pos);
    if (pos == std::string_view::npos) break;
    size_t end = line.find_first_of(" ,", pos);
    if (end == std::string_view::npos) end = line.size();
    ++words;
    if (!takeWord(line.substr(pos, end - pos), values, NUMS, ISTAT,
                  "*****TOO MANY NUMBERS, ONLY 20 ACCEPTED"))
      return result;
    pos = end;
  }
  // Without any number NUMS holds the line length, so "only letters here" gives 17 with ISTAT 3.
  // NUMS is thus a count only if at least one number was read.
  if (NUMS == 0) NUMS = len;
  return result;
}

// Splits TEXT with BRKWOR and converts the words. Unlike RDNUMS it does not clear VALUES: elements
// behind the returned count keep their old contents.
int STRNUM(std::string_view SEPS, std::string_view TEXT, int& NONNUM, float* VALUES_) {
  F1<float> values(VALUES_, kMaxNums);
  NONNUM = 0;
  // Blank separates in any case. The comma is added only for a blank SEPS, so with ";" the text
  // "1;2,3" has the words "1" and "2,3".
  std::string delims = " ";
  if (LENTRM(SEPS) == 0)
    delims += ',';
  else
    delims += SEPS;
  // BRKWOR looks at no more than 500 characters, which hold at most 250 separated words, so the
  // table cannot fill up. Code 999 has a 9 in each digit and keeps BRKWOR from writing messages.
  constexpr int kWidth = 80, kMaxWords = 500, kSilent = 999, kMode = 0;
  std::vector<char> table(static_cast<size_t>(kWidth) * kMaxWords);
  std::vector<int> lengths(kMaxWords);
  int istat = 0;
  const int nw =
      BRKWOR(TEXT, kMode, delims, table.data(), lengths.data(), kWidth, kMaxWords, kSilent, istat);
  F2<const char> words(table.data(), kWidth);
  F1<const int> wlen(lengths.data());
  int n = 0;
  for (int k = 1; k <= nw; ++k) {
    // BRKWOR reports lengths before cutting; the limit keeps the view within the word's own
    // column.
    const std::string_view word(&words(1, k), static_cast<size_t>(std::min(wlen(k), kWidth)));
    if (!takeWord(word, values, n, NONNUM, "ERROR-STRNUM-1, Too many numbers, only 20 accepted"))
      return kMaxNums;
  }
  return n;
}

// Splits TEXT into words, each in a column of IWIDTH characters padded with blanks, and returns
// their number. The hundreds digit of ICODE governs the limits on input length and word count, the
// tens digit the cutting of words: 9 silences the message, a negative digit leaves ISTAT alone.
int BRKWOR(std::string_view TEXT, const int& MODE, std::string_view DELIMS, char* WORDS_,
           int* LENGTHS_, const int& IWIDTH, const int& MAXWRD, const int& ICODE, int& ISTAT) {
  (void)MODE;  // mode 0 is the only one
  ISTAT = 0;
  if (TEXT.empty()) return 0;
  int ih = 0, it = 0, iu = 0;
  MSGDIG(ICODE, ih, it, iu);
  constexpr size_t kMaxText = 500;
  std::string_view text = TEXT;
  if (text.size() > kMaxText) {
    if (std::abs(ih) < 9) WRTMSG("WARNING-BRKWOR-4, Input string too long, truncating");
    if (ih >= 0) ISTAT = -14;
    text = text.substr(0, kMaxText);
  }
  const auto isDelim = [&](char c) { return DELIMS.find(c) != std::string_view::npos; };
  while (!text.empty() && isDelim(text.back())) text.remove_suffix(1);
  if (text.empty()) return 0;
  F2<char> words(WORDS_, IWIDTH);
  F1<int> lengths(LENGTHS_);
  int n = 0;
  bool cutReported = false;
  size_t pos = 0;
  while (pos < text.size()) {
    while (pos < text.size() && isDelim(text[pos])) ++pos;
    if (pos >= text.size()) break;
    size_t end = pos;
    while (end < text.size() && !isDelim(text[end])) ++end;
    // Tested before the word is stored, so WORDS_ and LENGTHS_ need room for MAXWRD words and no
    // more. The words found so far remain valid.
    if (n + 1 > MAXWRD) {
      if (std::abs(ih) < 9) WRTMSG("ERROR-BRKWOR-1, Too many words");
      if (ih >= 0) ISTAT = -1;
      return MAXWRD;
    }
    ++n;
    const int len = static_cast<int>(end - pos);
    // The full length, even if the word is cut below; callers must limit it to IWIDTH before using
    // it on the table.
    lengths(n) = len;
    // Reported once per call, however many words are cut. The status does not replace the -14 of a
    // shortened input.
    if (len > IWIDTH && !cutReported) {
      cutReported = true;
      if (std::abs(it) < 9) WRTMSG("WARNING-BRKWOR-1, Words truncated");
      if (it >= 0 && ISTAT == 0) ISTAT = -11;
    }
    F1<const char> src(text.data() + pos);
    for (int i = 1; i <= IWIDTH; ++i) words(i, n) = i <= len ? src(i) : ' ';
    pos = end;
  }
  return n;
}

// Finds the entry that WORD abbreviates. NMATCH gives the number of candidates and MATCHES_ their
// numbers, so it needs room for NENTRY of them. Only a true result makes ICHOIC a decision: after
// an ambiguous word it holds the lowest candidate, and without a match it is not changed.
bool LOOKUP(const char* TABLE_, const int& IWIDTH, const int& NENTRY, std::string_view WORD,
            const int& IGNORD, const int& LWORD, int* MATCHES_, int& NMATCH, int& ICHOIC) {
  (void)IGNORD;
  NMATCH = 0;
  if (NENTRY <= 0) return false;
  // The smallest of the three lengths keeps the comparison inside both the entry and the word. A
  // length of 0 matches each entry.
  const int l = std::min({std::abs(LWORD), IWIDTH, static_cast<int>(WORD.size())});
  F2<const char> table(TABLE_, IWIDTH);
  F1<int> matches(MATCHES_);
  // Runs from the last entry to the first, so MATCHES_ is in descending order and ICHOIC ends at
  // the lowest match.
  for (int k = NENTRY; k >= 1; --k) {
    if (std::string_view(&table(1, k), static_cast<size_t>(l)) == WORD.substr(0, l)) {
      matches(++NMATCH) = k;
      ICHOIC = k;
    }
  }
  if (NMATCH == 1) return true;
  if (NMATCH == 0) return false;
  if (l < IWIDTH) {
    // Several entries begin with the word: the one that equals it wins.
    for (int m = NMATCH; m >= 1; --m) {
      // A blank right behind the compared part means the entry is no longer than the word: "STOP"
      // picks "STOP " over "STOPX". MATCHES_ and NMATCH are then reduced to this one.
      if (table(l + 1, matches(m)) == ' ') {
        ICHOIC = matches(m);
        matches(1) = ICHOIC;
        NMATCH = 1;
        return true;
      }
    }
    return false;
  }
  // Reached only when the word fills the entry width, so the matching entries are identical and no
  // choice between them is possible.
  WRTMSG("LOOKUP: Dear programmer, you have duplicated keyword on the list");
  // Ten entry numbers to a message line; the count of the last line is cut to what is left.
  for (int m = 1; m <= NMATCH; m += 10) {
    std::string line;
    unitio::WRITE(line, "(10I5)", unitio::arr(&matches(m), std::min(10, NMATCH - m + 1)));
    WRTMSG(line);
  }
  return false;
}
