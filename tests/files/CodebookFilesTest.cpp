/*
 * Checks that codebooks and screens reach the disc in the right layout, that a saved codebook
 * comes back unchanged, and that failed reads and writes leave the workspace and existing files as
 * they were. The tests use real files in a ScratchFolder: they fill the workspace, call a read or
 * write function, then compare bytes, folder names or the failure's message. The file name
 * functions are also checked alone, as plain string mappings.
 */
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>

#include <cstring>
#include <memory>

#include "Charset.h"
#include "Codebook.h"
#include "CodebookFiles.h"
#include "Failure.h"
#include "FailureOf.h"
#include "FileFixtures.h"

namespace {

class CodebookFiles : public testing::Test {
 protected:
  std::unique_ptr<Workspace> ws = std::make_unique<Workspace>();
  ScratchFolder folder;

  void SetSlotRow(int slot, int row, Level a, Level b, Level c, Level d) {
    Level* at = &ws->Codebook[SlotRowOffset(slot, row)];
    at[0] = a, at[1] = b, at[2] = c, at[3] = d;
  }
};

// Four levels pack into one byte, two bits each with the leftmost level highest: 3, 0, 1, 2 is 11
// 00 01 10, or 0xC6. Row r of slot s lands at byte 8 x s + r, so row 7 of slot 255 is byte 2047.
TEST_F(CodebookFiles, SaveWritesThePackedCharacterSet) {
  SetSlotRow(0, 0, 3, 0, 1, 2);
  SetSlotRow(32, 7, 0, 1, 2, 3);
  SetSlotRow(255, 7, 3, 3, 3, 3);
  WriteCodebookFile(*ws, CodebookFileName(folder / "level"));

  Bytes expected(2048, 0);
  expected[0] = 0xC6;
  expected[8 * 32 + 7] = 0x1B;
  expected[2047] = 0xFF;
  EXPECT_EQ(ReadBytes(folder / "level.raw"), expected);
  EXPECT_EQ(folder.Names(), std::vector<std::string>{"level.raw"});
}

TEST_F(CodebookFiles, SaveThenOpenRestoresTheCodebookAndKeepsTheCursor) {
  // The i / 128 term shifts the pattern by one level every 128 entries: entry 0 holds 0, entry 128
  // holds 897 % 4 = 1. Without it all rows would be the same and misplaced ones would go
  // unnoticed.
  for (int i = 0; i < kCodebookBytes; ++i) ws->Codebook[i] = (i * 7 + i / 128) % 4;
  std::vector<std::uint8_t> saved(ws->Codebook, ws->Codebook + kCodebookBytes);
  WriteCodebookFile(*ws, folder / "level.raw");

  ClearCodebook(*ws);
  // Set after the clear, so that the final check depends on the read alone.
  ws->CodebookCursor = 17;
  ReadCodebookFile(*ws, folder / "level.raw");
  EXPECT_TRUE(std::equal(saved.begin(), saved.end(), ws->Codebook));
  EXPECT_EQ(ws->CodebookCursor, 17);
}

TEST_F(CodebookFiles, LongerFileUsesItsFirst2048Bytes) {
  Bytes file(4096, 0xFF);
  // The halves differ: 0x1B unpacks to 0, 1, 2, 3, while bytes taken from the 0xFF half would give
  // level 3 throughout.
  std::fill(file.begin(), file.begin() + 2048, 0x1B);
  WriteBytes(folder / "long.raw", file);
  ReadCodebookFile(*ws, folder / "long.raw");
  for (int s : {0, 31, 32, 255}) {
    const Level* row = &ws->Codebook[SlotRowOffset(s, 7)];
    EXPECT_EQ(std::vector<int>(row, row + 4), (std::vector<int>{0, 1, 2, 3})) << "slot " << s;
  }
}

TEST_F(CodebookFiles, BadCodebookFilesAreRefusedAndNothingChanges) {
  WriteBytes(folder / "short.raw", Bytes(1000, 0xFF));
  WriteBytes(folder / "empty.raw", {});
  std::filesystem::create_directory(folder / "folder.raw");
  const struct {
    std::string path, message;
  } cases[] = {
      {folder / "short.raw",
       folder / "short.raw" + " is not a codebook file: it is 1000 bytes long, a codebook file is 2048"},
      {folder / "empty.raw",
       folder / "empty.raw" + " is not a codebook file: it is 0 bytes long, a codebook file is 2048"},
      {folder / "missing.raw", "Cannot read " + folder / "missing.raw" + ": No such file or directory"},
      {folder / "folder.raw", "Cannot read " + folder / "folder.raw" + ": Is a directory"},
  };
  SetSlotRow(9, 0, 2, 2, 2, 2);
  EncodeCharset(*ws);
  // Copied after the encode, so the comparison covers just what the refused reads do. The non-zero
  // levels of slot 9 would expose a read that cleared the codebook before it failed.
  const auto before = std::make_unique<Workspace>(*ws);
  for (const auto& c : cases) {
    EXPECT_EQ(FailureOf([&] { ReadCodebookFile(*ws, c.path); }), c.message);
    EXPECT_EQ(std::memcmp(before->Codebook, ws->Codebook, kCodebookBytes), 0) << c.path;
    EXPECT_EQ(std::memcmp(before->CharsetImage, ws->CharsetImage, kCharsetBytes), 0) << c.path;
  }
}

TEST_F(CodebookFiles, SaveIntoAMissingFolderFailsNamingTheFile) {
  EXPECT_EQ(FailureOf([&] { WriteCodebookFile(*ws, CodebookFileName(folder / "nowhere/level")); }),
            "Cannot create a file in " + folder / "nowhere" + ": No such file or directory");
  EXPECT_TRUE(folder.Names().empty());
}

TEST_F(CodebookFiles, FailedRenameLeavesNoTemporaryFile) {
  // A file cannot be renamed over a directory, so the save fails when it puts its finished file in
  // place.
  std::filesystem::create_directories(folder / "level.raw/inside");
  EXPECT_NE(FailureOf([&] {
              WriteCodebookFile(*ws, folder / "level.raw");
            }).find("Cannot write " + folder / "level.raw" + ": "),
            std::string::npos);
  EXPECT_EQ(folder.Names(), std::vector<std::string>{"level.raw"});
}

// A write cut short by the file size limit, as a full disc would cut it.
TEST_F(CodebookFiles, FailedWriteKeepsTheFileThatWasThere) {
  WriteBytes(folder / "level.raw", Bytes(2048, 0x55));
  rlimit saved{};
  getrlimit(RLIMIT_FSIZE, &saved);
  rlimit limited = saved;
  limited.rlim_cur = 1000;
  // Going past the limit raises SIGXFSZ, which ends the process by default; ignored, it lets the
  // write fail with an error instead. Lowering just the soft limit allows it to be raised again
  // afterwards.
  signal(SIGXFSZ, SIG_IGN);
  setrlimit(RLIMIT_FSIZE, &limited);
  const std::string message = FailureOf([&] { WriteCodebookFile(*ws, folder / "level.raw"); });
  setrlimit(RLIMIT_FSIZE, &saved);
  signal(SIGXFSZ, SIG_DFL);

  EXPECT_EQ(message, "Cannot write " + folder / "level.raw" + ": File too large");
  EXPECT_EQ(ReadBytes(folder / "level.raw"), Bytes(2048, 0x55));
  EXPECT_EQ(folder.Names(), std::vector<std::string>{"level.raw"});
}

TEST_F(CodebookFiles, ScreenFileIsThe1000BytesOfTheChosenScreen) {
  std::uint8_t* screen = ws->ScreenBank + 12 * 1024;
  screen[0] = 7;
  screen[40 * 24 + 39] = 255;
  screen[1000] = 9;  // beyond the file
  ws->ScreenBank[13 * 1024] = 1;
  WriteScreenFile(*ws, 12, ScreenFileName(folder / "level.raw", 12));

  Bytes expected(1000, 0);
  expected[0] = 7;
  expected[999] = 255;
  EXPECT_EQ(ReadBytes(folder / "level12.raw"), expected);
}

// The ending counts in any letter case, but just at the end of the name. The codebook name keeps
// it as typed, while the screen name drops it and gets a lower-case .raw after the number.
TEST(FileNames, RawIsAddedOnceAndScreenNumbersGoBeforeIt) {
  const struct {
    const char* chosen;
    int screen;
    const char* codebook;
    const char* screenFile;
  } cases[] = {
      {"level", 12, "level.raw", "level12.raw"},
      {"level.raw", 12, "level.raw", "level12.raw"},
      {"LEVEL.RAW", 0, "LEVEL.RAW", "LEVEL0.raw"},
      {"level", 0, "level.raw", "level0.raw"},
      {"a.b/level.Raw", 63, "a.b/level.Raw", "a.b/level63.raw"},
      {"level.raw.txt", 1, "level.raw.txt.raw", "level.raw.txt1.raw"},
      {"raw", 5, "raw.raw", "raw5.raw"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CodebookFileName(c.chosen), c.codebook) << c.chosen;
    EXPECT_EQ(ScreenFileName(c.chosen, c.screen), c.screenFile) << c.chosen;
  }
}

}  // namespace
