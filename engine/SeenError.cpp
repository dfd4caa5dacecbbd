/*
 * Compares a mapped screen with its target as blurred light instead of level by level, so dither
 * that averages to the right tone counts as close. CaptureGreys and ComposeScreenLevels prepare
 * the two inputs in fat pixels. SeenDifferences converts both to linear light, blurs them, and
 * only then takes lightness and subtracts; blurring after the lightness curve would average the
 * wrong quantity. SeenError reduces the result to its mean.
 */
#include "SeenError.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "Cell.h"

namespace {

double DecodeSrgb(double c) { return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); }

// Half-sample mirror: -1 is 0, n is n - 1.
int Mirror(int i, int n) {
  while (i < 0 || i >= n) i = i < 0 ? -i - 1 : 2 * n - i - 1;
  return i;
}

// The view's 320 x 200 pixels, row after row, blurred in place along rows, then columns.
void Blur(std::vector<double>& image, double sigma) {
  // The kernel is cut off at three sigmas: sigma 20 gives radius 60 and 121 weights.
  const int radius = static_cast<int>(std::ceil(3 * sigma));
  std::vector<double> weights(2 * radius + 1);
  double total = 0;
  for (int k = -radius; k <= radius; ++k) total += weights[k + radius] = std::exp(-k * k / (2 * sigma * sigma));
  // Weights summing to 1 leave an even area's light unchanged.
  for (double& w : weights) w /= total;
  // Results go to a separate line because later pixels still need their neighbours' unblurred
  // values; it is sized for the longer of the two passes.
  std::vector<double> line(std::max(kViewWidth, kViewHeight));
  for (int y = 0; y < kViewHeight; ++y) {
    double* row = &image[static_cast<std::size_t>(y) * kViewWidth];
    for (int x = 0; x < kViewWidth; ++x) {
      double sum = 0;
      for (int k = -radius; k <= radius; ++k) sum += weights[k + radius] * row[Mirror(x + k, kViewWidth)];
      line[x] = sum;
    }
    std::copy(line.begin(), line.begin() + kViewWidth, row);
  }
  // Running the columns over the finished rows gives the full two-dimensional Gaussian at the cost
  // of two one-dimensional ones.
  for (int x = 0; x < kViewWidth; ++x) {
    for (int y = 0; y < kViewHeight; ++y) {
      double sum = 0;
      for (int k = -radius; k <= radius; ++k)
        sum += weights[k + radius] * image[static_cast<std::size_t>(Mirror(y + k, kViewHeight)) * kViewWidth + x];
      line[y] = sum;
    }
    for (int y = 0; y < kViewHeight; ++y) image[static_cast<std::size_t>(y) * kViewWidth + x] = line[y];
  }
}

}  // namespace

void CaptureGreys(const Workspace& ws, ScreenGreys& out) {
  for (int y = 0; y < kViewHeight; ++y)
    for (int j = 0; j < kFatWidth; ++j)
      out.grey[y][j] = (ws.LumaBuffer[y][2 * j] + ws.LumaBuffer[y][2 * j + 1]) / 2.0f;
}

void ComposeScreenLevels(const std::uint8_t* codebook, const std::uint8_t* cells, ScreenLevels& out) {
  for (int i = 0; i < kCellsPerScreen; ++i) {
    const Cell cell = SlotCell(codebook, cells[i]);
    for (int r = 0; r < kCellHeight; ++r)
      for (int k = 0; k < kCellWidth; ++k)
        out.level[kCellHeight * (i / kColumns) + r][kCellWidth * (i % kColumns) + k] = cell[kCellWidth * r + k] & 3;
  }
}

// The palette is grey, so the low byte stands for all three components.
double LevelLight(int level) { return DecodeSrgb((kLevelPalette[level & 3] & 0xFF) / 255.0); }

double GreyLight(double grey) {
  // Greys 32, 96, 160 and 224 sit exactly on levels 0 to 3, and those outside are clamped. Grey
  // 128 gives c = 1.5, the midpoint in light between levels 1 and 2.
  const double c = std::clamp((grey - 32) / 64, 0.0, 3.0);
  // Capped at 2 so that below + 1 stays a level; at c = 3 this gives f = 1 and so level 3 itself.
  const int below = std::min(2, static_cast<int>(c));
  const double f = c - below;
  return (1 - f) * LevelLight(below) + f * LevelLight(below + 1);
}

// CIE L* for luminance relative to white: 0 gives 0 and 1 gives 100. The straight piece near black
// meets the cube root at d cubed.
double Lightness(double luminance) {
  constexpr double d = 6.0 / 29;
  const double f = luminance > d * d * d ? std::cbrt(luminance) : luminance / (3 * d * d) + 4.0 / 29;
  return 116 * f - 16;
}

std::vector<double> SeenDifferences(const ScreenLevels& result, const ScreenGreys& target, double sigma) {
  // The lower bound keeps Blur from dividing by zero, the upper one limits its radius.
  sigma = std::clamp(sigma, 0.3, 20.0);
  std::vector<double> seen(static_cast<std::size_t>(kViewWidth) * kViewHeight);
  std::vector<double> meant(seen.size());
  // Looked up per pixel, which saves a power function for each of them.
  double levelLight[4];
  for (int level = 0; level < 4; ++level) levelLight[level] = LevelLight(level);
  for (int y = 0; y < kViewHeight; ++y)
    for (int x = 0; x < kViewWidth; ++x) {
      const std::size_t at = static_cast<std::size_t>(y) * kViewWidth + x;
      seen[at] = levelLight[result.level[y][x / 2] & 3];
      meant[at] = GreyLight(target.grey[y][x / 2]);
    }
  Blur(seen, sigma);
  Blur(meant, sigma);
  for (std::size_t i = 0; i < seen.size(); ++i) seen[i] = std::abs(Lightness(seen[i]) - Lightness(meant[i]));
  return seen;
}

double SeenError(const ScreenLevels& result, const ScreenGreys& target, double sigma) {
  const std::vector<double> differences = SeenDifferences(result, target, sigma);
  double sum = 0;
  for (double d : differences) sum += d;
  return sum / static_cast<double>(differences.size());
}
