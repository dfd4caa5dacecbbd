// The command layer's own rules, against values worked by hand: when the preview is
// quantized again, the grid, clamping, scroll ranges, guards, naming of saved files and
// the statistics.
#include <gtest/gtest.h>

#include <malloc.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Conversion.h"
#include "FailureOf.h"
#include "FileFixtures.h"
#include "Recorder.h"
#include "Summary.h"

namespace {

// Grey g everywhere: its grey value is g, so with no dither every fat pixel is level g / 64.
std::vector<std::uint32_t> Flat(int width, int height, std::uint32_t grey) {
  return std::vector<std::uint32_t>(static_cast<std::size_t>(width) * height, grey * 0x010101u);
}

// Black on the left half of the view, white on the right.
std::vector<std::uint32_t> Halves() {
  std::vector<std::uint32_t> colours(320 * 200);
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 320; ++x) colours[y * 320 + x] = x < 160 ? 0x000000 : 0xFFFFFF;
  return colours;
}

class ConversionTest : public testing::Test {
 protected:
  Recorder front;
  Conversion conversion{front, Guards::Refuse};
  ScratchFolder folder;

  void Open(int width, int height, const std::vector<std::uint32_t>& colours) {
    WriteBytes(folder / "picture.bmp", EncodeBmp24(width, height, colours));
    conversion.OpenImage(folder / "picture.bmp");
  }
  Colour Preview(int x, int y) const { return conversion.Work().PreviewView.ReadPixel(x, y); }
};

// The workspace is made without zeroing it as a whole; every buffer must still start at 0,
// even in memory a previous owner left full of other bytes.
TEST(ConversionStart, EveryBufferStartsAtZeroInReusedMemory) {
  mallopt(M_MMAP_THRESHOLD, 16 << 20);  // from the heap, so a freed block is handed out again
  mallopt(M_TRIM_THRESHOLD, 64 << 20);
  for (int round = 0; round < 2; ++round) {
    void* used = std::malloc(sizeof(Workspace));
    std::memset(used, 0xA5, sizeof(Workspace));
    asm volatile("" : : "r"(used) : "memory");  // the bytes must really be written before the free
    std::free(used);
    Recorder front;
    Conversion conversion{front, Guards::Quiet};
    const Workspace& ws = conversion.Work();
    EXPECT_EQ(std::count(std::begin(ws.ScreenBank), std::end(ws.ScreenBank), 0), kScreenBankBytes);
    EXPECT_EQ(std::count(std::begin(ws.CharsetImage), std::end(ws.CharsetImage), 0), kCharsetBytes);
    EXPECT_EQ(std::count(&ws.LevelMap[0][0], &ws.LevelMap[0][0] + sizeof ws.LevelMap, 0),
              static_cast<long>(sizeof ws.LevelMap));
    EXPECT_EQ(std::count(&ws.LumaBuffer[0][0], &ws.LumaBuffer[0][0] + sizeof ws.LumaBuffer, 0),
              static_cast<long>(sizeof ws.LumaBuffer));
    EXPECT_FALSE(ws.Processed);
  }
}

TEST_F(ConversionTest, StartsAsTheWindowDoes) {
  EXPECT_EQ(conversion.Kind(), DitherKind::Ordered4);
  EXPECT_TRUE(conversion.Additive());
  EXPECT_FALSE(conversion.Grid());
  EXPECT_EQ(conversion.ThresholdText(), "8");
  EXPECT_EQ(conversion.Screen(), 0);
  EXPECT_EQ(conversion.Scroll(), (ScrollState{0, 0, 0, 0}));
  const Workspace& ws = conversion.Work();
  EXPECT_EQ(ws.CodebookCursor, 0);
  // An empty codebook drawn black, slot 0 boxed in white.
  EXPECT_EQ(ws.CodebookView.ReadPixel(0, 0), 0xFFFFFFu);
  EXPECT_EQ(ws.CodebookView.ReadPixel(1, 1), 0x000000u);
  EXPECT_EQ(ws.CodebookView.ReadPixel(8, 0), 0x000000u);
  EXPECT_FALSE(ws.SourceView.Written());
  EXPECT_FALSE(ws.PreviewView.Written());
}

