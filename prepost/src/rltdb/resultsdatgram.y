/* Grammar of the results catalogue "results.dat". */
%define api.prefix {resultsDatYy}
%define api.pure full
%parse-param {ResultsDatParseContext* ctx}
%lex-param {ResultsDatParseContext* ctx}

%code requires {
#include "rltdb/resultsdat_internal.h"
}

%code {
#include <cstdlib>
#include <cstring>

#include "shell/vekstream.h"

/* The parser stack is bounded; running out of it is reported as a stack overflow. */
#define YYINITDEPTH 150
#define YYMAXDEPTH 150

int resultsDatYylex(RESULTSDATYYSTYPE* lval, ResultsDatParseContext* ctx);

static void resultsDatYyerror(ResultsDatParseContext* ctx, const char* msg) {
  resultsDatError(ctx, std::strcmp(msg, "memory exhausted") == 0 ? "yacc stack overflow" : msg);
}
}

%union {
  int32_t i;
  double d;
  char* s;
}

%token ResultsDatKEYWORD_TITL 272
%token ResultsDatKEYWORD_VRSN 273
%token ResultsDatKEYWORD_DATE 274
%token ResultsDatKEYWORD_DEPT 275
%token ResultsDatKEYWORD_INDP 276
%token ResultsDatKEYWORD_PLTD 277
%token ResultsDatKEYWORD_NDDT 278
%token ResultsDatKEYWORD_ELDT 279
%token ResultsDatKEYWORD_NMDT 280
%token ResultsDatKEYWORD_TXDT 281
%token ResultsDatKEYWORD_HLDT 282
%token ResultsDatKEYWORD_NAME 283
%token RD_LBRACE 284
%token RD_RBRACE 285
%token <s> RD_STRING 286
%token <i> RD_INTEGER 287
%token <d> RD_REAL 288
%token <s> RD_IDENT 289
%token RD_BAD 290

%type <s> version date
%type <i> integer boolean

%destructor { std::free($$); } <s>

%%

catalogue
  : title records
  ;

records
  : %empty
  | records record
  ;

title
  : ResultsDatKEYWORD_TITL RD_LBRACE version RD_RBRACE
      { resultsDatTitle(ctx, $3, nullptr); }
  | ResultsDatKEYWORD_TITL RD_LBRACE version date RD_RBRACE
      { resultsDatTitle(ctx, $3, $4); }
  | ResultsDatKEYWORD_TITL RD_LBRACE date version RD_RBRACE
      { resultsDatTitle(ctx, $4, $3); }
  ;

version
  : ResultsDatKEYWORD_VRSN RD_LBRACE RD_STRING RD_RBRACE  { $$ = $3; }
  | error RD_RBRACE                                       { $$ = nullptr; ctx->versionFailed = true; }
  ;

date
  : ResultsDatKEYWORD_DATE RD_LBRACE RD_STRING RD_RBRACE  { $$ = $3; }
  ;

integer
  : RD_INTEGER  { $$ = $1; }
  | RD_REAL     { $$ = $1 >= -2147483648.0 && $1 < 2147483648.0 ? static_cast<int32_t>($1) : 0; }
  ;

boolean
  : integer  { $$ = $1 != 0; }
  ;

record
  : ResultsDatKEYWORD_NDDT RD_LBRACE integer integer
      { resultsDatStartRecord(ctx, RESULTSDAT_NDDT, $3, $4, false); }
    body RD_RBRACE
      { resultsDatEndRecord(ctx); }
  | ResultsDatKEYWORD_NMDT RD_LBRACE integer integer
      { resultsDatStartRecord(ctx, RESULTSDAT_NMDT, $3, $4, false); }
    body RD_RBRACE
      { resultsDatEndRecord(ctx); }
  | ResultsDatKEYWORD_ELDT RD_LBRACE integer integer boolean
      { resultsDatStartRecord(ctx, RESULTSDAT_ELDT, $3, $4, $5 != 0); }
    body RD_RBRACE
      { resultsDatEndRecord(ctx); }
  | ResultsDatKEYWORD_TXDT RD_LBRACE integer
      { resultsDatStartRecord(ctx, RESULTSDAT_TXDT, $3, 0, false); }
    short_body RD_RBRACE
      { resultsDatEndRecord(ctx); }
  | ResultsDatKEYWORD_HLDT RD_LBRACE integer
      { resultsDatStartRecord(ctx, RESULTSDAT_HLDT, $3, 0, false); }
    short_body RD_RBRACE
      { resultsDatEndRecord(ctx); }
  | error RD_RBRACE
      { resultsDatRecordError(ctx); }
  ;

