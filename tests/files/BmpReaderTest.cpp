#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Decoders.h"
#include "Failure.h"

namespace {

// What a test BMP holds; Build() writes the file header, the info header, the masks,
// the palette and the pixel bytes as given.
struct BmpShape {
  std::uint32_t headerSize = 40;
  std::int32_t width = 1;
  std::int32_t height = 1;
  std::uint16_t planes = 1;
  std::uint16_t bits = 24;
  std::uint32_t compression = 0;
  std::uint32_t colorsUsed = 0;
  std::vector<std::uint32_t> masks{};    // red, green, blue[, alpha]: inside a 52+ header, else after the header
  std::vector<std::uint32_t> palette{};  // 0xRRGGBB, zero-filled to colorsUsed or 2^bits entries
  std::vector<std::uint8_t> pixels{};    // rows as stored, padding included
  std::int64_t pixelOffset = -1;         // bfOffBits; -1: right after the palette
};

void Put16(std::vector<std::uint8_t>& out, std::uint32_t v) {
  out.push_back(static_cast<std::uint8_t>(v));
  out.push_back(static_cast<std::uint8_t>(v >> 8));
}
void Put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  Put16(out, v & 0xFFFF);
  Put16(out, v >> 16);
}

std::vector<std::uint8_t> Build(const BmpShape& s) {
  std::vector<std::uint8_t> header;
  Put32(header, s.headerSize);
  if (s.headerSize == 12) {
    Put16(header, static_cast<std::uint16_t>(s.width));
    Put16(header, static_cast<std::uint16_t>(s.height));
    Put16(header, s.planes);
    Put16(header, s.bits);
  } else {
    Put32(header, static_cast<std::uint32_t>(s.width));
    Put32(header, static_cast<std::uint32_t>(s.height));
    Put16(header, s.planes);
    Put16(header, s.bits);
    Put32(header, s.compression);
    Put32(header, static_cast<std::uint32_t>(s.pixels.size()));
    Put32(header, 2835);  // 72 dpi
    Put32(header, 2835);
    Put32(header, s.colorsUsed);
    Put32(header, 0);
  }
  for (std::uint32_t mask : s.masks) Put32(header, mask);  // at byte 40 of the header either way
  if (header.size() < s.headerSize) header.resize(s.headerSize);

  std::vector<std::uint8_t> palette;
  std::size_t entries = s.bits <= 8 ? (s.colorsUsed != 0 ? s.colorsUsed : std::size_t{1} << s.bits) : 0;
  for (std::size_t i = 0; i < entries; ++i) {
    std::uint32_t c = i < s.palette.size() ? s.palette[i] : 0;
    palette.insert(palette.end(), {static_cast<std::uint8_t>(c), static_cast<std::uint8_t>(c >> 8),
                                   static_cast<std::uint8_t>(c >> 16)});
    if (s.headerSize != 12) palette.push_back(0);
  }

  std::vector<std::uint8_t> file = {'B', 'M'};
  std::size_t offset = 14 + header.size() + palette.size();
  Put32(file, static_cast<std::uint32_t>(offset + s.pixels.size()));
  Put32(file, 0);
  Put32(file, static_cast<std::uint32_t>(s.pixelOffset < 0 ? offset : s.pixelOffset));
  file.insert(file.end(), header.begin(), header.end());
  file.insert(file.end(), palette.begin(), palette.end());
  file.insert(file.end(), s.pixels.begin(), s.pixels.end());
  return file;
}

Picture Read(const std::vector<std::uint8_t>& file) { return ReadBmp(file.data(), file.size()); }

// Expected pictures are written as 0xRRGGBB, top row first; every pixel must be opaque.
void ExpectPixels(const Picture& picture, int width, int height, const std::vector<std::uint32_t>& rgb) {
  ASSERT_EQ(picture.width, width);
  ASSERT_EQ(picture.height, height);
  ASSERT_EQ(picture.pixels.size(), rgb.size());
  for (std::size_t i = 0; i < rgb.size(); ++i)
    EXPECT_EQ(picture.pixels[i], 0xFF000000 | rgb[i]) << "pixel " << i % width << ", " << i / width;
}

struct Case {
  const char* name;
  BmpShape shape;
  int width;
  int height;
  std::vector<std::uint32_t> rgb;
};

// A 3 x 2 picture at 24 bits, rows padded from 9 to 12 bytes; stored bottom row first
// unless the height is negative.
const std::vector<std::uint8_t> kRows24 = {
    0x00, 0x00, 0xFF, 0x00, 0xFF, 0x00, 0xFF, 0x00, 0x00, 0, 0, 0,  // red, green, blue
    0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x56, 0x34, 0x12, 0, 0, 0,  // white, black, 0x123456
};

