// Message text formatter: value specifications and the % directive language.
#include "shell/msgfmt.h"

#include <cctype>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "msgfmt_internal.h"
#include "shell/uniconv.h"
#include "shell/vekerror.h"
#include "shell/vekpaths.h"

namespace {

// The unit system of the message values.
std::string gUnitSystem = "SI";
// Conversion asked for by specification lines waits until a system has been selected; the v, V and
// U directives use gUnitSystem either way.
bool gUnitSelected = false;

// Widths and precisions beyond this are taken as this (keeps the arithmetic in range).
constexpr int kMaxDigitsValue = 4096;
// A specification line is read into a buffer of this size.
constexpr size_t kSpecLineBuffer = 1024;

// Position of the next character after `p` in the part, multibyte-aware, never beyond `n`.
size_t nextChar(const char* s, size_t p, size_t n) {
  // The result is always past p and, for p below n, at most n, so the scanning loops end even if
  // the multibyte step does not advance.
  const size_t q = static_cast<size_t>(vekMbNext(s + p) - s);
  return q > n ? n : (q <= p ? p + 1 : q);
}

// Position of the first `c` at or after `from` (before `n`), or `n`.
size_t findChar(const char* s, size_t from, size_t n, char c) {
  size_t p = from;
  while (p < n && s[p] != c) p = nextChar(s, p, n);
  return p < n ? p : n;
}

// Start of the exponent digits ("e+" / "E-" followed by digits), or npos.
size_t exponentDigits(const std::string& s) {
  // For "1.5e+05" the result is 5, the index of the first digit after the sign. Text such as "inf"
  // has no match.
  for (size_t i = 0; i + 2 < s.size(); ++i) {
    if ((s[i] == 'e' || s[i] == 'E') && (s[i + 1] == '+' || s[i + 1] == '-') &&
        std::isdigit(static_cast<unsigned char>(s[i + 2])))
      return i + 2;
  }
  return std::string::npos;
}

// Writes the exponent with at least three digits ("1.5e+05" -> "1.5e+005").
void widenExponent(std::string& s) {
  const size_t d = exponentDigits(s);
  if (d == std::string::npos) return;
  size_t end = d;
  while (end < s.size() && std::isdigit(static_cast<unsigned char>(s[end]))) ++end;
  if (end - d < 3) s.insert(d, 3 - (end - d), '0');
}

// The exponent rule: the first of three exponent digits goes when it is a zero.
void shortenExponent(std::string& s) {
  // "1.5e+005" becomes "1.5e+05", while "1.5e+105" stays. The text gets one character shorter,
  // which matters to callers that have already padded it.
  const size_t d = exponentDigits(s);
  if (d == std::string::npos) return;
  size_t end = d;
  while (end < s.size() && std::isdigit(static_cast<unsigned char>(s[end]))) ++end;
  if (end - d == 3 && s[d] == '0') s.erase(d, 1);
}

void padLeft(std::string& s, int width) {
  if (width > 0 && s.size() < static_cast<size_t>(width))
    s.insert(0, static_cast<size_t>(width) - s.size(), ' ');
}

// fmt must take an int and then a double. snprintf returns the full length even when the text is
// cut, so longer results, such as a fixed form of 1e100, are printed again into a buffer of that
// size plus the terminator.
std::string printed(const char* fmt, int a, double x) {
  char buf[64];
  int len = std::snprintf(buf, sizeof buf, fmt, a, x);
  if (len < 0) return std::string();
  if (static_cast<size_t>(len) < sizeof buf) return std::string(buf, static_cast<size_t>(len));
  std::string big(static_cast<size_t>(len) + 1, '\0');
  std::snprintf(big.data(), big.size(), fmt, a, x);
  big.resize(static_cast<size_t>(len));
  return big;
}

// General form with `digits` significant digits and a three-digit exponent.
std::string generalForm(double x, int digits, bool upper) {
  std::string s = printed(upper ? "%.*G" : "%.*g", digits, x);
  widenExponent(s);
  return s;
}

// Scientific notation with `decimals` decimals and a three-digit exponent.
std::string scientific(double x, int decimals, bool upper) {
  std::string s = printed(upper ? "%.*E" : "%.*e", decimals, x);
  widenExponent(s);
  return s;
}

std::string fixed(double x, int decimals) { return printed("%.*f", decimals, x); }

// The value truncated toward zero, held within the 64-bit range.
long long truncated(double x) {
  if (std::isnan(x)) return 0;
  // The limits lie just inside the 64-bit range, since converting a double outside it to an
  // integer is undefined.
  if (x >= 9.2e18) return LLONG_MAX;
  if (x <= -9.2e18) return LLONG_MIN;
  return static_cast<long long>(x);
}

bool isUpper(char c) { return c == 'G' || c == 'V' || c == 'E'; }
bool isUnitDirective(char c) { return c == 'v' || c == 'V'; }

// Reads a run of digits at `q`; returns the position after it.
size_t readDigits(const char* s, size_t q, size_t n, int& value) {
  value = 0;
  while (q < n && std::isdigit(static_cast<unsigned char>(s[q]))) {
    // Accumulation stops once the value reaches the limit, so it cannot overflow, but the
    // remaining digits are still consumed. "50000" stops at 5000 and is then held to 4096.
    if (value < kMaxDigitsValue) value = value * 10 + (s[q] - '0');
    ++q;
  }
  if (value > kMaxDigitsValue) value = kMaxDigitsValue;
  return q;
}

// Expansion of one part: the state of one msgFormatPart call.
struct Expander {
  const char* part;
  size_t n;
  const std::string* labels;
  const int* valueIndex;
  const int* modes;
  int& vc;
  int& sc;
  int valueCount;
  double* values;
  int stringCount;
  const char* const* strings;
  std::string buf;

