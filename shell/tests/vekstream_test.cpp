// Token stream: forms and their detection, binary and compressed readers, writers, bad input.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "shell/vekstream.h"
#include "vekstream_dump.h"
#include "vekstream_impl.h"

using namespace vektest;

namespace {

// Checks that tokens written in each of the eight forms are detected and read back, and that
// damaged or cut input ends with an error status instead of wrong tokens. Most tests build bytes
// with writeTokens or with zlib, open them through a FILE, a memory buffer or a read callback, and
// compare a dump with an expected string. The form argument works both ways: 0 or an out-of-range
// value asks for detection, another value demands that form, and the form found is written back.
// It therefore has to be set again before each open that should detect.
std::string hex(const std::string& b) {
  std::string out;
  char h[4];
  // The bytes must be unsigned: where plain char is signed, C3 would widen to FFFFFFC3 and be cut
  // to FFF by the four-byte buffer.
  for (unsigned char c : b) {
    std::snprintf(h, sizeof h, "%02X", c);
    out += h;
  }
  return out;
}

// The caller closes the file, and closing removes it, as tmpfile promises. It is opened in binary
// mode, so carriage returns in the data reach the stream unchanged.
FILE* fileWith(const std::string& data) {
  FILE* f = std::tmpfile();
  std::fwrite(data.data(), 1, data.size(), f);
  // Opening a stream reads from the current position, which is at the end after the write.
  std::rewind(f);
  return f;
}

// Dump of a buffer read through a file, with the form found.
std::string dumpFile(const std::string& data, int* form, int* error = nullptr) {
  FILE* f = fileWith(data);
  VekStream* s = VekStreamOpen("file", 0, form, f, 0, nullptr);
  std::string out = s ? dump(s) : "(null)";
  // The status belongs to the stream, so it is fetched before the close.
  if (error) *error = VekStreamError(s);
  VekStreamClose(s);
  std::fclose(f);
  return out;
}

std::string dumpMemory(const std::string& data, int* form, int* error = nullptr) {
  VekStream* s = openMemory(data, form);
  std::string out = s ? dump(s) : "(null)";
  if (error) *error = VekStreamError(s);
  VekStreamClose(s);
  return out;
}

// Reads a stream to its very end (past zero bytes of a text form) and gives its error status.
int readAllError(const std::string& data) {
  int form = 0;
  VekStream* s = openMemory(data, &form);
  // A return of 0 cannot stop the loop, since a zero byte in text also gives 0 and reading goes on
  // behind it. The fixed count ends the loop on any data, and a refused open skips it.
  for (int k = 0; k < 100000 && s; ++k) VekTokenNext(s, nullptr);
  const int error = VekStreamError(s);
  VekStreamClose(s);
  return error;
}

// Raw deflate, or a gzip member with the given header fields, made by zlib itself.
std::string zlibCompress(const std::string& text, int windowBits, gz_header* header = nullptr) {
  z_stream zs{};
  EXPECT_EQ(deflateInit2(&zs, 9, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY), Z_OK);
  // zlib takes the header only after deflateInit2 and before the first deflate call.
  if (header) {
    EXPECT_EQ(deflateSetHeader(&zs, header), Z_OK);
  }
  // deflate is called just once with Z_FINISH, so the output must fit in one go; otherwise the
  // call would not return Z_STREAM_END.
  std::string out(deflateBound(&zs, text.size()) + 512, '\0');
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
  zs.avail_in = static_cast<uInt>(text.size());
  zs.next_out = reinterpret_cast<Bytef*>(out.data());
  zs.avail_out = static_cast<uInt>(out.size());
  EXPECT_EQ(deflate(&zs, Z_FINISH), Z_STREAM_END);
  out.resize(zs.total_out);
  deflateEnd(&zs);
  return out;
}

std::string zlibGunzip(const std::string& gz) {
  z_stream zs{};
  // 31 is the largest window, 15, plus 16 for gzip only, so zlib itself checks the header, the
  // check value and the length.
  EXPECT_EQ(inflateInit2(&zs, 31), Z_OK);
  // The output has a fixed size of 1 MiB; a longer text would fail the Z_STREAM_END check below.
  std::string out(1 << 20, '\0');
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(gz.data()));
  zs.avail_in = static_cast<uInt>(gz.size());
  zs.next_out = reinterpret_cast<Bytef*>(out.data());
  zs.avail_out = static_cast<uInt>(out.size());
  EXPECT_EQ(inflate(&zs, Z_FINISH), Z_STREAM_END);
  out.resize(zs.total_out);
  inflateEnd(&zs);
  return out;
}

