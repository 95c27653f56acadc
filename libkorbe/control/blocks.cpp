// The process-wide engine state, its reset, and word access to the all-integer blocks.
#include "control/blocks.h"

#include "unitio/fview.h"

#include <cstring>
#include <stdexcept>
#include <string>

namespace korbe_detail {
// Holds the single engine state of the process and gives numbered access to blocks whose fields
// are named integers. Tables of member pointers turn a word number into a field, so callers can
// address a block by position without relying on its memory layout. Single words go through at(),
// while GRPCTL is copied out and in as a run of leading words. Word numbers and counts are checked
// before a table is used. Constant initialization makes the state usable by other static
// initializers.
constinit EngineState gEngineState;
}

// Assigns over the existing object, so references to the state stay valid but see the initial
// values.
void resetEngineState() { korbe_detail::gEngineState = EngineState{}; }

namespace {

using P = PointrBlock;
// The position in this table is the word number, and it does not always follow the names: word 73
// is LSV4, word 74 is LSV3 and LSV7 comes last. Sorting the entries would silently renumber the
// words.
constexpr int32_t P::* kPointrWords[P::kWords] = {
    &P::LPP,   &P::LID,   &P::LST,   &P::LSP,   &P::LDS,   &P::LEB,   &P::LEL,   &P::LDP,
    &P::LDC,   &P::LXY,   &P::LCH,   &P::LNU,   &P::LMP,   &P::LGP,   &P::LGP2,  &P::LMS,
    &P::LCO,   &P::LEX,   &P::LLM,   &P::LWA,   &P::LES,   &P::LEC,   &P::LED,   &P::LEI,
    &P::LEE,   &P::LMA,   &P::LNC,   &P::LIC,   &P::LIN,   &P::LKE,   &P::LLF,   &P::LRH,
    &P::LTC,   &P::LLV,   &P::LRE,   &P::LDL,   &P::LDT,   &P::LDI,   &P::LWK1,  &P::LWK2,
    &P::LVL,   &P::LAC,   &P::LPD,   &P::LAA,   &P::LBB,   &P::LDK,   &P::LER,   &P::LEV,
    &P::LTT,   &P::LWV,   &P::LAR,   &P::LBR,   &P::LVE,   &P::LDD,   &P::LRT,   &P::LRT2,
    &P::LNL,   &P::LNV,   &P::LNN,   &P::LRO,   &P::LINV,  &P::MAM,   &P::MAXEL, &P::MAMAX,
    &P::LBASE, &P::LADJ1, &P::LADJ2, &P::LIA,   &P::LIAC,  &P::LSPM,  &P::LSV1,  &P::LSV2,
    &P::LSV4,  &P::LSV3,  &P::LSV5,  &P::LSV6,  &P::LSV8,  &P::LSV9,  &P::LSV10, &P::LSV12,
    &P::LSV13, &P::LSV14, &P::LSV11, &P::LSV7};

using S = StduniBlock;
// Each IUNnn stands at word nn, for example IUN21 at word 21, so an inserted or dropped entry
// would shift all those after it.
constexpr int32_t S::* kStduniWords[S::kWords] = {
    &S::KEYUNI, &S::SCRUNI, &S::IUN03,  &S::IUN04,  &S::IUN05,  &S::IUN06,  &S::IUN07,
    &S::IUN08,  &S::IUN09,  &S::IUN10,  &S::IUN11,  &S::IUN12,  &S::IUN13,  &S::IUN14,
    &S::IUN15,  &S::IUN16,  &S::JRNUNI, &S::LOGUNI, &S::MSGUNI, &S::QSTUNI, &S::IUN21,
    &S::IUN22,  &S::IUN23,  &S::IUN24,  &S::IUN25,  &S::IUN26,  &S::IUN27,  &S::IUN28,
    &S::MSFUNI};

using G = GrpctlBlock;
// Words 6 to 29 (the module name takes words 1 to 5).
constexpr int kNameWords = 5;
constexpr int32_t G::* kGrpctlWords[G::kWords - kNameWords] = {
    &G::ITYPE, &G::ISTYP, &G::LINK, &G::NLOPT, &G::MTMOD, &G::NELE, &G::NMPS, &G::NGPS,
    &G::NMP,   &G::NGQ,   &G::NNM,  &G::NEX,   &G::NCO,   &G::NNF,  &G::NDF,  &G::NWG,
    &G::NPT,   &G::NWA,   &G::NWS,  &G::IGRP,  &G::SP1,   &G::SP2,  &G::SP3,  &G::NELTOT};

[[noreturn]] void badWord(const char* block, int k, int n) {
  throw std::out_of_range(std::string(block) + ": word " + std::to_string(k) + " outside 1.." +
                          std::to_string(n));
}

}  // namespace

// Returns a reference to the field itself, so assigning to the result changes the block.
int32_t& PointrBlock::at(int k) {
  if (k < 1 || k > kWords) badWord("POINTR", k, kWords);
  F1<int32_t P::* const> words(kPointrWords);
  return this->*words(k);
}
// Casting const away is harmless here because the shared lookup only selects a field and writes
// nothing.
const int32_t& PointrBlock::at(int k) const { return const_cast<PointrBlock*>(this)->at(k); }

int32_t& StduniBlock::at(int k) {
  if (k < 1 || k > kWords) badWord("STDUNI", k, kWords);
  F1<int32_t S::* const> words(kStduniWords);
  return this->*words(k);
}
const int32_t& StduniBlock::at(int k) const { return const_cast<StduniBlock*>(this)->at(k); }

// The module name is copied as raw bytes, four to a word.
void GrpctlBlock::getWords(int32_t* w_, int n) const {
  if (n < 0 || n > kWords) badWord("GRPCTL", n, kWords);
  F1<int32_t> w(w_, n);
  F1<int32_t G::* const> words(kGrpctlWords);
  for (int k = 1; k <= n; ++k) {
    // Word 2, for example, takes bytes 4 to 7 of the name; word 6 is the first to use the table,
    // at its entry 1.
    if (k <= kNameWords) std::memcpy(&w(k), MODNAM.data() + 4 * (k - 1), 4);
    else w(k) = this->*words(k - kNameWords);
  }
}

// The reverse of getWords: only the first n words are replaced, so n = 3 changes 12 bytes of the
// name and leaves the rest of the block as it was.
void GrpctlBlock::setWords(const int32_t* w_, int n) {
  if (n < 0 || n > kWords) badWord("GRPCTL", n, kWords);
  F1<const int32_t> w(w_, n);
  F1<int32_t G::* const> words(kGrpctlWords);
  for (int k = 1; k <= n; ++k) {
    if (k <= kNameWords) std::memcpy(MODNAM.data() + 4 * (k - 1), &w(k), 4);
    else this->*words(k - kNameWords) = w(k);
  }
}
