// Writes a small seed corpus for the decoder fuzzer into the folder given: a few JPEGs
// (baseline colour and grey, progressive, Exif, restart markers, CMYK), BMPs of the
// common header sizes, depths and codings, PNGs of the common colour types and of chunks
// that declare 2 GB which the file does not hold, GIFs, a project file, and a codebook and a
// screen file.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include <jpeglib.h>
#include <png.h>
#include <zlib.h>

#include "GifFixtures.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
// Set once by main before the first Write, which puts it in front of each file name.
std::string folder;

// The temporary stream closes, and so flushes, at the end of the statement; an existing file of
// the same name is overwritten.
void Write(const std::string& name, const Bytes& bytes) {
  std::ofstream(folder + "/" + name, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

// Wraps modulo 256, so any coordinates give a byte and each run gives the same pictures: x 10, y
// 3, c 1 is 343, stored as 87.
std::uint8_t Sample(int x, int y, int c) { return static_cast<std::uint8_t>(x * 23 + y * 11 + c * 80); }

// Compresses a generated picture in memory with libjpeg. components must agree with space (3 for
// RGB, 1 for grey, 4 for CMYK), since it also sets the row length.
Bytes Jpeg(int width, int height, J_COLOR_SPACE space, int components, bool progressive, bool exif, int restart) {
  jpeg_compress_struct info{};
  jpeg_error_mgr errors{};
  // The error manager goes in before jpeg_create_compress, which may already report through it.
  info.err = jpeg_std_error(&errors);
  jpeg_create_compress(&info);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&info, &buffer, &size);
  info.image_width = width;
  info.image_height = height;
  info.input_components = components;
  info.in_color_space = space;
  // Derives its settings from in_color_space, so that is set first; the quality, progressive and
  // restart choices follow because this call would reset them.
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, 60, TRUE);
  if (progressive) jpeg_simple_progression(&info);
  // Without the JFIF marker, the Exif one written below comes first after the start of the image.
  if (exif) info.write_JFIF_header = FALSE;
  info.restart_interval = restart;
  jpeg_start_compress(&info, TRUE);
  if (exif) {
    // The Exif identifier, then a little-endian TIFF header whose first directory offset, 8, is
    // the header's own length, so the data ends where a directory would begin.
    static const std::uint8_t kExif[] = {'E', 'x', 'i', 'f', 0, 0, 'I', 'I', 42, 0, 8, 0, 0, 0};
    // libjpeg takes extra markers only between jpeg_start_compress and the first scanline.
    jpeg_write_marker(&info, JPEG_APP0 + 1, kExif, sizeof kExif);
  }
  std::vector<JSAMPLE> row(width * components);
  while (info.next_scanline < info.image_height) {
    for (int x = 0; x < width; ++x)
      for (int c = 0; c < components; ++c) row[x * components + c] = Sample(x, info.next_scanline, c);
    JSAMPROW rows[1] = {row.data()};
    jpeg_write_scanlines(&info, rows, 1);
  }
  // Flushes the last data and settles buffer and size, so the copy is taken only after it. The
  // buffer is from malloc and stays the caller's to free; destroying info does not release it.
  jpeg_finish_compress(&info);
  Bytes bytes(buffer, buffer + size);
  std::free(buffer);
  jpeg_destroy_compress(&info);
  return bytes;
}

