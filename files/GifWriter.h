#pragma once
// The screens as one looping animated GIF, as the result shows them: 320 x 200 pixels in
// the four greys (the colour table holds just those, in level order), one frame a screen.
#include <cstdint>
#include <vector>

#include "Workspace.h"

constexpr int kDefaultFrameDelayMs = 100;
constexpr int kMaxFrameDelayMs = 655350;  // the format counts hundredths in 16 bits

// screens: 1..64 numbers 0..63, shown in the order given; delayMs 10..kMaxFrameDelayMs,
// rounded to the nearest hundredth of a second. Raises Failure when giflib refuses.
std::vector<std::uint8_t> EncodeScreensGif(const Workspace& ws, const std::vector<int>& screens, int delayMs);
