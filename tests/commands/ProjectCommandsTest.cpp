// Project files, reopening screens and exports as commands: a live session saved and
// opened in another conversion shows the same views and saves the same bytes; files that
// cannot be read change nothing; the unsaved-work rule.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "Conversion.h"
#include "Exports.h"
#include "FailureOf.h"
#include "FileFixtures.h"
#include "Recorder.h"

namespace {

// A picture larger than the view, with a different grey in every 8 x 8 block so that many
// cells differ; never darker than 128, so no cell is all level 0 (an empty slot).
std::vector<std::uint32_t> Blocks(int width, int height) {
  std::vector<std::uint32_t> colours(static_cast<std::size_t>(width) * height);
  // Integer division by 8 gives a whole block one base grey, and x * y % 5 adds 0 to 4 so that a
  // block is not quite flat. The remainder by 128 plus 128 keeps the sum within 128..255, and the
  // factor copies it into red, green and blue: pixel (8, 0) gives 37 + 128 = 165, the colour
  // 0xA5A5A5.
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      colours[static_cast<std::size_t>(y) * width + x] =
          ((x / 8 * 37 + y / 8 * 91 + x * y % 5) % 128 + 128) * 0x010101u;
  return colours;
}

// The written flags are compared first, so a view drawn in only one conversion differs whatever
// its pixels. The byte count comes from a alone, so b must have the same size; callers pass the
// same view of two conversions.
bool SameSurface(const Surface& a, const Surface& b) {
  return a.Written() == b.Written() &&
         std::memcmp(a.Bits(), b.Bits(), sizeof(std::uint32_t) * a.Width() * a.Height()) == 0;
}

// Compares what a project has to carry: the codebook, the screen bank, the drawn views, the
// options, and for each screen its work flag and training record. A new piece of saved state needs
// a line here, or the round trip tests will not notice its loss. The picture's path is not
// compared, which lets the relative path test use this too.
void ExpectSameWork(const Conversion& a, const Conversion& b) {
  const Workspace& x = a.Work();
  const Workspace& y = b.Work();
  EXPECT_EQ(std::memcmp(x.Codebook, y.Codebook, kCodebookBytes), 0);
  EXPECT_EQ(std::memcmp(x.ScreenBank, y.ScreenBank, kScreenBankBytes), 0);
  EXPECT_EQ(x.CodebookCursor, y.CodebookCursor);
  EXPECT_EQ(x.Processed, y.Processed);
  for (View view : {View::Source, View::Preview, View::Result, View::Codebook})
    EXPECT_TRUE(SameSurface(a.ViewOf(view), b.ViewOf(view))) << "view " << static_cast<int>(view);
  EXPECT_EQ(a.Kind(), b.Kind());
  EXPECT_EQ(a.Additive(), b.Additive());
  EXPECT_EQ(a.Grid(), b.Grid());
  EXPECT_EQ(a.ThresholdText(), b.ThresholdText());
  EXPECT_EQ(a.Screen(), b.Screen());
  EXPECT_EQ(a.Scroll(), b.Scroll());
  EXPECT_EQ(a.Kind(), b.Kind());
  EXPECT_EQ(a.DitherStrength(), b.DitherStrength());
  EXPECT_EQ(a.Frame(), b.Frame());
  EXPECT_EQ(a.Tone().brightness, b.Tone().brightness);
  EXPECT_EQ(a.Tone().contrast, b.Tone().contrast);
  EXPECT_EQ(a.Tone().gamma, b.Tone().gamma);
  EXPECT_EQ(a.Tone().autoLevels, b.Tone().autoLevels);
  for (int n = 0; n < kScreens; ++n) {
    EXPECT_EQ(a.HoldsWork(n), b.HoldsWork(n)) << "screen " << n;
    // ASSERT rather than EXPECT: the record is fetched from both sides on the strength of a's
    // answer alone, so a disagreement has to stop here. It leaves only this helper, and the
    // calling test runs on.
    ASSERT_EQ(a.HasTrainingRecord(n), b.HasTrainingRecord(n)) << "screen " << n;
    if (a.HasTrainingRecord(n)) {
      EXPECT_EQ(std::memcmp(&a.TrainingRecord(n), &b.TrainingRecord(n), sizeof(ScreenCells)), 0) << "screen " << n;
    }
  }
  EXPECT_EQ(a.LockedSlots(), b.LockedSlots());
}

class ProjectCommands : public testing::Test {
 protected:
  // Members are built in the order declared, so the recorder has to stand before the conversion
  // that is constructed on it.
  Recorder front;
  Conversion conversion{front, Guards::Refuse};
  ScratchFolder folder;