/* Exactly one DEPT; PLTD, NAME and INDP entries before and after it. Before the DEPT a damaged
   entry is skipped up to its closing brace; after it (the record's DEPT reduced away with what
   came before) a damaged entry abandons the record, up to the next closing brace. */
body
  : head items_after
  ;

head
  : items_before dept
  ;

short_body
  : short_head items_after
  ;

short_head
  : items_before short_dept
  ;

items_before
  : %empty
  | items_before item_before
  ;

items_after
  : %empty
  | items_after item_after
  ;

item_before
  : indp
  | error RD_RBRACE
  | pltd
  | name
  ;

item_after
  : indp
  | ResultsDatKEYWORD_INDP error RD_RBRACE
  | pltd
  | name
  ;

pltd
  : ResultsDatKEYWORD_PLTD RD_LBRACE RD_STRING RD_RBRACE
      {
        if (!resultsDatStorePltd(ctx, $3)) {
          resultsDatError(ctx, "syntax error");
          YYERROR;
        }
      }
  ;

name
  : ResultsDatKEYWORD_NAME RD_LBRACE RD_STRING RD_RBRACE
      {
        if (!resultsDatStoreName(ctx, $3)) {
          resultsDatError(ctx, "syntax error");
          YYERROR;
        }
      }
  ;

dept
  : ResultsDatKEYWORD_DEPT RD_LBRACE RD_STRING RD_STRING RD_RBRACE
      { resultsDatStoreDept(ctx, $3, $4); }
  ;

short_dept
  : ResultsDatKEYWORD_DEPT RD_LBRACE RD_STRING RD_RBRACE
      { resultsDatStoreShortDept(ctx, $3); }
  ;

indp
  : ResultsDatKEYWORD_INDP RD_LBRACE RD_STRING RD_STRING RD_RBRACE
      { resultsDatAddIndp(ctx, $3, $4); }
  ;

%%

int resultsDatYylex(RESULTSDATYYSTYPE* lval, ResultsDatParseContext* ctx) {
  int token = 0;
  for (;;) {
    VekToken t;
    const int kind = VekTokenNext(ctx->stream, &t);
    switch (kind) {
      case 0:
        return 0;
      case VekTOKEN_SPACE:
        continue;
      case VekTOKEN_EOF:
        /* The stream failed (damaged or unreadable input): a token no rule accepts. */
        ctx->betweenRecords = false;
        return RD_BAD;
      case VekTOKEN_START:
        token = RD_LBRACE;
        break;
      case VekTOKEN_END:
        token = RD_RBRACE;
        break;
      case VekTOKEN_STRING:
        lval->s = strdup(t.value.text ? t.value.text : "");
        token = RD_STRING;
        break;
      case VekTOKEN_FALSE:
      case VekTOKEN_TRUE:
      case VekTOKEN_1BYTE:
      case VekTOKEN_2BYTE:
      case VekTOKEN_INTEGER:
        lval->i = t.value.i;
        token = RD_INTEGER;
        break;
      case VekTOKEN_FLOAT:
        lval->d = t.value.f;
        token = RD_REAL;
        break;
      case VekTOKEN_DOUBLE:
        lval->d = t.value.d;
        token = RD_REAL;
        break;
      case VekTOKEN_KEYWORD:
        token = resultsDatKeyword(t.value.text);
        if (!token) {
          lval->s = strdup(t.value.text ? t.value.text : "");
          token = RD_IDENT;
        }
        break;
      default:
        continue;
    }
    break;
  }
  if (ctx->betweenRecords) {
    ctx->betweenRecords = false;
    const bool recordStart = token == ResultsDatKEYWORD_NDDT || token == ResultsDatKEYWORD_NMDT ||
                             token == ResultsDatKEYWORD_ELDT || token == ResultsDatKEYWORD_TXDT ||
                             token == ResultsDatKEYWORD_HLDT;
    if (!recordStart) {
      if (token == RD_STRING || token == RD_IDENT) std::free(lval->s);
      return 0;  /* the catalogue is complete; nothing more is read */
    }
  }
  return token;
}
