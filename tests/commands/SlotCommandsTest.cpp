// The slot commands, character edits and painting as the conversion runs them, on a codebook
// and a screen opened from files (no picture needed): what the views show after each, and
// the status line of a cell.
#include <gtest/gtest.h>

#include "Conversion.h"
#include "FailureOf.h"
#include "FileFixtures.h"
#include "Recorder.h"
#include "ScratchFolder.h"

namespace {

// Slots 0..3 hold rows 0x00 (all level 0), 0x55 (all 1), 0xAA (all 2) and 0xFF (all 3);
// the screen names 0, 1, 2, 3 in its first four cells and slot 3 in every other.
class SlotCommandsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Bytes codebook(2048, 0);
    for (int s = 0; s < 4; ++s) std::fill_n(codebook.begin() + 8 * s, 8, static_cast<std::uint8_t>(0x55 * s));
    Bytes screen(1000, 3);
    for (int i = 0; i < 4; ++i) screen[i] = static_cast<std::uint8_t>(i);
    WriteBytes(dir / "cb.raw", codebook);
    WriteBytes(dir / "screen.raw", screen);
    c.OpenCodebook(dir / "cb.raw");
    c.LoadScreen(dir / "screen.raw");
  }
  Colour Result(int x, int y) const { return c.ViewOf(View::Result).ReadPixel(x, y) & 0xFFFFFF; }
  Colour Codebook(int x, int y) const { return c.ViewOf(View::Codebook).ReadPixel(x, y) & 0xFFFFFF; }

  ScratchFolder dir;
  Recorder front;
  Conversion c{front, Guards::Refuse};
};

TEST_F(SlotCommandsTest, TheCellReportNamesTheCellItsSlotAndItsUses) {
  EXPECT_EQ(c.CellReport(8, 0), "cell 1,0: slot 1, used 1 time");
  EXPECT_EQ(c.CellReport(319, 199), "cell 39,24: slot 3, used 997 times");
  EXPECT_EQ(c.CellReport(320, 0), "");
}

TEST_F(SlotCommandsTest, ARightClickPicksTheCellsSlotAndFindBoxesItsCells) {
  c.PickCellSlot(17, 3);  // cell 2,0
  EXPECT_EQ(c.Work().CodebookCursor, 2);
  EXPECT_EQ(c.FindSlotCells(), 1);
  EXPECT_EQ(Result(16, 0), 0xFFFFFFu);  // the box around cell 2,0
  EXPECT_EQ(Result(19, 3), 0x6C6C6Cu);  // inside it, level 2
  EXPECT_EQ(Result(24, 0), 0x959595u);  // cell 3,0 unboxed
}

TEST_F(SlotCommandsTest, ASwapShowsTheSameResultAndMovesTheCharacterInTheCodebookView) {
  c.SwapSlots(1, 3);
  EXPECT_EQ(Result(8, 0), 0x444444u);    // cell 1,0 still level 1
  EXPECT_EQ(Result(24, 0), 0x959595u);   // cell 3,0 still level 3
  EXPECT_EQ(Codebook(9, 1), 0x959595u);  // slot 1 now all level 3
  EXPECT_EQ(Codebook(25, 1), 0x444444u);
  EXPECT_EQ(c.CellReport(8, 0), "cell 1,0: slot 3, used 1 time");
}

TEST_F(SlotCommandsTest, EditingACharacterRedrawsEveryCellNamingIt) {
  Cell cell{};
  cell[0] = 3;  // the top-left fat pixel of slot 1 white, the rest black
  c.SetCharacter(1, cell);
  EXPECT_EQ(c.Character(1), cell);
  EXPECT_EQ(Result(8, 0), 0x959595u);
  EXPECT_EQ(Result(9, 0), 0x959595u);
  EXPECT_EQ(Result(10, 0), 0x000000u);
  EXPECT_EQ(Codebook(8, 0), 0x959595u);
  EXPECT_EQ(FailureOf([&] { c.SetCharacter(256, cell); }), "slot 256 is out of range 0..255");
}

TEST_F(SlotCommandsTest, CompactPutsTheCursorOnTheFirstSlotLeftEmpty) {
  c.MergeSlots(3, 2);  // cell 2,0 now names slot 3; slot 2 is emptied
  EXPECT_EQ(Result(16, 0), 0x959595u);
  EXPECT_EQ(c.CompactSlots(), 3);  // slots 0, 1 and 3 stay, as 0, 1 and 2
  EXPECT_EQ(c.Work().CodebookCursor, 3);
  EXPECT_EQ(c.CellReport(24, 0), "cell 3,0: slot 2, used 998 times");
  EXPECT_EQ(FailureOf([&] { c.MergeSlots(4, 4); }), "slot 4 cannot be merged into itself");
}

}  // namespace
