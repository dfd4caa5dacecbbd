// Where screens come from: each Process remembers its picture and options (through Undo and
// Redo, in projects), pictures into screens in one run giving what one picture at a time
// gives, and a screen's picture opened again as it was.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "Conversion.h"
#include "FailureOf.h"
#include "FileFixtures.h"
#include "GifFixtures.h"
#include "Recorder.h"

namespace {

// 400 x 260, never darker than 128, a different grey in every 8 x 8 block, which `seed` moves.
std::vector<std::uint32_t> Blocks(int seed) {
  std::vector<std::uint32_t> colours(400 * 260);
  // The term x * y % 5 adds 0 to 4 inside a block, so blocks carry some texture instead of being
  // flat. With seed 0, pixel (8, 0) gives 37 % 128 + 128 = 165, and the multiplication copies that
  // byte into all three channels: 0xA5A5A5.
  for (int y = 0; y < 260; ++y)
    for (int x = 0; x < 400; ++x)
      colours[y * 400 + x] = ((x / 8 * (37 + seed) + y / 8 * 91 + x * y % 5 + 13 * seed) % 128 + 128) * 0x010101u;
  return colours;
}

// A GIF of `frames` whole-picture frames over 64 greys, and each frame alone as a still GIF.
GifShape GreyGif(int frames) {
  GifShape shape;
  shape.width = 160;
  shape.height = 120;
  // Greys run 0, 4, 8 up to 252, so the largest still fits a byte.
  for (int i = 0; i < 64; ++i)
    shape.globalColours.push_back({static_cast<GifByteType>(4 * i), static_cast<GifByteType>(4 * i),
                                   static_cast<GifByteType>(4 * i)});
  for (int f = 0; f < frames; ++f) {
    GifFrameShape frame;
    frame.width = 160;
    frame.height = 120;
    // Each frame moves the pattern on by 7 palette entries, which keeps neighbouring frames
    // distinct; % 64 keeps the index inside the palette. Pixel (0, 0) of frame 2 has index 14,
    // grey 56.
    for (int y = 0; y < 120; ++y)
      for (int x = 0; x < 160; ++x) frame.indices.push_back(static_cast<std::uint8_t>((x / 4 + y / 6 * 3 + 7 * f) % 64));
    shape.frames.push_back(frame);
  }
  return shape;
}

std::vector<std::uint8_t> ScreenBytes(const Conversion& c, int screen) {
  // Screens lie kScreenStride bytes apart in the bank, but just the first kCellsPerScreen bytes
  // are taken, so two screens compare by their cells alone. The result is a copy and keeps its
  // values when a later command changes the screen.
  const std::uint8_t* cells = c.Work().ScreenBank + kScreenStride * screen;
  return {cells, cells + kCellsPerScreen};
}

class Sources : public testing::Test {
 protected:
  // Must be declared before c, which is constructed from it.
  Recorder front;
  Conversion c{front, Guards::Refuse};
  ScratchFolder folder;

