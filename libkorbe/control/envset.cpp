// The engine's environment settings.
#include "control/envset.h"

#include <algorithm>
#include <string>

#include "control/blocks.h"
#include "control/engenv.h"
#include "control/fileopen.h"
#include "control/textnum.h"

namespace {

constexpr int kSilent = 999;
constexpr int kValueLength = 40;

// Whether the first 16 characters of VALUE contain TEXT.
bool holds(std::string_view value, std::string_view text) {
  return value.substr(0, 16).find(text) != std::string_view::npos;
}

// A variable through ZKGVAR into a 40-character text: its value without trailing blanks
// (empty when unset or blank).
std::string variable(std::string_view name) {
  // ISTAT 0 means LEN lies between 1 and 40. VALUE is padded with blanks and has no end mark, so
  // the copy goes by length.
  char value[kValueLength];
  int len = 0, istat = 0;
  const int mode = 0;
  ZKGVAR(mode, name, value, len, kSilent, istat);
  return istat == 0 ? std::string(value, static_cast<size_t>(len)) : std::string();
}

// A variable read directly from the process environment (40 characters), trimmed.
std::string direct(const char* name) {
  char value[kValueLength + 1];
  const int n = env_get(name, value, kValueLength);
  return std::string(trimmedText(std::string_view(value, static_cast<size_t>(n))));
}

}  // namespace

void ZKGVAR(const int& MODE, std::string_view NAME, std::span<char> VALUE, int& LEN,
            const int& IQUIET, int& ISTAT) {
  (void)IQUIET;
  LEN = 0;
  if (VALUE.empty()) {
    ISTAT = -1;
    return;
  }
  std::fill(VALUE.begin(), VALUE.end(), ' ');
  const std::string name(trimmedText(NAME).substr(0, 254));
  if (name.empty()) {
    ISTAT = -30;
    return;
  }
  const int n = env_get(name.c_str(), VALUE.data(), static_cast<int>(VALUE.size()));
  // Position n is blanked again so that VALUE stays blank-padded past the value; a value that
  // fills VALUE has no such position.
  if (n < static_cast<int>(VALUE.size())) VALUE[static_cast<size_t>(n)] = ' ';
  LEN = LENTRM(std::string_view(VALUE.data(), static_cast<size_t>(n)));
  // A variable with nothing but blanks in it counts as unset, and the caller sees -40.
  if (LEN <= 0) {
    std::fill(VALUE.begin(), VALUE.end(), ' ');
    LEN = 0;
    ISTAT = -40;
    return;
  }
  ISTAT = 0;
  if (MODE == 1) ADDBSL(VALUE, LEN);
}

void RDORDR(const int& IGN1, const int& IGN2, int& ISTAT) {
  (void)IGN1;
  (void)IGN2;
  ISTAT = 0;
  EngineState& E = engineState();
  StduniBlock& N = E.STDUNI;
  N.JRNUNI = kNone;
  N.LOGUNI = kNone;
  N.IUN21 = kNone;
  // These copy the screen and keyboard units of the table, so SCRUNI and KEYUNI must hold their
  // values before this call.
  N.MSGUNI = N.SCRUNI;
  N.QSTUNI = N.KEYUNI;
  E.LIBSTA.IDSPMD = 0;
  E.LIBSTA.LSTPRM = 0;
  E.LIBSTA.LENDIR = 0;
  const std::string verify = variable("ZKVERIFY");
  E.LIBSTA.IVERIF = verify == "YES" || verify == "yes" ? kTrue : kFalse;
}

void ENVSET() {
  EngineState& E = engineState();
  const std::string extra = variable("ZKKORBEEXTRAOUTPUT");
  // The match is by part and by case: "NOOFF" also gives 0, while "off" or an unset variable gives
  // 2.
  E.RUNOPT.IXTOUT = holds(extra, "OFF") ? 0 : 2;

  char* tmpdir = E.ENGFIL.TMPDIR.data();
  int len = 0, istat = 0;
  const int mode = 0;
  // The directory is read straight into the engine's TMPDIR, which is blanked when the variable is
  // unset; with mode 0 no separator is added to it.
  ZKGVAR(mode, "ZKTMPDIR", std::span<char>(tmpdir, static_cast<size_t>(E.ENGFIL.TMPDIR.size())),
         len, kSilent, istat);
  E.RUNOPT.ITMPFL = istat == 0 ? -1 : 0;

  E.MODSIZ.KEEPRS = holds(variable("ZKKORBEDELETEFILES"), "ON") ? 0 : 1;

  const std::string amg = direct("WARP_STRESS_AE_AMG");
  E.SOLOPT.ISOLID = !amg.empty() && holds(amg, "1") ? -1 : 0;

  const std::string info = direct("WARP_STRESS_AMG_INFO");
  E.SOLOPT.IAMGIN = -99;
  if (!info.empty()) {
    // The tests do not exclude each other and a later one overwrites: "13" sets 1 and then 3,
    // while "0" leaves -99.
    if (holds(info, "1")) E.SOLOPT.IAMGIN = 1;
    if (holds(info, "2")) E.SOLOPT.IAMGIN = 2;
    if (holds(info, "3")) E.SOLOPT.IAMGIN = 3;
  }
}
