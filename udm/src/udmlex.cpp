// Study-file lexer: turns token-stream tokens into parser tokens, looking four-letter keywords
// up in a fixed 256-slot hash table and applying the format-version rule to LYER, NDBC, SUBC.
#include <cstring>
#include <strings.h>

#include "shell/vekmem.h"
#include "shell/vekstream.h"
#include "udm/udmread.h"
#include "udmreadint.h"

namespace {

struct KeywordPlace {
  const char* text;
  int token;
  int slot;
};

// Where each keyword stands. Most are in their home slot (hash & 255); SUMR, COLR, SURF, TSRF,
// GSRF and INTE collided on insertion and stand one probe step back from it. The table is laid
// out from these places rather than by inserting in token order, which would put other
// keywords into the contested slots.
constexpr KeywordPlace kPlaces[kUdmKeywordCount] = {
    {"TITL", UDM_TOK_TITL, 125}, {"NAME", UDM_TOK_NAME, 65},  {"VRSN", UDM_TOK_VRSN, 105},
    {"KEYW", UDM_TOK_KEYW, 192}, {"DATE", UDM_TOK_DATE, 94},  {"TIME", UDM_TOK_TIME, 143},
    {"UDMV", UDM_TOK_UDMV, 188}, {"SUMR", UDM_TOK_SUMR, 244}, {"GLBL", UDM_TOK_GLBL, 1},
    {"COLR", UDM_TOK_COLR, 77},  {"LYER", UDM_TOK_LYER, 156}, {"TSET", UDM_TOK_TSET, 32},
    {"VIEW", UDM_TOK_VIEW, 91},  {"NODE", UDM_TOK_NODE, 166}, {"TEXT", UDM_TOK_TEXT, 5},
    {"1DET", UDM_TOK_1DET, 14},  {"TRI3", UDM_TOK_TRI3, 66},  {"CURV", UDM_TOK_CURV, 224},
    {"SURF", UDM_TOK_SURF, 141}, {"REGN", UDM_TOK_REGN, 12},  {"NDBC", UDM_TOK_NDBC, 151},
    {"SUBC", UDM_TOK_SUBC, 205}, {"CTPL", UDM_TOK_CTPL, 83},  {"LOCS", UDM_TOK_LOCS, 209},
    {"TCOD", UDM_TOK_TCOD, 74},  {"TRAN", UDM_TOK_TRAN, 85},  {"CIPT", UDM_TOK_CIPT, 144},
    {"GCRV", UDM_TOK_GCRV, 210}, {"SIPT", UDM_TOK_SIPT, 160}, {"ICRV", UDM_TOK_ICRV, 148},
    {"TSRF", UDM_TOK_TSRF, 107}, {"OTLP", UDM_TOK_OTLP, 95},  {"EDGE", UDM_TOK_EDGE, 213},
    {"INLP", UDM_TOK_INLP, 147}, {"GSRF", UDM_TOK_GSRF, 139}, {"RIPT", UDM_TOK_RIPT, 63},
    {"GRGN", UDM_TOK_GRGN, 46},  {"PLNE", UDM_TOK_PLNE, 239}, {"ENDF", UDM_TOK_ENDF, 253},
    {"QUAD", UDM_TOK_QUAD, 235}, {"TET4", UDM_TOK_TET4, 97},  {"STLR", UDM_TOK_STLR, 229},
    {"BLOB", UDM_TOK_BLOB, 191}, {"WEDG", UDM_TOK_WEDG, 135}, {"INTE", UDM_TOK_INTE, 71},
};

struct KeywordTable {
  UdmKeyword slot[kUdmKeywordSlots];
  constexpr KeywordTable() : slot{} {
    for (const KeywordPlace& p : kPlaces) slot[p.slot] = UdmKeyword{p.token, p.text};
  }
};
constexpr KeywordTable kTable;

// One-byte keyword codes 0..38 stand for TITL..ENDF.
constexpr int kLastOneByteCode = UDM_TOK_ENDF - UDM_TOK_TITL;

inline uint32_t hashBytes(const char* text, size_t n) {
  uint32_t h = 0;
  for (size_t i = 0; i < n; ++i) h = h * 33u + static_cast<unsigned char>(text[i]);
  return h;
}

// Lookup over the first n bytes (n <= 4 in the lexer's use).
int lookup(const char* text, size_t n) {
  if (n == 0) return 0;
  const int home = static_cast<int>(hashBytes(text, n) & 255u);
  const int probes[2] = {home, (home - static_cast<unsigned char>(text[0])) & 255};
  for (int slot : probes) {
    const char* kw = kTable.slot[slot].text;
    if (!kw) return slot;
    if (std::strlen(kw) == n && strncasecmp(kw, text, n) == 0) return slot;
  }
  return 0;
}

// The version rule: LYER, NDBC and SUBC read as their older forms in older files.
int versioned(int token) {
  const int v = udmHeaderVersion();
  if (v >= 4) return token;
  if (token == UDM_TOK_LYER) return UDM_TOK_LYER_OLDER;
  if (v <= 0) {
    if (token == UDM_TOK_NDBC) return UDM_TOK_NDBC_OLDEST;
    if (token == UDM_TOK_SUBC) return UDM_TOK_SUBC_OLDEST;
  }
  return token;
}

}  // namespace

