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

}  // namespace
