// The kernel sets: the plain one against hand-worked values, every other set this processor
// runs against the plain one on the same random and edge-case inputs, and the start-up choice.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "Kernels.h"

namespace {

// Dereferenced without a check: the plain set has to exist on every processor, which the
// ActiveKernels test asserts.
const KernelSet& Plain() { return *KernelsNamed("plain"); }

// A cell is 32 bytes, so Cells({3, 1}) is 64 bytes: 32 threes, then 32 ones. The difference
// between two such cells is 32 times the difference of their values.
std::vector<std::uint8_t> Cells(std::initializer_list<int> values) {  // one value filling each cell
  std::vector<std::uint8_t> cells;
  for (int v : values) cells.insert(cells.end(), 32, static_cast<std::uint8_t>(v));
  return cells;
}

TEST(PlainKernels, SearchesGiveHandWorkedResults) {
  const std::vector<std::uint8_t> cells = Cells({3, 1, 1, 0});
  const std::vector<std::uint8_t> zero = Cells({0}), two = Cells({2});
  // SADs of all-0 to the four cells: 96, 32, 32, 0; of all-2: 32, 32, 32, 64.
  std::uint32_t sads[4];
  Plain().measureCells(zero.data(), cells.data(), 4, sads);
  EXPECT_EQ(std::vector<std::uint32_t>(sads, sads + 4), (std::vector<std::uint32_t>{96, 32, 32, 0}));
  EXPECT_EQ(Plain().findNearestCell(zero.data(), cells.data(), 4).index, 3);
  const CellMatch tie = Plain().findNearestCell(two.data(), cells.data(), 4);
  EXPECT_EQ(tie.index, 0);  // three cells at 32: the lowest wins
  EXPECT_EQ(tie.sad, 32u);
  // The limit is exclusive. Against all-0 the SADs are 96, 32, 32, 0: below 33 the first is cell
  // 1, while below 32 the two cells at exactly 32 are passed over and cell 3 is found.
  EXPECT_EQ(Plain().findFirstCellBelow(zero.data(), cells.data(), 4, 33), 1);
  EXPECT_EQ(Plain().findFirstCellBelow(zero.data(), cells.data(), 4, 32), 3);
  // When no cell qualifies the count itself comes back, here 4, which is one past the last valid
  // index.
  EXPECT_EQ(Plain().findFirstCellBelow(two.data(), cells.data(), 4, 32), 4);  // none below
  EXPECT_EQ(Plain().findFirstCellBelow(two.data(), cells.data(), 4, 0xFFFFFFFFu), 0);
  // With no cells the index is still 0, so only the SAD at its maximum tells this result from a
  // real match on cell 0.
  const CellMatch none = Plain().findNearestCell(two.data(), cells.data(), 0);
  EXPECT_EQ(none.index, 0);
  EXPECT_EQ(none.sad, 0xFFFFFFFFu);
  // One byte 255 against 0, the rest equal: 255; every byte: 32 * 255.
  std::vector<std::uint8_t> a = Cells({0}), b = Cells({255});
  a[17] = 255;
  Plain().measureCells(a.data(), zero.data(), 1, sads);
  Plain().measureCells(zero.data(), b.data(), 1, sads + 1);
  EXPECT_EQ(sads[0], 255u);
  EXPECT_EQ(sads[1], 8160u);
}

TEST(PlainKernels, PreviewLoopsGiveHandWorkedResults) {
  // 0x10, 0x20, 0x30: ((16 + 32) / 2 + 48) / 2 = 36; alpha is ignored.
  const std::uint32_t pixels[3] = {0xFF102030, 0x00FFFFFF, 0xFF0000FF};
  std::uint8_t grey[3];
  Plain().captureGrey(pixels, 3, grey);
  EXPECT_EQ(grey[0], 36);
  EXPECT_EQ(grey[1], 255);
  EXPECT_EQ(grey[2], 127);  // (0 + 255) / 2
  // Pairs average 100 (100, 101), 255, 0, 130 (130, 131), then 100 five times and 0;
  // offsets +52, +200, -101, -3, then 0, +28, +27, -37, and from the ninth on again.
  const std::uint8_t pairs[20] = {100, 101, 255, 255, 0,   0,   130, 131, 100, 100,
                                  100, 100, 100, 100, 100, 100, 100, 100, 0,   0};
  // The offsets repeat every eight pairs. Averages round down: pair 3 is 130.5, taken as 130, and
  // 130 - 3 = 127 gives level 1, where rounding up would reach 128 and level 2. A level is the
  // clamped sum divided by 64, so 63 gives 0, 127 gives 1 and 128 gives 2.
  const int offsets[8] = {52, 200, -101, -3, 0, 28, 27, -37};
  std::uint8_t levels[10];
  Plain().quantizePairs(pairs, 10, offsets, levels);
  EXPECT_EQ(levels[0], 2);  // 152
  EXPECT_EQ(levels[1], 3);  // 455, clamped to 255
  EXPECT_EQ(levels[2], 0);  // -101, clamped to 0
  EXPECT_EQ(levels[3], 1);  // 127
  EXPECT_EQ(levels[4], 1);  // 100
  EXPECT_EQ(levels[5], 2);  // 128
  EXPECT_EQ(levels[6], 1);  // 127
  EXPECT_EQ(levels[7], 0);  // 63
  EXPECT_EQ(levels[8], 2);  // 152: the first offset again
  EXPECT_EQ(levels[9], 3);  // 200, as 0 + 200
  // Each entry holds two 32-bit pixels for one level, and the low half is written first: level 2
  // gives 0x66666666, then 0x55555555.
  const std::uint64_t table[4] = {0x1111111122222222, 0x3333333344444444, 0x5555555566666666, 0x7777777788888888};
  // Only the low two bits of a level byte count: 7 & 3 = 3.
  const std::uint8_t paint[2] = {2, 7};  // 7 is level 3
  std::uint32_t words[4];
  Plain().paintLevelPairs(paint, 2, table, words);
  EXPECT_EQ(words[0], 0x66666666u);
  EXPECT_EQ(words[1], 0x55555555u);
  EXPECT_EQ(words[2], 0x88888888u);
  EXPECT_EQ(words[3], 0x77777777u);
}

// The vector sets against the plain one (the plain set itself is held to hand-worked values above).
class KernelSetTest : public ::testing::TestWithParam<const char*> {
 protected:
  // Skipping in SetUp keeps the test body from running, so the bodies can use the set without a
  // null check.
  void SetUp() override {
    set = KernelsNamed(GetParam());
    if (set == nullptr) GTEST_SKIP() << GetParam() << " does not run on this processor";
  }
  const KernelSet* set = nullptr;
  // The seed is fixed and googletest builds a new fixture for each test, so a failing input comes
  // back on the next run whatever other tests ran before.
  std::mt19937 random{20261222};
};

// Cell inputs: 257 cells plus slack for misaligned starts, in several shapes.
std::vector<std::vector<std::uint8_t>> CellInputs(std::mt19937& random) {
  // One cell more than the largest count: a start shifted by 7 needs 7 + 257 * 32 = 8231 of the
  // 8256 bytes.
  const int bytes = 32 * 258;
  std::vector<std::vector<std::uint8_t>> inputs;
  inputs.emplace_back(bytes, 0);
  inputs.emplace_back(bytes, 3);
  std::vector<std::uint8_t> levels(bytes), any(bytes), few(bytes), near(bytes);
  for (auto& v : levels) v = random() & 3;
  // Full-range bytes reach far larger sums than levels 0 to 3 do, which exercises the width of the
  // accumulators.
  for (auto& v : any) v = random() & 0xFF;
  // Only three distinct cells, so equal SADs abound and the lowest index must win.
  std::uint8_t distinct[3][32];
  for (auto& cell : distinct)
    for (auto& v : cell) v = random() & 3;
  for (int i = 0; i < bytes / 32; ++i) std::memcpy(&few[32 * i], distinct[random() % 3], 32);
  // Cells close to all-1: small SADs, many of them equal, one exact copy late.
  for (auto& v : near) v = random() % 8 == 0 ? 2 : 1;
  std::memset(&near[32 * 200], 1, 32);
  inputs.push_back(levels);
  inputs.push_back(any);
  inputs.push_back(few);
  inputs.push_back(near);
  return inputs;
}

TEST_P(KernelSetTest, CellSearchesMatchPlain) {
  // Counts sit on and beside powers of two, so that vector loops are run with and without leftover
  // cells, and with none at all.
  const int counts[] = {0, 1, 2, 3, 4, 5, 7, 8, 9, 15, 16, 17, 31, 33, 200, 255, 256, 257};
  // Limit 0 admits nothing; 8160 is the largest possible SAD (32 * 255), so 8161 admits every
  // cell. The values from 0x7FFFFFFF up would go wrong if a limit were compared as a signed
  // number.
  const std::uint32_t limits[] = {0, 1, 2, 5, 20, 32, 33, 48, 96, 97, 8160, 8161, 0x7FFFFFFF, 0x80000000, 0xFFFFFFFF};
  for (const auto& input : CellInputs(random)) {
    // The last probe is a copy of cell 64, so an unshifted search over more than 64 cells meets an
    // exact match.
    const std::vector<std::vector<std::uint8_t>> probes = {
        Cells({0}), Cells({3}), Cells({1}),
        std::vector<std::uint8_t>(input.begin() + 64 * 32, input.begin() + 65 * 32)};
    for (const auto& probe : probes)
      for (int count : counts)
        for (int shift : {0, 1, 7}) {
          // Odd shifts put the cells on unaligned addresses; a kernel that relied on aligned loads
          // would fail here.
          const std::uint8_t* cells = input.data() + shift;
          SCOPED_TRACE("count " + std::to_string(count) + " shift " + std::to_string(shift));
          const CellMatch want = Plain().findNearestCell(probe.data(), cells, count);
          const CellMatch got = set->findNearestCell(probe.data(), cells, count);
          ASSERT_EQ(got.index, want.index);
          ASSERT_EQ(got.sad, want.sad);
          for (std::uint32_t limit : limits)
            ASSERT_EQ(set->findFirstCellBelow(probe.data(), cells, count, limit),
                      Plain().findFirstCellBelow(probe.data(), cells, count, limit))
                << "limit " << limit;
          // The filler 12345 is above the largest SAD of 8160, so an entry that was never written
          // cannot pass for a result.
          std::vector<std::uint32_t> want_sads(count + 1, 12345), got_sads(count + 1, 12345);
          Plain().measureCells(probe.data(), cells, count, want_sads.data());
          set->measureCells(probe.data(), cells, count, got_sads.data());
          ASSERT_EQ(got_sads, want_sads);  // including the untouched one past the end
        }
  }
}

TEST_P(KernelSetTest, BatchSearchMatchesPlainOneByOne) {
  // More cells than one woven chunk holds, so chunk edges and tails are crossed.
  std::vector<std::uint8_t> cells(32 * 700 + 5), probes(32 * 9 + 3);
  for (auto& v : cells) v = random() & 3;
  for (auto& v : probes) v = random() & 3;
  std::memset(&cells[32 * 300], 0, 32 * 40);  // equal cells in one chunk and across chunks
  std::memset(&cells[32 * 600], 0, 32 * 10);
  // The zero probe meets the runs of zero cells, where many SADs are 0 and the lowest index has to
  // win even when the ties lie in different chunks.
  std::memset(&probes[32 * 2], 0, 32);
  for (int count : {0, 1, 7, 8, 9, 64, 255, 256, 257, 263, 511, 512, 513, 700})
    for (int shift : {0, 5})
      for (int probeCount : {0, 1, 9}) {
        // One extra entry with an impossible index serves as a guard; with no probes it is the
        // first entry and must stay as it is.
        std::vector<CellMatch> got(probeCount + 1, CellMatch{-5, 5});
        set->findNearestCells(probes.data() + shift % 3, probeCount, cells.data() + shift, count, got.data());
        for (int p = 0; p < probeCount; ++p) {
          const CellMatch want =
              Plain().findNearestCell(probes.data() + shift % 3 + 32 * p, cells.data() + shift, count);
          ASSERT_EQ(got[p].index, want.index) << "count " << count << " probe " << p;
          ASSERT_EQ(got[p].sad, want.sad) << "count " << count << " probe " << p;
        }
        ASSERT_EQ(got[probeCount].index, -5);  // nothing written past the end
      }
}

TEST_P(KernelSetTest, PreviewLoopsMatchPlain) {
  // Enough for the largest case: 320 pairs read 640 grey bytes, plus a shift of 3.
  std::vector<std::uint32_t> pixels(700);
  for (auto& p : pixels) p = static_cast<std::uint32_t>(random());
  pixels[5] = 0xFFFFFFFF;
  pixels[6] = 0;
  std::vector<std::uint8_t> grey(700);
  for (auto& g : grey) g = random() & 0xFF;
  // Runs of full white and black drive the sums past both ends with the offsets below: 255 + 255 =
  // 510 and 0 - 255 = -255 must clamp as in the plain set.
  std::memset(&grey[100], 255, 64);
  std::memset(&grey[200], 0, 64);
  const int counts[] = {0, 1, 3, 4, 15, 16, 17, 31, 32, 33, 63, 64, 65, 128, 160, 320};
  const int offsetSets[][8] = {{0, 0, 0, 0, 0, 0, 0, 0},
                               {4, 36, 12, 44, 4, 36, 12, 44},
                               {-4, -36, -12, -44, -4, -36, -12, -44},
                               {255, -255, 0, 1, 2, -3, 4, -5},
                               {-255, 255, 64, -64, 33, 1, 49, 17}};
  // The last two entries have a different value in every byte, so swapped halves or bytes cannot
  // go unnoticed.
  const std::uint64_t table[4] = {0xFF000000FF000000, 0xFF444444FF444444, 0x0123456789ABCDEF, 0xFEDCBA9876543210};
  for (int count : counts)
    for (int shift : {0, 1, 3}) {
      SCOPED_TRACE("count " + std::to_string(count) + " shift " + std::to_string(shift));
      std::vector<std::uint8_t> want(count + 1, 77), got(count + 1, 77);
      Plain().captureGrey(pixels.data() + shift, count, want.data());
      set->captureGrey(pixels.data() + shift, count, got.data() + 0);
      ASSERT_EQ(got, want);
      for (const auto& offsets : offsetSets) {
        std::vector<std::uint8_t> wantLevels(count + 1, 77), gotLevels(count + 1, 77);
        Plain().quantizePairs(grey.data() + shift, count, offsets, wantLevels.data());
        set->quantizePairs(grey.data() + shift, count, offsets, gotLevels.data());
        ASSERT_EQ(gotLevels, wantLevels) << "offsets " << offsets[0] << ", " << offsets[1];
      }
      // Two words per level byte, plus one guard. The grey bytes serve as levels here, so values
      // above 3 also check that the upper bits are ignored.
      std::vector<std::uint32_t> wantWords(2 * count + 1, 77), gotWords(2 * count + 1, 77);
      Plain().paintLevelPairs(grey.data() + shift, count, table, wantWords.data());
      set->paintLevelPairs(grey.data() + shift, count, table, gotWords.data());
      ASSERT_EQ(gotWords, wantWords);
    }
}

// The second argument makes the set's name the test suffix. A set this processor cannot run shows
// as skipped, not failed.
INSTANTIATE_TEST_SUITE_P(VectorSets, KernelSetTest, ::testing::Values("sse2", "avx2"),
                         [](const auto& info) { return std::string(info.param); });

TEST(ActiveKernels, FollowsTheEnvironmentWhereTheProcessorAllows) {
  EXPECT_EQ(KernelsNamed("fast"), nullptr);
  EXPECT_EQ(KernelsNamed(""), nullptr);
  ASSERT_NE(KernelsNamed("plain"), nullptr);
  // The fastest set is preferred: avx2, then sse2, then plain, where a null result means that the
  // set cannot be used here.
  const KernelSet* best = KernelsNamed("avx2");
  if (best == nullptr) best = KernelsNamed("sse2");
  if (best == nullptr) best = KernelsNamed("plain");
  const char* wanted = std::getenv("VORN_KERNELS");
  // An unset variable, an unknown name or a set this processor lacks all leave this null, and the
  // best set is expected instead.
  const KernelSet* named = wanted != nullptr ? KernelsNamed(wanted) : nullptr;
  EXPECT_STREQ(ActiveKernels().name, (named != nullptr ? named : best)->name);
}

}  // namespace
