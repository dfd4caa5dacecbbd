#pragma once
// Fixtures the file tests make for themselves: a scratch folder, JPEG files written with
// libjpeg's compressor, a reference decode by the djpeg program, and small 24-bit BMPs.
#include <stdlib.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include <jpeglib.h>

#include "ScratchFolder.h"

using Bytes = std::vector<std::uint8_t>;

inline void WriteBytes(const std::string& path, const Bytes& bytes) {
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

inline Bytes ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

// Component c (0..components-1) of pixel (x, y).
using SampleFunction = std::function<std::uint8_t(int x, int y, int c)>;

// A baseline JPEG; components 1 (greyscale), 3 (RGB in, YCbCr 4:2:0 in the file) or 4
// (CMYK, stored as given with an Adobe marker, which means inverted inks).
// With exif set, the file carries an Exif APP1 segment instead of the JFIF one; with
// fullChroma, colour is kept at full resolution (4:4:4).
inline Bytes EncodeJpeg(int width, int height, int components, const SampleFunction& sample, int quality = 90,
                        bool exif = false, bool progressive = false, bool fullChroma = false) {
  jpeg_compress_struct info{};
  jpeg_error_mgr errors{};
  info.err = jpeg_std_error(&errors);
  jpeg_create_compress(&info);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&info, &buffer, &size);
  info.image_width = width;
  info.image_height = height;
  info.input_components = components;
  info.in_color_space = components == 1 ? JCS_GRAYSCALE : components == 4 ? JCS_CMYK : JCS_RGB;
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, quality, TRUE);
  if (exif) info.write_JFIF_header = FALSE;
  if (progressive) jpeg_simple_progression(&info);
  if (fullChroma) info.comp_info[0].h_samp_factor = info.comp_info[0].v_samp_factor = 1;  // 4:4:4
  jpeg_start_compress(&info, TRUE);
  if (exif) {
    static const std::uint8_t kExif[] = {'E', 'x', 'i', 'f', 0, 0, 'M', 'M', 0, 42, 0, 0, 0, 8, 0, 0};
    jpeg_write_marker(&info, JPEG_APP0 + 1, kExif, sizeof kExif);
  }
  std::vector<JSAMPLE> row(static_cast<std::size_t>(width) * components);
  while (info.next_scanline < info.image_height) {
    const int y = static_cast<int>(info.next_scanline);
    for (int x = 0; x < width; ++x)
      for (int c = 0; c < components; ++c) row[x * components + c] = sample(x, y, c);
    JSAMPROW rows[1] = {row.data()};
    jpeg_write_scanlines(&info, rows, 1);
  }
  jpeg_finish_compress(&info);
  Bytes bytes(buffer, buffer + size);
  free(buffer);
  jpeg_destroy_compress(&info);
  return bytes;
}

// Colourful gradients with a little structure, so swapped channels or shifted rows show.
inline std::uint8_t Gradient(int x, int y, int c) {
  switch (c) {
    case 0: return static_cast<std::uint8_t>(x * 7 + y);
    case 1: return static_cast<std::uint8_t>(((x / 5 + y / 3) % 2) * 160 + 40);
    default: return static_cast<std::uint8_t>(255 - y * 5);
  }
}

// The independent reference: libjpeg-turbo's own djpeg with the floating-point inverse DCT
// (and, for greyscale, one-pass quantization to 236 greys with Floyd-Steinberg dither),
// run on the file, at 1 / reduction of its size; its PPM or PGM output as 0xFFRRGGBB
// words. Empty when djpeg fails.
inline std::vector<std::uint32_t> DjpegDecode(const Bytes& file, int* width, int* height, int reduction = 1) {
  const ScratchFolder folder;
  WriteBytes(folder / "in.jpg", file);
  // Greyscale files start their frame with one component.
  bool grey = false;
  for (std::size_t i = 0; i + 9 < file.size(); ++i) {
    if (file[i] == 0xFF && (file[i + 1] == 0xC0 || file[i + 1] == 0xC2)) {
      grey = file[i + 9] == 1;
      break;
    }
  }
  const std::string command = std::string("djpeg -dct float -scale 1/") + std::to_string(reduction) + " " +
                              (grey ? "-colors 236 -onepass -dither fs " : "") + "-pnm -outfile '" +
                              folder / "out.pnm" + "' '" + folder / "in.jpg" + "' 2>/dev/null";
  const int status = std::system(command.c_str());
  if (status == -1 || (WEXITSTATUS(status) != 0 && WEXITSTATUS(status) != 2)) return {};  // 2: warnings only
  std::ifstream in(folder / "out.pnm", std::ios::binary);
  std::string magic;
  int maxValue = 0;
  in >> magic >> *width >> *height >> maxValue;
  in.get();
  const int channels = magic == "P6" ? 3 : 1;
  std::vector<unsigned char> samples(static_cast<std::size_t>(*width) * *height * channels);
  in.read(reinterpret_cast<char*>(samples.data()), static_cast<std::streamsize>(samples.size()));
  std::vector<std::uint32_t> pixels;
  for (std::size_t i = 0; i < samples.size(); i += channels) {
    const std::uint32_t r = samples[i], g = samples[i + channels / 2], b = samples[i + channels - 1];
    pixels.push_back(0xFF000000u | r << 16 | g << 8 | b);
  }
  return pixels;
}

// A bottom-up 24-bit BMP with a 40-byte header; colours 0xRRGGBB, rows top first.
inline Bytes EncodeBmp24(int width, int height, const std::vector<std::uint32_t>& colours) {
  const int stride = (width * 3 + 3) / 4 * 4;
  const std::uint32_t size = 54 + stride * height;
  Bytes bytes(size, 0);
  auto put32 = [&](int at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
  };
  bytes[0] = 'B';
  bytes[1] = 'M';
  put32(2, size);
  put32(10, 54);
  put32(14, 40);
  put32(18, width);
  put32(22, height);
  bytes[26] = 1;
  bytes[28] = 24;
  put32(34, stride * height);
  for (int y = 0; y < height; ++y) {
    std::uint8_t* row = &bytes[54 + (height - 1 - y) * stride];
    for (int x = 0; x < width; ++x) {
      const std::uint32_t c = colours[y * width + x];
      row[3 * x] = c & 0xFF;
      row[3 * x + 1] = (c >> 8) & 0xFF;
      row[3 * x + 2] = (c >> 16) & 0xFF;
    }
  }
  return bytes;
}
