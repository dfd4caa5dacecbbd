#pragma once
// Framing a decoded picture for the 320 x 200 source view: Actual size shows the picture
// itself; Fit and Fill scale it by a box filter over each output pixel's exact footprint.
#include <cstdint>

#include "Names.h"
#include "Picture.h"

enum class FrameMode { Actual, Fit, Fill };
inline constexpr NameTable<FrameMode, 3> kFrameNames{{"actual", "fit", "fill"}};

// What the box filter averages: light (sRGB decoded to linear, averaged, encoded again)
// or the stored sRGB values themselves.
enum class ScaleLight { Linear, Srgb };

// Longest side of a Fill picture; a longer one keeps its centred 16384 pixels.
constexpr int kMaxFramedSide = 16384;

// Where a scaled picture sits: Fit, its rectangle in the frame; Fill, its whole size
// (which an extreme aspect ratio can take past the range of int).
struct Placement {
  std::int64_t left = 0;
  std::int64_t top = 0;
  std::int64_t width = 0;
  std::int64_t height = 0;
};

// Fit: the largest width x height picture (aspect kept, rounded, at least 1 x 1) inside
// 320 x 200, centred (the left and top margins are the smaller halves); 0 x 0 for an empty picture.
Placement FitPlacement(int width, int height);
// Fill: the smallest size (aspect kept, rounded) covering 320 x 200, at (0, 0), before any cap.
Placement FillPlacement(int width, int height);

// The picture scaled to width x height (each 1..16384; each axis keeps its own ratio).
Picture ScalePicture(const Picture& picture, int width, int height, ScaleLight light = ScaleLight::Linear);
// 320 x 200: the picture at FitPlacement, opaque black around it.
Picture FitPicture(const Picture& picture, ScaleLight light = ScaleLight::Linear);
// At least 320 x 200: the picture scaled to FillPlacement, of which a side longer than
// kMaxFramedSide keeps its centre. An empty picture gives 320 x 200 black.
Picture FillPicture(const Picture& picture, ScaleLight light = ScaleLight::Linear);

// Scroll positions (zero or negative) that show the centre of a picture of that size:
// the left and top excesses are the smaller halves. 0 where it is no larger than the view.
int CentredScrollPosition(int size, int viewSize);
