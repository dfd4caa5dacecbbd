// JPEG through libjpeg's IJG interface, at full size (or 1/2, 1/4 or 1/8 of it when the
// caller wants less, which the library's scaled inverse DCT makes for a fraction of the
// work) with the floating-point inverse DCT,
// block smoothing and the default (smooth) upsampling. Colour files come out as RGB;
// greyscale files go through the one-pass quantizer (236 greys, Floyd-Steinberg) and
// each index is expanded to equal red, green and blue. CMYK and YCCK files come out of
// the library as CMYK and are turned into RGB here. Warnings are ignored, so a
// truncated file decodes (the library pads it); errors become "NAME: JPEG error #N: text".
//
// The file is read through a source manager over the ByteSource, as the library asks for
// it. Files of many scans keep every coefficient until the last scan: the library may take
// for them and all else at most what the picture's memory budget leaves beside the picture
// as it comes out (JpegCoefficients.h), and a file of more than 1000 scans (which only a
// hostile writer makes) is refused by the progress monitor.
//
// Colour rows are written by the library straight into the picture, in the library's
// 4-byte RGB layout whose bytes make a native 0xFFRRGGBB word (the same RGB values as
// its 3-byte layout); greyscale and CMYK rows pass through one scanline buffer. The
// picture's rows come into being as they are decoded.
//
// The library reports errors through error_exit, which must not return: ours longjmps
// back into DecodeScanlines, whose only locals are never read after the jump; so does
// the progress monitor. No C++ exception ever crosses the library's frames.
#include <algorithm>
#include <bit>
#include <csetjmp>
#include <cstdio>
#include <string>
#include <vector>

#include <jerror.h>
#include <jpeglib.h>

#include "Decoders.h"
#include "Failure.h"
#include "JpegCoefficients.h"
#include "PictureMemory.h"

namespace {

constexpr int kMaxScans = 1000;
constexpr std::size_t kReadSize = std::size_t{64} << 10;  // bytes handed to the library per fill
// Beside the picture and the library: the file's buffer and a row of samples, with room to spare.
constexpr std::uint64_t kDecoderOwn = std::uint64_t{1} << 20;

enum class Outcome { Decoded, LibraryError, TooManyScans, SourceFailed };

struct ErrorTrap {
  jpeg_error_mgr manager;
  std::jmp_buf jump;
  Outcome outcome = Outcome::LibraryError;  // why a jump came back
};

void JumpOut(j_common_ptr info) { std::longjmp(reinterpret_cast<ErrorTrap*>(info->err)->jump, 1); }
void Silent(j_common_ptr) {}
void SilentLevel(j_common_ptr, int) {}

void CountScans(j_common_ptr info) {
  const auto* decompress = reinterpret_cast<j_decompress_ptr>(info);
  if (decompress->input_scan_number <= kMaxScans) return;
  auto* trap = reinterpret_cast<ErrorTrap*>(info->err);
  trap->outcome = Outcome::TooManyScans;
  std::longjmp(trap->jump, 1);
}

// The library's view of the ByteSource.
struct Source {
  jpeg_source_mgr manager;
  ByteSource* bytes;
  JOCTET fakeEnd[2];
};

void StartSource(j_decompress_ptr) {}
void EndSource(j_decompress_ptr) {}

boolean FillBuffer(j_decompress_ptr info) {
  auto* source = reinterpret_cast<Source*>(info->src);
  const std::span<const std::uint8_t> next = source->bytes->Next(kReadSize);
  if (!next.empty()) {
    source->manager.next_input_byte = next.data();
    source->manager.bytes_in_buffer = next.size();
    return TRUE;
  }
  if (!source->bytes->Problem().empty()) {
    auto* trap = reinterpret_cast<ErrorTrap*>(info->err);
    trap->outcome = Outcome::SourceFailed;
    std::longjmp(trap->jump, 1);
  }
  if (source->bytes->Position() == 0) ERREXIT(info, JERR_INPUT_EMPTY);
  // The end of the data: as the library's own sources do, warn and hand over an
  // end-of-image marker, so that a truncated file decodes what it has.
  WARNMS(info, JWRN_JPEG_EOF);
  source->fakeEnd[0] = 0xFF;
  source->fakeEnd[1] = JPEG_EOI;
  source->manager.next_input_byte = source->fakeEnd;
  source->manager.bytes_in_buffer = 2;
  return TRUE;
}

void SkipBytes(j_decompress_ptr info, long count) {
  if (count <= 0) return;
  auto* source = reinterpret_cast<Source*>(info->src);
  const auto n = static_cast<std::size_t>(count);
  if (n <= source->manager.bytes_in_buffer) {
    source->manager.next_input_byte += n;
    source->manager.bytes_in_buffer -= n;
    return;
  }
  const std::size_t beyond = n - source->manager.bytes_in_buffer;
  source->manager.bytes_in_buffer = 0;
  source->bytes->Skip(beyond);  // an end reached here shows at the next fill
}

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

// How the picture comes out of the library, chosen once the header is read.
void ChooseOutput(jpeg_decompress_struct* info, unsigned reduction) {
  info->scale_num = 1;
  info->scale_denom = reduction;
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
}

// The whole decode between jpeg_create_decompress and jpeg_finish_decompress. The
// library's errors come back here through the trap; the caller destroys the decompressor.
// The picture's size is checked here, raising Failure before any of its memory is taken.
Outcome DecodeScanlines(jpeg_decompress_struct* info, ErrorTrap* trap, Source* source, jpeg_progress_mgr* progress,
                        CoefficientStore* coefficients, DecodeScale* scale, Picture* picture,
                        std::vector<JSAMPLE>* row) {
  if (setjmp(trap->jump)) return trap->outcome;
  jpeg_create_decompress(info);
  coefficients->Attach(info);
  info->src = &source->manager;
  info->progress = progress;
  jpeg_read_header(info, TRUE);

  const ByteSource& bytes = *source->bytes;
  CheckPictureSize(bytes.Name(), info->image_width, info->image_height);
  const std::uint64_t budget = MemoryBudget(std::uint64_t{info->image_width} * info->image_height);
  source->bytes->Bound(budget);

  const unsigned reduction = scale ? JpegReduction(*scale, info->image_width, info->image_height) : 1;
  ChooseOutput(info, reduction);
  jpeg_calc_output_dimensions(info);
  const std::uint64_t pictureBytes = std::uint64_t{4} * info->output_width * info->output_height;
  coefficients->Allow(info, budget - std::min(budget, pictureBytes + kDecoderOwn));
  jpeg_start_decompress(info);
  if (scale) scale->reducedBy = static_cast<int>(reduction);

  const int height = static_cast<int>(info->output_height);
  ReservePicture(*picture, static_cast<int>(info->output_width), height, bytes.Name());
  if (info->out_color_space == kPictureLayout) {
    constexpr int kBatch = 16;  // rows handed over per call, one MCU row at most
    JSAMPROW rows[kBatch];
    while (info->output_scanline < info->output_height) {
      const JDIMENSION y = info->output_scanline;
      const JDIMENSION count = std::min<JDIMENSION>(kBatch, info->output_height - y);
      GrowPicture(*picture, static_cast<int>(y + count));
      for (JDIMENSION i = 0; i < count; ++i)
        rows[i] = reinterpret_cast<JSAMPROW>(picture->Row(static_cast<int>(y + i)));
      if (jpeg_read_scanlines(info, rows, count) == 0) break;  // our source never suspends
    }
  } else {
    row->resize(std::size_t{info->output_width} * info->output_components);
    JSAMPROW rows[1] = {row->data()};
    while (info->output_scanline < info->output_height) {
      const JDIMENSION y = info->output_scanline;
      if (jpeg_read_scanlines(info, rows, 1) != 1) break;
      GrowPicture(*picture, static_cast<int>(y + 1));
      ConvertRow(*info, row->data(), picture->Row(static_cast<int>(y)));
    }
  }
  GrowPicture(*picture, height);
  jpeg_finish_decompress(info);
  return Outcome::Decoded;
}

}  // namespace

