/*
 * Checks how a picture's levels become a stored screen of slot numbers and how that screen is
 * painted. Processing finds the nearest codebook slot for each cell of 4 x 8 fat pixels, stores
 * its number in the screen the host chose, and paints the slots; rendering paints the stored
 * numbers without matching again. Both need a loaded picture and leave a snapshot equal to the
 * view, while hovering, which works only after processing, draws its box on the view alone.
 * Screens lie 1024 bytes apart and use the first 1000.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "Codebook.h"
#include "Fixtures.h"
#include "ScreenMapping.h"
#include "ScriptedHost.h"

namespace {

class ScreenMappingTest : public ::testing::Test {
 protected:
  // gtest builds a new fixture for each test, so slots, screens and progress set in one test do
  // not reach the next.
  std::unique_ptr<Workspace> ws = NewWorkspace();
  ScriptedHost host;

  int CountColour(const Surface& s, Colour c) {
    int n = 0;
    for (int y = 0; y < s.Height(); ++y)
      for (int x = 0; x < s.Width(); ++x) n += s.ReadPixel(x, y) == c;
    return n;
  }
};

TEST_F(ScreenMappingTest, EmptyCodebookMapsEverythingToSlotZero) {
  ws->PictureLoaded = true;
  for (auto& row : ws->LevelMap) std::memset(row, 3, sizeof row);
  // A value other than 0 shows that the zeros checked below were written, not left over.
  std::memset(ws->ScreenBank, 0x77, 1000);
  ProcessScreen(*ws, host);
  // Each cell is 32 * 3 = 96 away from each of the empty slots, and the lowest one wins.
  for (int i = 0; i < 1000; ++i) ASSERT_EQ(ws->ScreenBank[i], 0) << i;
  EXPECT_EQ(CountColour(ws->ResultView, 0x000000), 320 * 200);
  EXPECT_TRUE(ws->Processed);
}

TEST_F(ScreenMappingTest, TiesGoToTheLowestSlot) {
  std::uint8_t cell[32] = {}, near7[32] = {}, near3[32] = {}, far[32];
  std::memset(cell, 2, sizeof cell);
  std::memset(near7, 2, sizeof near7);
  std::memset(near3, 2, sizeof near3);
  std::memset(far, 0, sizeof far);  // empty slots are 64 away
  // Slot 7 differs from the cell by 1 in its first five fat pixels, slot 3 by 1 in its last five.
  // Both are 5 away, so the tie is decided by slot number and not by where the differences lie or
  // which slot was set first.
  for (int i = 0; i < 5; ++i) near7[i] = 3;
  for (int i = 27; i < 32; ++i) near3[i] = 1;
  SetSlot(*ws, 7, near7);
  SetSlot(*ws, 3, near3);
  std::memcpy(ws->CellBuffer, cell, 32);
  EXPECT_EQ(FindNearestSlot(*ws), 3);
  // A uniform level-3 cell with every slot empty: all 96 away, slot 0 wins.
  auto empty = NewWorkspace();
  // A separate workspace is needed because slots 3 and 7 are already filled in the other one.
  std::memset(empty->CellBuffer, 3, 32);
  EXPECT_EQ(FindNearestSlot(*empty), 0);
  // A strictly nearer higher slot wins.
  std::uint8_t exact[32];
  std::memcpy(exact, cell, 32);
  SetSlot(*ws, 200, exact);
  EXPECT_EQ(FindNearestSlot(*ws), 200);
}

TEST_F(ScreenMappingTest, ProcessRecordsTheNearestSlotOfEveryCellInTheChosenScreen) {
  ws->PictureLoaded = true;
  std::uint8_t a[32], b[32];
  std::memset(a, 1, sizeof a);
  std::memset(b, 3, sizeof b);
  SetSlot(*ws, 1, a);
  SetSlot(*ws, 2, b);
  for (auto& row : ws->LevelMap) std::memset(row, 1, sizeof row);
  SetCell(*ws, 39, 24, b);
  SetCell(*ws, 0, 1, b);
  // The marker makes a write outside the chosen screen's 1000 cells visible.
  std::memset(ws->ScreenBank, 0xAB, sizeof ws->ScreenBank);
  host.screen = 5;
  ProcessScreen(*ws, host);
  const std::uint8_t* screen = ws->ScreenBank + 5 * 1024;
  // Cell (column, row) is byte 40 * row + column: (0, 1) is 40 and (39, 24) is 999. Byte 998 shows
  // that the neighbour kept its own match.
  EXPECT_EQ(screen[0], 1);
  EXPECT_EQ(screen[40], 2);
  EXPECT_EQ(screen[999], 2);
  EXPECT_EQ(screen[998], 1);
  for (int i = 1000; i < 1024; ++i) ASSERT_EQ(screen[i], 0xAB) << i;  // never written
  for (int i = 0; i < kScreenBankBytes; ++i) {
    if (i < 5 * 1024 || i >= 6 * 1024) {
      ASSERT_EQ(ws->ScreenBank[i], 0xAB) << i;
    }
  }
  // Painted: cell (39, 24) is level 3, cell (0, 0) level 1.
  EXPECT_EQ(ws->ResultView.ReadPixel(319, 199), 0x959595u);
  EXPECT_EQ(ws->ResultView.ReadPixel(312, 192), 0x959595u);
  EXPECT_EQ(ws->ResultView.ReadPixel(0, 0), 0x444444u);
  EXPECT_EQ(std::memcmp(ws->ResultView.Bits(), ws->ResultSnapshot.Bits(), 320 * 200 * 4), 0);
  ASSERT_EQ(host.progress.size(), 26u);
  // Progress is counted in view lines, 8 per row of cells, so the last of 25 rows reports 24 * 8 =
  // 192 before the closing 0.
  EXPECT_EQ(host.progress[24], 192);
  EXPECT_EQ(host.progress[25], 0);
}

TEST_F(ScreenMappingTest, ScreenNumberOutOfRangeStaysInTheBank) {
  ws->PictureLoaded = true;
  std::uint8_t a[32];
  std::memset(a, 0, sizeof a);
  // One raised fat pixel puts slot 9 at distance 0 and the empty slots at 1, so a 9 in the bank
  // marks a screen that was processed.
  a[0] = 1;
  SetSlot(*ws, 9, a);
  SetCell(*ws, 0, 0, a);
  for (int n : {64, 1000, -1}) {
    host.screen = n;
    ProcessScreen(*ws, host);
  }
  // Between them the three numbers must reach the last and the first screen; which number goes to
  // which is not pinned down here.
  EXPECT_EQ(ws->ScreenBank[63 * 1024], 9);
  EXPECT_EQ(ws->ScreenBank[0], 9);
}

TEST_F(ScreenMappingTest, DrawSlotAtCellPaintsFatPixels) {
  std::uint8_t levels[32] = {1, 2, 3, 0};
  levels[28] = 2;
  SetSlot(*ws, 40, levels);
  DrawSlotAtCell(*ws, 39, 24, 40);
  EXPECT_EQ(ws->ResultView.ReadPixel(312, 192), 0x444444u);
  EXPECT_EQ(ws->ResultView.ReadPixel(313, 192), 0x444444u);
  EXPECT_EQ(ws->ResultView.ReadPixel(314, 192), 0x6C6C6Cu);
  EXPECT_EQ(ws->ResultView.ReadPixel(317, 192), 0x959595u);
  EXPECT_EQ(ws->ResultView.ReadPixel(318, 192), 0x000000u);
  EXPECT_EQ(ws->ResultView.ReadPixel(313, 199), 0x6C6C6Cu);
  // The pixel left of the cell was never painted and still reads white.
  EXPECT_EQ(ws->ResultView.ReadPixel(311, 192), 0xFFFFFFu);
}

TEST_F(ScreenMappingTest, RenderScreenPaintsTheStoredScreenWithTheCurrentCodebook) {
  std::uint8_t a[32];
  std::memset(a, 2, sizeof a);
  SetSlot(*ws, 0, a);
  RenderScreen(*ws, host);  // no picture: nothing
  EXPECT_FALSE(ws->ResultView.Written());
  EXPECT_TRUE(host.progress.empty());

  ws->PictureLoaded = true;
  host.screen = 7;  // never processed: slot 0 everywhere
  RenderScreen(*ws, host);
  EXPECT_EQ(CountColour(ws->ResultView, 0x6C6C6C), 320 * 200);
  // Rendering does not count as processing, which is why the hover that follows must draw nothing.
  EXPECT_FALSE(ws->Processed);
  HoverCell(*ws, 10, 10);  // inactive before a Process
  EXPECT_EQ(CountColour(ws->ResultView, 0xFFFFFF), 0);

  std::uint8_t b[32];
  std::memset(b, 3, sizeof b);
  SetSlot(*ws, 4, b);
  // The stored byte is changed by hand and the levels are not touched, so the new colour can come
  // only from reading the bank.
  ws->ScreenBank[7 * 1024 + 41] = 4;  // cell (1, 1)
  RenderScreen(*ws, host);
  EXPECT_EQ(ws->ResultView.ReadPixel(8, 8), 0x959595u);
  EXPECT_EQ(ws->ResultView.ReadPixel(7, 7), 0x6C6C6Cu);
  EXPECT_EQ(std::memcmp(ws->ResultView.Bits(), ws->ResultSnapshot.Bits(), 320 * 200 * 4), 0);
}

TEST_F(ScreenMappingTest, HoverLeavesExactlyOneBox) {
  ws->PictureLoaded = true;
  ProcessScreen(*ws, host);  // all black
  HoverCell(*ws, 3, 3);
  HoverCell(*ws, 100, 57);  // cell (12, 7): x 96..103, y 56..63
  // White is not a palette colour, so counting it counts the box: the outline of an 8 x 8 cell is
  // 4 * 7 = 28 pixels. More would mean that the first box was left behind.
  EXPECT_EQ(CountColour(ws->ResultView, 0xFFFFFF), 28);
  EXPECT_EQ(ws->ResultView.ReadPixel(96, 56), 0xFFFFFFu);
  EXPECT_EQ(ws->ResultView.ReadPixel(103, 63), 0xFFFFFFu);
  EXPECT_EQ(ws->ResultView.ReadPixel(0, 0), 0x000000u);
  // The snapshot must stay free of the box, as it holds the picture without the hover.
  EXPECT_EQ(CountColour(ws->ResultSnapshot, 0xFFFFFF), 0);
  HoverCell(*ws, 320, 10);  // outside: nothing changes
  EXPECT_EQ(ws->ResultView.ReadPixel(96, 56), 0xFFFFFFu);
}

// The last cell of the last screen: 63 * 1024 + 40 * 24 + 39 = 65511; the 24 bytes after it stay 0.
TEST_F(ScreenMappingTest, LastCellOfTheLastScreenIsByte65511) {
  ws->PictureLoaded = true;
  std::uint8_t mark[32] = {};
  mark[31] = 2;
  SetSlot(*ws, 7, mark);
  SetCell(*ws, 39, 24, mark);
  host.screen = 63;
  ProcessScreen(*ws, host);
  EXPECT_EQ(ws->ScreenBank[65511], 7);
  EXPECT_EQ(ws->ScreenBank[65510], 0);
  for (int i = 65512; i < kScreenBankBytes; ++i) ASSERT_EQ(ws->ScreenBank[i], 0) << i;
  EXPECT_EQ(ws->ResultView.ReadPixel(319, 199), 0x6C6C6Cu);  // level 2 at the cell's last fat pixel
}

TEST_F(ScreenMappingTest, ProcessNeedsAPicture) {
  // With no picture loaded, processing must return before it paints or sets the flag.
  ProcessScreen(*ws, host);
  EXPECT_FALSE(ws->Processed);
  EXPECT_FALSE(ws->ResultView.Written());
}

}  // namespace
