#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <vector>

#include "CodebookFiles.h"
#include "Failure.h"
#include "FileFixtures.h"
#include "Fixtures.h"

namespace {

constexpr std::uint8_t kCorner[32] = {1};  // one level 1 in the top-left corner

TEST(ScreenReading, ReadsTheFileIntoTheScreenAndCountsCellsOnStrayEmptySlots) {
  auto ws = NewWorkspace();
  SetSlot(*ws, 4, kCorner);
  SetSlot(*ws, 255, kCorner);
  ScratchFolder folder;
  Bytes file(1000, 4);
  file[0] = 0;    // empty, the lowest: what black cells map to
  file[1] = 255;  // not empty
  file[2] = 3;    // empty
  file[999] = 7;  // empty
  WriteBytes(folder / "s.raw", file);
  ws->ScreenBank[5 * 1024 + 1000] = 9;  // beyond the cells: kept

  EXPECT_EQ(ReadScreenFile(*ws, 5, folder / "s.raw"), 2);
  EXPECT_EQ(Bytes(ws->ScreenBank + 5 * 1024, ws->ScreenBank + 5 * 1024 + 1000), file);
  EXPECT_EQ(ws->ScreenBank[5 * 1024 + 1000], 9);
  EXPECT_EQ(ws->ScreenBank[4 * 1024 + 999], 0);
  EXPECT_EQ(ws->ScreenBank[6 * 1024], 0);
}

// Screen 0 names slots 0..7 in turn, 125 cells each.
TEST(ScreenReading, CountsOnlyTheEmptySlotsNoMappingWouldGive) {
  const struct {
    std::vector<int> filled;
    int stray;
  } cases[] = {
      {{4, 255}, 125 * 6},           // 0 is the lowest empty slot; 1, 2, 3, 5, 6, 7 are not
      {{0, 1, 2}, 125 * 4},          // 3 is; 4..7 are not
      {{0, 1, 2, 3, 4, 5, 6}, 0},    // 7 is
      {{1, 3, 5, 7}, 125 * 3},       // 0 is; 2, 4, 6 are not
      {{}, 1000},                    // no character at all: every cell shows black for want of one
  };
  for (const auto& c : cases) {
    auto ws = NewWorkspace();
    for (int slot : c.filled) SetSlot(*ws, slot, kCorner);
    for (int cell = 0; cell < 1000; ++cell) ws->ScreenBank[cell] = static_cast<std::uint8_t>(cell % 8);
    EXPECT_EQ(CountCellsOnStrayEmptySlots(*ws, 0), c.stray) << c.filled.size();
  }
  auto full = NewWorkspace();
  for (int slot = 0; slot < 256; ++slot) SetSlot(*full, slot, kCorner);
  EXPECT_EQ(CountCellsOnStrayEmptySlots(*full, 0), 0);
}

TEST(ScreenReading, RefusesAFileOfAnyOtherLengthAndChangesNothing) {
  auto ws = NewWorkspace();
  ScratchFolder folder;
  WriteBytes(folder / "999.raw", Bytes(999, 1));
  WriteBytes(folder / "1001.raw", Bytes(1001, 1));
  WriteBytes(folder / "2048.raw", Bytes(2048, 1));
  WriteBytes(folder / "0.raw", {});
  const std::pair<std::string, std::string> cases[] = {
      {"999.raw", "999 bytes long"},
      {"1001.raw", "more than 1000 bytes long"},
      {"2048.raw", "more than 1000 bytes long"},
      {"0.raw", "0 bytes long"},
  };
  for (std::uint8_t& cell : ws->ScreenBank) cell = 2;
  for (const auto& [name, length] : cases) {
    try {
      ReadScreenFile(*ws, 0, folder / name);
      ADD_FAILURE() << name;
    } catch (const Failure& failure) {
      EXPECT_EQ(std::string(failure.what()),
                folder / name + " is not a screen file: it is " + length + ", a screen file is 1000");
    }
  }
  EXPECT_EQ(std::count(std::begin(ws->ScreenBank), std::end(ws->ScreenBank), 2), kScreenBankBytes);
}

}  // namespace
