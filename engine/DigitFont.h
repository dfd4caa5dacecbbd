#pragma once
// The small font the error view's legend and the character sheet's slot numbers are written
// in: digits and '+', 3 x 5 pixels each, one glyph every 4 pixels.
#include <cstdint>
#include <string_view>

#include "Picture.h"

constexpr int kGlyphWidth = 3;
constexpr int kGlyphHeight = 5;
constexpr int kGlyphPitch = kGlyphWidth + 1;

// Digits 0..9 and '+', a row of three bits a line (bit 2 the leftmost), top line first.
constexpr std::uint8_t kGlyphs[11][kGlyphHeight] = {
    {7, 5, 5, 5, 7}, {2, 6, 2, 2, 7}, {7, 1, 7, 4, 7}, {7, 1, 7, 1, 7}, {5, 5, 7, 1, 1}, {7, 4, 7, 1, 7},
    {7, 4, 7, 5, 7}, {7, 1, 1, 1, 1}, {7, 5, 7, 5, 7}, {7, 5, 7, 1, 7}, {0, 2, 7, 2, 0},
};

// text (digits and '+') with its first glyph's top-left pixel at (x, y), inside the picture.
inline void DrawGlyphs(Picture& picture, int x, int y, std::string_view text, Colour colour) {
  for (const char c : text) {
    const std::uint8_t* lines = kGlyphs[c == '+' ? 10 : c - '0'];
    for (int line = 0; line < kGlyphHeight; ++line)
      for (int bit = 0; bit < kGlyphWidth; ++bit)
        if (lines[line] >> (kGlyphWidth - 1 - bit) & 1) picture.Row(y + line)[x + bit] = 0xFF000000u | colour;
    x += kGlyphPitch;
  }
}
