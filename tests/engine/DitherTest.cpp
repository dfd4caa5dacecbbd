#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "Dither.h"
#include "Fixtures.h"
#include "Quantizer.h"

namespace {

// Luma that varies everywhere, from a fixed linear congruential sequence.
void FillVaried(Workspace& ws) {
  std::uint32_t state = 12345;
  for (auto& row : ws.LumaBuffer)
    for (std::uint8_t& luma : row) {
      state = state * 1103515245u + 12345u;
      luma = static_cast<std::uint8_t>(state >> 24);
    }
}

bool SamePreview(const Workspace& a, const Workspace& b) {
  return std::memcmp(a.LevelMap, b.LevelMap, sizeof(a.LevelMap)) == 0 &&
         std::memcmp(a.PreviewView.Bits(), b.PreviewView.Bits(), sizeof(std::uint32_t) * kViewWidth * kViewHeight) == 0;
}

TEST(DitherPreview, NoneAndOrdered4AreTheQuantizersOwnAndStrengthZeroIsNone) {
  auto reference = NewWorkspace();
  auto ws = NewWorkspace();
  FillVaried(*reference);
  FillVaried(*ws);
  for (bool additive : {false, true}) {
    QuantizePreview(*reference, DitherKind::Ordered4, additive);
    DitherPreview(*ws, DitherKind::Ordered4, 37, additive);
    EXPECT_TRUE(SamePreview(*reference, *ws)) << "ordered 4 x 4, additive " << additive;
    QuantizePreview(*reference, DitherKind::None, additive);
    for (DitherKind kind : {DitherKind::None, DitherKind::Ordered8, DitherKind::FloydSteinberg, DitherKind::Atkinson}) {
      DitherPreview(*ws, kind, kind == DitherKind::None ? 100 : 0, additive);
      EXPECT_TRUE(SamePreview(*reference, *ws)) << "kind " << static_cast<int>(kind) << ", additive " << additive;
    }
  }
}

double MeanLevel(DitherKind kind, int grey, int strength, bool additive) {
  auto ws = NewWorkspace();
  std::memset(ws->LumaBuffer, grey, sizeof(ws->LumaBuffer));
  DitherPreview(*ws, kind, strength, additive);
  double sum = 0;
  for (const auto& row : ws->LevelMap)
    for (std::uint8_t level : row) sum += level;
  return sum / (kViewHeight * kFatWidth);
}

// The 8 x 8 matrix tiles the map whole, so its means are exact. Its offsets are the 64
// values -32..31 (entry - 33 added, or 32 - entry): over 64 consecutive sums grey - 32 ..
// grey + 31 the bands 64 wide give a mean level of exactly (grey - 32) / 64, 0 below grey 32
// (the sums stay below 64) and 3 from grey 224 (they stay at 192 or more).
TEST(DitherPreview, Ordered8MeansKeepTheGreysLevel) {
  for (int grey = 0; grey < 256; grey += 5)
    for (bool additive : {false, true})
      EXPECT_DOUBLE_EQ(MeanLevel(DitherKind::Ordered8, grey, 100, additive), std::clamp((grey - 32) / 64.0, 0.0, 3.0))
          << grey << " additive " << additive;
  // Black stays black: at most 31 is added, which never reaches level 1.
  EXPECT_DOUBLE_EQ(MeanLevel(DitherKind::Ordered8, 0, 100, true), 0.0);
  EXPECT_DOUBLE_EQ(MeanLevel(DitherKind::Ordered8, 0, 100, false), 0.0);
  // At half strength entry e adds (e - 33) / 2 rounded toward 0: -16..15, and 8 or more
  // (which lifts grey 120 to 128, level 2) for e = 49..64, 16 of the 64.
  EXPECT_DOUBLE_EQ(MeanLevel(DitherKind::Ordered8, 120, 50, true), 1 + 16 / 64.0);
  // Subtracted, (32 - e) / 2 toward 0 is 8 or more for e = 1..16: 16 of the 64 again.
  EXPECT_DOUBLE_EQ(MeanLevel(DitherKind::Ordered8, 120, 50, false), 1 + 16 / 64.0);
}

// Each level stands for the middle of its band, so a grey's mean level is
// (grey - 32) / 64 within 0..3. Atkinson keeps a flat grey within 8 of a band's middle
// flat (the error left over, four times the difference, never reaches the next band),
// up to an eighth of a level off; Floyd-Steinberg passes all of it on.
TEST(DitherPreview, ErrorDiffusionMeansFollowTheGrey) {
  struct Tolerance {
    DitherKind kind;
    double levels;
  };
  for (const Tolerance t : {Tolerance{DitherKind::FloydSteinberg, 0.01}, Tolerance{DitherKind::Atkinson, 0.13}})
    for (int grey = 0; grey < 256; grey += 5) {
      const double expected = std::clamp((grey - 32) / 64.0, 0.0, 3.0);
      for (bool additive : {false, true})
        EXPECT_NEAR(MeanLevel(t.kind, grey, 100, additive), expected, t.levels)
            << "kind " << static_cast<int>(t.kind) << ", grey " << grey;
    }
}

TEST(DitherPreview, ErrorDiffusionPassesTheErrorOnAlongTheFirstRow) {
  // Grey 60 against the band middles 32 and 96. Floyd-Steinberg passes 7/16 on: 60 (level 0,
  // error 28), 72.25 (1, -23.75), 49.6 (0, 17.6), 67.7 (1). Atkinson passes 1/8 to each of
  // the next two: 60 (0, 28), 63.5 (0, 31.5), 67.4 (1, -28.6), 60.4 (0).
  auto ws = NewWorkspace();
  std::memset(ws->LumaBuffer, 60, sizeof(ws->LumaBuffer));
  DitherPreview(*ws, DitherKind::FloydSteinberg, 100, true);
  EXPECT_EQ(std::vector<int>(ws->LevelMap[0], ws->LevelMap[0] + 4), (std::vector<int>{0, 1, 0, 1}));
  DitherPreview(*ws, DitherKind::Atkinson, 100, true);
  EXPECT_EQ(std::vector<int>(ws->LevelMap[0], ws->LevelMap[0] + 4), (std::vector<int>{0, 0, 1, 0}));
  // The preview shows the levels in the palette, both pixels of each fat pixel.
  EXPECT_EQ(ws->PreviewView.ReadPixel(4, 0), 0x444444u);
  EXPECT_EQ(ws->PreviewView.ReadPixel(5, 0), 0x444444u);
  EXPECT_EQ(ws->PreviewView.ReadPixel(6, 0), 0x000000u);
}

}  // namespace

