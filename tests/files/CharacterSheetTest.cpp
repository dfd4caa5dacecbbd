/*
 * Draws the character sheet and a screen picture from hand-filled workspaces and compares single
 * pixels, and in one test colour totals, with values worked out by hand. Each test takes a
 * workspace from NewWorkspace, writes levels into Codebook or slot numbers into ScreenBank, and
 * reads the Picture that the drawing function returns. The expected black pixels rely on a new
 * workspace holding level 0 throughout.
 */
#include <gtest/gtest.h>

#include <memory>

#include "CharacterSheet.h"
#include "Fixtures.h"

namespace {

// White is the sheet's background, and the other four are levels 0 to 3 in order. Black is also
// the ink of the slot numbers.
constexpr Colour kWhite = 0xFFFFFF, kBlack = 0x000000, kDim = 0x444444, kMid = 0x6C6C6C, kBright = 0x959595;

// Masks off the top byte, which the sheet fills with 0xFF, so that a pixel compares equal to a
// plain 24-bit colour.
Colour At(const Picture& picture, int x, int y) { return picture.Row(y)[x] & 0xFFFFFFu; }

struct Expected {
  int x, y;
  Colour colour;
};

void ExpectPixels(const Picture& picture, std::initializer_list<Expected> cases) {
  for (const Expected& e : cases) EXPECT_EQ(At(picture, e.x, e.y), e.colour) << "at (" << e.x << ", " << e.y << ")";
}

// A slot row is four consecutive entries of Codebook, left to right; the slot's other rows keep
// their levels.
void SetSlotRow(Workspace& ws, int slot, int row, Level a, Level b, Level c, Level d) {
  Level* at = &ws.Codebook[SlotRowOffset(slot, row)];
  at[0] = a, at[1] = b, at[2] = c, at[3] = d;
}

// Slots are 16 x 16 pixels, 16 across and 16 down. Columns repeat every 20 pixels from x 4 and
// rows every 27 from y 11, which gives 4 + 16 x 20 = 324 wide and 4 + 16 x 27 = 436 high.
TEST(CharacterSheet, LaysOutEachSlotAtTwiceTheViewSizeUnderItsNumber) {
  auto ws = NewWorkspace();
  SetSlotRow(*ws, 0, 0, 3, 0, 1, 2);
  SetSlotRow(*ws, 17, 7, 3, 3, 3, 3);
  const Picture sheet = DrawCharacterSheet(*ws);
  ASSERT_EQ(sheet.width, 324);
  ASSERT_EQ(sheet.height, 436);
  ASSERT_EQ(sheet.pixels.size(), 324u * 436u);
  ExpectPixels(sheet, {
                          // Slot 0 at (4, 11): row 0 is two pixel rows, each level four pixels wide.
                          {4, 11, kBright},
                          {7, 12, kBright},
                          {8, 11, kBlack},
                          {11, 12, kBlack},
                          {12, 11, kDim},
                          {15, 12, kDim},
                          {16, 11, kMid},
                          {19, 12, kMid},
                          {4, 13, kBlack},
                          {19, 26, kBlack},  // the rest of slot 0 is empty
                          {3, 11, kWhite},
                          {20, 11, kWhite},
                          {4, 27, kWhite},  // margin and gaps
                                            // "0" centred above slot 0: columns 11..13, rows 4..8.
                          {11, 4, kBlack},
                          {13, 4, kBlack},
                          {12, 5, kWhite},
                          {11, 5, kBlack},
                          {12, 8, kBlack},
                          {10, 4, kWhite},
                          {14, 4, kWhite},
                          {12, 9, kWhite},
                          {12, 10, kWhite},
                          // Slot 17 is row 1, column 1, at (24, 38); its row 7 is pixel rows 52 and 53.
                          {24, 52, kBright},
                          {39, 53, kBright},
                          {24, 51, kBlack},
                          {24, 54, kWhite},
                          // "17" at columns 29..35 of rows 31..35: '1' is 010/110/010/010/111, '7' 111/001/...
                          {30, 31, kBlack},
                          {29, 31, kWhite},
                          {29, 32, kBlack},
                          {29, 35, kBlack},
                          {33, 31, kBlack},
                          {35, 31, kBlack},
                          {35, 32, kBlack},
                          {33, 32, kWhite},
                      });
}

// Three digits of three columns with one between make 11. The slot's 16 columns leave 5 over, 3 on
// the left and 2 on the right, hence 304 + 3 = 307 for the first digit.
TEST(CharacterSheet, NumbersTheLastSlotAndKeepsAMarginAroundIt) {
  auto ws = NewWorkspace();
  const Picture sheet = DrawCharacterSheet(*ws);
  // Slot 255 at (304, 416); "255" at columns 307..317 of rows 409..413.
  ExpectPixels(sheet, {
                          {304, 416, kBlack},
                          {319, 431, kBlack},
                          {320, 431, kWhite},
                          {319, 432, kWhite},
                          {307, 409, kBlack},
                          {309, 410, kBlack},
                          {307, 410, kWhite},  // '2': 111, 001
                          {311, 410, kBlack},
                          {313, 410, kWhite},
                          {313, 412, kBlack},  // '5': 100, 001
                          {315, 409, kBlack},
                          {317, 413, kBlack},
                          {318, 409, kWhite},
                          {306, 409, kWhite},
                          {323, 435, kWhite},
                      });
}

TEST(CharacterSheet, UsesOnlyTheBackgroundInkAndLevelColours) {
  auto ws = NewWorkspace();
  for (int i = 0; i < kCodebookBytes; ++i) ws->Codebook[i] = i % 4;
  const Picture sheet = DrawCharacterSheet(*ws);
  int counts[4] = {};
  for (const std::uint32_t pixel : sheet.pixels) {
    EXPECT_EQ(pixel >> 24, 0xFFu);
    const Colour colour = pixel & 0xFFFFFF;
    // Adds the comparison's 0 or 1 to the count of its level; white pixels match no level and add
    // nothing.
    for (int level = 0; level < 4; ++level) counts[level] += colour == kLevelPalette[level];
    ASSERT_TRUE(colour == kWhite || colour == kBlack || colour == kDim || colour == kMid || colour == kBright);
  }
  // Every slot row holds each level once: each grey covers 4 x 16 of a slot's 16 x 16
  // pixels, 64 x 256 in all; black also draws the digits.
  EXPECT_EQ(counts[1], 16384);
  EXPECT_EQ(counts[2], 16384);
  EXPECT_EQ(counts[3], 16384);
  EXPECT_GT(counts[0], 16384);
}

// Here a level is two pixels wide and one high, so a slot fills 8 x 8 pixels and 40 x 25 cells
// make 320 x 200.
TEST(ScreenPicture, DrawsEachCellFromItsSlotAtViewSize) {
  auto ws = NewWorkspace();
  SetSlotRow(*ws, 5, 0, 0, 1, 2, 3);
  SetSlotRow(*ws, 5, 7, 3, 3, 3, 3);
  // Screens start 1024 entries apart, though a screen shows 1000 cells. Cell 999 is 24 x 40 + 39,
  // so its corner is at x 39 x 8 = 312, y 24 x 8 = 192.
  ws->ScreenBank[1024 * 2 + 999] = 5;  // screen 2, cell (39, 24)
  ws->ScreenBank[1024 * 3 + 0] = 5;    // another screen: not drawn
  const Picture picture = DrawScreenPicture(*ws, 2);
  ASSERT_EQ(picture.width, 320);
  ASSERT_EQ(picture.height, 200);
  ExpectPixels(picture, {
                            {312, 192, kBlack},
                            {313, 192, kBlack},
                            {314, 192, kDim},
                            {315, 192, kDim},
                            {316, 192, kMid},
                            {317, 192, kMid},
                            {318, 192, kBright},
                            {319, 192, kBright},
                            {312, 193, kBlack},
                            {312, 199, kBright},
                            {319, 199, kBright},
                            {0, 0, kBlack},
                            {7, 7, kBlack},
                            {311, 199, kBlack},
                        });
}

}  // namespace
