#pragma once
// The options that shape the preview from the picture shown and how Process maps it: as the
// controls set them, as a project keeps them, and as each screen's source recalls them. One
// type, so that each of those is a copy of it and never a copy field by field.
#include <string>

#include "Dither.h"
#include "Framing.h"
#include "Matching.h"
#include "Tone.h"

struct PictureOptions {
  DitherKind dither = DitherKind::Ordered4;
  int ditherStrength = 100;  // 0..100 (%)
  bool additive = true;
  std::string threshold = "8";  // as typed
  bool grid = false;
  FrameMode frame = FrameMode::Actual;
  ToneSettings tone;  // brightness and contrast -100..100, gamma 0.2..5
  Matching match = Matching::Sad;
  bool operator==(const PictureOptions&) const = default;
};

// Where a screen came from when it was last processed: the picture (and which frame of an
// animated GIF), where it was scrolled to, and the options that shaped the preview.
struct ScreenSource : PictureOptions {
  std::string path;    // absolute
  int gifFrame = 0;    // 0..63 of an animated GIF; 0 for any other picture
  int horizontal = 0;  // scroll positions, each <= 0
  int vertical = 0;
  bool operator==(const ScreenSource&) const = default;
};

// The picture a project names, and where it was scrolled to.
struct ProjectPicture {
  std::string path;
  int horizontal = 0;  // scroll positions, each <= 0
  int vertical = 0;
};
