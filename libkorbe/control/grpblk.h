// The element-group blocks of the element-group file as the input and solution phases read and
// rewrite them: one group at a time in the group area of A; and the record of a group's
// Gauss-point array on that file.
//
// A block starts with the 100-word header NUME: words 1 to 24 the group control words of
// GRPCTL, 31 to 33 the integration orders NGR, NGS, NGT, 36 to 49 the starts of the group's
// arrays (LNU, LMP, LGP, LGP2, LMS, LCO, LEX, LLM, LWA, LES, LEC, LED, LEI, LEE) as they were
// when the block was written.
#pragma once

#include <cstdint>

#include "control/blocks.h"

// Reads block IG (LEST(IG) words) of the element-group file into A at POINTR LNU, moves the
// fourteen array starts of its header by LNU minus header word 36, and copies the header into
// GRPCTL (words 1 to 24), the integration orders (31 to 33) and POINTR (LNU .. LEE); the group
// number of GRPCTL becomes IG. A block that does not fit A, or whose arrays do not lie inside
// A, stops the run.
void readGroupBlock(const int& IG, const int* LEST, int32_t* IA, const int64_t& MAMAX);

// Writes the group block now in A at POINTR LNU back as block IG (LEST(IG) words).
void writeGroupBlock(const int& IG, const int* LEST, int32_t* IA, const int64_t& MAMAX);

// The arrays of the current group (POINTR and GRPCTL after readGroupBlock), each checked to
// lie inside A: INFEL(NELE, 10), PROPM(NMP, NMPS), PROPG(NGQ, NGPS), XYZ(3 NNM, NELE),
// NODEX(NEX, NELE), LM(NDF, NELE), WA(NWA, NELE).
struct GroupArrays {
  int32_t* INFEL = nullptr;
  double* PROPM = nullptr;
  double* PROPG = nullptr;
  double* XYZ = nullptr;
  int32_t* NODEX = nullptr;
  int32_t* LM = nullptr;
  double* WA = nullptr;
};
GroupArrays groupArrays(int32_t* IA, const int64_t& MAMAX);

// Record of group IG's Gauss-point array for state slot K on the element-group file:
// IG + NEG (3K - 1), or IG + NEG (K + 1) when LAYOUT < 0.
void LOCIDX(const int& K, const int& NEG, const int& IG, const int& LAYOUT, int& BLOCK);

// Stops the run for a group whose control words or element words the solution phase cannot
// use: engine error 1 with WHAT (naming the group and the value) as its context.
[[noreturn]] void stopGroup(const char* WHAT);
