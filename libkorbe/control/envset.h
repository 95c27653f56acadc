// The engine's environment settings, read once before it opens any file.
#pragma once

#include <span>
#include <string_view>

// The value of environment variable NAME (trimmed of blanks) into VALUE (blank-padded), LEN
// its length without trailing blanks. MODE 1 treats the value as a directory and appends a
// "/" unless it ends with a separator. ISTAT: 0 set and not blank; -40 absent or blank (VALUE
// blank, LEN 0); -1 VALUE has no room; -30 NAME blank. IQUIET (999 from the engine) is
// accepted for the callers; the routine writes no messages.
void ZKGVAR(const int& MODE, std::string_view NAME, std::span<char> VALUE, int& LEN,
            const int& IQUIET, int& ISTAT);
// Sets the support library's unit words (journal and log none, screen messages on the screen,
// questions from the keyboard), its display, prompt and directory words, and the verify flag
// from ZKVERIFY ("YES" or "yes" exactly). ISTAT = 0.
void RDORDR(const int& IGN1, const int& IGN2, int& ISTAT);
// Reads ZKKORBEEXTRAOUTPUT (IXTOUT 2, 0 with "OFF"), ZKTMPDIR (ITMPFL -1 and TMPDIR when set),
// ZKKORBEDELETEFILES (KEEPRS 1, 0 with "ON"), WARP_STRESS_AE_AMG (ISOLID -1 with a "1") and
// WARP_STRESS_AMG_INFO (IAMGIN 1, 2 or 3 by the digits it holds, the highest test winning;
// -99 otherwise). A test for a text looks at the first 16 characters of the value.
void ENVSET();
