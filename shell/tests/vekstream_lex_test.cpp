// Lexer of the text forms: token dumps of small texts.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "shell/vekstream.h"
#include "vekstream_dump.h"
#include "vekstream_impl.h"

using vektest::dumpText;

namespace {

// Checks how text is split into tokens and how numbers, strings, comments, line numbers and length
// limits come out. A table of short texts goes through dumpText, which demands the text form and
// joins the tokens into one string to compare. The tests after it mostly open a stream themselves,
// because they look at what a dump leaves out: token fields, the error status, the line counter
// and the message on stderr. A plain end and a zero byte both make VekTokenNext return 0, while a
// failure returns VekTOKEN_EOF once, so a failed read shows in a dump as the word EOF.
struct LexCase {
  const char* name;
  // A std::string and not a pointer, so that a case can hold a zero byte: the five bytes of
  // ZeroByteEndsThenGoesOn would otherwise stop after ab.
  std::string text;
  const char* tokens;
};

class LexTable : public ::testing::TestWithParam<LexCase> {};

TEST_P(LexTable, Tokens) {
  EXPECT_EQ(dumpText(GetParam().text), GetParam().tokens) << "text: " << GetParam().text;
}

// The kind in the dump carries the result as much as the value does: 2147483647 stays INT, while
// 2147483648 no longer fits in 32 signed bits and becomes DBL. A word that only begins like a
// number, such as 1.5x or 12-3, comes back whole as one keyword.
const LexCase kCases[] = {
    {"BracesSplitKeywords", "TITL{NAME}", "KW(TITL) START KW(NAME) CLOSE"},
    {"BracesSplitKeywords2", "TITL{NAME", "KW(TITL) START KW(NAME)"},
    {"Blanks", " \t\r\f\v a \n b ", "KW(a) KW(b)"},
    {"LowerCaseVIsALetter", "view v", "KW(view) KW(v)"},
    {"VerticalTabSeparates", "ab\vcd", "KW(ab) KW(cd)"},
    {"BlockComment", "/* x */ a", "SP(/* x */) KW(a)"},
    {"BlockCommentSpanningLines", "/*\nx\n*/a", "SP(/*\nx\n*/) KW(a)"},
    {"BlockCommentWithoutBlankIsKeyword", "/*x*/", "KW(/*x*/)"},
    {"BlockCommentUnterminated", "/* abc", "SP(/* abc*/)"},
    {"BlockCommentAtEnd", "/*", "SP(/**/)"},
    {"BlockCommentBeforeBrace", "/*{ */}", "SP(/*{ */) CLOSE"},
    {"LineComment", "// a b\nc", "SP(// a b) KW(c)"},
    {"LineCommentAtLastLineIsNotComment", "// a", "KW(//) KW(a)"},
    {"LineCommentWithBraceAtEnd", "//a {b", "KW(//a) START KW(b)"},
    {"LineCommentEmpty", "//\nx", "SP(//) KW(x)"},
    {"Integers", "-45 +6 0 007", "INT(-45) INT(6) INT(0) INT(7)"},
    {"IntegerLimits", "2147483647 -2147483648", "INT(2147483647) INT(-2147483648)"},
    {"IntegerBeyondRangeIsReal", "2147483648 -99999999999", "DBL(2147483648) DBL(-99999999999)"},
    {"Doubles", "-2.5e3 .5 5. 1E-3 +.5e+2 3e4",
     "DBL(-2500) DBL(0.5) DBL(5) DBL(0.001) DBL(50) DBL(30000)"},
    {"NotNumbers", "1e +. 5.5.5 . - + e 1.5x 12-3 1e+",
     "KW(1e) KW(+.) KW(5.5.5) KW(.) KW(-) KW(+) KW(e) KW(1.5x) KW(12-3) KW(1e+)"},
    {"HugeExponent", "1e999 1e-999", "DBL(inf) DBL(0)"},
    {"String", "\"abc\" x", "STR(abc) KW(x)"},
    {"StringEscapes", "\"a\\\"b\\\\c\"", "STR(a\"b\\c)"},
    {"StringBackslashNewline", "\"x\\\ny\"", "STR(xy)"},
    {"StringOtherBackslashStays", "\"a\\nb\\\"", "STR(a\\nb\")"},
    {"StringEvenBackslashesClose", "\"a\\\\\"b", "STR(a\\) KW(b)"},
    {"StringUnterminated", "\"abc", "STR(abc)"},
    {"StringEmpty", "\"\"\"\"", "STR() STR()"},
    {"StringWithBracesAndBlanks", "\"{ } //\" }", "STR({ } //) CLOSE"},
    {"HighBytesAreOther", "\xC3\xA9t\xC3\xA9", "KW(\xC3\xA9t\xC3\xA9)"},
    {"ZeroByteEndsThenGoesOn", std::string("ab\0cd", 5), "KW(ab)"},
    {"Empty", "", ""},
};

// The first field becomes part of the test name, so it has to be unique in the table and made of
// characters that are valid in an identifier.
INSTANTIATE_TEST_SUITE_P(Lexer, LexTable, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Lexer, ZeroByteReadsAsEndAndReadingGoesOn) {
  // Ten characters are written out; the length of 11 also takes in the literal's own terminating
  // zero, so the last dump stops at a zero byte as well.
  const std::string text("ab\0cd\0\"x\0y", 11);
  int form = VekFORM_TEXT;
  VekStream* s = vektest::openMemory(text, &form);
  EXPECT_EQ(vektest::dump(s), "KW(ab)");
  // VekTokenNext returned 0 here, but the stream's current token still says VekTOKEN_EOF; callers
  // must not expect the two values to be equal.
  EXPECT_EQ(VekStreamToken(s)->kind, VekTOKEN_EOF);
  EXPECT_EQ(vektest::dump(s), "KW(cd)");
  EXPECT_EQ(vektest::dump(s), "STR(x) KW(y)");  // a zero byte closes a string like a quote
  EXPECT_EQ(VekTokenNext(s, nullptr), 0);
  EXPECT_EQ(VekTokenNext(s, nullptr), 0);
  EXPECT_EQ(VekStreamError(s), VekERR_NONE);
  VekStreamClose(s);
}

TEST(Lexer, TokenValues) {
  int form = VekFORM_TEXT;
  const std::string text = "{ 12 2.5 key \"s\" }";
  VekStream* s = vektest::openMemory(text, &form);
  VekToken t;
  ASSERT_EQ(VekTokenNext(s, &t), VekTOKEN_START);
  EXPECT_EQ(t.length, 1);
  EXPECT_STREQ(t.value.text, "{");
  ASSERT_EQ(VekTokenNext(s, &t), VekTOKEN_INTEGER);
  EXPECT_EQ(t.length, 0);
  EXPECT_EQ(t.value.i, 12);
  // bits views the whole 64-bit value, so this fails if the integer is stored without clearing the
  // other 32 bits.
  EXPECT_EQ(t.value.bits >> 32, 0u);  // high half zero
  ASSERT_EQ(VekTokenNext(s, &t), VekTOKEN_DOUBLE);
  EXPECT_EQ(t.length, 0);
  EXPECT_EQ(t.value.d, 2.5);
  ASSERT_EQ(VekTokenNext(s, &t), VekTOKEN_KEYWORD);
  EXPECT_EQ(t.length, 3);
  EXPECT_STREQ(t.value.text, "key");
  // The token argument may be null; the token is then read from the stream itself, as the next
  // line does.
  ASSERT_EQ(VekTokenNext(s, nullptr), VekTOKEN_STRING);
  EXPECT_STREQ(VekStreamToken(s)->value.text, "s");  // current token readable in the stream
  ASSERT_EQ(VekTokenNext(s, &t), VekTOKEN_END);
  EXPECT_STREQ(t.value.text, "}");
  EXPECT_EQ(VekTokenNext(s, &t), 0);
  EXPECT_EQ(t.kind, VekTOKEN_EOF);
  EXPECT_EQ(t.value.text, nullptr);
  VekStreamClose(s);
}

// Reals are read as the C library reads them in the C locale, bit for bit: the common short
// forms, the limits of exact digits (2^53) and powers of ten (10^22), long digit strings,
// signed zeros, trailing zeros, and the writer's 16-digit form of values of every scale.
TEST(Lexer, RealsConvertAsTheCLibrary) {
  std::vector<std::string> texts = {
      "1.000000000000000e-05", "5.500000000000000e-02", "0.000000000000000e+00",
      "-0.000000000000000e+00", "-0.0", "+2.5", "2.", ".5", "-.5e1", "1e22", "1e23",
      "9007199254740992.0", "9007199254740993.0", "9007199254740993e-10", "1.7976931348623157e308",
      "2.2250738585072014e-308", "4.9e-324", "1e-400", "1e400", "123456789012345678901234.5",
      "0.1", "0.3", "1.5e-22", "1.5e-23", "15000000000000000000000000e-30", "3.0e+0022",
      "1E5", "-7.25E-3", "00000000000000000000000001.5", "1.0000000000000000000000000000",
      "4294967296", "-2147483649", "12345678901234567890"};
  // A fixed seed gives the same bit patterns on every run, so a failing text can be reproduced.
  uint64_t state = 88172645463325252ull;
  for (int k = 0; k < 2000; ++k) {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    double v;
    std::memcpy(&v, &state, sizeof v);
    // Infinities and NaNs print as words, which the lexer would return as keywords, not as
    // numbers.
    if (!std::isfinite(v)) continue;
    char buf[64];
    // Odd rounds print 16 significant digits, which may round the value; even rounds print 17,
    // enough to give back the same double.
    std::snprintf(buf, sizeof buf, k % 2 ? "%.15e" : "%.17g", v);
    texts.push_back(buf);
    // Values from 0 to 99999.999 in fixed notation, so each ends in zeros: 12345678 becomes
    // 12345.678000.
    std::snprintf(buf, sizeof buf, "%.6f", static_cast<double>(state % 100000000) * 1e-3);
    texts.push_back(buf);
  }
  std::string all;
  // All texts share one stream, a line each, and are read back in step with the list. One text
  // split into two tokens would shift the rest, hence the ASSERT on the kind below.
  for (const std::string& t : texts) all += t + "\n";
  int form = VekFORM_TEXT;
  VekStream* s = vektest::openMemory(all, &form);
  for (const std::string& t : texts) {
    VekToken tok;
    const int kind = VekTokenNext(s, &tok);
    if (kind == VekTOKEN_INTEGER) {
      EXPECT_EQ(tok.value.i, std::strtoll(t.c_str(), nullptr, 10)) << t;
      continue;
    }
    ASSERT_EQ(kind, VekTOKEN_DOUBLE) << t;
    const double want = std::strtod(t.c_str(), nullptr);
    // Comparing bytes tells -0.0 from 0.0, which == would treat as equal.
    EXPECT_EQ(std::memcmp(&tok.value.d, &want, sizeof want), 0)
        << t << ": " << tok.value.d << " against " << want;
  }
  VekStreamClose(s);
}

TEST(Lexer, LineCounting) {
  int form = VekFORM_TEXT;
  const std::string text = "a\n\"x\ny\"\n/* 1\n2 */ b\n// c\n\n d \"e\\\nf\" g";
  VekStream* s = vektest::openMemory(text, &form);
  const int expected[] = {1, 3, 5, 5, 6, 8, 9, 9};  // line after each token
  for (int line : expected) {
    ASSERT_GT(VekTokenNext(s, nullptr), 0);
    EXPECT_EQ(VekStreamLine(s), line) << vektest::show(*VekStreamToken(s));
  }
  EXPECT_EQ(VekTokenNext(s, nullptr), 0);
  VekStreamClose(s);
}

// A keyword of n characters, alone in the text.
std::string keywordOf(size_t n) { return std::string(n, 'k'); }

TEST(Lexer, KeywordLengthLimit) {
  // 4094 is the longest keyword accepted. The loop below shows that a line comment over the limit
  // fails in the same way, whereas strings and block comments are cut.
  EXPECT_EQ(dumpText(keywordOf(4094) + " x"), "KW(" + keywordOf(4094) + ") KW(x)");
  // 4095 characters and the one after them fill the scanner's 4096.
  for (const std::string& text : {keywordOf(4095), keywordOf(4095) + " x", keywordOf(9000),
                                  "//" + std::string(5000, ' ') + "\nx", "12" + keywordOf(4093)}) {
    int form = VekFORM_TEXT;
    VekStream* s = vektest::openMemory(text, &form, "big.udm");
    // The message is printed while VekTokenNext runs, so the capture has to start before the call.
    testing::internal::CaptureStderr();
    // A failure returns VekTOKEN_EOF itself, not 0; that is how a caller tells it from a plain
    // end.
    EXPECT_EQ(VekTokenNext(s, nullptr), VekTOKEN_EOF);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("Maximum token length exceeded"), std::string::npos) << err;
    EXPECT_NE(err.find("File big.udm, Line 1"), std::string::npos) << err;
    EXPECT_EQ(VekStreamError(s), VekERR_TOKEN_LENGTH);
    EXPECT_EQ(VekStreamToken(s)->kind, VekTOKEN_EOF);
    // The error is handed out once; then the stream has ended.
    EXPECT_EQ(VekTokenNext(s, nullptr), 0);
    EXPECT_EQ(VekTokenNext(s, nullptr), 0);
    VekStreamClose(s);
  }
}

