// The packed buffer of the restart file: the block layout, the buffer size for each number of
// load cases, and the round trip of every saved word through a pack and an unpack.
#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <cstring>
#include <random>
#include <vector>

#include "control/blocks.h"
#include "run/rstfil.h"

namespace {

using Buffer = std::array<int32_t, kRestartBufferWords>;

// The block starts for 2 words per real.
constexpr int kStarts[17] = {1, 21, 53, 137, 167, 213, 249, 259, 281, 295, 331, 371, 437, 443, 449, 495, 507};

class RestartBuffer : public ::testing::Test {
 protected:
  void SetUp() override { resetEngineState(); }
  void TearDown() override { resetEngineState(); }

  // Every byte of the engine state from the seed.
  static void fill(unsigned seed) {
    std::mt19937 g(seed);
    auto* b = reinterpret_cast<unsigned char*>(&engineState());
    for (size_t i = 0; i < sizeof(EngineState); ++i) b[i] = static_cast<unsigned char>(g());
  }
  static std::vector<unsigned char> bytes() {
    const auto* b = reinterpret_cast<const unsigned char*>(&engineState());
    return {b, b + sizeof(EngineState)};
  }
  // Byte offset of a member of the engine state.
  template <class T>
  static size_t at(const T& member) {
    return static_cast<size_t>(reinterpret_cast<const unsigned char*>(&member) -
                               reinterpret_cast<const unsigned char*>(&engineState()));
  }
  // Whether bytes [from, from + n) of the state equal those of `ref`.
  static bool same(const std::vector<unsigned char>& ref, size_t from, size_t n) {
    return std::memcmp(bytes().data() + from, ref.data() + from, n) == 0;
  }
};

TEST_F(RestartBuffer, BlocksStartAtTheirPositions) {
  engineState().LODCTL.NLC = 1;
  Buffer buf{};
  const int next = packRestartBlocks(buf.data());
  const RstctlBlock& X = engineState().RSTCTL;
  for (int k = 1; k <= 17; ++k) EXPECT_EQ(X.IPOS(k), kStarts[k - 1]) << k;
  // Block 17: the 36-character text, the title and one load-case title, 49 words.
  EXPECT_EQ(next, 557);
  EXPECT_EQ(X.IPOS(18), next);
}

TEST_F(RestartBuffer, NeedCoversTheBlocksForEveryLoadCaseCount) {
  EXPECT_EQ(restartNeed(1), 547);
  EXPECT_EQ(restartNeed(2), 567);
  EXPECT_EQ(restartNeed(10), 727);
  for (int nlc = 0; nlc <= 10; ++nlc) {
    resetEngineState();
    engineState().LODCTL.NLC = nlc;
    Buffer buf{};
    const int next = packRestartBlocks(buf.data());
    const int records = restartNeed(nlc) / kRestartRecordWords + 1;
    EXPECT_LE(next - 1, records * kRestartRecordWords) << nlc;
  }
}

// Every word of every saved block comes back, whatever it held; the blocks the restart file
// does not hold, and the spare and gap words of the buffer, are left alone.
TEST_F(RestartBuffer, PackAndUnpackRestoreEveryWord) {
  for (unsigned seed : {1u, 2u, 3u}) {
    SCOPED_TRACE(seed);
    EngineState& E = engineState();
    fill(seed);
    E.LODCTL.NLC = 10;  // all load-case titles
    const std::vector<unsigned char> saved = bytes();
    Buffer buf{};
    const int next = packRestartBlocks(buf.data());

    // Spare words and the gaps before odd starts are zero.
    for (int w : {247, 447, 166, 212, 248, 280, 294, 330, 442, 448, 494, 506})
      EXPECT_EQ(buf[static_cast<size_t>(w - 1)], 0) << w;
    for (int w = 371 + 65; w < 371 + 66; ++w) EXPECT_EQ(buf[static_cast<size_t>(w - 1)], 0) << w;
    for (int w = next; w <= kRestartBufferWords; ++w) ASSERT_EQ(buf[static_cast<size_t>(w - 1)], 0) << w;

    fill(seed + 100);
    const std::vector<unsigned char> other = bytes();
    const int32_t rstrt = E.MODSIZ.RSTRT;
    ASSERT_EQ(unpackRestartBlocks(buf.data()), next);

    // Whole blocks, up to their last field.
    EXPECT_TRUE(same(saved, at(E.POINTR), sizeof(PointrBlock)));
    EXPECT_TRUE(same(saved, at(E.SOLCTL), offsetof(SolctlBlock, SP6) + 4));
    EXPECT_TRUE(same(saved, at(E.IOUNIT), sizeof(IounitBlock)));
    EXPECT_TRUE(same(saved, at(E.EIGCTL), offsetof(EigctlBlock, INEIG) + 4));
    EXPECT_TRUE(same(saved, at(E.GRPCTL), sizeof(GrpctlBlock)));
    EXPECT_TRUE(same(saved, at(E.MPCPTR), sizeof(MpcptrBlock)));
    EXPECT_TRUE(same(saved, at(E.RUNDAT), sizeof(RundatBlock)));
    EXPECT_TRUE(same(saved, at(E.TIMES), sizeof(E.TIMES)));
    EXPECT_TRUE(same(saved, at(E.DYNDAT), offsetof(DyndatBlock, IACCN) + 4));
    EXPECT_TRUE(same(saved, at(E.RENCTL), sizeof(RenctlBlock)));
    // MODSIZ but RSTRT, which keeps the loading run's value.
    EXPECT_TRUE(same(saved, at(E.MODSIZ), offsetof(ModsizBlock, RSTRT)));
    EXPECT_TRUE(same(saved, at(E.MODSIZ.SP8), offsetof(ModsizBlock, SP13) - offsetof(ModsizBlock, SP8) + 4));
    EXPECT_EQ(E.MODSIZ.RSTRT, rstrt);
    // The load controls with the first 37 words of the load-file index.
    EXPECT_TRUE(same(saved, at(E.LODCTL), offsetof(LodctlBlock, INDLO) + 37 * 4));
    EXPECT_TRUE(same(other, at(E.LODCTL.INDLO(38)), 3 * 4));
    // The restart words: the input version and NEED; the positions are those of this layout.
    EXPECT_TRUE(same(saved, at(E.RSTCTL), 2 * 4));
    for (int k = 1; k <= 17; ++k) EXPECT_EQ(E.RSTCTL.IPOS(k), kStarts[k - 1]) << k;

    // Blocks the restart file does not hold.
    EXPECT_TRUE(same(other, at(E.RUNOPT), sizeof(RunoptBlock)));
    EXPECT_TRUE(same(other, at(E.STDUNI), sizeof(StduniBlock)));
    // Of the solver options only the solver-family code and the GPU mode (block 6).
    EXPECT_TRUE(same(saved, at(E.SOLOPT.ISOLID), 2 * 4));
    EXPECT_TRUE(same(other, at(E.SOLOPT), offsetof(SoloptBlock, ISOLID)));
    EXPECT_TRUE(same(other, at(E.SOLOPT.NTHRDS), sizeof(SoloptBlock) - offsetof(SoloptBlock, NTHRDS)));
    EXPECT_TRUE(same(other, at(E.IMPSCL), sizeof(E.IMPSCL)));
    EXPECT_TRUE(same(other, at(E.ENGFIL), sizeof(EngfilBlock)));
    EXPECT_TRUE(same(other, at(E.LIBSTA), sizeof(LibstaBlock)));
    EXPECT_TRUE(same(other, at(E.KPSTAT), sizeof(KpstatBlock)));

    // A second pack of the restored state gives the same buffer, but for the positions of the
    // last save (block 1, words 3 to 20) and RSTRT (block 16, word 5).
    Buffer again{};
    EXPECT_EQ(packRestartBlocks(again.data()), next);
    for (int w = 3; w <= 20; ++w) again[static_cast<size_t>(w - 1)] = buf[static_cast<size_t>(w - 1)];
    EXPECT_EQ(again[499 - 1], rstrt);
    again[499 - 1] = buf[499 - 1];
    EXPECT_TRUE(again == buf);
  }
}

TEST_F(RestartBuffer, LoadCaseCountsTheEngineCannotHoldAreRefused) {
  for (int nlc : {-1, 11, 1 << 20}) {
    SCOPED_TRACE(nlc);
    engineState().LODCTL.NLC = 1;
    Buffer buf{};
    packRestartBlocks(buf.data());
    buf[167 - 1] = nlc;  // the first word of block 5
    fill(7);
    const std::vector<unsigned char> before = bytes();
    EXPECT_EQ(unpackRestartBlocks(buf.data()), 0);
    EXPECT_TRUE(bytes() == before);
  }
}

}  // namespace
