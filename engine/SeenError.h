#pragma once
// What a viewer sees of a screen, as a number: the result's fat pixels and the picture's own
// greys, each turned into linear light, blurred alike by a Gaussian of sigma view pixels over
// the 320 x 200 view (edges mirrored), then compared in CIE L*. The seen error is the mean
// |delta L*| over the view's pixels: 0 when the two look the same from that distance.
#include <cstdint>
#include <vector>

#include "Workspace.h"

constexpr double kSeenSigma = 2.5;       // a normal viewing distance
constexpr double kSeenSigmaClose = 1.0;  // close up
constexpr double kSeenSigmaText = 0.7;   // where text must stay legible

// The picture's own grey at every fat pixel of one screen, 0..255, before any dither.
struct ScreenGreys {
  float grey[kViewHeight][kFatWidth];
};
// The fat pixels' levels of one screen, 0..3.
struct ScreenLevels {
  Level level[kViewHeight][kFatWidth];
};

// From the LumaBuffer (the tone options applied): each fat pixel the mean of its two view pixels.
void CaptureGreys(const Workspace& ws, ScreenGreys& out);
// The screen as the result shows it: cells (1000 slot numbers) over the codebook (Workspace layout).
void ComposeScreenLevels(const std::uint8_t* codebook, const std::uint8_t* cells, ScreenLevels& out);

// Level 0..3 as the linear light of its palette grey (sRGB decoded), 0..1.
double LevelLight(int level);
// A grey on the quantizer's scale, where level L stands for grey 64 L + 32: the continuous level
// clamp((grey - 32) / 64, 0, 3), shown as the linear-light mix of the two palette greys around it.
double GreyLight(double grey);
// CIE L* of a relative luminance 0..1 (white 1): 0..100.
double Lightness(double luminance);

// sigma: 0.3..20 view pixels. |delta L*| at each of the view's 320 x 200 pixels after the blur,
// row after row.
std::vector<double> SeenDifferences(const ScreenLevels& result, const ScreenGreys& target, double sigma);
// sigma: 0.3..20 view pixels. The mean of the differences above.
double SeenError(const ScreenLevels& result, const ScreenGreys& target, double sigma);
