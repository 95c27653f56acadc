// The message sends of the program's sources, read from the text: a small C++ tokenizer, the
// function bodies and their parameters, named integer constants, and the calls of the message
// bindings and of the functions that pass their own parameters on to them.
#include "msgsends.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>
#include <tuple>

#include "testsupport/files.h"

namespace fs = std::filesystem;

namespace {

// ---- tokens ----

enum class Tok { Id, Num, Str, Punct };

// The line is the one where the token starts, counted from 1; it ends up in the reported location
// of a send.
struct Token {
  Tok kind;
  std::string text;
  int line;
};

// The cast is needed because the character functions are undefined for negative values, which a
// plain char can have.
bool isIdStart(char c) {
  return std::isalpha(static_cast<unsigned char>(c)) || c == '_';
}
bool isIdChar(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
}

// Tokens of a source text without comments and preprocessor lines; string and character
// literals become empty literals, so that their parentheses and commas do not count.
std::vector<Token> tokenize(const std::string& s) {
  // Operators of two characters are kept whole so that later checks cannot mistake a part for the
  // whole: "==" is not an assignment "=", and "::" is not the ":" of a conditional expression.
  static const char* const kMulti[] = {"::", "->", "&&", "||", "==", "!=", "<=", ">=", "<<",
                                       ">>", "++", "--", "+=", "-=", "*=", "/=", "|=", "&="};
  std::vector<Token> out;
  const size_t n = s.size();
  size_t i = 0;
  int line = 1;
  bool lineStart = true;
  // Returns the place just behind the closing quote. A backslash takes the next character with it,
  // so \" does not end the literal. When the quote never closes, the result lies beyond the text
  // and the main loop ends.
  auto skipQuoted = [&](char q, size_t from) {
    size_t j = from;
    while (j < n && s[j] != q) {
      if (s[j] == '\\')
        ++j;
      else if (s[j] == '\n')
        ++line;
      ++j;
    }
    return j + 1;
  };
  while (i < n) {
    const char c = s[i];
    if (c == '\n') {
      ++line;
      ++i;
      lineStart = true;
      continue;
    }
    if (std::isspace(static_cast<unsigned char>(c))) {
      ++i;
      continue;
    }
    if (lineStart && c == '#') {
      // A backslash before the line end continues the directive. The final line end is left for
      // the main loop, which counts it and marks the next line start.
      while (i < n && s[i] != '\n') {
        if (s[i] == '\\' && i + 1 < n && s[i + 1] == '\n') ++line, ++i;
        ++i;
      }
      continue;
    }
    lineStart = false;
    if (c == '/' && i + 1 < n && s[i + 1] == '/') {
      while (i < n && s[i] != '\n') ++i;
      continue;
    }
    if (c == '/' && i + 1 < n && s[i + 1] == '*') {
      i += 2;
      while (i + 1 < n && !(s[i] == '*' && s[i + 1] == '/')) line += s[i++] == '\n';
      i += 2;
      continue;
    }
    // Saved before reading on, because a literal can span several lines and move the line counter.
    const int at = line;
    if (isIdStart(c)) {
      size_t j = i;
      while (j < n && isIdChar(s[j])) ++j;
      const std::string word = s.substr(i, j - i);
      // A raw string: R, LR, uR, UR or u8R directly before the quote. Its end depends on the
      // delimiter; for R"ab(x)ab" the closing text is )ab" and quotes or backslashes inside mean
      // nothing.
      if (j < n && s[j] == '"' && !word.empty() && word.back() == 'R' && word.size() <= 3) {
        const size_t open = s.find('(', j + 1);
        const std::string close = ")" + s.substr(j + 1, open - j - 1) + "\"";
        size_t end = open == std::string::npos ? n : s.find(close, open + 1);
        if (end == std::string::npos) end = n;
        for (size_t k = j; k < end; ++k) line += s[k] == '\n';
        out.push_back({Tok::Str, "\"\"", at});
        // The clamp covers a raw string that never closes, where end is already n.
        i = std::min(n, end + close.size());
        continue;
      }
      if (j < n && (s[j] == '"' || s[j] == '\'') &&
          (word == "u8" || word == "u" || word == "U" || word == "L")) {
        i = j;  // an encoding prefix: the literal follows
        continue;
      }
      out.push_back({Tok::Id, word, at});
      i = j;
      continue;
    }
    if (std::isdigit(static_cast<unsigned char>(c))) {
      size_t j = i + 1;
      // Takes in digit separators and exponent signs, so 1'000, 0x1F and 2.5e-3 are one token
      // each. A quote belongs to the number only when a letter, digit or underscore follows it.
      while (j < n &&
             (isIdChar(s[j]) || s[j] == '.' || (s[j] == '\'' && j + 1 < n && isIdChar(s[j + 1])) ||
              ((s[j] == '+' || s[j] == '-') && (s[j - 1] == 'e' || s[j - 1] == 'E'))))
        ++j;
      out.push_back({Tok::Num, s.substr(i, j - i), at});
      i = j;
      continue;
    }
    if (c == '"' || c == '\'') {
      i = skipQuoted(c, i + 1);
      out.push_back({Tok::Str, std::string(2, c), at});
      continue;
    }
    std::string p(1, c);
    for (const char* m : kMulti)
      if (s.compare(i, 2, m) == 0) p = m;
    out.push_back({Tok::Punct, p, at});
    i += p.size();
  }
  return out;
}

// Removes digit separators and the suffix letters u and l, then reads with base 0, which accepts
// hexadecimal and octal: "1'000u" gives 1000. The whole text must be used up, so "1.5" gives
// nothing; a value too large throws and gives nothing either.
std::optional<long long> integerOf(const std::string& text) {
  std::string t;
  for (char c : text)
    if (c != '\'') t.push_back(c);
  while (!t.empty() && (t.back() == 'u' || t.back() == 'U' || t.back() == 'l' || t.back() == 'L'))
    t.pop_back();
  if (t.empty()) return std::nullopt;
  size_t used = 0;
  try {
    const long long v = std::stoll(t, &used, 0);
    if (used == t.size()) return v;
  } catch (...) {
  }
  return std::nullopt;
}

// ---- one source file: tokens, matching brackets, function bodies ----

struct Function {
  std::string name;  // empty for a lambda
  // One entry for each position, so that an index here is also the index of the argument in a
  // call.
  std::vector<std::string> params;
  size_t open = 0, close = 0;  // its body braces
};

struct Source {
  std::string path;  // relative to the root
  bool header = false;
  std::vector<Token> toks;
  // Indexes into toks. A bracket without a partner keeps npos, so users of this table have to test
  // for it before jumping.
  std::vector<size_t> match;        // the other bracket of each bracket, else npos
  // An opening brace belongs to the block outside it, a closing brace to the block that it ends.
  std::vector<size_t> block;        // the innermost "{" around each token, else npos
  std::vector<Function> functions;  // in the order of their bodies
  // A name with no value was seen but cannot be relied on, for instance because the file gives it
  // two different numbers.
  std::map<std::string, std::optional<long long>> constants;  // outside function bodies
};

constexpr size_t npos = std::string::npos;

bool is(const Token& t, const char* text) {
  return t.text == text && t.kind != Tok::Str;
}

// Words that can stand before "(...) {" without naming a function, as in "if (x) {".
const std::set<std::string> kNotFunctions = {"if",      "for",      "while",        "switch",
                                             "catch",   "return",   "sizeof",       "decltype",
                                             "alignof", "noexcept", "static_assert"};
const std::set<std::string> kQualifiers = {"const", "noexcept", "override", "final", "mutable"};

// The name of each parameter of a parameter list (tokens between its parentheses).
std::vector<std::string> parameterNames(const Source& src, size_t from, size_t to) {
  std::vector<std::string> names;
  size_t start = from;
  // Runs one step past the last token, so that the end of the list closes the last parameter as a
  // comma would. Bracketed groups are jumped over, and commas inside a default such as f(1, 2) do
  // not split a parameter.
  for (size_t k = from; k <= to; ++k) {
    const bool end = k == to;
    if (!end && (is(src.toks[k], "(") || is(src.toks[k], "[") || is(src.toks[k], "{"))) {
      k = src.match[k];
      continue;
    }
    if (!end && !is(src.toks[k], ",")) continue;
    std::string name;
    // The last identifier before a default value is the name: "const char* text = nullptr" gives
    // "text", and "float v[3]" gives "v" since the brackets are skipped.
    for (size_t q = start; q < k && !is(src.toks[q], "="); ++q) {
      if (is(src.toks[q], "[") || is(src.toks[q], "("))
        q = src.match[q];
      else if (src.toks[q].kind == Tok::Id)
        name = src.toks[q].text;
    }
    names.push_back(name);
    start = k + 1;
  }
  // Empty parentheses still produce one empty piece, and "(void)" one named void; both mean no
  // parameters.
  if (names.size() == 1 && (names[0].empty() || names[0] == "void")) names.clear();
  return names;
}

Source readSource(const fs::path& file, const std::string& rel) {
  Source src;
  src.path = rel;
  src.header = file.extension() == ".h";
  src.toks = tokenize(testsupport::readFile(file));
  const size_t n = src.toks.size();
  src.match.assign(n, npos);
  src.block.assign(n, npos);
  // Two stacks: one pairs brackets of every kind, the other holds only the open braces and
  // supplies the innermost block.
  std::vector<size_t> stack, braces;
  for (size_t k = 0; k < n; ++k) {
    const Token& t = src.toks[k];
    if (!braces.empty()) src.block[k] = braces.back();
    if (t.kind != Tok::Punct) continue;
    if (t.text == "{")
      braces.push_back(k);
    else if (t.text == "}" && !braces.empty())
      braces.pop_back();
    if (t.text == "(" || t.text == "[" || t.text == "{")
      stack.push_back(k);
    else if ((t.text == ")" || t.text == "]" || t.text == "}") && !stack.empty()) {
      src.match[k] = stack.back();
      src.match[stack.back()] = k;
      stack.pop_back();
    }
  }
  for (size_t k = 0; k < n; ++k) {
    // Recognises a function body by reading backwards from its "{": over qualifiers such as const,
    // then a ")" and its "(", then the name. A "]" in front of the "(" makes it a lambda, as in
    // "[&](int x) {", and its name stays empty.
    if (!is(src.toks[k], "{") || src.match[k] == npos) continue;
    size_t q = k;
    while (q > 0 && src.toks[q - 1].kind == Tok::Id && kQualifiers.count(src.toks[q - 1].text)) --q;
    if (q == 0 || !is(src.toks[q - 1], ")") || src.match[q - 1] == npos) continue;
    const size_t open = src.match[q - 1];
    if (open == 0) continue;
    const Token& before = src.toks[open - 1];
    Function f;
    if (before.kind == Tok::Id && !kNotFunctions.count(before.text))
      f.name = before.text;
    else if (!is(before, "]"))
      continue;
    f.params = parameterNames(src, open + 1, q - 1);
    f.open = k;
    f.close = src.match[k];
    src.functions.push_back(std::move(f));
  }
  // Named integers outside function bodies: NAME = N followed by , ; or }.
  size_t body = 0;
  for (size_t k = 0; k + 3 < n; ++k) {
    while (body < src.functions.size() && src.functions[body].close < k) ++body;
    if (body < src.functions.size() && src.functions[body].open < k) {
      // Jumps to the end of the body, so that locals do not count as constants. Functions nested
      // in that body end before this point and are passed over by the loop above.
      k = src.functions[body].close;
      continue;
    }
    if (src.toks[k].kind != Tok::Id || !is(src.toks[k + 1], "=") ||
        src.toks[k + 2].kind != Tok::Num)
      continue;
    const Token& after = src.toks[k + 3];
    // The number must be the whole value: "A = 5," is taken, "A = 5 + B" is not.
    if (!is(after, ",") && !is(after, ";") && !is(after, "}")) continue;
    const std::optional<long long> v = integerOf(src.toks[k + 2].text);
    auto [it, fresh] = src.constants.emplace(src.toks[k].text, v);
    if (!fresh && it->second != v) it->second = std::nullopt;  // defined twice, differently
  }
  return src;
}

// ---- values of expressions ----

struct Value {
  // What could be learned about an expression: a number, the enclosing function's own parameter,
  // the size of such a parameter, some multiple of a number, a null pointer, or nothing.
  enum Kind { Int, Param, SizeOfParam, Multiple, Null, Unknown } kind = Unknown;
  long long v = 0;  // Int, Multiple
  int param = -1;   // Param, SizeOfParam
};

// The alternatives of an expression; `cond` is the condition text of a conditional expression
// (two conditions with the same text choose the same way).
struct Values {
  std::vector<Value> alts;
  std::string cond;
};

struct Range {
  size_t from, to;  // [from, to)
};

// Tokens are joined by single blanks, so conditions that differ only in spacing or line breaks
// compare equal.
std::string textOf(const Source& src, Range r) {
  std::string t;
  for (size_t k = r.from; k < r.to; ++k) t += src.toks[k].text + " ";
  return t;
}

// The top-level pieces of [from, to) split at `sep`.
std::vector<Range> splitAt(const Source& src, Range r, const char* sep) {
  std::vector<Range> parts;
  // Separators inside brackets are ignored. An empty range gives one empty piece, not none, so the
  // arguments of "f()" are a single piece with from equal to to; the users of argument lists check
  // for that.
  size_t start = r.from;
  for (size_t k = r.from; k < r.to; ++k) {
    const Token& t = src.toks[k];
    if ((is(t, "(") || is(t, "[") || is(t, "{")) && src.match[k] != npos) {
      k = src.match[k];
      continue;
    }
    if (is(t, sep)) {
      parts.push_back({start, k});
      start = k + 1;
    }
  }
  parts.push_back({start, r.to});
  return parts;
}

// The innermost functions around token k, innermost first.
std::vector<const Function*> enclosing(const Source& src, size_t k) {
  std::vector<const Function*> fs;
  for (const Function& f : src.functions)
    if (f.open < k && k < f.close) fs.insert(fs.begin(), &f);
  return fs;
}

struct Context {
  const Source* src;
  // Moves back to the assignment when a local is followed, so that the names on its right side are
  // looked up as they stood there.
  size_t at;  // the token whose surroundings name the identifiers
  const std::map<std::string, std::optional<long long>>* globals;
};

Values resolve(const Context& cx, Range r, int depth = 0);

Value single(Value::Kind kind, long long v = 0, int param = -1) {
  Value x;
  x.kind = kind;
  x.v = v;
  x.param = param;
  return x;
}

Values one(Value v) {
  return Values{{v}, ""};
}

// An identifier: a parameter of the innermost named function, a local named before `at` in the
// functions around it, a constant of the file, a constant of the headers.
Values resolveName(const Context& cx, const std::string& name, int depth) {
  if (name == "nullptr" || name == "NULL") return one(single(Value::Null));
  const Source& src = *cx.src;
  // Works outwards, so a name inside a lambda can also be a local or a parameter of the function
  // around it. A lambda's own parameter is unknown, because calls are not followed through a
  // lambda.
  for (const Function* f : enclosing(src, cx.at)) {
    for (size_t i = 0; i < f->params.size(); ++i)
      if (f->params[i] == name)
        return one(f->name.empty() ? single(Value::Unknown) : single(Value::Param, 0, int(i)));
    // The last "name = ..." before the use, in this body.
    for (size_t k = cx.at; k-- > f->open + 1;) {
      if (src.toks[k].kind != Tok::Id || src.toks[k].text != name || !is(src.toks[k + 1], "="))
        continue;
      // "x.n = 3" sets a member, not the local n.
      if (k > 0 && (is(src.toks[k - 1], ".") || is(src.toks[k - 1], "->"))) continue;
      // Named in a block that has ended before the use: another variable.
      const size_t b = src.block[k];
      // For "{ int n = 3; } f(n);" the block of the assignment closes before the use, so the 3
      // must not be taken.
      if (b != npos && src.match[b] != npos && src.match[b] < cx.at) continue;
      size_t end = k + 2;
      // The assigned expression ends at the first ";" or "," outside brackets: in "n = f(a, b), m
      // = 2" that is the second comma.
      while (end < f->close && !is(src.toks[end], ";") && !is(src.toks[end], ",")) {
        const Token& t = src.toks[end];
        end = (is(t, "(") || is(t, "[") || is(t, "{")) && src.match[end] != npos
                  ? src.match[end] + 1
                  : end + 1;
      }
      // A count changed after it was set is not read.
      for (size_t q = k + 1; q < cx.at; ++q) {
        if (src.toks[q].text != name) continue;
        // Looks at both neighbours to catch "++n" as well as "n += 2".
        for (const Token* nb : {&src.toks[q - 1], &src.toks[q + 1]})
          for (const char* op : {"++", "--", "+=", "-=", "*=", "/="})
            if (is(*nb, op)) return one(single(Value::Unknown));
      }
      Context local = cx;
      // Looking from the assignment itself keeps "n = n" from finding itself again: only earlier
      // assignments are seen.
      local.at = k;
      return resolve(local, {k + 2, end}, depth + 1);
    }
  }
  // The file's own constants hide those of the headers. A name found without a value is unknown,
  // and the search does not go on to the next table.
  for (const auto* table : {&src.constants, cx.globals}) {
    auto it = table->find(name);
    if (it != table->end())
      return one(it->second ? single(Value::Int, *it->second) : single(Value::Unknown));
  }
  return one(single(Value::Unknown));
}

Values resolve(const Context& cx, Range r, int depth) {
  const Source& src = *cx.src;
  const auto& t = src.toks;
  // The depth limit stops chains of names that refer to one another; a chain longer than that is
  // reported as unknown.
  if (depth > 8 || r.from >= r.to) return one(single(Value::Unknown));
  // ( X ), &X
  if (is(t[r.from], "(") && src.match[r.from] == r.to - 1)
    return resolve(cx, {r.from + 1, r.to - 1}, depth + 1);
  // An address counts as the thing it points to, so "&v" for a parameter v still resolves to that
  // parameter.
  if (is(t[r.from], "&")) return resolve(cx, {r.from + 1, r.to}, depth + 1);
  // C ? A : B
  for (size_t k = r.from; k < r.to; ++k) {
    if ((is(t[k], "(") || is(t[k], "[") || is(t[k], "{")) && src.match[k] != npos) {
      k = src.match[k];
      continue;
    }
    if (!is(t[k], "?")) continue;
    // Finds the ":" that belongs to this "?". In "c ? a ? 1 : 2 : 3" the inner "?" raises the
    // count to 1, the first ":" lowers it, and the second one is taken.
    int nested = 0;
    for (size_t c = k + 1; c < r.to; ++c) {
      if ((is(t[c], "(") || is(t[c], "[") || is(t[c], "{")) && src.match[c] != npos) {
        c = src.match[c];
        continue;
      }
      if (is(t[c], "?")) ++nested;
      if (!is(t[c], ":") || nested-- > 0) continue;
      Values a = resolve(cx, {k + 1, c}, depth + 1), b = resolve(cx, {c + 1, r.to}, depth + 1);
      // The alternatives of A come before those of B. call() relies on this order when it pairs
      // ids and counts by position.
      Values both{a.alts, textOf(src, {r.from, k})};
      both.alts.insert(both.alts.end(), b.alts.begin(), b.alts.end());
      return both;
    }
    return one(single(Value::Unknown));
  }
  const size_t n = r.to - r.from;
  // static_cast<T>(X)
  if (t[r.from].text == "static_cast" && is(t[r.to - 1], ")") && src.match[r.to - 1] != npos)
    return resolve(cx, {src.match[r.to - 1] + 1, r.to - 1}, depth + 1);
  if (n == 1 && t[r.from].kind == Tok::Num) {
    const std::optional<long long> v = integerOf(t[r.from].text);
    return one(v ? single(Value::Int, *v) : single(Value::Unknown));
  }
  if (n == 1 && t[r.from].kind == Tok::Id) return resolveName(cx, t[r.from].text, depth);
  // P.size(), std::size(P) of a parameter P
  std::optional<std::string> sized;
  // The token counts are exact: "p.size()" has five tokens and "std::size(p)" six, so longer
  // expressions around them do not match.
  if (n == 5 && t[r.from].kind == Tok::Id && is(t[r.from + 1], ".") && t[r.from + 2].text == "size")
    sized = t[r.from].text;
  if (n == 6 && t[r.from].text == "std" && t[r.from + 2].text == "size") sized = t[r.from + 4].text;
  if (sized) {
    // Only the size of a parameter is useful, since a caller can supply it; the size of a local
    // stays unknown.
    const Values p = resolveName(cx, *sized, depth + 1);
    if (p.alts.size() == 1 && p.alts[0].kind == Value::Param)
      return one(single(Value::SizeOfParam, 0, p.alts[0].param));
    return one(single(Value::Unknown));
  }
  // K * X or X * K: a multiple of K
  const std::vector<Range> factors = splitAt(src, r, "*");
  if (factors.size() == 2) {
    // The first side with a known number wins. "3 * n" becomes a multiple of 3, and so does "3 *
    // 4", which is not worked out to 12. Something like "2 + 3 * n" splits into "2 + 3" and "n",
    // and the first of these is unknown.
    for (int side = 0; side < 2; ++side) {
      const Values k = resolve(cx, factors[side], depth + 1);
      if (k.alts.size() == 1 && k.alts[0].kind == Value::Int)
        return one(single(Value::Multiple, k.alts[0].v));
    }
  }
  return one(single(Value::Unknown));
}

// ---- send functions ----

// Where a send function finds its id, value count and values: an argument, or fixed.
struct Signature {
  // Argument positions count from 0.
  int idArg = -1;
  std::vector<long long> ids;  // when idArg < 0
  Value count;                 // Int, Multiple, or Param/SizeOfParam naming an argument
  int valuesArg = -1;          // -1: values never null
  bool nullValues = false;     // the function passes no values
  // learn() uses this order to tell whether two signatures are equal, so a new field has to be
  // added here too, or different signatures would be taken for one.
  bool operator<(const Signature& o) const {
    return std::tie(idArg, ids, count.kind, count.v, count.param, valuesArg, nullValues) <
           std::tie(o.idArg, o.ids, o.count.kind, o.count.v, o.count.param, o.valuesArg,
                    o.nullValues);
  }
};

struct Known {
  std::string scope;  // the file of a function visible only there, empty: everywhere
  Signature sig;
};

// A call is a declaration or definition when a type comes before its name.
bool declaresName(const Source& src, size_t k) {
  // Steps back over qualifiers, so that for "void A::f(" the token examined is "void" and not
  // "::".
  size_t p = k;
  while (p >= 2 && is(src.toks[p - 1], "::") && src.toks[p - 2].kind == Tok::Id) p -= 2;
  if (p == 0) return true;
  const Token& prev = src.toks[p - 1];
  static const std::set<std::string> kBeforeCalls = {"return", "else", "case", "throw", "do"};
  // An identifier before the name is normally a type, as in "void f(", so this is no call. After
  // words such as return a call does follow.
  if (prev.kind == Tok::Id) return !kBeforeCalls.count(prev.text);
  return is(prev, "*") || is(prev, "&") || is(prev, ">") || is(prev, "~") || is(prev, ".") ||
         is(prev, "->");
}

// Elements of a braced list argument, or -1.
int bracedCount(const Source& src, Range r) {
  // The braces must enclose the whole argument: "{a, b}" gives 2, "{}" gives 0 and "v" gives -1.
  if (r.to - r.from < 2 || !is(src.toks[r.from], "{") || src.match[r.from] != r.to - 1) return -1;
  if (r.to - r.from == 2) return 0;
  return static_cast<int>(splitAt(src, {r.from + 1, r.to - 1}, ",").size());
}

class Scanner {
 public:
  Scanner(std::vector<Source> sources) : sources_(std::move(sources)) {
    for (const Source& s : sources_)
      if (s.header)
        for (const auto& [name, v] : s.constants) {
          // Headers that give one name different values leave it without a value, just as within a
          // single file.
          auto [it, fresh] = globals_.emplace(name, v);
          if (!fresh && it->second != v) it->second = std::nullopt;
        }
    for (const Source& s : sources_)
      if (s.header)
        for (size_t k = 0; k + 1 < s.toks.size(); ++k)
          if (s.toks[k].kind == Tok::Id && is(s.toks[k + 1], "(")) declared_.insert(s.toks[k].text);
    Value arg;
    arg.kind = Value::Param;
    // The starting points of the search: the id is argument 0, and the numbers are the positions
    // of the count and the values. msgPut, for example, has its count at 3 and its values at 4.
    auto base = [&](const char* name, int count, int values) {
      Signature sig;
      sig.idArg = 0;
      sig.count = arg;
      sig.count.param = count;
      sig.valuesArg = values;
      known_[name].push_back({"", sig});
    };
    base("msgPut", 3, 4);
    base("msgPutSimple", 2, 3);
    base("MSGPUT", 4, 5);
  }

