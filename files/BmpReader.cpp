// Windows BMP reader, over the whole file in memory.
//
// Reads:
//   headers  BITMAPCOREHEADER (12 bytes), BITMAPINFOHEADER (40) and its V2 (52), V3 (56),
//            V4 (108) and V5 (124) extensions;
//   depths   1, 4 and 8 bits through a palette; 16 bits (5-5-5 or bit fields); 24 bits;
//            32 bits (B, G, R, unused, or bit fields);
//   coding   uncompressed, RLE8 (8 bits) and RLE4 (4 bits);
//   order    bottom-up (positive height) and top-down (negative height, uncompressed only).
// Does not read: JPEG or PNG payloads (compression 4 and 5), BI_ALPHABITFIELDS (6), the
// OS/2 2.x header, Huffman 1D or 2-bit pictures. Alpha, colour spaces and ICC profiles
// are ignored. Every pixel that the data never sets is black.
#include <algorithm>
#include <array>
#include <bit>
#include <string>

#include "Decoders.h"
#include "Failure.h"

namespace {

constexpr char kNotValid[] = "Bitmap image is not valid";
constexpr char kReadError[] = "Stream read error";

constexpr std::uint32_t kBlack = 0xFF000000;

constexpr std::size_t kFileHeaderSize = 14;
constexpr std::uint32_t kCoreHeaderSize = 12;
constexpr std::uint32_t kInfoHeaderSize = 40;

enum Compression : std::uint32_t { kRgb = 0, kRle8 = 1, kRle4 = 2, kBitFields = 3 };

std::uint32_t Read16(const std::uint8_t* p) { return p[0] | std::uint32_t{p[1]} << 8; }
std::uint32_t Read32(const std::uint8_t* p) {
  return p[0] | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 | std::uint32_t{p[3]} << 24;
}

std::uint32_t Opaque(std::uint32_t r, std::uint32_t g, std::uint32_t b) { return kBlack | r << 16 | g << 8 | b; }

// One colour field of a 16- or 32-bit pixel, scaled to 8 bits. Only the lowest run of
// set bits of the mask counts (a mask with holes is a writer's error). Fields wider than
// 8 bits keep their top 8; narrower ones repeat their bits downward, so that a full field
// gives 255 and 5-bit 1 gives 8.
class Channel {
 public:
  explicit Channel(std::uint32_t mask) {
    if (mask == 0) return;  // no such field: always 0
    shift_ = std::countr_zero(mask);
    const int width = std::countr_one(mask >> shift_);
    mask_ = static_cast<std::uint32_t>(((std::uint64_t{1} << width) - 1) << shift_);
    drop_ = std::max(width - 8, 0);
    const int kept = width - drop_;
    for (int v = 0; v < (1 << kept); ++v) {
      int out = 0;
      for (int pos = 8 - kept; pos > -kept; pos -= kept) out |= pos >= 0 ? v << pos : v >> -pos;
      scale_[v] = static_cast<std::uint8_t>(out);
    }
  }
  std::uint32_t Take(std::uint32_t pixel) const { return scale_[((pixel & mask_) >> shift_) >> drop_]; }

