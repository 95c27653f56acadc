// Results catalogue ("results.dat"): records of the result data sets by type and result id,
// loaded from the user's and the product's data directories, and PLTD queries.
#pragma once

#include <cstdint>
#include <cstdio>

struct kvTree;

// Result codes of the catalogue reader.
enum : int {
  RESULTSDAT_OK = 0,
  RESULTSDAT_FAIL = -21,       // out of memory, file not opened/read/closed, parse aborted, none found
  RESULTSDAT_NOTFOUND = -22,   // no tree, no such record, the 256th INDP pair
  RESULTSDAT_BADARG = -24,     // missing argument, token stream not plain text
  RESULTSDAT_DUPLICATE = -25,  // a duplicate record
};

// Data types of the records (bits 0 to 3 of the flags).
enum : int {
  RESULTSDAT_TITL = 0,
  RESULTSDAT_HLDT = 1,
  RESULTSDAT_TXDT = 2,
  RESULTSDAT_NDDT = 3,
  RESULTSDAT_NMDT = 4,
  RESULTSDAT_ELDT = 5,
};

struct ResultsDatPair {
  char* name;
  char* text;
};

// One catalogue record (plain heap, zeroed; texts from the plain heap).
struct ResultsDatRecord {
  int32_t resultId;
  uint8_t flags;         // bits 0-3 data type, bit 4 the ELDT boolean
  uint8_t indpCount;
  uint8_t indpCapacity;
  uint8_t second;        // low 8 bits of the second integer
  char* deptName;        // VRSN text in the title record
  char* deptText;        // DATE text in the title record, or null
  char* pltd;
  char* name;
  ResultsDatPair* indp;
};

// Copies the PLTD text of the NDDT (ELDT) record with that result id into out (capacity in
// characters, terminator included). The shortfall (0 when it fits), or -24, -21, -22.
int resultsDatNddtPltd(char* out, int capacity, int resultId);
int resultsDatEldtPltd(char* out, int capacity, int resultId);
// Loads the catalogue when none is loaded, or anew with force. 0, or the search's failure code.
int resultsDatInit(int force);
// Parses one file and merges its records into *catalogue (made when null).
int resultsDatLoad(const char* path, kvTree** catalogue);
using ResultsDatParseFn = int (*)(FILE* file, const char* path, void* data);
// Opens path ("-" for standard input) with the mode and runs the parse call on it.
int resultsDatParseFile(const char* path, const char* mode, ResultsDatParseFn parse, void* data);
// Frees the catalogue and its records.
int resultsDatUnload();
// Frees one record with its texts (null is fine), as a tree item destructor; result 0.
int resultsDatFreeRecord(void* record);
