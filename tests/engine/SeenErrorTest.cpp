// The seen error against values worked by hand: the palette's greys in linear light and L*,
// a flat grey, an edge moved by one fat pixel, and a one-pixel checker, whose figures come
// from a separate model of the measure written apart from the engine.
#include "SeenError.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// The palette greys 0x44, 0x6C, 0x95 decoded from sRGB: ((g / 255 + 0.055) / 1.055)^2.4.
// L* = 116 Y^(1/3) - 16.
TEST(SeenError, PaletteGreysInLinearLightAndLightness) {
  const struct {
    int level;
    double light, lightness;
  } levels[] = {{0, 0.0, 0.0}, {1, 0.0578054, 28.8519}, {2, 0.1499598, 45.6287}, {3, 0.3005438, 61.7011}};
  for (const auto& l : levels) {
    EXPECT_NEAR(LevelLight(l.level), l.light, 1e-6) << l.level;
    EXPECT_NEAR(Lightness(LevelLight(l.level)), l.lightness, 1e-4) << l.level;
  }
  EXPECT_DOUBLE_EQ(Lightness(1.0), 100.0);
  // Below (6/29)^3 L* runs straight: 903.3 Y.
  EXPECT_NEAR(Lightness(0.001), 0.903296, 1e-5);
  // Greys on the quantizer's scale: 96 is level 1, 128 halfway between 1 and 2 in light, the
  // ends clamp to black and to level 3.
  EXPECT_DOUBLE_EQ(GreyLight(96), LevelLight(1));
  EXPECT_NEAR(GreyLight(128), (0.0578054 + 0.1499598) / 2, 1e-6);
  EXPECT_DOUBLE_EQ(GreyLight(10), 0.0);
  EXPECT_DOUBLE_EQ(GreyLight(255), LevelLight(3));
}

struct Screen {
  std::unique_ptr<ScreenLevels> result = std::make_unique<ScreenLevels>();
  std::unique_ptr<ScreenGreys> target = std::make_unique<ScreenGreys>();
  template <typename Level, typename Grey>
  Screen(Level level, Grey grey) {
    for (int y = 0; y < kViewHeight; ++y)
      for (int j = 0; j < kFatWidth; ++j) {
        result->level[y][j] = static_cast<std::uint8_t>(level(j, y));
        target->grey[y][j] = static_cast<float>(grey(j, y));
      }
  }
  double Seen(double sigma) const { return SeenError(*result, *target, sigma); }
};

TEST(SeenError, FlatGreysStayFlatUnderTheBlur) {
  // Level 1 everywhere against level 2's grey: |28.8519 - 45.6287| at every pixel.
  const Screen off([](int, int) { return 1; }, [](int, int) { return 160; });
  const Screen on([](int, int) { return 1; }, [](int, int) { return 96; });
  for (double sigma : {kSeenSigma, kSeenSigmaClose, kSeenSigmaText}) {
    EXPECT_NEAR(off.Seen(sigma), 16.776787, 1e-5) << sigma;
    EXPECT_NEAR(on.Seen(sigma), 0.0, 1e-9) << sigma;
  }
}

// Black left of fat column 80, level 3 from it on. The same picture is seen exactly; one whose
// edge lies one fat pixel (two view pixels) to the right differs, after any blur, by the
// whole step in L* over those two columns: 2 x 61.7011 / 320 = 0.385632 on average.
TEST(SeenError, AnEdgeOneFatPixelOffCostsTheStepOverTwoColumns) {
  const auto split = [](int at) { return [at](int j, int) { return j < at ? 0 : 3; }; };
  const auto greys = [](int at) { return [at](int j, int) { return j < at ? 32.0 : 224.0; }; };
  const Screen same(split(80), greys(80));
  const Screen moved(split(80), greys(81));
  for (double sigma : {kSeenSigma, kSeenSigmaClose, kSeenSigmaText}) {
    EXPECT_NEAR(same.Seen(sigma), 0.0, 1e-9) << sigma;
    EXPECT_NEAR(moved.Seen(sigma), 0.385632, 1e-5) << sigma;
  }
}

// Levels 0 and 3 in a one-pixel checker against a flat grey 128 (levels 1 and 2 mixed): from
// afar the checker is half of 0x95's light (L* 45.67), the grey L* 38.53.
TEST(SeenError, AOnePixelCheckerAgainstAFlatGrey) {
  const Screen checker([](int j, int y) { return (j + y) % 2 ? 3 : 0; }, [](int, int) { return 128; });
  EXPECT_NEAR(checker.Seen(kSeenSigma), 7.140977, 1e-4);
  EXPECT_NEAR(checker.Seen(kSeenSigmaClose), 7.139901, 1e-4);
  EXPECT_NEAR(checker.Seen(kSeenSigmaText), 7.069369, 1e-4);
}

TEST(SeenError, ScreenLevelsComeFromTheSlotsTheCellsName) {
  auto ws = std::make_unique<Workspace>();
  ws->Codebook[SlotRowOffset(7, 2) + 3] = 2;  // slot 7: row 2, fat pixel 3
  ws->ScreenBank[41] = 7;                     // cell (1, 1)
  auto levels = std::make_unique<ScreenLevels>();
  ComposeScreenLevels(ws->Codebook, ws->ScreenBank, *levels);
  EXPECT_EQ(levels->level[8 + 2][4 + 3], 2);
  int nonZero = 0;
  for (const auto& row : levels->level)
    for (Level l : row) nonZero += l != 0;
  EXPECT_EQ(nonZero, 1);
  // The picture's greys: each fat pixel the mean of its two view pixels.
  ws->LumaBuffer[5][6] = 10;
  ws->LumaBuffer[5][7] = 13;
  auto greys = std::make_unique<ScreenGreys>();
  CaptureGreys(*ws, *greys);
  EXPECT_FLOAT_EQ(greys->grey[5][3], 11.5f);
  EXPECT_FLOAT_EQ(greys->grey[5][4], 0.0f);
}

}  // namespace
