/* Study-file grammar. A study file is a sequence of data sets ended by ENDF: the header sets
   TITL, SUMR and GLBL and one data set per entity, each a keyword followed by a brace-enclosed
   list of values, some with nested blocks. A bad data set, header item or block is skipped up
   to its closing brace (yacc error recovery) and the parse goes on. All lists are
   left-recursive, so the stack stays shallow however long a list is. */

%require "3.2"
%define api.pure full
%define api.prefix {udmyy}
%define parse.error simple
%parse-param {VekStream* stream}
%lex-param {VekStream* stream}

%code requires {
#include <cstdint>
struct VekStream;
struct _UdmTcod;
}

%code {
#include <cstdio>
#include <cstring>
#include <strings.h>

#include "shell/vekmem.h"
#include "udm/udmentity.h"
#include "udm/udmprop.h"
#include "udm/udmread.h"
#include "udm/udmtset.h"
#include "udmint.h"
#include "udmreadint.h"

namespace {

void nodeRecord(VekStream* stream);
void tet4Record(VekStream* stream);

// The parser's lexer. Whole records are read only between data sets and outside error
// recovery (`recovering` is the parser's error status), where a data set's tokens would be
// shifted one by one; a recovery discards tokens up to a closing brace, which a whole record
// would hide. A whole record is created here, as its data set's rule creates it, before the
// next token is read, and the parser is given the token after a run of them: their rules
// would only have put the parser back where it stands.
int udmyylexIn(UDMYYSTYPE* value, VekStream* stream, int recovering) {
  UdmValue v;
  for (;;) {
    const bool records = !recovering && udmRecordTokensOn() && udmBetweenDataSets();
    const int token = udmLexWith(&v, stream, records);
    if (token == kUdmTokNodeRecord || token == kUdmTokTet4Record) {
      udmTrackRecord(udmRecordToken().keyword, udmRecordToken().line);
      if (token == kUdmTokNodeRecord) nodeRecord(stream);
      else tet4Record(stream);
      continue;
    }
    udmTrackToken(token, token == T_KEYWORD ? v.text : nullptr, stream);
    static_assert(sizeof(v) == sizeof(*value));
    std::memcpy(static_cast<void*>(value), &v, sizeof v);
    return token;
  }
}

void udmyyerror(VekStream* stream, const char* message) {
  // Bison reports a full stack as "memory exhausted".
  if (std::strcmp(message, "memory exhausted") == 0)
    udmParseError(stream, "parser stack overflow");
  else
    udmParseError(stream, "parse error");
}

inline int version() { return udmHeaderVersion(); }

void syntaxError(VekStream* stream) { udmParseError(stream, "syntax error"); }

// Takes a text out of a value that stays on the parser stack, so that error recovery does not
// free it a second time.
inline char* take(char*& text) {
  char* t = text;
  text = nullptr;
  return t;
}

// Creates an element data set's entity and reports a refused create.
void created(VekStream* stream, const char* keyword, UdmStatus status) {
  if (status != UDM_OK) udmCreateFailed(stream, keyword, status);
}

void lyerFinish(VekStream* stream, int32_t label, char* name, int visible, int labelOn) {
  void* layer = nullptr;
  const UdmStatus st = udmLyerCreate(label, name, visible, labelOn, &layer);
  vekFree(name);
  if (st != UDM_OK) {
    udmCreateFailed(stream, "LYER", st);
  } else {
    // Attributes in groups of five: TYPE, TYPE_VISIBLE, TYPE_LABEL_ON, TYPE_COLOR, TYPE_DISPLAY.
    const UdmNumberBuffer& nb = udmNumbers();
    const double* v = nb.values;
    for (int64_t k = 0; k < nb.count; k += 5) {
      if (nb.count - k < 5) {
        udmParseErrorf(stream, "syntax error: LYER %d attributes for entity type %d should have 4 values",
                       label, udmCutToInt(v[k]));
        break;
      }
      const int type = udmCutToInt(v[k]);
      const int visibleFlag = udmCutToInt(v[k + 1]);
      const int labelFlag = udmCutToInt(v[k + 2]);
      const int colour = udmCutToInt(v[k + 3]);
      const int display = udmCutToInt(v[k + 4]);
      if (udmLyerSetTypeAttributes(layer, type, &labelFlag, &visibleFlag, &colour, &display) != 0)
        udmParseErrorf(stream, "bad LYER %d attributes for entity type %d", label, type);
    }
  }
  udmNumbersClear();
}

void stlrFinish(VekStream* stream, const UdmEntityHead& h, int32_t facets) {
  gUdmNumbersMode = false;
  const UdmNumberBuffer& nb = udmNumbers();
  const int64_t n = facets;
  const int64_t m = nb.count;
  if (n > 0 && !nb.values) {
    udmParseError(stream, "bad STLR memory");
    udmNumbersClear();
    return;
  }
  int64_t count = n;
  if (m > 9 * n) {
    udmParseError(stream, "syntax error : more number of facets than specified, ignoring additional facets");
  } else if (m < 9 * n) {
    udmParseError(stream, "syntax error : lesser number of facets than specified, reducing number of facets");
    count = m / 9;
  }
  if (count < 0) count = 0;  // a negative count with no values: no facets
  const UdmStatus st = udmStlrCreate(h.label, h.labelOn, h.layer, h.colour, h.display, h.tsetType,
                                     h.tsetLabel, h.meshSize, static_cast<int32_t>(count),
                                     nb.values, nullptr);
  created(stream, "STLR", st);
  udmNumbersClear();
}

void inteFinish(VekStream* stream, const UdmEntityHead& h, char* group) {
  const UdmNumberBuffer& nb = udmNumbers();
  int32_t* labels = nullptr;
  bool ok = true;
  if (nb.count > 0) {
    labels = static_cast<int32_t*>(vekMalloc(sizeof(int32_t) * static_cast<size_t>(nb.count)));
    if (!labels) ok = false;
    else
      for (int64_t k = 0; k < nb.count; ++k) labels[k] = udmCutToInt(nb.values[k]);
  }
  if (!ok) {
    udmParseError(stream, "bad INTE memory");
  } else {
    const UdmStatus st = udmInteCreate(h.label, h.labelOn, h.layer, h.colour, h.display, group,
                                       h.tsetType, h.tsetLabel, static_cast<int32_t>(nb.count),
                                       labels, nullptr);
    created(stream, "INTE", st);
  }
  vekFree(labels);
  vekFree(group);
  udmNumbersClear();
}

void ndbcFinish(VekStream* stream, const UdmEntityHead& h, int32_t node, const double* tran) {
  created(stream, "NDBC", udmNdbcCreate(h.label, h.labelOn, h.layer, h.colour, h.display,
                                        h.tsetType, h.tsetLabel, node, tran, nullptr));
}

void subcFinish(VekStream* stream, const UdmEntityHead& h, int32_t kind, int32_t referred,
                const double* tran) {
  created(stream, "SUBC", udmSubcCreate(h.label, h.labelOn, h.layer, h.colour, h.display,
                                        h.tsetType, h.tsetLabel, kind, referred, tran, nullptr));
}

// The data sets read whole, created exactly as the rules of their token form below create them.
void nodeRecord(VekStream* stream) {
  const VekRecordValue* r = udmRecordToken().values;
  created(stream, "NODE",
          udmNodeCreate(r[0].i, r[1].i, r[2].i, r[3].i, r[4].d, r[5].d, r[6].d, r[7].d, nullptr));
}

void tet4Record(VekStream* stream) {
  const VekRecordValue* r = udmRecordToken().values;
  created(stream, "TET4", udmTet4Create(r[0].i, r[1].i, r[2].i, r[3].i, r[4].i, r[5].text,
                                        r[6].i, r[7].i, r[8].i, r[9].i, r[10].i, r[11].i,
                                        nullptr));
}

UdmEntityHead head(int32_t label, int32_t labelOn, int32_t layer, int32_t colour, int32_t display,
                   int32_t tsetType, int32_t tsetLabel, double meshSize = 0) {
  return UdmEntityHead{label, labelOn, layer, colour, display, tsetType, tsetLabel, meshSize};
}

// Sets a GLBL group name from a word and checks its length.
void glblGroup(VekStream* stream, const char* word) {
  std::snprintf(gUdmGroupName, sizeof gUdmGroupName, "%s", word ? word : "");
  if (!word || std::strlen(word) != 4)
    udmParseError(stream, "syntax error : keyword length is not 4");
}

}  // namespace

// The generated parser calls its lexer with the error status at hand.
#define udmyylex(value, stream) udmyylexIn(value, stream, yyerrstatus)
}

