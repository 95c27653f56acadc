// Internals of the units table shared with its tests.
#pragma once

#include <cstddef>
#include <string>

struct kvTree;

// A new, empty table of unit systems (kvTree status).
int unitsCreateTable(kvTree** systems);
// Frees a table with its systems and entries; sets the pointer to null.
void unitsDestroyTable(kvTree** systems);
// Reads units-file text into the table: 0, 1 malformed, 2 out of memory. `problem`, when given,
// receives the line and the fault of a malformed text.
int unitsParseText(const char* text, size_t length, kvTree* systems, std::string* problem);
// The same for a file: 4 when it does not open.
int unitsReadFile(const char* path, kvTree* systems, std::string* problem);

bool unitsLoadedForTests();
// Back to the state before the first load.
void unitsResetForTests();