// Grey 100 at fat column 1 (view x 2), row 0, where the ordered matrix holds 13:
// additive 100 + 52 = 152 is level 2, subtractive 100 - 52 = 48 level 0, no dither level 1.
TEST_F(ConversionTest, OptionsQuantizeAgainWhenTheyChangeThePreview) {
  Open(320, 200, Flat(320, 200, 100));
  const struct {
    const char* step;
    std::function<void()> command;
    Colour expected;
  } steps[] = {
      {"opened", [] {}, 0x6C6C6C},
      {"additive off", [&] { conversion.ChooseAdditive(false); }, 0x000000},
      {"additive off again", [&] { conversion.ChooseAdditive(false); }, 0x000000},
      {"no dither", [&] { conversion.ChooseDitherKind(DitherKind::None); }, 0x444444},
      {"additive on without dither", [&] { conversion.ChooseAdditive(true); }, 0x444444},
      {"ordered again", [&] { conversion.ChooseDitherKind(DitherKind::Ordered4); }, 0x6C6C6C},
      {"grid on, row 0 is a border", [&] { conversion.ChooseGrid(true); }, 0x444444},
  };
  for (const auto& s : steps) {
    s.command();
    EXPECT_EQ(Preview(2, 0), s.expected) << s.step;
  }
}

// The grid inverts the palette of cell-border pixels: level 1 (0x444444) shows as 0x6C6C6C.
TEST_F(ConversionTest, GridFollowsEveryRequantizing) {
  Open(640, 400, Flat(640, 400, 100));
  conversion.ChooseDitherKind(DitherKind::None);
  conversion.ChooseGrid(true);
  EXPECT_EQ(Preview(0, 3), 0x6C6C6Cu);
  EXPECT_EQ(Preview(3, 3), 0x444444u);
  conversion.ScrollTo(-1, -1);  // two redraws, the grid on each
  EXPECT_EQ(Preview(8, 5), 0x6C6C6Cu);
  conversion.ChooseAdditive(false);
  conversion.ChooseDitherKind(DitherKind::Ordered4);  // fat column 1, row 0: 100 - 52 is level 0
  EXPECT_EQ(Preview(2, 0), 0x959595u);
  EXPECT_EQ(Preview(2, 1), 0x444444u);  // row 1 holds 5: 100 - 20 is level 1
  conversion.ChooseGrid(false);
  EXPECT_EQ(Preview(2, 0), 0x000000u);
  EXPECT_EQ(Preview(0, 3), 0x000000u);  // row 3, column 0 holds 11: 100 - 44 is level 0
}

TEST_F(ConversionTest, ScrollRangesAreReportedAndEnforced) {
  Open(400, 250, Flat(400, 250, 0));
  EXPECT_EQ(front.scrolls.back(), (ScrollState{0, 0, -80, -50}));
  conversion.ScrollTo(-80, -2);
  EXPECT_EQ(front.scrolls.back(), (ScrollState{-80, -2, -80, -50}));
  const std::size_t reports = front.scrolls.size();
  for (const auto& [h, v] : std::vector<std::pair<int, int>>{{-81, 0}, {0, -51}, {1, 0}, {0, 1}}) {
    EXPECT_EQ(FailureOf([&, h = h, v = v] { conversion.ScrollTo(h, v); }),
              "outside the scroll range: horizontal -80..0, vertical -50..0")
        << h << ", " << v;
  }
  EXPECT_EQ(front.scrolls.size(), reports);
  EXPECT_EQ(conversion.Scroll(), (ScrollState{-80, -2, -80, -50}));
  // A smaller picture keeps the ranges and starts at 0, 0.
  Open(10, 10, Flat(10, 10, 0));
  EXPECT_EQ(front.scrolls.back(), (ScrollState{0, 0, -80, -50}));
}