  MsgSendScan run() {
    // Functions that pass their own parameters on are found until no new one turns up.
    for (size_t before = SIZE_MAX; before != signatureCount();) {
      // One pass may learn a function whose callers were already visited, so passes repeat until
      // the number of signatures stays the same. Nothing is reported before that, since sends
      // through a function not yet learned would be missed.
      before = signatureCount();
      for (const Source& s : sources_) scan(s, nullptr);
    }
    MsgSendScan out;
    for (const Source& s : sources_) scan(s, &out);
    for (const Source& s : sources_)
      for (const auto& [name, v] : s.constants)
        if (v && name.rfind("kMsg", 0) == 0) out.idConstants.emplace(int(*v), s.path);
    return out;
  }

 private:
  size_t signatureCount() const {
    size_t n = 0;
    for (const auto& [name, list] : known_) n += list.size();
    return n;
  }

  // A signature from the same file takes precedence over one valid everywhere, so a file-local
  // function hides a shared one of that name. If several fit, the one learned first is used.
  const Signature* signatureOf(const std::string& name, const Source& src) const {
    auto it = known_.find(name);
    if (it == known_.end()) return nullptr;
    const Signature* global = nullptr;
    for (const Known& k : it->second) {
      if (k.scope == src.path) return &k.sig;
      if (k.scope.empty() && !global) global = &k.sig;
    }
    return global;
  }