TEST(BmpReader, ReadsEveryDepthAndHeader) {
  const Case cases[] = {
      {"24 bits bottom-up",
       {.width = 3, .height = 2, .pixels = kRows24},
       3,
       2,
       {0xFFFFFF, 0x000000, 0x123456, 0xFF0000, 0x00FF00, 0x0000FF}},
      {"24 bits top-down",
       {.width = 3, .height = -2, .pixels = kRows24},
       3,
       2,
       {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF, 0x000000, 0x123456}},
      {"24 bits, V5 header",
       {.headerSize = 124, .width = 1, .height = 1, .pixels = {0x03, 0x02, 0x01, 0}},
       1,
       1,
       {0x010203}},
      // Ten pixels in two bytes, the leftmost in the high bit.
      {"1 bit, V4 header",
       {.headerSize = 108, .width = 10, .bits = 1, .palette = {0x102030, 0xA0B0C0}, .pixels = {0xB0, 0x40, 0, 0}},
       10,
       1,
       {0xA0B0C0, 0x102030, 0xA0B0C0, 0xA0B0C0, 0x102030, 0x102030, 0x102030, 0x102030, 0x102030, 0xA0B0C0}},
      // Two palette entries and no bfOffBits: the pixels follow the second entry. Index 2
      // is beyond the palette.
      {"4 bits, short palette, no offset",
       {.width = 3,
        .bits = 4,
        .colorsUsed = 2,
        .palette = {0x111111, 0x222222},
        .pixels = {0x10, 0x20, 0, 0},
        .pixelOffset = 0},
       3,
       1,
       {0x222222, 0x111111, 0x000000}},
      {"8 bits, full palette",
       {.width = 2,
        .height = 2,
        .bits = 8,
        .palette = {0x010203, 0x040506, 0x070809, 0x0A0B0C},
        .pixels = {2, 3, 0, 0, 0, 1, 0, 0}},
       2,
       2,
       {0x010203, 0x040506, 0x070809, 0x0A0B0C}},
      // Three-byte palette entries.
      {"8 bits, core header",
       {.headerSize = 12, .width = 2, .bits = 8, .palette = {0xAABBCC, 0x010203}, .pixels = {1, 0, 0, 0}},
       2,
       1,
       {0x010203, 0xAABBCC}},
      {"24 bits, core header", {.headerSize = 12, .width = 1, .pixels = {0x33, 0x22, 0x11, 0}}, 1, 1, {0x112233}},
      // 5-5-5: each field's high bits repeat into the low bits (1 -> 0x08, 31 -> 0xFF).
      {"16 bits 5-5-5",
       {.width = 3, .bits = 16, .pixels = {0xFF, 0x7F, 0x00, 0x7C, 0x21, 0x04, 0, 0}},
       3,
       1,
       {0xFFFFFF, 0xFF0000, 0x080808}},
      // Masks after a 40-byte header; green 1 of 6 bits is 0x04.
      {"16 bits 5-6-5",
       {.width = 4,
        .bits = 16,
        .compression = 3,
        .masks = {0xF800, 0x07E0, 0x001F},
        .pixels = {0x1F, 0x00, 0x00, 0xF8, 0xE0, 0x07, 0x21, 0x08}},
       4,
       1,
       {0x0000FF, 0xFF0000, 0x00FF00, 0x080408}},
      // Masks inside a V3 header; the alpha field is ignored.
      {"16 bits 4-4-4-4, V3 header",
       {.headerSize = 56,
        .width = 1,
        .bits = 16,
        .compression = 3,
        .masks = {0x0F00, 0x00F0, 0x000F, 0xF000},
        .pixels = {0x23, 0xF1, 0, 0}},
       1,
       1,
       {0x112233}},
      // The fourth byte (alpha or unused) is ignored.
      {"32 bits plain",
       {.width = 2, .bits = 32, .pixels = {0x33, 0x22, 0x11, 0x80, 0xFF, 0x00, 0x00, 0x00}},
       2,
       1,
       {0x112233, 0x0000FF}},
      {"32 bits R, G, B order, V2 header",
       {.headerSize = 52,
        .width = 1,
        .bits = 32,
        .compression = 3,
        .masks = {0x0000FF, 0x00FF00, 0xFF0000},
        .pixels = {0x11, 0x22, 0x33, 0x00}},
       1,
       1,
       {0x112233}},
      // 10-bit fields keep their top 8 bits: green 0x200 -> 0x80, blue 1 -> 0.
      {"32 bits 10-10-10, V5 header",
       {.headerSize = 124,
        .width = 1,
        .bits = 32,
        .compression = 3,
        .masks = {0x3FF00000, 0x000FFC00, 0x000003FF},
        .pixels = {0x01, 0x00, 0xF8, 0x3F}},
       1,
       1,
       {0xFF8000}},
      // Bottom row whole, top row one pixel and a part: the rest stays black.
      {"pixel data cut short",
       {.width = 2, .height = 2, .pixels = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0, 0, 0x0C, 0x0B, 0x0A, 0xFF, 0xFF}},
       2,
       2,
       {0x0A0B0C, 0x000000, 0x030201, 0x060504}},
      {"pixels begin past the end of the file",
       {.width = 2, .pixels = {0xFF, 0xFF, 0xFF}, .pixelOffset = 1000},
       2,
       1,
       {0x000000, 0x000000}},
      {"offset inside the headers", {.width = 1, .pixels = {0x03, 0x02, 0x01, 0}, .pixelOffset = 30}, 1, 1, {0x010203}},
      // A bfOffBits beyond the palette is followed: the gap is skipped.
      {"gap before the pixels",
       {.width = 1, .pixels = {0xEE, 0xEE, 0x03, 0x02, 0x01, 0}, .pixelOffset = 56},
       1,
       1,
       {0x010203}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ExpectPixels(Read(Build(c.shape)), c.width, c.height, c.rgb);
  }
}