const std::string kText = "TITL { NAME \"part 1\" } // header\nNODE { 1 -2.5e3 .5 } ENDF";
const char* const kTextDump =
    "KW(TITL) START KW(NAME) STR(part 1) CLOSE SP(// header) KW(NODE) START INT(1) DBL(-2500) "
    "DBL(0.5) CLOSE KW(ENDF)";

// Every kind a writer takes, layout included.
std::vector<VekToken> allKinds() {
  // 200 and 60000 lie above the signed limits of one and two bytes, so a reader that extends the
  // sign would show negative numbers.
  return {tok(VekTOKEN_START),
          tokText(VekTOKEN_KEYWORD, "NODE"),
          tokInt(VekTOKEN_INTEGER, -7),
          tokInt(VekTOKEN_1BYTE, 200),
          tokInt(VekTOKEN_2BYTE, 60000),
          tokInt(VekTOKEN_TRUE, 1),
          tokInt(VekTOKEN_FALSE, 0),
          tokFloat(0.1f),
          tokDouble(1e-300),
          tokDouble(2.0),
          tokText(VekTOKEN_STRING, "a \"q\" \\ b\nline"),
          tokText(VekTOKEN_SPACE, "/* c */"),
          tokCount(VekTOKEN_TAB, 2),
          tokCount(VekTOKEN_RETURN, 1),
          tokCount(VekTOKEN_NEWLINE, 2),
          tokText(VekTOKEN_KEYWORD, "x"),
          tok(VekTOKEN_END),
          tokText(VekTOKEN_SPACE, "// tail")};
}
// Binary forms keep the kind and width of each number. The three layout tokens, with counts and no
// text, leave no trace.
const char* const kBinaryDump =
    "START KW(NODE) INT(-7) BYTE(200) SHORT(60000) TRUE(1) FALSE(0) FLOAT(0.100000001) "
    "DBL(1e-300) DBL(2) STR(a \"q\" \\ b\nline) SP(/* c */) KW(x) CLOSE "
    "SP(// tail)";
const char* const kTextFormDump =
    "START KW(NODE) INT(-7) INT(200) INT(60000) INT(1) INT(0) DBL(0.10000000000000001) "
    "DBL(1e-300) DBL(2) STR(a \"q\" \\ b\nline) SP(/* c */) KW(x) CLOSE "
    "SP(// tail)";

// Form 8 is compressed too but carries binary tokens, so it belongs with 2 to 4.
bool isTextForm(int form) { return form == 1 || (form >= 5 && form <= 7); }

TEST(StreamDetect, TextAndShortFiles) {
  for (const std::string& data : {kText, std::string("1 2"), std::string(""), std::string("x")}) {
    int form = 0;
    const std::string viaFile = dumpFile(data, &form);
    EXPECT_EQ(form, VekFORM_TEXT);
    form = 0;
    EXPECT_EQ(dumpMemory(data, &form), viaFile);
    EXPECT_EQ(form, VekFORM_TEXT);
    form = 42;  // out of range: detect
    EXPECT_EQ(dumpMemory(data, &form), viaFile);
    EXPECT_EQ(form, VekFORM_TEXT);
  }
  int form = 0;
  EXPECT_EQ(dumpFile(kText, &form), kTextDump);
  EXPECT_EQ(dumpFile("1 2", &form), "INT(1) INT(2)");  // fewer than 8 bytes: text from byte 1
}

