// Parser side of the results catalogue reader: parse context and grammar actions.
#pragma once

#include <cstdint>

#include "rltdb/resultsdat.h"

struct VekStream;

struct ResultsDatParseContext {
  kvTree* tree = nullptr;
  ResultsDatRecord* current = nullptr;
  char typeName[8] = "";
  char message[1024] = "";
  VekStream* stream = nullptr;
  // The record being read: values applied when it closes.
  int type = 0;
  int32_t resultId = 0;
  int32_t second = 0;
  bool flag = false;
  bool deptStored = false;
  char deptMessage[1024] = "";
  bool hasPltd = false;
  bool hasName = false;
  // A title or a record has just closed: a token that cannot begin a record ends the catalogue.
  bool betweenRecords = false;
  bool versionFailed = false;
  int failures = 0;
};

// Grammar actions. Strings come in owned by the action (plain heap) and are taken or freed.
void resultsDatStartRecord(ResultsDatParseContext* c, int type, int32_t id, int32_t second,
                           bool flag);
void resultsDatStoreDept(ResultsDatParseContext* c, char* name, char* text);
void resultsDatStoreShortDept(ResultsDatParseContext* c, char* name);
void resultsDatAddIndp(ResultsDatParseContext* c, char* name, char* text);
// false when the record already has one (a syntax error).
bool resultsDatStorePltd(ResultsDatParseContext* c, char* text);
bool resultsDatStoreName(ResultsDatParseContext* c, char* text);
void resultsDatEndRecord(ResultsDatParseContext* c);
void resultsDatTitle(ResultsDatParseContext* c, char* version, char* date);
void resultsDatRecordError(ResultsDatParseContext* c);

// Composes the message with the current token and reports it (unless switched off by the
// environment); the text stays in the context's message buffer.
void resultsDatError(ResultsDatParseContext* c, const char* msg);
// Keyword token of an identifier (at least 4 characters, case-free), or 0.
int resultsDatKeyword(const char* text);
// Slot of a keyword in the keyword table, or -1.
int resultsDatKeywordSlot(const char* text);

// The parser (generated).
int resultsDatYyparse(ResultsDatParseContext* c);
