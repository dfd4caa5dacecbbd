/*
 * Drives ReadPng entirely from files built in memory, good and bad. The good ones start as a
 * PngShape, go through libpng's writer and must come back as the listed pixels, so a wrong result
 * points at the reading side. An interlaced gradient checks that pixels from separate passes land
 * in their places. The bad ones are cuts or patches of a valid file, or chunks assembled by hand,
 * and each must end in a Failure whose message is checked at its start and for its reason.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Decoders.h"
#include "Failure.h"
#include "PngFixtures.h"

namespace {

// Expected pixels hold 0xFF in the top byte, then red, green and blue, whatever alpha the file
// carries.
constexpr std::uint32_t kWhite = 0xFFFFFFFF;
constexpr std::uint32_t kBlack = 0xFF000000;

Picture Decode(const std::vector<std::uint8_t>& file) { return ReadPng(file.data(), file.size()); }

struct KindCase {
  const char* name;
  PngShape shape;
  std::vector<std::uint32_t> expected;  // row by row
};

// EncodePng takes the row length as rows.size() / height, so rows must hold height rows of equal
// byte length, the last byte of each padded: 10 pixels at 1 bit take 2 bytes.
PngShape Shape(int width, int height, int colourType, int bitDepth, std::vector<std::uint8_t> rows) {
  PngShape shape;
  shape.width = width;
  shape.height = height;
  shape.colourType = colourType;
  shape.bitDepth = bitDepth;
  shape.rows = std::move(rows);
  return shape;
}

std::vector<KindCase> KindCases() {
  std::vector<KindCase> cases;
  cases.push_back(
      {"rgb 8-bit",
       Shape(2, 2, PNG_COLOR_TYPE_RGB, 8, {0x10, 0x20, 0x30, 0xFF, 0x00, 0x80, 0x00, 0x00, 0x00, 0xFE, 0xFD, 0xFC}),
       {0xFF102030, 0xFFFF0080, 0xFF000000, 0xFFFEFDFC}});
  // The low bytes are dropped, not rounded in: 0x00FF gives 0x00, where rounding would give 0x01.
  cases.push_back({"rgb 16-bit keeps the high bytes",
                   Shape(1, 1, PNG_COLOR_TYPE_RGB, 16, {0x12, 0x34, 0xAB, 0xCD, 0x00, 0xFF}),
                   {0xFF12AB00}});
  cases.push_back({"rgba: alpha ignored, even where transparent",
                   Shape(2, 1, PNG_COLOR_TYPE_RGB_ALPHA, 8, {0x11, 0x22, 0x33, 0x00, 0x44, 0x55, 0x66, 0x80}),
                   {0xFF112233, 0xFF445566}});
  {
    // Indices 2, 0, 1 at 4 bits: 0x20, 0x10; entries 0 and 1 transparent in tRNS.
    KindCase palette{"4-bit palette with tRNS",
                     Shape(3, 1, PNG_COLOR_TYPE_PALETTE, 4, {0x20, 0x10}),
                     {0xFFFF0000, 0xFF010203, 0xFFAABBCC}};
    palette.shape.palette = {{0x01, 0x02, 0x03}, {0xAA, 0xBB, 0xCC}, {0xFF, 0x00, 0x00}};
    // Two alphas for three entries: a tRNS chunk may be shorter than the palette, and the entries
    // it leaves out are opaque.
    palette.shape.paletteAlpha = {0x00, 0x80};
    cases.push_back(palette);
  }
  cases.push_back({"grey 16-bit",
                   Shape(3, 1, PNG_COLOR_TYPE_GRAY, 16, {0x12, 0x34, 0xFF, 0xFF, 0x00, 0xFF}),
                   {0xFF121212, kWhite, kBlack}});
  // 0xA0 is 10100000 and gives the first eight pixels; the top two bits of 0xC0 give the last two,
  // and its other six are padding.
  cases.push_back({"grey 1-bit expands to 0 and 255",
                   Shape(10, 1, PNG_COLOR_TYPE_GRAY, 1, {0xA0, 0xC0}),
                   {kWhite, kBlack, kWhite, kBlack, kBlack, kBlack, kBlack, kBlack, kWhite, kWhite}});
  cases.push_back({"grey and alpha",
                   Shape(2, 1, PNG_COLOR_TYPE_GRAY_ALPHA, 8, {0x80, 0x00, 0x7F, 0xFF}),
                   {0xFF808080, 0xFF7F7F7F}});
  {
    KindCase grey{
        "grey with a transparent colour", Shape(2, 1, PNG_COLOR_TYPE_GRAY, 8, {0x40, 0x41}), {0xFF404040, 0xFF414141}};
    grey.shape.hasTransparentColour = true;
    // Equals the first pixel, which must still come out as opaque 0x404040.
    grey.shape.transparentColour.gray = 0x40;
    cases.push_back(grey);
  }
  return cases;
}

TEST(PngReaderTest, EveryKindBecomesEightBitRgb) {
  for (const KindCase& c : KindCases()) {
    SCOPED_TRACE(c.name);
    const std::vector<std::uint8_t> file = EncodePng(c.shape);
    // An empty file means that libpng refused the shape, which is a mistake in the case and not in
    // the reader.
    ASSERT_FALSE(file.empty());
    const Picture picture = Decode(file);
    EXPECT_EQ(picture.width, c.shape.width);
    EXPECT_EQ(picture.height, c.shape.height);
    EXPECT_EQ(picture.pixels, c.expected);
  }
}

// Pixel (x, y) is red 20x, green 25y, blue x + y: distinct in every pass of Adam7.
PngShape InterlacedGradient(int width, int height) {
  // Rows are filled in plain top-to-bottom order; libpng's writer splits them into passes. Red and
  // green wrap once 20x or 25y exceeds 255, so pixels stay comparable with the formula only for
  // small sizes: 11 x 9 peaks at 200 in both.
  PngShape shape = Shape(width, height, PNG_COLOR_TYPE_RGB, 8, {});
  shape.interlaced = true;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      shape.rows.insert(shape.rows.end(), {static_cast<std::uint8_t>(20 * x), static_cast<std::uint8_t>(25 * y),
                                           static_cast<std::uint8_t>(x + y)});
  return shape;
}

TEST(PngReaderTest, InterlacedPictureIsWhole) {
  const Picture picture = Decode(EncodePng(InterlacedGradient(11, 9)));
  ASSERT_EQ(picture.width, 11);
  ASSERT_EQ(picture.height, 9);
  EXPECT_EQ(picture.Row(0)[0], 0xFF000000u);   // pass 1
  EXPECT_EQ(picture.Row(0)[4], 0xFF500004u);   // pass 2
  // Red 20 is 0x14, green 25 is 0x19, blue 1 + 1 is 2.
  EXPECT_EQ(picture.Row(1)[1], 0xFF141902u);   // pass 7
  EXPECT_EQ(picture.Row(8)[10], 0xFFC8C812u);  // last pixel
  for (int y = 0; y < 9; ++y)
    for (int x = 0; x < 11; ++x)
      EXPECT_EQ(picture.Row(y)[x], 0xFF000000u | (20u * x) << 16 | (25u * y) << 8 | (x + y)) << x << "," << y;
}

std::vector<std::uint8_t> ValidFile() { return EncodePng(InterlacedGradient(64, 48)); }

// The offset is that of the type name, 4 bytes into the chunk because the length comes first; npos
// when absent. The string is built from a range, so zero bytes do not end the search.
std::size_t Find(const std::vector<std::uint8_t>& file, const char* type) {
  return std::string(file.begin(), file.end()).find(type);
}

struct BadCase {
  const char* name;
  std::vector<std::uint8_t> file;
  const char* reason;                 // part of the message
  const char* start = "PNG error: ";  // how the message begins
};

std::vector<BadCase> BadCases() {
  std::vector<BadCase> cases;
  const std::vector<std::uint8_t> valid = ValidFile();
  const std::size_t idat = Find(valid, "IDAT");

  cases.push_back({"empty", {}, "ends before"});
  cases.push_back({"signature only", {valid.begin(), valid.begin() + 8}, "ends before"});
  // Keeps the 4 type bytes and 36 bytes of data, so the file must run at least 40 bytes past idat.
  cases.push_back({"cut in the pixel data", {valid.begin(), valid.begin() + idat + 40}, "ends before"});

  std::vector<std::uint8_t> badCrc = valid;
  // 8 bytes of signature, 4 of length and 4 of type put the width at 16. The CRC must be what is
  // reported, not the changed size.
  badCrc[16] ^= 0x01;  // the header's width, under an unchanged CRC
  cases.push_back({"header CRC wrong", badCrc, "CRC"});

  // A well-formed chunk whose data is no deflate stream.
  cases.push_back({"pixel data not deflate", PngWithHeader(4, 4, std::vector<std::uint8_t>(30, 0xFF)), ""});
  cases.push_back({"width 0", PngWithHeader(0, 4, {}), ""});
  // 20000 x 20000 is 400000000, above the limit of 2^28. This message has its own start, without
  // the PNG prefix.
  cases.push_back({"more pixels than allowed", PngWithHeader(20000, 20000, {}),
                   "20000 \u00D7 20000 pixels; at most 268435456", "The picture is too large: "});
  // 16000 x 16000 is allowed, but could not come out of a file this short.
  cases.push_back({"pixels the file cannot hold", PngWithHeader(16000, 16000, {}), "too short"});
  return cases;
}

TEST(PngReaderTest, BadFilesRaiseFailure) {
  for (const BadCase& c : BadCases()) {
    SCOPED_TRACE(c.name);
    try {
      Decode(c.file);
      // Does not throw, so the remaining cases still run.
      ADD_FAILURE() << "decoded";
    } catch (const Failure& failure) {
      const std::string message = failure.what();
      // rfind from position 0 matches only at the very start. An empty reason is found in every
      // message, so such cases check the start alone.
      EXPECT_EQ(message.rfind(c.start, 0), 0u) << message;
      EXPECT_NE(message.find(c.reason), std::string::npos) << message;
    }
  }
}

}  // namespace
