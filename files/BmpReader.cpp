// Windows BMP reader, streamed: the headers and palette, then the rows, block by block,
// straight into the picture; nothing past the last row is read.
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
#include <cstring>
#include <string>
#include <vector>

#include "Decoders.h"
#include "Failure.h"
#include "PictureMemory.h"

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

// The headers as far as they have been read: bytes are added as each step needs them.
class Head {
 public:
  explicit Head(ByteSource& source) : source_(source) {}
  // Makes the first n bytes stand; false when the file is shorter.
  bool Need(std::uint64_t n) {
    if (n > bytes_.size()) {
      const std::size_t had = bytes_.size();
      bytes_.resize(static_cast<std::size_t>(n));
      bytes_.resize(had + source_.Read(bytes_.data() + had, bytes_.size() - had));
    }
    return bytes_.size() >= n;
  }
  // As Need, raising "Stream read error" (or the reading's own problem) when short.
  void Require(std::uint64_t n) {
    if (Need(n)) return;
    const std::string problem = source_.Problem();
    throw Failure(problem.empty() ? Named(source_.Name(), kReadError) : problem);
  }
  const std::uint8_t* Data() const { return bytes_.data(); }
  std::size_t Size() const { return bytes_.size(); }
  const std::string& Name() const { return source_.Name(); }

 private:
  ByteSource& source_;
  std::vector<std::uint8_t> bytes_;
};

