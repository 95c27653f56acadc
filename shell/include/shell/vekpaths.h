// Path and string helpers.
#pragma once

#include <cstddef>

// 0 join without separator, 1 backslash, 2 slash. This system joins with '/'.
extern int vekPathSeparatorMode;

int vekPathJoin(const char* dir, const char* name, char* out, int size);
int vekAppendBounded(char* buf, const char* text, int* room);
const char* vekStrRChrMb(const char* s, int c);
const char* vekMbNext(const char* p);
int vekStrIndex(const char* s, int c);
int vekStrTranslate(char* s, const char* from, const char* to);
int vekStrLower(char* s);
char* vekCrtStrdup(const char* s);