%union {
  int32_t i;
  float f;
  double d;
  char* s;
  _UdmTcod* tc;
  void* g;
}

%token T_START 258 T_END 259
%token <i> T_FALSE 260 T_TRUE 261 T_1BYTE 262 T_2BYTE 263 T_INTEGER 264
%token <f> T_FLOAT 265
%token <d> T_DOUBLE 266
%token <s> T_KEYWORD 267 T_STRING 268
%token T_SPACE 269 T_TAB 270 T_RETURN 271
%token T_TITL 273 T_NAME 274 T_VRSN 275 T_KEYW 276 T_DATE 277 T_TIME 278 T_UDMV 279
%token T_SUMR 280 T_GLBL 281 T_COLR 282 T_LYER 283 T_TSET 284 T_VIEW 285 T_NODE 286
%token T_TEXT 287 T_1DET 288 T_TRI3 289 T_CURV 290 T_SURF 291 T_REGN 292 T_NDBC 293
%token T_SUBC 294 T_CTPL 295 T_LOCS 296 T_TCOD 297 T_TRAN 298 T_CIPT 299 T_GCRV 300
%token T_SIPT 301 T_ICRV 302 T_TSRF 303 T_OTLP 304 T_EDGE 305 T_INLP 306 T_GSRF 307
%token T_RIPT 308 T_GRGN 309 T_PLNE 310 T_ENDF 311 T_QUAD 312 T_NDBC0 313 T_SUBC0 314
%token T_TET4 315 T_STLR 316 T_LYER1 317 T_BLOB 318 T_WEDG 319 T_INTE 320
/* NODE and TET4 data sets read whole; the lexer creates them itself. */
%token T_NODE_REC 321 T_TET4_REC 322