unsigned JpegReduction(const DecodeScale& scale, std::uint64_t width, std::uint64_t height) {
  if (scale.coverWidth <= 0 || scale.coverHeight <= 0) return 1;
  for (unsigned by : {8u, 4u, 2u})
    if (width >= 2ull * by * scale.coverWidth && height >= 2ull * by * scale.coverHeight) return by;
  return 1;
}

Picture DecodeJpeg(ByteSource& bytes, DecodeScale* scale) {
  jpeg_decompress_struct info{};
  ErrorTrap trap{};
  info.err = jpeg_std_error(&trap.manager);
  trap.manager.error_exit = JumpOut;
  trap.manager.output_message = Silent;
  trap.manager.emit_message = SilentLevel;
  Source source{};
  source.bytes = &bytes;
  source.manager.init_source = StartSource;
  source.manager.fill_input_buffer = FillBuffer;
  source.manager.skip_input_data = SkipBytes;
  source.manager.resync_to_restart = jpeg_resync_to_restart;
  source.manager.term_source = EndSource;
  jpeg_progress_mgr progress{};
  progress.progress_monitor = CountScans;

  Picture picture;
  std::vector<JSAMPLE> row;
  CoefficientStore coefficients;
  Outcome outcome;
  try {
    outcome = DecodeScanlines(&info, &trap, &source, &progress, &coefficients, scale, &picture, &row);
  } catch (...) {  // too large, or the picture's memory could not be had
    jpeg_destroy_decompress(&info);
    throw;
  }
  const int code = trap.manager.msg_code;
  char text[JMSG_LENGTH_MAX] = "";
  if (outcome == Outcome::LibraryError) trap.manager.format_message(reinterpret_cast<j_common_ptr>(&info), text);
  const std::uint64_t width = info.image_width, height = info.image_height;
  jpeg_destroy_decompress(&info);

  const std::string& name = bytes.Name();
  switch (outcome) {
    case Outcome::Decoded: return picture;
    case Outcome::TooManyScans:
      throw Failure(Named(name, "more than " + std::to_string(kMaxScans) + " scans; no JPEG of so many is opened"));
    case Outcome::SourceFailed: throw Failure(bytes.Problem());
    case Outcome::LibraryError: break;
  }
  // With no backing store, the library refuses arrays beyond its memory limit this way.
  if (code == JERR_NO_BACKING_STORE) {
    throw Failure(Named(name, "decoding this JPEG would take more than the " +
                                  std::to_string(MemoryBudget(width * height) >> 20) + " MB that a picture of " +
                                  PictureDimensions(width, height) + " may take (4 bytes a pixel plus 64 MB)"));
  }
  if (code == JERR_OUT_OF_MEMORY) throw Failure(NotEnoughMemory(name, width, height));
  throw Failure(Named(name, "JPEG error #" + std::to_string(code) + ": " + text));
}

Picture DecodeJpeg(const std::uint8_t* data, std::size_t size) {
  ByteSource source(data, size, "");
  return DecodeJpeg(source);
}