 private:
  std::uint32_t mask_ = 0;
  int shift_ = 0;
  int drop_ = 0;
  std::array<std::uint8_t, 256> scale_{};
};

struct BitFields {
  Channel red, green, blue;
  std::uint32_t Colour(std::uint32_t pixel) const {
    return Opaque(red.Take(pixel), green.Take(pixel), blue.Take(pixel));
  }
};

struct Layout {
  std::int64_t width = 0;
  std::int64_t height = 0;  // always positive; topDown says the order of the rows
  bool topDown = false;
  int bits = 0;
  std::uint32_t compression = kRgb;
  std::uint32_t masks[3] = {};             // red, green, blue
  std::array<std::uint32_t, 256> palette;  // entries the file lacks stay black
  std::uint64_t pixelOffset = 0;
};

bool DepthExists(int bits) { return bits == 1 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32; }

bool CompressionFits(std::uint32_t compression, int bits) {
  switch (compression) {
    case kRgb: return true;
    case kRle8: return bits == 8;
    case kRle4: return bits == 4;
    case kBitFields: return bits == 16 || bits == 32;
    default: return false;
  }
}

// Checks the headers and reads the palette; no pixel memory is taken here.
Layout ReadLayout(const std::uint8_t* data, std::size_t size) {
  if (size >= 2 && (data[0] != 'B' || data[1] != 'M')) throw Failure(kNotValid);
  if (size < kFileHeaderSize + 4) throw Failure(kReadError);
  const std::uint32_t offBits = Read32(data + 10);
  const std::uint32_t headerSize = Read32(data + 14);
  if (headerSize != kCoreHeaderSize && headerSize != kInfoHeaderSize && headerSize != 52 && headerSize != 56 &&
      headerSize != 108 && headerSize != 124)
    throw Failure(kNotValid);
  if (size < kFileHeaderSize + headerSize) throw Failure(kReadError);
  const std::uint8_t* h = data + kFileHeaderSize;

  Layout f;
  std::uint32_t planes = 0;
  std::uint32_t colorsUsed = 0;
  if (headerSize == kCoreHeaderSize) {
    // The core header has unsigned 16-bit sizes (so always bottom-up), no compression,
    // and only the depths below.
    f.width = Read16(h + 4);
    f.height = Read16(h + 6);
    planes = Read16(h + 8);
    f.bits = static_cast<int>(Read16(h + 10));
    if (f.bits != 1 && f.bits != 4 && f.bits != 8 && f.bits != 24) throw Failure(kNotValid);
  } else {
    f.width = static_cast<std::int32_t>(Read32(h + 4));
    f.height = static_cast<std::int32_t>(Read32(h + 8));
    planes = Read16(h + 12);
    f.bits = static_cast<int>(Read16(h + 14));
    f.compression = Read32(h + 16);
    colorsUsed = Read32(h + 32);
  }
  if (f.height < 0) {
    f.topDown = true;
    f.height = -f.height;  // 64-bit, so the most negative height is fine too
  }
  if (f.width <= 0 || f.height == 0 || planes != 1 || !DepthExists(f.bits) || !CompressionFits(f.compression, f.bits))
    throw Failure(kNotValid);
  // Run-length data has no way to say top-down.
  if (f.topDown && (f.compression == kRle8 || f.compression == kRle4)) throw Failure(kNotValid);
  if (static_cast<std::uint64_t>(f.width) * static_cast<std::uint64_t>(f.height) > kMaxPicturePixels)
    throw Failure("Bitmap image is too large (" + std::to_string(f.width) + " x " + std::to_string(f.height) + ")");

  std::uint64_t end = kFileHeaderSize + headerSize;
  if (f.compression == kBitFields) {
    // The V2 and later headers hold the masks at bytes 40..51; after a 40-byte header
    // they follow it.
    const std::uint8_t* m = h + kInfoHeaderSize;
    if (headerSize == kInfoHeaderSize) {
      if (size < end + 12) throw Failure(kReadError);
      end += 12;
    }
    for (int i = 0; i < 3; ++i) f.masks[i] = Read32(m + 4 * i);
  } else if (f.bits == 16) {
    f.masks[0] = 0x7C00, f.masks[1] = 0x03E0, f.masks[2] = 0x001F;  // 5-5-5; masks in a header are ignored
  } else if (f.bits == 32) {
    f.masks[0] = 0xFF0000, f.masks[1] = 0x00FF00, f.masks[2] = 0x0000FF;  // B, G, R, unused
  }
  const std::uint64_t headersEnd = end;

  f.palette.fill(kBlack);
  if (f.bits <= 8) {
    // biClrUsed 0 means a full palette; more entries than the depth can index are not read.
    const std::uint64_t full = std::uint64_t{1} << f.bits;
    const std::uint64_t count = colorsUsed == 0 ? full : std::min<std::uint64_t>(colorsUsed, full);
    const std::uint64_t entrySize = headerSize == kCoreHeaderSize ? 3 : 4;  // core: B, G, R; others add a pad byte
    if (size < end + count * entrySize) throw Failure(kReadError);
    for (std::uint64_t i = 0; i < count; ++i) {
      const std::uint8_t* e = data + end + i * entrySize;
      f.palette[i] = Opaque(e[2], e[1], e[0]);
    }
    end += count * entrySize;
  }
  // Some writers leave bfOffBits 0 or wrong; 0 or inside the headers cannot be right, so
  // the pixels are taken to follow the palette. A value inside the palette is trusted:
  // writers that store a short palette without saying so in biClrUsed put it there.
  f.pixelOffset = offBits < headersEnd ? end : offBits;
  return f;
}

// The picture row that file row r fills.
std::uint32_t* TargetRow(Picture& picture, const Layout& f, std::int64_t r) {
  return picture.Row(static_cast<int>(f.topDown ? r : f.height - 1 - r));
}

// Uncompressed rows, each padded to 4 bytes. A row the file cuts short keeps its
// missing pixels black.
void ReadRows(const std::uint8_t* data, std::size_t size, const Layout& f, Picture& picture) {
  const std::uint64_t stride = (static_cast<std::uint64_t>(f.width) * f.bits + 31) / 32 * 4;
  const BitFields fields{Channel(f.masks[0]), Channel(f.masks[1]), Channel(f.masks[2])};
  const std::int64_t w = f.width;
  for (std::int64_t r = 0; r < f.height; ++r) {
    const std::uint64_t start = f.pixelOffset + static_cast<std::uint64_t>(r) * stride;
    if (start >= size) break;
    const std::uint8_t* row = data + start;
    const std::uint64_t have = std::min<std::uint64_t>(size - start, stride);
    std::uint32_t* out = TargetRow(picture, f, r);
    // Pixels whose bytes are all present: the first `n` of the row.
    const std::int64_t n = std::min<std::int64_t>(w, static_cast<std::int64_t>(have * 8 / f.bits));
    switch (f.bits) {
      case 1:
      case 4:
      case 8: {
        // Packed indices, the leftmost pixel in the high bits of each byte.
        const int mask = (1 << f.bits) - 1;
        for (std::int64_t x = 0; x < n; ++x) {
          const std::int64_t bit = x * f.bits;
          out[x] = f.palette[(row[bit >> 3] >> (8 - f.bits - (bit & 7))) & mask];
        }
        break;
      }
      case 16:
        for (std::int64_t x = 0; x < n; ++x) out[x] = fields.Colour(Read16(row + 2 * x));
        break;
      case 24:
        for (std::int64_t x = 0; x < n; ++x) out[x] = Opaque(row[3 * x + 2], row[3 * x + 1], row[3 * x]);
        break;
      case 32:
        for (std::int64_t x = 0; x < n; ++x) out[x] = fields.Colour(Read32(row + 4 * x));
        break;
    }
  }
}

// RLE8 and RLE4, bottom-up. Pairs of bytes: a count > 0 repeats the next byte (RLE4:
// its two nibbles, high first, in turn); a count of 0 is an escape: 0 end of line,
// 1 end of bitmap, 2 a delta (right, up) of the next two bytes, 3..255 that many
// literal pixels, their bytes padded to an even number. Pixels past the end of the row
// are dropped, not wrapped; the first step past the last row, or past the data, ends
// the decode.
void ReadRle(const std::uint8_t* data, std::size_t size, const Layout& f, Picture& picture) {
  if (f.pixelOffset >= size) return;
  const std::uint8_t* p = data + f.pixelOffset;
  const std::uint8_t* const end = data + size;
  const bool rle4 = f.compression == kRle4;
  std::int64_t x = 0;
  std::int64_t y = 0;
  auto put = [&](int index) {
    if (x < f.width) TargetRow(picture, f, y)[x] = f.palette[index];
    ++x;
  };
  while (end - p >= 2 && y < f.height) {
    const int count = p[0];
    const int value = p[1];
    p += 2;
    if (count > 0) {
      for (int i = 0; i < count; ++i) put(!rle4 ? value : (i & 1) ? value & 0x0F : value >> 4);
    } else if (value == 0) {
      x = 0;
      ++y;
    } else if (value == 1) {
      return;
    } else if (value == 2) {
      if (end - p < 2) return;
      x += p[0];
      y += p[1];
      p += 2;
    } else {
      const std::int64_t bytes = rle4 ? (value + 1) / 2 : value;
      const std::int64_t have = end - p;
      for (int i = 0; i < value; ++i) {
        const std::int64_t at = rle4 ? i / 2 : i;
        if (at >= have) return;
        put(!rle4 ? p[at] : (i & 1) ? p[at] & 0x0F : p[at] >> 4);
      }
      p += std::min(have, bytes + (bytes & 1));
    }
  }
}

}  // namespace

Picture ReadBmp(const std::uint8_t* data, std::size_t size) {
  const Layout f = ReadLayout(data, size);
  Picture picture;
  picture.width = static_cast<int>(f.width);
  picture.height = static_cast<int>(f.height);
  picture.pixels.assign(static_cast<std::size_t>(f.width * f.height), kBlack);
  if (f.compression == kRle8 || f.compression == kRle4)
    ReadRle(data, size, f, picture);
  else
    ReadRows(data, size, f, picture);
  return picture;
}
