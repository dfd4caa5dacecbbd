/*
 * Tone runs in order: measure a picture's luma range, build a table from it and the settings, then
 * map the LumaBuffer through that table. The mapping is in place, so a second call would compound
 * the first.
 */
#include "Tone.h"

#include <algorithm>
#include <cmath>

LumaRange MeasureLumaRange(const Picture& picture, int left, int top, int width, int height) {
  if (width <= 0 || height <= 0) return {};
  constexpr double kSampleLimit = 1 << 20;
  // The step applies both ways, hence the root: 2048 x 2048 gives 4, so step 2 and 1024 x 1024
  // samples.
  const int step =
      std::max(1, static_cast<int>(std::ceil(std::sqrt(static_cast<double>(width) * height / kSampleLimit))));
  std::array<std::uint64_t, 256> count{};
  std::uint64_t total = 0;
  for (int y = top; y < top + height; y += step) {
    const std::uint32_t* row = picture.Row(y);
    for (int x = left; x < left + width; x += step) {
      const unsigned r = (row[x] >> 16) & 0xFF, g = (row[x] >> 8) & 0xFF, b = row[x] & 0xFF;
      ++count[(((r + g) >> 1) + b) >> 1];
      ++total;
    }
  }
  const std::uint64_t aside = total / 200;  // 0.5 %
  LumaRange range;
  // With 1000 samples aside is 5; counts 3, 2, 4 from luma 0 give low = 2. As aside is below
  // total, neither scan can leave the table.
  std::uint64_t below = 0;
  while (below + count[range.low] <= aside) below += count[range.low++];
  std::uint64_t above = 0;
  while (above + count[range.high] <= aside) above += count[range.high--];
  return range;
}

ToneTable MakeToneTable(const ToneSettings& settings, LumaRange range) {
  const double brightness = std::clamp(settings.brightness, -kToneLimit, kToneLimit) / 200.0;
  const int contrast = std::clamp(settings.contrast, -kToneLimit, kToneLimit);
  // NaN would pass through clamp, so it is caught first.
  const double inverseGamma = std::isnan(settings.gamma) ? 1.0 : 1.0 / std::clamp(settings.gamma, kMinGamma, kMaxGamma);
  const bool stretch = settings.autoLevels && range.high > range.low;
  ToneTable table{};
  for (int luma = 0; luma < 256; ++luma) {
    double x = stretch ? std::clamp((luma - range.low) / double(range.high - range.low), 0.0, 1.0) : luma / 255.0;
    x = std::pow(x, inverseGamma);
    // Slope (100 + C) / (100 - C) about middle grey: 0 at -100, 1 at 0, a step at 100.
    if (contrast == 100)
      x = x < 0.5 ? 0.0 : (x > 0.5 ? 1.0 : 0.5);
    else
      x = (x - 0.5) * (100 + contrast) / (100 - contrast) + 0.5;
    // Coming after contrast, brightness is not scaled by the slope. x may be outside 0..1 here
    // (contrast 50 takes 0.9 to 1.7), so clamping waits until the sum is complete.
    x += brightness;
    table[luma] = static_cast<std::uint8_t>(std::lround(std::clamp(x, 0.0, 1.0) * 255.0));
  }
  return table;
}

bool IsIdentity(const ToneTable& table) {
  for (int luma = 0; luma < 256; ++luma)
    if (table[luma] != luma) return false;
  return true;
}

void ApplyTone(Workspace& ws, const ToneTable& table) {
  for (auto& row : ws.LumaBuffer)
    for (std::uint8_t& luma : row) luma = table[luma];
}
