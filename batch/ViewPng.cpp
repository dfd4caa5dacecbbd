/*
 * Encodes a surface as an 8-bit RGB PNG in memory, row by row through libpng, whose output
 * callback appends to a vector. libpng reports errors by a long jump, so the code keeps C++
 * objects with destructors out of the frames that are jumped over and turns the error into a
 * Failure only after EncodeInto has returned.
 */
#include "ViewPng.h"

#include <png.h>

#include <csetjmp>
#include <cstring>
#include <string>

#include "Failure.h"

namespace {

struct Writing {
  std::vector<std::uint8_t>* out;
  char message[200];
};

void OnError(png_structp png, png_const_charp message) {
  auto* writing = static_cast<Writing*>(png_get_error_ptr(png));
  std::strncpy(writing->message, message ? message : "unknown error", sizeof writing->message - 1);
  writing->message[sizeof writing->message - 1] = '\0';
  // libpng requires an error handler not to return. The message was copied first so that it is
  // still there after the jump.
  png_longjmp(png, 1);
}

void OnWarning(png_structp, png_const_charp) {}

void AppendBytes(png_structp png, png_bytep data, png_size_t length) {
  auto* writing = static_cast<Writing*>(png_get_io_ptr(png));
  // No C++ exception may cross libpng's frames: a failed allocation becomes its error.
  bool full = false;
  try {
    writing->out->insert(writing->out->end(), data, data + length);
  } catch (...) {
    full = true;
  }
  // Raised after the catch block has ended, as jumping out of a handler would leave its exception
  // unfinished.
  if (full) png_error(png, "out of memory");
}

void NoFlush(png_structp) {}

struct WriteStruct {
  png_structp png = nullptr;
  png_infop info = nullptr;
  // Runs on success and on a throw alike, so neither struct leaks.
  ~WriteStruct() { png_destroy_write_struct(&png, info ? &info : nullptr); }
};

// libpng's errors jump back here; the frame holds nothing that needs destroying.
bool EncodeInto(WriteStruct& ws, Writing& writing, const Surface& surface, std::uint8_t* row) {
  png_structp png = ws.png;
  png_infop info = ws.info;
  if (setjmp(png_jmpbuf(png))) return false;
  png_set_write_fn(png, &writing, AppendBytes, NoFlush);
  png_set_IHDR(png, info, surface.Width(), surface.Height(), 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int y = 0; y < surface.Height(); ++y) {
    for (int x = 0; x < surface.Width(); ++x) {
      const Colour colour = surface.ReadPixel(x, y);
      // Red is in the high byte: 0x123456 is stored as 0x12, 0x34, 0x56.
      row[3 * x] = static_cast<std::uint8_t>(colour >> 16);
      row[3 * x + 1] = static_cast<std::uint8_t>(colour >> 8);
      row[3 * x + 2] = static_cast<std::uint8_t>(colour);
    }
    png_write_row(png, row);
  }
  png_write_end(png, nullptr);
  return true;
}

}  // namespace

std::vector<std::uint8_t> EncodeSurfacePng(const Surface& surface) {
  std::vector<std::uint8_t> out;
  // Owned here and passed down as a bare pointer, so a jump inside EncodeInto skips no destructor.
  std::vector<std::uint8_t> row(static_cast<std::size_t>(surface.Width()) * 3);
  Writing writing{&out, "unknown error"};
  WriteStruct ws;
  ws.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &writing, OnError, OnWarning);
  if (ws.png) ws.info = png_create_info_struct(ws.png);
  if (!ws.png || !ws.info) throw Failure("PNG error: out of memory");
  if (!EncodeInto(ws, writing, surface, row.data())) throw Failure(std::string("PNG error: ") + writing.message);
  return out;
}
