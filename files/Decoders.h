#pragma once
// The picture decoders, each over a whole file held in memory. Each raises Failure with a
// message a user can read, and takes no pixel memory before the header is checked.
#include <cstddef>
#include <cstdint>

#include "Picture.h"

// Larger pictures are refused before any pixel memory is taken (16384 x 16384).
constexpr std::uint64_t kMaxPicturePixels = std::uint64_t{1} << 28;

// JFIF or Exif JPEG through libjpeg; "JPEG error #N" with the library's message code.
Picture DecodeJpeg(const std::uint8_t* data, std::size_t size);
// Windows BMP; "Bitmap image is not valid", "Stream read error".
Picture ReadBmp(const std::uint8_t* data, std::size_t size);
// PNG through libpng.
Picture ReadPng(const std::uint8_t* data, std::size_t size);
