#pragma once
// Fixtures the file tests make for themselves: a scratch folder, JPEG files written with
// libjpeg's compressor, a reference decode with libjpeg itself, and small 24-bit BMPs.
#include <stdlib.h>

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
// With exif set, the file carries an Exif APP1 segment instead of the JFIF one.
inline Bytes EncodeJpeg(int width, int height, int components, const SampleFunction& sample, int quality = 90,
                        bool exif = false, bool progressive = false) {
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

// The same library call sequence written out once more, for comparison: every pixel as
// 0xFFRRGGBB. Warnings are left to the library (they do not stop a decode).
inline std::vector<std::uint32_t> ReferenceDecode(const Bytes& file, int* width, int* height) {
  jpeg_decompress_struct info{};
  jpeg_error_mgr errors{};
  info.err = jpeg_std_error(&errors);
  errors.output_message = [](j_common_ptr) {};
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, file.data(), file.size());
  jpeg_read_header(&info, TRUE);
  info.dct_method = JDCT_FLOAT;
  info.do_block_smoothing = TRUE;
  const bool grey = info.jpeg_color_space == JCS_GRAYSCALE;
  if (grey) {
    info.quantize_colors = TRUE;
    info.desired_number_of_colors = 236;
    info.two_pass_quantize = FALSE;
    info.dither_mode = JDITHER_FS;
  } else {
    info.out_color_space = JCS_RGB;
  }
  jpeg_start_decompress(&info);
  *width = static_cast<int>(info.output_width);
  *height = static_cast<int>(info.output_height);
  std::vector<std::uint32_t> pixels;
  std::vector<JSAMPLE> row(info.output_width * info.output_components);
  while (info.output_scanline < info.output_height) {
    JSAMPROW rows[1] = {row.data()};
    jpeg_read_scanlines(&info, rows, 1);
    for (JDIMENSION x = 0; x < info.output_width; ++x) {
      std::uint32_t r, g, b;
      if (grey) {
        r = g = b = info.colormap[0][row[x]];
      } else {
        r = row[3 * x], g = row[3 * x + 1], b = row[3 * x + 2];
      }
      pixels.push_back(0xFF000000u | r << 16 | g << 8 | b);
    }
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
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