  // Screens 2 and 5 processed from different scroll positions, screen 2 shown.
  void Work() {
    // At 400 x 260 the picture overhangs the 320 x 200 view by 80 and 60 pixels, which leaves room
    // for the scroll below.
    WriteBytes(folder / "picture.bmp", EncodeBmp24(400, 260, Blocks(400, 260)));
    conversion.OpenImage(folder / "picture.bmp");
    conversion.SetThresholdText("6");
    conversion.NewCodebook();
    conversion.ChooseScreen(5);
    conversion.Process();
    conversion.ChooseGrid(true);
    // Changed between the two Process calls, so screens 5 and 2 are made with different dithers as
    // well as from different positions.
    conversion.ChooseDitherKind(DitherKind::None);
    conversion.ScrollTo(-24, -10);
    conversion.ChooseScreen(2);
    conversion.Process();
    conversion.SelectSlot(9);
    conversion.LockSlots(3, 5);
  }
  // Goes through a real file, so tests compare exactly what a user would have on disk. Saving is
  // not neutral: it also replaces the status line and makes the work count as saved.
  Bytes Saved(Conversion& c, const std::string& name) {
    c.SaveProject(folder / name);
    return ReadBytes(folder / name);
  }
};

TEST_F(ProjectCommands, AProjectOpensAsItWasSavedAndSavesTheSameBytes) {
  Work();
  const Bytes first = Saved(conversion, "first.vorn");
  // The / binds tighter than the +, so the path is put together first and then joined to the
  // words.
  EXPECT_EQ(front.status, "Saved project " + folder / "first.vorn");

  Recorder otherFront;
  Conversion other(otherFront, Guards::Refuse);
  // An empty string means that the project opened with nothing to warn of; a file that cannot be
  // read at all throws instead.
  EXPECT_EQ(other.OpenProject(folder / "first.vorn"), "");
  EXPECT_EQ(otherFront.status, "Opened project " + folder / "first.vorn");
  // Calling back() on an empty vector is undefined, so the test has to stop here if no scroll was
  // reported.
  ASSERT_FALSE(otherFront.scrolls.empty());
  // The minimums are the view less the picture: 320 - 400 = -80 and 200 - 260 = -60.
  EXPECT_EQ(otherFront.scrolls.back(), (ScrollState{-24, -10, -80, -60}));
  ExpectSameWork(conversion, other);
  EXPECT_TRUE(other.HoldsWork(2) && other.HoldsWork(5) && !other.HoldsWork(0));
  // The two files have different names and still must match byte for byte, so a project cannot
  // hold its own name or anything else that varies from one save to the next.
  EXPECT_EQ(Saved(other, "again.vorn"), first);
  // The next commands see the same state: the same Process and Optimise give the same work.
  for (Conversion* c : {&conversion, &other}) {
    // Screen 7 has no work in either conversion. Running the same commands on both brings out
    // state that was lost in the file but does not show until a later command uses it.
    c->ChooseScreen(7);
    c->Process();
    c->Optimise(40);
  }
  ExpectSameWork(conversion, other);
}

TEST_F(ProjectCommands, FramingToneAndDitherOptionsComeBackToo) {
  // Large enough that Fill decodes the JPEG at half size.
  WriteBytes(folder / "picture.jpg",
             EncodeJpeg(1400, 800, 3, [](int x, int y, int c) { return static_cast<std::uint8_t>(x * (c + 1) + y); }));
  // Chosen before the picture is opened, so that the first decode already knows the framing. Fill
  // needs a scale of 200 / 800, which makes 350 x 200; half of the JPEG is 700 x 400, still twice
  // that, while a quarter would be just 350 x 200.
  conversion.ChooseFrame(FrameMode::Fill);
  conversion.OpenImage(folder / "picture.jpg");
  conversion.SetTone({12, -30, 1.4, true});
  conversion.ChooseDitherKind(DitherKind::Atkinson);
  conversion.SetDitherStrength(60);
  conversion.NewCodebook();
  conversion.Process();
  const Bytes first = Saved(conversion, "p.vorn");
  // The comma is part of the search: it shows that the number ends after 1.4, so a longer spelling
  // such as 1.3999999999999999 or 1.4000000000000001 fails.
  EXPECT_NE(std::string(first.begin(), first.end()).find("\"gamma\": 1.4,"), std::string::npos);

  Recorder otherFront;
  Conversion other(otherFront, Guards::Refuse);
  EXPECT_EQ(other.OpenProject(folder / "p.vorn"), "");
  ExpectSameWork(conversion, other);
  EXPECT_EQ(Saved(other, "again.vorn"), first);
}

TEST_F(ProjectCommands, AFileThatCannotBeReadChangesNothing) {
  Work();
  const Bytes saved = Saved(conversion, "good.vorn");
  const std::string good(saved.begin(), saved.end());
  std::string newer = good;
  // The text replaced is 12 characters long, as is the new one. If the project version moves on
  // from 4, find returns npos and replace throws, so this line must follow the version that the
  // program writes.
  newer.replace(newer.find("\"version\": 4"), 12, "\"version\": 7");
  const std::pair<std::string, std::string> files[] = {
      {good.substr(0, good.size() - 40), "is damaged: line"},
      {newer, "was written by a newer version of the program (project version 7)"},
      {"GIF89a", "is not a project file"},
  };
  // Every bad file is tried on a conversion full of work and on this nearly empty one, whose
  // threshold of 12 is the mark that shows whether a failed opening reset anything.
  Recorder otherFront;
  Conversion other(otherFront, Guards::Refuse);
  other.SetThresholdText("12");
  for (const auto& [text, message] : files) {
    WriteBytes(folder / "bad.vorn", Bytes(text.begin(), text.end()));
    // The message is searched for, not compared whole, because the words around it, such as the
    // number of the damaged line, are not what is tested.
    EXPECT_NE(FailureOf([&] { conversion.OpenProject(folder / "bad.vorn"); }).find(message), std::string::npos)
        << message;
    EXPECT_NE(FailureOf([&] { other.OpenProject(folder / "bad.vorn"); }).find(message), std::string::npos);
  }
  EXPECT_EQ(FailureOf([&] { other.OpenProject(folder / "none.vorn"); }),
            "Cannot read " + folder / "none.vorn" + ": No such file or directory");
  // Still the work as it was: it saves the same file.
  EXPECT_EQ(Saved(conversion, "after.vorn"), Bytes(good.begin(), good.end()));
  EXPECT_EQ(other.ThresholdText(), "12");
  EXPECT_FALSE(other.HasPicture());
  EXPECT_FALSE(other.Work().SourceView.Written());
}

TEST_F(ProjectCommands, AMissingPictureStillOpensTheRestAndIsKeptForTheNextSave) {
  Work();
  const Bytes first = Saved(conversion, "p.vorn");
  std::filesystem::remove(folder / "picture.bmp");

  Recorder otherFront;
  Conversion other(otherFront, Guards::Refuse);
  // A missing picture is a warning returned, not a failure thrown, so the codebook and the screens
  // are there to be checked below.
  EXPECT_EQ(other.OpenProject(folder / "p.vorn"),
            "The project's picture could not be opened, so the project opened without it: Cannot read " +
                folder / "picture.bmp" + ": No such file or directory");
  EXPECT_FALSE(other.HasPicture());
  EXPECT_EQ(std::memcmp(other.Work().Codebook, conversion.Work().Codebook, kCodebookBytes), 0);
  EXPECT_EQ(std::memcmp(other.Work().ScreenBank, conversion.Work().ScreenBank, kScreenBankBytes), 0);
  // The result is drawn from the screen and the codebook alone.
  EXPECT_TRUE(SameSurface(other.ViewOf(View::Result), conversion.ViewOf(View::Result)));
  EXPECT_FALSE(other.ViewOf(View::Source).Written());
  // Equal bytes mean that the picture's entry and the scroll position outlive a session in which
  // the picture was never loaded.
  EXPECT_EQ(Saved(other, "again.vorn"), first);
}

TEST_F(ProjectCommands, ARelativePictureCountsFromTheProjectsFolder) {
  Work();
  std::string text;
  {
    const Bytes saved = Saved(conversion, "p.vorn");
    text.assign(saved.begin(), saved.end());
  }
  // The search relies on the project being saved with the picture's full path; were it not found,
  // replace would throw and not leave the text unchanged.
  const std::string absolute = "\"path\": \"" + folder / "picture.bmp" + "\"";
  text.replace(text.find(absolute), absolute.size(), "\"path\": \"picture.bmp\"");
  std::filesystem::create_directory(folder / "elsewhere");
  WriteBytes(folder / "relative.vorn", Bytes(text.begin(), text.end()));
  Recorder otherFront;
  Conversion other(otherFront, Guards::Refuse);
  // The working directory is never set to the scratch folder, so a path counted from there would
  // bring back the warning about the picture instead of an empty string.
  EXPECT_EQ(other.OpenProject(folder / "relative.vorn"), "");
  ExpectSameWork(conversion, other);
}

TEST_F(ProjectCommands, AScreenFileOpensIntoTheCurrentScreenAndCountsEmptySlots) {
  Work();
  conversion.SaveScreen(folder / "s.raw");
  conversion.SaveCodebook(folder / "c.raw");

  Recorder otherFront;
  Conversion other(otherFront, Guards::Refuse);
  // The codebook goes in first: the result view is drawn from both, and LoadScreen counts empty
  // slots against the codebook that is open.
  other.OpenCodebook(folder / "c.raw");
  other.ChooseScreen(2);
  EXPECT_EQ(other.LoadScreen(folder / "s.raw"), "");
  EXPECT_EQ(otherFront.status, "Opened " + folder / "s.raw" + " into screen 2");
  EXPECT_TRUE(other.HoldsWork(2));
  EXPECT_TRUE(SameSurface(other.ViewOf(View::Result), conversion.ViewOf(View::Result)));
  // What was loaded is already in raw files, so opening them leaves nothing to save.
  EXPECT_FALSE(other.HasUnsavedWork());

  // Slots 250..255 are empty after New on this picture; 40 cells name them.
  Bytes cells = ReadBytes(folder / "s.raw");
  for (int i = 0; i < 40; ++i) cells[i] = static_cast<std::uint8_t>(250 + i % 6);
  WriteBytes(folder / "empty.raw", cells);
  ASSERT_LT(conversion.Work().CodebookCursor, 250);
  // The count is of cells, not slots: 40 cells share the six slots 250..255. The text is a
  // warning, and the screen is loaded all the same.
  EXPECT_EQ(other.LoadScreen(folder / "empty.raw"), "40 cells name empty slots of the codebook, which show black");

  // Cells from a file are not the ones the screen was processed from.
  ASSERT_TRUE(conversion.HasTrainingRecord(2));
  // These are the very cells that the screen already holds, and the record is dropped even so.
  conversion.LoadScreen(folder / "s.raw");
  EXPECT_FALSE(conversion.HasTrainingRecord(2));

  // Any other length is refused, and the screen and its view stay.
  const Workspace before = other.Work();
  WriteBytes(folder / "short.raw", Bytes(999, 1));
  EXPECT_EQ(FailureOf([&] { other.LoadScreen(folder / "short.raw"); }),
            folder / "short.raw" + " is not a screen file: it is 999 bytes long, a screen file is 1000");
  EXPECT_EQ(std::memcmp(before.ScreenBank, other.Work().ScreenBank, kScreenBankBytes), 0);
  EXPECT_TRUE(SameSurface(before.ResultView, other.Work().ResultView));
}

// The left half black: its 500 cells map to the lowest empty slot, after greedy New (whose
// first cell, black, is slot 0) as after Optimise 256. Opened again, the program's own screen
// warns of nothing; cells moved onto another empty slot still warn.
TEST_F(ProjectCommands, AScreenAsTheProgramMadeItOpensWithoutAWarning) {
  std::vector<std::uint32_t> colours = Blocks(320, 200);
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 160; ++x) colours[y * 320 + x] = 0;
  WriteBytes(folder / "picture.bmp", EncodeBmp24(320, 200, colours));
  conversion.OpenImage(folder / "picture.bmp");
  conversion.ChooseDitherKind(DitherKind::None);
  conversion.NewCodebook();
  for (const bool optimised : {false, true}) {
    conversion.Process();  // again: opening a screen file dropped its training record
    if (optimised) conversion.Optimise(256);
    conversion.SaveScreen(folder / "s.raw");
    EXPECT_EQ(conversion.LoadScreen(folder / "s.raw"), "") << optimised;
    Bytes cells = ReadBytes(folder / "s.raw");
    // Cells are stored row by row, 40 to a row, so 499 is row 12, column 19 (12 * 40 + 19), in the
    // last black column. It must share its slot with cell 0.
    EXPECT_EQ(cells[0], cells[499]);
    ASSERT_LT(conversion.Work().CodebookCursor, 255);
    // Cell 40 is the first of row 1, so both are black. The other 498 stay on the lowest empty
    // slot, and the warning below must count 2, not 500.
    cells[0] = cells[40] = 255;  // two black cells, now on the last slot, empty
    WriteBytes(folder / "moved.raw", cells);
    EXPECT_EQ(conversion.LoadScreen(folder / "moved.raw"), "2 cells name empty slots of the codebook, which show black");
  }
}

