// Study-file writer: token primitives, record and data-set writers per entity type, and the
// study-file driver. The records are the ones the parser reads, field for field, in the forms of
// format version 4.
#include "udm/udmwrite.h"

#include <cstdio>
#include <cstring>
#include <strings.h>
#include <vector>

#include "shell/kvtree.h"
#include "shell/vekstream.h"
#include "udm/udmentity.h"
#include "udm/udmprop.h"
#include "udm/udmtset.h"

namespace {

// Parser token numbers of the keywords the writer puts (the number itself is not written).
enum : int {
  // Callers pass one of these with the matching spelling, but udmPutKeyword ignores the number, so
  // a wrong number here would not change the output while a wrong spelling would.
  kTokTITL = 273, kTokNAME = 274, kTokVRSN = 275, kTokKEYW = 276, kTokDATE = 277,
  kTokTIME = 278, kTokUDMV = 279, kTokGLBL = 281, kTokCOLR = 282, kTokLYER = 283,
  kTokTSET = 284, kTokVIEW = 285, kTokNODE = 286, kTokTEXT = 287, kTok1DET = 288,
  kTokTRI3 = 289, kTokCURV = 290, kTokSURF = 291, kTokREGN = 292, kTokNDBC = 293,
  kTokSUBC = 294, kTokCTPL = 295, kTokLOCS = 296, kTokTCOD = 297, kTokTRAN = 298,
  kTokPLNE = 310, kTokENDF = 311, kTokTET4 = 315, kTokSTLR = 316, kTokBLOB = 318,
  kTokWEDG = 319, kTokINTE = 320,
};

// Single exit to the stream: the primitives below fill in a token here and hand back the
// callback's result. The record writers drop that result, so a failed write is noticed only when
// udmWriteStudy asks the stream for its error at the end.
int put(VekStream* s, int32_t kind, int32_t length, VekValue value) {
  VekToken t;
  t.kind = kind;
  t.length = length;
  t.value = value;
  return VekTokenCallback(s, t);
}

// bits is cleared before i is set, so no part of the value stays undefined where the integer is
// narrower than the whole.
VekValue intValue(int32_t v) {
  VekValue value;
  value.bits = 0;
  value.i = v;
  return value;
}

// Stores the pointer, not a copy, so the text has to stay alive at least until the token has been
// handed over.
VekValue textValue(const char* text) {
  VekValue value;
  value.bits = 0;
  value.text = text;
  return value;
}

// Asked again on each layout call, by udmPutText, udmPutSpaces and udmPutNewlines. The writers can
// therefore lay out unconditionally: in compact form those three return 0 and only keywords,
// braces and values go out.
bool layoutOff() { return udmHeaderCompactWrite() != 0; }

template <class R>
const R* rec(const _UdmEntHeader* block) {
  // The cast checks nothing: R has to be the record type that belongs to the block's entity type.
  // The const_cast serves only the lookup's signature, and the result is const again.
  return static_cast<const R*>(udmRecordOfNode(const_cast<_UdmEntHeader*>(block)));
}

// What the two flags mean depends on the entity type. In the column order of kComments, flag 6 is
// LABEL_ON for nodes, elements and LOCS but VISIBLE for LYER, where flag 7 is LABEL_ON. For CTPL
// and LOCS flag 7 is ENABLED.
bool flag6(const _UdmEntHeader* b) { return (b->typeByte & kUdmFlag6) != 0; }
bool flag7(const _UdmEntHeader* b) { return (b->typeByte & kUdmFlag7) != 0; }

// One record: a line end, the keyword, "{", the values (each after a single space except the
// first) and "}".
class Record {
 public:
  // The constructor already writes the opening, so a Record has to be created before any helper
  // that puts fields of the same record.
  Record(VekStream* s, int token, const char* keyword) : s_(s) {
    udmPutNewlines(s_, 1);
    udmPutKeyword(s_, token, keyword);
    udmPutStart(s_);
  }
  void integer(int32_t v) { sep(); udmPutInt(s_, v); }
  void flag(int v) { sep(); udmPutBool(s_, v); }
  void shorty(int v) { sep(); udmPutShort(s_, v); }
  void real(double v) { sep(); udmPutDouble(s_, v); }
  void string(const char* t) { sep(); udmPutString(s_, t); }
  // The next value follows without a separator (the caller has put a line end).
  void fresh() { first_ = true; }
  // Closes the record explicitly, as there is no destructor to do it. Nested blocks such as TRAN
  // or TCOD have to be closed first, or the braces would pair up wrongly.
  void end() { udmPutEnd(s_); }
  VekStream* stream() const { return s_; }

