// PNG through libpng: every colour type and bit depth, with or without Adam7 interlace,
// comes out as 8 bits of red, green and blue. Palettes and low bit depths are expanded,
// grey is copied into all three components, 16-bit samples keep their high byte, and
// alpha (an alpha channel or a tRNS chunk) is dropped, as for 32-bit BMPs. Gamma and
// colour-profile chunks are not applied. Pixels are decoded straight into the Picture's
// words, so an interlaced picture needs no buffer beyond the Picture itself.
//
// libpng reports errors by longjmp; the one setjmp is in DecodeInto, whose frame holds
// nothing that needs destroying, and ReadPng turns the jump into a Failure. Warnings are
// ignored.
#include <png.h>

#include <bit>
#include <csetjmp>
#include <cstring>
#include <string>

#include "Decoders.h"
#include "Failure.h"
#include "PngTrap.h"

namespace {

// The largest ratio of inflated to deflated bytes that deflate can reach (a 258-byte
// match in two bits). A header whose pixel data could not fit in the file even at this
// ratio is refused before the Picture is allocated.
constexpr std::uint64_t kMaxInflateRatio = 1032;

struct Reading {
  PngTrap trap;
  const std::uint8_t* data;
  std::size_t size;
  std::size_t position;
};

void ReadBytes(png_structp png, png_bytep out, png_size_t length) {
  auto* reading = static_cast<Reading*>(png_get_io_ptr(png));
  if (length > reading->size - reading->position) png_error(png, "the file ends before the picture does");
  std::memcpy(out, reading->data + reading->position, length);
  reading->position += length;
}

// Owns the libpng structures, so they are freed however ReadPng ends.
struct ReadStruct {
  png_structp png = nullptr;
  png_infop info = nullptr;
  ~ReadStruct() { png_destroy_read_struct(&png, info ? &info : nullptr, nullptr); }
};

// False after a libpng error, with the message in reading.trap.
bool DecodeInto(ReadStruct& rs, Reading& reading, Picture& picture) {
  png_structp png = rs.png;
  png_infop info = rs.info;
  if (setjmp(png_jmpbuf(png))) return false;

  png_set_read_fn(png, &reading, ReadBytes);
  png_read_info(png, info);

  png_uint_32 width = 0, height = 0;
  int bitDepth = 0, colourType = 0, interlace = 0;
  png_get_IHDR(png, info, &width, &height, &bitDepth, &colourType, &interlace, nullptr, nullptr);
  const std::uint64_t pixels = std::uint64_t{width} * height;
  if (pixels > kMaxPicturePixels) png_error(png, "the picture is too large");
  const std::uint64_t leastPixelBytes = pixels * png_get_channels(png, info) * bitDepth / 8;
  if (leastPixelBytes > kMaxInflateRatio * (reading.size + 1))
    png_error(png, "the file is too short for the picture its header declares");

  png_set_expand(png);
  png_set_strip_16(png);
  png_set_strip_alpha(png);
  png_set_gray_to_rgb(png);
  // Bytes in the order of a 0xFFRRGGBB word in memory.
  if constexpr (std::endian::native == std::endian::little) {
    png_set_bgr(png);
    png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
  } else {
    png_set_filler(png, 0xFF, PNG_FILLER_BEFORE);
  }
  const int passes = png_set_interlace_handling(png);
  png_read_update_info(png, info);
  if (png_get_rowbytes(png, info) != std::size_t{width} * 4) png_error(png, "unexpected row layout");

  picture.width = static_cast<int>(width);
  picture.height = static_cast<int>(height);
  picture.pixels.assign(static_cast<std::size_t>(pixels), 0xFF000000u);
  for (int pass = 0; pass < passes; ++pass)
    for (png_uint_32 y = 0; y < height; ++y)
      png_read_row(png, reinterpret_cast<png_bytep>(picture.Row(static_cast<int>(y))), nullptr);
  // The chunks after the pixels are not read: nothing in them changes the picture.
  return true;
}

}  // namespace

Picture ReadPng(const std::uint8_t* data, std::size_t size) {
  Reading reading{{}, data, size, 0};
  ReadStruct rs;
  rs.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &reading.trap, PngTrapError, PngTrapWarning);
  if (rs.png) rs.info = png_create_info_struct(rs.png);
  if (!rs.png || !rs.info) throw Failure("PNG error: out of memory");
  Picture picture;
  if (!DecodeInto(rs, reading, picture)) throw Failure(PngTrapText(reading.trap));
  return picture;
}