TEST_F(ConversionTest, ScreenNumbersAreClamped) {
  const struct { int asked, chosen; } cases[] = {{5, 5}, {63, 63}, {64, 63}, {1000, 63}, {-1, 0}, {0, 0}};
  for (const auto& c : cases) {
    conversion.ChooseScreen(c.asked);
    EXPECT_EQ(conversion.Screen(), c.chosen) << c.asked;
  }
}

TEST_F(ConversionTest, SlotsAreChosenByNumberOrByPosition) {
  conversion.SelectSlot(40);  // row 1, column 8 of the view: its box starts at (64, 8)
  EXPECT_EQ(conversion.Work().CodebookCursor, 40);
  EXPECT_EQ(conversion.Work().CodebookView.ReadPixel(64, 8), 0xFFFFFFu);
  EXPECT_EQ(conversion.Work().CodebookView.ReadPixel(0, 0), 0x000000u);
  conversion.PickSlot(255, 63);
  EXPECT_EQ(conversion.Work().CodebookCursor, 255);
  conversion.PickSlot(256, 0);  // outside the view: nothing moves
  EXPECT_EQ(conversion.Work().CodebookCursor, 255);
  EXPECT_EQ(FailureOf([&] { conversion.SelectSlot(256); }), "slot 256 is out of range 0..255");
  EXPECT_EQ(FailureOf([&] { conversion.SelectSlot(-1); }), "slot -1 is out of range 0..255");
}

// Quiet, a command the user runs says why in the status line; the hover and the statistics,
// which run on their own, say nothing.
TEST_F(ConversionTest, GuardsRefuseOrStayQuiet) {
  const struct {
    const char* command;
    std::function<void(Conversion&)> run;
    const char* refusal;
    const char* quietStatus;
  } cases[] = {
      {"new", [](Conversion& c) { c.NewCodebook(); }, "no picture is open", "New codebook: no picture is open"},
      {"append", [](Conversion& c) { c.AppendToCodebook(); }, "no picture is open",
       "Append to codebook: no picture is open"},
      {"add cell", [](Conversion& c) { c.AddCell(0, 0); }, "no picture is open", "Add a cell: no picture is open"},
      {"process", [](Conversion& c) { c.Process(); }, "no picture is open", "Process: no picture is open"},
      {"save screen", [this](Conversion& c) { c.SaveScreen(folder / "screen.raw"); },
       "no screen has been processed yet", "Save the screen: no screen has been processed yet"},
      {"save screen named", [this](Conversion& c) { c.SaveScreenNamed(folder / "screen"); },
       "no screen has been processed yet", "Save the screen: no screen has been processed yet"},
      {"place slot", [](Conversion& c) { c.PlaceSlot(0, 0); }, "no screen has been processed yet",
       "Place a slot: no screen has been processed yet"},
      {"statistics", [](Conversion& c) { c.Statistics(); }, "no screen has been processed yet", ""},
      {"hover", [](Conversion& c) { c.Hover(0, 0); }, "no screen has been processed yet", ""},
  };
  for (const auto& c : cases) {
    Recorder quietFront;
    Conversion quiet(quietFront, Guards::Quiet);
    EXPECT_EQ(FailureOf([&] { c.run(conversion); }), c.refusal) << c.command;
    EXPECT_EQ(FailureOf([&] { c.run(quiet); }), "(no failure)") << c.command;
    EXPECT_EQ(quietFront.status, c.quietStatus) << c.command;
    EXPECT_EQ(quiet.Work().CodebookCursor, 0) << c.command;
    EXPECT_FALSE(quiet.HasResult()) << c.command;
  }
  EXPECT_TRUE(front.status.empty());  // refused: the error is the report
  EXPECT_TRUE(folder.Names().empty());
}

