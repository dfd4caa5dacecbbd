#include <gtest/gtest.h>

#include <cstring>

#include "Decoders.h"
#include "Failure.h"
#include "FileFixtures.h"

namespace {

std::string FailureText(const Bytes& file) {
  try {
    DecodeJpeg(file.data(), file.size());
  } catch (const Failure& failure) {
    return failure.what();
  }
  return "(decoded)";
}

struct DecodeCase {
  const char* name;
  int width, height, components;
  bool progressive;
  int keptPercent;  // of the file; block smoothing shows only where later scans are missing
};

void PrintTo(const DecodeCase& c, std::ostream* out) { *out << c.name; }

class JpegMatchesDjpeg : public testing::TestWithParam<DecodeCase> {};

TEST_P(JpegMatchesDjpeg, PixelForPixel) {
  const DecodeCase& c = GetParam();
  Bytes file = EncodeJpeg(c.width, c.height, c.components, Gradient, 50, false, c.progressive);
  file.resize(file.size() * c.keptPercent / 100);
  int width = 0, height = 0;
  const std::vector<std::uint32_t> expected = DjpegDecode(file, &width, &height);
  ASSERT_FALSE(expected.empty()) << "djpeg failed";

  const Picture picture = DecodeJpeg(file.data(), file.size());
  ASSERT_EQ(picture.width, c.width);
  ASSERT_EQ(picture.height, c.height);
  ASSERT_EQ(picture.pixels.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i)
    ASSERT_EQ(picture.pixels[i], expected[i]) << "pixel " << i % c.width << ", " << i / c.width;
}

INSTANTIATE_TEST_SUITE_P(Files, JpegMatchesDjpeg,
                         testing::Values(DecodeCase{"Colour17x9", 17, 9, 3, false, 100},
                                         DecodeCase{"Colour640x400", 640, 400, 3, false, 100},
                                         DecodeCase{"Grey17x9", 17, 9, 1, false, 100},
                                         DecodeCase{"Grey640x400", 640, 400, 1, false, 100},
                                         DecodeCase{"ProgressiveColour640x400", 640, 400, 3, true, 100},
                                         DecodeCase{"ProgressiveGrey17x9", 17, 9, 1, true, 100},
                                         DecodeCase{"ProgressiveColourCut", 640, 400, 3, true, 40},
                                         DecodeCase{"ProgressiveGreyCut", 640, 400, 1, true, 40}),
                         [](const auto& info) { return std::string(info.param.name); });

// Asked for a picture to cover a size, the decode is reduced by the largest of 8, 4 and 2
// that leaves both sides at least twice that size, and matches djpeg's -scale 1/N.
TEST(JpegDecoder, ReducedWhereTwiceTheCoverRemains) {
  struct Case {
    int width, height, coverWidth, coverHeight;
    int reducedBy, outWidth, outHeight;
    int components;
  };
  const Case cases[] = {
      {160, 160, 10, 10, 8, 20, 20, 3},  // 160 = 2 * 8 * 10
      {159, 160, 10, 10, 4, 40, 40, 3},  // 159 < 160: a quarter, 39.75 rounded up
      {80, 200, 10, 10, 4, 20, 50, 1},   // the narrower side decides
      {39, 100, 10, 10, 1, 39, 100, 3},  // under twice the cover even at half size
      {640, 400, 0, 0, 1, 640, 400, 3},  // no cover: full size
      {640, 400, 160, 100, 2, 320, 200, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
    const Bytes file = EncodeJpeg(c.width, c.height, c.components, Gradient, 80);
    DecodeScale scale{c.coverWidth, c.coverHeight};
    ByteSource source(file.data(), file.size(), "");
    const Picture picture = DecodeJpeg(source, &scale);
    EXPECT_EQ(scale.reducedBy, c.reducedBy);
    ASSERT_EQ(picture.width, c.outWidth);
    ASSERT_EQ(picture.height, c.outHeight);
    int width = 0, height = 0;
    const std::vector<std::uint32_t> expected = DjpegDecode(file, &width, &height, c.reducedBy);
    ASSERT_EQ(picture.pixels, expected);
  }
}

// Independent of the reference: red lands in the high byte, and greys stay grey.
TEST(JpegDecoder, ChannelsLandInPlace) {
  const Bytes red = EncodeJpeg(
      16, 16, 3, [](int, int, int c) { return c == 0 ? 255 : 0; }, 100);
  const Picture picture = DecodeJpeg(red.data(), red.size());
  const std::uint32_t p = picture.pixels[8 * 16 + 8];
  EXPECT_EQ(p >> 24, 0xFFu);
  EXPECT_GE((p >> 16) & 0xFF, 240u);
  EXPECT_LE((p >> 8) & 0xFF, 16u);
  EXPECT_LE(p & 0xFF, 16u);

  const Bytes grey = EncodeJpeg(17, 9, 1, Gradient);
  for (std::uint32_t q : DecodeJpeg(grey.data(), grey.size()).pixels) {
    ASSERT_EQ((q >> 16) & 0xFF, q & 0xFF);
    ASSERT_EQ((q >> 8) & 0xFF, q & 0xFF);
  }
}

// Inverted inks: C = 255 and Y = 255 are no cyan and no yellow, M = 0 full magenta, K = 255
// no black, so red = 255 * 255 / 255, green = 0, blue = 255.
TEST(JpegDecoder, AdobeCmykBecomesRgb) {
  const std::uint8_t inks[4] = {255, 0, 255, 255};
  const Bytes file = EncodeJpeg(
      16, 16, 4, [&](int, int, int c) { return inks[c]; }, 100);
  const std::uint32_t p = DecodeJpeg(file.data(), file.size()).pixels[8 * 16 + 8];
  EXPECT_GE((p >> 16) & 0xFF, 252u);
  EXPECT_LE((p >> 8) & 0xFF, 3u);
  EXPECT_GE(p & 0xFF, 252u);
}

TEST(JpegDecoder, ExifLayoutDecodes) {
  const Bytes file = EncodeJpeg(17, 9, 3, Gradient, 90, true);
  ASSERT_EQ(file[3], 0xE1);  // APP1 straight after the start of image
  ASSERT_EQ(std::memcmp(&file[6], "Exif", 4), 0);
  EXPECT_EQ(DecodeJpeg(file.data(), file.size()).width, 17);
}

TEST(JpegDecoder, TruncatedFileDecodesItsTop) {
  const Bytes whole = EncodeJpeg(640, 400, 3, Gradient);
  const Bytes half(whole.begin(), whole.begin() + whole.size() / 2);
  const Picture full = DecodeJpeg(whole.data(), whole.size());
  const Picture cut = DecodeJpeg(half.data(), half.size());
  ASSERT_EQ(cut.width, 640);
  ASSERT_EQ(cut.height, 400);
  // The first 64 rows come from data that is all there.
  EXPECT_TRUE(std::equal(full.Row(0), full.Row(64), cut.Row(0)));
  EXPECT_FALSE(std::equal(full.Row(336), full.Row(400), cut.Row(336)));
}

TEST(JpegDecoder, LibraryErrorsCarryTheMessageCode) {
  const Bytes garbage = {0xFF, 0xD8, 0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xDE, 0xF0};
  const std::string text = FailureText(garbage);
  EXPECT_EQ(text.rfind("JPEG error #", 0), 0u) << text;
  EXPECT_NE(text, "JPEG error #0");
  EXPECT_EQ(FailureText({}).rfind("JPEG error #", 0), 0u);
  EXPECT_EQ(FailureText({0xFF, 0xD8}).rfind("JPEG error #", 0), 0u);
}

// Patches the frame header's height and width (big-endian, 5 and 7 bytes past 0xFFC0).
Bytes WithDimensions(Bytes file, int width, int height) {
  for (std::size_t i = 0; i + 9 < file.size(); ++i) {
    if (file[i] == 0xFF && file[i + 1] == 0xC0) {
      file[i + 5] = height >> 8, file[i + 6] = height & 0xFF;
      file[i + 7] = width >> 8, file[i + 8] = width & 0xFF;
      return file;
    }
  }
  ADD_FAILURE() << "no frame header";
  return file;
}

TEST(JpegDecoder, RefusesMoreThan2To28PixelsBeforeDecoding) {
  const Bytes small = EncodeJpeg(16, 16, 3, Gradient);
  EXPECT_EQ(FailureText(WithDimensions(small, 20000, 20000)),
            "The picture is too large: 20000 \u00D7 20000 pixels; at most 268435456");
  EXPECT_NE(FailureText(WithDimensions(small, 16385, 16384)).find("too large"), std::string::npos);
}

}  // namespace