TEST(StreamDetect, RequiredFormMismatchGivesNullAndRewinds) {
  FILE* f = fileWith(kText);
  // One FILE serves all seven attempts, which works only because a refused open puts the position
  // back to 0.
  for (int want = 2; want <= 8; ++want) {
    int form = want;
    EXPECT_EQ(VekStreamOpen("t", 0, &form, f, 0, nullptr), nullptr) << want;
    EXPECT_EQ(form, VekFORM_NONE);
    EXPECT_EQ(std::ftell(f), 0) << want;
  }
  std::fclose(f);
  // Required text over a binary file reads its bytes as text.
  const std::string bin = writeTokens(VekFORM_BINARY, {tokText(VekTOKEN_KEYWORD, "abc")});
  int form = VekFORM_TEXT;
  // (the zero byte of the magic reads as the end of the text)
  EXPECT_EQ(dumpMemory(bin, &form), "KW(\x12\x39>1BI)");
  EXPECT_EQ(form, VekFORM_TEXT);
}

TEST(StreamDetect, EveryWrittenFormIsFoundAndRead) {
  for (int form = 1; form <= 8; ++form) {
    int failures = -1;
    const std::string bytes = writeTokens(form, allKinds(), &failures);
    EXPECT_EQ(failures, 0) << form;
    const char* expected = isTextForm(form) ? kTextFormDump : kBinaryDump;
    // 0 goes through detection, the form itself through the check of a demanded form; both must
    // give the same tokens.
    for (int want : {0, form}) {
      int found = want;
      int error = -1;
      EXPECT_EQ(dumpMemory(bytes, &found, &error), expected) << "form " << form;
      EXPECT_EQ(found, form);
      EXPECT_EQ(error, VekERR_NONE);
      found = want;
      EXPECT_EQ(dumpFile(bytes, &found, &error), expected) << "form " << form << " via file";
      EXPECT_EQ(found, form);
      EXPECT_EQ(error, VekERR_NONE);
    }
  }
}

TEST(StreamWrite, TextFormLayout) {
  // 2.0 keeps its point so that it reads back as a double and not as an integer. The two blanks,
  // the tab and the two newlines before x match the layout counts 2, 1 and 2. The newline after
  // the last comment is needed, because a line comment without one is read as keywords.
  EXPECT_EQ(writeTokens(VekFORM_TEXT, allKinds()),
            "{NODE -7 200 60000 1 0 0.1 1e-300 2.0\"a \\\"q\\\" \\\\ b\nline\"/* c */  \t\n\nx}"
            "// tail\n");
  // The gzip form is a real gzip member of the same text.
  EXPECT_EQ(zlibGunzip(writeTokens(VekFORM_GZIP, allKinds())),
            writeTokens(VekFORM_TEXT, allKinds()));
}

TEST(StreamWrite, RefusesWhatItsFormCannotCarry) {
  const std::vector<VekToken> bad = {
      tokText(VekTOKEN_KEYWORD, "a b"), tokText(VekTOKEN_KEYWORD, ""),
      tokText(VekTOKEN_KEYWORD, "//x"), tokText(VekTOKEN_STRING, std::string("a\0b", 3)),
      tokText(VekTOKEN_STRING, std::string(4095, 's')), tokDouble(1.0 / 0.0), tok(12345)};
  // Each token would change or vanish on reading: "a b" becomes two keywords, an empty keyword
  // nothing, a zero byte closes the string, and 4095 characters are one more than the lexer keeps.
  // A refusal also makes the later finish fail, hence two failures.
  for (const VekToken& t : bad) {
    for (int form : {1, 5}) {
      int failures = 0;
      writeTokens(form, {t}, &failures);
      EXPECT_EQ(failures, 2) << show(t) << " form " << form;  // the token and the finish
    }
  }
  // The binary forms carry texts of any content, and skip layout.
  int failures = -1;
  // Texts are stored with their length in front, so blanks, zero bytes and empty texts survive.
  const std::string bin = writeTokens(VekFORM_BINARY, {bad[0], bad[1], bad[3], tokCount(VekTOKEN_TAB, 3)},
                                      &failures);
  EXPECT_EQ(failures, 0);
  int form = 0;
  EXPECT_EQ(dumpMemory(bin, &form), "KW(a b) KW() STR(" + std::string("a\0b", 3) + ")");
}

