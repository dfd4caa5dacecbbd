/*
 * Writes small pictures as PNG with EncodePicturePng and EncodeSurfacePng, then decodes the bytes
 * with libpng through ReadRgb and compares them. Decoding with libpng means a mistake in the
 * encoder cannot be hidden by a matching mistake in a decoder of our own. The pixel values differ
 * between channels, so swapped colours or rows show up.
 */
#include <gtest/gtest.h>
#include <png.h>

#include <vector>

#include "PngWriter.h"

namespace {

// libpng's own simplified reader, as an independent check of what was written.
std::vector<std::uint8_t> ReadRgb(const std::vector<std::uint8_t>& file, int* width, int* height) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, file.data(), file.size())) return {};
  image.format = PNG_FORMAT_RGB;
  // The size comes from the width and height that the begin call filled in and the format set
  // above: 3 by 2 pixels at 3 bytes each is 18.
  std::vector<std::uint8_t> rgb(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) return {};
  *width = static_cast<int>(image.width);
  *height = static_cast<int>(image.height);
  return rgb;
}

TEST(PngWriter, WritesEightBitRgbRowsTopDown) {
  Picture picture;
  picture.width = 3;
  picture.height = 2;
  // The top byte is not written: 0x00 and 0xFF alike come back as the same colour.
  picture.pixels = {0xFF102030, 0x00FF0080, 0xFF000000, 0xFFFEFDFC, 0xFFFFFFFF, 0x12010203};
  const std::vector<std::uint8_t> file = EncodePicturePng(picture);
  ASSERT_GE(file.size(), 8u);
  // Eight signature bytes, four of length, four of chunk type and eight of width and height come
  // first, which puts the bit depth at 24 and the colour type at 25.
  EXPECT_EQ(file[25], PNG_COLOR_TYPE_RGB);  // IHDR colour type
  EXPECT_EQ(file[24], 8);                   // IHDR bit depth
  int width = 0, height = 0;
  const std::vector<std::uint8_t> rgb = ReadRgb(file, &width, &height);
  EXPECT_EQ(width, 3);
  EXPECT_EQ(height, 2);
  const std::vector<std::uint8_t> expected = {0x10, 0x20, 0x30, 0xFF, 0x00, 0x80, 0x00, 0x00, 0x00,
                                              0xFE, 0xFD, 0xFC, 0xFF, 0xFF, 0xFF, 0x01, 0x02, 0x03};
  EXPECT_EQ(rgb, expected);
}

TEST(PngWriter, WritesAWholeSurface) {
  Surface surface(320, 200);
  surface.WritePixel(0, 0, 0x112233);
  surface.WritePixel(319, 199, 0x445566);
  int width = 0, height = 0;
  const std::vector<std::uint8_t> rgb = ReadRgb(EncodeSurfacePng(surface), &width, &height);
  ASSERT_EQ(rgb.size(), 320u * 200u * 3u);
  EXPECT_EQ(width, 320);
  EXPECT_EQ(height, 200);
  EXPECT_EQ(std::vector<std::uint8_t>(rgb.begin(), rgb.begin() + 6),
            (std::vector<std::uint8_t>{0x11, 0x22, 0x33, 0xFF, 0xFF, 0xFF}));  // untouched pixels are white
  EXPECT_EQ(std::vector<std::uint8_t>(rgb.end() - 3, rgb.end()), (std::vector<std::uint8_t>{0x44, 0x55, 0x66}));
}

}  // namespace