// Stores the low n bytes of v little-endian over bytes that must already exist: a height of -3 in
// 4 bytes becomes FD FF FF FF.
void Put(Bytes& b, std::size_t at, std::uint32_t v, int n) {
  for (int i = 0; i < n; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// A BMP with the given header size (12, 40 or 108), depth and coding, and its data.
Bytes Bmp(int headerSize, int width, int height, int bits, int compression, int colours, const Bytes& data,
          const std::vector<std::uint32_t>& masks = {}) {
  const int paletteEntry = headerSize == 12 ? 3 : 4;
  // Only the 40-byte header has its masks after it; the 108-byte one holds them inside. So
  // rgb565.bmp has its pixels at 14 + 40 + 12 = 66, and v4_32.bmp at 14 + 108 = 122.
  const std::size_t maskBytes = (headerSize == 40 && compression == 3) ? 12 : 0;
  const std::size_t offset = 14 + headerSize + maskBytes + colours * paletteEntry;
  Bytes b(offset, 0);
  b[0] = 'B', b[1] = 'M';
  Put(b, 10, static_cast<std::uint32_t>(offset), 4);
  Put(b, 14, headerSize, 4);
  if (headerSize == 12) {
    Put(b, 18, width, 2), Put(b, 20, height, 2), Put(b, 22, 1, 2), Put(b, 24, bits, 2);
  } else {
    // A negative height marks rows stored top down, and the cast keeps its two's complement bits.
    Put(b, 18, width, 4), Put(b, 22, static_cast<std::uint32_t>(height), 4), Put(b, 26, 1, 2), Put(b, 28, bits, 2);
    Put(b, 30, compression, 4), Put(b, 34, static_cast<std::uint32_t>(data.size()), 4), Put(b, 46, colours, 4);
    // Offset 54 serves both headers: just past the 40-byte one, or within the 108-byte one. A
    // fourth mask fits only the latter, as just 12 bytes are reserved after the former.
    for (std::size_t i = 0; i < masks.size(); ++i) Put(b, 14 + 40 + 4 * i, masks[i], 4);
  }
  for (int i = 0; i < colours; ++i) {
    const std::size_t at = 14 + headerSize + maskBytes + i * paletteEntry;
    b[at] = static_cast<std::uint8_t>(i * 40), b[at + 1] = static_cast<std::uint8_t>(255 - i * 30), b[at + 2] = 128;
  }
  b.insert(b.end(), data.begin(), data.end());
  // The file size can be filled in only now that the pixel data is appended.
  Put(b, 2, static_cast<std::uint32_t>(b.size()), 4);
  return b;
}

// Rows of width pixels at bits each, padded to 4 bytes, filled with a pattern.
Bytes Rows(int width, int height, int bits) {
  // Rounds the row's bits up to whole 32-bit words: 5 pixels at 24 bits are 120 bits, (120 + 31) /
  // 32 = 4 words, 16 bytes.
  const int stride = (width * bits + 31) / 32 * 4;
  Bytes d(stride * height);
  for (std::size_t i = 0; i < d.size(); ++i) d[i] = static_cast<std::uint8_t>(i * 37 + 5);
  return d;
}

Bytes Png(int width, int height, png_uint_32 format) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = width;
  image.height = height;
  image.format = format;
  // Must precede the colour map's size computation, which multiplies by it; the pixel pattern's
  // modulo 7 keeps every index within these entries. Other formats leave it 0 and get an empty
  // map.
  if (format & PNG_FORMAT_FLAG_COLORMAP) image.colormap_entries = 7;
  Bytes pixels(PNG_IMAGE_SIZE(image));
  for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<std::uint8_t>(i * 13 % 7);
  Bytes colormap(PNG_IMAGE_COLORMAP_SIZE(image));
  for (std::size_t i = 0; i < colormap.size(); ++i) colormap[i] = static_cast<std::uint8_t>(i * 29);
  png_alloc_size_t size = 0;
  // With no output buffer, this call only reports the size needed; the second writes the file and
  // sets size to what it used.
  png_image_write_to_memory(&image, nullptr, &size, 0, pixels.data(), 0, colormap.data());
  Bytes out(size);
  png_image_write_to_memory(&image, out.data(), &size, 0, pixels.data(), 0, colormap.data());
  out.resize(size);
  return out;
}

void Big32(Bytes& out, std::uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(value >> shift));
}