 private:
  // first_ knows only about values put through this class. Tokens sent straight to the stream with
  // the udmPut functions leave it unchanged, so code that mixes both has to place its own spaces
  // or call fresh().
  void sep() {
    if (!first_) udmPutSpaces(s_, 1);
    first_ = false;
  }
  VekStream* s_;
  bool first_ = true;
};

// The fields that open every element and condition record.
void elementHead(Record& r, const _UdmEntHeader* b) {
  // The order is fixed by the format: label, LABEL_ON, layer, colour, display. geometryHead starts
  // with it too, while NODE and TEXT write their own head because they carry no display field.
  r.integer(b->label);
  r.flag(flag6(b));
  r.integer(b->layer);
  r.shorty(b->colour);
  r.shorty(b->display);
}

// A 4x4 matrix as a TRAN block: a line end, 2 spaces, TRAN{ four rows of four values }.
void tranBlock(VekStream* s, const double* m) {
  // The caller passes 16 doubles, never null; the NDBC and SUBC writers test their optional matrix
  // before coming here.
  udmPutNewlines(s, 1);
  udmPutSpaces(s, 2);
  udmPutKeyword(s, kTokTRAN, "TRAN");
  udmPutStart(s);
  for (int row = 0; row < 4; ++row) {
    udmPutNewlines(s, 1);
    udmPutSpaces(s, 3);
    for (int col = 0; col < 4; ++col) {
      udmPutSpaces(s, 1);
      // The matrix is stored row by row: row 2, column 1 is m[9]. Each value brings its own space,
      // so a row starts after 3 + 1 = 4 spaces.
      udmPutDouble(s, m[4 * row + col]);
    }
  }
  udmPutEnd(s);
}

// Indexed by layer slot, not by entity type: CTPL, for example, has no slot, so LOCS is slot 9
// here but type 14. The order has to follow the slots of _UdmLyer.
const char* const kSlotComments[kUdmLyerSlots] = {
    "/* NODE */ ", "/* TEXT */ ", "/* 1DET */ ", "/* TRI3 */ ", "/* CURV */ ",
    "/* SURF */ ", "/* REGN */ ", "/* NDBC */ ", "/* SUBC */ ", "/* LOCS */ ",
    "/* TET4 */ ", "/* STLR */ ", "/* WEDG */ ", "/* INTE */ ",
};

// Indexed by entity type, in the same order as the tables in udmRecordWriter and udmDataSetWriter;
// a new type has to be added at the same place in all three. Each text starts with a line end but
// has none after its last line, so the line end that opens the first record is what closes the
// comment.
const char* const kComments[UDM_TYPE_COUNT] = {
    // COLR
    "\n//  Beginning of color data set."
    "\n//  COLR{LABEL NAME R G B}"
    "\n//  Pre - defined, system colors 1 - 32."
    "\n//  User defined colors should have 32 < LABEL < 65536.",
    // LYER
    "\n//  Beginning of layer data set."
    "\n//  LYER{LABEL NAME VISIBLE(0:FALSE,1:TRUE) LABEL_ON(0:FALSE,1:TRUE)"
    "\n//    TYPE(4:NODE,5:TEXT,6:1DET,7:TRI3,8:CURV,9:SURF,10:REGN,11:NDBC,12:SUBC,14:LOCS,"
    "15:TET4,16:STLR,18:WEDG,19:INTE) TYPE_VISIBLE(0:1) TYPE_LABEL_ON(0:1) "
    "TYPE_COLOR(0..65535) TYPE_DISPLAY(0..255)"
    "\n//    ..."
    "\n//  }",
    // TSET
    "\n//  Beginning of tset data set."
    "\n//  TSET{TYPE LABEL DESCRIPTION TCOD{TYPE DESCRIPTION VALUES}}",
    // VIEW
    "\n//  Beginning of view data set."
    "\n//  VIEW{LABEL NAME"
    "\n//    TRAN{4x4_TRANS_MATRIX}}",
    // NODE
    "\n//  Beginning of node data set."
    "\n//  NODE{LABEL LABEL_ON(0:FALSE,1:TRUE) LAYER COLOR MESH_SIZE X Y Z}",
    // TEXT
    "\n//  Beginning of text data set."
    "\n//  TEXT{LABEL IS_LABEL_ON(0:FALSE,1:TRUE) LAYER COLOR TEXT SIZE FONT"
    "\n//  ARROW_START_POINT ARROW_END_POINT}",
    // 1DET
    "\n//  Beginning of 1D element data set."
    "\n//  1DET{LABEL LABEL_ON(0:FALSE,1:TRUE) LAYER COLOR"
    "\n//  DISPLAY GROUP_REFERENCE TSET_TYPE TSET_LABEL "
    "\n//  NODE1_LABEL NODE2_LABEL}",
    // TRI3
    "\n//  Beginning of Tri3 element data set."
    "\n//  TRI3{LABEL LABEL_ON(0:FALSE,1:TRUE) LAYER COLOR"
    "\n//  DISPLAY GROUP_REFERENCE TSET_TYPE TSET_LABEL "
    "\n//  NODE1_LABEL NODE2_LABEL NODE3_LABEL}",
    // CURV
    "\n//  Beginning of curve data set."
    "\n//  CURV{LABEL LABEL_ON(0:FALSE,1:TRUE) LAYER COLOR"
    "\n//  DISPLAY TSET_TYPE TSET_LABEL MESH_SIZE"
    "\n//    CIPT{PARA}"
    "\n//    GCRV{GEO_NURB_CURVE}}",
    // SURF
    "\n//  Beginning of surface data set."
    "\n//  SURF{LABEL LABEL_ON(0:FALSE,1:TRUE) LAYER COLOR"
    "\n//  DISPLAY TSET_TYPE TSET_LABEL MESH_SIZE"
    "\n//    SIPT{PARA_U PARA_V}"
    "\n//    ICRV{"
    "\n//      CIPT{PARA}"
    "\n//      GCRV{GEO_NURB_CURVE}}"
    "\n//    TSRF{"
    "\n//      OTLP{"
    "\n//        GCRV{GEO_NURB_CURVE}}"
    "\n//      INLP{"
    "\n//        GCRV{GEO_NURB_CURVE}}"
    "\n//      GSRF{GEO_NURB_SURF}}}",
    // REGN
    "\n//  Beginning of region data set."
    "\n//  REGN{LABEL LABEL_ON(0:FALSE,1:TRUE) LAYER COLOR"
    "\n//  DISPLAY TSET_TYPE TSET_LABEL MESH_SIZE"
    "\n//    RIPT{X Y Z}"
    "\n//    ICRV{"
    "\n//      CIPT{PARA}"
    "\n//      GCRV{GEO_NURB_CURVE}}"
    "\n//    GRGN{"
    "\n//      OTLP{"
    "\n//        GCRV{GEO_NURB_CURVE}}"
    "\n//      INLP{"
    "\n//        GCRV{GEO_NURB_CURVE}}}}",
    // NDBC
    "\n//  Beginning of nodal boundary condition data set."
    "\n//  NDBC{LABEL LABEL_ON(0:FALSE,1:TRUE) LAYER COLOR"
    "\n//  DISPLAY TSET_TYPE TSET_LABEL NODE_LABEL"
    "\n//    TRAN{4x4_TRANS_MATRIX}?}",
    // SUBC
    "\n//  Beginning of surface boundary condition data set."
    "\n//  SUBC{LABEL LABEL_ON(0:FALSE,1:TRUE) LAYER COLOR"
    "\n//  DISPLAY TSET_TYPE TSET_LABEL"
    "\n//  REFERRED_BY(0:TRI3,1:SURF,2:REGN,3:TET4,4:STLR,5:WEDG) "
    "(SURF,TRI3,REGN,TET4,STLR,WEDG)_LABEL"
    "\n//    TRAN{4x4_TRANS_MATRIX}?}",
    // CTPL
    "\n//  Beginning of ctpl data set."
    "\n//  CTPL{LABEL NAME ENABLED(0:FALSE,1:TRUE)"
    "\n//    PLNE{A(x) B(y) C(z) D}}",
    // LOCS
    "\n//  Beginning of local co-ordinate system data set."
    "\n//  LOCS{LABEL NAME LABEL_ON(0:FALSE,1:TRUE) "
    "\n//  TYPE&ENABLED(0:REGULAR&FALSE,1:REGULAR&TRUE, "
    "\n//               2:MODELING_PLANE&FALSE,3:MODELING_PLANE&TRUE) "
    "\n//  LAYER COLOR "
    "\n//  TRAN{4x4_TRANS_MATRIX}}",
    // TET4
    "\n//  Beginning of Tet4 element data set."
    "\n//  TET4{LABEL LABEL_ON(0:FALSE,1:TRUE) LAYER COLOR"
    "\n//  DISPLAY GROUP_REFERENCE TSET_TYPE TSET_LABEL "
    "\n//  NODE1_LABEL NODE2_LABEL NODE3_LABEL NODE4_LABEL}",
    // STLR
    "\n//  Beginning of STL region data set."
    "\n//  STLR{LABEL LABEL_ON(0:FALSE,1:TRUE) LAYER COLOR"
    "\n//  DISPLAY TSET_TYPE TSET_LABEL MESH_SIZE"
    "\n//  NUMBER_OF_FACETS FACET_LIST (3 nodes per facet, 3 coordinates per node)",
    // BLOB
    "\n//  Beginning of BLOB data set."
    "\n//  BLOB{TYPE LABEL DESCRIPTION"
    "\n//    NUMBER_OF_STRUCTS NUMBER_OF_STRINGS_PER_STRUCT NUMBER_OF_INTEGERS_PER_STRUCT "
    "NUMBER_OF_DOUBLES_PER_STRUCT"
    "\n//    { NAMES_OF_STRINGS }"
    "\n//    { NAMES_OF_INTEGERS }"
    "\n//    { NAMES_OF_DOUBLES }"
    "\n//    { STRINGS }"
    "\n//    { INTEGERS }"
    "\n//    { DOUBLES }"
    "\n//  }",
    // WEDG
    "\n//  Beginning of Wedg element data set."
    "\n//  WEDG{LABEL LABEL_ON(0:FALSE,1:TRUE) LAYER COLOR"
    "\n//  DISPLAY GROUP_REFERENCE TSET_TYPE TSET_LABEL "
    "\n//  NODE1_LABEL NODE2_LABEL NODE3_LABEL NODE4_LABEL NODE5_LABEL NODE6_LABEL}",
    // INTE
    "\n//  Beginning of Inte element data set."
    "\n//  INTE{LABEL LABEL_ON(0:FALSE,1:TRUE) LAYER COLOR"
    "\n//  DISPLAY GROUP_REFERENCE TSET_TYPE TSET_LABEL "
    "\n//  NODE1_LABEL NODE2_LABEL ... NODEn_LABEL}",
};

// Element records that share one layout: head, group, TSET reference, a fixed node list.
template <class R>
void elementRecord(const _UdmEntHeader* b, VekStream* s, int token, const char* keyword,
                   int nodes) {
  // R needs the members group, tsetType, tsetLabel and node. The nodes argument is not checked
  // against the array, so it has to be no larger than the length of R's node list.
  const R* r = rec<R>(b);
  Record out(s, token, keyword);
  elementHead(out, b);
  out.string(r->group);
  out.integer(r->tsetType);
  out.integer(r->tsetLabel);
  for (int k = 0; k < nodes; ++k) out.integer(r->node[k]);
  out.end();
}

// The fields of the geometry records up to the mesh size.
template <class R>
const R* geometryHead(Record& out, const _UdmEntHeader* b) {
  // Works on a Record the caller has opened and leaves it open, returning the typed record so that
  // the caller can go on with its points, curves or facets and then call end().
  const R* r = rec<R>(b);
  elementHead(out, b);
  out.integer(r->tsetType);
  out.integer(r->tsetLabel);
  out.real(r->meshSize);
  return r;
}

// A brace group of BLOB column names: "{", each name after one space, " }".
void blobNames(VekStream* s, char* const* names, int32_t count) {
  udmPutNewlines(s, 1);
  udmPutSpaces(s, 2);
  udmPutStart(s);
  for (int32_t c = 0; c < count; ++c) {
    udmPutSpaces(s, 1);
    // A missing name array still yields count names, each an empty string, because the number of
    // names was announced in the BLOB head. With a count of 0 the group is written with nothing
    // but a space between its braces.
    udmPutString(s, names ? names[c] : nullptr);
  }
  udmPutSpaces(s, 1);
  udmPutEnd(s);
}

// A brace group of BLOB cells, one structure per line.
template <class F>
void blobCells(VekStream* s, int32_t rows, int32_t columns, F cell) {
  udmPutNewlines(s, 1);
  udmPutSpaces(s, 2);
  udmPutStart(s);
  udmPutNewlines(s, 1);
  // Without columns there is nothing to put in a row, so the rows are skipped instead of leaving
  // one blank line per structure. The braces are written all the same, which keeps the number of
  // groups constant.
  if (columns > 0) {
    for (int32_t row = 0; row < rows; ++row) {
      for (int32_t c = 0; c < columns; ++c) {
        udmPutSpaces(s, c == 0 ? 4 : 1);
        // cell receives a flat index, row by row: with 3 columns, row 2, column 1 gives 7. The
        // product is formed in 64 bits because rows times columns can pass the 32-bit range, as
        // 100000 * 30000 does.
        cell(static_cast<int64_t>(row) * columns + c);
      }
      udmPutNewlines(s, 1);
    }
  }
  udmPutSpaces(s, 2);
  udmPutEnd(s);
}

// Writes the comment block and then each record of one type. The stream comes from the type's
// writer slot rather than from an argument, so the slot has to be set beforehand; with no stream
// or no record writer nothing is written.
void writeDataSet(int type) {
  VekStream* s = udmWriterSlot(type);
  UdmRecordWriter writer = udmRecordWriter(type);
  if (!s || !writer) return;
  udmPutText(s, kComments[type]);
  kvTree* container = udmTypeContainer(type);
  _UdmEntHeader* block = nullptr;
  // The step to the next block is keyed by the label and subId of the current one, since TSET and
  // BLOB records are told apart by both. A status other than UDM_OK ends the walk just as the end
  // of the container does, without being reported.
  for (UdmStatus st = udmContainerFirst(container, &block); st == UDM_OK && block;
       st = udmContainerNext(container, block->label, block->subId, &block)) {
    writer(block, s);
  }
}

// The keywords of the study file; a GLBL group named like one of them would not read back.
const char* const kKeywords[] = {
    "TITL", "NAME", "VRSN", "KEYW", "DATE", "TIME", "UDMV", "SUMR", "GLBL", "COLR", "LYER",
    "TSET", "VIEW", "NODE", "TEXT", "1DET", "TRI3", "CURV", "SURF", "REGN", "NDBC", "SUBC",
    "CTPL", "LOCS", "TCOD", "TRAN", "CIPT", "GCRV", "SIPT", "ICRV", "TSRF", "OTLP", "EDGE",
    "INLP", "GSRF", "RIPT", "GRGN", "PLNE", "ENDF", "QUAD", "TET4", "STLR", "BLOB", "WEDG",
    "INTE",
};

// A group name reads back as the same GLBL word when it is a 4-character keyword token that
// is neither a number nor a study-file keyword.
bool glblName(const char* name) {
  // The length test comes first, so the loop below can read four characters without meeting the
  // terminator.
  if (!name || std::strlen(name) != 4) return false;
  const unsigned char first = static_cast<unsigned char>(name[0]);
  // A leading digit is refused so that the name cannot be taken for a number. "Mat1" passes,
  // "1Mat" does not.
  if (!((first >= 'A' && first <= 'Z') || (first >= 'a' && first <= 'z') || first == '_')) {
    return false;
  }
  for (int k = 0; k < 4; ++k) {
    const unsigned char c = static_cast<unsigned char>(name[k]);
    if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
          c == '_')) {
      return false;
    }
  }
  for (const char* keyword : kKeywords) {
    // Compared without regard to case, so "time" and "Node" are refused as well as "TIME" and
    // "NODE".
    if (strcasecmp(keyword, name) == 0) return false;
  }
  return true;
}