  void copy(size_t from, size_t to) {
    if (to > n) to = n;
    if (from < to) buf.append(part + from, to - from);
  }

  bool entryLeft() const { return vc >= 0 && vc < valueCount; }

  // The table value of the current entry.
  double& valueRef() {
    // Call this only while entryLeft() holds. An index outside the table falls back to the first
    // value.
    int idx = valueIndex[vc];
    if (idx < 0 || idx >= valueCount) idx = 0;
    return values[idx];
  }

  const char* nextString() {
    if (sc < 0 || sc >= stringCount || !strings) return nullptr;
    return strings[sc];
  }

  // Value of the current entry and the label it shows; a v or V directive converts the value
  // into the message unit system with the quantity of the next string argument.
  double takeValue(char letter, std::string& label) {
    double& ref = valueRef();
    label = labels[vc];
    if (isUnitDirective(letter) && sc >= 0 && sc < stringCount && strings) {
      // The string argument is used up even when it is null, so the following string directives
      // keep their places.
      const char* quantity = strings[sc++];
      if (quantity) {
        // y starts as the present value, so a conversion that writes nothing leaves it unchanged.
        // The result goes back into the table, and later entries with the same index read the
        // converted value.
        double y = ref;
        unitsConvert(&y, gUnitSystem.c_str(), quantity, ref);
        ref = y;
        char* name = nullptr;
        if (unitsName(&name, gUnitSystem.c_str(), quantity) == UNITS_OK && name)
          label = name;
        else
          label = quantity;
        std::free(name);
      }
    }
    return ref;
  }

  // Modes of 2 and above hide the label. It reads the mode of the current entry, so it must run
  // before vc moves on.
  void labelRule(const std::string& label) {
    if (modes[vc] < 2 && !label.empty()) {
      buf += ' ';
      buf += label;
    }
  }

  // "%x" with x one of d g G v V.
  void plainValue(char letter) {
    // With the entries used up nothing is printed, unlike the width and precision forms, which
    // then show the directive as written.
    if (!entryLeft()) {
      ++vc;
      return;
    }
    std::string label;
    const double x = takeValue(letter, label);
    if (letter == 'd')
      buf += std::to_string(truncated(x));
    else
      buf += generalForm(x, 6, isUpper(letter));
    labelRule(label);
    ++vc;
  }

