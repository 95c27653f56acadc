// The support library's file routines on the unit table.
#include "control/fileopen.h"

#include <algorithm>
#include <cstdlib>
#include <string>

#include "control/blocks.h"
#include "control/msgstop.h"
#include "control/prompts.h"
#include "control/textnum.h"
#include "unitio/fview.h"
#include "unitio/units.h"

namespace {

bool isSeparator(char c) {
  return c == '/' || c == '\\';
}

// The file name: NAME between its first and last non-blank character.
std::string fileName(std::string_view name) {
  return std::string(trimmedText(name));
}

// OPNMOD with up to four letters and their values.
int openWith(int unit, std::string_view name, std::string_view letters, int v1, int v2 = 0,
             int v3 = 0, int v4 = 0, std::string_view share = " ") {
  const int values[4] = {v1, v2, v3, v4};
  return OPNMOD(unit, name, values, letters, share);
}

// OPNMOD for an existing or new file: sequential formatted for LRECL 0, else direct records of
// |LRECL| words, unformatted for a positive LRECL.
int openSized(int unit, std::string_view name, int status, int lrecl) {
  if (lrecl == 0) return openWith(unit, name, "S", status);
  // Access 2 is direct; form 2 is unformatted and 1 formatted. Status 2 with LRECL -80 asks for a
  // new direct formatted file with a record length of 80.
  return openWith(unit, name, "SAFR", status, 2, lrecl > 0 ? 2 : 1, std::abs(lrecl));
}

}  // namespace

int CLSUNI(const int& IUNIT, std::string_view IGNORD, std::string_view DISP) {
  (void)IGNORD;
  unitio::CloseDisp disp;
  // The first letter alone decides, and in upper case only: "KEEP" works like "K", while "k"
  // returns -1 without closing the unit.
  const char c = DISP.empty() ? ' ' : DISP.front();
  if (c == ' ')
    disp = unitio::CloseDisp::Default;
  else if (c == 'K')
    disp = unitio::CloseDisp::Keep;
  else if (c == 'D')
    disp = unitio::CloseDisp::Delete;
  else
    return -1;
  return unitio::unitClose(IUNIT, disp);
}

// Answers run backwards: 0 is yes and 1 is no. Because the results are set to 0 first, a return of
// -1 leaves them reading as yes, so test the return value before using them. A unit of 0 or more
// is inquired by number, a negative one by NAME.
int INQUNI(const int& IUNIT, std::string_view NAME, std::string_view LETTERS, std::string_view IGN1,
           std::string_view IGN2, int* IRESULT_) {
  (void)IGN1;
  (void)IGN2;
  F1<int> result(IRESULT_);
  const int n = static_cast<int>(LETTERS.size());
  for (int k = 1; k <= n; ++k) result(k) = 0;
  bool exists = false, opened = false;
  if (IUNIT >= 0) {
    unitio::UnitInfo info;
    if (unitio::unitInquire(IUNIT, info) > 0) return -1;
    exists = info.exists;
    opened = info.opened;
  } else {
    const std::string name = fileName(NAME);
    if (name.empty()) return -1;
    unitio::FileInfo info;
    if (unitio::fileInquire(name, info) > 0) return -1;
    exists = info.exists;
    opened = info.opened;
  }
  F1<const char> letters(LETTERS.data());
  for (int k = 1; k <= n; ++k) {
    if (letters(k) == 'E')
      result(k) = exists ? 0 : 1;
    else if (letters(k) == 'O')
      result(k) = opened ? 0 : 1;
  }
  return 0;
}

int OPNMOD(const int& IUNIT, std::string_view NAME, const int* IVALUE_, std::string_view LETTERS,
           std::string_view SHARE) {
  int inq[2];
  INQUNI(IUNIT, NAME, "EO", " ", " ", inq);
  CLSUNI(IUNIT, " ", " ");
  unitio::OpenRequest req;
  req.status = unitio::FileStatus::Old;
  F1<const int> values(IVALUE_);
  F1<const char> letters(LETTERS.data());
  const int n = static_cast<int>(LETTERS.size());
  for (int k = 1; k <= n; ++k) {
    const int v = values(k);
    // A value below 1 counts as not given and leaves the default, and so does one above the range
    // of S, A or F. "SAFR" with 1, 2, 2, 80 asks for an old, direct, unformatted file with a
    // record length of 80.
    if (v < 1) continue;
    switch (letters(k)) {
      case 'S':
        if (v <= 4) {
          constexpr unitio::FileStatus kStatus[4] = {
              unitio::FileStatus::Old, unitio::FileStatus::New, unitio::FileStatus::Scratch,
              unitio::FileStatus::Unknown};
          req.status = F1<const unitio::FileStatus>(kStatus)(v);
        }
        break;
      case 'A':
        if (v <= 2)
          req.access = v == 2 ? unitio::FileAccess::Direct : unitio::FileAccess::Sequential;
        break;
      case 'F':
        if (v <= 2)
          req.form = v == 2 ? unitio::FileForm::Unformatted : unitio::FileForm::Formatted;
        break;
      case 'R':
        req.recl = v;
        break;
      default:
        break;
    }
  }
  req.file = fileName(NAME);
  if (req.access == unitio::FileAccess::Direct && req.recl < 1) return -1;
  if (req.file.empty() && req.status != unitio::FileStatus::Scratch) return -1;
  req.readOnly = SHARE.find('R') != std::string_view::npos;
  if (req.access == unitio::FileAccess::Sequential) req.recl = 0;
  return unitio::unitOpen(IUNIT, req) > 0 ? -1 : 0;
}