TEST(StreamWrite, WriterStreamsRefuseWhenFinishedAndBadArguments) {
  // 0 and 9 lie just outside the valid forms 1 to 8.
  EXPECT_EQ(VekStreamCreate("x", 0, stdout), nullptr);
  EXPECT_EQ(VekStreamCreate("x", 9, stdout), nullptr);
  EXPECT_EQ(VekStreamCreate("x", 1, nullptr), nullptr);
  FILE* f = std::tmpfile();
  VekStream* s = VekStreamCreate("x", VekFORM_BINARY, f);
  EXPECT_EQ(VekTokenCallback(s, tok(VekTOKEN_START)), 0);
  EXPECT_EQ(VekStreamFinish(s), 0);
  EXPECT_NE(VekTokenCallback(s, tok(VekTOKEN_END)), 0);
  EXPECT_EQ(VekTokenNext(s, nullptr), 0);
  VekStreamClose(s);
  // Closing the stream leaves the FILE open, so the test closes it, and only after the stream.
  std::fclose(f);
  EXPECT_NE(VekTokenCallback(nullptr, tok(VekTOKEN_END)), 0);
  int form = 0;
  VekStream* r = openMemory(kText, &form);
  EXPECT_NE(VekTokenCallback(r, tok(VekTOKEN_END)), 0);  // a reader has no token callback
  VekStreamClose(r);
}

// The stored magics, XOR value and keystream table are part of the file format.
TEST(StreamFormat, FrozenBytes) {
  // Zeros expose the scrambling: whatever is combined with a zero by XOR appears unchanged in the
  // output.
  const std::vector<VekToken> zeros(4, tokInt(VekTOKEN_INTEGER, 0));
  // Eight magic bytes, then the type byte 08, then the integer with its highest byte first.
  EXPECT_EQ(hex(writeTokens(VekFORM_BINARY, {tokInt(VekTOKEN_INTEGER, 0x01020304)})),
            "12393E314249000208" "01020304");
  EXPECT_EQ(hex(writeTokens(VekFORM_BINARY_XOR, {zeros[0]})), "12393E314249000308" "5A5A5A5A");
  const std::string ks = writeTokens(VekFORM_BINARY_KEYSTREAM, zeros);
  // Four tokens of one type byte and four value bytes follow the magic, 28 bytes in all.
  ASSERT_EQ(ks.size(), 8u + 4 * 5);
  EXPECT_EQ(hex(ks.substr(0, 8)), "12393E3142490004");
  std::string stream;
  for (int k = 0; k < 4; ++k) {
    EXPECT_EQ(ks[8 + 5 * k], 8);  // type bytes are not scrambled
    // For k = 1 the type byte is at 13 and the value starts at 14. The 16 value bytes form one
    // unbroken run of the keystream, so type bytes do not use any of it up.
    stream += ks.substr(9 + 5 * k, 4);
  }
  // The keystream: the output step of RC4 on the stored table, i = j = 0, no key schedule.
  uint8_t S[256];
  // The swaps below change the table, so they work on a copy.
  std::memcpy(S, kVekKeystreamTable, 256);
  std::string expect;
  uint8_t i = 0, j = 0;
  // i and j are single bytes and wrap at 256, as the algorithm requires.
  for (int k = 0; k < 16; ++k) {
    i = static_cast<uint8_t>(i + 1);
    j = static_cast<uint8_t>(j + S[i]);
    std::swap(S[i], S[j]);
    expect += static_cast<char>(S[static_cast<uint8_t>(S[i] + S[j])]);
  }
  EXPECT_EQ(hex(stream), hex(expect));
  EXPECT_EQ(hex(stream), "40D24615AC20556C2BFF0E412777BE8D");
  bool seen[256] = {};
  // The table must hold each byte value once. Swaps keep it that way, but a wrong entry would not
  // show in the 16 bytes compared above.
  for (uint8_t b : kVekKeystreamTable) seen[b] = true;
  EXPECT_EQ(std::count(std::begin(seen), std::end(seen), true), 256);
  // The time field is zero, so the output does not depend on when it is written.
  EXPECT_EQ(hex(writeTokens(VekFORM_GZIP, {}).substr(0, 10)), "1F8B0800000000000003");
  EXPECT_EQ(hex(writeTokens(VekFORM_GZIP_XOR, {}).substr(0, 10)), "12393E31424900060800");
  EXPECT_EQ(hex(writeTokens(VekFORM_GZIP_KEYSTREAM, {}).substr(0, 10)), "12393E31424900070800");
  EXPECT_EQ(hex(writeTokens(VekFORM_GZBINARY_KEYSTREAM, {}).substr(0, 10)),
            "12393E31424900080800");
}