// Run-length pictures, stored bottom row first. Palette: index 0..4 = 0x111111..0x555555;
// pixels the data never sets are black (K).
constexpr std::uint32_t A = 0x111111, B = 0x222222, C = 0x333333, D = 0x444444, E = 0x555555, K = 0;

struct RleCase {
  const char* name;
  int bits;
  int width;
  std::vector<std::uint8_t> data;
  std::vector<std::uint32_t> rgb;  // width x 2, top row first
};

TEST(BmpReader, DecodesRunLengthData) {
  const RleCase cases[] = {
      {"runs, end of line",
       8,
       4,
       {0x04, 0x01, 0x00, 0x00, 0x02, 0x02, 0x01, 0x03, 0x00, 0x01},
       {C, C, D, K, B, B, B, B}},
      // Three literal bytes and a pad byte; four need none.
      {"absolute runs",
       8,
       4,
       {0x00, 0x03, 0x00, 0x02, 0x04, 0x00, 0x01, 0x03, 0x00, 0x00, 0x00, 0x04, 0x01, 0x01, 0x01, 0x01, 0x00, 0x01},
       {B, B, B, B, A, C, E, D}},
      {"delta", 8, 4, {0x01, 0x01, 0x00, 0x02, 0x02, 0x01, 0x01, 0x02, 0x00, 0x01}, {K, K, K, C, B, K, K, K}},
      // Six pixels into a row of four: the rest is dropped, not wrapped.
      {"run past the row",
       8,
       4,
       {0x06, 0x01, 0x01, 0x02, 0x00, 0x00, 0x01, 0x03, 0x00, 0x01},
       {D, K, K, K, B, B, B, B}},
      {"absolute run past the row",
       8,
       4,
       {0x00, 0x06, 0x01, 0x02, 0x03, 0x04, 0x01, 0x02, 0x00, 0x00, 0x01, 0x04, 0x00, 0x01},
       {E, K, K, K, B, C, D, E}},
      {"end of bitmap", 8, 4, {0x01, 0x01, 0x00, 0x01, 0x01, 0x02}, {K, K, K, K, B, K, K, K}},
      {"delta past the last row", 8, 4, {0x01, 0x01, 0x00, 0x02, 0x00, 0x05, 0x01, 0x02}, {K, K, K, K, B, K, K, K}},
      {"end of line past the last row",
       8,
       4,
       {0x01, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x04, 0x01},
       {K, K, K, K, B, K, K, K}},
      {"absolute run cut short", 8, 4, {0x02, 0x01, 0x00, 0x05, 0x03, 0x03}, {K, K, K, K, B, B, D, D}},
      {"delta cut short", 8, 4, {0x01, 0x01, 0x00, 0x02, 0x01}, {K, K, K, K, B, K, K, K}},
      {"no end of bitmap", 8, 4, {0x01, 0x04}, {K, K, K, K, E, K, K, K}},
      {"index beyond the palette", 8, 4, {0x01, 0x09, 0x01, 0xFF, 0x00, 0x01}, {K, K, K, K, K, K, K, K}},
      {"4 bits, alternating nibbles",
       4,
       6,
       {0x06, 0x12, 0x00, 0x00, 0x00, 0x03, 0x34, 0x10, 0x00, 0x01},
       {D, E, B, K, K, K, B, C, B, C, B, C}},
      // Five nibbles in three bytes, padded to four.
      {"4 bits, absolute padded, delta",
       4,
       6,
       {0x00, 0x05, 0x12, 0x34, 0x40, 0x00, 0x01, 0x33, 0x00, 0x00, 0x00, 0x02, 0x02, 0x00, 0x01, 0x44, 0x00, 0x01},
       {K, K, E, K, K, K, B, C, D, E, E, D}},
      {"4 bits, run past the row", 4, 3, {0x05, 0x21, 0x00, 0x00, 0x01, 0x30, 0x00, 0x01}, {D, K, K, C, B, C}},
  };
  for (const RleCase& c : cases) {
    SCOPED_TRACE(c.name);
    const BmpShape shape{.width = c.width,
                         .height = 2,
                         .bits = static_cast<std::uint16_t>(c.bits),
                         .compression = c.bits == 8 ? 1u : 2u,
                         .colorsUsed = 5,
                         .palette = {A, B, C, D, E},
                         .pixels = c.data};
    ExpectPixels(Read(Build(shape)), c.width, 2, c.rgb);
  }
}