// Checks the headers and reads the palette; no pixel memory is taken here.
Layout ReadLayout(Head& head) {
  head.Need(kFileHeaderSize + 4);
  const std::uint8_t* data = head.Data();
  if (head.Size() >= 2 && (data[0] != 'B' || data[1] != 'M')) throw Failure(Named(head.Name(), kNotValid));
  head.Require(kFileHeaderSize + 4);
  const std::uint32_t offBits = Read32(data + 10);
  const std::uint32_t headerSize = Read32(data + 14);
  if (headerSize != kCoreHeaderSize && headerSize != kInfoHeaderSize && headerSize != 52 && headerSize != 56 &&
      headerSize != 108 && headerSize != 124)
    throw Failure(Named(head.Name(), kNotValid));
  head.Require(kFileHeaderSize + headerSize);
  data = head.Data();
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
    if (f.bits != 1 && f.bits != 4 && f.bits != 8 && f.bits != 24) throw Failure(Named(head.Name(), kNotValid));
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
    throw Failure(Named(head.Name(), kNotValid));
  // Run-length data has no way to say top-down.
  if (f.topDown && (f.compression == kRle8 || f.compression == kRle4)) throw Failure(Named(head.Name(), kNotValid));
  CheckPictureSize(head.Name(), static_cast<std::uint64_t>(f.width), static_cast<std::uint64_t>(f.height));

  std::uint64_t end = kFileHeaderSize + headerSize;
  if (f.compression == kBitFields) {
    // The V2 and later headers hold the masks at bytes 40..51; after a 40-byte header
    // they follow it.
    if (headerSize == kInfoHeaderSize) {
      head.Require(end + 12);
      end += 12;
    }
    const std::uint8_t* m = head.Data() + kFileHeaderSize + kInfoHeaderSize;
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
    head.Require(end + count * entrySize);
    for (std::uint64_t i = 0; i < count; ++i) {
      const std::uint8_t* e = head.Data() + end + i * entrySize;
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

// The pixel data: what of it the headers already hold, then the rest of the file.
class PixelInput {
 public:
  PixelInput(ByteSource& source, const Head& head, std::uint64_t offset) : source_(source) {
    if (offset < head.Size()) {
      prefix_ = head.Data() + offset;
      prefixSize_ = head.Size() - static_cast<std::size_t>(offset);
    } else {
      ended_ = !source.Skip(offset - head.Size());
    }
  }
  // Up to n bytes; fewer only at the end of the file.
  std::size_t Read(std::uint8_t* to, std::size_t n) {
    const std::size_t first = std::min(n, prefixSize_);
    if (first > 0) std::memcpy(to, prefix_, first);
    prefix_ += first;
    prefixSize_ -= first;
    return ended_ || first == n ? first : first + source_.Read(to + first, n - first);
  }
  bool Skip(std::uint64_t n) {
    std::uint8_t scratch[64];
    while (n > sizeof scratch && prefixSize_ > 0) n -= Read(scratch, sizeof scratch);
    if (n <= sizeof scratch) return Read(scratch, static_cast<std::size_t>(n)) == n;
    return source_.Skip(n);
  }

 private:
  ByteSource& source_;
  const std::uint8_t* prefix_ = nullptr;
  std::size_t prefixSize_ = 0;
  bool ended_ = false;
};

// The picture row that file row r fills.
std::uint32_t* TargetRow(Picture& picture, const Layout& f, std::int64_t r) {
  return picture.Row(static_cast<int>(f.topDown ? r : f.height - 1 - r));
}

// count pixels from bytes that begin at a pixel whose bit offset in its byte is 0.
void ConvertPixels(const Layout& f, const BitFields& fields, const std::uint8_t* row, std::int64_t n,
                   std::uint32_t* out) {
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

// Bytes read at a time: rows are read in blocks of about this size, longer rows in pieces.
constexpr std::size_t kBlockBytes = std::size_t{1} << 20;

// Uncompressed rows, each padded to 4 bytes. A row the file cuts short keeps its
// missing pixels black; nothing after it is read.
void ReadRows(PixelInput& in, const Layout& f, Picture& picture) {
  const std::uint64_t stride = (static_cast<std::uint64_t>(f.width) * f.bits + 31) / 32 * 4;
  const BitFields fields{Channel(f.masks[0]), Channel(f.masks[1]), Channel(f.masks[2])};
  const std::int64_t w = f.width;
  if (stride <= kBlockBytes) {
    const std::int64_t blockRows = std::min<std::int64_t>(f.height, static_cast<std::int64_t>(kBlockBytes / stride));
    std::vector<std::uint8_t> block(static_cast<std::size_t>(blockRows * stride));
    for (std::int64_t r = 0; r < f.height; r += blockRows) {
      const std::size_t want = static_cast<std::size_t>(std::min(blockRows, f.height - r) * stride);
      const std::size_t got = in.Read(block.data(), want);
      for (std::size_t at = 0, i = 0; at < got; at += stride, ++i) {
        // Pixels whose bytes are all present: the first n of the row.
        const std::uint64_t have = std::min<std::uint64_t>(got - at, stride);
        const std::int64_t n = std::min<std::int64_t>(w, static_cast<std::int64_t>(have * 8 / f.bits));
        ConvertPixels(f, fields, block.data() + at, n, TargetRow(picture, f, r + static_cast<std::int64_t>(i)));
      }
      if (got < want) return;
    }
    return;
  }
  // Rows longer than a block: pieces of a whole number of bytes and of 8 pixels.
  const std::int64_t piecePixels = static_cast<std::int64_t>(kBlockBytes / f.bits) * 8;
  std::vector<std::uint8_t> piece(kBlockBytes);
  const std::uint64_t rowBytes = (static_cast<std::uint64_t>(w) * f.bits + 7) / 8;
  for (std::int64_t r = 0; r < f.height; ++r) {
    std::uint32_t* out = TargetRow(picture, f, r);
    for (std::int64_t x = 0; x < w; x += piecePixels) {
      const std::int64_t count = std::min(piecePixels, w - x);
      const std::size_t want = static_cast<std::size_t>((count * f.bits + 7) / 8);
      const std::size_t got = in.Read(piece.data(), want);
      ConvertPixels(f, fields, piece.data(), std::min<std::int64_t>(count, static_cast<std::int64_t>(got * 8 / f.bits)),
                    out + x);
      if (got < want) return;
    }
    if (!in.Skip(stride - rowBytes)) return;
  }
}

// RLE8 and RLE4, bottom-up. Pairs of bytes: a count > 0 repeats the next byte (RLE4:
// its two nibbles, high first, in turn); a count of 0 is an escape: 0 end of line,
// 1 end of bitmap, 2 a delta (right, up) of the next two bytes, 3..255 that many
// literal pixels, their bytes padded to an even number. Pixels past the end of the row
// are dropped, not wrapped; the first step past the last row, or past the data, ends
// the decode.
void ReadRle(PixelInput& in, const Layout& f, Picture& picture) {
  const bool rle4 = f.compression == kRle4;
  std::int64_t x = 0;
  std::int64_t y = 0;
  auto put = [&](int index) {
    if (x < f.width) TargetRow(picture, f, y)[x] = f.palette[index];
    ++x;
  };
  std::uint8_t pair[2];
  std::uint8_t literal[256];
  while (y < f.height && in.Read(pair, 2) == 2) {
    const int count = pair[0];
    const int value = pair[1];
    if (count > 0) {
      for (int i = 0; i < count; ++i) put(!rle4 ? value : (i & 1) ? value & 0x0F : value >> 4);
    } else if (value == 0) {
      x = 0;
      ++y;
    } else if (value == 1) {
      return;
    } else if (value == 2) {
      if (in.Read(pair, 2) < 2) return;
      x += pair[0];
      y += pair[1];
    } else {
      const std::size_t bytes = rle4 ? (value + 1) / 2 : value;
      const std::size_t padded = bytes + (bytes & 1);
      const std::size_t have = in.Read(literal, padded);
      for (int i = 0; i < value; ++i) {
        const std::size_t at = rle4 ? i / 2 : i;
        if (at >= have) return;
        put(!rle4 ? literal[at] : (i & 1) ? literal[at] & 0x0F : literal[at] >> 4);
      }
    }
  }
}

}  // namespace

Picture ReadBmp(ByteSource& source) {
  Head head(source);
  const Layout f = ReadLayout(head);
  // Even 32-bit rows of one pixel take 4 bytes a pixel, so a stream that goes on past the
  // budget holds no picture of this size.
  source.Bound(MemoryBudget(static_cast<std::uint64_t>(f.width * f.height)));
  Picture picture;
  SizePicture(picture, static_cast<int>(f.width), static_cast<int>(f.height), source.Name());
  PixelInput in(source, head, f.pixelOffset);
  if (f.compression == kRle8 || f.compression == kRle4)
    ReadRle(in, f, picture);
  else
    ReadRows(in, f, picture);
  const std::string problem = source.Problem();
  if (!problem.empty()) throw Failure(problem);
  return picture;
}

Picture ReadBmp(const std::uint8_t* data, std::size_t size) {
  ByteSource source(data, size, "");
  return ReadBmp(source);
}
