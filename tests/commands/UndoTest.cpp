// Undo and Redo through the conversion: which commands are steps, their names, the errors,
// unsaved work, a project's new history, how many steps are kept and what they cost, and a
// random run of commands undone to its start and redone to its end.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "Conversion.h"
#include "Failure.h"
#include "FailureOf.h"
#include "FileFixtures.h"
#include "Recorder.h"
#include "ScratchFolder.h"

namespace {

// A picture with detail everywhere: each cell differs from its neighbours.
std::vector<std::uint32_t> Busy(int width, int height, unsigned seed) {
  std::vector<std::uint32_t> colours(static_cast<std::size_t>(width) * height);
  std::mt19937 random(seed);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const std::uint32_t grey = ((x / 6 + y / 5) * 37 + (random() % 40)) % 256;
      colours[static_cast<std::size_t>(y) * width + x] = grey * 0x010101u;
    }
  return colours;
}

// Everything the work is, read through the conversion's public face: codebook and cursor,
// the 64 screens, the processed flag, locks, screens holding work, training records.
struct WorkState {
  std::vector<std::uint8_t> bytes;
  std::vector<std::vector<std::uint8_t>> training;  // empty where a screen has none
  bool operator==(const WorkState&) const = default;
};

WorkState StateOf(const Conversion& c) {
  WorkState state;
  const Workspace& ws = c.Work();
  state.bytes.assign(ws.Codebook, ws.Codebook + kCodebookBytes);
  const auto* cursor = reinterpret_cast<const std::uint8_t*>(&ws.CodebookCursor);
  state.bytes.insert(state.bytes.end(), cursor, cursor + sizeof ws.CodebookCursor);
  for (int n = 0; n < kScreens; ++n)
    state.bytes.insert(state.bytes.end(), ws.ScreenBank + kScreenStride * n,
                       ws.ScreenBank + kScreenStride * n + kCellsPerScreen);
  state.bytes.push_back(ws.Processed);
  for (const bool locked : c.LockedSlots()) state.bytes.push_back(locked);
  for (int n = 0; n < kScreens; ++n) state.bytes.push_back(c.HoldsWork(n));
  state.training.resize(kScreens);
  for (int n = 0; n < kScreens; ++n)
    if (c.HasTrainingRecord(n)) {
      const ScreenCells& cells = c.TrainingRecord(n);
      state.training[n].assign(&cells.cells[0][0], &cells.cells[0][0] + sizeof cells.cells);
    }
  return state;
}

std::vector<std::uint32_t> Pixels(const Surface& view) {
  return std::vector<std::uint32_t>(view.Bits(), view.Bits() + view.Width() * view.Height());
}

class UndoTest : public testing::Test {
 protected:
  void Open(unsigned seed) {
    const std::string path = folder / ("picture" + std::to_string(seed) + ".bmp");
    WriteBytes(path, EncodeBmp24(320, 200, Busy(320, 200, seed)));
    c.OpenImage(path);
  }

  Recorder front;
  Conversion c{front, Guards::Refuse};
  ScratchFolder folder;
};

TEST_F(UndoTest, NothingToUndoOrRedoIsAnError) {
  EXPECT_FALSE(c.CanUndo());
  EXPECT_FALSE(c.CanRedo());
  EXPECT_EQ(c.UndoName(), "");
  EXPECT_EQ(FailureOf([&] { c.Undo(); }), "nothing to undo");
  EXPECT_EQ(FailureOf([&] { c.Redo(); }), "nothing to redo");
  Open(1);
  c.NewCodebook();
  c.Undo();
  EXPECT_EQ(FailureOf([&] { c.Undo(); }), "nothing to undo");
  c.Redo();
  EXPECT_EQ(FailureOf([&] { c.Redo(); }), "nothing to redo");
}

