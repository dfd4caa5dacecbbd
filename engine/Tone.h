#pragma once
// Tone: brightness, contrast, gamma and auto levels, as one 256-entry table applied to
// the luma the capture leaves in the LumaBuffer.
#include <array>
#include <cstdint>

#include "Picture.h"
#include "Workspace.h"

// The settings' ranges, which every front end offers and the table clamps to.
constexpr int kToneLimit = 100;  // brightness and contrast: -kToneLimit..kToneLimit
constexpr double kMinGamma = 0.2;
constexpr double kMaxGamma = 5.0;

struct ToneSettings {
  int brightness = 0;       // -100..100: adds up to half the range either way; 0 leaves the luma
  int contrast = 0;         // -100..100: -100 is flat middle grey, 100 a threshold at it; 0 leaves it
  double gamma = 1.0;       // 0.2..5: above 1 lightens the middle greys; 1 leaves them
  bool autoLevels = false;  // stretch the luma range (below) to the whole 0..255 first
  bool operator==(const ToneSettings&) const = default;
};

// The darkest and brightest luma left once 0.5 % of the pixels are set aside at each end.
struct LumaRange {
  int low = 0;
  int high = 255;
};

using ToneTable = std::array<std::uint8_t, 256>;

// Of the rectangle (inside the picture) of the picture, by the capture's weights; a
// regular sample of at most about a million pixels on larger ones. Empty: 0..255.
LumaRange MeasureLumaRange(const Picture& picture, int left, int top, int width, int height);
// The table for settings (values out of range are clamped); range counts only with
// autoLevels, and a range of one value stretches nothing. The defaults give the identity.
ToneTable MakeToneTable(const ToneSettings& settings, LumaRange range);
// True when the table changes nothing.
bool IsIdentity(const ToneTable& table);
// Every LumaBuffer value through the table.
void ApplyTone(Workspace& ws, const ToneTable& table);