// A codebook file is its first 2048 bytes; the status line says when there were more.
TEST_F(ConversionTest, LongCodebookFileSaysWhatWasRead) {
  const struct {
    std::size_t size;
    const char* status;
  } files[] = {{2048, ""},
               {2049, "long.bin: 2049 bytes, its first 2048 read as the codebook"},
               {245102, "long.bin: 245102 bytes, its first 2048 read as the codebook"}};
  for (const auto& file : files) {
    Bytes bytes(file.size, 0x00);
    bytes[0] = 0xC6;  // slot 0's first row: levels 3, 0, 1, 2
    WriteBytes(folder / "long.bin", bytes);
    front.status.clear();
    conversion.OpenCodebook(folder / "long.bin");
    EXPECT_EQ(front.status, file.status) << file.size;
    EXPECT_EQ(conversion.Work().Codebook[SlotRowOffset(0, 0)], 3) << file.size;
    EXPECT_EQ(conversion.Work().Codebook[SlotRowOffset(0, 0) + 1], 0) << file.size;
    EXPECT_EQ(conversion.Work().Codebook[SlotRowOffset(0, 0) + 3], 2) << file.size;
  }
}

TEST_F(ConversionTest, SavedFilesAreNamedByTheirRule) {
  Open(320, 200, Halves());
  conversion.ChooseScreen(12);
  conversion.Process();
  conversion.SaveCodebookChosen([&] { return std::optional<std::string>(folder / "level"); });
  conversion.SaveScreenNamed(folder / "level.raw");
  conversion.SaveCodebook(folder / "exact.bin");
  conversion.SaveScreen(folder / "exact");
  EXPECT_EQ(folder.Names(),
            (std::vector<std::string>{"exact", "exact.bin", "level.raw", "level12.raw", "picture.bmp"}));
  EXPECT_EQ(ReadBytes(folder / "exact").size(), 1000u);
  EXPECT_EQ(ReadBytes(folder / "exact.bin").size(), 2048u);
  EXPECT_EQ(ReadBytes(folder / "level12.raw"), ReadBytes(folder / "exact"));
}

// Once any screen is processed every screen can be saved; one never processed is 1000 zeros.
TEST_F(ConversionTest, AnyScreenSavesOnceOneIsProcessed) {
  Open(320, 200, Halves());
  conversion.ChooseDitherKind(DitherKind::None);
  conversion.NewCodebook();  // slot 1 white: the right half maps to it
  conversion.ChooseScreen(12);
  conversion.Process();
  conversion.ChooseScreen(40);
  conversion.SaveScreen(folder / "never.raw");
  EXPECT_EQ(ReadBytes(folder / "never.raw"), Bytes(1000, 0));
  conversion.ChooseScreen(12);
  conversion.SaveScreen(folder / "twelve.raw");
  EXPECT_EQ(ReadBytes(folder / "twelve.raw")[39], 1);
}

// Slot 1 holds the white cell, levels 3 3 3 3 in every row: packed, 0xFF each.
TEST_F(ConversionTest, CancelledCodebookSaveStillPacksTheCharacterSet) {
  Open(320, 200, Halves());
  conversion.ChooseDitherKind(DitherKind::None);
  conversion.NewCodebook();
  EXPECT_EQ(conversion.Work().CharsetImage[8], 0x00);
  conversion.SaveCodebookChosen([] { return std::optional<std::string>(); });
  for (int i = 8; i < 16; ++i) EXPECT_EQ(conversion.Work().CharsetImage[i], 0xFF) << i;
  EXPECT_EQ(conversion.Work().CharsetImage[0], 0x00);
  EXPECT_EQ(folder.Names(), std::vector<std::string>{"picture.bmp"});
}