  void stringDirective(char letter) {
    const char* arg = nextString();
    // The counter moves even when no argument is left.
    ++sc;
    if (!arg) return;
    if (letter == 's') {
      buf += arg;
    } else if (letter == 'U') {
      char* name = nullptr;
      if (unitsName(&name, gUnitSystem.c_str(), arg) == UNITS_OK && name)
        buf += name;
      else
        buf += arg;
      std::free(name);
    } else {  // 'T': seconds since 1970 as local time, else the text itself
      bool number = true;
      unsigned long long secs = 0;
      for (const char* p = arg; *p; ++p) {
        if (!std::isdigit(static_cast<unsigned char>(*p))) {
          number = false;
          break;
        }
        secs = secs * 10 + static_cast<unsigned>(*p - '0');
        // Testing after each digit keeps secs small enough that the next multiplication fits in 64
        // bits. A number above 4294967295 is shown as plain text.
        if (secs > 0xFFFFFFFFull) {
          number = false;
          break;
        }
      }
      char text[64];
      const time_t t = static_cast<time_t>(secs);
      if (number && ctime_r(&t, text)) {
        size_t len = std::strlen(text);
        // ctime_r ends its text with a line feed, which would break the message line here.
        if (len > 0 && text[len - 1] == '\n') text[len - 1] = '\0';
        buf += text;
      } else {
        buf += arg;
      }
    }
  }

  // "%.p" followed by `letter` at position q; returns the position after the directive.
  size_t precisionOnly(size_t p, size_t q, int prec) {
    const char letter = part[q];
    const bool general = letter == 'g' || letter == 'G' || isUnitDirective(letter);
    if (letter != 'f' && letter != 'F' && !general) {
      copy(p, q + 1);
      ++vc;
      return q + 1;
    }
    if (!entryLeft()) {
      copy(p, p + 4);
      ++vc;
      return p + 4 < n ? p + 4 : n;
    }
    std::string label;
    const double x = takeValue(letter, label);
    if (!general) {
      // Here f and F use the general form too, so the precision counts significant digits: "%.3f"
      // of 12.3456 shows 12.3.
      buf += generalForm(x, prec, false);
      if (modes[vc] < 2) {
        buf += ' ';
        buf += label;
      }
    } else {
      std::string s = generalForm(x, prec, isUpper(letter));
      // "%.3g" of 12345678 first gives "1.23e+007" and is shown as "1.23e+07" with a blank before
      // it.
      if (exponentDigits(s) != std::string::npos) {
        shortenExponent(s);
        buf += ' ';
      }
      buf += s;
      labelRule(label);
    }
    ++vc;
    return q + 1;
  }

  // "%w" followed by `letter` at position q (no precision).
  size_t widthOnly(size_t p, size_t q, int width) {
    const char letter = part[q];
    const bool general = letter == 'g' || letter == 'G' || isUnitDirective(letter);
    if (letter != 'u' && letter != 'd' && !general) {
      copy(p, q + 1);
      ++vc;
      return q + 1;
    }
    if (!entryLeft()) {
      // Copies just the sign and the first digit; the scan goes on behind them and the rest
      // follows as ordinary text, so "%12d" appears as written.
      copy(p, p + 2);
      ++vc;
      return p + 2;
    }
    if (letter == 'u') {
      // The u directive shows the label of the entry in place of its value, for instance as a
      // column heading over values of the same width.
      centredLabel(labels[vc], width);
    } else {
      std::string label;
      const double x = takeValue(letter, label);
      std::string s =
          letter == 'd' ? std::to_string(truncated(x)) : generalForm(x, 6, isUpper(letter));
      padLeft(s, width);
      buf += s;
      labelRule(label);
    }
    ++vc;
    return q + 1;
  }

