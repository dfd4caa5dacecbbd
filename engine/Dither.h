#pragma once
// Every dither of the preview: None and Ordered 4 x 4 as QuantizePreview does them, and
// Ordered 8 x 8, Floyd-Steinberg and Atkinson error diffusion with a strength.
#include "Names.h"
#include "Workspace.h"

// The first two are the window's radio buttons ("None", "Ordered").
enum class DitherKind { None, Ordered4, Ordered8, FloydSteinberg, Atkinson };
inline constexpr NameTable<DitherKind, 5> kDitherNames{{"none", "ordered", "ordered8", "floyd-steinberg", "atkinson"}};

// LevelMap from LumaBuffer, painting every pixel of PreviewView. strength 0..100 (%)
// scales the 8 x 8 matrix or the error passed on (0 gives None); None and Ordered4 ignore
// it. additive: the ordered dithers add their matrix to the fat pixel (on) or subtract it.
// Error diffusion runs serpentine over the fat pixels, each level standing for the middle
// of its band (32, 96, 160, 224), and ignores additive.
constexpr int kFullStrength = 100;  // strengths run 0..kFullStrength (%)

void DitherPreview(Workspace& ws, DitherKind kind, int strength, bool additive);