// Visitor for items(), which passes its vector as data.
int collect(void* item, void* data) {
  static_cast<std::vector<void*>*>(data)->push_back(item);
  return 0;
}

// Gathers the item pointers of a tree in visiting order; a null tree gives an empty vector. The
// items still belong to the tree, so it must not change while the result is in use.
std::vector<void*> items(kvTree* tree) {
  std::vector<void*> out;
  if (tree) kvTreeForEachWithData(tree, collect, &out);
  return out;
}

// One line of the TITL block. A null text comes out as an empty string, so the keyword is present
// even when the header has no value for it.
void titlItem(VekStream* s, int token, const char* keyword, const char* text) {
  udmPutNewlines(s, 1);
  udmPutSpaces(s, 2);
  udmPutKeyword(s, token, keyword);
  udmPutStart(s);
  udmPutString(s, text);
  udmPutEnd(s);
}

void writeTitl(VekStream* s, const UdmHeader* h) {
  // No line end goes before this keyword, as it is the first token of the study. A null header is
  // allowed: the UDMV line is still complete and the other five hold empty strings.
  udmPutKeyword(s, kTokTITL, "TITL");
  udmPutStart(s);
  char version[32];
  // With a write version of 4 this gives "UDM V4".
  std::snprintf(version, sizeof version, "UDM V%d", kUdmWriteVersion);
  titlItem(s, kTokUDMV, "UDMV", version);
  titlItem(s, kTokNAME, "NAME", h ? h->title : nullptr);
  titlItem(s, kTokVRSN, "VRSN", h ? h->versionString : nullptr);
  titlItem(s, kTokKEYW, "KEYW", h ? h->keywords : nullptr);
  titlItem(s, kTokDATE, "DATE", h ? h->date : nullptr);
  titlItem(s, kTokTIME, "TIME", h ? h->time : nullptr);
  udmPutEnd(s);
}