  void centredLabel(const std::string& label, int width) {
    const int len = static_cast<int>(label.size());
    if (len == 0) return;
    // A label that does not fit with its brackets is cut to width - 1 bytes: "pressure" at width 6
    // becomes "(press)".
    if (len + 2 > width) {
      buf += '(';
      buf.append(label, 0, static_cast<size_t>(width > 1 ? width - 1 : 0));
      buf += ')';
      return;
    }
    // "mm" at width 8 gets two blanks on either side of "(mm)". An odd remainder puts the extra
    // blank on the right.
    const int left = (width - len - 2) / 2;
    buf.append(static_cast<size_t>(left), ' ');
    buf += '(';
    buf += label;
    buf += ')';
    buf.append(static_cast<size_t>(width - left - len - 2), ' ');
  }

  // "%w.p" followed by `letter` at position q.
  size_t widthPrecision(size_t p, size_t q, int width, int prec) {
    const char letter = part[q];
    const bool general = letter == 'g' || letter == 'G' || isUnitDirective(letter);
    const bool fixedForm = letter == 'f' || letter == 'F';
    const bool sciForm = letter == 'e' || letter == 'E';
    if (!general && !fixedForm && !sciForm) {
      copy(p, q + 1);
      ++vc;
      return q + 1;
    }
    if (!entryLeft()) {
      copy(p, p + 2);
      ++vc;
      return p + 2;
    }
    // The width must leave room beyond the precision, with three more places for an exponent. A
    // form that fails the test is copied as written and still uses up its entry.
    const bool valid = fixedForm ? (width > prec || width == 0)
                       : sciForm ? width > prec + 3
                                 : width > prec;
    if (!valid) {
      copy(p, q + 1);
      ++vc;
      return q + 1;
    }
    // Must be read before takeValue, which may overwrite the table value: the choice between fixed
    // and scientific form rests on the unconverted value.
    const double magnitude = std::fabs(valueRef());
    std::string label;
    const double x = takeValue(letter, label);
    // A width of 0, as in "%0.3f", shows the label alone, without a blank before it and without
    // the value.
    if (fixedForm && width == 0) {
      if (modes[vc] < 2) buf += label;
      ++vc;
      return q + 1;
    }
    std::string s;
    if (fixedForm) {
      s = fixed(x, prec);
      padLeft(s, width);
    } else if (sciForm) {
      s = scientific(x, prec, isUpper(letter));
      padLeft(s, width);
      // Shortening comes after padding, so a result with a two-digit exponent ends up one
      // character narrower than the width.
      shortenExponent(s);
    } else {
      // For "%10.3g" values below 0.001 or above 10000 go to scientific form and zero stays fixed.
      // So 1234.5 gives "1234.500" after two blanks, and 12345.678 gives "1.235e+04" after one.
      const bool sci = magnitude != 0.0 && (magnitude < std::pow(10.0, -prec) ||
                                            magnitude > std::pow(10.0, width - prec - 3));
      if (sci) {
        s = scientific(x, prec, isUpper(letter));
        padLeft(s, width);
        shortenExponent(s);
        // The blank stands where a minus sign would be and makes up for the dropped exponent
        // digit.
        if (x >= 0) s.insert(0, 1, ' ');
      } else {
        s = fixed(x, prec);
        padLeft(s, width);
      }
    }
    buf += s;
    labelRule(label);
    ++vc;
    return q + 1;
  }

  // Expands the directive whose '%' is at p; returns the position after it.
  size_t directive(size_t p) {
    if (p + 1 >= n) {
      copy(p, n);
      return n;
    }
    const char c = part[p + 1];
    switch (c) {
      case '%':
        buf += '%';
        return p + 2;
      case 't':
        buf += msgTimeStamp();
        return p + 2;
      case 'T':
      case 's':
      case 'U':
        stringDirective(c);
        return p + 2;
      case 'd':
      case 'g':
      case 'G':
      case 'v':
      case 'V':
        plainValue(c);
        return p + 2;
      default:
        break;
    }
    if (c == '.') {
      const size_t q = p + 2;
      if (q >= n || !std::isdigit(static_cast<unsigned char>(part[q]))) {
        copy(p, p + 3);
        return p + 3 < n ? p + 3 : n;
      }
      int prec = 0;
      const size_t r = readDigits(part, q, n, prec);
      if (r >= n) {
        copy(p, n);
        return n;
      }
      return precisionOnly(p, r, prec);
    }
    if (std::isdigit(static_cast<unsigned char>(c))) {
      int width = 0;
      size_t q = readDigits(part, p + 1, n, width);
      if (q >= n) {
        copy(p, n);
        return n;
      }
      if (part[q] != '.') return widthOnly(p, q, width);
      // A missing precision counts as 0, as in printf.
      int prec = 0;
      q = readDigits(part, q + 1, n, prec);
      if (q >= n) {
        copy(p, n);
        return n;
      }
      return widthPrecision(p, q, width, prec);
    }
    // An unknown directive is copied with up to two characters after its letter, and a percent
    // sign among them is not expanded.
    copy(p, p + 4);
    return p + 4 < n ? p + 4 : n;
  }
};

}  // namespace

