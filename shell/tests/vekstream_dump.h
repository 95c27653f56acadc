// Test helpers for the token stream: token dumps, writers to memory, reading from memory.
#pragma once

#include <cstdio>
#include <deque>
#include <cstdlib>
#include <string>
#include <vector>

#include "shell/vekstream.h"

namespace vektest {

inline std::string kindName(int kind) {
  switch (kind) {
    case 0: return "END";
    case VekTOKEN_EOF: return "EOF";
    case VekTOKEN_START: return "START";
    case VekTOKEN_END: return "CLOSE";
    case VekTOKEN_FALSE: return "FALSE";
    case VekTOKEN_TRUE: return "TRUE";
    case VekTOKEN_1BYTE: return "BYTE";
    case VekTOKEN_2BYTE: return "SHORT";
    case VekTOKEN_INTEGER: return "INT";
    case VekTOKEN_FLOAT: return "FLOAT";
    case VekTOKEN_DOUBLE: return "DBL";
    case VekTOKEN_KEYWORD: return "KW";
    case VekTOKEN_STRING: return "STR";
    case VekTOKEN_SPACE: return "SP";
    default: return "?" + std::to_string(kind);
  }
}

// One token as text, e.g. KW(abc), INT(5), DBL(2.5).
inline std::string show(const VekToken& t) {
  std::string s = kindName(t.kind);
  char b[64];
  switch (t.kind) {
    case VekTOKEN_FALSE: case VekTOKEN_TRUE: case VekTOKEN_1BYTE: case VekTOKEN_2BYTE:
    case VekTOKEN_INTEGER:
      return s + "(" + std::to_string(t.value.i) + ")";
    case VekTOKEN_FLOAT:
      std::snprintf(b, sizeof b, "(%.9g)", static_cast<double>(t.value.f));
      return s + b;
    case VekTOKEN_DOUBLE:
      std::snprintf(b, sizeof b, "(%.17g)", t.value.d);
      return s + b;
    case VekTOKEN_KEYWORD: case VekTOKEN_STRING: case VekTOKEN_SPACE:
      return s + "(" + std::string(t.value.text, static_cast<size_t>(t.length)) + ")";
    default:
      return s;
  }
}

// All tokens up to the end (or a failure), separated by blanks; at most `limit` tokens.
inline std::string dump(VekStream* s, int limit = 100000) {
  std::string out;
  VekToken t;
  for (int n = 0; n < limit; ++n) {
    const int k = VekTokenNext(s, &t);
    if (k == 0) break;
    if (!out.empty()) out += ' ';
    out += show(t);
    if (k == VekTOKEN_EOF) break;
  }
  return out;
}

// Opens a stream over a memory buffer (form 0: detect).
inline VekStream* openMemory(const std::string& data, int* form, const char* name = "mem") {
  return VekStreamOpen(name, 1, form, data.data(), data.size(), nullptr);
}

inline std::string dumpText(const std::string& text) {
  int form = VekFORM_TEXT;
  VekStream* s = openMemory(text, &form);
  std::string out = dump(s);
  VekStreamClose(s);
  return out;
}

// Writes tokens in a form and gives the bytes.
inline std::string writeTokens(int form, const std::vector<VekToken>& tokens, int* failures = nullptr) {
  char* buf = nullptr;
  size_t len = 0;
  FILE* f = open_memstream(&buf, &len);
  VekStream* s = VekStreamCreate("out", form, f);
  int bad = 0;
  for (const VekToken& t : tokens) bad += VekTokenCallback(s, t) != 0;
  bad += VekStreamFinish(s) != 0;
  VekStreamClose(s);
  std::fclose(f);
  std::string out(buf, len);
  std::free(buf);
  if (failures) *failures = bad;
  return out;
}

inline VekToken tok(int kind) { VekToken t{}; t.kind = kind; return t; }
inline VekToken tokInt(int kind, int v) { VekToken t{}; t.kind = kind; t.value.i = v; return t; }
inline VekToken tokFloat(float v) { VekToken t{}; t.kind = VekTOKEN_FLOAT; t.value.f = v; return t; }
inline VekToken tokDouble(double v) { VekToken t{}; t.kind = VekTOKEN_DOUBLE; t.value.d = v; return t; }
inline VekToken tokText(int kind, const std::string& s) {
  // The text must outlive the token: keep it in a pool of the test.
  static std::deque<std::string> keep;
  keep.push_back(s);
  VekToken t{};
  t.kind = kind;
  t.length = static_cast<int32_t>(s.size());
  t.value.text = keep.back().c_str();
  return t;
}
inline VekToken tokCount(int kind, int n) { VekToken t{}; t.kind = kind; t.length = n; return t; }

}  // namespace vektest