void writeGlbl(VekStream* s, kvTree* groups) {
  std::vector<UdmPropGroup*> out;
  // Groups are filtered before anything is written, so that no empty GLBL block appears when none
  // qualifies. Groups with an unusable name or without pairs are left out silently, and the write
  // still succeeds.
  for (void* g : items(groups)) {
    auto* group = static_cast<UdmPropGroup*>(g);
    if (glblName(group->name) && group->pairs && group->pairs->count > 0) out.push_back(group);
  }
  if (out.empty()) return;
  udmPutNewlines(s, 1);
  udmPutKeyword(s, kTokGLBL, "GLBL");
  udmPutStart(s);
  for (UdmPropGroup* group : out) {
    udmPutNewlines(s, 1);
    udmPutSpaces(s, 2);
    VekToken word;
    word.kind = VekTOKEN_KEYWORD;
    // The fixed length is right only because glblName has admitted names of exactly 4 characters.
    // The token is built by hand since a group name has no parser token number to pass.
    word.length = 4;
    word.value = textValue(group->name);
    VekTokenCallback(s, word);
    udmPutStart(s);
    // Keys and values simply alternate inside the braces, so each pair has to put exactly two
    // strings; dropping one would shift all that follow in the group.
    for (void* p : items(group->pairs)) {
      auto* pair = static_cast<UdmPropPair*>(p);
      udmPutSpaces(s, 1);
      udmPutString(s, pair->key);
      udmPutSpaces(s, 1);
      // The text form has no null text: a null value is written as the empty string.
      udmPutString(s, pair->value);
    }
    udmPutEnd(s);
  }
  udmPutNewlines(s, 1);
  udmPutEnd(s);
}

}  // namespace

