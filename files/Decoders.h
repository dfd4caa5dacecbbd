#pragma once
// The picture decoders. Each reads from its ByteSource only what it needs, once, from the
// start; raises Failure with a message a user can read, naming the source; checks the
// header (PictureMemory.h's limits) before any pixel memory is taken; and bounds a stream
// by the picture's memory budget. The forms over bytes in memory (named "" in messages)
// serve the tests and the fuzz target.
#include <cstddef>
#include <cstdint>

#include "ByteSource.h"
#include "Picture.h"
#include "PictureMemory.h"

// JFIF or Exif JPEG through libjpeg; "JPEG error #N: text" with the library's message.
Picture DecodeJpeg(ByteSource& source);
Picture DecodeJpeg(const std::uint8_t* data, std::size_t size);
// Windows BMP; "Bitmap image is not valid", "Stream read error".
Picture ReadBmp(ByteSource& source);
Picture ReadBmp(const std::uint8_t* data, std::size_t size);
// PNG through libpng; "PNG error: text".
Picture ReadPng(ByteSource& source);
Picture ReadPng(const std::uint8_t* data, std::size_t size);