TEST(Lexer, LongStringsAndCommentsAreCut) {
  const std::string body(5000, 's');
  EXPECT_EQ(dumpText("\"" + body + "\" x"), "STR(" + body.substr(0, 4094) + ") KW(x)");
  // Exactly 4094 characters fit, so nothing is lost at the boundary.
  EXPECT_EQ(dumpText("\"" + body.substr(0, 4094) + "\""), "STR(" + body.substr(0, 4094) + ")");
  // A long block comment keeps 4096 characters, ending in "*/", and the rest is dropped.
  const std::string comment = "/* " + body + " */";
  // The closing mark takes 2 of the 4096 characters, which leaves 4094 for the opening mark and
  // the body. A comment that is never closed gets the same ending.
  const std::string kept = comment.substr(0, 4094) + "*/";
  EXPECT_EQ(dumpText(comment + " x"), "SP(" + kept + ") KW(x)");
  EXPECT_EQ(dumpText("/* " + body), "SP(" + kept + ")");
  // Escape parity is kept over the dropped part too.
  EXPECT_EQ(dumpText("\"" + body + "\\\" y\" z"), "STR(" + body.substr(0, 4094) + ") KW(z)");
}

// A line comment that turns out not to be one gives back what it read, also across windows.
TEST(Lexer, PutBackAcrossWindows) {
  const std::string tail(3000, 'q');
  // The two slashes stand 1096 characters before the end of a window, so the window ends 1092
  // characters into the tail. No newline follows, so the 3006 characters up to the zero byte are
  // scanned as a possible comment and then read again as three keywords.
  const std::string text = std::string(kVekWindow - 1096, ' ') + "//a " + tail + " b" +
                           std::string(1, '\0') + "c";
  std::string expected = "KW(//a) KW(" + tail + ") KW(b)";
  // Through a file the text comes a window at a time, so the scan crosses a refill.
  FILE* f = std::tmpfile();
  std::fwrite(text.data(), 1, text.size(), f);
  std::rewind(f);
  int form = VekFORM_TEXT;
  VekStream* s = VekStreamOpen("f", 0, &form, f, 0, nullptr);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(vektest::dump(s), expected);
  EXPECT_EQ(vektest::dump(s), "KW(c)");
  VekStreamClose(s);
  std::fclose(f);
  // The same text from memory must give the same tokens, whatever the source does at window ends.
  EXPECT_EQ(dumpText(text), expected);
}