int OPNOLD(const int& IUNIT, std::string_view NAME, const int& ICODE, const int& LRECL) {
  const MsgDigits d(ICODE);
  const bool readOnly = LRECL >= 0;
  // The sign of LRECL carries the access: 80 opens direct records read-only, -80 the same for
  // writing, 0 a sequential file read-only. Zero has no sign, so kUndefInt asks for a sequential
  // file that may be written.
  const int recl = LRECL >= 0 ? LRECL : (LRECL == kUndefInt ? 0 : -LRECL);
  int inq[2];
  if (INQUNI(-1, NAME, "EO", " ", " ", inq) != 0) {
    if (std::abs(d.h) <= 3) WRTMSG(" Inquire failure");
    return -1;
  }
  if (inq[0] != 0) {
    if (std::abs(d.u) <= 3) WRTMSG(" File not found");
    return d.u < 0 ? -1 : -8;
  }
  if (inq[1] == 0) {
    if (std::abs(d.t) <= 3) WRTMSG(" File is in use");
    return -4;
  }
  const std::string_view share = readOnly ? "R" : " ";
  if (recl > 0) return openWith(IUNIT, NAME, "SAFR", 1, 2, 2, recl, share);
  return openWith(IUNIT, NAME, "S", 1, 0, 0, 0, share);
}

int OPNNEW(const int& IUNIT, std::string_view NAME, int& MODE, const int& ICODE, const int& LRECL) {
  const MsgDigits d(ICODE);
  std::string_view answer = "N";
  // 4 added to MODE turns the default answer into yes: 5 becomes 1 with "Y". The caller's own MODE
  // is changed by this.
  if (MODE >= 4) {
    MODE -= 4;
    answer = "Y";
  }
  int inq[2];
  if (INQUNI(-1, NAME, "EO", " ", " ", inq) != 0) {
    if (std::abs(d.h) <= 3) WRTMSG(" Inquire failure");
    return -1;
  }
  const bool exists = inq[0] == 0;
  if (exists) {
    if (inq[1] == 0) {
      if (std::abs(d.t) <= 3) WRTMSG(" File is in use");
      return -4;
    }
    if (MODE > 0) {
      constexpr int kMenuHiddenRepeat = 3;
      int istat = 0;
      const bool yes =
          YESNO(engineState().STDUNI.QSTUNI, "New files will over-write existing file(s), continue",
                answer, kMenuHiddenRepeat, ICODE, istat);
      if (!yes) return MODE == 2 ? -2 : -1;
      // Read before MODE is reset. After a yes MODE stays 0 in the caller, so a second call
      // overwrites without asking again; the ask-only mode stops here with -16 and the file
      // untouched.
      const bool askOnly = MODE == 2;
      MODE = 0;
      if (askOnly) return -16;
    } else if (MODE < 0) {
      if (std::abs(d.t) <= 3) WRTMSG(" File exists, not allowed to over-write, re-enter");
      return -8;
    }
    // The existing file is removed by opening it and closing it with delete, since the open below
    // has status New. A file that cannot be opened returns -4 and stays.
    if (openSized(IUNIT, NAME, 1, LRECL) != 0) {
      if (std::abs(d.t) <= 3) WRTMSG(" File is in use");
      return -4;
    }
    const int ios = CLSUNI(IUNIT, " ", "D");
    if (ios != 0) {
      if (std::abs(d.h) <= 3) WRTMSG(" Unable to delete existing file");
      return ios;
    }
  } else if (MODE == 2) {
    // There is nothing to overwrite, and nothing is opened yet: the next call, now with MODE 1,
    // creates the file.
    MODE = 1;
    return 0;
  }
  const int ios = openSized(IUNIT, NAME, 2, LRECL);
  if (ios != 0 && std::abs(d.h) <= 3)
    WRTMSG("Unable to open file, check access rights and disk space");
  return ios;
}

