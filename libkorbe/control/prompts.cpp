// The support library's line reader, prompts and menus, and the searches of a text unit.
#include "control/prompts.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <type_traits>

#include "control/blocks.h"
#include "control/msgstop.h"
#include "control/textnum.h"
#include "unitio/fio.h"
#include "unitio/fview.h"

namespace {

constexpr int kLineMax = 70;  // prompt line before its closing ": "

// The prompt without its trailing blanks (its first PRMLEN - 1 characters), or `fallback`.
std::string promptText(std::string_view prompt, std::string_view fallback) {
  // A blank prompt is replaced by the fallback. PRMLEN is at least 2, so the length taken here is
  // at least 1 and cannot wrap around in the cast.
  const std::string_view p = LENTRM(prompt) == 0 ? fallback : prompt;
  return std::string(p.substr(0, static_cast<size_t>(PRMLEN(p) - 1)));
}

// The two default forms: "<default=D> " and "<D> " (both empty without a default).
struct DefaultForms {
  std::string lng, shrt;
  explicit DefaultForms(std::string_view d) {
    if (d.empty()) return;
    // Appended piece by piece: g++ 12 warns falsely (-Wrestrict) on "text" + std::string.
    lng.append("<default=").append(d).append("> ");
    shrt.append("<").append(d).append("> ");
  }
};

void invalidEntry() {
  WRTMSG("Invalid entry.");
}

std::string fieldText(float v) {
  char buf[16];
  int n = 0;
  REATXT(v, buf, n);
  // At most ten characters of a number go into the prompt, even if REATXT reports a longer text.
  return std::string(buf, static_cast<size_t>(std::min(n, 10)));
}
std::string fieldText(int v) {
  char buf[16];
  int n = 0;
  INTTXT(v, buf, n);
  return std::string(buf, static_cast<size_t>(std::min(n, 10)));
}

// The value prompts: T is float (RDREAL) or int (RDINTG).
template <class T>
T readValue(const int& iunit, std::string_view prmpt, const T& low, const T& upp, const T& def,
            const int& mode, const int& icode, int& istat) {
  constexpr bool kReal = std::is_same_v<T, float>;
  const T undef = kReal ? T(kUndefReal) : T(kUndefInt);
  // Reals are compared through RELCMP, as in the range check below, and integers exactly.
  const auto same = [](T a, T b) {
    if constexpr (kReal)
      return RELCMP(a, "EQ", b);
    else
      return a == b;
  };
  // -9 means that no cause has been recorded yet. At the end it turns into -2 (out of range or end
  // of input), while -3 (empty answer without a default) and -1 (not exactly one number) are kept,
  // even when an earlier try of a repeated prompt set them.
  istat = -9;
  const MsgDigits d(icode);
  int bit = 0;
  BITVAL(mode, 1, bit);
  const bool repeat = bit != 0;
  // This switch only hides the range in the prompt; the limits are still checked on the answer.
  BITVAL(mode, 2, bit);
  const bool noRange = bit != 0;
  BITVAL(mode, 3, bit);
  const bool lowExcl = bit != 0;
  BITVAL(mode, 4, bit);
  const bool uppExcl = bit != 0;
  // The undefined value passed as a limit or default means that there is none, so it cannot serve
  // as a real limit.
  const bool hasLow = !same(low, undef), hasUpp = !same(upp, undef), hasDef = !same(def, undef);
  T value = hasDef ? def : undef;

  const DefaultForms forms(hasDef ? fieldText(def) : std::string());
  std::string range = " ";
  if ((hasLow || hasUpp) && !noRange) {
    const bool lowClosed = hasLow && !lowExcl, uppClosed = hasUpp && !uppExcl;
    // A square bracket stands for a limit that is itself allowed. Integer limits 1 and 10 with the
    // lower one excluded give " (1:10] "; limit 1 without an upper one gives " [1: ) ".
    range = std::string(" ") + (lowClosed ? "[" : "(") + (hasLow ? fieldText(low) : " ") + ":" +
            (hasUpp ? fieldText(upp) : " ") + (uppClosed ? "] " : ") ");
  }
  std::string prompt = promptText(prmpt, "Enter ");
  const int p = static_cast<int>(prompt.size()) + 1;
  std::string line;
  // Tries the fullest line first, then the short default, then drops the range. With range "
  // [1:10] " and default 5, a prompt of 50 characters keeps everything (70 in all), one of 55 gets
  // "<5> " (67), and one of 60 also loses the range (65).
  if (p + static_cast<int>(forms.shrt.size()) <= kLineMax + 1) {
    line = prompt + range + forms.lng;
    if (static_cast<int>(line.size()) > kLineMax) line = prompt + range + forms.shrt;
    if (static_cast<int>(line.size()) > kLineMax) line = prompt + " " + forms.shrt;
  } else {
    // Prompt and short default already exceed the limit here, so room is smaller than the prompt
    // and resize can only shorten it, never pad it. The range and the long default are kept whole.
    const int room = kLineMax - 1 - static_cast<int>(range.size() + forms.lng.size());
    prompt.resize(static_cast<size_t>(std::max(room, 0)));
    line = prompt + range + forms.lng;
  }
  line += ": ";

  while (true) {
    PROMPT(line);
    int nums = 0, rstat = 0;
    char text[256];
    float values[kMaxNums];
    const int len = RDNUMS(iunit, nums, rstat, text, values);
    const bool endOfInput = rstat < 0;
    bool taken = false;
    // End of input takes no value, not even the default, and ends the loop below even when
    // repeating is on.
    if (endOfInput) {
    } else if (len == 0) {
      // The default goes through the same range check as a typed number, so a default outside the
      // limits is refused.
      if (hasDef) {
        value = def;
        taken = true;
      } else {
        istat = -3;
      }
    } else if (nums == 1 && rstat == 0) {
      // Integers are read as reals and rounded, halves away from zero: 2.5 becomes 3 and -2.5
      // becomes -3. The clamp comes before the cast because converting a double outside the int
      // range is undefined.
      if constexpr (kReal)
        value = values[0];
      else
        value = static_cast<int>(
            std::clamp(std::round(static_cast<double>(values[0])), -2147483647.0, 2147483647.0));
      taken = true;
    } else {
      istat = -1;
    }
    if (taken) {
      bool inside = true;
      if constexpr (kReal) {
        if (hasLow) inside = inside && RELCMP(value, lowExcl ? "GT" : "GE", low);
        if (hasUpp) inside = inside && RELCMP(value, uppExcl ? "LT" : "LE", upp);
      } else {
        if (hasLow) inside = inside && (lowExcl ? value > low : value >= low);
        if (hasUpp) inside = inside && (uppExcl ? value < upp : value <= upp);
      }
      if (inside) {
        istat = 0;
        return value;
      }
    }
    if (d.t < 9) invalidEntry();
    if (!repeat || endOfInput) break;
  }
  if (istat == -9) istat = -2;
  // On failure the result is the default, the undefined value or the last number refused as out of
  // range, so a caller must look at istat before using it.
  return value;
}

}  // namespace