TEST_F(ProjectCommands, WorkIsUnsavedUntilItIsInAProjectOrTheRawFiles) {
  EXPECT_FALSE(conversion.HasUnsavedWork());
  WriteBytes(folder / "picture.bmp", EncodeBmp24(320, 200, Blocks(320, 200)));
  conversion.OpenImage(folder / "picture.bmp");
  conversion.ChooseDitherKind(DitherKind::None);
  EXPECT_FALSE(conversion.HasUnsavedWork());  // options and pictures are not work
  conversion.NewCodebook();
  EXPECT_TRUE(conversion.HasUnsavedWork());
  conversion.SaveCodebook(folder / "c.raw");
  EXPECT_FALSE(conversion.HasUnsavedWork());
  // Saving just screen 0 further down is enough to clear the flag, so the test also relies on this
  // Process leaving the codebook as it is in c.raw.
  conversion.Process();
  EXPECT_TRUE(conversion.HasUnsavedWork());
  conversion.ChooseScreen(1);
  conversion.SaveScreen(folder / "s1.raw");  // another screen: screen 0 is still unsaved
  EXPECT_TRUE(conversion.HasUnsavedWork());
  conversion.ChooseScreen(0);
  conversion.SaveScreen(folder / "s0.raw");
  EXPECT_FALSE(conversion.HasUnsavedWork());
  // Emptying the codebook is a change like any other: the file saved earlier no longer matches it.
  conversion.ClearCodebook();
  EXPECT_TRUE(conversion.HasUnsavedWork());
  conversion.SaveProject(folder / "p.vorn");
  EXPECT_FALSE(conversion.HasUnsavedWork());
  conversion.AddCell(100, 100);
  EXPECT_TRUE(conversion.HasUnsavedWork());
  // Opening drops the cell just added and puts the saved state in its place, so nothing is left
  // unsaved.
  conversion.OpenProject(folder / "p.vorn");
  EXPECT_FALSE(conversion.HasUnsavedWork());
}