%type <i> int int_value colour_value display_value referred_value titl_key titl_head
%type <d> number number_value
%type <s> word text text_value string_value group
%type <tc> tcod tcods
%type <g> gcrv edge

%destructor { vekFree($$); } <s>
%destructor { udmTcodListFree($$); } <tc>
%destructor { udmGeomRelease($$); } <g>

%start file

%%

file
  : data_sets T_ENDF { YYACCEPT; }
  ;

data_sets
  : %empty
  | data_sets data_set
  ;

data_set
  : T_SPACE
  | titl_set
  | sumr_set
  | glbl_set
  | colr
  | lyer
  | tset
  | view
  | node
  | text_set
  | det1
  | tri3
  | quad
  | tet4
  | wedg
  | inte
  | curv
  | surf
  | regn
  | stlr
  | ndbc
  | subc
  | ctpl
  | locs
  | blob
  | error close { udmNoteSkipped(nullptr); }
  ;

/* Lexical symbols. Comments (SPACE) may stand before any value, brace or block keyword; the
   forms without them come first so that the common case takes a single reduction. */

spaces
  : T_SPACE
  | spaces T_SPACE
  ;

open
  : T_START
  | spaces T_START
  ;

close
  : T_END
  | spaces T_END
  ;

int
  : T_FALSE
  | T_TRUE
  | T_2BYTE
  | T_INTEGER
  ;

int_value
  : T_FALSE
  | T_TRUE
  | T_2BYTE
  | T_INTEGER
  | spaces int { $$ = $2; }
  ;

number
  : int { $$ = $1; }
  | T_FLOAT { $$ = $1; }
  | T_DOUBLE
  ;

number_value
  : T_DOUBLE
  | T_INTEGER { $$ = $1; }
  | T_FALSE { $$ = $1; }
  | T_TRUE { $$ = $1; }
  | T_2BYTE { $$ = $1; }
  | T_FLOAT { $$ = $1; }
  | spaces number { $$ = $2; }
  ;

word
  : T_KEYWORD
  | spaces T_KEYWORD { $$ = $2; }
  ;

text
  : T_FALSE { $$ = nullptr; }
  | T_STRING
  ;

text_value
  : text
  | spaces text { $$ = $2; }
  ;

string_value
  : T_STRING
  | spaces T_STRING { $$ = $2; }
  ;

colour_value
  : string_value {
      if (version() > 0) syntaxError(stream);
      vekFree($1);
      $$ = 0;
    }
  | int_value {
      if (version() <= 0) syntaxError(stream);
      $$ = $1;
    }
  ;

