/*
 * Checks how a character of 4 by 8 levels moves between its layouts: one level per byte in reading
 * order, one packed byte per row, and rows spread through the codebook or the level map. Offsets
 * and bytes worked out by hand stand beside the round trips, so a mistake shared by both
 * directions still shows. The checks for zero rely on a new workspace starting with an empty
 * codebook and level map.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "Cell.h"
#include "Fixtures.h"

namespace {

TEST(PackRow, LeftmostLevelInTheTopBits) {
  // Each level takes two bits: 1, 2, 3, 0 gives 0x40 + 0x20 + 0x0C + 0 = 0x6C.
  const struct {
    Level levels[4];
    std::uint8_t byte;
  } cases[] = {
      {{0, 0, 0, 0}, 0x00}, {{3, 0, 0, 0}, 0xC0}, {{0, 0, 0, 3}, 0x03}, {{1, 2, 3, 0}, 0x6C},
      {{3, 3, 3, 3}, 0xFF}, {{2, 1, 0, 1}, 0x91}, {{4, 0, 9, 1}, 0x01},  // levels above 3 add nothing
  };
  for (const auto& c : cases) {
    EXPECT_EQ(PackRow(c.levels), c.byte);
    Level back[4];
    UnpackRow(c.byte, back);
    // A level above 3 must come back as 0, not cut to its low two bits, which would turn 9 into 1.
    for (int k = 0; k < 4; ++k) EXPECT_EQ(back[k], c.levels[k] > 3 ? 0 : c.levels[k]) << int(c.byte) << " " << k;
  }
}

TEST(PackedCell, EightRowsTopFirst) {
  Cell cell{};
  cell[0] = 3;   // row 0, left
  cell[31] = 2;  // row 7, right
  const PackedCell packed = Pack(cell);
  const PackedCell expected = {0xC0, 0, 0, 0, 0, 0, 0, 0x02};
  EXPECT_EQ(packed, expected);
  EXPECT_EQ(Unpack(packed.data()), cell);
}

TEST(CodebookSlots, ReadAndWrittenInTheWorkspaceLayout) {
  auto ws = NewWorkspace();
  Cell cell;
  // Every row holds 0, 1, 2, 3, so the value expected below is simply the column within the slot.
  for (int i = 0; i < kCellBytes; ++i) cell[i] = static_cast<Level>(i % 4);
  SetSlotCell(ws->Codebook, 33, cell);
  // Slot 33: second codebook band (1024), second slot across (4); row r 128 further on.
  EXPECT_EQ(ws->Codebook[1024 + 4 + 0], 0);
  EXPECT_EQ(ws->Codebook[1024 + 4 + 3], 3);
  EXPECT_EQ(ws->Codebook[1024 + 4 + 128 + 1], 1);
  EXPECT_EQ(ws->Codebook[1024 + 4 + 7 * 128 + 2], 2);
  EXPECT_EQ(ws->Codebook[1024 + 8], 0);  // slot 34 untouched
  EXPECT_EQ(SlotCell(ws->Codebook, 33), cell);
  EXPECT_TRUE(SlotIsEmpty(ws->Codebook, 32));
  EXPECT_FALSE(SlotIsEmpty(ws->Codebook, 33));
}

TEST(CodebookSlots, FilledCountAndTheSlotAfterTheLast) {
  auto ws = NewWorkspace();
  EXPECT_EQ(FilledSlots(ws->Codebook), 0);
  EXPECT_EQ(SlotAfterLastFilled(ws->Codebook), 0);
  // One level other than 0 makes a slot filled. The count ignores the empty slots 0 to 6, while
  // the slot after the last steps over them and gives 8.
  ws->Codebook[SlotRowOffset(7, 5) + 2] = 1;  // one level of slot 7
  EXPECT_EQ(FilledSlots(ws->Codebook), 1);
  EXPECT_EQ(SlotAfterLastFilled(ws->Codebook), 8);
  ws->Codebook[SlotRowOffset(255, 7) + 3] = 3;  // the very last level
  ws->Codebook[SlotRowOffset(2, 0)] = 2;
  EXPECT_EQ(FilledSlots(ws->Codebook), 3);
  EXPECT_EQ(SlotAfterLastFilled(ws->Codebook), 256);
}

TEST(CodebookSlots, GatheredInSlotOrderAndScatteredBack) {
  auto ws = NewWorkspace();
  // The i / 7 term matters: i * 5 alone would put 0, 1, 2, 3 in every row of every slot, and slots
  // gathered in the wrong order would still match.
  for (int i = 0; i < kCodebookBytes; ++i) ws->Codebook[i] = static_cast<std::uint8_t>((i * 5 + i / 7) % 4);
  static Level cells[kSlots * kCellBytes];
  GatherCodebook(ws->Codebook, cells);
  // Slot 65 is band 2 (2048), second across (4); its row 4 starts 4 * 128 further, level 1 of it.
  EXPECT_EQ(cells[65 * 32 + 4 * 4 + 1], ws->Codebook[2048 + 4 + 4 * 128 + 1]);
  auto other = NewWorkspace();
  ScatterCodebook(cells, other->Codebook);
  EXPECT_EQ(std::memcmp(other->Codebook, ws->Codebook, kCodebookBytes), 0);
}

TEST(LevelMapCells, InReadingOrder) {
  auto ws = NewWorkspace();
  // The map is indexed by line and then fat column, here [19][21], while LevelMapCell takes the
  // cell's column first.
  ws->LevelMap[8 * 2 + 3][4 * 5 + 1] = 3;  // cell (5, 2), row 3, level 1
  const Cell cell = LevelMapCell(*ws, 5, 2);
  EXPECT_EQ(cell[4 * 3 + 1], 3);
  EXPECT_EQ(FilledSlots(ws->Codebook), 0);
  static Level cells[kCellsPerScreen * kCellBytes];
  GatherLevelMap(*ws, cells);
  EXPECT_EQ(cells[(40 * 2 + 5) * 32 + 4 * 3 + 1], 3);
  int nonzero = 0;
  for (const Level level : cells) nonzero += level != 0;
  EXPECT_EQ(nonzero, 1);
}

}  // namespace