// Token primitives.

int udmPutStart(VekStream* s) { return put(s, VekTOKEN_START, 1, textValue("{")); }
int udmPutEnd(VekStream* s) { return put(s, VekTOKEN_END, 1, textValue("}")); }

// Any nonzero flag counts as true. The token kind carries the answer, and the value repeats it as
// 1 or 0.
int udmPutBool(VekStream* s, int flag) {
  return flag ? put(s, VekTOKEN_TRUE, 0, intValue(1)) : put(s, VekTOKEN_FALSE, 0, intValue(0));
}

int udmPutShort(VekStream* s, int value) {
  // Keeps the low 16 bits, which is what a 2-byte token can hold: 65535 stays as it is, 65536
  // becomes 0 and -1 becomes 65535.
  return put(s, VekTOKEN_2BYTE, 0, intValue(value & 0xFFFF));
}

int udmPutInt(VekStream* s, int32_t value) { return put(s, VekTOKEN_INTEGER, 0, intValue(value)); }

int udmPutDouble(VekStream* s, double value) {
  VekValue v;
  v.d = value;
  return put(s, VekTOKEN_DOUBLE, 0, v);
}

int udmPutKeyword(VekStream* s, int /*token*/, const char* word) {
  // At most 4 characters count, so a longer word is cut; strnlen also keeps the read within 4
  // bytes. A null word becomes an empty keyword of length 0.
  const size_t n = word ? strnlen(word, 4) : 0;
  return put(s, VekTOKEN_KEYWORD, static_cast<int32_t>(n), textValue(word ? word : ""));
}

int udmPutString(VekStream* s, const char* text) {
  // Null is turned into the empty string here, once for all callers. A string field is thus never
  // omitted, which would move the fields after it.
  if (!text) text = "";
  return put(s, VekTOKEN_STRING, static_cast<int32_t>(std::strlen(text)), textValue(text));
}

int udmPutText(VekStream* s, const char* text) {
  if (!text || layoutOff()) return 0;
  // Comment text travels as a space token, so it belongs to the layout and disappears in compact
  // form together with the blanks.
  return put(s, VekTOKEN_SPACE, static_cast<int32_t>(std::strlen(text)), textValue(text));
}

int udmPutSpaces(VekStream* s, int count) {
  // A count of zero or less puts no token at all. Otherwise the count goes into the token's length
  // and the value is unused.
  if (count <= 0 || layoutOff()) return 0;
  return put(s, VekTOKEN_TAB, count, intValue(0));
}

int udmPutNewlines(VekStream* s, int count) {
  if (count <= 0 || layoutOff()) return 0;
  return put(s, VekTOKEN_NEWLINE, count, intValue(0));
}

// Record writers.

void udmColrWriteRecord(const _UdmEntHeader* b, VekStream* s) {
  const auto* r = rec<_UdmColr>(b);
  Record out(s, kTokCOLR, "COLR");
  // Colours have no element head: there is no layer or display field, and the three components are
  // written as reals.
  out.integer(b->label);
  out.string(r->name);
  out.real(r->red);
  out.real(r->green);
  out.real(r->blue);
  out.end();
}

void udmLyerWriteRecord(const _UdmEntHeader* b, VekStream* s) {
  const auto* r = rec<_UdmLyer>(b);
  Record out(s, kTokLYER, "LYER");
  out.integer(b->label);
  out.string(r->name);
  out.flag(flag6(b));
  out.flag(flag7(b));
  // The slot lines are put straight to the stream, because each opens with its own indentation and
  // comment. The line end after each slot places the closing brace on a line of its own.
  udmPutNewlines(s, 1);
  for (int k = 0; k < kUdmLyerSlots; ++k) {
    // A slot packs five fields: bits 0-5 type, bit 6 visible, bit 7 label on, bits 8-15 display,
    // bits 16-31 colour. Colour is written before display, although it sits above it in the word.
    // For example 0x00050344 gives type 4 (NODE), visible true, label on false, colour 5, display
    // 3.
    const uint32_t w = r->slot[k];
    udmPutSpaces(s, 2);
    udmPutText(s, kSlotComments[k]);
    udmPutShort(s, static_cast<int>(w & 0x3f));
    udmPutSpaces(s, 1);
    udmPutBool(s, (w >> 6) & 1);
    udmPutSpaces(s, 1);
    udmPutBool(s, (w >> 7) & 1);
    udmPutSpaces(s, 1);
    udmPutShort(s, static_cast<int>(w >> 16));
    udmPutSpaces(s, 1);
    udmPutShort(s, static_cast<int>((w >> 8) & 0xff));
    udmPutNewlines(s, 1);
  }
  out.end();
}