// No dither: black is level 0, white level 3. New finds slot 0 (black, all zero) and
// slot 1 (white, 96 away); the right half's 500 cells are 32 x 3 from an empty slot.
TEST_F(ConversionTest, StatisticsOfAHandMadePicture) {
  Open(320, 200, Halves());
  conversion.ChooseDitherKind(DitherKind::None);
  conversion.NewCodebook();
  EXPECT_EQ(conversion.Work().CodebookCursor, 2);
  conversion.ChooseScreen(7);
  conversion.Process();
  ScreenStatistics stats = conversion.Statistics();
  EXPECT_EQ(stats.screen, 7);
  EXPECT_EQ(stats.slotsUsed, 2);
  EXPECT_EQ(stats.slotsNotEmpty, 1);
  EXPECT_EQ(stats.sad, 0u);
  EXPECT_EQ(stats.exactCells, 1000);

  conversion.ClearCodebook();
  conversion.Process();
  stats = conversion.Statistics();
  EXPECT_EQ(stats.slotsUsed, 1);
  EXPECT_EQ(stats.slotsNotEmpty, 0);
  EXPECT_EQ(stats.sad, 48000u);
  EXPECT_EQ(stats.exactCells, 500);
  // Asking changes nothing: the cell buffers are as Process left them.
  const Workspace& ws = conversion.Work();
  const std::vector<std::uint8_t> cell(ws.CellBuffer, ws.CellBuffer + kCellBytes);
  conversion.Statistics();
  EXPECT_EQ(std::vector<std::uint8_t>(ws.CellBuffer, ws.CellBuffer + kCellBytes), cell);
}

TEST_F(ConversionTest, PlacingASlotChangesOneCellOfTheScreen) {
  Open(320, 200, Halves());
  conversion.ChooseDitherKind(DitherKind::None);
  EXPECT_EQ(FailureOf([&] { conversion.PlaceSlot(0, 0); }), "no screen has been processed yet");
  conversion.NewCodebook();  // slot 0 black, slot 1 white; the cursor on 2, an empty slot
  conversion.ChooseScreen(3);
  conversion.Process();
  conversion.Hover(100, 100);
  conversion.SelectSlot(1);
  conversion.PlaceSlot(13, 9);  // column 1, row 1
  const Workspace& ws = conversion.Work();
  EXPECT_EQ(ws.ScreenBank[3 * 1024 + 41], 1);
  EXPECT_EQ(ws.ScreenBank[3 * 1024 + 40], 0);
  EXPECT_EQ(ws.ResultView.ReadPixel(8, 8), 0x959595u);
  EXPECT_EQ(ws.ResultView.ReadPixel(15, 15), 0x959595u);
  EXPECT_EQ(ws.ResultView.ReadPixel(16, 8), 0x000000u);
  EXPECT_EQ(ws.ResultView.ReadPixel(96, 96), 0x000000u);  // the hover box is gone, not kept
  EXPECT_EQ(ws.ResultSnapshot.ReadPixel(8, 8), 0x959595u);
  const ScreenStatistics stats = conversion.Statistics();
  EXPECT_EQ(stats.sad, 96u);
  EXPECT_EQ(stats.exactCells, 999);

  conversion.PickSlot(0, 70);  // below the view: the cursor stays
  conversion.SelectSlot(255);
  conversion.AddCell(0, 0);  // black is no new cell; the cursor stays on 255
  EXPECT_EQ(ws.CodebookCursor, 255);
  conversion.SetThresholdText("0");
  conversion.NewCodebook();  // every cell novel: the codebook fills and the cursor passes the end
  EXPECT_EQ(ws.CodebookCursor, 256);
  EXPECT_EQ(FailureOf([&] { conversion.PlaceSlot(0, 0); }), "the codebook is full: no slot is chosen");
}

TEST_F(ConversionTest, ThresholdTextIsReadWhenACodebookIsBuilt) {
  Open(320, 200, Halves());
  conversion.ChooseDitherKind(DitherKind::None);
  // White is 96 from black: novel at a threshold up to 96. Junk reads as 0, where every
  // cell is novel until the codebook is full; -1 compares as the largest threshold.
  const struct {
    const char* text;
    int cursor;
  } cases[] = {{"97", 1}, {"96", 2}, {"95", 2}, {"junk", 256}, {"0", 256}, {"-1", 1}};
  for (const auto& c : cases) {
    conversion.SetThresholdText(c.text);
    conversion.NewCodebook();
    EXPECT_EQ(conversion.Work().CodebookCursor, c.cursor) << c.text;
  }
}

