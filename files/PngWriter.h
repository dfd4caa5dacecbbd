#pragma once
// Pictures and surfaces as 8-bit RGB PNG files, through libpng (no alpha, no interlace,
// the library's default compression and filters). Raises Failure with libpng's message.
#include <cstdint>
#include <vector>

#include "Picture.h"
#include "Surface.h"

// The whole file for width x height 0xFFRRGGBB words, rows top to bottom with no gap
// (the top byte is ignored); width and height 1..2^31-1.
std::vector<std::uint8_t> EncodePixelsPng(int width, int height, const std::uint32_t* pixels);
// The same for a whole surface or picture.
std::vector<std::uint8_t> EncodeSurfacePng(const Surface& surface);
std::vector<std::uint8_t> EncodePicturePng(const Picture& picture);