  void learn(const std::string& name, const Source& src, const Signature& sig) {
    // A function that no header mentions is visible only in its own file, so functions of the same
    // name in two source files do not mix.
    const std::string scope = src.header || declared_.count(name) ? "" : src.path;
    std::vector<Known>& list = known_[name];
    for (const Known& k : list)
      if (k.scope == scope && !(k.sig < sig) && !(sig < k.sig)) return;
    list.push_back({scope, sig});
  }

  void scan(const Source& src, MsgSendScan* out) {
    const auto& t = src.toks;
    for (size_t k = 0; k + 1 < t.size(); ++k) {
      if (t[k].kind != Tok::Id || !is(t[k + 1], "(") || src.match[k + 1] == npos) continue;
      // Points into known_. Learning a signature for the same name can move that list, so call()
      // must finish with sig before it calls learn().
      const Signature* sig = signatureOf(t[k].text, src);
      if (!sig || declaresName(src, k)) continue;
      const std::vector<Range> args = splitAt(src, {k + 2, src.match[k + 1]}, ",");
      call(src, k, *sig, args, out);
    }
  }

  // The values of argument `i` of a call; `leftOut` when the call leaves it out.
  static Values argument(const Context& cx, const std::vector<Range>& args, int i, Value leftOut) {
    // The last test catches an empty piece, which is how a call without arguments appears.
    if (i < 0 || static_cast<size_t>(i) >= args.size() || args[i].from == args[i].to)
      return one(leftOut);
    return resolve(cx, args[i]);
  }