// No dither, threshold 40: black (level 0, the first cell) and white (level 3) are 96 apart, and
// the bottom row's grey 128 (level 2, 32 from white) and grey 64 (level 1, 32 from black) are
// not novel. A cell added at slot 200 leaves slots 2..199 empty: three characters, not the
// cursor's 201. Optimise with 200 locked and 3 slots: black and grey 128 are served already, so
// white and grey 64 take slots 0 and 1 and black is left to the empty slots: 3 filled again.
TEST_F(ConversionTest, SummaryCountsTheSlotsHoldingACharacter) {
  std::vector<std::uint32_t> colours = Halves();
  for (int y = 192; y < 200; ++y)
    for (int x = 0; x < 8; ++x) {
      colours[y * 320 + x] = 0x404040;
      colours[y * 320 + 312 + x] = 0x808080;
    }
  Open(320, 200, colours);
  conversion.ChooseDitherKind(DitherKind::None);
  conversion.SetThresholdText("40");
  conversion.NewCodebook();
  EXPECT_EQ(conversion.Work().CodebookCursor, 2);
  EXPECT_EQ(CodebookSummary(conversion), "2 of 256 slots filled");

  conversion.SelectSlot(200);
  conversion.AddCell(316, 196);
  EXPECT_EQ(conversion.Work().CodebookCursor, 201);
  EXPECT_EQ(CodebookSummary(conversion), "3 of 256 slots filled");

  conversion.Process();  // the grey 64 cell maps to black, 32 away
  EXPECT_EQ(CodebookSummary(conversion), "3 of 256 slots filled, screen 0 SAD 32");
  conversion.LockSlots(200, 200);
  const OptimiseSummary summary = conversion.Optimise(3);
  EXPECT_FALSE(summary.keptOld);
  EXPECT_EQ(summary.slotsFilled, 3);
  EXPECT_EQ(conversion.Work().CodebookCursor, 201);
  EXPECT_EQ(CodebookSummary(conversion), "3 of 256 slots filled, screen 0 SAD 0");

  conversion.ClearCodebook();  // 499 white cells 96 from black, the greys 64 and 32
  EXPECT_EQ(CodebookSummary(conversion), "0 of 256 slots filled, screen 0 SAD 48000");
}

// What the status line adds after an Optimise by SAD that left screens worse: their loss as a
// share of what the others gained, in tenths of a percent rounded half up.
TEST(OptimiseNoteTest, SaysWhatTheWorseScreensLost) {
  const struct {
    int screens, worse;
    std::uint64_t lost, gained;
    bool seen;
    const char* note;
  } kCases[] = {
      {8, 0, 0, 5000, false, ""},
      {8, 2, 4, 1000, false, "Optimised: 2 of 8 screens ended worse, by 0.4% of the SAD gained"},
      {8, 1, 1, 2000, false, "Optimised: 1 of 8 screens ended worse, by 0.1% of the SAD gained"},   // 0.05
      {8, 1, 1, 2001, false, "Optimised: 1 of 8 screens ended worse, by 0.0% of the SAD gained"},   // 0.0499
      {2, 1, 16000, 32000, false, "Optimised: 1 of 2 screens ended worse, by 50.0% of the SAD gained"},
      {64, 3, 1234, 1000, false, "Optimised: 3 of 64 screens ended worse, by 123.4% of the SAD gained"},
      {1, 1, 4608, 0, false, "Optimised: 1 of 1 screen ended worse, by 4608 SAD, with nothing gained elsewhere"},
      {8, 2, 4, 1000, true, ""},  // fitted as seen: the SAD is not what it minimises
  };
  for (const auto& c : kCases) {
    OptimiseSummary summary;
    summary.screens = c.screens;
    summary.screensWorse = c.worse;
    summary.sadLost = c.lost;
    summary.sadGained = c.gained;
    summary.seen = c.seen;
    EXPECT_EQ(OptimiseNote(summary), c.note) << c.note;
  }
}

}  // namespace