void GETLIN(const int& IUNIT, std::span<char> LINE, int& ISTAT) {
  EngineState& E = engineState();
  ISTAT = unitio::READ(IUNIT, "(A)", unitio::ftext(LINE.data(), static_cast<int64_t>(LINE.size())));
  // Only a successful read from the keyboard unit is echoed, and only while the IVERIF flag is
  // set.
  if (ISTAT == 0 && isTrue(E.LIBSTA.IVERIF) && IUNIT == E.STDUNI.KEYUNI)
    WRTMSG(std::string_view(LINE.data(), LINE.size()));
}

int RDLINE(const int& IUNIT, int& ISTAT, std::span<char> LINE) {
  int ios = 0;
  GETLIN(IUNIT, LINE, ios);
  if (ios != 0) {
    // Both failure codes are negative and an empty line gives 0, so callers can tell them apart by
    // the sign of ISTAT.
    ISTAT = ios == unitio::IOS_END ? -1 : -2;
    return 0;
  }
  // Control characters such as tabs or a trailing carriage return become blanks before the length
  // is taken, so they do not count at the end of a line.
  for (char& c : LINE)
    if (static_cast<unsigned char>(c) < 32) c = ' ';
  const std::string_view line(LINE.data(), LINE.size());
  const int len = LENTRM(line);
  // Only the first four characters are compared, in all capitals or all small letters: "STOP NOW"
  // counts, "Stop" is an ordinary answer. This holds for each caller of RDLINE, prompts included.
  if (len >= 4 && (line.substr(0, 4) == "STOP" || line.substr(0, 4) == "stop")) STPRUN("READ");
  // Needs a buffer longer than 80 characters; the one of RDMENU, with exactly 80, cannot lead
  // here.
  if (len > 80 && IUNIT == engineState().STDUNI.KEYUNI)
    WRTMSG(" *****TOO MANY CHARACTERS, POSSIBLE ERRORS MAY OCCUR RE-ENTER");
  ISTAT = len;
  return len;
}