display_value
  : string_value {
      if (version() > 1) syntaxError(stream);
      $$ = $1 && strncasecmp($1, "shaded", 6) == 0 ? 1 : 0;
      vekFree($1);
    }
  | int_value {
      if (version() <= 1) syntaxError(stream);
      $$ = $1;
    }
  ;

referred_value
  : string_value {
      if (version() > 1) syntaxError(stream);
      $$ = $1 && strncasecmp($1, "surf", 4) == 0 ? 1 : 0;
      vekFree($1);
    }
  | int_value {
      if (version() <= 1) syntaxError(stream);
      $$ = $1;
    }
  ;

group
  : %empty {
      if (version() >= 2) syntaxError(stream);
      $$ = nullptr;
    }
  | T_STRING {
      if (version() < 2) syntaxError(stream);
      $$ = $1;
    }
  ;

int_list
  : %empty
  | int_list int_value { udmNumbersAppend($2); }
  ;

number_list
  : %empty
  | number_list number_value { udmNumberListValue($2); }
  ;

text_list
  : %empty
  | text_list text_value { udmStringsAppend($2); }
  ;

pair_list
  : %empty
  | pair_list text_value text_value {
      udmSetProperty(gUdmGroupName, $2, $3);
      vekFree($2);
      vekFree($3);
    }
  ;

/* Header sets. */

titl_set
  : T_TITL open titl_items close
  ;

titl_items
  : %empty
  | titl_items titl_item
  ;

titl_item
  : titl_head open text_value close {
      const char* t = $3;
      switch ($1) {
        case T_NAME: udmHeaderSetStrings(t, nullptr, nullptr, nullptr, nullptr); break;
        case T_VRSN: udmHeaderSetStrings(nullptr, nullptr, nullptr, nullptr, t); break;
        case T_KEYW: udmHeaderSetStrings(nullptr, t, nullptr, nullptr, nullptr); break;
        case T_DATE: udmHeaderSetStrings(nullptr, nullptr, t, nullptr, nullptr); break;
        case T_TIME: udmHeaderSetStrings(nullptr, nullptr, nullptr, t, nullptr); break;
        default: udmHeaderSetVersion(t); break;
      }
      vekFree($3);
    }
  | error close { udmNoteSkipped("item"); }
  ;

titl_head
  : titl_key
  | spaces titl_key { $$ = $2; }
  ;

titl_key
  : T_NAME { $$ = T_NAME; }
  | T_VRSN { $$ = T_VRSN; }
  | T_KEYW { $$ = T_KEYW; }
  | T_DATE { $$ = T_DATE; }
  | T_TIME { $$ = T_TIME; }
  | T_UDMV { $$ = T_UDMV; }
  ;

sumr_set
  : T_SUMR open sumr_items close
  ;

sumr_items
  : %empty
  | sumr_items sumr_item
  ;

sumr_item
  : word open int_value close { vekFree($1); }
  | error close { udmNoteSkipped("item"); }
  ;

glbl_set
  : T_GLBL open glbl_items close
  ;

glbl_items
  : %empty
  | glbl_items glbl_item
  ;

glbl_item
  : word open T_DOUBLE close {
      char value[64];
      std::snprintf(value, sizeof value, "%E", $3);
      udmSetProperty($1, $1, value);
      if (version() > 0) syntaxError(stream);
      if (!$1 || std::strlen($1) != 4)
        udmParseError(stream, "syntax error : keyword length is not 4");
      vekFree($1);
    }
  | word open { glblGroup(stream, $1); vekFree(take($1)); } pair_list close {
      if (version() <= 0) syntaxError(stream);
    }
  | error close { udmNoteSkipped("item"); }
  ;

/* Entity data sets. */

colr
  : T_COLR open int_value text_value number_value number_value number_value close {
      created(stream, "COLR", udmColrCreate($3, $4, $5, $6, $7, nullptr));
      vekFree($4);
    }
  ;

lyer
  : T_LYER open int_value text_value int_value int_value { udmNumbersClear(); } int_list close {
      lyerFinish(stream, $3, $4, $5, $6);
    }
  | T_LYER1 open int_value text_value int_value { udmNumbersClear(); } int_list close {
      lyerFinish(stream, $3, $4, $5, 0);
    }
  ;

