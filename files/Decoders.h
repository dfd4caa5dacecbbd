#pragma once
// The picture decoders. Each reads from its ByteSource only what it needs, once, from the
// start; raises Failure with a message a user can read, naming the source; checks the
// header (PictureMemory.h's limits) before any pixel memory is taken; and bounds a stream
// by the picture's memory budget. The forms over bytes in memory (named "" in messages)
// serve the tests and the fuzz target.
#include <cstddef>
#include <cstdint>
#include <functional>

#include "ByteSource.h"
#include "Picture.h"
#include "PictureMemory.h"

// The size a picture is to be scaled down to cover, for a decode that may come out
// smaller: a JPEG at least 2 x 2, 4 or 8 times as large on both sides is decoded at 1/2,
// 1/4 or 1/8 of its size (the smallest that still has twice the pixels wanted). 0 x 0
// asks for full size. reducedBy tells what the decode did: 1, 2, 4 or 8.
struct DecodeScale {
  int coverWidth = 0;
  int coverHeight = 0;
  int reducedBy = 1;
};

// What DecodeJpeg makes of scale for a JPEG of width x height: the largest of 8, 4 and 2
// that leaves the picture twice the size wanted, else 1.
unsigned JpegReduction(const DecodeScale& scale, std::uint64_t width, std::uint64_t height);

// JFIF or Exif JPEG through libjpeg; "JPEG error #N: text" with the library's message.
// At full size unless scale asks for less.
Picture DecodeJpeg(ByteSource& source, DecodeScale* scale = nullptr);
Picture DecodeJpeg(const std::uint8_t* data, std::size_t size);
// Windows BMP; "Bitmap image is not valid", "Stream read error".
Picture ReadBmp(ByteSource& source);
Picture ReadBmp(const std::uint8_t* data, std::size_t size);
// PNG through libpng; "PNG error: text".
Picture ReadPng(ByteSource& source);
Picture ReadPng(const std::uint8_t* data, std::size_t size);
// GIF through giflib, still or animated; "GIF error: text". The first frame as composed.
Picture ReadGif(ByteSource& source);
Picture ReadGif(const std::uint8_t* data, std::size_t size);
// Every frame up to maxFrames (1..), each composed over the ones before it as a viewer sees
// it, handed to frame() in order; frame() may take the picture, returning false to stop.
constexpr int kMaxGifFrames = 64;
void ReadGifFrames(ByteSource& source, int maxFrames, const std::function<bool(Picture&)>& frame);