  // The parameter of the innermost named function that the argument names, or -1.
  static int parameterNamed(const Context& cx, Range a) {
    // Accepts a single identifier only; an expression built from a parameter does not pass the
    // values on unchanged.
    if (a.to - a.from != 1 || cx.src->toks[a.from].kind != Tok::Id) return -1;
    const Values p = resolveName(cx, cx.src->toks[a.from].text, 0);
    return p.alts.size() == 1 && p.alts[0].kind == Value::Param ? p.alts[0].param : -1;
  }

  // Turns one call into a learned signature or a reported send. For "void f(int n, const float* v)
  // { msgPut(5, 0, nullptr, n, v); }" it learns that f sends id 5, with the count in argument 0
  // and the values in argument 1. A later f(3, x) is then reported as id 5 with 3 values.
  void call(const Source& src, size_t k, const Signature& sig, const std::vector<Range>& args,
            MsgSendScan* out) {
    const Context cx{&src, k, &globals_};
    Values ids;
    if (sig.idArg >= 0)
      ids = argument(cx, args, sig.idArg, single(Value::Unknown));
    else
      for (long long id : sig.ids) ids.alts.push_back(single(Value::Int, id));
    Values counts;
    if (sig.count.kind == Value::Param) {
      // A count left out is the default of no values.
      counts = argument(cx, args, sig.count.param, single(Value::Int, 0));
    } else if (sig.count.kind == Value::SizeOfParam) {
      const int n = static_cast<size_t>(sig.count.param) < args.size()
                        ? bracedCount(src, args[sig.count.param])
                        : 0;
      counts = one(n >= 0 ? single(Value::Int, n) : single(Value::Unknown));
    } else {
      counts = one(sig.count);
    }
    // The values: none when the argument is left out or a null pointer.
    Value values = single(sig.nullValues ? Value::Null : Value::Unknown);
    // Values are either null, a parameter of the function around the call, or otherwise unknown,
    // which here means present but not followed.
    if (!sig.nullValues && sig.valuesArg >= 0) {
      const size_t i = static_cast<size_t>(sig.valuesArg);
      if (i >= args.size() || args[i].from == args[i].to) {
        values = single(Value::Null);
      } else if (args[i].to - args[i].from == 1 &&
                 (is(src.toks[args[i].from], "nullptr") || is(src.toks[args[i].from], "NULL") ||
                  is(src.toks[args[i].from], "0"))) {
        values = single(Value::Null);
      } else if (const int p = parameterNamed(cx, args[i]); p >= 0) {
        values = single(Value::Param, 0, p);
      }
    }
    // Without values the count argument does not matter: a call with count 3 and a null pointer is
    // treated as sending none.
    if (values.kind == Value::Null) counts = one(single(Value::Int, 0));

    // The pairs (id, count): conditionals of the same condition choose together.
    std::vector<std::pair<Value, Value>> pairs;
    // For "a ? 1 : 2" as id and "a ? 3 : 0" as count this gives (1, 3) and (2, 0). Combining them
    // freely would add (1, 0) and (2, 3), which cannot happen.
    if (!ids.cond.empty() && ids.cond == counts.cond && ids.alts.size() == counts.alts.size()) {
      for (size_t i = 0; i < ids.alts.size(); ++i) pairs.emplace_back(ids.alts[i], counts.alts[i]);
    } else {
      for (const Value& id : ids.alts)
        for (const Value& c : counts.alts) pairs.emplace_back(id, c);
    }
    const std::vector<const Function*> around = enclosing(src, k);
    const Function* inside = around.empty() ? nullptr : around.front();
    for (const auto& [id, count] : pairs) {
      const bool passesOn = id.kind == Value::Param || count.kind == Value::Param ||
                            count.kind == Value::SizeOfParam || values.kind == Value::Param;
      // Only a named function can be learned. In a lambda that passes on a parameter of the
      // function around it, the call goes on to the reporting below.
      if (passesOn && inside && !inside->name.empty()) {
        // A signature needs an id that is a parameter or a number; with another kind of id the
        // pair is dropped.
        if (id.kind != Value::Param && id.kind != Value::Int) continue;
        Signature w;
        if (id.kind == Value::Param)
          w.idArg = id.param;
        else
          w.ids = {id.v};
        // Positions in the new signature refer to the parameters of the enclosing function, not to
        // those of the function it calls.
        w.count = count;
        w.nullValues = values.kind == Value::Null;
        w.valuesArg = values.kind == Value::Param ? values.param : -1;
        learn(inside->name, src, w);
        continue;
      }
      // The learning passes run without an output and stop here; the final pass reports.
      if (!out) continue;
      const std::string where = src.path + ":" + std::to_string(src.toks[k].line);
      const bool noValues = count.kind == Value::Int && count.v == 0;
      if (noValues && id.kind == Value::Int) {
        out->sends.push_back({where, static_cast<int>(id.v), 0, false});
      } else if (id.kind == Value::Int &&
                 (count.kind == Value::Int || count.kind == Value::Multiple)) {
        // For a multiple, the number is the factor and the last field is true: "3 * n" values are
        // recorded as 3 with the flag set.
        out->sends.push_back({where, static_cast<int>(id.v), static_cast<int>(count.v),
                              count.kind == Value::Multiple});
      } else if (!noValues) {
        const std::string text =
            where + ": " + src.toks[k].text + "(" + textOf(src, {k + 2, src.match[k + 1]}) + ")";
        // The text contains the location, so comparing with the last entry is enough to list a
        // call once even when several of its pairs cannot be read.
        if (out->unread.empty() || out->unread.back() != text) out->unread.push_back(text);
      }
    }
  }