// A null name leaves the system name empty, and specification lines then convert nothing.
void msgSetUnitSystem(const char* name) {
  gUnitSystem = name ? name : "";
  gUnitSelected = true;
}

void msgResetUnitSystem() {
  gUnitSystem = "SI";
  gUnitSelected = false;
}

const char* msgUnitSystemName() { return gUnitSystem.c_str(); }

// Returns a static buffer that the next call overwrites. The text ends with a line feed.
const char* msgTimeStamp() {
  static char stamp[64];
  char now[32];
  runTimeStamp(now);
  std::snprintf(stamp, sizeof stamp, "Time: %s\n", now);
  return stamp;
}

// String and time directives count as well as value directives. msgFormat uses the total just to
// see whether the specification lines need parsing at all.
int msgCountDirectives(const char* text) {
  if (!text) return 0;
  int count = 0;
  for (const char* p = text; *p; ++p) {
    if (*p == '%' && p[1] != '%') ++count;
  }
  return count;
}

namespace {

// One parsed specification line; false when it lacks a comma or an integer.
bool parseSpecLine(const std::string& line, std::string& label, int& mode, int& number,
                   int& stride) {
  const char* s = line.c_str();
  const size_t n = line.size();
  const size_t c1 = findChar(s, 0, n, ',');
  if (c1 >= n) return false;
  // The label is the first word before the comma: "  mm , 1, 3, 2" gives label "mm", mode 1,
  // number 3 and stride 2. The stride may be missing and is then 0.
  size_t b = 0;
  while (b < c1 && std::isspace(static_cast<unsigned char>(s[b]))) ++b;
  size_t e = b;
  while (e < c1 && !std::isspace(static_cast<unsigned char>(s[e]))) ++e;
  label.assign(s + b, e - b);

  auto integerAfter = [&](size_t comma, int& out) {
    char* end = nullptr;
    const long v = std::strtol(s + comma + 1, &end, 10);
    if (end == s + comma + 1) return false;
    out = v > INT_MAX ? INT_MAX : v < INT_MIN ? INT_MIN : static_cast<int>(v);
    return true;
  };
  if (!integerAfter(c1, mode)) return false;
  const size_t c2 = findChar(s, c1 + 1, n, ',');
  if (c2 >= n || !integerAfter(c2, number)) return false;
  const size_t c3 = findChar(s, c2 + 1, n, ',');
  stride = 0;
  if (c3 < n && !integerAfter(c3, stride)) stride = 0;
  return true;
}

bool blankLine(const std::string& line) {
  for (char c : line)
    if (c != ' ' && c != '\t' && c != '\r' && c != '\n') return false;
  return true;
}

// The value of a specification, converted to the message unit system when it asks for it.
double specValue(const float* msgValues, int index, bool convert, const std::string& quantity) {
  double x = static_cast<double>(msgValues[index]);
  if (convert) {
    double y = x;
    unitsConvert(&y, gUnitSystem.c_str(), quantity.c_str(), x);
    x = y;
  }
  return x;
}

}  // namespace

