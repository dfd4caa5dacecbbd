#include "Optimiser.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <random>

namespace {

using CellLevels = std::array<std::uint8_t, kCellBytes>;

CellLevels Filled(std::uint8_t level) {
  CellLevels c;
  c.fill(level);
  return c;
}

CellLevels With(CellLevels c, int position, std::uint8_t level) {
  c[position] = level;
  return c;
}

void Put(ScreenCells& screen, int i, const CellLevels& c) { std::memcpy(screen.cells[i], c.data(), kCellBytes); }

CellLevels SlotOf(const std::uint8_t* codebook, int slot) {
  CellLevels c;
  for (int r = 0; r < 8; ++r) std::memcpy(&c[4 * r], &codebook[SlotRowOffset(slot, r)], 4);
  return c;
}

void SetSlot(std::uint8_t* codebook, int slot, const CellLevels& c) {
  for (int r = 0; r < 8; ++r) std::memcpy(&codebook[SlotRowOffset(slot, r)], &c[4 * r], 4);
}

// Cells with some structure (runs of equal levels) so that they repeat a little, from a fixed seed.
std::vector<ScreenCells> NoisyScreens(int count, unsigned seed) {
  std::vector<ScreenCells> screens(count);
  std::mt19937 random(seed);
  for (ScreenCells& s : screens)
    for (auto& cell : s.cells) {
      const std::uint8_t base = random() % 4;
      for (int k = 0; k < kCellBytes; ++k) cell[k] = (random() % 5 == 0) ? random() % 4 : base;
    }
  return screens;
}

// Two clusters: 500 cells around all 3 and 500 around all 1. In each, every 33rd cell is the
// plain cell and the others have one position at 2, so 485 + 485 cells differ from it by 1.
std::vector<ScreenCells> TwoClusters() {
  std::vector<ScreenCells> screens(1);
  for (int i = 0; i < kCellsPerScreen; ++i) {
    const CellLevels base = Filled(i < 500 ? 3 : 1);
    const int j = i % 500;
    Put(screens[0], i, j % 33 == 32 ? base : With(base, j % 33, 2));
  }
  return screens;
}

TEST(OptimiseCodebook, FewerDistinctCellsThanSlotsAreAllMatched) {
  std::vector<ScreenCells> screens(2);
  const CellLevels kinds[] = {Filled(0), Filled(1), With(Filled(0), 7, 3), Filled(3), With(Filled(2), 31, 0)};
  for (int s = 0; s < 2; ++s)
    for (int i = 0; i < kCellsPerScreen; ++i) Put(screens[s], i, kinds[(i + s) % 5]);
  const std::uint8_t empty[kCodebookBytes] = {};
  OptimiseOptions options;
  options.slotBudget = 4;  // black comes free with an empty slot
  const OptimiseResult result = OptimiseCodebook(empty, screens, options);
  EXPECT_FALSE(result.cancelled);
  EXPECT_EQ(result.sad, 0u);
  EXPECT_EQ(result.slotsFilled, 4);
  EXPECT_EQ(TotalSad(result.codebook, screens), 0u);
}

TEST(OptimiseCodebook, FindsTwoObviousClusters) {
  const auto screens = TwoClusters();
  const std::uint8_t empty[kCodebookBytes] = {};
  OptimiseOptions options;
  options.slotBudget = 2;
  const OptimiseResult result = OptimiseCodebook(empty, screens, options);
  EXPECT_EQ(result.sad, 970u);
  EXPECT_EQ(result.slotsFilled, 2);
  EXPECT_EQ(TotalSad(result.codebook, screens), 970u);
  // The two plain cells, in some two slots; every other slot black.
  int threes = 0, ones = 0;
  for (int s = 0; s < kSlots; ++s) {
    const CellLevels c = SlotOf(result.codebook, s);
    threes += c == Filled(3);
    ones += c == Filled(1);
    if (c != Filled(3) && c != Filled(1)) {
      EXPECT_EQ(c, Filled(0)) << "slot " << s;
    }
  }
  EXPECT_EQ(threes, 1);
  EXPECT_EQ(ones, 1);
}

TEST(OptimiseCodebook, BlackCellsCostNothingWhileASlotStaysEmpty) {
  std::vector<ScreenCells> screens(1);
  for (int i = 0; i < kCellsPerScreen; ++i) Put(screens[0], i, Filled(i % 2 ? 2 : 0));
  const std::uint8_t empty[kCodebookBytes] = {};
  OptimiseOptions options;
  options.slotBudget = 1;
  const OptimiseResult result = OptimiseCodebook(empty, screens, options);
  EXPECT_EQ(result.sad, 0u);
  EXPECT_EQ(result.slotsFilled, 1);
}

TEST(OptimiseCodebook, LockedSlotsKeepTheirBytesAndCountInTheBudget) {
  const auto screens = TwoClusters();
  std::uint8_t old[kCodebookBytes] = {};
  const CellLevels glyph = With(Filled(0), 5, 3), other = Filled(2);
  SetSlot(old, 5, glyph);
  SetSlot(old, 200, other);
  OptimiseOptions options;
  options.slotBudget = 3;
  options.locked[5] = options.locked[200] = true;
  const OptimiseResult result = OptimiseCodebook(old, screens, options);
  EXPECT_EQ(SlotOf(result.codebook, 5), glyph);
  EXPECT_EQ(SlotOf(result.codebook, 200), other);
  EXPECT_LE(result.slotsFilled, 3);
  // One slot left: all 3 (or all 1) serves its cluster at 485; the other cluster's nearest is
  // the locked all-2 slot: its 15 plain cells at 32, the 485 others at 31.
  EXPECT_EQ(result.sad, 485u + 15u * 32u + 485u * 31u);
}

// A cell a locked slot already draws exactly needs no slot of its own: the free slots go to
// the three other kinds, and none repeats the locked glyph.
TEST(OptimiseCodebook, ACellALockedSlotDrawsTakesNoFreeSlot) {
  std::vector<ScreenCells> screens(1);
  const CellLevels glyph = With(Filled(1), 9, 3);
  const CellLevels kinds[] = {glyph, Filled(2), Filled(3), With(Filled(3), 0, 1)};
  for (int i = 0; i < kCellsPerScreen; ++i) Put(screens[0], i, kinds[i % 4]);
  std::uint8_t old[kCodebookBytes] = {};
  SetSlot(old, 7, glyph);
  OptimiseOptions options;
  options.slotBudget = 5;
  options.locked[7] = true;
  const OptimiseResult result = OptimiseCodebook(old, screens, options);
  EXPECT_EQ(result.sad, 0u);
  EXPECT_EQ(result.slotsFilled, 4);
  for (int s = 0; s < kSlots; ++s)
    if (s != 7) EXPECT_NE(SlotOf(result.codebook, s), glyph) << "slot " << s;
}

TEST(OptimiseCodebook, KeepsTheOldCodebookWhenItIsAtLeastAsGood) {
  const auto screens = TwoClusters();
  std::uint8_t old[kCodebookBytes] = {};
  SetSlot(old, 40, Filled(1));
  SetSlot(old, 41, Filled(3));
  OptimiseOptions options;
  options.slotBudget = 2;
  const OptimiseResult result = OptimiseCodebook(old, screens, options);
  EXPECT_TRUE(result.keptOld);
  EXPECT_EQ(std::memcmp(result.codebook, old, kCodebookBytes), 0);
  EXPECT_EQ(result.sad, 970u);
  EXPECT_EQ(result.oldSad, 970u);
}

TEST(OptimiseCodebook, AnOldCodebookOverTheBudgetIsReplacedEvenWhenBetter) {
  const auto screens = TwoClusters();
  std::uint8_t old[kCodebookBytes] = {};
  SetSlot(old, 0, Filled(1));
  SetSlot(old, 1, Filled(3));
  SetSlot(old, 2, With(Filled(3), 0, 2));  // matches 16 cells exactly: 954 in all
  OptimiseOptions options;
  options.slotBudget = 2;
  const OptimiseResult result = OptimiseCodebook(old, screens, options);
  EXPECT_EQ(result.oldSad, 954u);
  EXPECT_FALSE(result.keptOld);
  EXPECT_EQ(result.slotsFilled, 2);
  EXPECT_EQ(result.sad, 970u);
}

TEST(OptimiseCodebook, TotalNeverRisesFromOneRoundToTheNext) {
  const auto screens = NoisyScreens(1, 7);
  const std::uint8_t empty[kCodebookBytes] = {};
  for (int budget : {1, 17, 256}) {
    OptimiseOptions options;
    options.slotBudget = budget;
    const OptimiseResult result = OptimiseCodebook(empty, screens, options);
    ASSERT_GE(result.roundSads.size(), 2u) << budget;
    for (std::size_t r = 1; r < result.roundSads.size(); ++r)
      EXPECT_LE(result.roundSads[r], result.roundSads[r - 1]) << "budget " << budget << " round " << r;
    EXPECT_EQ(result.roundSads.back(), result.sad) << budget;
    EXPECT_LE(result.slotsFilled, budget);
  }
}

TEST(OptimiseCodebook, SameBytesWithOneAndEightThreads) {
  // Over 512 distinct cells: the grouped merge runs too.
  const auto screens = NoisyScreens(2, 11);
  const std::uint8_t empty[kCodebookBytes] = {};
  OptimiseOptions one, eight;
  one.slotBudget = eight.slotBudget = 16;
  eight.threads = 8;
  const OptimiseResult a = OptimiseCodebook(empty, screens, one);
  const OptimiseResult b = OptimiseCodebook(empty, screens, eight);
  EXPECT_EQ(std::memcmp(a.codebook, b.codebook, kCodebookBytes), 0);
  EXPECT_EQ(a.sad, b.sad);
  EXPECT_EQ(a.roundSads, b.roundSads);
}

TEST(OptimiseCodebook, ProgressRisesAndCanCancel) {
  const auto screens = NoisyScreens(1, 3);
  const std::uint8_t empty[kCodebookBytes] = {};
  OptimiseOptions options;
  std::vector<int> seen;
  options.progress = [&](int percent) {
    seen.push_back(percent);
    return true;
  };
  OptimiseCodebook(empty, screens, options);
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(seen.front(), 0);
  EXPECT_EQ(seen.back(), 100);
  for (std::size_t i = 1; i < seen.size(); ++i) EXPECT_GE(seen[i], seen[i - 1]);
  int calls = 0;
  options.progress = [&](int) { return ++calls < 3; };
  EXPECT_TRUE(OptimiseCodebook(empty, screens, options).cancelled);
}

// Two screens and two slots (black free beside them). A: the left 16 positions at 3, B: the
// right 16 at 3, C: all at 1; each 48 from black and from the other two but A-B (96), so a cell
// whose own slot is missing costs 48 (C: 32, at black). Screen 0 holds 400 A, nB B and black,
// screen 1 300 C and black. The old codebook holds A and C' (C with position 0 at 2): screen 0
// costs 48 nB (B at black), screen 1 300 (C at 1 from C'). The fit drops C for 9600, leaving
// screen 1 at 9600, 9300 worse than before. Serving C again instead of B (nB = 300) puts 14400 on
// screen 0 (no worse than before) and takes 9600 off screen 1: the total rises 4800, less than
// the 9300 won, so it is taken. With nB = 450 the cheaper way to serve C drops A (19200 on
// screen 0, still within its old 21600), a rise of 9600, more than the 9300: the fit stays.
TEST(OptimiseCodebook, AScreenLeftWorseThanBeforeIsServedAgainWhenTheTotalRisesLessThanItWins) {
  CellLevels a = Filled(0), b = Filled(0);
  for (int p = 0; p < 16; ++p) a[p] = b[16 + p] = 3;
  const CellLevels c = Filled(1);
  struct Case {
    int bCells;
    CellLevels slot0, slot1;
    std::uint64_t sad, screen0, screen1;
  };
  const Case cases[] = {
      {300, c, a, 300u * 48, 300u * 48, 0},  // B unserved
      {450, b, a, 300u * 32, 0, 300u * 32},  // C unserved, as the fit left it
  };
  for (const Case& k : cases) {
    std::vector<ScreenCells> screens(2);
    for (int i = 0; i < kCellsPerScreen; ++i) {
      Put(screens[0], i, i < 400 ? a : i < 400 + k.bCells ? b : Filled(0));
      Put(screens[1], i, i < 300 ? c : Filled(0));
    }
    std::uint8_t old[kCodebookBytes] = {};
    SetSlot(old, 0, a);
    SetSlot(old, 1, With(c, 0, 2));
    OptimiseOptions options;
    options.slotBudget = 2;
    const OptimiseResult result = OptimiseCodebook(old, screens, options);
    EXPECT_EQ(result.oldSad, 48u * k.bCells + 300u) << k.bCells;
    EXPECT_FALSE(result.keptOld) << k.bCells;
    EXPECT_EQ(SlotOf(result.codebook, 0), k.slot0) << k.bCells;
    EXPECT_EQ(SlotOf(result.codebook, 1), k.slot1) << k.bCells;
    EXPECT_EQ(result.slotsFilled, 2) << k.bCells;
    EXPECT_EQ(result.sad, k.sad) << k.bCells;
    EXPECT_EQ(TotalSad(result.codebook, {screens[0]}), k.screen0) << k.bCells;
    EXPECT_EQ(TotalSad(result.codebook, {screens[1]}), k.screen1) << k.bCells;
    EXPECT_EQ(result.roundSads.back(), result.sad) << k.bCells;
  }
}

TEST(TotalSad, SumsTheNearestSlotOfEveryCell) {
  std::vector<ScreenCells> screens(1);
  for (int i = 0; i < kCellsPerScreen; ++i) Put(screens[0], i, Filled(i < 10 ? 3 : 1));
  std::uint8_t codebook[kCodebookBytes] = {};
  SetSlot(codebook, 255, Filled(2));
  // 10 cells at 32 from the all-2 slot, 990 at 32 from black and all 2 alike.
  EXPECT_EQ(TotalSad(codebook, screens), 10u * 32 + 990u * 32);
  EXPECT_EQ(FilledSlots(codebook), 1);
}

// The merge alone leaves SAD on the table that the refinement (median steps and swaps against
// the exact mapping) wins back. Over these four fits it recovers 210 in all; without its median
// steps it recovered 104, without its swaps 62. The floor holds the refinement to its work.
TEST(OptimiseCodebook, RefinementWinsBackWhatTheMergeLeaves) {
  std::uint64_t recovered = 0;
  for (unsigned seed : {5u, 11u})
    for (int budget : {64, 256}) {
      const auto screens = NoisyScreens(2, seed);
      const std::uint8_t empty[kCodebookBytes] = {};
      OptimiseOptions options;
      options.slotBudget = budget;
      const OptimiseResult result = OptimiseCodebook(empty, screens, options);
      ASSERT_FALSE(result.roundSads.empty());
      EXPECT_LT(result.sad, result.roundSads.front()) << "seed " << seed << " budget " << budget;
      recovered += result.roundSads.front() - result.sad;
    }
  EXPECT_GE(recovered, 180u);
}

// A cell filled up to v units: position p holds clamp(v - 3p, 0, 3), so the SAD between two such
// cells is the difference of their units, and the median of some of them is the one at their
// weighted median. A screen of them is a weighted set of numbers 0..96 whose best slots are
// found by hand: each slot serves a run of neighbours from its median, and black serves a run
// from 0 for free. Two slots; in each case no cell lies nearer another slot than its own once
// the fit is in the trap, so only moving cells between clusters (in the last case, moving a slot
// far off) gets out of it.
CellLevels Units(int v) {
  CellLevels c;
  for (int p = 0; p < kCellBytes; ++p) c[p] = static_cast<std::uint8_t>(std::clamp(v - 3 * p, 0, 3));
  return c;
}

TEST(OptimiseCodebook, ReachesTheBestTwoSlotsWhereTheNearestSlotsAloneStop) {
  struct Case {
    std::vector<std::pair<int, int>> units;  // units, cells holding them
    int slotA, slotB;                        // the best two slots, in units
    std::uint64_t sad;
  };
  const Case cases[] = {
      // Black serves 15 (17 x 15); 39 serves 26, 39, 54 (11 x 13 + 12 x 15); 86 itself: 255 + 323.
      // The trap: 26 for 15..54 (187 + 117 + 336 = 640) and 86.
      {{{15, 17}, {26, 11}, {39, 9}, {54, 12}, {86, 16}}, 39, 86, 578},
      // Black serves 7 (4 x 7); 21 serves 14, 21, 36 (16 x 7 + 8 x 15); 74 itself: 28 + 232.
      // The trap: 14 for 7..36 (28 + 84 + 176 = 288) and 74.
      {{{7, 4}, {14, 16}, {21, 12}, {36, 8}, {74, 17}}, 21, 74, 260},
      // 22 serves 22, 38 (15 x 16); 75 serves 56, 75, 86 (13 x 19 + 10 x 11): 240 + 357.
      // The trap: 38 for 22..56 (320 + 234 = 554) and 86 for 75, 86 (66): 620.
      {{{22, 20}, {38, 15}, {56, 13}, {75, 6}, {86, 10}}, 22, 75, 597},
      // Black serves 17 (11 x 17); 57 serves 37, 56, 57, 64 (6 x 20 + 6 + 5 x 7); 81 serves 81,
      // 85 (3 x 4): 187 + 161 + 12 = 360. The trap: 17 for 17, 37 (120) and 64 for 56..85 (48 + 70
      // + 153 + 63): 454; no single cell gains by moving either, only a slot moved far off does.
      {{{17, 11}, {37, 6}, {56, 6}, {57, 10}, {64, 5}, {81, 9}, {85, 3}}, 57, 81, 360},
  };
  for (const Case& k : cases) {
    std::vector<ScreenCells> screens(1);
    int i = 0;
    for (const auto& [units, cells] : k.units)
      for (int n = 0; n < cells; ++n) Put(screens[0], i++, Units(units));
    while (i < kCellsPerScreen) Put(screens[0], i++, Filled(0));
    const std::uint8_t empty[kCodebookBytes] = {};
    OptimiseOptions options;
    options.slotBudget = 2;
    const OptimiseResult result = OptimiseCodebook(empty, screens, options);
    EXPECT_EQ(result.sad, k.sad) << k.slotA;
    EXPECT_EQ(TotalSad(result.codebook, screens), k.sad) << k.slotA;
    std::vector<CellLevels> filled;
    for (int s = 0; s < kSlots; ++s)
      if (SlotOf(result.codebook, s) != Filled(0)) filled.push_back(SlotOf(result.codebook, s));
    std::sort(filled.begin(), filled.end());
    EXPECT_EQ(filled, (std::vector<CellLevels>{Units(k.slotA), Units(k.slotB)})) << k.slotA;
  }
}

}  // namespace