std::vector<std::uint8_t> Cut(std::vector<std::uint8_t> file, std::size_t size) {
  file.resize(size);
  return file;
}

struct BadCase {
  const char* name;
  std::vector<std::uint8_t> file;
  std::string message;
};

TEST(BmpReader, RefusesBadFiles) {
  const std::string invalid = "Bitmap image is not valid";
  const std::string shortFile = "Stream read error";
  const auto plain = Build({.width = 2, .height = 2, .pixels = std::vector<std::uint8_t>(16, 0x80)});
  const auto paletted = Build({.width = 2, .bits = 8, .pixels = {0, 1, 0, 0}});  // 256 entries
  const auto fields =
      Build({.width = 1, .bits = 16, .compression = 3, .masks = {0xF800, 0x07E0, 0x001F}, .pixels = {0, 0, 0, 0}});
  const auto core = Build({.headerSize = 12, .width = 1, .pixels = {0, 0, 0, 0}});
  std::vector<std::uint8_t> wrongSignature = plain;
  wrongSignature[1] = 'A';
  const std::string text = "Bob went to the market\n";

  const BadCase cases[] = {
      {"empty", {}, shortFile},
      {"one byte", {'B'}, shortFile},
      {"file header cut", Cut(plain, 10), shortFile},
      {"no header size", Cut(plain, 16), shortFile},
      {"info header cut", Cut(plain, 14 + 39), shortFile},
      {"core header cut", Cut(core, 14 + 11), shortFile},
      {"masks cut", Cut(fields, 14 + 40 + 11), shortFile},
      {"palette cut", Cut(paletted, 14 + 40 + 1023), shortFile},
      {"wrong signature", wrongSignature, invalid},
      {"text file", std::vector<std::uint8_t>(text.begin(), text.end()), invalid},
      {"header size 20", Build({.headerSize = 20}), invalid},
      {"header size 64", Build({.headerSize = 64}), invalid},
      {"width 0", Build({.width = 0}), invalid},
      {"width -1", Build({.width = -1}), invalid},
      {"height 0", Build({.height = 0}), invalid},
      {"core width 0", Build({.headerSize = 12, .width = 0}), invalid},
      {"2 planes", Build({.planes = 2}), invalid},
      {"7 bits", Build({.bits = 7}), invalid},
      {"0 bits", Build({.bits = 0}), invalid},
      {"core, 16 bits", Build({.headerSize = 12, .bits = 16}), invalid},
      {"RLE8 at 24 bits", Build({.compression = 1}), invalid},
      {"RLE4 at 8 bits", Build({.bits = 8, .compression = 2}), invalid},
      {"bit fields at 24 bits", Build({.compression = 3, .masks = {0xFF, 0xFF00, 0xFF0000}}), invalid},
      {"JPEG payload", Build({.compression = 4}), invalid},
      {"compression 0xFFFFFFFF", Build({.compression = 0xFFFFFFFF}), invalid},
      {"top-down RLE8", Build({.height = -1, .bits = 8, .compression = 1, .pixels = {0, 1}}), invalid},
      // Refused from the header alone: no pixel memory is taken.
      {"one pixel too many", Build({.width = 16385, .height = 16384}), "The picture is too large: 16385 \u00D7 16384 pixels; at most 268435456"},
      {"largest sizes", Build({.width = 0x7FFFFFFF, .height = -0x7FFFFFFF - 1}),
       "The picture is too large: 2147483647 \u00D7 2147483648 pixels; at most 268435456"},
      {"core, largest sizes", Build({.headerSize = 12, .width = 0xFFFF, .height = 0xFFFF}),
       "The picture is too large: 65535 \u00D7 65535 pixels; at most 268435456"},
  };
  for (const BadCase& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      ReadBmp(c.file.data(), c.file.size());
      ADD_FAILURE() << "no error";
    } catch (const Failure& e) {
      EXPECT_EQ(e.what(), c.message);
    }
  }
}

}  // namespace