void udmTsetWriteRecord(const _UdmEntHeader* b, VekStream* s) {
  const auto* r = rec<_UdmTset>(b);
  Record out(s, kTokTSET, "TSET");
  // For this type the block's label holds the TSET type and subId holds the TSET label, as the
  // column comment shows. Element records refer to a TSET by the same pair, in the same order.
  out.integer(b->label);
  out.integer(b->subId);
  out.string(r->description);
  for (const _UdmTcod* e = r->firstCode; e; e = e->next) {
    udmPutNewlines(s, 1);
    udmPutSpaces(s, 2);
    udmPutKeyword(s, kTokTCOD, "TCOD");
    udmPutStart(s);
    udmPutInt(s, e->code);
    udmPutSpaces(s, 1);
    udmPutString(s, e->description);
    // With a null value array or a count of zero the TCOD block still appears, with code and
    // description only.
    for (int32_t k = 0; k < e->count && e->values; ++k) {
      // Five values to a line: with 7 values, new lines start at k = 0 and k = 5. The line start
      // replaces the single space, so each value has exactly one kind of separator before it.
      if (k % 5 == 0) {
        udmPutNewlines(s, 1);
        udmPutSpaces(s, 4);
      } else {
        udmPutSpaces(s, 1);
      }
      udmPutDouble(s, e->values[k]);
    }
    udmPutEnd(s);
  }
  out.end();
}

void udmViewWriteRecord(const _UdmEntHeader* b, VekStream* s) {
  const auto* r = rec<_UdmView>(b);
  Record out(s, kTokVIEW, "VIEW");
  out.integer(b->label);
  out.string(r->name);
  // The matrix block brings its own line end and indentation, so no separator is needed after the
  // name.
  tranBlock(s, r->matrix);
  out.end();
}

void udmNodeWriteRecord(const _UdmEntHeader* b, VekStream* s) {
  const auto* r = rec<_UdmNode>(b);
  Record out(s, kTokNODE, "NODE");
  out.integer(b->label);
  out.flag(flag6(b));
  out.integer(b->layer);
  out.shorty(b->colour);
  // The mesh size comes before the coordinates, and display is not part of a node record.
  out.real(r->meshSize);
  out.real(r->x);
  out.real(r->y);
  out.real(r->z);
  out.end();
}

void udmTextWriteRecord(const _UdmEntHeader* b, VekStream* s) {
  const auto* r = rec<_UdmText>(b);
  Record out(s, kTokTEXT, "TEXT");
  out.integer(b->label);
  out.flag(flag6(b));
  out.integer(b->layer);
  out.shorty(b->colour);
  out.string(r->text);
  out.integer(r->size);
  out.string(r->font);
  // The arrow's start and end points, three coordinates each and each on a line of its own. Both
  // are always written, start first.
  for (const double* p : {r->start, r->end}) {
    udmPutNewlines(s, 1);
    udmPutSpaces(s, 1);
    for (int k = 0; k < 3; ++k) {
      udmPutSpaces(s, 1);
      udmPutDouble(s, p[k]);
    }
  }
  out.end();
}

void udm1DetWriteRecord(const _UdmEntHeader* b, VekStream* s) {
  // The last argument is the number of node labels in the record; it has to agree with the node
  // list of the record type and with the column comment of the data set.
  elementRecord<_Udm1Det>(b, s, kTok1DET, "1DET", 2);
}

void udmTri3WriteRecord(const _UdmEntHeader* b, VekStream* s) {
  elementRecord<_UdmTri3>(b, s, kTokTRI3, "TRI3", 3);
}

void udmTet4WriteRecord(const _UdmEntHeader* b, VekStream* s) {
  elementRecord<_UdmTet4>(b, s, kTokTET4, "TET4", 4);
}

void udmWedgWriteRecord(const _UdmEntHeader* b, VekStream* s) {
  elementRecord<_UdmWedg>(b, s, kTokWEDG, "WEDG", 6);
}

void udmInteWriteRecord(const _UdmEntHeader* b, VekStream* s) {
  const auto* r = rec<_UdmInte>(b);
  Record out(s, kTokINTE, "INTE");
  elementHead(out, b);
  out.string(r->group);
  out.integer(r->tsetType);
  out.integer(r->tsetLabel);
  // The node list has a length of its own here, so elementRecord with its fixed count does not
  // fit. The count is not written: the closing brace is what ends the list. A null list leaves the
  // record with its head fields only.
  for (int32_t k = 0; k < r->nodeCount && r->nodes; ++k) {
    if (k % 5 == 0) {
      udmPutNewlines(s, 1);
      udmPutSpaces(s, 2);
    } else {
      udmPutSpaces(s, 1);
    }
    udmPutInt(s, r->nodes[k]);
  }
  out.end();
}

void udmCurvWriteRecord(const _UdmEntHeader* b, VekStream* s) {
  Record out(s, kTokCURV, "CURV");
  // The Record has to exist before this call, because its constructor puts the keyword and brace
  // in front of the head fields.
  const auto* r = geometryHead<_UdmCurv>(out, b);
  udmPutCurvePoints(s, r->points, 2);
  udmPutCurve(s, r->curve, 2);
  out.end();
}

void udmSurfWriteRecord(const _UdmEntHeader* b, VekStream* s) {
  Record out(s, kTokSURF, "SURF");
  const auto* r = geometryHead<_UdmSurf>(out, b);
  // The last argument is a dimension, not an indentation as in udmPutCurvePoints: 2 gives SIPT
  // blocks with two parameters, 3 gives RIPT blocks with three coordinates. In the next call the 2
  // is an indentation.
  udmPutPoints(s, r->points, 2);
  udmPutInteriorCurves(s, r->curves, 2);
  udmPutTrimmedSurface(s, r->surface);
  out.end();
}

void udmRegnWriteRecord(const _UdmEntHeader* b, VekStream* s) {
  Record out(s, kTokREGN, "REGN");
  const auto* r = geometryHead<_UdmRegn>(out, b);
  udmPutPoints(s, r->points, 3);
  udmPutInteriorCurves(s, r->curves, 2);
  // A region has outer and inner loops but no surface of its own, hence GRGN in place of TSRF.
  udmPutRegion(s, r->region);
  out.end();
}

void udmNdbcWriteRecord(const _UdmEntHeader* b, VekStream* s) {
  const auto* r = rec<_UdmNdbc>(b);
  Record out(s, kTokNDBC, "NDBC");
  elementHead(out, b);
  out.integer(r->tsetType);
  out.integer(r->tsetLabel);
  out.integer(r->node);
  // The matrix is optional; without one the record ends after the node label.
  if (r->transform) tranBlock(s, r->transform);
  out.end();
}

