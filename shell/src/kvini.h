// Small reader of INI-style files: "[section]" headers and "key = value" lines.
#pragma once

#include <string>

// The value of `key` in the first section named `section` of the file (both names compared
// without regard to ASCII case; the first entry of a key wins). Surrounding blanks and one pair
// of matching quotes around the value are removed. False when the file cannot be read or has no
// such entry. Lines that are neither comments (';' or '#'), headers nor entries are reported once,
// with the file name and line number, and skipped. Parsed files are kept until they change on disk.
bool kvIniGet(const std::string& path, const char* section, const char* key, std::string* value);

// Drops the parsed files (they are read again on the next lookup).
void kvIniForget();