int PRMLEN(std::string_view TEXT) {
  // The lower bound of 2 leaves at least one character once promptText has subtracted 1: "Enter "
  // gives 6, a blank text gives 2.
  return std::max(LENTRM(TEXT) + 1, 2);
}

void PROMPT(std::string_view TEXT) {
  unitio::WRITENA(engineState().STDUNI.SCRUNI, "(A)", TEXT.empty() ? " " : TEXT);
}

int RDMENU(const int& IUNIT, std::string_view PRMPT, std::string_view MENU, std::string_view DEFLT,
           const int& MODE, const int& ICODE, int& ISTAT) {
  // In windowed mode the whole dialogue is handed over; IUNIT, MODE and ICODE have no effect
  // there.
  if (displayMode() == kDisplayWindowed) return win_rdmenu(PRMPT, MENU, DEFLT, ISTAT);
  ISTAT = -9;
  const MsgDigits d(ICODE);
  // Returns 0 as the choice. With a negative d.h, ISTAT keeps the -9 set above instead of becoming
  // -1.
  const auto menuError = [&]() {
    if (std::abs(d.h) < 9) WRTMSG("ERROR-RDMENU-1, invalid menu, contact Zikwaren");
    if (d.h >= 0) ISTAT = -1;
    return 0;
  };
  const std::string_view menu = trimmedText(MENU).substr(0, 500);
  if (menu.empty()) return menuError();
  // The capitalised copy is for matching only; the prompt shows the menu as the caller wrote it.
  std::string umenu(menu);
  UPCASE(umenu.data(), static_cast<int>(umenu.size()));

  const std::string_view deflt = trimmedText(DEFLT);
  const DefaultForms forms(deflt);
  const std::string prompt = promptText(PRMPT, "Select ");
  std::string line;
  if (MODE < 2) {
    line = prompt + " (" + std::string(menu) + ") " + forms.lng;
    if (static_cast<int>(line.size()) > kLineMax)
      line = prompt + " (" + std::string(menu) + ") " + forms.shrt;
  }
  // Reached when MODE leaves the menu out or when the line is too long even with the short
  // default. The menu words are then not shown, and the prompt is cut so that it fits with a blank
  // and the default.
  if (MODE >= 2 || static_cast<int>(line.size()) > kLineMax) {
    const std::string& form = MODE >= 2 ? forms.lng : forms.shrt;
    const int room = kLineMax - 1 - static_cast<int>(form.size());
    line = prompt.substr(0, static_cast<size_t>(std::max(room, 0))) + " " + form;
  }
  line += ": ";

  constexpr int kWidth = 15, kMaxWords = 70;
  // The words sit in slots of fixed width, so BRKWOR and LOOKUP must be given the same kWidth.
  char words[kWidth * kMaxWords];
  int lengths[kMaxWords], matches[kMaxWords];
  int bstat = 0;
  const int nw = BRKWOR(umenu, 0, " ,", words, lengths, kWidth, kMaxWords, ICODE, bstat);
  if (bstat != 0 || nw == 0) return menuError();

  int bit = 0;
  BITVAL(MODE, 1, bit);
  const bool repeat = bit != 0;
  while (true) {
    PROMPT(line);
    char buf[80];
    int rstat = 0;
    const int len = RDLINE(IUNIT, rstat, buf);
    const bool endOfInput = rstat < 0;
    if (!endOfInput) {
      std::string answer(trimmedText(std::string_view(buf, static_cast<size_t>(len))));
      // An empty answer becomes the default and is then looked up like a typed word, so a default
      // that matches no menu word is refused.
      if (answer.empty()) answer = deflt;
      if (answer.empty()) {
        ISTAT = -3;
      } else {
        UPCASE(answer.data(), static_cast<int>(answer.size()));
        int nmatch = 0, choice = 0;
        const int lword = static_cast<int>(answer.size()), ignored = 0;
        // The choice counts the menu words from 1, which leaves the 0 returned at the end free to
        // mean that nothing was chosen. An answer without a match leaves ISTAT alone, so it ends
        // as -2 unless an earlier try set -3.
        if (LOOKUP(words, kWidth, nw, answer, ignored, lword, matches, nmatch, choice)) {
          ISTAT = 0;
          return choice;
        }
      }
    }
    if (std::abs(d.t) < 9) invalidEntry();
    if (!repeat || endOfInput) break;
  }
  if (ISTAT == -9) ISTAT = -2;
  return 0;
}