TEST(Lexer, ParseErrorReportsNameLineAndPlainText) {
  int form = VekFORM_TEXT;
  const std::string text = "a\nb";
  VekStream* s = vektest::openMemory(text, &form, "model.udm");
  VekTokenNext(s, nullptr);
  VekTokenNext(s, nullptr);
  testing::internal::CaptureStderr();
  // The percent sign shows that the message is printed as it stands and not used as a format.
  VekParseError(s, "bad 100% value");
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("| File model.udm, Line 2\n"), std::string::npos) << err;
  EXPECT_NE(err.find("| bad 100% value\n"), std::string::npos) << err;
  VekStreamClose(s);
  testing::internal::CaptureStderr();
  VekParseError(nullptr, "x");
  EXPECT_NE(testing::internal::GetCapturedStderr().find("File , Line 1"), std::string::npos);
}

}  // namespace

namespace {

// A line comment left open at the end of a short file read through the detection bytes.
TEST(Lexer, OpenLineCommentAtEndOfDetectedShortText) {
  // Seven bytes, one short of the eight read to detect a form. The first dump stops at the zero
  // byte; after it the slashes meet the end without a newline, so they are a keyword and not a
  // comment.
  const std::string text(" c\n\0// ", 7);
  int form = 0;
  VekStream* s = vektest::openMemory(text, &form);
  ASSERT_EQ(form, VekFORM_TEXT);
  EXPECT_EQ(vektest::dump(s), "KW(c)");
  EXPECT_EQ(vektest::dump(s), "KW(//)");
  EXPECT_EQ(VekTokenNext(s, nullptr), 0);
  VekStreamClose(s);
}

}  // namespace