// A 1 x 1 RGB PNG's signature and header, then a chunk of the given type that declares
// 2^31 - 1 bytes, and 64 of them: 105 bytes.
Bytes PngDeclaringAHugeChunk(const char type[4]) {
  Bytes out = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  const std::uint8_t ihdr[] = {'I', 'H', 'D', 'R', 0, 0, 0, 1, 0, 0, 0, 1, 8, PNG_COLOR_TYPE_RGB, 0, 0, 0};
  // A PNG length counts the data alone, 13 bytes, while the checksum below covers the type too,
  // all 17 bytes of ihdr.
  Big32(out, 13);
  out.insert(out.end(), ihdr, ihdr + sizeof ihdr);
  Big32(out, static_cast<std::uint32_t>(crc32(0, ihdr, sizeof ihdr)));
  Big32(out, 0x7FFFFFFF);
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), 64, 'a');
  return out;
}

// The base64 of n zero bytes.
std::string ZerosInBase64(std::size_t n) {
  // Three zero bytes make four A's, and a remainder is padded: 2048 bytes are 682 groups and
  // "AAA=", 1000 are 333 groups and "AA==".
  std::string text;
  for (std::size_t i = 0; i < n / 3; ++i) text += "AAAA";
  return text + (n % 3 == 1 ? "AA==" : n % 3 == 2 ? "AAA=" : "");
}

// A binary part of n zero bytes and its checksum, as members of an object.
std::string ZeroPart(const char* key, std::size_t n, const std::string& indent) {
  const Bytes zeros(n);
  char crc[16];
  // Eight digits with leading zeros kept, so the checksum's text has a fixed width.
  std::snprintf(crc, sizeof crc, "%08lx", crc32(0, zeros.data(), static_cast<uInt>(n)));
  // Ends without a comma or line break, leaving the caller to add what its place in the object
  // needs.
  return indent + "\"" + key + "\": \"" + ZerosInBase64(n) + "\",\n" + indent + "\"" + key + "Crc32\": \"" + crc + "\"";
}