TEST_F(UndoTest, EachCommandThatChangesTheWorkIsOneNamedStep) {
  Open(1);
  EXPECT_FALSE(c.CanUndo());  // opening a picture is no step
  const struct {
    const char* name;
    std::function<void()> command;
  } steps[] = {
      {"New codebook", [&] { c.NewCodebook(); }},
      {"Process", [&] { c.Process(); }},
      {"Place slot",
       [&] {
         c.SelectSlot(5);
         c.PlaceSlot(0, 0);  // cell 0,0 named slot 0 after Process: slot 0 is black
       }},
      {"Lock slots", [&] { c.LockSlots(0, 3); }},
      {"Unlock slots", [&] { c.LockSlots(1, 1, false); }},
      {"Optimise", [&] { c.Optimise(20); }},
      {"Clear codebook", [&] { c.ClearCodebook(); }},
      {"Add cell", [&] { c.AddCell(100, 100); }},
      {"Append to codebook", [&] { c.AppendToCodebook(); }},
  };
  std::size_t count = 0;
  for (const auto& step : steps) {
    step.command();
    EXPECT_EQ(c.UndoName(), step.name);
    EXPECT_EQ(c.History().Steps(), ++count) << step.name;
  }
  // A command that changes nothing leaves no step: the same cell again.
  c.AddCell(100, 100);
  EXPECT_EQ(c.History().Steps(), count);
  // Not steps: options, choosing a screen or a slot, saving.
  c.ChooseDitherKind(DitherKind::Atkinson);
  c.SetThresholdText("3");
  c.ChooseScreen(4);
  c.ChooseScreen(0);
  c.SelectSlot(9);
  c.SaveCodebook(folder / "cb.raw");
  c.SaveScreen(folder / "screen.raw");
  EXPECT_EQ(c.History().Steps(), count);

  c.OpenCodebook(folder / "cb.raw");
  EXPECT_EQ(c.UndoName(), "Append to codebook");  // the same codebook read back changes nothing
  c.ClearCodebook();
  c.OpenCodebook(folder / "cb.raw");
  EXPECT_EQ(c.UndoName(), "Open Codebook");
  c.ChooseScreen(7);
  c.LoadScreen(folder / "screen.raw");
  EXPECT_EQ(c.UndoName(), "Open Screen Data");
  c.Undo();
  EXPECT_EQ(c.UndoName(), "Open Codebook");
  EXPECT_EQ(c.RedoName(), "Open Screen Data");
  EXPECT_FALSE(c.HoldsWork(7));
}

TEST_F(UndoTest, UndoingBackToWhatWasSavedLeavesNothingUnsaved) {
  Open(2);
  c.NewCodebook();
  c.Process();
  c.SaveProject(folder / "work.vorn");
  EXPECT_FALSE(c.HasUnsavedWork());
  c.SelectSlot(3);
  c.PlaceSlot(40, 40);
  c.AppendToCodebook();
  c.SetThresholdText("1");
  c.AppendToCodebook();
  EXPECT_TRUE(c.HasUnsavedWork());
  c.Undo();
  c.Undo();
  EXPECT_TRUE(c.HasUnsavedWork());  // the slot placed is still there
  c.Undo();
  EXPECT_FALSE(c.HasUnsavedWork());
  c.Redo();
  EXPECT_TRUE(c.HasUnsavedWork());
}

TEST_F(UndoTest, OpeningAProjectStartsANewHistory) {
  Open(3);
  c.NewCodebook();
  c.Process();
  c.SaveProject(folder / "work.vorn");
  c.ClearCodebook();
  c.OpenProject(folder / "work.vorn");
  EXPECT_FALSE(c.CanUndo());
  EXPECT_FALSE(c.CanRedo());
}

TEST_F(UndoTest, TheResultShowsTheScreenAsItWas) {
  Open(4);
  c.SetThresholdText("40");  // a codebook that leaves slots empty
  const std::vector<std::uint32_t> blank = Pixels(c.ViewOf(View::Result));
  c.NewCodebook();
  c.Process();
  const std::vector<std::uint32_t> processed = Pixels(c.ViewOf(View::Result));
  ASSERT_NE(processed, blank);
  ASSERT_LT(c.Work().CodebookCursor, 250);
  c.SelectSlot(250);      // empty: black
  c.PlaceSlot(319, 199);  // the last cell
  EXPECT_EQ(c.ViewOf(View::Result).ReadPixel(319, 199), 0x000000u);
  c.Undo();
  EXPECT_EQ(Pixels(c.ViewOf(View::Result)), processed);
  c.Undo();  // Process: the screen holds nothing again, and the result is as never drawn
  EXPECT_EQ(Pixels(c.ViewOf(View::Result)), blank);
  EXPECT_FALSE(c.ViewOf(View::Result).Written());
  c.Redo();
  EXPECT_EQ(Pixels(c.ViewOf(View::Result)), processed);
}

