// JPEG through libjpeg's IJG interface, at full size with the floating-point inverse DCT,
// block smoothing and the default (smooth) upsampling. Colour files come out as RGB;
// greyscale files go through the one-pass quantizer (236 greys, Floyd-Steinberg) and
// each index is expanded to equal red, green and blue. CMYK and YCCK files come out of
// the library as CMYK and are turned into RGB here. Warnings are ignored, so a
// truncated file decodes (the library pads it); errors become "JPEG error #N".
//
// Colour rows are written by the library straight into the picture, in the library's
// 4-byte RGB layout whose bytes make a native 0xFFRRGGBB word (the same RGB values as
// its 3-byte layout); greyscale and CMYK rows pass through one scanline buffer.
//
// The library reports errors through error_exit, which must not return: ours longjmps
// back into DecodeScanlines, whose only locals are never read after the jump. No C++
// exception ever crosses the library's frames.
#include <algorithm>
#include <bit>
#include <csetjmp>
#include <cstdio>
#include <string>
#include <vector>

#include <jpeglib.h>

#include "Decoders.h"
#include "Failure.h"
#include "PictureMemory.h"

namespace {

struct ErrorTrap {
  jpeg_error_mgr manager;
  std::jmp_buf jump;
};

void JumpOut(j_common_ptr info) { std::longjmp(reinterpret_cast<ErrorTrap*>(info->err)->jump, 1); }
void Silent(j_common_ptr) {}
void SilentLevel(j_common_ptr, int) {}

enum class Outcome { Decoded, LibraryError, TooLarge };

std::uint32_t Pack(unsigned r, unsigned g, unsigned b) { return 0xFF000000u | r << 16 | g << 8 | b; }

// One row of greyscale indices or CMYK inks into one row of the picture.
void ConvertRow(const jpeg_decompress_struct& info, const JSAMPLE* from, std::uint32_t* to) {
  const JDIMENSION width = info.output_width;
  if (info.quantize_colors) {
    const JSAMPLE* greys = info.colormap[0];
    for (JDIMENSION x = 0; x < width; ++x) {
      const unsigned grey = greys[from[x]];
      to[x] = Pack(grey, grey, grey);
    }
  } else if (info.out_color_space == JCS_CMYK) {
    // Adobe's files store the inks inverted (255 is no ink); others store them plainly.
    const bool inverted = info.saw_Adobe_marker;
    for (JDIMENSION x = 0; x < width; ++x, from += 4) {
      unsigned c = from[0], m = from[1], y = from[2], k = from[3];
      if (!inverted) c = 255 - c, m = 255 - m, y = 255 - y, k = 255 - k;
      to[x] = Pack((c * k + 127) / 255, (m * k + 127) / 255, (y * k + 127) / 255);
    }
  }
}

// The 4-byte RGB layout whose bytes, read as one native word, are 0xFFRRGGBB.
constexpr J_COLOR_SPACE kPictureLayout = std::endian::native == std::endian::little ? JCS_EXT_BGRA : JCS_EXT_ARGB;

// The whole decode between jpeg_create_decompress and jpeg_finish_decompress. The
// library's errors come back here through the trap; the caller destroys the decompressor.
Outcome DecodeScanlines(jpeg_decompress_struct* info, ErrorTrap* trap, const std::uint8_t* data, std::size_t size,
                        Picture* picture, std::vector<JSAMPLE>* row) {
  if (setjmp(trap->jump)) return Outcome::LibraryError;
  jpeg_create_decompress(info);
  jpeg_mem_src(info, data, static_cast<unsigned long>(size));
  jpeg_read_header(info, TRUE);

  const std::uint64_t pixels = std::uint64_t{info->image_width} * info->image_height;
  if (pixels > kMaxPicturePixels) {
    picture->width = static_cast<int>(info->image_width);
    picture->height = static_cast<int>(info->image_height);
    return Outcome::TooLarge;
  }

  info->scale_num = 1;
  info->scale_denom = 1;
  info->dct_method = JDCT_FLOAT;
  info->do_fancy_upsampling = TRUE;
  info->do_block_smoothing = TRUE;
  info->buffered_image = FALSE;
  if (info->jpeg_color_space == JCS_GRAYSCALE) {
    info->out_color_space = JCS_GRAYSCALE;
    info->quantize_colors = TRUE;
    info->desired_number_of_colors = 236;
    info->two_pass_quantize = FALSE;
    info->dither_mode = JDITHER_FS;
  } else if (info->jpeg_color_space == JCS_CMYK || info->jpeg_color_space == JCS_YCCK) {
    info->out_color_space = JCS_CMYK;  // the library turns YCCK into CMYK, not into RGB
    info->quantize_colors = FALSE;
  } else {
    info->out_color_space = kPictureLayout;
    info->quantize_colors = FALSE;
  }
  jpeg_start_decompress(info);

  SizePicture(*picture, static_cast<int>(info->output_width), static_cast<int>(info->output_height));
  if (info->out_color_space == kPictureLayout) {
    constexpr int kBatch = 16;  // rows handed over per call, one MCU row at most
    JSAMPROW rows[kBatch];
    while (info->output_scanline < info->output_height) {
      const JDIMENSION y = info->output_scanline;
      const JDIMENSION count = std::min<JDIMENSION>(kBatch, info->output_height - y);
      for (JDIMENSION i = 0; i < count; ++i)
        rows[i] = reinterpret_cast<JSAMPROW>(picture->Row(static_cast<int>(y + i)));
      if (jpeg_read_scanlines(info, rows, count) == 0) break;  // cannot suspend on a memory source
    }
  } else {
    row->resize(std::size_t{info->output_width} * info->output_components);
    JSAMPROW rows[1] = {row->data()};
    while (info->output_scanline < info->output_height) {
      const JDIMENSION y = info->output_scanline;
      if (jpeg_read_scanlines(info, rows, 1) != 1) break;
      ConvertRow(*info, row->data(), picture->Row(static_cast<int>(y)));
    }
  }
  jpeg_finish_decompress(info);
  return Outcome::Decoded;
}

}  // namespace

Picture DecodeJpeg(const std::uint8_t* data, std::size_t size) {
  jpeg_decompress_struct info{};
  ErrorTrap trap{};
  info.err = jpeg_std_error(&trap.manager);
  trap.manager.error_exit = JumpOut;
  trap.manager.output_message = Silent;
  trap.manager.emit_message = SilentLevel;

  Picture picture;
  std::vector<JSAMPLE> row;
  Outcome outcome;
  try {
    outcome = DecodeScanlines(&info, &trap, data, size, &picture, &row);
  } catch (...) {  // the picture's memory could not be had
    jpeg_destroy_decompress(&info);
    throw;
  }
  const int code = trap.manager.msg_code;
  jpeg_destroy_decompress(&info);

  switch (outcome) {
    case Outcome::Decoded: return picture;
    case Outcome::TooLarge:
      throw Failure("The picture is too large: " + std::to_string(picture.width) + " x " +
                    std::to_string(picture.height) +
                    " pixels, more than the 268435456 (16384 x 16384) that can be opened");
    case Outcome::LibraryError: break;
  }
  throw Failure("JPEG error #" + std::to_string(code));
}
