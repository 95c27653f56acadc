// The version table of the engine's programs and the legal notice.
#pragma once

#include <span>
#include <string_view>

// Version text (ZKGETV) and last-revised date (ZKGETL) of program PROG (at most 14
// characters) into TEXT (at most 40 characters), N their length (0 for an unknown program).
// A name or text too long is a programming error: a line and STPRUN(" ").
void ZKGETV(std::string_view PROG, std::span<char> TEXT, int& N);
void ZKGETL(std::string_view PROG, std::span<char> TEXT, int& N);
// The lookups behind them, on zero-terminated texts. zk_getl returns the build date whatever
// the name.
void zk_getv(const char* NAME, char* BUF, int* N);
void zk_getl(const char* NAME, char* BUF, int* N);
// Row of program NAME (any case) in the version table: KIND 1 copies its version text, 2 its
// date into BUF (zero-terminated). Returns 0 when found, -1 otherwise.
int prog_lookup(const char* NAME, int KIND, char* BUF);
// The legal-notice lines for the years IYEAR1 .. IYEAR2 on IUNIT (through WRTMSG for the
// screen unit).
void DCOPYR(const int& IUNIT, const int& IYEAR1, const int& IYEAR2);
