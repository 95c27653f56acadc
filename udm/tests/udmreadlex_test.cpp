// Study-file keywords and lexer: the keyword table, the cut to four characters, the one-byte
// codes and the format-version rule.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "shell/vekmem.h"
#include "shell/vekstream.h"
#include "udmreadtest.h"

namespace {

// One expected row of the keyword table: the spelling, the token the lexer gives for it, and the
// index of the slot that holds it.
struct Place {
  const char* text;
  int token;
  int slot;
};
// The token numbers skip 313, 314 and 317. The version rule gives those to NDBC, SUBC and LYER in
// older formats, as VersionRuleForLyerNdbcSubc checks. The slot numbers follow from the hash, so a
// change to the hash or to the probe step needs new numbers here.
const Place kPlaces[] = {
    {"TITL", 273, 125}, {"NAME", 274, 65},  {"VRSN", 275, 105}, {"KEYW", 276, 192},
    {"DATE", 277, 94},  {"TIME", 278, 143}, {"UDMV", 279, 188}, {"SUMR", 280, 244},
    {"GLBL", 281, 1},   {"COLR", 282, 77},  {"LYER", 283, 156}, {"TSET", 284, 32},
    {"VIEW", 285, 91},  {"NODE", 286, 166}, {"TEXT", 287, 5},   {"1DET", 288, 14},
    {"TRI3", 289, 66},  {"CURV", 290, 224}, {"SURF", 291, 141}, {"REGN", 292, 12},
    {"NDBC", 293, 151}, {"SUBC", 294, 205}, {"CTPL", 295, 83},  {"LOCS", 296, 209},
    {"TCOD", 297, 74},  {"TRAN", 298, 85},  {"CIPT", 299, 144}, {"GCRV", 300, 210},
    {"SIPT", 301, 160}, {"ICRV", 302, 148}, {"TSRF", 303, 107}, {"OTLP", 304, 95},
    {"EDGE", 305, 213}, {"INLP", 306, 147}, {"GSRF", 307, 139}, {"RIPT", 308, 63},
    {"GRGN", 309, 46},  {"PLNE", 310, 239}, {"ENDF", 311, 253}, {"QUAD", 312, 235},
    {"TET4", 315, 97},  {"STLR", 316, 229}, {"BLOB", 318, 191}, {"WEDG", 319, 135},
    {"INTE", 320, 71},
};

TEST(UdmKeywordTable, EveryKeywordIsFoundInItsSlot) {
  int filled = 0;
  // The rows of kPlaces show that the listed keywords are present. This count also notices an
  // entry added to or lost from the table while kUdmKeywordCount stayed the same.
  for (int s = 0; s < kUdmKeywordSlots; ++s)
    if (udmKeywordSlot(s).text) ++filled;
  EXPECT_EQ(filled, kUdmKeywordCount);
  for (const Place& p : kPlaces) {
    SCOPED_TRACE(p.text);
    EXPECT_EQ(udmKeywordLookup(p.text), p.slot);
    ASSERT_NE(udmKeywordSlot(p.slot).text, nullptr);
    EXPECT_STREQ(udmKeywordSlot(p.slot).text, p.text);
    EXPECT_EQ(udmKeywordSlot(p.slot).token, p.token);
    // Home slot, or one probe step back from it.
    const int home = udmKeywordHash(p.text) & 255;
    // NODE hashes to 2891430, whose low byte 166 is its slot. SUMR has home slot 71 and its first
    // letter is 83, so back is (71 - 83) & 255 = 244, where the table holds it. The mask wraps the
    // negative difference into the table.
    const int back = (home - static_cast<unsigned char>(p.text[0])) & 255;
    EXPECT_TRUE(p.slot == home || p.slot == back);
    // Keywords contain no blank, so find can match only a whole name of this list. A keyword that
    // moves out of its home slot, or back into it, has to be added or removed here.
    const bool displaced = std::string("SUMR COLR SURF TSRF GSRF INTE").find(p.text) != std::string::npos;
    EXPECT_EQ(p.slot != home, displaced);
  }
  EXPECT_EQ(udmKeywordSlot(0).text, nullptr);
}

TEST(UdmKeywordTable, HashAndCaseFreeLookup) {
  EXPECT_EQ(udmKeywordHash(nullptr), 0);
  EXPECT_EQ(udmKeywordHash("A"), 65);
  EXPECT_EQ(udmKeywordHash("AB"), 65 * 33 + 66);
  // Texts hashed as written: a lower-case spelling has another home slot.
  EXPECT_EQ(udmKeywordSlot(udmKeywordLookup("node")).text, nullptr);
  // NOCL hashes to 2891404, home slot 140. Neither that slot nor the one a step back, 62, holds a
  // keyword. A miss is reported as the index of an empty slot, so a caller must test the slot's
  // text for null.
  EXPECT_EQ(udmKeywordSlot(udmKeywordLookup("NOCL")).text, nullptr);
  EXPECT_EQ(udmKeywordSlot(udmKeywordLookup("")).text, nullptr);
}

// Tokens of a text through the study-file lexer, with the model's format version set.
struct Lexed {
  int token;
  std::string text;  // STRING and KEYWORD texts
  // Takes the value of integers and reals alike and stays 0 for other tokens.
  double number;
};

// The closing token 0 is stored as well, so the result is one longer than the number of tokens in
// the input.
std::vector<Lexed> lexAll(const std::string& input, int formIn = VekFORM_TEXT) {
  std::vector<Lexed> out;
  int form = formIn;
  VekStream* s = VekStreamOpen("lexer", 1, &form, input.data(), input.size(), nullptr);
  EXPECT_NE(s, nullptr);
  if (!s) return out;
  // The limit ends the loop even if the lexer never returns 0.
  for (int n = 0; n < 1000; ++n) {
    UdmValue v;
    const int token = udmLex(&v, s);
    Lexed l{token, "", 0};
    if (token == VekTOKEN_STRING || token == VekTOKEN_KEYWORD) {
      l.text = v.text ? v.text : "(null)";
      // The text of a STRING or KEYWORD token belongs to the caller of udmLex, so it is copied
      // first and then released.
      vekFree(v.text);
    } else if (token == VekTOKEN_DOUBLE) {
      l.number = v.d;
    } else if (token == VekTOKEN_INTEGER) {
      l.number = v.i;
    }
    out.push_back(l);
    if (token == 0) break;
  }
  VekStreamClose(s);
  return out;
}

class UdmLexTest : public testing::Test {
 protected:
  // A null path opens an empty model in memory. The version rule needs it, because the format
  // version is kept with the current model.
  void SetUp() override { ASSERT_EQ(udmOpenModel(nullptr, UDM_READ_ANY, &model_), UDM_OK); }
  void TearDown() override {
    udmCloseModel(&model_);
    udmSetCurrentModel(nullptr);
  }
  _UdmModel* model_ = nullptr;
};

TEST_F(UdmLexTest, KeywordsAreCutToFourCharacters) {
  udmHeaderSetVersion("UDM V4");
  const auto t = lexAll("NODE NODES NODEX NOD node NOCL \"NODE\" { } 12 1.5");
  // Eleven tokens and the end token. NODES and NODEX shrink to NODE and match, while NOD is too
  // short and node has the wrong case, so both come back as plain keywords with their text. The
  // quoted NODE stays a string.
  ASSERT_EQ(t.size(), 12u);
  EXPECT_EQ(t[0].token, UDM_TOK_NODE);
  EXPECT_EQ(t[1].token, UDM_TOK_NODE);
  EXPECT_EQ(t[2].token, UDM_TOK_NODE);
  EXPECT_EQ(t[3].token, VekTOKEN_KEYWORD);
  EXPECT_EQ(t[3].text, "NOD");
  EXPECT_EQ(t[4].token, VekTOKEN_KEYWORD);
  EXPECT_EQ(t[4].text, "node");
  EXPECT_EQ(t[5].token, VekTOKEN_KEYWORD);
  EXPECT_EQ(t[5].text, "NOCL");
  EXPECT_EQ(t[6].token, VekTOKEN_STRING);
  EXPECT_EQ(t[6].text, "NODE");
  EXPECT_EQ(t[7].token, VekTOKEN_START);
  EXPECT_EQ(t[8].token, VekTOKEN_END);
  EXPECT_EQ(t[9].token, VekTOKEN_INTEGER);
  EXPECT_EQ(t[9].number, 12);
  EXPECT_EQ(t[10].token, VekTOKEN_DOUBLE);
  EXPECT_EQ(t[10].number, 1.5);
  EXPECT_EQ(t[11].token, 0);
}

TEST_F(UdmLexTest, LongUnknownWordIsCutBeforeItIsCopied) {
  const auto t = lexAll("NOCLXYZ");
  ASSERT_GE(t.size(), 1u);
  EXPECT_EQ(t[0].token, VekTOKEN_KEYWORD);
  EXPECT_EQ(t[0].text, "NOCL");
}

TEST_F(UdmLexTest, VersionRuleForLyerNdbcSubc) {
  // LYER changes its token at version 4, from 317 to 283. NDBC and SUBC change at version 1, from
  // 313 and 314 to 293 and 294. TRI3 in the input is the control that no version changes.
  struct Case {
    const char* version;  // null: the initial version 0
    int lyer, ndbc, subc;
  };
  const Case cases[] = {
      {nullptr, 317, 313, 314},        {"UDM V0", 317, 313, 314}, {"UDM V1", 317, 293, 294},
      {"UDM V3", 317, 293, 294},       {"UDM V4", 283, 293, 294}, {"udm v5", 283, 293, 294},
      {"UDM V-2", 317, 313, 314},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.version ? c.version : "none");
    // The cases share one model, so the version goes back to 0 first. Otherwise a case without a
    // version would keep the one set before it.
    udmHeaderSetVersion("UDM V0");
    if (c.version) udmHeaderSetVersion(c.version);
    const auto t = lexAll("LYER NDBC SUBC TRI3");
    ASSERT_EQ(t.size(), 5u);
    EXPECT_EQ(t[0].token, c.lyer);
    EXPECT_EQ(t[1].token, c.ndbc);
    EXPECT_EQ(t[2].token, c.subc);
    EXPECT_EQ(t[3].token, UDM_TOK_TRI3);
  }
}

