// Parser and per-thread cache of edit lists.
#include "unitio/editlist.h"

#include <cctype>
#include <cstring>
#include <memory>
#include <unordered_map>

namespace unitio {

namespace {

// Turns the text of an edit list into a flat vector of EditOp steps and keeps parsed lists for
// reuse. editList looks the text up in a per-thread cache and builds an EditList on a miss; its
// constructor strips the outer parentheses and hands the rest to Parser. The parser recurses
// through nested groups, links each parenthesis pair by index and gathers quoted texts in one
// shared string. A list that parses ends with an End step naming the reversion group; one that
// fails keeps an error text and no steps.
constexpr int kMaxDepth = 32;
constexpr int32_t kMaxNumber = 1 << 24;  // widths and counts beyond this are surely typos

class Parser {
 public:
  Parser(std::string_view s, std::vector<EditOp>& ops, std::string& lits)
      : s_(s), ops_(ops), lits_(lits) {}

  std::string run(size_t begin, size_t end, bool& hasData) {
    i_ = begin;
    end_ = end;
    std::string err = items(0);
    // items() also stops at a ")", which at depth 0 has no partner, so leftover text here means an
    // unmatched parenthesis.
    if (err.empty() && i_ < end_) err = at("unexpected \")\"");
    hasData = hasData_;
    return err;
  }

  int lastTopGroup() const { return lastTop_; }

 private:
  void skipBlanks() {
    while (i_ < end_ && (s_[i_] == ' ' || s_[i_] == '\t')) ++i_;
  }
  bool peekIs(char c) {
    skipBlanks();
    return i_ < end_ && s_[i_] == c;
  }
  char peekUpper() {
    skipBlanks();
    return i_ < end_ ? static_cast<char>(std::toupper(static_cast<unsigned char>(s_[i_]))) : '\0';
  }
  bool peekDigit() {
    skipBlanks();
    return i_ < end_ && std::isdigit(static_cast<unsigned char>(s_[i_]));
  }
  // Unsigned number; blanks between digits are insignificant.
  bool number(int32_t& v) {
    if (!peekDigit()) return false;
    int64_t x = 0;
    while (true) {
      skipBlanks();
      if (i_ >= end_ || !std::isdigit(static_cast<unsigned char>(s_[i_]))) break;
      x = x * 10 + (s_[i_] - '0');
      // Saturates one above the limit: however many digits follow, x cannot overflow, and callers
      // can still recognise the value as too large.
      if (x > kMaxNumber) x = kMaxNumber + 1;
      ++i_;
    }
    v = static_cast<int32_t>(x);
    return true;
  }
  std::string at(const char* what) const {
    // Columns count from 1 in the whole text, not from the stripped start, so they fit the text
    // quoted in the final message.
    return std::string(what) + " at column " + std::to_string(i_ + 1);
  }

  std::string items(int depth) {
    bool first = true;
    while (true) {
      skipBlanks();
      if (i_ >= end_ || s_[i_] == ')') {
        // Commas alone do not count as content, so "(,)" as an inner group is empty too. At depth
        // 0 an empty list is accepted.
        if (first && depth > 0) return at("empty group");
        return {};
      }
      if (s_[i_] == ',') {
        ++i_;
        continue;
      }
      first = false;
      std::string err = item(depth);
      if (!err.empty()) return err;
    }
  }

