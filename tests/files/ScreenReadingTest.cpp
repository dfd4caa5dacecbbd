#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "CodebookFiles.h"
#include "Failure.h"
#include "FileFixtures.h"
#include "Fixtures.h"

namespace {

constexpr std::uint8_t kCorner[32] = {1};  // one level 1 in the top-left corner

TEST(ScreenReading, ReadsTheFileIntoTheScreenAndCountsCellsOnEmptySlots) {
  auto ws = NewWorkspace();
  SetSlot(*ws, 4, kCorner);
  SetSlot(*ws, 255, kCorner);
  ScratchFolder folder;
  Bytes file(1000, 4);
  file[0] = 0;    // empty
  file[1] = 255;  // not
  file[2] = 3;    // empty
  file[999] = 7;  // empty
  WriteBytes(folder / "s.raw", file);
  ws->ScreenBank[5 * 1024 + 1000] = 9;  // beyond the cells: kept

  EXPECT_EQ(ReadScreenFile(*ws, 5, folder / "s.raw"), 3);
  EXPECT_EQ(Bytes(ws->ScreenBank + 5 * 1024, ws->ScreenBank + 5 * 1024 + 1000), file);
  EXPECT_EQ(ws->ScreenBank[5 * 1024 + 1000], 9);
  EXPECT_EQ(ws->ScreenBank[4 * 1024 + 999], 0);
  EXPECT_EQ(ws->ScreenBank[6 * 1024], 0);
  EXPECT_EQ(CountCellsOnEmptySlots(*ws, 6), 1000);  // all slot 0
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