void udmSubcWriteRecord(const _UdmEntHeader* b, VekStream* s) {
  const auto* r = rec<_UdmSubc>(b);
  Record out(s, kTokSUBC, "SUBC");
  elementHead(out, b);
  out.integer(r->tsetType);
  out.integer(r->tsetLabel);
  // The kind says which entity type the label after it belongs to: 0 TRI3, 1 SURF, 2 REGN, 3 TET4,
  // 4 STLR, 5 WEDG. The two have to stay together and in this order.
  out.integer(r->referredKind);
  out.integer(r->referred);
  if (r->transform) tranBlock(s, r->transform);
  out.end();
}

void udmCtplWriteRecord(const _UdmEntHeader* b, VekStream* s) {
  const auto* r = rec<_UdmCtpl>(b);
  Record out(s, kTokCTPL, "CTPL");
  out.integer(b->label);
  out.string(r->name);
  // The flag written here is ENABLED, taken from flag 7. Flag 6 and the layer are not written for
  // this type.
  out.flag(flag7(b));
  udmPutNewlines(s, 1);
  udmPutSpaces(s, 2);
  udmPutKeyword(s, kTokPLNE, "PLNE");
  udmPutStart(s);
  // The four coefficients A, B, C and D. They go straight to the stream, so the first has to be
  // kept free of a leading space here.
  for (int k = 0; k < 4; ++k) {
    if (k > 0) udmPutSpaces(s, 1);
    udmPutDouble(s, r->plane[k]);
  }
  udmPutEnd(s);
  out.end();
}

void udmLocsWriteRecord(const _UdmEntHeader* b, VekStream* s) {
  const auto* r = rec<_UdmLocs>(b);
  Record out(s, kTokLOCS, "LOCS");
  out.integer(b->label);
  out.string(r->name);
  out.flag(flag6(b));
  // Two facts in one number: 1 for enabled plus 2 for a modelling plane, with display serving as
  // the modelling-plane mark. An enabled modelling plane gives 3, a disabled regular system 0.
  // Display is reduced to 0 or 1 first, so a display of 5 still adds just 2.
  out.integer((flag7(b) ? 1 : 0) + 2 * (b->display != 0 ? 1 : 0));
  out.integer(b->layer);
  out.shorty(b->colour);
  tranBlock(s, r->matrix);
  out.end();
}

void udmStlrWriteRecord(const _UdmEntHeader* b, VekStream* s) {
  Record out(s, kTokSTLR, "STLR");
  const auto* r = geometryHead<_UdmStlr>(out, b);
  // Without a facet array the count is written as 0, so that the number in the file agrees with
  // the rows that follow.
  const int32_t facets = r->facets ? r->facetCount : 0;
  out.integer(facets);
  for (int32_t f = 0; f < facets; ++f) {
    udmPutNewlines(s, 1);
    for (int k = 0; k < 9; ++k) {
      udmPutSpaces(s, 1);
      // Nine reals per facet, three corners of three coordinates: facet 2 starts at index 18. The
      // index is 64-bit because nine times a large facet number leaves the 32-bit range.
      udmPutDouble(s, r->facets[9 * static_cast<int64_t>(f) + k]);
    }
  }
  udmPutNewlines(s, 1);
  out.end();
}

void udmBlobWriteRecord(const _UdmEntHeader* b, VekStream* s) {
  const auto* r = rec<_UdmBlob>(b);
  Record out(s, kTokBLOB, "BLOB");
  out.integer(b->label);
  out.integer(b->subId);
  out.string(r->description);
  udmPutNewlines(s, 1);
  udmPutSpaces(s, 2);
  // The line end and indentation just put already separate the next value; without this call the
  // structure count would get a third space.
  out.fresh();
  out.integer(r->structCount);
  out.integer(r->stringsPer);
  out.integer(r->intsPer);
  out.integer(r->doublesPer);
  blobNames(s, r->stringNames, r->stringsPer);
  blobNames(s, r->intNames, r->intsPer);
  blobNames(s, r->doubleNames, r->doublesPer);
  // The number of cells follows from the counts in the head, not from the array length, so the
  // grid is always complete. With 2 structures of 3 strings and only 4 strings stored, cells 4 and
  // 5 are written as empty strings. Missing integers become 0 and missing reals 0.0.
  blobCells(s, r->structCount, r->stringsPer, [&](int64_t i) {
    udmPutString(s, r->strings && i < r->stringLen ? r->strings[i] : nullptr);
  });
  blobCells(s, r->structCount, r->intsPer, [&](int64_t i) {
    udmPutInt(s, r->ints && i < r->intLen ? r->ints[i] : 0);
  });
  blobCells(s, r->structCount, r->doublesPer, [&](int64_t i) {
    udmPutDouble(s, r->doubles && i < r->doubleLen ? r->doubles[i] : 0.0);
  });
  udmPutNewlines(s, 1);
  out.end();
}

// Data-set writers.

void udmColrWriteDataSet() { writeDataSet(UDM_COLR); }
void udmLyerWriteDataSet() { writeDataSet(UDM_LYER); }
void udmTsetWriteDataSet() { writeDataSet(UDM_TSET); }
void udmViewWriteDataSet() { writeDataSet(UDM_VIEW); }
void udmNodeWriteDataSet() { writeDataSet(UDM_NODE); }
void udmTextWriteDataSet() { writeDataSet(UDM_TEXT); }
void udm1DetWriteDataSet() { writeDataSet(UDM_1DET); }
void udmTri3WriteDataSet() { writeDataSet(UDM_TRI3); }
void udmCurvWriteDataSet() { writeDataSet(UDM_CURV); }
void udmSurfWriteDataSet() { writeDataSet(UDM_SURF); }
void udmRegnWriteDataSet() { writeDataSet(UDM_REGN); }
void udmNdbcWriteDataSet() { writeDataSet(UDM_NDBC); }
void udmSubcWriteDataSet() { writeDataSet(UDM_SUBC); }
void udmCtplWriteDataSet() { writeDataSet(UDM_CTPL); }
void udmLocsWriteDataSet() { writeDataSet(UDM_LOCS); }
void udmTet4WriteDataSet() { writeDataSet(UDM_TET4); }
void udmStlrWriteDataSet() { writeDataSet(UDM_STLR); }
void udmBlobWriteDataSet() { writeDataSet(UDM_BLOB); }
void udmWedgWriteDataSet() { writeDataSet(UDM_WEDG); }
void udmInteWriteDataSet() { writeDataSet(UDM_INTE); }

