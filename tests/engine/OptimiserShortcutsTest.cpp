// The refinement's shortcuts against the same fit worked out in full at every step: a shortcut
// that misses a moved point, a changed slot, a stale median or a tie shows as another codebook
// or another total in some round.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "Optimiser.h"
#include "OptimiserShortcuts.h"

namespace {

using Levels = std::array<std::uint8_t, kCellBytes>;
using Maker = std::function<Levels(std::mt19937&, int i)>;

std::vector<ScreenCells> Screens(int count, unsigned seed, const Maker& make) {
  std::vector<ScreenCells> screens(count);
  std::mt19937 random(seed);
  int i = 0;
  for (ScreenCells& s : screens)
    for (auto& cell : s.cells) {
      const Levels c = make(random, i++);
      std::memcpy(cell, c.data(), kCellBytes);
    }
  return screens;
}

// Runs of one level with a few others: some cells repeat, most are distinct.
Levels Noisy(std::mt19937& random, int) {
  Levels c;
  const std::uint8_t base = random() % 4;
  for (auto& level : c) level = random() % 5 == 0 ? random() % 4 : base;
  return c;
}

// Seven fixed centres, each cell one of them with up to three positions a level off.
Levels Clustered(std::mt19937& random, int) {
  static const std::array<Levels, 7> centres = [] {
    std::array<Levels, 7> out;
    std::mt19937 r(99);
    for (Levels& c : out)
      for (auto& level : c) level = r() % 4;
    return out;
  }();
  Levels c = centres[random() % centres.size()];
  for (int k = random() % 4; k > 0; --k) {
    auto& level = c[random() % kCellBytes];
    level = level == 0 ? 1 : level == 3 ? 2 : level + (random() % 2 ? 1 : -1);
  }
  return c;
}

// Black with one or two positions at 1: most pairs lie at the same distance, so the nearest
// and the next slot are decided by ties.
Levels Ties(std::mt19937& random, int) {
  Levels c{};
  c[random() % kCellBytes] = 1;
  if (random() % 3 == 0) c[random() % kCellBytes] = 1;
  return c;
}

Levels OneCell(std::mt19937&, int) {
  Levels c;
  for (int k = 0; k < kCellBytes; ++k) c[k] = static_cast<std::uint8_t>(k % 3 + 1);
  return c;
}

struct Case {
  std::string name;
  Maker make;
  int screens;
  int budget;
  int locked;  // slots 0..locked - 1 locked, holding cells of the kind the screens hold
  int threads;
};

OptimiseResult Fit(const Case& c, bool shortcuts) {
  const std::vector<ScreenCells> screens = Screens(c.screens, 5, c.make);
  std::uint8_t old[kCodebookBytes] = {};
  OptimiseOptions options;
  options.slotBudget = c.budget;
  options.threads = c.threads;
  std::mt19937 random(17);
  for (int s = 0; s < c.locked; ++s) {
    const Levels cell = c.make(random, s);
    SetSlotCell(old, s, Cell(cell));
    options.locked[s] = true;
  }
  SetOptimiserShortcuts(shortcuts);
  OptimiseResult result = OptimiseCodebook(old, screens, options);
  SetOptimiserShortcuts(true);
  return result;
}

}  // namespace

TEST(OptimiserShortcuts, SameFitAsWorkingEveryStepOutInFull) {
  const std::vector<Case> cases = {
      {"random", Noisy, 1, 16, 0, 1},
      {"random, many slots", Noisy, 2, 90, 0, 3},
      {"random, black not free", Noisy, 1, 256, 0, 1},
      {"random, one slot", Noisy, 1, 1, 0, 1},
      {"clustered", Clustered, 1, 12, 0, 1},
      {"clustered, locked", Clustered, 1, 20, 5, 2},
      {"ties", Ties, 1, 24, 0, 1},
      {"ties, locked, black not free", Ties, 1, 256, 3, 1},
      {"all one cell", OneCell, 1, 8, 0, 1},
      {"random, locked, no free slot", Noisy, 1, 4, 4, 1},
      {"many points", Noisy, 5, 40, 0, 4},
      {"many points and slots, black not free", Noisy, 5, 256, 2, 4},
  };
  for (const Case& c : cases) {
    const OptimiseResult full = Fit(c, false);
    const OptimiseResult quick = Fit(c, true);
    EXPECT_EQ(std::memcmp(quick.codebook, full.codebook, kCodebookBytes), 0) << c.name;
    EXPECT_EQ(quick.sad, full.sad) << c.name;
    EXPECT_EQ(quick.roundSads, full.roundSads) << c.name;
    EXPECT_EQ(quick.keptOld, full.keptOld) << c.name;
  }
  EXPECT_TRUE(OptimiserShortcuts());
}
