#include <gtest/gtest.h>

#include <cstring>

#include "Codebook.h"
#include "Fixtures.h"
#include "ScreenMapping.h"
#include "ScriptedHost.h"

namespace {

// A cell whose 32 levels are a given value everywhere.
struct Filled {
  std::uint8_t levels[32];
  explicit Filled(std::uint8_t v) { std::memset(levels, v, sizeof levels); }
};

// Fills the LevelMap so that every one of the 1000 cells differs from every other and
// from black: cell i holds the base-4 digits of i + 1 in its first five positions.
void FillDistinctCells(Workspace& ws) {
  for (int row = 0; row < kRows; ++row)
    for (int column = 0; column < kColumns; ++column) {
      int n = kColumns * row + column + 1;
      std::uint8_t levels[32] = {};
      for (int k = 0; k < 5; ++k, n /= 4) levels[k] = static_cast<std::uint8_t>(n % 4);
      levels[31] = 3;
      SetCell(ws, column, row, levels);
    }
}

bool SlotHoldsCell(const Workspace& ws, int slot, int column, int row) {
  for (int r = 0; r < 8; ++r)
    for (int k = 0; k < 4; ++k)
      if (ws.Codebook[SlotRowOffset(slot, r) + k] != ws.LevelMap[8 * row + r][4 * column + k]) return false;
  return true;
}

class CodebookTest : public ::testing::Test {
 protected:
  std::unique_ptr<Workspace> ws = NewWorkspace();
  ScriptedHost host;
};

TEST_F(CodebookTest, ExtractCellTakesFourFatPixelsOfEightRows) {
  for (int y = 0; y < 200; ++y)
    for (int j = 0; j < 160; ++j) ws->LevelMap[y][j] = static_cast<std::uint8_t>((y * 7 + j) & 0xFF);
  ExtractCell(*ws, 39, 24);  // rows 192..199, fat columns 156..159
  EXPECT_EQ(ws->CellBuffer[0], (192 * 7 + 156) & 0xFF);
  EXPECT_EQ(ws->CellBuffer[3], (192 * 7 + 159) & 0xFF);
  EXPECT_EQ(ws->CellBuffer[4], (193 * 7 + 156) & 0xFF);
  EXPECT_EQ(ws->CellBuffer[31], (199 * 7 + 159) & 0xFF);
}

TEST_F(CodebookTest, StoreAndLoadUseTheSlotLayout) {
  for (int i = 0; i < 32; ++i) ws->CellBuffer[i] = static_cast<std::uint8_t>(i + 1);
  StoreCell(*ws, 33);
  EXPECT_EQ(ws->Codebook[1028], 1);  // row 0 of slot 33
  EXPECT_EQ(ws->Codebook[1031], 4);
  EXPECT_EQ(ws->Codebook[1028 + 128], 5);  // row 1
  EXPECT_EQ(ws->Codebook[1028 + 7 * 128 + 3], 32);
  EXPECT_EQ(ws->Codebook[1032], 0);  // slot 34 untouched
  LoadSlot(*ws, 33);
  for (int i = 0; i < 32; ++i) EXPECT_EQ(ws->SlotBuffer[i], i + 1);
}

TEST(SumOfAbsoluteDifferences, CountsBothDirections) {
  std::uint8_t a[32] = {3, 0, 1, 2}, b[32] = {0, 3, 1, 0};
  EXPECT_EQ(SumOfAbsoluteDifferences(a, b), 3u + 3u + 0u + 2u);
  Filled zero(0), three(3);
  EXPECT_EQ(SumOfAbsoluteDifferences(zero.levels, three.levels), 96u);
  EXPECT_EQ(SumOfAbsoluteDifferences(three.levels, zero.levels), 96u);
  std::uint8_t c[32] = {}, d[32] = {};
  c[31] = 2;
  d[16] = 1;  // the second half counts too
  EXPECT_EQ(SumOfAbsoluteDifferences(c, d), 3u);
}

TEST(ParseDiffThreshold, TakesSigned32BitIntegersAndZeroForTheRest) {
  struct Case {
    const char* text;
    std::int32_t value;
  };
  const Case cases[] = {
      {"8", 8},
      {"0", 0},
      {"-1", -1},
      {"+5", 5},
      {" 12 ", 12},
      {"2147483647", 2147483647},
      {"-2147483648", INT32_MIN},
      {"2147483648", 0},
      {"", 0},
      {"abc", 0},
      {"12x", 0},
      {"1.5", 0},
      {"-", 0},
      {"+-3", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(ParseDiffThreshold(c.text), c.value) << '"' << c.text << '"';
}

TEST_F(CodebookTest, NoveltyAgainstThresholds) {
  // A cell at SAD 7 from black, every slot empty.
  std::memset(ws->CellBuffer, 0, 32);
  for (int i = 0; i < 7; ++i) ws->CellBuffer[i] = 1;
  EXPECT_FALSE(CellIsNovel(*ws, 8));
  EXPECT_TRUE(CellIsNovel(*ws, 7));
  EXPECT_TRUE(CellIsNovel(*ws, 0));    // 0 makes every cell novel
  EXPECT_FALSE(CellIsNovel(*ws, -1));  // compared unsigned: no cell is novel
  // Once no slot is near, it is novel.
  Filled three(3);
  for (int s = 0; s < 256; ++s) SetSlot(*ws, s, three.levels);
  EXPECT_TRUE(CellIsNovel(*ws, 8));
}

TEST_F(CodebookTest, UniquenessIsExactMatchAgainstAllSlots) {
  std::memset(ws->CellBuffer, 0, 32);
  EXPECT_FALSE(CellIsUnique(*ws));  // black matches an empty slot
  Filled two(2);
  std::memcpy(ws->CellBuffer, two.levels, 32);
  EXPECT_TRUE(CellIsUnique(*ws));
  SetSlot(*ws, 200, two.levels);
  EXPECT_FALSE(CellIsUnique(*ws));
}

TEST_F(CodebookTest, NewOnIdenticalCellsStoresSlotZeroOnly) {
  ws->PictureLoaded = true;
  for (auto& row : ws->LevelMap) std::memset(row, 2, sizeof row);
  BuildCodebook(*ws, host, true);
  EXPECT_EQ(ws->CodebookCursor, 1);
  Filled two(2);
  LoadSlot(*ws, 0);
  EXPECT_EQ(std::memcmp(ws->SlotBuffer, two.levels, 32), 0);
  LoadSlot(*ws, 1);
  EXPECT_EQ(SumOfAbsoluteDifferences(ws->SlotBuffer, Filled(0).levels), 0u);
  // Progress: 8 x each cell row, then 0.
  ASSERT_EQ(host.progress.size(), 26u);
  EXPECT_EQ(host.progress[1], 8);
  EXPECT_EQ(host.progress[24], 192);
  EXPECT_EQ(host.progress[25], 0);
  // The view shows the codebook and the box moved to slot 1.
  EXPECT_EQ(ws->CodebookView.ReadPixel(1, 1), 0x6C6C6Cu);
  EXPECT_EQ(ws->CodebookView.ReadPixel(8, 0), 0xFFFFFFu);
  EXPECT_EQ(ws->CodebookView.ReadPixel(0, 0), 0x6C6C6Cu);
}

TEST_F(CodebookTest, NewWithThresholdZeroFillsAllSlotsInReadingOrder) {
  ws->PictureLoaded = true;
  FillDistinctCells(*ws);
  host.threshold = "0";
  BuildCodebook(*ws, host, true);
  EXPECT_EQ(ws->CodebookCursor, 256);
  EXPECT_TRUE(SlotHoldsCell(*ws, 0, 0, 0));
  EXPECT_TRUE(SlotHoldsCell(*ws, 1, 0, 0));  // cell (0, 0) is stored twice
  EXPECT_TRUE(SlotHoldsCell(*ws, 2, 1, 0));
  EXPECT_TRUE(SlotHoldsCell(*ws, 41, 0, 1));
  EXPECT_TRUE(SlotHoldsCell(*ws, 255, 14, 6));  // the 255th cell of the scan
  // The scan stopped in row 6: its progress was the last before 0.
  EXPECT_EQ(host.progress[host.progress.size() - 2], 48);
  EXPECT_EQ(host.progress.back(), 0);
}

// The scans leave the buffers as comparing cell by cell, slot by slot would: the last cell
// taken in CellBuffer, the last slot compared in SlotBuffer.
TEST_F(CodebookTest, ScansLeaveTheLastCellAndSlotInTheBuffers) {
  ws->PictureLoaded = true;
  FillDistinctCells(*ws);
  host.threshold = "0";
  BuildCodebook(*ws, host, true);
  // Full at cell (14, 6), number 255: digits 3, 3, 3, 3; no slot was below, so the last one
  // compared was slot 255, still empty then.
  const std::uint8_t cell255[32] = {3, 3, 3, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 3};
  EXPECT_EQ(std::memcmp(ws->CellBuffer, cell255, 32), 0);
  EXPECT_EQ(std::memcmp(ws->SlotBuffer, Filled(0).levels, 32), 0);
  // Process: the last cell is (39, 24), number 1000: digits 0, 2, 2, 3, 3; the last slot is 255.
  ProcessScreen(*ws, host);
  const std::uint8_t cell1000[32] = {0, 2, 2, 3, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                     0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 3};
  EXPECT_EQ(std::memcmp(ws->CellBuffer, cell1000, 32), 0);
  EXPECT_EQ(std::memcmp(ws->SlotBuffer, cell255, 32), 0);
}

TEST_F(CodebookTest, NewWithNegativeThresholdStoresOnlyTheFirstCell) {
  ws->PictureLoaded = true;
  FillDistinctCells(*ws);
  host.threshold = "-1";
  BuildCodebook(*ws, host, true);
  EXPECT_EQ(ws->CodebookCursor, 1);
  EXPECT_TRUE(SlotHoldsCell(*ws, 0, 0, 0));
}

TEST_F(CodebookTest, CellsNearBlackAreNotAddedWhileASlotIsEmpty) {
  ws->PictureLoaded = true;
  Filled three(3);
  std::uint8_t nearBlack[32] = {1, 1, 1, 1, 1, 1, 1};  // SAD 7 to an empty slot
  for (int row = 0; row < kRows; ++row)
    for (int column = 0; column < kColumns; ++column) SetCell(*ws, column, row, three.levels);
  SetCell(*ws, 5, 5, nearBlack);
  BuildCodebook(*ws, host, true);
  EXPECT_EQ(ws->CodebookCursor, 1);
  host.threshold = "7";
  BuildCodebook(*ws, host, false);  // Append: SAD 7 is not below 7
  EXPECT_EQ(ws->CodebookCursor, 2);
  EXPECT_TRUE(SlotHoldsCell(*ws, 1, 5, 5));
}

TEST_F(CodebookTest, AppendWritesFromTheCursorAndStopsWhenFull) {
  ws->PictureLoaded = true;
  FillDistinctCells(*ws);
  host.threshold = "0";
  BuildCodebook(*ws, host, true);
  ASSERT_EQ(ws->CodebookCursor, 256);

  // Full: Append changes nothing at all.
  std::uint8_t before[kCodebookBytes];
  std::memcpy(before, ws->Codebook, sizeof before);
  const Surface viewBefore = ws->CodebookView;
  host.progress.clear();
  BuildCodebook(*ws, host, false);
  EXPECT_EQ(std::memcmp(before, ws->Codebook, sizeof before), 0);
  EXPECT_EQ(ws->CodebookCursor, 256);
  EXPECT_EQ(std::memcmp(viewBefore.Bits(), ws->CodebookView.Bits(), 256 * 64 * 4), 0);
  EXPECT_TRUE(host.progress.empty());

  // Moved back to slot 250: the scan overwrites 250..255 with cells (0,0)..(5,0).
  SelectSlotAt(*ws, 8 * 26, 8 * 7);
  ASSERT_EQ(ws->CodebookCursor, 250);
  BuildCodebook(*ws, host, false);
  EXPECT_EQ(ws->CodebookCursor, 256);
  EXPECT_TRUE(SlotHoldsCell(*ws, 249, 8, 6));
  EXPECT_TRUE(SlotHoldsCell(*ws, 250, 0, 0));
  EXPECT_TRUE(SlotHoldsCell(*ws, 255, 5, 0));
}

TEST_F(CodebookTest, BuildNeedsAPicture) {
  FillDistinctCells(*ws);
  BuildCodebook(*ws, host, true);
  BuildCodebook(*ws, host, false);
  EXPECT_EQ(ws->CodebookCursor, 0);
  EXPECT_FALSE(ws->CodebookView.Written());
  EXPECT_TRUE(host.progress.empty());
}

TEST_F(CodebookTest, AddCellAtStoresOnlyCellsNoSlotHolds) {
  ws->PictureLoaded = true;
  std::uint8_t pattern[32] = {3, 2, 1, 0};
  SetCell(*ws, 2, 1, pattern);  // view pixels x 16..23, y 8..15
  AddCellAt(*ws, 0, 0);         // black: an empty slot already holds it
  EXPECT_EQ(ws->CodebookCursor, 0);
  AddCellAt(*ws, 23, 15);
  EXPECT_EQ(ws->CodebookCursor, 1);
  EXPECT_TRUE(SlotHoldsCell(*ws, 0, 2, 1));
  EXPECT_EQ(ws->CodebookView.ReadPixel(8, 0), 0xFFFFFFu);  // box on slot 1
  EXPECT_EQ(ws->CodebookView.ReadPixel(0, 0), 0x959595u);  // slot 0 drawn, box gone
  AddCellAt(*ws, 16, 8);                                   // already present
  EXPECT_EQ(ws->CodebookCursor, 1);
  AddCellAt(*ws, 320, 0);  // outside the view
  AddCellAt(*ws, -1, 5);
  EXPECT_EQ(ws->CodebookCursor, 1);
}

TEST_F(CodebookTest, AddCellAtNeedsAPictureAndRoom) {
  std::uint8_t pattern[32] = {3};
  SetCell(*ws, 0, 0, pattern);
  AddCellAt(*ws, 0, 0);
  EXPECT_EQ(ws->CodebookCursor, 0);
  ws->PictureLoaded = true;
  ws->CodebookCursor = 256;
  AddCellAt(*ws, 0, 0);
  EXPECT_EQ(ws->CodebookCursor, 256);
  EXPECT_EQ(ws->Codebook[0], 0);
}

TEST_F(CodebookTest, SelectSlotAtMovesTheCursorWithoutAPicture) {
  struct Case {
    int x, y, slot;
  };
  for (const Case& c : {Case{255, 63, 255}, Case{9, 17, 65}, Case{0, 0, 0}, Case{7, 8, 32}}) {
    SelectSlotAt(*ws, c.x, c.y);
    EXPECT_EQ(ws->CodebookCursor, c.slot) << c.x << "," << c.y;
  }
  EXPECT_EQ(ws->CodebookView.ReadPixel(0, 8), 0xFFFFFFu);
  EXPECT_EQ(ws->CodebookView.ReadPixel(248, 56), 0x000000u);  // earlier box painted over
  for (auto [x, y] : {std::pair{256, 0}, {0, 64}, {-1, 0}}) SelectSlotAt(*ws, x, y);
  EXPECT_EQ(ws->CodebookCursor, 32);
}

TEST_F(CodebookTest, HighlightBoxesTheSlot) {
  ClearCodebook(*ws);
  HighlightSlot(*ws, 33);
  for (int i = 0; i < 8; ++i) {
    EXPECT_EQ(ws->CodebookView.ReadPixel(8 + i, 8), 0xFFFFFFu);
    EXPECT_EQ(ws->CodebookView.ReadPixel(8 + i, 15), 0xFFFFFFu);
    EXPECT_EQ(ws->CodebookView.ReadPixel(8, 8 + i), 0xFFFFFFu);
    EXPECT_EQ(ws->CodebookView.ReadPixel(15, 8 + i), 0xFFFFFFu);
  }
  EXPECT_EQ(ws->CodebookView.ReadPixel(9, 9), 0x000000u);
  EXPECT_EQ(ws->CodebookView.ReadPixel(16, 8), 0x000000u);
  HighlightSlot(*ws, 256);  // below the view: nothing shows
  EXPECT_EQ(ws->CodebookView.ReadPixel(0, 63), 0x000000u);
}

TEST_F(CodebookTest, DrawCodebookShowsEachSlotAsAnEightByEightBlock) {
  std::uint8_t levels[32] = {1, 2, 3, 0};
  levels[31] = 3;
  SetSlot(*ws, 33, levels);
  DrawCodebook(*ws);
  EXPECT_EQ(ws->CodebookView.ReadPixel(8, 8), 0x444444u);
  EXPECT_EQ(ws->CodebookView.ReadPixel(9, 8), 0x444444u);
  EXPECT_EQ(ws->CodebookView.ReadPixel(10, 8), 0x6C6C6Cu);
  EXPECT_EQ(ws->CodebookView.ReadPixel(12, 8), 0x959595u);
  EXPECT_EQ(ws->CodebookView.ReadPixel(14, 8), 0x000000u);
  EXPECT_EQ(ws->CodebookView.ReadPixel(15, 15), 0x959595u);
}

TEST_F(CodebookTest, ClearEmptiesTheCodebookAndBoxesSlotZero) {
  Filled three(3);
  SetSlot(*ws, 100, three.levels);
  ws->CodebookCursor = 101;
  Clear(*ws);
  EXPECT_EQ(ws->CodebookCursor, 0);
  for (int i = 0; i < kCodebookBytes; ++i) ASSERT_EQ(ws->Codebook[i], 0);
  EXPECT_EQ(ws->CodebookView.ReadPixel(0, 0), 0xFFFFFFu);
  EXPECT_EQ(ws->CodebookView.ReadPixel(7, 7), 0xFFFFFFu);
  EXPECT_EQ(ws->CodebookView.ReadPixel(1, 1), 0x000000u);
  EXPECT_EQ(ws->CodebookView.ReadPixel(8 * 4, 8 * 3), 0x000000u);
}

}  // namespace