// The position in the table is the entity type number, the same number the LYER column comment
// lists: NODE is 4, INTE is 19. An out-of-range type gives null, which writeDataSet takes as
// nothing to write.
UdmRecordWriter udmRecordWriter(int type) {
  static const UdmRecordWriter table[UDM_TYPE_COUNT] = {
      udmColrWriteRecord, udmLyerWriteRecord, udmTsetWriteRecord, udmViewWriteRecord,
      udmNodeWriteRecord, udmTextWriteRecord, udm1DetWriteRecord, udmTri3WriteRecord,
      udmCurvWriteRecord, udmSurfWriteRecord, udmRegnWriteRecord, udmNdbcWriteRecord,
      udmSubcWriteRecord, udmCtplWriteRecord, udmLocsWriteRecord, udmTet4WriteRecord,
      udmStlrWriteRecord, udmBlobWriteRecord, udmWedgWriteRecord, udmInteWriteRecord,
  };
  return type >= 0 && type < UDM_TYPE_COUNT ? table[type] : nullptr;
}

// udmWriteStudy calls the result without testing it, so each type below UDM_TYPE_COUNT needs an
// entry here.
UdmDataSetWriter udmDataSetWriter(int type) {
  static const UdmDataSetWriter table[UDM_TYPE_COUNT] = {
      udmColrWriteDataSet, udmLyerWriteDataSet, udmTsetWriteDataSet, udmViewWriteDataSet,
      udmNodeWriteDataSet, udmTextWriteDataSet, udm1DetWriteDataSet, udmTri3WriteDataSet,
      udmCurvWriteDataSet, udmSurfWriteDataSet, udmRegnWriteDataSet, udmNdbcWriteDataSet,
      udmSubcWriteDataSet, udmCtplWriteDataSet, udmLocsWriteDataSet, udmTet4WriteDataSet,
      udmStlrWriteDataSet, udmBlobWriteDataSet, udmWedgWriteDataSet, udmInteWriteDataSet,
  };
  return type >= 0 && type < UDM_TYPE_COUNT ? table[type] : nullptr;
}

// Returns the constant text itself, which the caller must not free, or null for a type out of
// range.
const char* udmDataSetComment(int type) {
  return type >= 0 && type < UDM_TYPE_COUNT ? kComments[type] : nullptr;
}

// The driver.

UdmStatus udmWriteStudy(VekStream* stream) {
  // All checks come before the first change to the model, so a refused call leaves the slots as
  // they were and the stream unwritten.
  _UdmModel* model = udmCurrentModel();
  if (!model) return UDM_NO_MODEL;
  if (!(model->flags & UDM_MODEL_INITIALISED) || !model->containers || !model->writerSlots) {
    return UDM_NOT_INITIALISED;
  }
  if (!stream) return UDM_BADARG;
  VekStream* saved[UDM_TYPE_COUNT];
  for (int t = 0; t < UDM_TYPE_COUNT; ++t) {
    // The data-set writers take no argument and look up their stream by type, so each slot is
    // pointed at this stream for the time of the write. The old streams are put back below; an
    // early return added in between would leave the slots on a stream the caller may close.
    saved[t] = model->writerSlots[t];
    model->writerSlots[t] = stream;
  }
  // Title, properties, then the data sets in type number order, so colours, layers and TSETs come
  // before the entities that refer to them by label.
  writeTitl(stream, udmCurrentHeader());
  writeGlbl(stream, model->propGroups);
  for (int t = 0; t < UDM_TYPE_COUNT; ++t) {
    // A data set without records would leave its comment block unterminated; leave it out.
    if (udmContainerCount(udmTypeContainer(t)) > 0) udmDataSetWriter(t)();
  }
  udmPutNewlines(stream, 1);
  udmPutKeyword(stream, kTokENDF, "ENDF");
  udmPutNewlines(stream, 1);
  for (int t = 0; t < UDM_TYPE_COUNT; ++t) model->writerSlots[t] = saved[t];
  // Single failures were not reported on the way, so the stream's own error state decides whether
  // the whole study was written.
  return VekStreamError(stream) == VekERR_NONE ? UDM_OK : UDM_BADARG;
}

UdmStatus udmWriteStudyFile(const char* path, int form) {
  if (!path) return UDM_BADARG;
  // Tested before the file is opened, because opening for writing would empty an existing file
  // even though there is nothing to write.
  if (!udmCurrentModel()) return UDM_NO_MODEL;
  FILE* file = std::fopen(path, "wb");
  if (!file) return UDM_BADARG;
  VekStream* stream = VekStreamCreate(path, form, file);
  UdmStatus st = stream ? udmWriteStudy(stream) : UDM_BADARG;
  // Finishing is attempted even after a failed write, but its failure changes the status only if
  // there was none before, so the first error is the one returned.
  if (stream && VekStreamFinish(stream) != 0 && st == UDM_OK) st = UDM_BADARG;
  VekStreamClose(stream);
  // The stream is closed before the file it writes to. The result of fclose matters because
  // buffered data may reach the disk only now, for instance when the disk is full.
  if (std::fclose(file) != 0 && st == UDM_OK) st = UDM_BADARG;
  // A half-written study file is of no use to anybody.
  if (st != UDM_OK) std::remove(path);
  return st;
}
