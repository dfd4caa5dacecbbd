/*
 * Checks how pictures are placed, scaled and scrolled for a 320 x 200 frame, against numbers
 * worked out by hand. Most framing tests draw a picture with a coloured border or halves, frame
 * it, and probe single pixels on both sides of an expected edge, so a placement or scale off by
 * one pixel shows up. The box filter tests go below that and compare whole scaled pictures,
 * averaged either on the sRGB values or in linear light.
 */
#include <gtest/gtest.h>

#include "Framing.h"

namespace {

// Pixels are packed with alpha in the top byte, then red, green and blue.
constexpr std::uint32_t kBlack = 0xFF000000u, kWhite = 0xFFFFFFFFu, kRed = 0xFFFF0000u, kBlue = 0xFF0000FFu;

// A border of the given thickness in one colour around white.
Picture Bordered(int width, int height, int thickness, std::uint32_t border) {
  Picture p = FilledPicture(width, height, kWhite);
  // With width 160 and thickness 1, columns 0 and 159 are painted and 1 to 158 stay white; rows
  // work the same way.
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      if (x < thickness || y < thickness || x >= width - thickness || y >= height - thickness) p.Row(y)[x] = border;
  return p;
}

// A row of pixels from 0xRRGGBB values.
Picture Row(std::initializer_list<std::uint32_t> colours) {
  Picture p = FilledPicture(static_cast<int>(colours.size()), 1, 0);
  int x = 0;
  // The alpha byte is forced to opaque, so 0x5A5A5A is stored as 0xFF5A5A5A.
  for (std::uint32_t c : colours) p.Row(0)[x++] = 0xFF000000u | c;
  return p;
}

struct Probe {
  int x, y;
  std::uint32_t colour;
};

// Uses EXPECT so that one wrong pixel does not hide the others. The row is indexed directly, so a
// probe has to lie inside the picture.
void ExpectProbes(const Picture& p, std::initializer_list<Probe> probes) {
  for (const Probe& probe : probes)
    EXPECT_EQ(p.Row(probe.y)[probe.x], probe.colour) << "at " << probe.x << ", " << probe.y;
}

TEST(Framing, PlacementsKeepTheAspectAndCentre) {
  struct Case {
    int width, height;
    Placement fit, fill;
  };
  // Fit scales by the smaller of 320 / width and 200 / height, fill by the larger. For 160 x 50
  // these are 2 and 4: fit gives 320 x 100 with (200 - 100) / 2 = 50 rows above, fill gives 640 x
  // 200. Odd slack rounds down: one pixel wide leaves 319 columns, so left is 159.
  const Case cases[] = {
      {640, 400, {0, 0, 320, 200}, {0, 0, 320, 200}},
      {160, 50, {0, 50, 320, 100}, {0, 0, 640, 200}},
      {100, 100, {60, 0, 200, 200}, {0, 0, 320, 320}},
      {80, 200, {120, 0, 80, 200}, {0, 0, 320, 800}},
      {641, 400, {0, 0, 320, 200}, {0, 0, 321, 200}},  // 199.69 rounds to 200; 320.5 up to 321
      {3, 1000, {159, 0, 1, 200}, {0, 0, 320, 106667}},
      {1, 1000, {159, 0, 1, 200}, {0, 0, 320, 320000}},  // 0.2 wide is kept at one pixel
      {16384, 1, {0, 99, 320, 1}, {0, 0, 3276800, 200}},
  };
  for (const Case& c : cases) {
    const Placement fit = FitPlacement(c.width, c.height), fill = FillPlacement(c.width, c.height);
    EXPECT_EQ(fit.left, c.fit.left) << c.width << " x " << c.height;
    EXPECT_EQ(fit.top, c.fit.top) << c.width << " x " << c.height;
    EXPECT_EQ(fit.width, c.fit.width) << c.width << " x " << c.height;
    EXPECT_EQ(fit.height, c.fit.height) << c.width << " x " << c.height;
    EXPECT_EQ(fill.width, c.fill.width) << c.width << " x " << c.height;
    EXPECT_EQ(fill.height, c.fill.height) << c.width << " x " << c.height;
  }
}

TEST(Framing, FitCentresTheWholePictureOnBlack) {
  // 160 x 50 doubles to 320 x 100 at row 50: its one-pixel border becomes two pixels.
  const Picture wide = FitPicture(Bordered(160, 50, 1, kRed));
  ASSERT_EQ(wide.width, 320);
  ASSERT_EQ(wide.height, 200);
  ExpectProbes(wide, {{0, 0, kBlack},
                      {319, 49, kBlack},
                      {0, 50, kRed},
                      {319, 51, kRed},
                      {1, 100, kRed},
                      {2, 100, kWhite},
                      {318, 100, kRed},
                      {317, 100, kWhite},
                      {160, 52, kWhite},
                      {160, 148, kRed},
                      {160, 149, kRed},
                      {160, 150, kBlack},
                      {319, 199, kBlack}});
  // 100 x 100 doubles to 200 x 200 at column 60.
  const Picture square = FitPicture(Bordered(100, 100, 1, kBlue));
  // The square takes columns 60 to 259 and the full height, so its border covers columns 60, 61,
  // 258 and 259, and columns 59 and 260 are already black.
  ExpectProbes(square, {{59, 100, kBlack},
                        {60, 100, kBlue},
                        {61, 0, kBlue},
                        {62, 100, kWhite},
                        {258, 199, kBlue},
                        {259, 100, kBlue},
                        {260, 100, kBlack},
                        {257, 100, kWhite}});
  // 640 x 400 halves: its two-pixel border becomes one.
  const Picture large = FitPicture(Bordered(640, 400, 2, kBlue));
  ExpectProbes(
      large,
      {{0, 0, kBlue}, {160, 0, kBlue}, {1, 1, kWhite}, {318, 198, kWhite}, {319, 100, kBlue}, {100, 199, kBlue}});
}

TEST(Framing, FillCoversTheFrameAndIsPannedFromItsCentre) {
  // 160 x 50 grows four times to 640 x 200; the view starts on its middle 320 columns.
  const Picture wide = FillPicture(Bordered(160, 50, 1, kRed));
  ASSERT_EQ(wide.width, 640);
  ASSERT_EQ(wide.height, 200);
  // The border grows four times as well: columns 0 to 3 and 636 to 639, rows 0 to 3 and 196 to
  // 199.
  ExpectProbes(wide, {{0, 0, kRed},
                      {3, 100, kRed},
                      {4, 100, kWhite},
                      {636, 100, kRed},
                      {635, 100, kWhite},
                      {320, 3, kRed},
                      {320, 4, kWhite},
                      {320, 196, kRed},
                      {320, 195, kWhite},
                      {639, 199, kRed}});
  // The position is the negated half of what overhangs: (640 - 320) / 2 = 160 columns lie left of
  // the view. The height fits exactly and stays at 0.
  EXPECT_EQ(CentredScrollPosition(wide.width, 320), -160);
  EXPECT_EQ(CentredScrollPosition(wide.height, 200), 0);
  // 80 x 200 to 320 x 800, starting 300 rows down.
  const Picture tall = FillPicture(Bordered(80, 200, 1, kBlue));
  ASSERT_EQ(tall.width, 320);
  ASSERT_EQ(tall.height, 800);
  ExpectProbes(tall, {{3, 400, kBlue}, {4, 400, kWhite}, {316, 400, kBlue}, {100, 796, kBlue}, {100, 795, kWhite}});
  EXPECT_EQ(CentredScrollPosition(tall.height, 200), -300);
}

TEST(Framing, CentredScrollPositionTakesTheSmallerHalf) {
  // An odd overhang leaves the extra pixel on the far side: 323 - 320 = 3 gives -1, and 321 gives
  // 0. Content smaller than the view, 100 in 320, stays at 0 and is not moved inwards.
  const int cases[][3] = {{640, 320, -160}, {321, 320, 0}, {323, 320, -1}, {320, 320, 0}, {100, 320, 0}};
  for (const auto& c : cases) EXPECT_EQ(CentredScrollPosition(c[0], c[1]), c[2]) << c[0];
}

TEST(Framing, FillKeepsTheCentreOfAnOverlongPicture) {
  // 16384 x 1 would grow to 3276800 x 200; the middle 16384 columns are source columns
  // 8151.04 to 8232.96, so the red half ends exactly at output column 8192.
  Picture strip = FilledPicture(16384, 1, kBlue);
  for (int x = 0; x < 8192; ++x) strip.Row(0)[x] = kRed;
  const Picture filled = FillPicture(strip);
  // The width is capped, and the picture is cropped rather than squeezed: the scale stays at 200,
  // so an output column spans 1/200 of a source column and 8192 / 200 = 40.96 leads from 8151.04
  // to 8192.
  ASSERT_EQ(filled.width, kMaxFramedSide);
  ASSERT_EQ(filled.height, 200);
  ExpectProbes(filled, {{0, 0, kRed}, {8191, 100, kRed}, {8192, 100, kBlue}, {16383, 199, kBlue}});
}

// An empty picture has no aspect to scale by; both modes must still return a full black frame, so
// callers get a usable size.
TEST(Framing, EmptyPicturesFrameAsBlack) {
  const Picture empty;
  for (const Picture& p : {FitPicture(empty), FillPicture(empty)}) {
    ASSERT_EQ(p.width, 320);
    ASSERT_EQ(p.height, 200);
    ExpectProbes(p, {{0, 0, kBlack}, {319, 199, kBlack}});
  }
}

TEST(BoxFilter, AveragesTheExactFootprint) {
  struct Case {
    Picture source;
    int width, height;
    ScaleLight light;
    std::vector<std::uint32_t> expected;
  };
  Picture square = FilledPicture(2, 2, 0);
  // Row by row from the top left. Red averages 100 / 4 = 25 (0x19), green 100 / 4 = 25 and blue
  // 400 / 4 = 100 (0x64), so a mix-up between components changes the result.
  square.pixels = {0xFF0A00C8, 0xFF1400C8, 0xFF1E0000, 0xFF286400};
  const Case cases[] = {
      // Three to two: (0 + 90 / 2) / 1.5 = 30 and (90 / 2 + 180) / 1.5 = 150.
      {Row({0x000000, 0x5A5A5A, 0xB4B4B4}), 2, 1, ScaleLight::Srgb, {0x1E1E1E, 0x969696}},
      // Each component its own mean: (10, 20, 30, 40), (0, 0, 0, 100), (200, 200, 0, 0).
      {square, 1, 1, ScaleLight::Srgb, {0x191964}},
      // Two to three: the middle pixel covers half of each.
      {Row({0x000000, 0x969696}), 3, 1, ScaleLight::Srgb, {0x000000, 0x4B4B4B, 0x969696}},
      {Row({0x000000, 0xFFFFFF}), 1, 1, ScaleLight::Srgb, {0x808080}},  // 127.5 rounds up
      // In light: half of full white is sRGB 187.5 (0.5 ^ (1 / 2.4) * 1.055 - 0.055 = 0.73536).
      {Row({0x000000, 0xFFFFFF}), 1, 1, ScaleLight::Linear, {0xBCBCBC}},
      // A quarter of full white: 0.25 ^ (1 / 2.4) * 1.055 - 0.055 = 0.53710, 136.96 of 255.
      {Row({0x000000, 0x000000, 0x000000, 0xFFFFFF}), 1, 1, ScaleLight::Linear, {0x898989}},
  };
  for (const Case& c : cases) {
    const Picture scaled = ScalePicture(c.source, c.width, c.height, c.light);
    // Has to stop the test on a mismatch, because the loop below indexes both lists by the
    // expected count.
    ASSERT_EQ(scaled.pixels.size(), c.expected.size());
    for (std::size_t i = 0; i < c.expected.size(); ++i)
      EXPECT_EQ(scaled.pixels[i], 0xFF000000u | c.expected[i]) << "pixel " << i << " of " << c.source.width;
  }
}

// Shrinking, growing and keeping the size must each return the exact colour. Weights that do not
// add up to one, or a loss on the way to linear light and back, would shift a component by a step.
TEST(BoxFilter, LeavesAFlatColourFlatInEitherLight) {
  for (ScaleLight light : {ScaleLight::Linear, ScaleLight::Srgb})
    for (const auto& size : {std::pair{3, 2}, std::pair{11, 9}, std::pair{7, 5}}) {
      const Picture scaled = ScalePicture(FilledPicture(7, 5, 0xFF123456u), size.first, size.second, light);
      for (std::uint32_t pixel : scaled.pixels) ASSERT_EQ(pixel, 0xFF123456u) << size.first << " x " << size.second;
    }
}

}  // namespace