bool YESNO(const int& IUNIT, std::string_view QUEST, std::string_view DEFLT, const int& MODE,
           const int& ICODE, int& ISTAT) {
  if (displayMode() == kDisplayWindowed) return win_rdques(QUEST, DEFLT, ISTAT);
  ISTAT = 0;
  const MsgDigits d(ICODE);
  std::string first(trimmedText(DEFLT).substr(0, 3));
  UPCASE(first.data(), static_cast<int>(first.size()));
  // Only the first letter decides, so "y" and "yes" both give "Yes"; any other first letter leaves
  // the question without a default.
  const std::string_view deflt = first.empty()     ? ""
                                 : first[0] == 'Y' ? "Yes"
                                 : first[0] == 'N' ? "No"
                                                   : "";
  constexpr int kNoInvalidLine = 99;
  while (true) {
    // The quiet code keeps RDMENU from writing its own invalid-entry line, since this loop writes
    // it according to the caller's ICODE.
    const int k = RDMENU(IUNIT, QUEST, "Yes No", deflt, MODE, kNoInvalidLine, ISTAT);
    // "Yes" is the first menu word, so choice 1 is true. A false result means "No" only if ISTAT
    // is 0.
    if (ISTAT == 0) return k == 1;
    if (std::abs(d.t) < 9) invalidEntry();
    // RDMENU repeats by itself in the odd modes and returns from them only at end of input.
    if (MODE != 1 || ISTAT == -2) return false;
  }
}

float RDREAL(const int& IUNIT, std::string_view PRMPT, const float& RLOW, const float& RUPP,
             const float& RDEF, const int& MODE, const int& ICODE, int& ISTAT) {
  return readValue<float>(IUNIT, PRMPT, RLOW, RUPP, RDEF, MODE, ICODE, ISTAT);
}

int RDINTG(const int& IUNIT, std::string_view PRMPT, const int& ILOW, const int& IUPP,
           const int& IDEF, const int& MODE, const int& ICODE, int& ISTAT) {
  return readValue<int>(IUNIT, PRMPT, ILOW, IUPP, IDEF, MODE, ICODE, ISTAT);
}

int RDINT2(const int& IUNIT, std::string_view PRMPT, const int& LENP, const int& ILOW,
           const int& IUPP, const int& IDEF, const int& MODE, const int& ICODE, int& ISTAT) {
  static constexpr int kPromptMax = 255;
  // LENP is held to 0..255 and to the real length of the prompt. With 0 the prompt is empty and
  // "Enter" is shown instead.
  const size_t len = static_cast<size_t>(std::clamp(LENP, 0, kPromptMax));
  return RDINTG(IUNIT, PRMPT.substr(0, std::min(len, PRMPT.size())), ILOW, IUPP, IDEF, MODE,
                ICODE, ISTAT);
}

int RDTEXT(const int& IUNIT, std::string_view PRMPT, const int& MAXLEN, const int& MODE,
           const int& ICODE, int& ISTAT, std::span<char> ANSWER) {
  ISTAT = -9;
  const MsgDigits d(ICODE);
  const std::string prompt = promptText(PRMPT, "Enter ").substr(0, kLineMax) + ": ";
  while (true) {
    PROMPT(prompt);
    int rstat = 0;
    const int len = RDLINE(IUNIT, rstat, ANSWER);
    // An empty line is a valid answer of length 0. The length cannot exceed the size of ANSWER, so
    // a text that is too long is noticed only if ANSWER has more than MAXLEN characters.
    if (rstat >= 0 && len <= MAXLEN) {
      ISTAT = 0;
      return len;
    }
    if (d.t < 9) invalidEntry();
    // MODE is compared as a whole here, not bit by bit: only 1 repeats. A refused text stays in
    // ANSWER with its length returned, which may be above MAXLEN.
    if (MODE != 1 || rstat < 0) {
      ISTAT = -2;
      return len;
    }
  }
}

