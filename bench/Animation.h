#pragma once
// The animated GIF the screens benchmarks share, written once into the temporary folder.
#include <gif_lib.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "../tests/files/GifFixtures.h"
#include "Decoders.h"

// 64 whole frames over 256 greys: a gradient moving a little each frame, with noise, so
// that every frame maps to different cells as a real animation does.
inline const std::string& AnimationPath() {
  static const std::string path = [] {
    GifShape shape;
    shape.width = 640;
    shape.height = 400;
    for (int i = 0; i < 256; ++i)
      shape.globalColours.push_back({static_cast<GifByteType>(i), static_cast<GifByteType>(i), static_cast<GifByteType>(i)});
    std::mt19937 random(7);
    for (int f = 0; f < kMaxGifFrames; ++f) {
      GifFrameShape frame;
      frame.width = 640;
      frame.height = 400;
      frame.indices.resize(640 * 400);
      for (int y = 0; y < 400; ++y)
        for (int x = 0; x < 640; ++x)
          frame.indices[y * 640 + x] =
              static_cast<std::uint8_t>(((x + 6 * f) / 3 + (y * (f % 7 + 1)) / 4 + static_cast<int>(random() % 16)) & 0xFF);
      shape.frames.push_back(std::move(frame));
    }
    const std::vector<std::uint8_t> bytes = EncodeGif(shape);
    const std::string out = (std::filesystem::temp_directory_path() / "vorn-screens-bench.gif").string();
    std::ofstream(out, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    return out;
  }();
  return path;
}

