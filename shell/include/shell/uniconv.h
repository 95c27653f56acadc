// Units conversion: the unit systems of the units table "units97.dat" (found with
// kvFindDataFile under the product's data and home directories) and the conversion of a
// quantity's value into a system's unit.
//
// Units file: tokens separated by blanks and line ends; "{" and "}" are tokens of their own;
// a token that starts with a double quote runs to the next one; "//" starts a comment that runs
// to the end of the line.
//     USYS { METRIC
//       UNIT { mm length 1000 0 }
//       UNIT { C temperature 1 -273.15 }
//     }
// Systems and quantities are keyed without regard to letter case; the first system of a name
// wins, and within a system a repeated quantity ends the system's entries.
#pragma once

// Status codes of the units operations.
enum : int {
  UNITS_OK = 0,
  UNITS_SYNTAX = 1,    // malformed table (missing "{", incomplete entry)
  UNITS_NOMEM = 2,     // out of memory while reading
  UNITS_NOTFOUND = 4,  // no table, no such system or quantity
};

struct kvTree;

// One unit of a system: value shown = factor * value + offset.
struct unitsEntry {
  char* unitName;
  char* quantity;
  double factor;
  double offset;
};

struct unitsSystem {
  char* name;
  kvTree* entries;  // unitsEntry by quantity
};

// Loads the table once (retried after a failure, with the failure text on stdout each time).
// 0 when loaded, also when the table cannot be created for lack of memory; else 4.
int unitsLoad();
// out = factor * x + offset and 0 when the system has the quantity; else out = x and 4 (or the
// load's code).
int unitsConvert(double* out, const char* system, const char* quantity, double x);
// out = the unit name (malloc'ed; the caller frees it) and 0; when the load fails its code with
// out untouched; when the lookup fails out = null and 4; 1 when the copy fails.
int unitsName(char** out, const char* system, const char* quantity);
// 0 and a copy of the entry (its texts stay owned by the table), or 4.
int unitsLookup(const char* system, const char* quantity, unitsEntry* out);
// Releases the tables (registered as an exit callback after a successful load).
void unitsFree();