  // The file is written on the first call for a seed and reused afterwards, so repeated calls name
  // the same picture. After a test deletes the file, another call would write it again.
  std::string Picture(int seed) {
    const std::string path = folder / ("picture" + std::to_string(seed) + ".bmp");
    if (!std::filesystem::exists(path)) WriteBytes(path, EncodeBmp24(400, 260, Blocks(seed)));
    return path;
  }
  // A codebook from picture 0, so that every screen maps over the same one.
  void Start(Conversion& conversion) {
    conversion.OpenImage(Picture(0));
    // Set before NewCodebook so the codebook is made under this threshold. Later expectations of
    // "6" rest on it, and picture 0 stays the open picture when Start returns.
    conversion.SetThresholdText("6");
    conversion.NewCodebook();
  }
};

TEST_F(Sources, AProcessRemembersThePictureAndItsOptions) {
  Start(c);
  EXPECT_EQ(c.Origin(3), nullptr);
  c.ChooseDitherKind(DitherKind::Atkinson);
  c.SetDitherStrength(70);
  c.SetTone({10, -20, 1.5, false});
  c.ChooseGrid(true);
  c.ScrollTo(-16, -8);
  c.ChooseScreen(3);
  c.Process();
  ASSERT_NE(c.Origin(3), nullptr);
  // The comparison below covers the whole struct, so the fields left unset here, such as the frame
  // mode, must have been recorded with their default values.
  ScreenSource expected;
  expected.path = std::filesystem::absolute(Picture(0)).string();
  expected.horizontal = -16;
  expected.vertical = -8;
  expected.tone = {10, -20, 1.5, false};
  expected.dither = DitherKind::Atkinson;
  expected.ditherStrength = 70;
  expected.threshold = "6";
  expected.grid = true;
  EXPECT_EQ(c.Origin(3)->source, expected);
  ASSERT_NE(c.Origin(3)->greys, nullptr);
  EXPECT_EQ(c.SourceName(3), "picture0.bmp");
  EXPECT_EQ(c.SourceName(4), "");
}

TEST_F(Sources, UndoAndRedoCarryTheSourceAndScreenDataHasNone) {
  Start(c);
  c.Process();
  // Kept as a pointer because Undo is expected to bring back this very object, not an equal copy.
  const ScreenOrigin* first = c.Origin(0);
  c.OpenImage(Picture(1));
  c.Process();
  EXPECT_EQ(c.SourceName(0), "picture1.bmp");
  c.Undo();
  EXPECT_EQ(c.Origin(0), first);
  // The steps so far are New codebook, Process and Process; opening a picture is none. This second
  // Undo takes back the first Process, leaving the screen without a source.
  c.Undo();
  EXPECT_EQ(c.Origin(0), nullptr);
  c.Redo();
  c.Redo();
  EXPECT_EQ(c.SourceName(0), "picture1.bmp");
  c.SaveScreen(folder / "screen.raw");
  // The cells read back are those just saved, yet the load must count as a step because it drops
  // the source. Otherwise the Undo below would take back the second Process and give picture0.bmp.
  c.LoadScreen(folder / "screen.raw");
  EXPECT_EQ(c.Origin(0), nullptr);
  c.Undo();
  EXPECT_EQ(c.SourceName(0), "picture1.bmp");
}

// The seen figures, asked again and again, follow every change to what they measure: the
// codebook, the screen's cells and its picture's greys. A new conversion opened from a project
// of the same moment, which has measured nothing yet, gives the figures to expect.
TEST_F(Sources, SeenFiguresFollowTheCodebookTheCellsAndTheGreys) {
  Start(c);
  c.Process();
  const auto fresh = [&](const char* name) {
    c.SaveProject(folder / name);
    Recorder otherFront;
    Conversion other(otherFront, Guards::Refuse);
    other.OpenProject(folder / name);
    return other.SeenOf(0);
  };
  const SeenFigures first = c.SeenOf(0);
  ASSERT_TRUE(first.known);
  EXPECT_EQ(c.SeenOf(0).normal, first.normal);
  const int slot = c.Work().ScreenBank[0];
  Cell white;
  white.fill(3);
  c.SetCharacter(slot, white);  // the codebook
  const SeenFigures edited = c.SeenOf(0);
  EXPECT_NE(edited.normal, first.normal);
  EXPECT_EQ(edited.normal, fresh("edited.vorn").normal);
  c.Undo();
  EXPECT_EQ(c.SeenOf(0).normal, first.normal);
  c.PlaceSlot(0, 0);  // the cells: the cursor's slot, after the last filled one, is empty
  const SeenFigures placed = c.SeenOf(0);
  EXPECT_NE(placed.normal, first.normal);
  EXPECT_EQ(placed.close, fresh("placed.vorn").close);
  c.Undo();
  // The greys alone: flat grey 100, undithered, all level 1; a little brighter, the same cells.
  WriteBytes(folder / "flat.bmp", EncodeBmp24(320, 200, std::vector<std::uint32_t>(320 * 200, 0x646464u)));
  c.ChooseDitherKind(DitherKind::None);
  c.OpenImage(folder / "flat.bmp");
  c.Process();
  const SeenFigures flat = c.SeenOf(0);
  const std::vector<std::uint8_t> cells = ScreenBytes(c, 0);
  c.SetTone({1, 0, 1.0, false});
  c.Process();
  ASSERT_EQ(ScreenBytes(c, 0), cells);
  EXPECT_NE(c.SeenOf(0).normal, flat.normal);
  EXPECT_EQ(c.SeenOf(0).normal, fresh("brighter.vorn").normal);
}

TEST_F(Sources, ProjectsKeepEachScreensSource) {
  Start(c);
  c.ChooseScreen(2);
  c.ChooseFrame(FrameMode::Fill);
  c.Process();
  c.SaveProject(folder / "p.vorn");
  Recorder otherFront;
  Conversion other(otherFront, Guards::Refuse);
  other.OpenProject(folder / "p.vorn");
  ASSERT_NE(other.Origin(2), nullptr);
  EXPECT_EQ(other.Origin(2)->source, c.Origin(2)->source);
  EXPECT_EQ(other.Origin(2)->source.frame, FrameMode::Fill);
  // The picture's greys are kept too, so the seen figures are the same after opening.
  ASSERT_NE(c.Origin(2)->greys, nullptr);
  ASSERT_NE(other.Origin(2)->greys, nullptr);
  EXPECT_EQ(std::memcmp(other.Origin(2)->greys.get(), c.Origin(2)->greys.get(), sizeof(ScreenGreys)), 0);
  const SeenFigures before = c.SeenOf(2), after = other.SeenOf(2);
  EXPECT_TRUE(before.known);
  EXPECT_TRUE(after.known);
  EXPECT_EQ(after.normal, before.normal);
  EXPECT_EQ(after.close, before.close);
  for (int n = 0; n < kScreens; ++n)
    if (n != 2) {
      EXPECT_EQ(other.Origin(n), nullptr) << n;
    }
}

TEST_F(Sources, PicturesIntoScreensGiveWhatOneAtATimeGives) {
  Start(c);
  c.ChooseScreen(4);
  std::vector<std::size_t> asked;
  EXPECT_EQ(c.ProcessEach({Picture(1), Picture(2), Picture(3)},
                          [&](std::size_t picture, int done) {
                            // Packs both arguments into one number: 11 means picture 1 was asked
                            // about with 1 screen done. The callback therefore runs before each
                            // picture, not after it.
                            asked.push_back(picture * 10 + done);
                            return true;
                          }),
            3);
  EXPECT_EQ(asked, (std::vector<std::size_t>{0, 11, 22}));
  EXPECT_EQ(c.Screen(), 6);  // the last stays shown
  EXPECT_EQ(c.UndoName(), "Open Pictures as Screens");

  Recorder otherFront;
  Conversion one(otherFront, Guards::Refuse);
  Start(one);
  for (int k = 1; k <= 3; ++k) {
    // Screens 4, 5 and 6, the ones the run fills when it starts at screen 4.
    one.ChooseScreen(3 + k);
    one.OpenImage(Picture(k));
    one.Process();
  }
  // Compares the whole bank, so a run that touched a screen outside 4 to 6 would fail here too.
  for (int n = 0; n < kScreens; ++n) {
    EXPECT_EQ(ScreenBytes(c, n), ScreenBytes(one, n)) << n;
    EXPECT_EQ(c.HoldsWork(n), one.HoldsWork(n)) << n;
  }
  EXPECT_EQ(c.SourceName(5), "picture2.bmp");
  // One step for the whole run.
  c.Undo();
  for (int n = 4; n <= 6; ++n) EXPECT_FALSE(c.HoldsWork(n)) << n;
}

TEST_F(Sources, AnAnimatedGifGivesEveryFrameAsItsStillFrameWould) {
  Start(c);
  WriteBytes(folder / "anim.gif", EncodeGif(GreyGif(3)));
  for (int f = 0; f < 3; ++f) {
    GifShape still = GreyGif(3);
    still.frames = {still.frames[f]};
    WriteBytes(folder / ("still" + std::to_string(f) + ".gif"), EncodeGif(still));
  }
  c.ChooseFrame(FrameMode::Fit);
  EXPECT_EQ(c.ProcessEach({folder / "anim.gif", Picture(5)}), 4);
  EXPECT_EQ(front.status, "Processed 2 pictures into 4 screens");
  Recorder otherFront;
  Conversion one(otherFront, Guards::Refuse);
  Start(one);
  one.ChooseFrame(FrameMode::Fit);
  for (int f = 0; f < 3; ++f) {
    one.ChooseScreen(f);
    one.OpenImage(folder / ("still" + std::to_string(f) + ".gif"));
    one.Process();
    EXPECT_EQ(ScreenBytes(c, f), ScreenBytes(one, f)) << f;
    EXPECT_EQ(c.Origin(f)->source.gifFrame, f);
  }
  EXPECT_EQ(c.SourceName(2), "anim.gif #2");
  EXPECT_EQ(c.SourceName(0), "anim.gif");
  EXPECT_EQ(c.SourceName(3), "picture5.bmp");
}

TEST_F(Sources, ARunStopsAtAPictureThatFailsAndWhenTheScreensAreFull) {
  Start(c);
  // A PNG signature followed by two bytes, too short to hold even the header chunk, so decoding
  // must fail.
  WriteBytes(folder / "broken.png", Bytes{0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n', 0, 0});
  const std::string broken = folder / "broken.png";
  EXPECT_NE(FailureOf([&] { c.ProcessEach({Picture(1), broken, Picture(2)}); }).find(broken), std::string::npos);
  // The picture before the broken one keeps its screen, and the run ends there: picture 2 isn't
  // put on screen 1. What was done is still one step to undo.
  EXPECT_TRUE(c.HoldsWork(0));
  EXPECT_FALSE(c.HoldsWork(1));
  EXPECT_EQ(c.UndoName(), "Open Pictures as Screens");

  c.ChooseScreen(62);
  WriteBytes(folder / "anim.gif", EncodeGif(GreyGif(3)));
  // Screens 62 and 63 take two frames: one frame and one picture are left.
  EXPECT_EQ(FailureOf([&] { c.ProcessEach({folder / "anim.gif", Picture(2)}); }),
            "2 pictures left over: 64 screens are full");
  EXPECT_TRUE(c.HoldsWork(62) && c.HoldsWork(63));
  EXPECT_EQ(c.Screen(), 63);
  c.ChooseScreen(63);
  EXPECT_EQ(FailureOf([&] { c.ProcessEach({Picture(1), Picture(2)}); }), "1 picture left over: 64 screens are full");
  // The screens are exactly full: nothing is left over.
  c.ChooseScreen(63);
  EXPECT_EQ(c.ProcessEach({Picture(3)}), 1);
}

TEST_F(Sources, CancelKeepsTheScreensDone) {
  Start(c);
  // The callback refuses picture 2, after pictures 0 and 1 have filled their screens. Stopping
  // this way returns the count done instead of failing.
  EXPECT_EQ(c.ProcessEach({Picture(1), Picture(2), Picture(3)}, [](std::size_t picture, int) { return picture < 2; }),
            2);
  EXPECT_TRUE(c.HoldsWork(0) && c.HoldsWork(1));
  EXPECT_FALSE(c.HoldsWork(2));
  EXPECT_EQ(FailureOf([&] { c.ProcessEach({}); }), "no pictures given");
}

TEST_F(Sources, ReopenGivesThePictureBackAsItWasProcessed) {
  Start(c);
  c.ChooseDitherKind(DitherKind::FloydSteinberg);
  c.SetTone({0, 25, 1.0, true});
  c.ScrollTo(-40, -12);
  c.ChooseMatch(Matching::Seen);
  c.ChooseScreen(9);
  c.Process();
  const std::vector<std::uint8_t> processed = ScreenBytes(c, 9);
  // Everything changed since.
  c.ChooseScreen(1);
  c.OpenImage(Picture(4));
  c.ChooseDitherKind(DitherKind::None);
  c.SetTone({});
  c.SetThresholdText("30");
  c.ChooseMatch(Matching::Sad);
  c.Reopen(9);
  EXPECT_EQ(c.Match(), Matching::Seen);
  EXPECT_EQ(c.Screen(), 9);
  EXPECT_EQ(c.Kind(), DitherKind::FloydSteinberg);
  EXPECT_EQ(c.Tone(), (ToneSettings{0, 25, 1.0, true}));
  EXPECT_EQ(c.ThresholdText(), "6");
  EXPECT_EQ(c.Scroll().h, -40);
  EXPECT_EQ(c.Scroll().v, -12);
  // Processing into another screen leaves screen 9 alone. Equal bytes are possible because nothing
  // since the first Process changed the codebook, which Reopen isn't asked to restore.
  c.ChooseScreen(10);
  c.Process();
  EXPECT_EQ(ScreenBytes(c, 10), processed);
  EXPECT_EQ(FailureOf([&] { c.Reopen(20); }), "screen 20 has no source picture");
  // Reopening reads the picture from its file again, so without the file it must fail, before it
  // moves to screen 9 or alters an option.
  std::filesystem::remove(Picture(0));
  EXPECT_NE(FailureOf([&] { c.Reopen(9); }), "(no failure)");
  EXPECT_EQ(c.Screen(), 10);  // nothing changed
}

}  // namespace
