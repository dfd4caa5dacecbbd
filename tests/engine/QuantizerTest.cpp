/*
 * Checks the steps that turn a colour picture into a four-level preview: source colours become one
 * grey per view pixel, pairs of greys become one level per fat pixel and are painted, and a grid
 * can be inverted over the paint. The steps pass their data through the workspace, so a test can
 * fill the buffer one step reads and inspect what it writes without running the step before.
 * Expected values are worked by hand, mostly at the greys where truncation, clamping or a matrix
 * entry changes the level. The grid changes the paint and not the levels, so quantizing again
 * removes it.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "Fixtures.h"
#include "Quantizer.h"
#include "ScriptedHost.h"

namespace {

// The grey is (R + G + 2B) / 4, truncated once after the sum: 0A141E gives (10 + 20 + 60) / 4 =
// 22. Truncating each share first would turn white into 63 + 63 + 127 = 253 instead of 255.
TEST(CaptureLuma, WeighsRedAndGreenAQuarterAndBlueAHalf) {
  struct Case {
    Colour source;
    int grey;
  };
  const Case cases[] = {
      {0xFF0000, 63}, {0x0000FF, 127}, {0xFFFFFF, 255}, {0x010000, 0},
      {0x00FF00, 63}, {0x0A141E, 22},  {0x000001, 0},   {0x000003, 1},
  };
  auto ws = NewWorkspace();
  ScriptedHost host;
  for (int i = 0; i < 8; ++i) ws->SourceView.WritePixel(i, 3, cases[i].source);
  CaptureLuma(*ws, host);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(ws->LumaBuffer[3][i], cases[i].grey) << "case " << i;
  // Pixels nothing was drawn on read as white.
  EXPECT_EQ(ws->LumaBuffer[199][319], 255);
}

// The 200 rows report their own numbers in order and a closing 0 resets the progress, which makes
// 201 entries.
TEST(CaptureLuma, ReportsEachRowThenZero) {
  auto ws = NewWorkspace();
  ScriptedHost host;
  CaptureLuma(*ws, host);
  ASSERT_EQ(host.progress.size(), 201u);
  EXPECT_EQ(host.progress[0], 0);
  EXPECT_EQ(host.progress[150], 150);
  EXPECT_EQ(host.progress[199], 199);
  EXPECT_EQ(host.progress[200], 0);
}

// Two luma values per fat pixel, quantized with no dither.
int LevelOfPair(int left, int right) {
  // Setting one pair is enough, because without dither the level of fat pixel (0, 0) depends on
  // its own two greys and nothing else is read back.
  auto ws = NewWorkspace();
  ws->LumaBuffer[0][0] = static_cast<std::uint8_t>(left);
  ws->LumaBuffer[0][1] = static_cast<std::uint8_t>(right);
  QuantizePreview(*ws, DitherKind::None, false);
  return ws->LevelMap[0][0];
}

TEST(QuantizePreview, NoneModeThresholdsOnTheTruncatedAverage) {
  struct Case {
    int left, right, level;
  };
  // The cuts lie at 64, 128 and 192, so the level is the truncated average divided by 64. The pair
  // 0, 255 averages 127.5 and must stay level 1; rounding up to 128 would make it level 2.
  const Case cases[] = {
      {63, 63, 0},   {64, 64, 1},   {127, 127, 1}, {128, 128, 2}, {191, 191, 2},
      {192, 192, 3}, {63, 64, 0},  // average 63.5 truncates to 63
      {127, 128, 1}, {191, 192, 2}, {100, 101, 1}, {0, 255, 1},   {255, 255, 3},
  };
  for (const Case& c : cases) EXPECT_EQ(LevelOfPair(c.left, c.right), c.level) << c.left << "," << c.right;
}

TEST(QuantizePreview, PaintsBothViewPixelsOfEveryFatPixel) {
  auto ws = NewWorkspace();
  ws->LumaBuffer[10][20] = 200;
  ws->LumaBuffer[10][21] = 200;  // fat pixel 10 -> level 3
  ws->LumaBuffer[10][22] = 70;
  ws->LumaBuffer[10][23] = 70;  // fat pixel 11 -> level 1
  QuantizePreview(*ws, DitherKind::None, false);
  EXPECT_EQ(ws->PreviewView.ReadPixel(20, 10), 0x959595u);
  EXPECT_EQ(ws->PreviewView.ReadPixel(21, 10), 0x959595u);
  EXPECT_EQ(ws->PreviewView.ReadPixel(22, 10), 0x444444u);
  EXPECT_EQ(ws->PreviewView.ReadPixel(23, 10), 0x444444u);
  // Greys left at 0 must still be painted black, since a view pixel that was skipped would read as
  // white.
  EXPECT_EQ(ws->PreviewView.ReadPixel(0, 0), 0x000000u);
  EXPECT_EQ(ws->LevelMap[10][10], 3);
  EXPECT_EQ(ws->LevelMap[10][11], 1);
}

// Quantizes a uniform luma picture and returns the LevelMap.
std::unique_ptr<Workspace> Uniform(int luma, DitherKind mode, bool additive) {
  auto ws = NewWorkspace();
  for (auto& row : ws->LumaBuffer)
    for (auto& v : row) v = static_cast<std::uint8_t>(luma);
  QuantizePreview(*ws, mode, additive);
  return ws;
}

TEST(QuantizePreview, OrderedAdditiveOnBlackLiftsOnlyWhereTheMatrixHolds16) {
  auto ws = Uniform(0, DitherKind::Ordered4, true);
  int ones = 0;
  for (int y = 0; y < 200; ++y)
    for (int j = 0; j < 160; ++j) {
      // The dither adds four times the matrix entry. An entry of 16 lifts grey 0 to 64, just level
      // 1, while 15 reaches 60 and stays level 0. The 16 occurs once in each 4 x 4 block, so one
      // fat pixel in 16 changes.
      const int expected = (j % 4 == 3 && y % 4 == 0) ? 1 : 0;
      ASSERT_EQ(ws->LevelMap[y][j], expected) << j << "," << y;
      ones += expected;
    }
  EXPECT_EQ(ones, 160 * 200 / 16);
}

TEST(QuantizePreview, OrderedSubtractiveOnWhiteDropsOnlyWhereTheMatrixHolds16) {
  // Subtracting 4 * 16 leaves 191, just under the cut for level 3; the next largest entry, 15,
  // leaves 195 and keeps it.
  auto ws = Uniform(255, DitherKind::Ordered4, false);
  for (int y = 0; y < 200; ++y)
    for (int j = 0; j < 160; ++j) ASSERT_EQ(ws->LevelMap[y][j], (j % 4 == 3 && y % 4 == 0) ? 2 : 3) << j << "," << y;
}

TEST(QuantizePreview, OrderedMatrixIsIndexedByFatColumnThenRow) {
  // Average 20: + 4*13 = 72 (level 1) at fat column 1, row 0; + 4*9 = 56 (level 0) at column 0, row 1.
  auto ws = Uniform(20, DitherKind::Ordered4, true);
  // These two cells tell the index order apart: with row and column swapped they would get 56 and
  // 72, and both levels would flip.
  EXPECT_EQ(ws->LevelMap[0][1], 1);
  EXPECT_EQ(ws->LevelMap[1][0], 0);
  EXPECT_EQ(ws->LevelMap[0][0], 0);  // + 4
  // Average 250 where the matrix holds 16: 314 clamps to 255, level 3.
  auto bright = Uniform(250, DitherKind::Ordered4, true);
  // Without the clamp, 314 / 64 would give 4, a level the palette has no colour for.
  EXPECT_EQ(bright->LevelMap[0][3], 3);
  // Subtractive at 70: - 4*11 = 26 (level 0) at fat column 0, row 3.
  auto mid = Uniform(70, DitherKind::Ordered4, false);
  EXPECT_EQ(mid->LevelMap[3][0], 0);
  EXPECT_EQ(mid->LevelMap[0][0], 1);  // - 4
}

// Pixels spread over the lanes of the vector loops (first, middle and last of their groups,
// and the scalar end of a row), each grey worked by hand.
TEST(CaptureLuma, EveryPositionOfARowTakesItsOwnGrey) {
  struct Case {
    int x, y;
    Colour source;
    int grey;
  };
  const Case cases[] = {
      {0, 0, 0x102030, 36},    {17, 3, 0xFFFFFF, 255},  {31, 7, 0x0000FF, 127},  {46, 10, 0x808080, 128},
      {63, 199, 0xFF0000, 63}, {150, 50, 0x123456, 60}, {318, 100, 0x000000, 0}, {319, 100, 0x00FF00, 63},
  };
  auto ws = NewWorkspace();
  ScriptedHost host;
  // The black ground matters to the neighbour check below: a pixel never painted reads as white
  // and would give 255, not 0.
  PaintSource(*ws, 0x000000);
  for (const Case& c : cases) ws->SourceView.WritePixel(c.x, c.y, c.source);
  CaptureLuma(*ws, host);
  for (const Case& c : cases) EXPECT_EQ(ws->LumaBuffer[c.y][c.x], c.grey) << c.x << "," << c.y;
  EXPECT_EQ(ws->LumaBuffer[0][1], 0);  // a neighbour keeps its own
}

// Grey pairs at fat pixels across the row's vector groups, under each dither, with the matrix
// entry at (j % 4, y % 4) worked out by hand.
TEST(QuantizePreview, EveryFatPixelTakesItsOwnPairAndMatrixEntry) {
  struct Case {
    int j, y, left, right;  // the grey pair at fat pixel (j, y)
    int none, additive, subtractive;
  };
  // The last three columns are the levels without dither, with the entry added and with it
  // subtracted. A sum below zero must end at level 0: 20 - 52 = -32 kept in an unsigned byte would
  // become 224, level 3.
  const Case cases[] = {
      {1, 0, 20, 21, 0, 1, 0},       // average 20, entry 13: 72 / -32
      {6, 5, 100, 103, 1, 2, 0},     // 101, entry 12: 149 / 53
      {31, 2, 200, 201, 3, 3, 2},    // 200, entry 14: 256 clamps to 255 / 144
      {159, 199, 64, 64, 1, 1, 0},   // 64, entry 6: 88 / 40
      {16, 7, 191, 192, 2, 3, 2},    // 191, entry 11: 235 / 147
      {77, 9, 0, 255, 1, 2, 1},      // 127, entry 5: 147 / 107
      {144, 12, 255, 255, 3, 3, 3},  // 255, entry 1: 259 clamps / 251
  };
  const Colour palette[4] = {0x000000, 0x444444, 0x6C6C6C, 0x959595};
  // Mode 0 is no dither, 1 ordered additive and 2 ordered subtractive.
  for (int mode = 0; mode < 3; ++mode) {
    auto ws = NewWorkspace();
    std::memset(ws->LumaBuffer, 0, sizeof ws->LumaBuffer);
    for (const Case& c : cases) {
      // Fat pixel j owns view columns 2j and 2j + 1, so j = 159 reaches columns 318 and 319, the
      // end of the row.
      ws->LumaBuffer[c.y][2 * c.j] = static_cast<std::uint8_t>(c.left);
      ws->LumaBuffer[c.y][2 * c.j + 1] = static_cast<std::uint8_t>(c.right);
    }
    QuantizePreview(*ws, mode == 0 ? DitherKind::None : DitherKind::Ordered4, mode == 1);
    for (const Case& c : cases) {
      const int level = mode == 0 ? c.none : (mode == 1 ? c.additive : c.subtractive);
      EXPECT_EQ(ws->LevelMap[c.y][c.j], level) << "mode " << mode << " at " << c.j << "," << c.y;
      EXPECT_EQ(ws->PreviewView.ReadPixel(2 * c.j, c.y), palette[level]);
      EXPECT_EQ(ws->PreviewView.ReadPixel(2 * c.j + 1, c.y), palette[level]);
    }
  }
}

TEST(ApplyGridOverlay, InvertsLinePixelsOnceAndIsItsOwnInverse) {
  auto ws = Uniform(64, DitherKind::None, false);  // level 1 everywhere
  ApplyGridOverlay(*ws);
  int changed = 0;
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 320; ++x) {
      // A crossing lies on two lines but must be inverted once; a second inversion would bring
      // 444444 back there.
      const bool line = x % 8 == 0 || y % 8 == 0;
      ASSERT_EQ(ws->PreviewView.ReadPixel(x, y), line ? 0x6C6C6Cu : 0x444444u) << x << "," << y;
      changed += line;
    }
  // 40 columns of 200 pixels and 25 rows of 320, less the 1000 crossings counted twice: 15000.
  EXPECT_EQ(changed, 40 * 200 + 25 * 320 - 40 * 25);
  EXPECT_EQ(ws->LevelMap[0][0], 1);  // levels untouched
  // Levels 1 and 2 swap colours, so a second pass restores the first picture.
  ApplyGridOverlay(*ws);
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 320; ++x) ASSERT_EQ(ws->PreviewView.ReadPixel(x, y), 0x444444u);
}

TEST(ApplyGridOverlay, MapsEachPaletteColourToItsOpposite) {
  auto ws = NewWorkspace();
  // Palette colours trade places, level L taking the colour of 3 - L. The last entry is outside
  // the palette: it keeps its red byte and loses green and blue.
  const Colour before[] = {0x000000, 0x444444, 0x6C6C6C, 0x959595, 0x12ABCD};
  const Colour after[] = {0x959595, 0x6C6C6C, 0x444444, 0x000000, 0x120000};
  // Rows 0, 8, 16, 24 and 32 in column 0 all lie on grid lines, so each sample is hit.
  for (int i = 0; i < 5; ++i) ws->PreviewView.WritePixel(0, 8 * i, before[i]);
  ApplyGridOverlay(*ws);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(ws->PreviewView.ReadPixel(0, 8 * i), after[i]) << i;
}

TEST(ApplyGridOverlay, OnAWhiteViewLeavesRedOnlyLines) {
  auto ws = NewWorkspace();
  ApplyGridOverlay(*ws);
  EXPECT_EQ(ws->PreviewView.ReadPixel(0, 0), 0xFF0000u);
  EXPECT_EQ(ws->PreviewView.ReadPixel(312, 199), 0xFF0000u);
  EXPECT_EQ(ws->PreviewView.ReadPixel(1, 1), 0xFFFFFFu);
  // The overlay undoes itself only on palette colours. White has become FF0000, which is outside
  // the palette too and stays as it is, so the white is not restored.
  ApplyGridOverlay(*ws);
  EXPECT_EQ(ws->PreviewView.ReadPixel(0, 0), 0xFF0000u);
  EXPECT_EQ(ws->PreviewView.ReadPixel(5, 192), 0xFF0000u);
}

TEST(QuantizePreview, RepaintsOverTheGrid) {
  auto ws = Uniform(64, DitherKind::None, false);
  ApplyGridOverlay(*ws);
  // Quantizing paints every view pixel afresh from the greys, so no inverted colour survives, even
  // at the crossings checked here.
  QuantizePreview(*ws, DitherKind::None, false);
  EXPECT_EQ(ws->PreviewView.ReadPixel(0, 0), 0x444444u);
  EXPECT_EQ(ws->PreviewView.ReadPixel(8, 8), 0x444444u);
}

}  // namespace
