// The picture options through the conversion: framing with its scroll, tone, the dithers,
// and that their defaults leave every byte as it was.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>

#include "Conversion.h"
#include "Failure.h"
#include "FileFixtures.h"
#include "Quantizer.h"
#include "Recorder.h"

namespace {

constexpr std::uint32_t kRed = 0xFF0000, kWhite = 0xFFFFFF;

// A one-pixel red border around white.
std::vector<std::uint32_t> Bordered(int width, int height) {
  std::vector<std::uint32_t> colours(static_cast<std::size_t>(width) * height, kWhite);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      if (x == 0 || y == 0 || x == width - 1 || y == height - 1) colours[y * width + x] = kRed;
  return colours;
}

// Every pixel different, from a fixed sequence.
std::vector<std::uint32_t> Varied(int width, int height) {
  std::vector<std::uint32_t> colours(static_cast<std::size_t>(width) * height);
  std::uint32_t state = 7;
  for (std::uint32_t& c : colours) c = (state = state * 1664525u + 1013904223u) >> 8;
  return colours;
}

class PictureOptions : public testing::Test {
 protected:
  Recorder front;
  Conversion conversion{front, Guards::Refuse};
  const Workspace& ws = conversion.Work();
  ScratchFolder folder;

  void Open(int width, int height, const std::vector<std::uint32_t>& colours) {
    WriteBytes(folder / "picture.bmp", EncodeBmp24(width, height, colours));
    conversion.OpenImage(folder / "picture.bmp");
  }
  Colour Source(int x, int y) const { return ws.SourceView.ReadPixel(x, y); }
  Colour Preview(int x, int y) const { return ws.PreviewView.ReadPixel(x, y); }
  bool PreviewEquals(const Workspace& other) const {
    return std::memcmp(ws.PreviewView.Bits(), other.PreviewView.Bits(), 4 * kViewWidth * kViewHeight) == 0 &&
           std::memcmp(ws.LevelMap, other.LevelMap, sizeof(ws.LevelMap)) == 0;
  }
};

// Today's preview of a picture, made by the engine's own steps.
struct QuietHost : EngineHost {
  std::string DiffThresholdText() override { return "8"; }
  int ScreenNumber() override { return 0; }
  void SetProgress(int) override {}
};

TEST_F(PictureOptions, DefaultsAndOptionsTakenBackLeaveTodaysBytes) {
  EXPECT_EQ(conversion.Frame(), FrameMode::Actual);
  EXPECT_EQ(conversion.Kind(), DitherKind::Ordered4);
  EXPECT_EQ(conversion.DitherStrength(), 100);
  EXPECT_EQ(conversion.Tone().brightness, 0);
  EXPECT_EQ(conversion.Tone().gamma, 1.0);
  EXPECT_FALSE(conversion.Tone().autoLevels);

  const std::vector<std::uint32_t> colours = Varied(400, 300);
  auto today = std::make_unique<Workspace>();
  Picture picture;
  picture.width = 400;
  picture.height = 300;
  for (std::uint32_t c : colours) picture.pixels.push_back(0xFF000000u | c);
  QuietHost host;
  today->SourceView.DrawPicture(picture, 0, 0);
  CaptureLuma(*today, host);
  QuantizePreview(*today, DitherKind::Ordered4, true);

  Open(400, 300, colours);
  EXPECT_TRUE(PreviewEquals(*today));
  conversion.SetTone({30, -20, 2.5, true});
  conversion.ChooseDitherKind(DitherKind::Atkinson);
  conversion.SetDitherStrength(40);
  conversion.ChooseFrame(FrameMode::Fill);
  EXPECT_FALSE(PreviewEquals(*today));
  conversion.ChooseFrame(FrameMode::Actual);
  conversion.SetTone(ToneSettings{});
  conversion.ChooseDitherKind(DitherKind::Ordered4);
  EXPECT_TRUE(PreviewEquals(*today));
  EXPECT_EQ(front.scrolls.back(), (ScrollState{0, 0, -80, -100}));
}

TEST_F(PictureOptions, FitShowsTheWholePictureCentredOnBlack) {
  Open(160, 50, Bordered(160, 50));
  conversion.ChooseFrame(FrameMode::Fit);
  // Twice the size, 320 x 100 from row 50: the border two pixels wide.
  EXPECT_EQ(Source(0, 49), 0x000000u);
  EXPECT_EQ(Source(0, 50), kRed);
  EXPECT_EQ(Source(2, 52), kWhite);
  EXPECT_EQ(Source(319, 149), kRed);
  EXPECT_EQ(Source(319, 150), 0x000000u);
  EXPECT_EQ(front.scrolls.back(), (ScrollState{0, 0, 0, 0}));
}

TEST_F(PictureOptions, FillStartsFromTheMiddleAndPansOverTheRest) {
  conversion.ChooseFrame(FrameMode::Fill);  // before any picture: kept for the next
  Open(160, 50, Bordered(160, 50));
  // Four times the size, 640 x 200; the view shows its columns 160..479.
  EXPECT_EQ(front.scrolls.back(), (ScrollState{-160, 0, -320, 0}));
  EXPECT_EQ(Source(0, 3), kRed);
  EXPECT_EQ(Source(0, 100), kWhite);
  conversion.ScrollTo(-320, 0);
  EXPECT_EQ(Source(316, 100), kRed);
  EXPECT_EQ(Source(315, 100), kWhite);
  conversion.ChooseFrame(FrameMode::Actual);
  EXPECT_EQ(ws.SourcePicture.width, 160);
  EXPECT_EQ(ws.SourcePicture.height, 50);
  EXPECT_EQ(Source(159, 49), kRed);
  EXPECT_EQ(front.scrolls.back().h, 0);
  EXPECT_EQ(front.scrolls.back().v, 0);
}

TEST_F(PictureOptions, FramedJpegsDecodeSmallerAndActualSizeDecodesAgain) {
  // 1280 x 800 covers the view at 320 x 200; at half size it still has twice that.
  WriteBytes(folder / "photo.jpg", EncodeJpeg(1280, 800, 3, Gradient, 80));
  conversion.ChooseFrame(FrameMode::Fit);
  conversion.OpenImage(folder / "photo.jpg");
  EXPECT_EQ(ws.SourcePicture.width, 320);
  conversion.ChooseFrame(FrameMode::Fill);  // the half-size picture serves
  conversion.ChooseFrame(FrameMode::Actual);
  EXPECT_EQ(ws.SourcePicture.width, 1280);
  EXPECT_EQ(ws.SourcePicture.height, 800);
  EXPECT_EQ(front.scrolls.back(), (ScrollState{0, 0, -960, -600}));

  // Gone before it could be decoded at full size again: nothing changes.
  conversion.ChooseFrame(FrameMode::Fit);
  conversion.OpenImage(folder / "photo.jpg");
  std::filesystem::remove(folder / "photo.jpg");
  const std::vector<std::uint32_t> shown = ws.SourcePicture.pixels;
  EXPECT_THROW(conversion.ChooseFrame(FrameMode::Actual), Failure);
  EXPECT_EQ(conversion.Frame(), FrameMode::Fit);
  EXPECT_EQ(ws.SourcePicture.pixels, shown);
}

TEST_F(PictureOptions, FramingAfterOpeningDecodesAgainAsFramingFirstWould) {
  // 2560 x 1600 covers the view at 320 x 200 and has twice that at a quarter of its size,
  // which the library's scaled decode makes differently from averaging the full picture.
  WriteBytes(folder / "photo.jpg", EncodeJpeg(2560, 1600, 3, Gradient, 80));
  for (const FrameMode mode : {FrameMode::Fit, FrameMode::Fill}) {
    Recorder firstFront;
    Conversion first{firstFront, Guards::Refuse};
    first.ChooseFrame(mode);
    first.OpenImage(folder / "photo.jpg");

    conversion.ChooseFrame(FrameMode::Actual);
    conversion.OpenImage(folder / "photo.jpg");
    ASSERT_EQ(ws.SourcePicture.width, 2560);
    conversion.ChooseFrame(mode);
    EXPECT_EQ(ws.SourcePicture.width, first.Work().SourcePicture.width);
    EXPECT_EQ(ws.SourcePicture.height, first.Work().SourcePicture.height);
    EXPECT_TRUE(ws.SourcePicture.pixels == first.Work().SourcePicture.pixels) << static_cast<int>(mode);
    EXPECT_TRUE(PreviewEquals(first.Work())) << static_cast<int>(mode);
  }
  // Back in Actual size the picture is whole again.
  conversion.ChooseFrame(FrameMode::Actual);
  EXPECT_EQ(ws.SourcePicture.width, 2560);
  EXPECT_EQ(ws.SourcePicture.height, 1600);
}

TEST_F(PictureOptions, FramingAfterOpeningAFileGoneFramesThePictureAtFullSize) {
  WriteBytes(folder / "photo.jpg", EncodeJpeg(1280, 800, 3, Gradient, 80));
  conversion.OpenImage(folder / "photo.jpg");
  std::filesystem::remove(folder / "photo.jpg");
  conversion.ChooseFrame(FrameMode::Fit);  // no error: the picture open is framed
  EXPECT_EQ(conversion.Frame(), FrameMode::Fit);
  EXPECT_EQ(ws.SourcePicture.width, 320);
  EXPECT_EQ(ws.SourcePicture.height, 200);
  conversion.ChooseFrame(FrameMode::Actual);  // the full picture was kept: no decode
  EXPECT_EQ(ws.SourcePicture.width, 1280);
}

TEST_F(PictureOptions, ToneWorksOnTheCapturedLumaEachTimeAnew) {
  conversion.ChooseDitherKind(DitherKind::None);
  Open(320, 200, std::vector<std::uint32_t>(320 * 200, 0x646464));  // grey 100: level 1
  EXPECT_EQ(Preview(0, 0), 0x444444u);
  // Brightness 50 adds a quarter of the range: 163.75 rounds to 164, level 2; set twice,
  // it is still added once.
  conversion.SetTone({50, 0, 1.0, false});
  conversion.SetTone({50, 0, 1.0, false});
  EXPECT_EQ(ws.LumaBuffer[0][0], 164);
  EXPECT_EQ(Preview(0, 0), 0x6C6C6Cu);
  conversion.SetTone({0, 0, 1.0, false});
  EXPECT_EQ(Preview(0, 0), 0x444444u);
  // Out of range: clamped.
  conversion.SetTone({500, -500, 9.0, false});
  EXPECT_EQ(conversion.Tone().brightness, 100);
  EXPECT_EQ(conversion.Tone().contrast, -100);
  EXPECT_EQ(conversion.Tone().gamma, 5.0);
}

TEST_F(PictureOptions, AutoLevelsLeaveFitsMarginsOut) {
  // Grey 100 on the left half, 150 on the right; in Fit, black above and below. Stretched
  // 100..150 to 0..255 they are levels 0 and 3; had the margins counted, 100 would stay 100.
  std::vector<std::uint32_t> halves(320 * 100);
  for (int y = 0; y < 100; ++y)
    for (int x = 0; x < 320; ++x) halves[y * 320 + x] = x < 160 ? 0x646464 : 0x969696;
  conversion.ChooseDitherKind(DitherKind::None);
  conversion.ChooseFrame(FrameMode::Fit);
  Open(320, 100, halves);
  EXPECT_EQ(Preview(10, 100), 0x444444u);
  EXPECT_EQ(Preview(300, 100), 0x6C6C6Cu);
  conversion.SetTone({0, 0, 1.0, true});
  EXPECT_EQ(Preview(10, 100), 0x000000u);
  EXPECT_EQ(Preview(300, 100), 0x959595u);
  EXPECT_EQ(Preview(10, 10), 0x000000u);
}

TEST_F(PictureOptions, DithersBeyondTheRadioButtons) {
  Open(320, 200, Varied(320, 200));
  conversion.ChooseDitherKind(DitherKind::None);
  auto none = std::make_unique<Workspace>(ws);
  conversion.ChooseDitherKind(DitherKind::FloydSteinberg);
  EXPECT_EQ(conversion.Kind(), DitherKind::FloydSteinberg);
  EXPECT_FALSE(PreviewEquals(*none));
  conversion.SetDitherStrength(0);  // no error passed on: no dither
  EXPECT_TRUE(PreviewEquals(*none));
  conversion.SetDitherStrength(250);
  EXPECT_EQ(conversion.DitherStrength(), 100);
  conversion.ChooseDitherKind(DitherKind::None);
  EXPECT_EQ(conversion.Kind(), DitherKind::None);
  EXPECT_TRUE(PreviewEquals(*none));
}

}  // namespace
