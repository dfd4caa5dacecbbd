// PNG through libpng: every colour type and bit depth, with or without Adam7 interlace,
// comes out as 8 bits of red, green and blue. Palettes and low bit depths are expanded,
// grey is copied into all three components, 16-bit samples keep their high byte, and
// alpha (an alpha channel or a tRNS chunk) is dropped, as for 32-bit BMPs. Gamma and
// colour-profile chunks are not applied. Pixels are decoded straight into the Picture's
// words, so an interlaced picture needs no buffer beyond the Picture itself.
//
// The file is read through libpng's read callback as the library asks for it, and the
// picture's rows come into being one by one as they are decoded (an interlaced picture's
// all at once, after its first row), so a header that promises more than the file holds
// costs no more memory than the rows it really has.
//
// Chunks whose memory grows with their declared length (text, palettes suggested for
// other displays, colour profiles, calibrations, Exif) are passed over unread: nothing in
// them changes the picture, and libpng would otherwise take the whole declared length
// (up to 2 GB) for one of them before reading its first byte, a size its own chunk limit
// only warns about. So the picture's memory budget holds from the first byte of the file.
//
// libpng reports errors by longjmp through PngTrap; the one setjmp is in DecodeInto,
// whose frame holds nothing that needs destroying, and ReadPng turns the jump into a
// Failure.
#include <png.h>

#include <algorithm>
#include <bit>
#include <csetjmp>
#include <string>
#include <string_view>

#include "Decoders.h"
#include "Failure.h"
#include "PictureMemory.h"
#include "PngTrap.h"

namespace {

// The largest ratio of inflated to deflated bytes that deflate can reach (a 258-byte
// match in two bits). Pixel data (IDAT) too short to hold the picture its header
// declares, even at this ratio, is refused as soon as its end shows.
constexpr std::uint64_t kMaxInflateRatio = 1032;

struct Reading {
  PngTrap trap;
  ByteSource* source;
  bool sourceFailed = false;
  std::uint64_t leastPixelBytes = 0;  // the deflated pixel data can be no shorter; 0 until the header is read
  std::uint64_t idatBytes = 0;        // pixel data in the chunks read so far
  bool headerSeen = false;            // a chunk header has gone by
};

std::uint32_t Big32(const png_byte* p) {
  return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
}

// Passed over unread; each would take memory for its whole declared length.
constexpr png_byte kUnreadChunks[] = "tEXt\0zTXt\0iTXt\0sPLT\0iCCP\0pCAL\0sCAL\0eXIf";
constexpr int kUnreadChunkCount = sizeof kUnreadChunks / 5;

// What libpng may keep of the chunks it reads: none stored, none larger than what a
// picture's budget leaves beside its pixels.
void LimitChunks(png_structp png) {
  png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, kUnreadChunks, kUnreadChunkCount);
  png_set_chunk_cache_max(png, 1);
  png_set_chunk_malloc_max(png, kMemoryBesidePixels);
}

// Counts the pixel data as each chunk header goes by; the first other chunk after it ends it.
void CountChunk(png_structp png, Reading& reading, const png_byte* header) {
  const std::string_view name(reinterpret_cast<const char*>(header + 4), 4);
  if (!reading.headerSeen && name != "IHDR") {
    // As libpng says of these chunks when it reads them before the header.
    for (int i = 0; i < kUnreadChunkCount; ++i) {
      if (name != std::string_view(reinterpret_cast<const char*>(kUnreadChunks + 5 * i), 4)) continue;
      char message[] = "....: missing IHDR";  // no string to destroy: png_error does not return
      std::copy(name.begin(), name.end(), message);
      png_error(png, message);
    }
  }
  reading.headerSeen = true;
  const bool idat = name == "IDAT";
  if (idat)
    reading.idatBytes += Big32(header);
  else if (reading.leastPixelBytes > kMaxInflateRatio * (reading.idatBytes + 1))
    png_error(png, "the file is too short for the picture its header declares");
}

void ReadBytes(png_structp png, png_bytep out, png_size_t length) {
  auto* reading = static_cast<Reading*>(png_get_io_ptr(png));
  if (reading->source->Read(out, length) < length) {
    reading->sourceFailed = !reading->source->Problem().empty();
    png_error(png, "the file ends before the picture does");
  }
  if (png_get_io_state(png) == (PNG_IO_READING | PNG_IO_CHUNK_HDR) && length == 8) CountChunk(png, *reading, out);
}

// Owns the libpng structures, so they are freed however ReadPng ends.
struct ReadStruct {
  png_structp png = nullptr;
  png_infop info = nullptr;
  ~ReadStruct() { png_destroy_read_struct(&png, info ? &info : nullptr, nullptr); }
};

// False after a libpng error, with the message in reading.trap. Raises Failure for a
// picture too large to open, before any of its memory is taken.
bool DecodeInto(ReadStruct& rs, Reading& reading, Picture& picture) {
  png_structp png = rs.png;
  png_infop info = rs.info;
  if (setjmp(png_jmpbuf(png))) return false;

  png_set_read_fn(png, &reading, ReadBytes);
  LimitChunks(png);
  png_read_info(png, info);

  png_uint_32 width = 0, height = 0;
  int bitDepth = 0, colourType = 0, interlace = 0;
  png_get_IHDR(png, info, &width, &height, &bitDepth, &colourType, &interlace, nullptr, nullptr);
  CheckPictureSize(reading.source->Name(), width, height);
  const std::uint64_t pixels = std::uint64_t{width} * height;
  reading.leastPixelBytes = pixels * png_get_channels(png, info) * bitDepth / 8;
  reading.source->Bound(MemoryBudget(pixels));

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

  const int rows = static_cast<int>(height);
  ReservePicture(picture, static_cast<int>(width), rows, reading.source->Name());
  for (int pass = 0; pass < passes; ++pass) {
    for (int y = 0; y < rows; ++y) {
      // Every pass of an interlaced picture reaches rows all over it.
      GrowPicture(picture, passes == 1 || (pass == 0 && y == 0) ? y + 1 : rows);
      png_read_row(png, reinterpret_cast<png_bytep>(picture.Row(y)), nullptr);
    }
  }
  // The chunks after the pixels are not read: nothing in them changes the picture.
  return true;
}

}  // namespace

Picture ReadPng(ByteSource& source) {
  Reading reading;
  reading.source = &source;
  ReadStruct rs;
  rs.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &reading.trap, PngTrapError, PngTrapWarning);
  if (rs.png) rs.info = png_create_info_struct(rs.png);
  if (!rs.png || !rs.info) throw Failure(std::string("PNG error: out of memory"));
  Picture picture;
  if (DecodeInto(rs, reading, picture)) return picture;
  if (reading.sourceFailed) throw Failure(source.Problem());
  throw Failure(Named(source.Name(), PngTrapText(reading.trap)));
}

Picture ReadPng(const std::uint8_t* data, std::size_t size) {
  ByteSource source(data, size, "");
  return ReadPng(source);
}
