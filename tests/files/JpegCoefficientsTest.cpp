// The coefficients of progressive JPEGs kept packed: the library decodes from them the
// same samples as from its own arrays, and stops when they outgrow what it may take.
// Small pictures here; the allowance decides which way they are kept.
#include <gtest/gtest.h>

#include <jerror.h>

#include <csetjmp>
#include <string>

#include "FileFixtures.h"
#include "JpegCoefficients.h"

namespace {

struct Trap {
  jpeg_error_mgr manager;
  std::jmp_buf jump;
};

void Jump(j_common_ptr info) { std::longjmp(reinterpret_cast<Trap*>(info->err)->jump, 1); }
void Quiet(j_common_ptr) {}

struct Decoded {
  std::vector<JSAMPLE> samples;  // RGB
  int width = 0;
  int height = 0;
  bool packed = false;
  int error = 0;  // the library's message code when it stopped
};

// The library's whole decode with the store attached; no locals to destroy, for the jump.
bool Run(jpeg_decompress_struct* info, Trap* trap, CoefficientStore* store, const Bytes* file,
         std::uint64_t allowance, unsigned reduction, Decoded* out) {
  if (setjmp(trap->jump)) {
    out->error = trap->manager.msg_code;
    return false;
  }
  jpeg_create_decompress(info);
  store->Attach(info);
  jpeg_mem_src(info, file->data(), file->size());
  jpeg_read_header(info, TRUE);
  info->scale_denom = reduction;
  info->out_color_space = JCS_RGB;
  info->dct_method = JDCT_FLOAT;
  jpeg_calc_output_dimensions(info);
  store->Allow(info, allowance);
  jpeg_start_decompress(info);
  out->width = static_cast<int>(info->output_width);
  out->height = static_cast<int>(info->output_height);
  out->samples.resize(std::size_t{info->output_width} * info->output_height * 3);
  while (info->output_scanline < info->output_height) {
    JSAMPROW row = &out->samples[std::size_t{info->output_scanline} * info->output_width * 3];
    jpeg_read_scanlines(info, &row, 1);
  }
  jpeg_finish_decompress(info);
  return true;
}

Decoded Decode(const Bytes& file, std::uint64_t allowance, unsigned reduction = 1) {
  jpeg_decompress_struct info{};
  Trap trap{};
  info.err = jpeg_std_error(&trap.manager);
  trap.manager.error_exit = Jump;
  trap.manager.output_message = Quiet;
  CoefficientStore store;
  Decoded out;
  Run(&info, &trap, &store, &file, allowance, reduction, &out);
  jpeg_destroy_decompress(&info);
  out.packed = store.Packed();
  return out;
}

// Gradients with noise of the given amplitude: the more, the fewer zero coefficients.
SampleFunction Noisy(int amplitude) {
  return [amplitude](int x, int y, int c) {
    std::uint32_t h = static_cast<std::uint32_t>(x) * 0x9E3779B1u ^ static_cast<std::uint32_t>(y + 977 * c) * 0x85EBCA77u;
    h ^= h >> 15;
    h *= 0xC2B2AE3Du;
    h ^= h >> 13;
    const int noise = static_cast<int>(h % (2 * amplitude + 1)) - amplitude;
    return static_cast<std::uint8_t>(std::clamp(Gradient(x, y, c) / 2 + 64 + noise, 0, 255));
  };
}

Bytes CutAt(Bytes file, double fraction) {
  file.resize(static_cast<std::size_t>(static_cast<double>(file.size()) * fraction));
  return file;
}

constexpr std::uint64_t kAmple = std::uint64_t{1} << 30;

TEST(JpegCoefficients, PackedTheyGiveTheSameSamples) {
  struct Case {
    std::string name;
    Bytes file;
    unsigned reduction;
    std::uint64_t arrays;  // bytes of the library's own arrays: 128 a block
  };
  // 257 x 700 in 4:2:0: luma 34 x 88 blocks (the width made even for the 2 x 2 sampling),
  // each chroma 17 x 44; in 4:4:4, three of 33 x 88; grey 130 x 700, 17 x 88.
  constexpr std::uint64_t kColour = (34 * 88 + 2 * 17 * 44) * 128;
  constexpr std::uint64_t kFull = 3 * 33 * 88 * 128;
  constexpr std::uint64_t kGrey = 17 * 88 * 128;
  const Bytes colour = EncodeJpeg(257, 700, 3, Noisy(12), 85, false, true);
  const std::vector<Case> cases = {
      {"4:2:0", colour, 1, kColour},
      {"4:4:4", EncodeJpeg(257, 700, 3, Noisy(12), 85, false, true, true), 1, kFull},
      {"grey", EncodeJpeg(130, 700, 1, Noisy(6), 85, false, true), 1, kGrey},
      {"at a quarter", colour, 4, kColour},
      {"at an eighth", colour, 8, kColour},
      // A file cut short leaves coefficients unknown, which the library's block smoothing
      // estimates from the rows around each block.
      {"cut short", CutAt(colour, 0.3), 1, kColour},
      {"cut short, at a half", CutAt(colour, 0.5), 2, kColour},
  };
  for (const Case& c : cases) {
    const Decoded plain = Decode(c.file, kAmple, c.reduction);
    ASSERT_EQ(plain.error, 0) << c.name;
    EXPECT_FALSE(plain.packed) << c.name;
    EXPECT_FALSE(Decode(c.file, kJpegLibraryRest + c.arrays, c.reduction).packed) << c.name;
    const Decoded packed = Decode(c.file, kJpegLibraryRest + c.arrays - 1, c.reduction);
    ASSERT_EQ(packed.error, 0) << c.name;
    EXPECT_TRUE(packed.packed) << c.name;
    EXPECT_EQ(packed.width, plain.width) << c.name;
    EXPECT_EQ(packed.height, plain.height) << c.name;
    EXPECT_TRUE(packed.samples == plain.samples) << c.name;
  }
}

TEST(JpegCoefficients, PackedRowsBeyondTheAllowanceStopTheDecode) {
  // Heavy noise at quality 98: most coefficients are not zero, and packed they take more
  // than a quarter of the 512 x 512 x 3 x 2 bytes of the library's arrays.
  const Bytes dense = EncodeJpeg(512, 512, 3, Noisy(100), 98, false, true, true);
  const std::uint64_t arrays = std::uint64_t{512} * 512 * 3 * 2;
  const Decoded refused = Decode(dense, kJpegLibraryRest + arrays / 4);
  EXPECT_TRUE(refused.packed);
  EXPECT_EQ(refused.error, JERR_NO_BACKING_STORE);
  // Not even room for the rows being worked on.
  EXPECT_EQ(Decode(dense, kJpegLibraryRest + 1024).error, JERR_NO_BACKING_STORE);
  EXPECT_EQ(Decode(dense, kAmple).error, 0);
}

}  // namespace