TEST(StreamGzip, HeaderFieldsAreSkipped) {
  gz_header h{};
  // One subfield in gzip layout: a two-byte name, the length 2 with its low byte first, and two
  // bytes of data.
  unsigned char extra[] = {'A', 'B', 2, 0, 'x', 'y'};
  char name[] = "model.udm";
  char comment[] = "written by a test";
  h.extra = extra;
  h.extra_len = sizeof extra;
  h.name = reinterpret_cast<Bytef*>(name);
  h.comment = reinterpret_cast<Bytef*>(comment);
  h.hcrc = 1;
  h.os = 3;
  const std::string gz = zlibCompress(kText, 31, &h);
  // Makes sure that zlib wrote the extra field, name, comment and header check, so that the reader
  // really has all four to skip.
  ASSERT_EQ(static_cast<unsigned char>(gz[3]), 0x04 | 0x08 | 0x10 | 0x02);
  for (int want : {0, 5}) {
    int form = want;
    EXPECT_EQ(dumpMemory(gz, &form), kTextDump);
    EXPECT_EQ(form, VekFORM_GZIP);
    form = want;
    EXPECT_EQ(dumpFile(gz, &form), kTextDump);
  }
}

TEST(StreamGzip, BadHeadersGiveNull) {
  const std::string gz = zlibCompress(kText, 31);
  std::string method9 = gz;
  // Byte 2 is the compression method, and gzip defines only 8, deflate.
  method9[2] = 9;
  std::string reserved = gz;
  // Byte 3 holds the flags, and 0x20 is one of the bits the gzip format reserves.
  reserved[3] = static_cast<char>(0x20);
  std::string openName = gz.substr(0, 10);
  // The flag announces a file name, but the data runs out before the zero byte that should end it.
  openName[3] = 0x08;
  openName += "name without end";
  for (const std::string& data : {method9, reserved, openName, gz.substr(0, 9), gz.substr(0, 2)}) {
    for (int want : {0, 5}) {
      int form = want;
      VekStream* s = openMemory(data, &form);
      // Too short for the 10 bytes of a gzip magic: text; everything else is refused.
      if (data.size() < 10 && want == 0) {
        EXPECT_NE(s, nullptr);
        EXPECT_EQ(form, VekFORM_TEXT);
      } else {
        EXPECT_EQ(s, nullptr) << hex(data.substr(0, 10));
        EXPECT_EQ(form, VekFORM_NONE);
      }
      VekStreamClose(s);
    }
  }
  FILE* f = fileWith(method9);
  int form = 0;
  EXPECT_EQ(VekStreamOpen("m9", 0, &form, f, 0, nullptr), nullptr);
  // A refusal for a bad header also leaves the file at its start, as a form mismatch does.
  EXPECT_EQ(std::ftell(f), 0);
  std::fclose(f);
}

