// The error view's heat scale against colours worked by hand: each tinted pixel is half the
// cell's grey and half the heat colour, each channel halved before they are added.
#include "Quality.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

namespace {

TEST(DrawErrorView, TintsEachCellByItsSadFromBlueToRed) {
  const auto codebook = std::make_unique<std::uint8_t[]>(kCodebookBytes);  // every slot black
  std::memset(codebook.get(), 0, kCodebookBytes);
  const auto cells = std::make_unique<ScreenCells>();
  std::memset(cells.get(), 0, sizeof(ScreenCells));
  cells->cells[0][5] = 1;                              // SAD 1: blue 20 40 FF
  std::memset(cells->cells[1], 1, 4);                  // SAD 4: 3/7 of the way to green 20 C0 40
  std::memset(cells->cells[2], 1, 16);                 // SAD 16: yellow FF E0 20
  std::memset(cells->cells[3], 3, kCellBytes);         // SAD 96, beyond 32: red FF 20 20
  std::uint8_t mapped[kCellsPerScreen] = {};           // every cell on slot 0; cell 4 on is exact
  const Picture view = DrawErrorView(codebook.get(), *cells, mapped);
  ASSERT_EQ(view.width, 320);
  ASSERT_EQ(view.height, 224);
  // Grey 0 tinted: the heat colour halved. SAD 4: green 40 + 80 * 3 / 7 = 76 and blue
  // FF - BF * 3 / 7 = AE (truncated), so 20 76 AE, halved 10 3B 57.
  const struct {
    int x;
    Colour expected;
  } pixels[] = {{0, 0x10207F}, {8, 0x103B57}, {16, 0x7F7010}, {24, 0x7F1010}, {32, 0x000000}, {319, 0x000000}};
  for (const auto& p : pixels)
    for (int y : {0, 7}) EXPECT_EQ(view.Row(y)[p.x], 0xFF000000u | p.expected) << "x " << p.x << " y " << y;
}

// The seen error view against differences worked by hand. A flat level-2 screen (L* 45.63)
// against grey 128, halfway between levels 1 and 2 in light (L* 38.53): |delta L*| 7.10
// everywhere (a blur of a flat picture is flat), heat 14.20 on the SAD scale, 6.20 / 8 of the
// way from green 20 C0 40 to yellow FF E0 20: 20 + DF * 0.775 = CC, C0 + 20 * 0.775 = D8,
// 40 - 20 * 0.775 = 28 (truncated toward zero), so CC D8 28; half 6C 6C 6C and half that:
// 36 + 66 = 9C, 36 + 6C = A2, 36 + 14 = 4A.
TEST(DrawSeenErrorView, TintsEachPixelByItsDifferenceAsSeen) {
  const auto levels = std::make_unique<ScreenLevels>();
  const auto greys = std::make_unique<ScreenGreys>();
  for (int y = 0; y < kViewHeight; ++y)
    for (int j = 0; j < kFatWidth; ++j) {
      levels->level[y][j] = 2;
      greys->grey[y][j] = 128;
    }
  const Picture flat = DrawSeenErrorView(*levels, *greys);
  ASSERT_EQ(flat.width, 320);
  ASSERT_EQ(flat.height, 224);
  for (int y : {0, 100, 199})
    for (int x : {0, 1, 160, 319}) EXPECT_EQ(flat.Row(y)[x], 0xFF9CA24Au) << "x " << x << " y " << y;
  // The legend's second swatch, |delta L*| 1: heat 2, 1/7 of the way from blue 20 40 FF to
  // green: 40 + 80 / 7 = 52, FF - BF / 7 = E4, tinted over 6C: 46 5F A8. The first is plain.
  EXPECT_EQ(flat.Row(205)[50], 0xFF465FA8u);
  EXPECT_EQ(flat.Row(205)[10], 0xFF6C6C6Cu);

  // The greys each level stands for (64 L + 32), in a pattern of all four levels: seen alike.
  for (int y = 0; y < kViewHeight; ++y)
    for (int j = 0; j < kFatWidth; ++j) {
      levels->level[y][j] = static_cast<Level>((y / 3 + j / 5) % 4);
      greys->grey[y][j] = 64.0f * levels->level[y][j] + 32;
    }
  const Picture same = DrawSeenErrorView(*levels, *greys);
  for (int y = 0; y < kViewHeight; ++y)
    for (int x = 0; x < kViewWidth; ++x)
      ASSERT_EQ(same.Row(y)[x], 0xFF000000u | kLevelPalette[levels->level[y][x / 2]]) << "x " << x << " y " << y;
}

}  // namespace