TEST_F(ProjectCommands, ExportsHoldTheScreensWithWorkAndNameWhatTheyWrote) {
  Work();
  EXPECT_EQ(conversion.Export(ExportFormat::Bin, folder / "level.bin"), std::vector<std::string>{folder / "level.bin"});
  EXPECT_EQ(front.status, "Exported " + folder / "level.bin");
  const Bytes bin = ReadBytes(folder / "level.bin");
  // 2048 bytes are 256 characters of 8, and 2000 are two screens of 1000 cells. The comparisons
  // below use fixed offsets, so a wrong size has to stop the test.
  ASSERT_EQ(bin.size(), 2048u + 2000u);
  const std::uint8_t* bank = conversion.Work().ScreenBank;
  // The bank keeps a screen every 1024 bytes but only 1000 of them are cells; the export packs
  // them without the gap. Screen 2 is read at 2048 in the bank and screen 5 at 5120, and they lie
  // at 2048 and 3048 in the file.
  EXPECT_TRUE(std::equal(bin.begin() + 2048, bin.begin() + 3048, bank + 2 * 1024));
  EXPECT_TRUE(std::equal(bin.begin() + 3048, bin.end(), bank + 5 * 1024));
  // The comma operator saves the codebook first and then yields its path to ReadBytes; the inner
  // parentheses keep the two from being taken as two arguments.
  EXPECT_EQ(Bytes(bin.begin(), bin.begin() + 2048),
            ReadBytes((conversion.SaveCodebook(folder / "c.raw"), folder / "c.raw")));

  conversion.Export(ExportFormat::Png, folder / "level.png");
  // The screen number goes in before the extension, and the files are named in the order written,
  // the screens ascending.
  EXPECT_EQ(front.status, "Exported " + folder / "level.png" + ", " + folder / "level-screen2.png" + ", " +
                              folder / "level-screen5.png");
}

}  // namespace