int udmKeywordHash(const char* text) {
  return text ? static_cast<int>(hashBytes(text, std::strlen(text))) : 0;
}

int udmKeywordLookup(const char* text) {
  return text ? lookup(text, std::strlen(text)) : 0;
}

const UdmKeyword& udmKeywordSlot(int slot) { return kTable.slot[slot & 255]; }

namespace {

// Keyword text by token number, for the token numbers of the table.
struct TokenTexts {
  const char* text[UDM_TOK_INTE - UDM_TOK_TITL + 1];
  constexpr TokenTexts() : text{} {
    for (const KeywordPlace& p : kPlaces) text[p.token - UDM_TOK_TITL] = p.text;
  }
};
constexpr TokenTexts kTokenTexts;

}  // namespace

const char* udmTokenKeyword(int token) {
  if (token == UDM_TOK_NDBC_OLDEST) token = UDM_TOK_NDBC;
  if (token == UDM_TOK_SUBC_OLDEST) token = UDM_TOK_SUBC;
  if (token == UDM_TOK_LYER_OLDER) token = UDM_TOK_LYER;
  if (token < UDM_TOK_TITL || token > UDM_TOK_INTE) return nullptr;
  return kTokenTexts.text[token - UDM_TOK_TITL];
}

namespace {

UdmRecordToken gRecord;
bool gRecordsOn = true;

// Shapes of the records read whole: NODE label, label flag, layer, colour, mesh size and the
// coordinates; TET4 label, label flag, layer, colour, display, group, set type and label and
// the four corners.
constexpr const char* kNodeShape = "iiiinnnn";
constexpr const char* kTet4Shape = "iiiiisiiiiii";

}  // namespace

const UdmRecordToken& udmRecordToken() { return gRecord; }
void udmRecordTokensForTest(bool on) { gRecordsOn = on; }
bool udmRecordTokensOn() { return gRecordsOn; }

int udmLex(UdmValue* value, VekStream* stream) { return udmLexWith(value, stream, false); }

int udmLexWith(UdmValue* value, VekStream* stream, bool records) {
  if (records && udmHeaderVersion() >= 4) {
    // The common NODE or TET4 data set, keyword and all, in one step; the kind read last is
    // tried first.
    static int last = UDM_TOK_NODE;
    for (int k = 0; k < 2; ++k) {
      const bool node = (last == UDM_TOK_NODE) == (k == 0);
      int line = 0;
      if (VekTextKeywordRecord(stream, node ? "NODE" : "TET4", node ? kNodeShape : kTet4Shape,
                               gRecord.values, gRecord.texts, sizeof gRecord.texts, &line)) {
        last = gRecord.keyword = node ? UDM_TOK_NODE : UDM_TOK_TET4;
        gRecord.line = line;
        if (value) {
          value->d = 0;
          value->text = nullptr;
        }
        return node ? kUdmTokNodeRecord : kUdmTokTet4Record;
      }
    }
  }
  const int kind = VekTokenNext(stream, nullptr);
  if (kind == 0) return UDM_TOK_END_OF_INPUT;
  const VekToken* t = VekStreamToken(stream);
  UdmValue v;
  v.d = 0;
  std::memcpy(&v, &t->value, sizeof v);
  int token = kind;
  switch (kind) {
    case VekTOKEN_1BYTE: {
      const int n = t->value.i;
      token = (n >= 0 && n <= kLastOneByteCode) ? UDM_TOK_TITL + n : UDM_TOK_UNDEFINED;
      break;
    }
    case VekTOKEN_KEYWORD: {
      const char* text = t->value.text ? t->value.text : "";
      const size_t len = t->length > 0 ? static_cast<size_t>(t->length) : 0;
      if (len >= 4) {
        const int slot = lookup(text, 4);
        if (kTable.slot[slot].text) {
          token = versioned(kTable.slot[slot].token);
          v.text = nullptr;
          if (records && (token == UDM_TOK_NODE || token == UDM_TOK_TET4) &&
              udmHeaderVersion() >= 4) {
            const int line = VekStreamLine(stream);
            const bool node = token == UDM_TOK_NODE;
            if (VekTextRecord(stream, node ? kNodeShape : kTet4Shape, gRecord.values,
                              gRecord.texts, sizeof gRecord.texts)) {
              gRecord.keyword = token;
              gRecord.line = line;
              token = node ? kUdmTokNodeRecord : kUdmTokTet4Record;
            }
          }
          break;
        }
      }
      v.text = vekStrndup(text, len < 4 ? len : 4);
      break;
    }
    case VekTOKEN_STRING:
      v.text = vekStrdup(t->value.text ? t->value.text : "");
      break;
    default:
      break;
  }
  if (value) *value = v;
  return token;
}