// A project with a picture, a locked slot and one screen processed, all else empty.
std::string Project() {
  std::string text =
      "{\n  \"format\": \"vorn-project\",\n  \"version\": 2,\n  \"options\": {\"dither\": \"atkinson\", \"gamma\": 1.5},\n"
      "  \"picture\": {\"path\": \"p\\u00e9.png\", \"horizontal\": -8, \"vertical\": 0},\n  \"codebook\": {\n" +
      ZeroPart("characters", 2048, "    ") + ",\n    \"cursor\": 1,\n    \"locked\": [0]\n  },\n"
      "  \"processed\": true,\n  \"screens\": [";
  // Only the first of the 64 screens has work set and training data; the others carry null there.
  // The comma goes before each entry but the first, so none trails.
  for (int n = 0; n < 64; ++n) {
    text += std::string(n ? "," : "") + "\n    {\n      \"work\": " + (n ? "false" : "true") + ",\n" +
            ZeroPart("cells", 1000, "      ") + ",\n" +
            (n ? "      \"training\": null" : ZeroPart("training", 8000, "      ")) + "\n    }";
  }
  return text + "\n  ]\n}\n";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_seeds FOLDER\n");
    return 2;
  }
  folder = argv[1];
  Write("colour.jpg", Jpeg(33, 17, JCS_RGB, 3, false, false, 0));
  Write("grey.jpg", Jpeg(16, 16, JCS_GRAYSCALE, 1, false, false, 0));
  Write("progressive.jpg", Jpeg(24, 16, JCS_RGB, 3, true, false, 0));
  Write("exif.jpg", Jpeg(9, 9, JCS_RGB, 3, false, true, 0));
  Write("restart.jpg", Jpeg(40, 24, JCS_RGB, 3, false, false, 1));
  Write("cmyk.jpg", Jpeg(8, 8, JCS_CMYK, 4, false, false, 0));

  Write("rgb24.bmp", Bmp(40, 5, 3, 24, 0, 0, Rows(5, 3, 24)));
  Write("topdown24.bmp", Bmp(40, 5, -3, 24, 0, 0, Rows(5, 3, 24)));
  Write("core24.bmp", Bmp(12, 5, 3, 24, 0, 0, Rows(5, 3, 24)));
  Write("pal8.bmp", Bmp(40, 7, 3, 8, 0, 6, Rows(7, 3, 8)));
  Write("pal4.bmp", Bmp(40, 7, 3, 4, 0, 6, Rows(7, 3, 4)));
  Write("pal1.bmp", Bmp(40, 19, 3, 1, 0, 2, Rows(19, 3, 1)));
  Write("rgb555.bmp", Bmp(40, 5, 3, 16, 0, 0, Rows(5, 3, 16)));
  Write("rgb565.bmp", Bmp(40, 5, 3, 16, 3, 0, Rows(5, 3, 16), {0xF800, 0x07E0, 0x001F}));
  Write("rgb32.bmp", Bmp(40, 5, 3, 32, 0, 0, Rows(5, 3, 32)));
  Write("v4_32.bmp", Bmp(108, 5, 3, 32, 3, 0, Rows(5, 3, 32), {0xFF0000, 0xFF00, 0xFF, 0xFF000000}));
  // RLE8: a run, an absolute run, end of line, a delta, end of picture.
  Write("rle8.bmp", Bmp(40, 8, 3, 8, 1, 4, {3, 1, 0, 3, 2, 3, 1, 0, 0, 0, 0, 2, 1, 1, 2, 0, 0, 1}));
  Write("rle4.bmp", Bmp(40, 8, 3, 4, 2, 4, {4, 0x12, 0, 4, 0x31, 0x23, 0, 0, 0, 2, 2, 1, 3, 0x21, 0, 1}));

  Write("rgb.png", Png(5, 3, PNG_FORMAT_RGB));
  Write("rgba.png", Png(5, 3, PNG_FORMAT_RGBA));
  Write("grey.png", Png(5, 3, PNG_FORMAT_GRAY));
  Write("greyalpha.png", Png(5, 3, PNG_FORMAT_GA));
  Write("palette.png", Png(5, 3, PNG_FORMAT_RGB_COLORMAP));
  for (const char* type : {"tEXt", "zTXt", "iTXt", "sPLT", "iCCP", "pCAL", "sCAL", "eXIf"})
    Write(std::string("huge-") + type + ".png", PngDeclaringAHugeChunk(type));

  // GIFs: a still one, and an interlaced animation with a local table, transparency and every disposal.
  const std::vector<GifColorType> four = {{0, 0, 0}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255}};
  GifShape still{3, 2, four, {}};
  still.frames.push_back({0, 0, 3, 2, {0, 1, 2, 3, 2, 1}});
  Write("still.gif", EncodeGif(still));
  GifShape animation{6, 5, four, {}};
  for (int disposal = 0; disposal < 4; ++disposal) {
    GifFrameShape frame{disposal, 1, 5 - disposal, 4, std::vector<std::uint8_t>((5 - disposal) * 4, 2)};
    frame.transparent = 1;
    frame.disposal = disposal;
    frame.interlaced = disposal % 2 == 1;
    if (disposal == 2) frame.localColours = {{9, 9, 9}, {200, 100, 50}};
    animation.frames.push_back(frame);
  }
  Write("animation.gif", EncodeGif(animation));

  const std::string project = Project();
  Write("project.vorn", Bytes(project.begin(), project.end()));

  // A codebook file (every level in every position) and a screen file naming every slot.
  Bytes codebook(2048), screen(1000);
  for (std::size_t i = 0; i < codebook.size(); ++i) codebook[i] = static_cast<std::uint8_t>(i * 37 + i / 256);
  for (std::size_t i = 0; i < screen.size(); ++i) screen[i] = static_cast<std::uint8_t>(i);
  Write("codebook.raw", codebook);
  Write("screen.raw", screen);
  return 0;
}