tset
  : T_TSET open int_value int_value text_value tcods close {
      _UdmTcod* codes = $6;
      const UdmStatus st = udmTsetCreate($3, $4, $5, codes, nullptr);
      if (st != UDM_OK) {
        udmTcodListFree(codes);
        udmCreateFailed(stream, "TSET", st);
      }
      vekFree($5);
    }
  ;

tcods
  : %empty { $$ = nullptr; }
  | tcods tcod {
      _UdmTcod* head = $1;
      if ($2) {
        if (!head) {
          head = $2;
        } else {
          _UdmTcod* newHead = head;
          if (udmTcodListInsert(head, $2, &newHead) == UDM_OK) head = newHead;
          else udmTcodFree($2);
        }
      }
      $$ = head;
    }
  ;

tcod
  : k_tcod open int_value text_value { gUdmNumbersMode = true; udmNumbersClear(); }
    number_list close {
      _UdmTcod* entry = nullptr;
      const UdmNumberBuffer& nb = udmNumbers();
      if (udmTcodNew($3, $4, static_cast<int32_t>(nb.count), nb.values, nullptr, &entry) != UDM_OK) {
        udmParseError(stream, "bad TCOD memory");
        entry = nullptr;
      }
      gUdmNumbersMode = false;
      udmNumbersClear();
      vekFree($4);
      $$ = entry;
    }
  | error close { udmNoteSkipped("TCOD"); $$ = nullptr; }
  ;

view
  : T_VIEW open int_value text_value tran close {
      created(stream, "VIEW", udmViewCreate($3, $4, gUdmTransform, nullptr));
      vekFree($4);
    }
  ;

tran
  : tran_body
  | spaces tran_body
  ;

tran_body
  : T_TRAN open number_value number_value number_value number_value
                number_value number_value number_value number_value
                number_value number_value number_value number_value
                number_value number_value number_value number_value close {
      const double m[16] = {$3, $4, $5, $6, $7, $8, $9, $10,
                            $11, $12, $13, $14, $15, $16, $17, $18};
      std::memcpy(gUdmTransform, m, sizeof m);
    }
  ;

node
  : T_NODE open int_value int_value int_value colour_value
    number_value number_value number_value number_value close {
      created(stream, "NODE", udmNodeCreate($3, $4, $5, $6, $7, $8, $9, $10, nullptr));
    }
  ;

text_set
  : T_TEXT open int_value int_value int_value colour_value text_value int_value text_value
    number_value number_value number_value number_value number_value number_value close {
      const double start[3] = {$10, $11, $12};
      const double end[3] = {$13, $14, $15};
      created(stream, "TEXT", udmTextCreate($3, $4, $5, $6, $7, $8, $9, start, end, nullptr));
      vekFree($7);
      vekFree($9);
    }
  ;

det1
  : T_1DET open int_value int_value int_value colour_value display_value group
    int_value int_value int_value int_value close {
      created(stream, "1DET", udm1DetCreate($3, $4, $5, $6, $7, $8, $9, $10, $11, $12, nullptr));
      vekFree($8);
    }
  ;

tri3
  : T_TRI3 open int_value int_value int_value colour_value display_value group
    int_value int_value int_value int_value int_value close {
      created(stream, "TRI3",
              udmTri3Create($3, $4, $5, $6, $7, $8, $9, $10, $11, $12, $13, nullptr));
      vekFree($8);
    }
  ;

quad
  : T_QUAD open { if (version() > 0) syntaxError(stream); }
    int_value int_value int_value colour_value display_value
    int_value int_value int_value int_value int_value int_value close {
      created(stream, "TRI3",
              udmTri3Create($4, $5, $6, $7, $8, nullptr, $9, $10, $11, $12, $13, nullptr));
    }
  ;

tet4
  : T_TET4 open int_value int_value int_value colour_value display_value group
    int_value int_value int_value int_value int_value int_value close {
      created(stream, "TET4",
              udmTet4Create($3, $4, $5, $6, $7, $8, $9, $10, $11, $12, $13, $14, nullptr));
      vekFree($8);
    }
  ;