float FNDPAT(const int& IUNIT, std::string_view PATTERN, std::string_view OPTION, const int& WHICH,
             float* VALUES_, std::span<char> LINE, const int& ICODE, int& ISTAT) {
  ISTAT = 0;
  const MsgDigits d(ICODE);
  const std::string_view given = PATTERN.substr(0, 160);
  std::string pattern(given.substr(0, static_cast<size_t>(LENTRM(given))));
  // Without "CD" in OPTION, pattern and line are both compared in capitals; the folding is done on
  // a copy, so LINE comes back in its own case.
  const bool exact = OPTION.find("CD") != std::string_view::npos;
  if (!exact) UPCASE(pattern.data(), static_cast<int>(pattern.size()));
  F1<float> values(VALUES_, kMaxNums);
  const std::string_view line(LINE.data(), LINE.size());
  // WHICH from 1 to 20 asks for that number of the matching line, 0 only for the match, -1 for the
  // first nonzero number and -2 for the last number. Any other value gives -10 without reading a
  // line.
  if (WHICH >= -2 && WHICH <= 20) {
    std::string compared;
    while (true) {
      // Reads the unit directly, not through RDLINE, so lines of the searched text are not echoed
      // and a "STOP" in them has no effect.
      const int ios =
          unitio::READ(IUNIT, "(A)", unitio::ftext(LINE.data(), static_cast<int64_t>(LINE.size())));
      if (ios != 0) {
        ISTAT = ios;
        break;
      }
      compared.assign(line);
      if (!exact) UPCASE(compared.data(), static_cast<int>(compared.size()));
      if (compared.find(pattern) == std::string::npos) continue;
      for (char& c : LINE)
        if (static_cast<unsigned char>(c) < 32) c = ' ';
      if (LENTRM(line) == 0) continue;
      // Clearing the array first makes a WHICH beyond the numbers found return 0 and not a value
      // from an earlier line. VALUES_ must have room for kMaxNums reals.
      for (int i = 1; i <= kMaxNums; ++i) values(i) = 0.0f;
      int nonnum = 0;
      const int n = STRNUM(",", line, nonnum, VALUES_);
      if (WHICH >= 1) return values(WHICH);
      if (WHICH == 0) return 0.0f;
      if (WHICH == -1) {
        for (int i = 1; i <= n; ++i)
          if (RELCMP(values(i), "NE", 0.0f)) return values(i);
        // With WHICH -1 the first matching line decides: if it has no nonzero number, the search
        // ends with -300.
        ISTAT = -300;
        break;
      }
      // With WHICH -2 a matching line without numbers does not end the search; the loop goes on to
      // the next match.
      if (n > 0) return values(n);
    }
  } else {
    ISTAT = -10;
  }
  if (std::abs(d.h) <= 5) {
    std::string msg;
    unitio::WRITE(msg, "(' Error code: ',I8,' searching for pattern:')", ISTAT);
    WRTMSG(msg);
    WRTMSG(given.substr(0, static_cast<size_t>(LENTRM(given))));
  }
  // A negative d.h clears ISTAT after a failure, so the caller gets 0.0 with status 0, the same as
  // for a number found to be zero.
  if (d.h < 0) ISTAT = 0;
  return 0.0f;
}

int RDNXTN(const int& IUNIT, std::string_view IGNORD, const int& MINNUM, const int& MAXNON,
           int& NUMS, float* VALUES, const int& ICODE, int& ISTAT) {
  (void)IGNORD;
  ISTAT = 0;
  const MsgDigits d(ICODE);
  int len = 0;
  while (true) {
    char text[256];
    int rstat = 0;
    len = RDNUMS(IUNIT, NUMS, rstat, text, VALUES);
    if (rstat < 0) {
      if (std::abs(d.h) <= 5) WRTMSG(" Unexpected EOF, aborting");
      ISTAT = rstat;
      len = 0;
      break;
    }
    const bool noNumber = rstat > 0 && NUMS == len;
    // Lines that do not qualify are dropped without a message, and reading goes on until one fits
    // or the input ends. NUMS and VALUES are passed to each read, so they belong to the last line
    // read.
    if (noNumber || rstat > MAXNON || NUMS < MINNUM) continue;
    break;
  }
  if (d.h < 0) ISTAT = 0;
  return len;
}