namespace {

// The second row is where the shares below and the serpentine order show. These levels
// come from a separate model of the diffusion (integer sixteenths, floored as the
// arithmetic shift floors them, rows alternating direction), written apart from the engine.
// With the 3/16 and 5/16 shares swapped grey 60's row starts 0, 1, 0, 1, 0 and grey 140's
// 1, 2, 2, 2, 1; run left to right throughout, they start 1, 0, 0, 1, 0 and 2, 1, 2, 2, 1.
TEST(DitherPreview, FloydSteinbergSecondRowRunsBackWithItsSharesBelow) {
  const struct {
    int grey;
    std::vector<int> left;   // row 1, fat columns 0..4
    std::vector<int> right;  // row 1, fat columns 154..159
  } cases[] = {
      {60, {1, 0, 1, 0, 0}, {0, 1, 0, 0, 1, 0}},
      {140, {1, 2, 2, 1, 2}, {2, 1, 2, 1, 2, 2}},
  };
  for (const auto& c : cases) {
    auto ws = NewWorkspace();
    std::memset(ws->LumaBuffer, c.grey, sizeof(ws->LumaBuffer));
    DitherPreview(*ws, DitherKind::FloydSteinberg, 100, true);
    EXPECT_EQ(std::vector<int>(ws->LevelMap[1], ws->LevelMap[1] + 5), c.left) << "grey " << c.grey;
    EXPECT_EQ(std::vector<int>(ws->LevelMap[1] + 154, ws->LevelMap[1] + 160), c.right) << "grey " << c.grey;
  }
}

}  // namespace
