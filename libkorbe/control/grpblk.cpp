// Reading, re-addressing and rewriting the element-group blocks of the element-group file.
#include "control/grpblk.h"

#include <cstdio>
#include <string>

#include "control/errmsg.h"
#include "control/msgstop.h"
#include "control/randio.h"
#include "control/workarr.h"

namespace {

// Header words of a group block.
constexpr int kHeaderWords = 100;
constexpr int kControlWords = 24;
constexpr int kOrderWord = 31;    // NGR, NGS, NGT at 31..33
constexpr int kStartWord = 36;    // the fourteen array starts at 36..49
constexpr int kStarts = 14;
constexpr int kPointrLNU = 12;    // LNU is word 12 of POINTR, LEE word 25

std::string groupText(int ig, const char* what, long long value) {
  char t[160];
  std::snprintf(t, sizeof t, "ELEMENT GROUP %d: %s %lld", ig, what, value);
  return t;
}

}  // namespace

// Declared as not returning, so the callers rely on it to end the run and carry on without a
// fallback after their checks.
void stopGroup(const char* WHAT) {
  static constexpr int kCode = 1, kUnits = 3, kZero = 0;
  static constexpr double kNone = 0.0;
  ERRMSG(kCode, kZero, kZero, kNone, kNone, WHAT, kUnits);
  STPRUN("STOP");
}

void readGroupBlock(const int& IG, const int* LEST_, int32_t* IA, const int64_t& MAMAX) {
  EngineState& E = engineState();
  PointrBlock& P = E.POINTR;
  const IounitBlock& U = E.IOUNIT;
  WorkArray a(IA, MAMAX);
  F1<const int> LEST(LEST_);
  const int nume = P.LNU;
  const int length = LEST(IG);
  // Checked before the slice is formed; a block shorter than its header would leave the header
  // words read below undefined.
  if (length < kHeaderWords || !sliceFits(nume, length, MAMAX))
    stopGroup(groupText(IG, "BLOCK LENGTH DOES NOT FIT THE WORK ARRAY:", length).c_str());
  F1<int32_t> H = a.intSlice(nume, length);
  RANDRD(H.data(), a.ints(P.LEB, U.LINDEL), U.IUEL, U.IUOUT, IG, length, U.LINDEL);

  // The arrays now start where the block lies.
  const int64_t shift = int64_t{nume} - H(kStartWord);
  for (int k = 0; k < kStarts; ++k) {
    const int64_t s = H(kStartWord + k) + shift;
    // Tested in 64 bits before narrowing. This covers the start alone; groupArrays checks the
    // extents.
    if (s < 1 || s > MAMAX)
      stopGroup(groupText(IG, "ARRAY START OUTSIDE THE WORK ARRAY:", s).c_str());
    H(kStartWord + k) = static_cast<int32_t>(s);
  }
  E.GRPCTL.setWords(H.data(), kControlWords);
  // Set after the header copy, so that the requested number is the one that stays.
  E.GRPCTL.IGRP = IG;
  E.MPCPTR.NGR = H(kOrderWord);
  E.MPCPTR.NGS = H(kOrderWord + 1);
  E.MPCPTR.NGT = H(kOrderWord + 2);
  for (int k = 0; k < kStarts; ++k) P.at(kPointrLNU + k) = H(kStartWord + k);
}

void writeGroupBlock(const int& IG, const int* LEST_, int32_t* IA, const int64_t& MAMAX) {
  EngineState& E = engineState();
  const PointrBlock& P = E.POINTR;
  const IounitBlock& U = E.IOUNIT;
  WorkArray a(IA, MAMAX);
  F1<const int> LEST(LEST_);
  const int length = LEST(IG);
  // The header goes out as it lies in A, with the moved starts; the next read takes its shift from
  // them. Changes made only in GRPCTL or POINTR are not carried into the block.
  RANDWR(a.ints(P.LNU, length), a.ints(P.LEB, U.LINDEL), U.IUEL, U.IUOUT, IG, length,
         U.LINDEL);
}

GroupArrays groupArrays(int32_t* IA, const int64_t& MAMAX) {
  const EngineState& E = engineState();
  const PointrBlock& P = E.POINTR;
  const GrpctlBlock& G = E.GRPCTL;
  // Signs are tested one by one because two negative sizes would give a plausible product: -2
  // times -3 is 6.
  if (G.NELE < 0 || G.NMP < 0 || G.NMPS < 0 || G.NGQ < 0 || G.NGPS < 0 || G.NNM < 0 ||
      G.NEX < 0 || G.NDF < 0 || G.NWA < 0)
    stopGroup(groupText(G.IGRP, "NEGATIVE ARRAY SIZE IN THE CONTROL WORDS, NELE", G.NELE).c_str());
  WorkArray a(IA, MAMAX);
  const int64_t nele = G.NELE;
  GroupArrays g;
  try {
    // The products are formed in 64 bits, so large groups cannot overflow before the range check.
    g.INFEL = a.ints(P.LMS, 10 * nele);
    g.PROPM = a.reals(P.LMP, int64_t{G.NMP} * G.NMPS);
    g.PROPG = a.reals(P.LGP, int64_t{G.NGQ} * G.NGPS);
    g.XYZ = a.reals(P.LCO, 3 * int64_t{G.NNM} * nele);
    g.NODEX = a.ints(P.LEX, int64_t{G.NEX} * nele);
    g.LM = a.ints(P.LLM, int64_t{G.NDF} * nele);
    g.WA = a.reals(P.LWA, int64_t{G.NWA} * nele);
  } catch (const std::exception&) {
    stopGroup(groupText(G.IGRP, "ARRAYS DO NOT LIE INSIDE THE WORK ARRAY, NELE", G.NELE).c_str());
  }
  return g;
}

void LOCIDX(const int& K, const int& NEG, const int& IG, const int& LAYOUT, int& BLOCK) {
  // K counts from 1. With NEG = 10 and IG = 3, slots 1 and 2 are records 23 and 53, or 23 and 33
  // when LAYOUT < 0.
  BLOCK = LAYOUT < 0 ? IG + NEG * (K + 1) : IG + NEG * (3 * K - 1);
}
