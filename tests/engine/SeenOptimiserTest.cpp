#include "SeenOptimiser.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <random>

namespace {

std::unique_ptr<ScreenGreys> Flat(float grey) {
  auto screen = std::make_unique<ScreenGreys>();
  for (auto& row : screen->grey)
    for (float& g : row) g = grey;
  return screen;
}

// A picture-like screen from a fixed seed: a slow gradient, a few hard-edged discs and some
// grain, so that cells differ in tone, edges and texture.
ScreenGreys Varied(unsigned seed) {
  std::mt19937 random(seed);
  ScreenGreys screen;
  double discs[4][3];
  for (auto& d : discs) d[0] = random() % kFatWidth, d[1] = random() % kViewHeight, d[2] = 8 + random() % 30;
  for (int y = 0; y < kViewHeight; ++y)
    for (int x = 0; x < kFatWidth; ++x) {
      double g = 20 + 200.0 * (x + y) / (kFatWidth + kViewHeight);
      for (const auto& d : discs)
        if (std::hypot(x - d[0], (y - d[1]) / 2) < d[2]) g = 255 - g;
      g += static_cast<int>(random() % 21) - 10;
      screen.grey[y][x] = static_cast<float>(std::clamp(g, 0.0, 255.0));
    }
  return screen;
}

std::vector<ScreenGreys> VariedScreens(int count) {
  std::vector<ScreenGreys> screens;
  for (int s = 0; s < count; ++s) screens.push_back(Varied(100 + s));
  return screens;
}

void PutSlot(std::uint8_t* codebook, int slot, const std::vector<int>& levels) {
  Cell cell;
  for (int a = 0; a < kCellBytes; ++a) cell[a] = static_cast<Level>(levels[a % levels.size()]);
  SetSlotCell(codebook, slot, cell);
}

// A one-pixel checker of levels 1 and 2: rows alternate 1 2 1 2 and 2 1 2 1.
std::vector<int> Checker12() {
  std::vector<int> levels(kCellBytes);
  for (int a = 0; a < kCellBytes; ++a) levels[a] = 1 + (a % kCellWidth + a / kCellWidth) % 2;
  return levels;
}

// Grey 128 is level (128 - 32) / 64 = 1.5: half-way between levels 1 and 2 in light. Flat
// level 1 is seen about 9.7 L* darker, flat level 2 about 7.1 lighter; a 50/50 pattern of 1
// and 2 has exactly the right light, which the blur leaves nearly flat.
TEST(MatchScreenSeen, AFlatMidGreyTakesTheCheckerOverEitherFlatLevel) {
  std::uint8_t codebook[kCodebookBytes] = {};
  PutSlot(codebook, 1, {1});
  PutSlot(codebook, 2, {2});
  PutSlot(codebook, 3, Checker12());
  PutSlot(codebook, 4, {3});
  std::uint8_t cells[kCellsPerScreen];
  MatchScreenSeen(codebook, *Flat(128), cells);
  for (int i = 0; i < kCellsPerScreen; ++i) ASSERT_EQ(cells[i], 3) << "cell " << i;
}

// Grey 224 is level 3 exactly and grey 32 level 0: the flat cells of those levels are right,
// and the first empty slot is a black cell.
TEST(MatchScreenSeen, FlatLevelsGoToTheirFlatSlots) {
  std::uint8_t codebook[kCodebookBytes] = {};
  PutSlot(codebook, 0, {1});
  PutSlot(codebook, 1, Checker12());
  PutSlot(codebook, 2, {3});
  auto screen = Flat(32);
  for (int y = 0; y < kViewHeight; ++y)
    for (int x = 0; x < kFatWidth / 2; ++x) screen->grey[y][x] = 224;
  std::uint8_t cells[kCellsPerScreen];
  MatchScreenSeen(codebook, *screen, cells);
  for (int i = 0; i < kCellsPerScreen; ++i) ASSERT_EQ(cells[i], i % kColumns < kColumns / 2 ? 2 : 3) << "cell " << i;
}

// The fit's measure against the blur worked out directly. Every slot is a one-pixel checker of
// black and level 3; the screen is flat grey 128 (level 1.5, the light half-way between levels
// 1 and 2: no edge) or, cell after cell, two fat columns of grey 32 (black) and two of grey 224
// (level 3: an edge of three levels across, where the text blur counts too), or four rows of each
// (the same edge going down). Either way the checker is
// nearly right from afar and far off pixel by pixel, so each blur's share shows. One cell's
// difference is drawn on a plane of view pixels (two a fat pixel, nothing around it), blurred by
// each Gaussian of the view, and its squares summed, halved (per fat pixel) and mixed by the
// view's shares; the cell's weight is the slope of L* at its light, over 100. The fit works in
// integer costs, which leave it within a part in a hundred of that.
TEST(SeenFitError, IsEachCellsDifferenceBlurredAndSquaredByEveryBlurOfTheView) {
  std::vector<int> checker = Checker12();
  for (int& level : checker) level = level == 1 ? 0 : 3;
  const auto blurredSquares = [&](double sigma, const double* target) {
    constexpr int kPlane = 48, kAt = 20;
    const int radius = static_cast<int>(std::ceil(3 * sigma));
    std::vector<double> g(2 * radius + 1);
    double total = 0;
    for (int k = -radius; k <= radius; ++k) total += g[k + radius] = std::exp(-k * k / (2 * sigma * sigma));
    double plane[kPlane][kPlane] = {}, across[kPlane][kPlane] = {};
    for (int y = 0; y < kCellHeight; ++y)
      for (int x = 0; x < kCellViewWidth; ++x) {
        const int a = kCellWidth * y + x / 2;
        plane[kAt + y][kAt + x] = LevelLight(checker[a]) - target[a];
      }
    for (int y = 0; y < kPlane; ++y)
      for (int x = radius; x < kPlane - radius; ++x)
        for (int k = -radius; k <= radius; ++k) across[y][x] += g[k + radius] / total * plane[y][x + k];
    double sum = 0;
    for (int y = radius; y < kPlane - radius; ++y)
      for (int x = 0; x < kPlane; ++x) {
        double value = 0;
        for (int k = -radius; k <= radius; ++k) value += g[k + radius] / total * across[y + k][x];
        sum += value * value;
      }
    return sum / 2;
  };
  std::uint8_t codebook[kCodebookBytes];
  for (int slot = 0; slot < kSlots; ++slot) PutSlot(codebook, slot, checker);
  enum Screen { kFlat, kColumns, kRows };
  std::vector<ScreenGreys> screens[3] = {{*Flat(128)}, {*Flat(224)}, {*Flat(224)}};
  for (int y = 0; y < kViewHeight; ++y)
    for (int x = 0; x < kFatWidth; ++x) {
      if (x % kCellWidth < 2) screens[kColumns][0].grey[y][x] = 32;
      if (y % kCellHeight < 4) screens[kRows][0].grey[y][x] = 32;
    }
  double targets[3][kCellBytes];
  for (int a = 0; a < kCellBytes; ++a) {
    targets[kFlat][a] = (LevelLight(1) + LevelLight(2)) / 2;
    targets[kColumns][a] = a % kCellWidth < 2 ? 0 : LevelLight(3);
    targets[kRows][a] = a / kCellWidth < 4 ? 0 : LevelLight(3);
  }
  struct Case {
    SeenView view;
    Screen screen;
    double shares[3];  // of the blurs at view.sigma, kSeenSigmaClose and kSeenSigmaText
  };
  const Case cases[] = {
      {{2.5, 0, 0}, kFlat, {1, 0, 0}},           {{0.7, 0, 0}, kFlat, {1, 0, 0}},
      {{2.5, 1, 0}, kFlat, {0.5, 0.5, 0}},       {{2.5, 0, 3}, kFlat, {1, 0, 0}},
      {SeenView{}, kFlat, {2.0 / 3, 1.0 / 3, 0}}, {{2.5, 0, 0}, kColumns, {1, 0, 0}},
      {{2.5, 0, 3}, kColumns, {0.25, 0, 0.75}},  {{1.5, 2, 1}, kColumns, {0.25, 0.5, 0.25}},
      {SeenView{}, kColumns, {0.4, 0.2, 0.4}},   {{2.5, 0, 3}, kRows, {0.25, 0, 0.75}},
  };
  for (const Case& c : cases) {
    const double* target = targets[c.screen];
    double mean = 0;
    for (int a = 0; a < kCellBytes; ++a) mean += target[a] / kCellBytes;
    const double weight = 116.0 / 3 * std::pow(mean, -2.0 / 3) / 100;
    const double expected = weight * (c.shares[0] * blurredSquares(c.view.sigma, target) +
                                      c.shares[1] * blurredSquares(kSeenSigmaClose, target) +
                                      c.shares[2] * blurredSquares(kSeenSigmaText, target));
    EXPECT_NEAR(SeenFitError(codebook, screens[c.screen], c.view), expected, 0.01 * expected)
        << c.view.sigma << " " << c.view.closeWeight << " " << c.view.textWeight << " " << c.screen;
  }
}

// From an empty codebook with room for one character, the flat mid grey is best served by
// half its fat pixels at level 1 and half at level 2, none at 0 or 3.
TEST(OptimiseCodebookSeen, AFlatMidGreyGetsAHalfAndHalfPatternOfLevelsOneAndTwo) {
  std::uint8_t empty[kCodebookBytes] = {};
  std::vector<ScreenGreys> screens = {*Flat(128)};
  SeenOptimiseOptions options;
  options.slotBudget = 1;
  const SeenOptimiseResult result = OptimiseCodebookSeen(empty, screens, options);
  ASSERT_FALSE(result.keptOld);
  EXPECT_EQ(result.slotsFilled, 1);
  const Cell cell = SlotCell(result.codebook, 0);
  int count[4] = {};
  for (const Level level : cell) ++count[level];
  EXPECT_EQ(count[1], 16);
  EXPECT_EQ(count[2], 16);
  std::uint8_t cells[kCellsPerScreen];
  MatchScreenSeen(result.codebook, screens[0], cells);
  ScreenLevels levels;
  ComposeScreenLevels(result.codebook, cells, levels);
  // Flat level 2 would be seen 7.1 off; the pattern, a small part of one L*.
  EXPECT_LT(SeenError(levels, screens[0], kSeenSigma), 0.5);
}

TEST(OptimiseCodebookSeen, NeverWorseThanItsStartAndReportsItsOwnMeasure) {
  const std::vector<ScreenGreys> screens = VariedScreens(2);
  std::uint8_t start[kCodebookBytes] = {};
  for (int slot = 0; slot < 40; ++slot) PutSlot(start, slot, {slot % 4, (slot / 4) % 4, 3 - slot % 4});
  for (int budget : {1, 8, 40, 256}) {
    SeenOptimiseOptions options;
    options.slotBudget = budget;
    const SeenOptimiseResult result = OptimiseCodebookSeen(start, screens, options);
    EXPECT_LE(result.slotsFilled, budget);
    EXPECT_DOUBLE_EQ(result.fitError, SeenFitError(result.codebook, screens)) << budget;
    EXPECT_DOUBLE_EQ(result.oldFitError, SeenFitError(start, screens)) << budget;
    if (budget >= 40) {
      EXPECT_LE(result.fitError, result.oldFitError) << budget;
    }
  }
  // A start that is already the result is kept as it was.
  SeenOptimiseOptions options;
  const SeenOptimiseResult first = OptimiseCodebookSeen(start, screens, options);
  const SeenOptimiseResult again = OptimiseCodebookSeen(first.codebook, screens, options);
  EXPECT_TRUE(again.keptOld);
  EXPECT_EQ(std::memcmp(again.codebook, first.codebook, kCodebookBytes), 0);
}

TEST(OptimiseCodebookSeen, FitsBetterThanTheDitheredStartOnVariedScreens) {
  const std::vector<ScreenGreys> screens = VariedScreens(1);
  std::uint8_t start[kCodebookBytes] = {};
  for (int slot = 0; slot < 16; ++slot) PutSlot(start, slot, {slot / 4, slot % 4});
  const SeenOptimiseResult result = OptimiseCodebookSeen(start, screens, {});
  EXPECT_FALSE(result.keptOld);
  EXPECT_LT(result.fitError, 0.5 * result.oldFitError);
  // And as seen: matched both ways, the fitted set is seen closer to the picture.
  auto seen = [&](const std::uint8_t* codebook) {
    std::uint8_t cells[kCellsPerScreen];
    MatchScreenSeen(codebook, screens[0], cells);
    ScreenLevels levels;
    ComposeScreenLevels(codebook, cells, levels);
    return SeenError(levels, screens[0], kSeenSigma);
  };
  EXPECT_LT(seen(result.codebook), seen(start));
}

TEST(OptimiseCodebookSeen, LockedSlotsKeepTheirBytesAndCountInTheBudget) {
  const std::vector<ScreenGreys> screens = VariedScreens(1);
  std::uint8_t start[kCodebookBytes] = {};
  PutSlot(start, 3, {0, 3});
  PutSlot(start, 200, {2, 1, 1});
  SeenOptimiseOptions options;
  options.slotBudget = 10;
  options.locked[3] = options.locked[200] = true;
  options.locked[7] = true;  // empty and locked: stays empty
  const SeenOptimiseResult result = OptimiseCodebookSeen(start, screens, options);
  EXPECT_EQ(SlotCell(result.codebook, 3), SlotCell(start, 3));
  EXPECT_EQ(SlotCell(result.codebook, 200), SlotCell(start, 200));
  EXPECT_TRUE(SlotIsEmpty(result.codebook, 7));
  EXPECT_LE(result.slotsFilled, 10);
  EXPECT_GT(result.slotsFilled, 2);
  // Locked slots beyond the budget stay too.
  options.slotBudget = 1;
  const SeenOptimiseResult tight = OptimiseCodebookSeen(start, screens, options);
  EXPECT_EQ(SlotCell(tight.codebook, 3), SlotCell(start, 3));
  EXPECT_EQ(SlotCell(tight.codebook, 200), SlotCell(start, 200));
  EXPECT_EQ(tight.slotsFilled, 2);
}

TEST(OptimiseCodebookSeen, SameBytesWithOneAndEightThreads) {
  const std::vector<ScreenGreys> screens = VariedScreens(3);
  std::uint8_t start[kCodebookBytes] = {};
  PutSlot(start, 0, {1, 2});
  SeenOptimiseOptions options;
  options.slotBudget = 100;
  options.threads = 1;
  const SeenOptimiseResult one = OptimiseCodebookSeen(start, screens, options);
  options.threads = 8;
  const SeenOptimiseResult eight = OptimiseCodebookSeen(start, screens, options);
  EXPECT_EQ(std::memcmp(one.codebook, eight.codebook, kCodebookBytes), 0);
  EXPECT_EQ(one.fitError, eight.fitError);
  EXPECT_EQ(one.roundErrors, eight.roundErrors);
}

TEST(OptimiseCodebookSeen, ProgressRisesAndCanCancel) {
  const std::vector<ScreenGreys> screens = VariedScreens(1);
  std::uint8_t start[kCodebookBytes] = {};
  PutSlot(start, 0, {2});
  std::uint8_t copy[kCodebookBytes];
  std::memcpy(copy, start, kCodebookBytes);
  std::vector<int> seen;
  SeenOptimiseOptions options;
  options.progress = [&](int percent) {
    seen.push_back(percent);
    return true;
  };
  const SeenOptimiseResult done = OptimiseCodebookSeen(start, screens, options);
  EXPECT_FALSE(done.cancelled);
  ASSERT_GE(seen.size(), 3u);
  EXPECT_EQ(seen.front(), 0);
  EXPECT_EQ(seen.back(), 100);
  EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
  for (std::size_t stop = 0; stop < seen.size(); stop += 3) {
    std::size_t calls = 0;
    options.progress = [&](int) { return calls++ < stop; };
    const SeenOptimiseResult cancelled = OptimiseCodebookSeen(start, screens, options);
    EXPECT_TRUE(cancelled.cancelled) << stop;
    EXPECT_EQ(cancelled.slotsFilled, 0);
    EXPECT_EQ(std::memcmp(start, copy, kCodebookBytes), 0);
  }
}

}  // namespace