  // Not changed after construction, because the contexts made during a scan hold pointers to these
  // elements.
  std::vector<Source> sources_;
  std::map<std::string, std::optional<long long>> globals_;
  std::set<std::string> declared_;  // names declared in headers
  std::map<std::string, std::vector<Known>> known_;
};

}  // namespace

MsgSendScan scanMessageSends(const std::string& root, const std::vector<std::string>& dirs) {
  std::vector<Source> sources;
  for (const std::string& dir : dirs) {
    const fs::path top = fs::path(root) / dir;
    if (!fs::exists(top)) continue;
    std::vector<fs::path> files;
    for (const auto& e : fs::recursive_directory_iterator(top)) {
      const fs::path& p = e.path();
      // Test sources are left out so that their calls do not count as sends of the program.
      if (!e.is_regular_file() || p.string().find("/tests/") != std::string::npos) continue;
      const std::string ext = p.extension().string();
      if (ext == ".cpp" || ext == ".h" || ext == ".y") files.push_back(p);
    }
    // The directory iterator promises no order. Sorting makes the result repeatable, including
    // which signature is learned first and which file is kept for an id.
    std::sort(files.begin(), files.end());
    for (const fs::path& p : files)
      sources.push_back(readSource(p, fs::relative(p, root).string()));
  }
  return Scanner(std::move(sources)).run();
}