wedg
  : T_WEDG open int_value int_value int_value colour_value display_value group
    int_value int_value int_value int_value int_value int_value int_value int_value close {
      const int32_t nodes[6] = {$11, $12, $13, $14, $15, $16};
      created(stream, "WEDG", udmWedgCreate($3, $4, $5, $6, $7, $8, $9, $10, nodes, nullptr));
      vekFree($8);
    }
  ;

inte
  : T_INTE open int_value int_value int_value colour_value display_value group
    int_value int_value { udmNumbersClear(); } int_list close {
      inteFinish(stream, head($3, $4, $5, $6, $7, $9, $10), $8);
    }
  ;

stlr
  : T_STLR open int_value int_value int_value colour_value display_value int_value int_value
    number_value int_value { gUdmNumbersMode = true; udmNumbersClear(); } number_list close {
      stlrFinish(stream, head($3, $4, $5, $6, $7, $8, $9, $10), $11);
    }
  ;

ndbc
  : T_NDBC0 open int_value int_value int_value colour_value int_value int_value int_value close {
      ndbcFinish(stream, head($3, $4, $5, $6, 0, $7, $8), $9, nullptr);
    }
  | T_NDBC open int_value int_value int_value colour_value display_value int_value int_value
    int_value close {
      ndbcFinish(stream, head($3, $4, $5, $6, $7, $8, $9), $10, nullptr);
    }
  | T_NDBC open int_value int_value int_value colour_value display_value int_value int_value
    int_value tran close {
      if (version() < 2) syntaxError(stream);
      else ndbcFinish(stream, head($3, $4, $5, $6, $7, $8, $9), $10, gUdmTransform);
    }
  ;

subc
  : T_SUBC0 open int_value int_value int_value colour_value int_value int_value referred_value
    int_value close {
      subcFinish(stream, head($3, $4, $5, $6, 0, $7, $8), $9, $10, nullptr);
    }
  | T_SUBC open int_value int_value int_value colour_value display_value int_value int_value
    referred_value int_value close {
      subcFinish(stream, head($3, $4, $5, $6, $7, $8, $9), $10, $11, nullptr);
    }
  | T_SUBC open int_value int_value int_value colour_value display_value int_value int_value
    referred_value int_value tran close {
      if (version() < 2) syntaxError(stream);
      else subcFinish(stream, head($3, $4, $5, $6, $7, $8, $9), $10, $11, gUdmTransform);
    }
  ;

ctpl
  : T_CTPL open int_value text_value int_value plne close {
      created(stream, "CTPL", udmCtplCreate($3, $4, $5, gUdmPlane[0], gUdmPlane[1], gUdmPlane[2],
                                            gUdmPlane[3], nullptr));
      vekFree($4);
    }
  ;

plne
  : k_plne open number_value number_value number_value number_value close {
      gUdmPlane[0] = $3;
      gUdmPlane[1] = $4;
      gUdmPlane[2] = $5;
      gUdmPlane[3] = $6;
    }
  | error close { udmNoteSkipped("PLNE"); }
  ;

locs
  : T_LOCS open int_value text_value int_value int_value int_value int_value tran close {
      created(stream, "LOCS", udmLocsCreate($3, $4, $5, $6 & 1, $6 & 510, $7, $8, gUdmTransform,
                                            nullptr));
      vekFree($4);
    }
  ;

blob
  : T_BLOB open int_value int_value text_value int_value int_value int_value int_value
    { udmBlobCounts($6, $7, $8, $9); }
    open { udmBlobFirstList(); } text_list close { udmBlobNamesDone(0); }
    open text_list close { udmBlobNamesDone(1); }
    open text_list close { udmBlobNamesDone(2); }
    open text_list close { udmBlobCellsDone(); }
    open { udmBlobIntsOpen(); } int_list close { udmBlobIntsDone(); }
    open number_list close { udmBlobDoublesDone(); }
    close { udmBlobFinish(stream, $3, $4, take($5)); }
  ;

/* Geometry data sets and blocks. */

curv
  : T_CURV open int_value int_value int_value colour_value display_value int_value int_value
    number_value { udmGeomCiptListClear(); } cipts gcrv cipts close {
      udmGeomCurv(stream, head($3, $4, $5, $6, $7, $8, $9, $10), $13);

    }
  ;

surf
  : T_SURF open int_value int_value int_value colour_value display_value int_value int_value
    number_value { udmGeomInteriorClear(); } surface_items tsrf surface_items close {
      udmGeomSurf(stream, head($3, $4, $5, $6, $7, $8, $9, $10));
    }
  ;