TEST_F(UndoTest, KeepsTwoHundredStepsAndTheirBytesNotTheWork) {
  Open(5);
  c.SetThresholdText("40");
  c.NewCodebook();
  c.Process();
  const WorkState processed = StateOf(c);
  const int cursor = c.Work().CodebookCursor;
  // 250 cells each given an empty slot no cell names yet, each a step of one byte of one screen.
  ASSERT_LT(c.Work().CodebookCursor, 250);
  for (int i = 0; i < 250; ++i) {
    c.SelectSlot(250 + i % 2);
    c.PlaceSlot(8 * (i % 40), 8 * (i / 40));
  }
  EXPECT_EQ(c.History().Steps(), 252u);
  // Far less than one copy of the work a step (about 73 KB): a run of a few bytes each, and
  // once the picture's greys the Process kept for its screen.
  EXPECT_LT(c.History().Footprint(), 252u * 512u + sizeof(ScreenGreys));
  for (int i = 0; i < 250; ++i) c.Undo();
  c.SelectSlot(cursor);  // choosing a slot is no step: the cursor stays where it was chosen
  EXPECT_EQ(StateOf(c), processed);
  // More steps than are kept: the oldest go.
  for (int i = 0; i < 300; ++i) c.LockSlots(7, 7, i % 2 == 0);
  EXPECT_EQ(c.History().Steps(), WorkHistory::kStepsKept);
  int undone = 0;
  while (c.CanUndo()) {
    c.Undo();
    ++undone;
  }
  EXPECT_EQ(undone, static_cast<int>(WorkHistory::kStepsKept));
}

TEST_F(UndoTest, AFailedCommandLeavesNoStep) {
  Open(6);
  c.NewCodebook();
  EXPECT_FALSE(FailureOf([&] { c.OpenCodebook(folder / "missing.raw"); }).empty());
  EXPECT_FALSE(FailureOf([&] { c.LoadScreen(folder / "missing.raw"); }).empty());
  EXPECT_EQ(c.UndoName(), "New codebook");
}

// A random run of commands: undone to its start it gives the first state back (and the
// start's views), redone to its end the last.
TEST_F(UndoTest, ARandomRunUndoneGivesTheFirstBytesAndRedoneTheLast) {
  Open(7);
  const std::string codebookFile = folder / "other.raw";
  const std::string screenFile = folder / "other-screen.raw";
  {
    Bytes codebook(2048);
    Bytes screen(1000);
    std::mt19937 random(99);
    for (auto& b : codebook) b = static_cast<std::uint8_t>(random());
    for (auto& b : screen) b = static_cast<std::uint8_t>(random());
    WriteBytes(codebookFile, codebook);
    WriteBytes(screenFile, screen);
  }
  for (const unsigned seed : {1u, 2u, 3u, 4u}) {
    SCOPED_TRACE(seed);
    std::mt19937 random(seed);
    auto any = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    const WorkState first = StateOf(c);
    const std::vector<std::uint32_t> firstCodebook = Pixels(c.ViewOf(View::Codebook));
    const std::size_t before = c.History().Steps();
    for (int k = 0; k < 40; ++k) {
      try {
        switch (any(14)) {
          case 0: c.NewCodebook(); break;
          case 1: c.AppendToCodebook(); break;
          case 2: c.ClearCodebook(); break;
          case 3: c.AddCell(any(320), any(200)); break;
          case 4:
            if (c.HasResult() && c.Work().CodebookCursor < kSlots) c.PlaceSlot(any(320), any(200));
            break;
          case 5: c.Process(); break;
          case 6:
            if (c.TrainingRecords() > 0) c.Optimise(1 + any(60));
            break;
          case 7: c.OpenCodebook(codebookFile); break;
          case 8: c.LoadScreen(screenFile); break;
          case 9: {
            const int a = any(256);
            c.LockSlots(a, std::min(255, a + any(4)), any(2) == 0);
            break;
          }
          case 10: c.SwapSlots(any(256), any(256)); break;
          case 11: c.ChooseScreen(any(4)); break;  // not a step
          case 12: c.SetThresholdText(std::to_string(any(12))); break;
          case 13: c.ChooseDitherKind(static_cast<DitherKind>(any(5))); break;
        }
      } catch (const Failure&) {
        // A command refused (more locked slots than the budget, say) changes nothing.
      }
    }
    const WorkState last = StateOf(c);
    const std::size_t steps = c.History().Steps() - before;
    ASSERT_GT(steps, 10u);
    ASSERT_NE(last, first);
    for (std::size_t i = 0; i < steps; ++i) c.Undo();
    EXPECT_EQ(StateOf(c), first);
    EXPECT_EQ(Pixels(c.ViewOf(View::Codebook)), firstCodebook);
    for (std::size_t i = 0; i < steps; ++i) c.Redo();
    EXPECT_EQ(StateOf(c), last);
    EXPECT_FALSE(c.CanRedo());
  }
}

}  // namespace