int OPNAPN(const int& IUNIT, std::string_view NAME, const int& ICODE, const int& LRECL,
           const int& MUSTEX) {
  const MsgDigits d(ICODE);
  constexpr int kSilent = 999;
  // A file held by this unit is closed and opened again; one held by another unit stays in
  // use, so the repetitions are bounded.
  constexpr int kReopens = 2;
  // OPNOLD takes a negative length as writable, so the sign is forced here, with kUndefInt for a
  // sequential file.
  const int recl = LRECL == 0 ? kUndefInt : -std::abs(LRECL);
  int ios = OPNOLD(IUNIT, NAME, kSilent, recl);
  for (int k = 1; k <= kReopens && ios == -4; ++k) {
    CLSUNI(IUNIT, " ", " ");
    ios = OPNOLD(IUNIT, NAME, kSilent, recl);
  }
  if (ios == 0) {
    // Direct records are addressed by number, so only a sequential file needs moving to its end.
    if (LRECL == 0 && unitio::unitAppend(IUNIT) != 0) {
      if (std::abs(d.h) <= 4) ERRLIN("ERROR-OPNAPN-2: Open/Read/backspace failed", 0);
      if (d.h >= 0) return -32;
    }
    return 0;
  }
  if (MUSTEX == 1) {
    if (std::abs(d.h) <= 4) ERRLIN("ERROR-OPNAPN-1: Could not open file", 0);
    return d.h < 0 ? 0 : ios;
  }
  int mode = 1;
  return OPNNEW(IUNIT, NAME, mode, ICODE, LRECL);
}

void FILBAS(std::string_view PATH, int& IFIRST, int& ILAST) {
  const int n = static_cast<int>(PATH.size());
  IFIRST = 1;
  FSTNBL(PATH, IFIRST, n);
  ILAST = 0;
  LSTNBL(PATH, IFIRST, ILAST);
  IFIRST = std::max(IFIRST, 1);
  ILAST = std::max(ILAST, 1);
  F1<const char> p(PATH.data());
  const int start = IFIRST;
  // Walks back from the end. Each dot moves ILAST before it, so the leftmost dot of the name wins,
  // and the first separator met ends the search. "run/job_k.out" starts as 1 to 13, gets ILAST 9
  // at the dot and IFIRST 5 at the slash, which leaves "job_k". For "a.b.c" the base is "a".
  for (int i = ILAST; i >= start && i <= n; --i) {
    if (p(i) == '.') {
      ILAST = std::max(i - 1, IFIRST - 1);
    } else if (isSeparator(p(i))) {
      IFIRST = i + 1;
      break;
    }
  }
}

void CHKFNM(const int& IFLAGS, std::span<char> NAME, int& ISTAT) {
  ISTAT = 0;
  const std::string_view name(NAME.data(), NAME.size());
  int first = 0, last = 0;
  FILBAS(name, first, last);
  int end = 0;
  const int one = 1;
  LSTNBL(name, one, end);
  // Lower-cases the base name and extension in place and leaves the directory alone; name views
  // the same characters, so the tests below see the changed text.
  if (end >= first) LOCASE(NAME.data() + (first - 1), end - first + 1);
  int bit = 0;
  BITVAL(IFLAGS, 1, bit);
  if (bit == 0) {
    int lead = 1;
    FSTNBL(name, lead, static_cast<int>(name.size()));
    char c = end >= 1 ? NAME[static_cast<size_t>(lead - 1)] : ' ';
    UPCASE(&c, 1);
    if (!((c >= 'A' && c <= 'Z') || c == '$' || c == '.' || isSeparator(c))) ISTAT = -1;
  }
  BITVAL(IFLAGS, 2, bit);
  if (bit != 0) {
    // The extension: what follows the dot after the base name.
    F1<const char> p(name.data());
    const int dot = last + 1;
    // FILBAS ends the base before the leftmost dot, so that dot, if there is one, comes next.
    // "job" gives -2, ".out" -8, "a.b.c" -4 and "job." -16.
    if (dot > end || p(dot) != '.')
      ISTAT = -2;
    else if (last < first)
      ISTAT = -8;
    else if (name.substr(static_cast<size_t>(dot), static_cast<size_t>(end - dot)).find('.') !=
             std::string_view::npos)
      ISTAT = -4;
    else if (dot == end)
      ISTAT = -16;
  }
}

void ADDBSL(std::span<char> TEXT, int& LEN) {
  // A LEN outside the text changes nothing, and a full text is left as it is. "/tmp" in 40
  // characters becomes "/tmp/", and LEN goes from 4 to 5.
  if (LEN < 1 || LEN > static_cast<int>(TEXT.size())) return;
  F1<char> t(TEXT.data());
  if (isSeparator(t(LEN)) || LEN == static_cast<int>(TEXT.size())) return;
  ++LEN;
  t(LEN) = '/';
}