// Fills the tables that msgFormatPart reads, each of which must hold valueCount elements. The
// position of a line among the non-blank ones selects the entry, that is, which value directive it
// serves, while its number selects the message value, counted from 1. So a first line with number
// 5 makes the first value directive show the fifth value.
void msgParseValueSpecs(const char* specPart, int valueCount, int repeats, std::string* labels,
                        int* valueIndex, double* values, int* modes, const float* msgValues) {
  if (valueCount <= 0 || !specPart || !labels || !valueIndex || !values || !modes || !msgValues)
    return;
  const size_t total = std::strlen(specPart);
  int valid = 0;
  size_t pos = 0;
  while (pos < total) {
    const char* nl = std::strchr(specPart + pos, '\n');
    const size_t end = nl ? static_cast<size_t>(nl - specPart) + 1 : total;
    if (end - pos > kSpecLineBuffer - 1) break;  // longer than the line buffer: reading ends
    std::string line(specPart + pos, end - pos);
    pos = end;
    if (blankLine(line)) continue;

    std::string label;
    int mode = 0, number = 0, stride = 0;
    const bool parsed = parseSpecLine(line, label, mode, number, stride);
    // The first bad line ends the parsing: entries set before it stay, and the later ones keep the
    // caller's defaults.
    if (!parsed || number < 1 || number > valueCount) {
      std::fprintf(stderr, "WARNING: Error in the following message: \n%s\n", specPart);
      std::fflush(stderr);
      return;
    }
    const int i = valid++;
    // Lines beyond the number of values are still checked for form but set nothing.
    if (i >= valueCount) continue;

    // Keeps the quantity as written in the line, because label may be replaced by a unit name
    // below while the repeats still need the quantity for converting.
    const std::string quantity = label;
    const bool convert =
        gUnitSelected && !label.empty() && mode != 0 && !gUnitSystem.empty();
    // Reads the original message value each time, so two lines naming the same value do not
    // convert it twice; the later line decides.
    values[number - 1] = specValue(msgValues, number - 1, convert, quantity);
    if (convert) {
      char* name = nullptr;
      if (unitsName(&name, gUnitSystem.c_str(), quantity.c_str()) == UNITS_OK && name)
        label = name;
      std::free(name);
    }
    labels[i] = label;
    valueIndex[i] = number - 1;
    modes[i] = mode;
    // Repeats the line for later groups, moving entry and value by the stride. With number 3 and
    // stride 3 on the third line, two repeats set entries and values 2 and 5, counted from 0. The
    // 64-bit arithmetic keeps k * stride from overflowing before the range check.
    for (long long k = 0; k < repeats; ++k) {
      const long long e = i + k * stride;
      const long long v = number - 1 + k * stride;
      if (e < 0 || v < 0 || e >= valueCount || v >= valueCount) continue;
      labels[e] = label;
      valueIndex[e] = static_cast<int>(v);
      values[v] = specValue(msgValues, static_cast<int>(v), convert, quantity);
      modes[e] = mode;
    }
  }
}

void msgFormatPart(const char* part, const std::string* labels, const int* valueIndex,
                   const int* modes, int& valueCounter, int& stringCounter, int valueCount,
                   double* values, int stringCount, const char* const* strings, std::string& out) {
  if (!part) return;
  // Without complete tables no entry counts as available, so the value directives never touch the
  // null pointers.
  if (valueCount > 0 && (!labels || !valueIndex || !modes || !values)) valueCount = 0;
  Expander x{part,        std::strlen(part), labels, valueIndex, modes, valueCounter,
             stringCounter, valueCount,      values, stringCount, strings, {}};
  size_t u = 0;
  while (u < x.n) {
    const size_t p = findChar(part, u, x.n, '%');
    x.copy(u, p);
    if (p >= x.n) break;
    u = x.directive(p);
  }

  // Lines that begin with three blanks lose their first four characters.
  size_t start = 0;
  for (;;) {
    // Runs on the expanded text, so blanks that a directive put at the start of a line count too.
    // Text after the last line feed is not passed on; non-empty catalogue parts end with one.
    const size_t nl = x.buf.find('\n', start);
    if (nl == std::string::npos) break;
    const size_t len = nl + 1 - start;
    if (len >= 4 && x.buf.compare(start, 3, "   ") == 0)
      out.append(x.buf, start + 4, len - 4);
    else
      out.append(x.buf, start, len);
    start = nl + 1;
  }
}