  std::string item(int depth) {
    skipBlanks();
    char c = s_[i_];
    if (c == '\'' || c == '"') return literal();
    if (c == '/') {
      ++i_;
      push(EditOp::Slash).rep = 1;
      return {};
    }
    if (c == ':') {
      ++i_;
      push(EditOp::Colon);
      return {};
    }
    bool neg = false, signed_ = false;
    if (c == '+' || c == '-') {
      neg = c == '-';
      signed_ = true;
      ++i_;
    }
    int32_t rep = 0;
    bool hasRep = number(rep);
    if (hasRep && rep > kMaxNumber) return at("number too large");
    char l = peekUpper();
    // P is tested before the checks on sign and zero count, because "-2P" and "0P" are valid while
    // a sign or a 0 before other descriptors is not.
    if (l == 'P') {
      if (!hasRep) return at("scale factor without a number");
      ++i_;
      push(EditOp::P).w = neg ? -rep : rep;
      return {};  // the next descriptor may follow without a comma
    }
    if (signed_) return at("sign outside a scale factor");
    if (hasRep && rep == 0) return at("repeat count 0");
    if (!hasRep) rep = 1;
    if (l == '/') {
      ++i_;
      push(EditOp::Slash).rep = rep;
      return {};
    }
    if (l == '(') {
      // GroupStack in fmtcore.h keeps its open groups in a fixed array of 40 frames without a
      // bounds check; this limit is what keeps it within them.
      if (depth + 1 >= kMaxDepth) return at("groups nested too deeply");
      ++i_;
      // An index rather than a reference, since parsing the group's content appends to ops_ and
      // may move its storage.
      int open = static_cast<int>(ops_.size());
      push(EditOp::LParen).rep = rep;
      std::string err = items(depth + 1);
      if (!err.empty()) return err;
      if (!peekIs(')')) return at("missing \")\"");
      ++i_;
      int close = static_cast<int>(ops_.size());
      push(EditOp::RParen).jump = open;
      ops_[open].jump = close;
      // The last group closed at depth 0 wins. For "(I5,3(F8.2),2(I3))" the steps are numbered
      // from I5 = 0, the second group opens at 4, and items left over at the end resume there with
      // repeat count 2.
      if (depth == 0) lastTop_ = open;
      return {};
    }
    if (l == 'X') {
      ++i_;
      push(EditOp::X).w = rep;
      return {};
    }
    if (l == '\'' || l == '"') return at("repeat count before a text");
    if (hasRep && l == 'T') return at("repeat count before T");
    if (l == 'T') {
      ++i_;
      EditOp::Code code = EditOp::T;
      char l2 = peekUpper();
      if (l2 == 'L') code = EditOp::TL, ++i_;
      else if (l2 == 'R') code = EditOp::TR, ++i_;
      int32_t n = 0;
      if (!number(n)) return at("T without a position");
      if (code == EditOp::T && n < 1) return at("T0");
      push(code).w = n;
      return {};
    }
    EditOp op{};
    switch (l) {
      case 'I': op.code = EditOp::I; break;
      case 'F': op.code = EditOp::F; break;
      case 'E': op.code = EditOp::E; break;
      case 'D': op.code = EditOp::D; break;
      case 'G': op.code = EditOp::G; break;
      case 'A': op.code = EditOp::A; break;
      case '\0': return at("missing descriptor");
      default: return at((std::string("unknown descriptor \"") + s_[i_] + "\"").c_str());
    }
    ++i_;
    op.rep = rep;
    op.m = -1;
    if (op.code == EditOp::A) {
      op.hasW = number(op.w);
      if (op.hasW && op.w < 1) return at("A0");
    } else {
      // Blanks between digits are skipped, so a missing comma changes the meaning: "I5 3X" is read
      // as I53 followed by X.
      if (!number(op.w)) return at("missing width");
      if (op.code != EditOp::I && op.w < 1) return at("width 0");
      if (peekIs('.')) {
        ++i_;
        int32_t n = 0;
        if (!number(n)) return at("missing digits after \".\"");
        if (op.code == EditOp::I) op.m = n;
        else op.d = n;
      } else if (op.code != EditOp::I) {
        return at("missing \".d\"");
      }
      // An E right behind the digits is taken as the exponent width, even after blanks. "E15.7
      // E12.4" without a comma therefore fails below with exponent width 12, above the limit of 9.
      if ((op.code == EditOp::E || op.code == EditOp::G) && peekUpper() == 'E') {
        ++i_;
        if (!number(op.e) || op.e < 1) return at("missing exponent digits");
        op.hasE = true;
      }
      if (op.w > kMaxNumber || op.d > kMaxNumber || op.e > 9 || op.m > op.w)
        return at("field size out of range");
    }
    // Reached by data descriptors only; positioning, slashes, scale factors and texts leave it
    // unset.
    hasData_ = true;
    ops_.push_back(op);
    return {};
  }

