/*
 * Encodes pixel words as a PNG file in memory. EncodePixelsPng owns the output, the row buffer and
 * the libpng structures, while EncodeInto holds the setjmp and feeds libpng one converted row at a
 * time. libpng hands finished bytes to AppendBytes; an error jumps back to EncodeInto, which
 * returns false, and only then is a Failure thrown.
 */
#include "PngWriter.h"

#include <csetjmp>

#include "Failure.h"
#include "PngTrap.h"

namespace {

struct Writing {
  PngTrap trap;
  std::vector<std::uint8_t>* out;
};

void AppendBytes(png_structp png, png_bytep data, png_size_t length) {
  auto* writing = static_cast<Writing*>(png_get_io_ptr(png));
  // No C++ exception may cross libpng's frames: a failed allocation becomes its error.
  bool full = false;
  try {
    writing->out->insert(writing->out->end(), data, data + length);
  } catch (...) {
    full = true;
  }
  // Raised after the handler has ended, because a longjmp out of a catch block would skip the
  // exception's cleanup.
  if (full) png_error(png, "out of memory");
}

// Given no flush function, libpng would fall back on its own, which treats the io pointer as a
// FILE.
void NoFlush(png_structp) {}

struct WriteStruct {
  png_structp png = nullptr;
  png_infop info = nullptr;
  ~WriteStruct() { png_destroy_write_struct(&png, info ? &info : nullptr); }
};

// libpng's errors jump back here; the frame holds nothing that needs destroying.
bool EncodeInto(WriteStruct& ws, Writing& writing, int width, int height, const std::uint32_t* pixels,
                std::uint8_t* row) {
  png_structp png = ws.png;
  png_infop info = ws.info;
  if (setjmp(png_jmpbuf(png))) return false;
  png_set_write_fn(png, &writing, AppendBytes, NoFlush);
  png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int y = 0; y < height; ++y) {
    // Widened before multiplying: row 50000 of a picture 50000 wide starts at word 2500000000,
    // beyond an int.
    const std::uint32_t* from = pixels + static_cast<std::size_t>(y) * width;
    for (int x = 0; x < width; ++x) {
      // The word 0xFF102030 becomes the bytes 10, 20, 30 in hexadecimal, whatever the machine's
      // byte order.
      row[3 * x] = static_cast<std::uint8_t>(from[x] >> 16);
      row[3 * x + 1] = static_cast<std::uint8_t>(from[x] >> 8);
      row[3 * x + 2] = static_cast<std::uint8_t>(from[x]);
    }
    png_write_row(png, row);
  }
  png_write_end(png, nullptr);
  return true;
}

}  // namespace

std::vector<std::uint8_t> EncodePixelsPng(int width, int height, const std::uint32_t* pixels) {
  std::vector<std::uint8_t> out;
  // Allocated here and passed down as a pointer, since a longjmp past a vector in EncodeInto would
  // skip its destructor.
  std::vector<std::uint8_t> row(static_cast<std::size_t>(width) * 3);
  Writing writing{{}, &out};
  WriteStruct ws;
  ws.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &writing.trap, PngTrapError, PngTrapWarning);
  if (ws.png) ws.info = png_create_info_struct(ws.png);
  if (!ws.png || !ws.info) throw Failure("PNG error: out of memory");
  if (!EncodeInto(ws, writing, width, height, pixels, row.data())) throw Failure(PngTrapText(writing.trap));
  return out;
}

std::vector<std::uint8_t> EncodeSurfacePng(const Surface& surface) {
  return EncodePixelsPng(surface.Width(), surface.Height(), surface.Bits());
}

std::vector<std::uint8_t> EncodePicturePng(const Picture& picture) {
  return EncodePixelsPng(picture.width, picture.height, picture.pixels.data());
}