TEST(StreamGzip, TrailerIsChecked) {
  const std::string gz = zlibCompress(kText, 31);
  const size_t n = gz.size();
  struct Case {
    size_t at;
    // The last eight bytes of a gzip member are the check value and then the length; the first and
    // last byte of each is damaged in turn.
    int error;
  } cases[] = {{n - 8, VekERR_CHECK}, {n - 5, VekERR_CHECK}, {n - 4, VekERR_CHECK},
               {n - 1, VekERR_CHECK}};
  for (const Case& c : cases) {
    std::string bad = gz;
    bad[c.at] = static_cast<char>(bad[c.at] ^ 0x01);
    int form = 0, error = 0;
    const std::string out = dumpMemory(bad, &form, &error);
    EXPECT_EQ(error, c.error) << c.at;
    // The tokens come out before the trailer is reached, so the error can only show as a final EOF
    // token.
    EXPECT_EQ(out.substr(out.size() - 3), "EOF") << out;
  }
  // Damage inside the compressed data is an error, never silently different text.
  for (size_t at = 10; at < n - 8; ++at) {
    std::string bad = gz;
    bad[at] = static_cast<char>(bad[at] ^ 0x10);
    const int error = readAllError(bad);
    if (error == VekERR_NONE) {
      // Only a flip of the unused bits after the last block goes unnoticed: the same text.
      int form = 0;
      EXPECT_EQ(dumpMemory(bad, &form), kTextDump) << at;
    }
  }
}

TEST(StreamBinary, EdgeCases) {
  const std::string magic = writeTokens(VekFORM_BINARY, {});
  struct Case {
    const char* name;
    // Payloads with zero bytes need an explicit length. Some literals are split because "\x05abc"
    // would be read as a single hex escape.
    std::string payload;
    const char* tokens;
    // A file that stops between two tokens ends without an error, since the binary form has no end
    // mark; one that stops inside a token is truncated. A length of 7FFFFFFF is merely longer than
    // the data, while 80000000 is negative and counts as damage.
    int error;
  } cases[] = {
      {"EmptyKeyword", std::string("\x0b\0\0\0\0", 5), "KW()", VekERR_NONE},
      {"TypeByte1", "\x01\x02", "EOF", VekERR_DAMAGED},
      {"TypeByte14", "\x02\x0e", "START EOF", VekERR_DAMAGED},
      {"ShortInteger", "\x08\x01\x02", "EOF", VekERR_TRUNCATED},
      {"ShortText", std::string("\x0c\0\0\0\x05" "abc", 8), "EOF", VekERR_TRUNCATED},
      {"HugeLength", "\x0b\x7f\xff\xff\xff" "abc", "EOF", VekERR_TRUNCATED},
      {"NegativeLength", std::string("\x0d\x80\0\0\0", 5), "EOF", VekERR_DAMAGED},
      {"Numbers", std::string("\x06\xff\x07\xff\xfe\x08\xff\xff\xff\xfe", 10),
       "BYTE(255) SHORT(65534) INT(-2)", VekERR_NONE},
      {"Bools", "\x04\x05", "FALSE(0) TRUE(1)", VekERR_NONE},
      {"EndAtTokenBoundary", "\x02\x03", "START CLOSE", VekERR_NONE},
  };
  for (const Case& c : cases) {
    int form = 0, error = -1;
    EXPECT_EQ(dumpMemory(magic + c.payload, &form, &error), c.tokens) << c.name;
    EXPECT_EQ(error, c.error) << c.name;
  }
}

