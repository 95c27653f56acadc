// Message hooks, message routines and the composed message texts of the refinement library.
#include <algorithm>
#include <cstring>
#include <string>

#include "meshops/tetrefine.h"
#include "tetrefine_int.h"
#include "unitio/fio.h"

namespace {

// The only process-wide state of the library.
TetRefineHooks gHooks;

constexpr int kTextLen = 132;

// The text trimmed as the message routines pass it: at most 132 characters, ending at a NUL,
// trailing blanks removed, at least one character, NUL-terminated.
struct Trimmed {
  char buf[kTextLen + 1];
  explicit Trimmed(const char* text) {
    int r = kTextLen;
    LENTRM(text, kTextLen, 1, r);
    const int n = std::max(r, 1);
    std::memcpy(buf, text, static_cast<size_t>(n));
    buf[n] = '\0';
  }
};

// The trimmed length of a text as LENTRM gives it for a full-length scan.
int trimmedLength(const std::string& s) {
  int r = kTextLen;
  LENTRM(s.c_str(), static_cast<int>(std::min<size_t>(s.size(), kTextLen)), 1, r);
  return std::max(r, 0);
}

}  // namespace

void TetRefineSetHooks(TetRefineInfoFn info, TetRefineErrorFn error, TetRefineWarningFn warning,
                       void* user) {
  gHooks.info = info;
  gHooks.error = error;
  gHooks.warning = warning;
  gHooks.user = user;
}

void TetRefineMsgInfo(const char* text) {
  if (gHooks.info) gHooks.info(text, gHooks.user);
}

void TetRefineMsgError(const char* text) {
  if (gHooks.error) gHooks.error(text, 0, gHooks.user);
}

void TetRefineMsgWarning(const char* text) {
  if (gHooks.warning) gHooks.warning(text, gHooks.user);
}

void LENTRM(const char* TEXT, const int& L, const int& B, int& R) {
  if (R < 1) R = 1;
  int n = L;
  // Only the characters up to the first NUL are read.
  for (int p = 1; p <= L; ++p) {
    if (TEXT[p - 1] == '\0') {
      n = std::max(p - 1, 1);
      break;
    }
  }
  R = std::min(R, n);
  const int a = std::max(std::min(R, B), 1);
  for (int p = R; p >= a; --p) {
    if (TEXT[p - 1] != ' ') {
      R = p;
      return;
    }
  }
  R = a - 1;
}

void RMSGI(const char* TEXT) {
  TetRefineMsgInfo(Trimmed(TEXT).buf);
}
void RMSGE(const char* TEXT) {
  TetRefineMsgError(Trimmed(TEXT).buf);
}
void RMSGW(const char* TEXT) {
  TetRefineMsgWarning(Trimmed(TEXT).buf);
}

namespace tetrefine {

std::string intLine(const char* fmt, int value) {
  std::string line;
  unitio::WRITE(line, fmt, value);
  return line;
}

std::string collapsedNodeText(int node) {
  // The leading text keeps its trailing blank; the number follows its trimmed I10 field.
  const std::string number = intLine("(I10)", node);
  std::string s(text::kCollapsedLead);
  s.append(number, 0, static_cast<size_t>(trimmedLength(number)));
  return s.substr(0, kTextLen);
}

std::string invertedText(float x, float y, float z) {
  std::string coords;
  unitio::WRITE(coords, "(\"[\",E12.4,E12.4,E12.4,\"]\")", x, y, z);
  const std::string lead(text::kInvertedLead);
  std::string s = lead.substr(0, static_cast<size_t>(trimmedLength(lead)));
  s += ' ';
  s.append(coords, 0, static_cast<size_t>(trimmedLength(coords)));
  return s.substr(0, kTextLen);
}

}  // namespace tetrefine