// The codes count up from TITL: 13 gives 273 + 13 = 286, NODE, and 38 gives 311, ENDF. The prefix
// contains a zero byte, so its length 8 is passed explicitly; a plain literal would be cut there.
TEST_F(UdmLexTest, OneByteCodesOfTheBinaryForm) {
  // Binary token form: magic, then per token a type byte and its payload (6 = one byte).
  std::string bin("\x12\x39\x3E\x31\x42\x49\x00\x02", 8);
  for (int code : {0, 13, 38, 39, 40, 255}) {
    bin += '\x06';
    bin += static_cast<char>(code);
  }
  const auto t = lexAll(bin, VekFORM_BINARY);
  ASSERT_EQ(t.size(), 7u);
  EXPECT_EQ(t[0].token, UDM_TOK_TITL);
  EXPECT_EQ(t[1].token, UDM_TOK_NODE);
  EXPECT_EQ(t[2].token, UDM_TOK_ENDF);
  // By the same sum 39 would be 312, QUAD, but the one-byte codes end at ENDF.
  for (int k = 3; k < 6; ++k) EXPECT_EQ(t[k].token, UDM_TOK_UNDEFINED);
  EXPECT_EQ(t[6].token, 0);
}

TEST(UdmLex, WithoutCurrentModelKeywordsReadAsVersionFour) {
  udmSetCurrentModel(nullptr);
  const auto t = lexAll("LYER NDBC");
  ASSERT_EQ(t.size(), 3u);
  // Under version 0 these two words would give 317 and 313.
  EXPECT_EQ(t[0].token, UDM_TOK_LYER);
  EXPECT_EQ(t[1].token, UDM_TOK_NDBC);
}

}  // namespace