TEST(StreamBinary, LongTextGrowsTheBuffer) {
  const std::string text(5000, 't');
  const std::string bin =
      writeTokens(VekFORM_BINARY, {tokText(VekTOKEN_STRING, text), tokText(VekTOKEN_KEYWORD, "k")});
  int form = 0;
  VekStream* s = openMemory(bin, &form);
  VekToken t;
  ASSERT_EQ(VekTokenNext(s, &t), VekTOKEN_STRING);
  EXPECT_EQ(std::string(t.value.text, t.length), text);
  // 5000 characters and a closing zero need more than 4096 bytes, so the buffer has 8192;
  // textCapacity leaves out one byte.
  EXPECT_EQ(s->textCapacity + 1, 8192u);
  // A short text after the long one must get its own closing zero, or the rest of the old text
  // would show behind it.
  ASSERT_EQ(VekTokenNext(s, &t), VekTOKEN_KEYWORD);
  EXPECT_STREQ(t.value.text, "k");
  VekStreamClose(s);
}

TEST(StreamEnd, EndIsFinal) {
  for (int form : {1, 2, 5, 8}) {
    const std::string bytes = writeTokens(form, {tokInt(VekTOKEN_INTEGER, 3)});
    int found = 0;
    VekStream* s = openMemory(bytes, &found);
    VekToken t;
    EXPECT_EQ(VekTokenNext(s, &t), VekTOKEN_INTEGER);
    for (int k = 0; k < 3; ++k) {
      EXPECT_EQ(VekTokenNext(s, &t), 0);
      EXPECT_EQ(t.kind, VekTOKEN_EOF);
      // Nothing of the integer 3 may stay behind in the end token.
      EXPECT_EQ(t.value.bits, 0u);
    }
    VekStreamClose(s);
  }
}

// A read callback that hands out a buffer in pieces.
struct Pieces {
  // Borrowed from the test, whose string must live as long as the stream reads from it.
  const std::string* data;
  size_t at;
  size_t piece;
  // Keeps the bytes handed out alive after the callback returns; the next call overwrites them.
  std::string copy;
} gPieces;

int pieceReader(void* source, unsigned char** buffer, size_t* count) {
  // Since no data pointer is passed to VekStreamOpen, the callback gets the stream's name as its
  // source.
  EXPECT_STREQ(static_cast<const char*>(source), "pieces");
  // A nonzero return tells the stream that the input has ended.
  if (gPieces.at >= gPieces.data->size()) return 1;
  const size_t n = std::min(gPieces.piece, gPieces.data->size() - gPieces.at);
  gPieces.copy = gPieces.data->substr(gPieces.at, n);
  gPieces.at += n;
  *buffer = reinterpret_cast<unsigned char*>(gPieces.copy.data());
  *count = n;
  return 0;
}

TEST(StreamInput, ReadCallbackPiecesGiveTheSameTokens) {
  std::vector<VekToken> tokens = allKinds();
  // At 6006 characters this comment is longer than the largest piece, so it always spans several
  // calls.
  tokens.push_back(tokText(VekTOKEN_SPACE, "/* " + std::string(6000, 'z') + " */"));
  for (int form = 1; form <= 8; ++form) {
    int failures = -1;
    const std::string bytes = writeTokens(form, tokens, &failures);
    ASSERT_EQ(failures, 0);
    int found = 0;
    const std::string whole = dumpMemory(bytes, &found);
    // Pieces of 1 and 3 bytes split even the magic, so detection has to gather it over several
    // calls.
    for (size_t piece : {1, 3, 4096, 5000}) {
      // The callback keeps its position in this global, so it is reset before each open.
      gPieces = {&bytes, 0, piece, {}};
      found = 0;
      VekStream* s = VekStreamOpen("pieces", 1, &found, nullptr, 0, pieceReader);
      ASSERT_NE(s, nullptr) << form << " " << piece;
      EXPECT_EQ(found, form);
      EXPECT_EQ(dump(s), whole) << form << " " << piece;
      EXPECT_EQ(VekStreamError(s), VekERR_NONE) << form << " " << piece;
      VekStreamClose(s);
    }
  }
}