regn
  : T_REGN open int_value int_value int_value colour_value display_value int_value int_value
    number_value { udmGeomInteriorClear(); } region_items grgn region_items close {
      udmGeomRegn(stream, head($3, $4, $5, $6, $7, $8, $9, $10));
    }
  ;

cipts
  : %empty
  | cipts cipt
  ;

cipt
  : k_cipt open number_value close { udmGeomCipt(stream, $3); }
  | error close { udmNoteSkipped("CIPT"); }
  ;

gcrv
  : k_gcrv open int_value int_value int_value number_value
    { udmGeomGcrvStart(stream, $3, $4, $5, $6); } number_list close {
      $$ = udmGeomGcrvFinish(stream);
    }
  ;

sipt
  : k_sipt open number_value number_value close { udmGeomSipt(stream, $3, $4); }
  ;

ript
  : k_ript open number_value number_value number_value close {
      udmGeomRipt(stream, $3, $4, $5);
    }
  ;

icrv
  : k_icrv open { udmGeomCiptListClear(); } cipts gcrv cipts close {
      udmGeomIcrv(stream, $5);

    }
  ;

surface_items
  : %empty
  | surface_items surface_item
  ;

surface_item
  : sipt
  | icrv
  | error close { udmNoteSkipped("item"); }
  ;

region_items
  : %empty
  | region_items region_item
  ;

region_item
  : ript
  | icrv
  | error close { udmNoteSkipped("item"); }
  ;

edge
  : k_edge open int_value gcrv close { $$ = $4; }
  | gcrv
  | error close { udmNoteSkipped("EDGE"); $$ = nullptr; }
  ;

edges
  : %empty
  | edges edge { udmGeomEdge(stream, $2); }
  ;

otlp
  : k_otlp open { udmGeomEdgeListClear(); } edges close { udmGeomOtlp(stream); }
  ;

inlp
  : k_inlp open { udmGeomEdgeListClear(); } edges close { udmGeomInlp(stream); }
  ;

gsrf
  : k_gsrf open int_value int_value int_value int_value int_value
    { udmGeomGsrfStart($3, $4, $5, $6, $7); } number_list close { udmGeomGsrfFinish(stream); }
  ;

tsrf
  : k_tsrf open { udmGeomTsrfStart(); } tsrf_items close { udmGeomTsrfFinish(stream); }
  ;

tsrf_items
  : %empty
  | tsrf_items tsrf_item
  ;

tsrf_item
  : inlp
  | otlp
  | gsrf
  | error close { udmNoteSkipped("TSRF"); }
  ;

grgn
  : k_grgn open { udmGeomGrgnStart(); } grgn_items close { udmGeomGrgnFinish(stream); }
  ;

grgn_items
  : %empty
  | grgn_items grgn_item
  ;

grgn_item
  : inlp
  | otlp
  | error close { udmNoteSkipped("GRGN"); }
  ;

/* Block keywords, with the comments that may stand before them. */

k_cipt
  : T_CIPT
  | spaces T_CIPT
  ;

k_edge
  : T_EDGE
  | spaces T_EDGE
  ;

k_gcrv
  : T_GCRV
  | spaces T_GCRV
  ;

k_grgn
  : T_GRGN
  | spaces T_GRGN
  ;

k_gsrf
  : T_GSRF
  | spaces T_GSRF
  ;

k_icrv
  : T_ICRV
  | spaces T_ICRV
  ;

k_inlp
  : T_INLP
  | spaces T_INLP
  ;

k_otlp
  : T_OTLP
  | spaces T_OTLP
  ;

k_plne
  : T_PLNE
  | spaces T_PLNE
  ;

k_ript
  : T_RIPT
  | spaces T_RIPT
  ;

k_sipt
  : T_SIPT
  | spaces T_SIPT
  ;

k_tcod
  : T_TCOD
  | spaces T_TCOD
  ;

k_tsrf
  : T_TSRF
  | spaces T_TSRF
  ;

%%

int udmParse(VekStream* stream) {
  udmParseStateReset();
  udmSkippedReset();
  udmRunsBegin();
  const int result = udmyyparse(stream);
  udmRunsEnd();
  udmParseStateReset();
  return result;
}
