/*
 * Checks the tone tables, which map each of the 256 luma values to a new one, and the two steps
 * around them. MeasureLumaRange finds the darkest and lightest values that count, MakeToneTable
 * builds the table from the settings and uses that range only with auto levels on, and ApplyTone
 * puts the luma buffer through the table. Each step is tested alone with inputs whose results can
 * be worked out by hand.
 */
#include <gtest/gtest.h>

#include "Fixtures.h"
#include "Tone.h"

namespace {

struct Point {
  int luma, toned;
};

// Only the listed points are compared, so a row can name just the values where its control shows.
void ExpectPoints(const ToneTable& table, std::initializer_list<Point> points, const char* what) {
  for (const Point& p : points) EXPECT_EQ(table[p.luma], p.toned) << what << " at " << p.luma;
}

TEST(ToneTable, DefaultsAreTheIdentity) {
  const ToneTable table = MakeToneTable(ToneSettings{}, LumaRange{40, 90});  // the range counts only when asked
  for (int luma = 0; luma < 256; ++luma) ASSERT_EQ(table[luma], luma);
  EXPECT_TRUE(IsIdentity(table));
  ToneSettings flat;
  flat.autoLevels = true;  // a range of one value stretches nothing
  EXPECT_TRUE(IsIdentity(MakeToneTable(flat, LumaRange{77, 77})));
  // One step of brightness adds 255 / 200 = 1.275, enough to move values, so the same range no
  // longer gives the identity.
  flat.brightness = 1;
  EXPECT_FALSE(IsIdentity(MakeToneTable(flat, LumaRange{77, 77})));
}

TEST(ToneTable, EachControlKeepsItsFixedPointsAndMovesTheRest) {
  struct Case {
    // Given by position in the rows: brightness, contrast, gamma, auto levels.
    ToneSettings settings;
    std::initializer_list<Point> points;
    const char* what;
  };
  const Case cases[] = {
      // 255 * sqrt(64 / 255) = sqrt(16320) = 127.75; 255 * (128 / 255)^2 = 64.25.
      {{0, 0, 2.0, false}, {{0, 0}, {64, 128}, {255, 255}}, "gamma 2"},
      {{0, 0, 0.5, false}, {{0, 0}, {128, 64}, {255, 255}}, "gamma 0.5"},
      {{0, 0, 5.0, false}, {{0, 0}, {255, 255}}, "gamma 5"},
      {{0, 0, 0.2, false}, {{0, 0}, {255, 255}}, "gamma 0.2"},
      // Slope 3 about 127.5: 127 -> 126, 128 -> 129; the ends clip.
      {{0, 50, 1.0, false}, {{0, 0}, {127, 126}, {128, 129}, {255, 255}}, "contrast 50"},
      // Slope 1/3: 0 -> 127.5 - 42.5 = 85, 255 -> 170.
      {{0, -50, 1.0, false}, {{0, 85}, {127, 127}, {128, 128}, {255, 170}}, "contrast -50"},
      {{0, -100, 1.0, false}, {{0, 128}, {255, 128}}, "contrast -100"},
      {{0, 100, 1.0, false}, {{0, 0}, {127, 0}, {128, 255}, {255, 255}}, "contrast 100"},
      // 40 adds a fifth of the range, 51.
      {{40, 0, 1.0, false}, {{0, 51}, {100, 151}, {204, 255}, {255, 255}}, "brightness 40"},
      {{-40, 0, 1.0, false}, {{0, 0}, {51, 0}, {151, 100}, {255, 204}}, "brightness -40"},
      {{100, 0, 1.0, false}, {{0, 128}, {128, 255}}, "brightness 100"},
      // Out of range: clamped to 100 and 5.
      {{300, 0, 1.0, false}, {{0, 128}}, "brightness 300"},
  };
  // Auto levels are off in all rows, so the range passed here has no effect. Halves round up:
  // contrast -100 flattens everything to 127.5, which becomes 128.
  for (const Case& c : cases) ExpectPoints(MakeToneTable(c.settings, LumaRange{}), c.points, c.what);
}

TEST(ToneTable, AutoLevelsStretchTheRangeToTheWholeScale) {
  ToneSettings settings;
  settings.autoLevels = true;
  // 50..200 to 0..255: 110 is 60 / 150 of the way, 102.
  ExpectPoints(MakeToneTable(settings, LumaRange{50, 200}), {{20, 0}, {50, 0}, {110, 102}, {200, 255}, {230, 255}},
               "50..200");
  // The order matters: with the gamma first, 110 would become about 167 and then stretch to about
  // 200, and 50 would no longer map to 0.
  settings.gamma = 2.0;  // then the gamma: 255 * sqrt(60 / 150) = 161.3
  ExpectPoints(MakeToneTable(settings, LumaRange{50, 200}), {{50, 0}, {110, 161}, {200, 255}}, "50..200, gamma 2");
}

// The multiplication repeats the grey in all three channels: 60 is 0x3C and gives 0x3C3C3C.
Picture Greys(int width, int height, int grey) { return FilledPicture(width, height, grey * 0x010101u); }

TEST(LumaRange, SetsAsideHalfAPercentAtEachEnd) {
  // 1000 pixels: half grey 60, half grey 180, then five black and five white ones
  // (exactly 0.5 %), which are set aside; a sixth black one is not.
  Picture p = Greys(100, 10, 60);
  for (int x = 0; x < 100; ++x)
    for (int y = 5; y < 10; ++y) p.Row(y)[x] = 0xFFB4B4B4u;
  for (int x = 0; x < 5; ++x) p.Row(0)[x] = 0xFF000000u, p.Row(9)[x] = 0xFFFFFFFFu;
  LumaRange range = MeasureLumaRange(p, 0, 0, 100, 10);
  EXPECT_EQ(range.low, 60);
  EXPECT_EQ(range.high, 180);
  // Six of 1000 is more than half a percent, so the low end drops to black. The high end is judged
  // by itself and stays at 180.
  p.Row(0)[5] = 0xFF000000u;
  range = MeasureLumaRange(p, 0, 0, 100, 10);
  EXPECT_EQ(range.low, 0);
  EXPECT_EQ(range.high, 180);
  // Only the rectangle counts, by the capture's weights: pure red is luma 63.
  Picture red = Greys(20, 20, 0);
  // The red block fills just the rectangle measured below; one that took in the black around it
  // would give a low of 0.
  for (int y = 5; y < 15; ++y)
    for (int x = 5; x < 15; ++x) red.Row(y)[x] = 0xFFFF0000u;
  range = MeasureLumaRange(red, 5, 5, 10, 10);
  EXPECT_EQ(range.low, 63);
  EXPECT_EQ(range.high, 63);
  // An empty rectangle has no pixels to measure and yields the full range, which auto levels leave
  // as it is.
  range = MeasureLumaRange(red, 0, 0, 0, 0);
  EXPECT_EQ(range.low, 0);
  EXPECT_EQ(range.high, 255);
}

TEST(ApplyTone, MapsEveryLumaValueThroughTheTable) {
  auto ws = NewWorkspace();
  // The sum wraps at 256, so all luma values occur. The last pixel has 319 + 199 = 518, stored as
  // 6, and the inverse table makes it 249.
  for (int y = 0; y < kViewHeight; ++y)
    for (int x = 0; x < kViewWidth; ++x) ws->LumaBuffer[y][x] = static_cast<std::uint8_t>(x + y);
  ToneTable inverse;
  for (int luma = 0; luma < 256; ++luma) inverse[luma] = static_cast<std::uint8_t>(255 - luma);
  ApplyTone(*ws, inverse);
  EXPECT_EQ(ws->LumaBuffer[0][0], 255);
  EXPECT_EQ(ws->LumaBuffer[10][90], 155);
  EXPECT_EQ(ws->LumaBuffer[199][319], 255 - (518 & 0xFF));
}

}  // namespace
