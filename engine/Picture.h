#pragma once
// A decoded picture at its own size, 8 bits per component, one 0xFFRRGGBB word a pixel.
#include <cstdint>
#include <vector>

struct Picture {
  int width = 0;
  int height = 0;
  std::vector<std::uint32_t> pixels;  // width * height, rows top to bottom

  std::uint32_t* Row(int y) { return pixels.data() + static_cast<std::size_t>(y) * width; }
  const std::uint32_t* Row(int y) const { return pixels.data() + static_cast<std::size_t>(y) * width; }
};

// A width x height picture all of one colour (0xRRGGBB).
inline Picture FilledPicture(int width, int height, std::uint32_t colour) {
  Picture picture;
  picture.width = width;
  picture.height = height;
  picture.pixels.assign(static_cast<std::size_t>(width) * height, 0xFF000000u | colour);
  return picture;
}