  std::string literal() {
    char q = s_[i_++];
    size_t start = lits_.size();
    while (true) {
      if (i_ >= end_) return at("unterminated text");
      char c = s_[i_++];
      if (c == q) {
        // A doubled quote stands for one quote character: 'it''s' gives it's.
        if (i_ < end_ && s_[i_] == q) {
          lits_ += q;
          ++i_;
          continue;
        }
        break;
      }
      lits_ += c;
    }
    EditOp& op = push(EditOp::Lit);
    // For a text, w is the offset into lits_ and d the length. Offsets stay right while lits_
    // grows, where pointers would not.
    op.w = static_cast<int32_t>(start);
    op.d = static_cast<int32_t>(lits_.size() - start);
    return {};
  }

  // The returned reference is good only until the next push, which may reallocate the vector.
  EditOp& push(EditOp::Code code) {
    EditOp op{};
    op.code = code;
    ops_.push_back(op);
    return ops_.back();
  }

  std::string_view s_;
  std::vector<EditOp>& ops_;
  std::string& lits_;
  size_t i_ = 0, end_ = 0;
  int lastTop_ = -1;
  bool hasData_ = false;
};

// Index of the ")" matching the "(" at `open`, skipping quoted texts; npos when unmatched.
size_t matchParen(std::string_view s, size_t open) {
  int depth = 0;
  for (size_t i = open; i < s.size(); ++i) {
    char c = s[i];
    if (c == '\'' || c == '"') {
      for (++i; i < s.size(); ++i) {
        if (s[i] == c) {
          if (i + 1 < s.size() && s[i + 1] == c) ++i;
          else break;
        }
      }
    } else if (c == '(') {
      ++depth;
    } else if (c == ')') {
      // The scan starts on a "(", so depth is at least 1 before the first ")" outside quotes is
      // met.
      if (--depth == 0) return i;
    }
  }
  return std::string_view::npos;
}

}  // namespace

EditList::EditList(std::string_view text) : text_(text) {
  size_t b = 0, e = text.size();
  while (b < e && (text[b] == ' ' || text[b] == '\t')) ++b;
  while (e > b && (text[e - 1] == ' ' || text[e - 1] == '\t')) --e;
  // A lone "*" yields no steps, not even End, so such a list must not be given to runEditList.
  if (e - b == 1 && text[b] == '*') {
    listDirected_ = true;
    hasData_ = true;
    return;
  }
  // The outer pair is removed only when the first "(" closes at the very end. "(I5),(I3)" keeps
  // its parentheses and is parsed as two groups.
  if (b < e && text[b] == '(' && matchParen(text, b) == e - 1) {
    ++b;
    --e;
  }
  Parser p(text, ops_, lits_);
  error_ = p.run(b, e, hasData_);
  if (error_.empty()) {
    EditOp end{};
    end.code = EditOp::End;
    // Stays -1 when there is no top-level group; reversion then restarts at the first step.
    end.jump = p.lastTopGroup();
    ops_.push_back(end);
  } else {
    error_ = "edit list \"" + std::string(text) + "\": " + error_;
    ops_.clear();
  }
}

namespace {

// is_transparent, together with equal_to<>, lets find() take a string_view without building a
// std::string for each lookup.
struct TextHash {
  using is_transparent = void;
  size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};

struct Cache {
  // Entries are never erased: the slots below and the references editList returns point to the
  // EditList objects, which live as long as the thread's cache.
  std::unordered_map<std::string, std::unique_ptr<EditList>, TextHash, std::equal_to<>> byText;
  struct Slot {
    const char* p = nullptr;
    size_t n = 0;
    const EditList* el = nullptr;
  };
  Slot recent[16];
};

}  // namespace

const EditList& editList(std::string_view text) {
  thread_local Cache cache;
  // Literals come back with the same address: check a small table keyed by it first. The
  // content is compared too, since a runtime buffer can change under the same address.
  Cache::Slot& slot = cache.recent[(reinterpret_cast<uintptr_t>(text.data()) >> 3) & 15];
  if (slot.el && slot.p == text.data() && slot.n == text.size() &&
      (text.empty() || std::memcmp(slot.el->text().data(), text.data(), text.size()) == 0))
    return *slot.el;
  auto it = cache.byText.find(text);
  if (it == cache.byText.end())
    it = cache.byText.emplace(std::string(text), std::make_unique<EditList>(text)).first;
  slot = {text.data(), text.size(), it->second.get()};
  return *it->second;
}

}  // namespace unitio