TEST(StreamInput, CallerBufferIsNotWritten) {
  for (int form = 1; form <= 8; ++form) {
    const std::string bytes = writeTokens(form, allKinds());
    const std::string before = bytes;
    int found = 0;
    dumpMemory(bytes, &found);
    // The first call left the form in found, so this one demands it; it would also read wrong
    // bytes if the first had unscrambled them in place.
    dumpMemory(bytes, &found);
    EXPECT_EQ(bytes, before) << form;
  }
}

TEST(StreamInput, TextFileLineEndsAreTranslated) {
  // The carriage return of one pair is the last byte of the first window read.
  const std::string text = std::string(kVekWindow - 6, ' ') + "\"abcd\r\nX\" a\r\nb";
  int form = 0;
  EXPECT_EQ(dumpFile(text, &form), "STR(abcd\nX) KW(a) KW(b)");
  EXPECT_EQ(dumpFile("\"a\rb\"", &form), "STR(a\rb)");  // a lone carriage return stays
  // Also in the bytes read to find the form, and in a pair split after them.
  EXPECT_EQ(dumpFile("\"a\r\nb\r\nc\r\n\"", &form), "STR(a\nb\nc\n)");
  // The quote and six letters put the carriage return at byte 8 and its newline at byte 9.
  EXPECT_EQ(dumpFile("\"abcdef\r\ng\"", &form), "STR(abcdef\ng)");
}

TEST(StreamInput, UserDataAndNullStreams) {
  int form = 0;
  VekStream* s = openMemory(kText, &form);
  int a = 0, b = 0;
  EXPECT_EQ(VekStreamUserData(s), nullptr);
  EXPECT_EQ(VekStreamSetUserData(s, &a), nullptr);
  // Setting returns the pointer that was there before, so a caller can put it back later.
  EXPECT_EQ(VekStreamSetUserData(s, &b), &a);
  EXPECT_EQ(VekStreamUserData(s), &b);
  VekStreamClose(s);
  EXPECT_EQ(VekStreamSetUserData(nullptr, &a), nullptr);
  EXPECT_EQ(VekStreamUserData(nullptr), nullptr);
  EXPECT_EQ(VekTokenNext(nullptr, nullptr), 0);
  EXPECT_EQ(VekStreamToken(nullptr), nullptr);
  EXPECT_EQ(VekStreamLine(nullptr), 1);
  VekStreamClose(nullptr);
  EXPECT_EQ(VekStreamOpen("f", 0, &form, nullptr, 0, nullptr), nullptr);
}

// Every cut of every form gives a clean end or a clean error; the compressed forms always
// notice a cut, as their check value and length come last.
TEST(StreamBadInput, TruncatedFiles) {
  for (int form = 1; form <= 8; ++form) {
    const std::string bytes = writeTokens(form, allKinds());
    for (size_t cut = 0; cut < bytes.size(); ++cut) {
      int found = 0;
      dumpMemory(bytes.substr(0, cut), &found);
      // A cut that leaves too little of the header is taken for text or refused, and then found
      // differs from form. Only cuts still recognised as the compressed form must report an error.
      if (form >= 5 && found == form) {
        EXPECT_NE(readAllError(bytes.substr(0, cut)), VekERR_NONE) << "form " << form << " cut " << cut;
      }
    }
  }
}

TEST(StreamBadInput, RandomBytesBehindEveryMagic) {
  // The fixed seed repeats the same bytes on every run, so a crash can be reproduced.
  std::mt19937 rng(12345);
  for (int form = 1; form <= 8; ++form) {
    // Only the magic is kept, so the random bytes land directly in what follows it, be it gzip
    // header fields, type bytes or text.
    const std::string magic = writeTokens(form, {}).substr(0, kVekForms[form].magicLength);
    for (int round = 0; round < 200; ++round) {
      std::string data = magic;
      const size_t n = rng() % 300;
      for (size_t k = 0; k < n; ++k) data += static_cast<char>(rng());
      int found = 0;
      dumpMemory(data, &found);  // must end, without a crash or a leak
      // The second pass demands the form, so the bytes also meet the path without detection.
      found = form;
      dumpMemory(data, &found);
    }
  }
}

}  // namespace
