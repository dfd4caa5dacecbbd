// Opening as a hostile file or a pipe would test it: what is not a regular file, pipes,
// streams without end, padded files, decompression and scan bombs, allocation failures.
// Each fixture is made here; the large ones are sparse or never written out.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <csignal>
#include <fstream>
#include <functional>
#include <memory>
#include <regex>
#include <thread>

#include "CodebookFiles.h"
#include "Decoders.h"
#include "Failure.h"
#include "FileAccess.h"
#include "FileFixtures.h"
#include "InChild.h"
#include "PictureLoading.h"
#include "PngFixtures.h"

namespace {

std::string FailureOf(const std::function<void()>& open) {
  try {
    open();
  } catch (const Failure& failure) {
    return failure.what();
  }
  return "(opened)";
}

std::string FailureOfOpening(const std::string& path) {
  return FailureOf([&] { ReadPictureFile(path); });
}

// The reading end of a pipe that holds bytes (at most the pipe's 64 KB) and has no writer
// left; -1 when the system refuses a pipe.
int PipeHolding(const Bytes& bytes) {
  int channel[2];
  if (::pipe(channel) != 0) return -1;
  const bool whole = ::write(channel[1], bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
  ::close(channel[1]);
  if (whole) return channel[0];
  ::close(channel[0]);
  return -1;
}

std::string FdPath(int descriptor) { return "/dev/fd/" + std::to_string(descriptor); }

// A 16 x 16 BMP of one colour.
Bytes SmallBmp(std::uint32_t colour = 0x336699) { return EncodeBmp24(16, 16, std::vector<std::uint32_t>(256, colour)); }

// The headers of a 24-bit BMP that says width x height, and one pixel of data.
Bytes BmpHeader(std::uint32_t width, std::uint32_t height) {
  Bytes file = EncodeBmp24(1, 1, {0});
  for (int i = 0; i < 4; ++i) {
    file[18 + i] = static_cast<std::uint8_t>(width >> (8 * i));
    file[22 + i] = static_cast<std::uint8_t>(height >> (8 * i));
  }
  return file;
}

class OpeningLimits : public testing::Test {
 protected:
  ScratchFolder folder;
};

TEST_F(OpeningLimits, WhatIsNotARegularFileIsRefusedWithoutWaiting) {
  const std::string fifo = folder / "f.png";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);  // no writer: a plain open would wait for ever
  EXPECT_EQ(FailureOfOpening(fifo), fifo + " is not a regular file");
  EXPECT_EQ(FailureOfOpening("/dev/null"), "/dev/null is not a regular file");
  const auto ws = std::make_unique<Workspace>();
  EXPECT_EQ(FailureOf([&] { ReadCodebookFile(*ws, fifo); }), fifo + " is not a regular file");
}

TEST_F(OpeningLimits, APipeIsReadOnceFromItsStart) {
  const int reading = PipeHolding(SmallBmp(0x102030));
  ASSERT_GE(reading, 0);
  // As the shell's <(…) hands it over: a path to a pipe this process holds.
  const Picture picture = ReadPictureFile(FdPath(reading));
  ::close(reading);
  ASSERT_EQ(picture.width, 16);
  ASSERT_EQ(picture.height, 16);
  EXPECT_EQ(picture.pixels.front(), 0xFF102030u);
  EXPECT_EQ(picture.pixels.back(), 0xFF102030u);
}

TEST_F(OpeningLimits, AStreamIsDecodedWholeForItCannotBeReadAgain) {
  const Bytes jpeg = EncodeJpeg(64, 64, 3, Gradient);
  WriteBytes(folder / "p.jpg", jpeg);
  DecodeScale scale{8, 8};  // 64 is at least 2 x 4 x 8: a file comes out at a quarter
  EXPECT_EQ(ReadPictureFile(folder / "p.jpg", &scale).width, 16);
  EXPECT_EQ(scale.reducedBy, 4);
  const int reading = PipeHolding(jpeg);
  ASSERT_GE(reading, 0);
  EXPECT_EQ(ReadPictureFile(FdPath(reading), &scale).width, 64);
  ::close(reading);
  EXPECT_EQ(scale.reducedBy, 1);
}

TEST_F(OpeningLimits, DashReadsStandardInput) {
  const ChildOutcome outcome = InChild([] {
    const int reading = PipeHolding(SmallBmp(0x405060));
    if (reading < 0) return std::string("(no pipe)");
    ::dup2(reading, STDIN_FILENO);
    const Picture picture = ReadPictureFile("-");
    char pixel[16];
    std::snprintf(pixel, sizeof pixel, "%08X", picture.pixels.at(0));
    return std::string(pixel) + " " + FailureOfOpening("-");  // the stream is used up
  });
  EXPECT_EQ(outcome.text, "FF405060 standard input is not a JPEG, BMP, PNG or GIF picture");
}

TEST_F(OpeningLimits, ReadFileStartTakesUpToItsLimit) {
  Bytes file(200000);
  for (std::size_t i = 0; i < file.size(); ++i) file[i] = static_cast<std::uint8_t>(i * 7 + i / 251);
  WriteBytes(folder / "long.raw", file);
  for (const std::size_t limit : {0u, 10u, 65536u, 65537u, 150000u, 200000u, 300000u}) {
    const Bytes start = ReadFileStart(folder / "long.raw", limit);
    const std::size_t expected = std::min<std::size_t>(limit, file.size());
    ASSERT_EQ(start.size(), expected) << limit;
    EXPECT_TRUE(std::equal(start.begin(), start.end(), file.begin())) << limit;
  }
}

// Opens a pipe that carries head and then filler for ever; the message of the refusal.
std::string FailureOfEndlessStream(const Bytes& head, const Bytes& filler) {
  std::signal(SIGPIPE, SIG_IGN);  // the writer learns of the refusal from its failing write
  int channel[2];
  if (::pipe(channel) != 0) return "(no pipe)";
  std::thread writer([&] {
    bool open = head.empty() || ::write(channel[1], head.data(), head.size()) > 0;
    while (open) open = ::write(channel[1], filler.data(), filler.size()) > 0;
    ::close(channel[1]);
  });
  const std::string path = FdPath(channel[0]);
  const std::string message = FailureOfOpening(path);
  ::close(channel[0]);
  writer.join();
  return message.substr(0, path.size()) == path ? "PATH" + message.substr(path.size()) : message;
}

TEST_F(OpeningLimits, AStreamWithoutEndIsRefusedAtItsBound) {
  // What `yes BM` writes: a BMP signature whose header is no header.
  Bytes yes;
  for (int i = 0; i < 4096; ++i) yes.insert(yes.end(), {'B', 'M', '\n'});
  EXPECT_EQ(FailureOfEndlessStream({}, yes), "PATH: Bitmap image is not valid");
  // A 16 x 16 JPEG cut inside its scan, then zeros: the decoder finishes the picture and
  // goes on looking for the end-of-image marker, up to the budget of a 16 x 16 picture.
  Bytes jpeg = EncodeJpeg(16, 16, 3, Gradient);
  jpeg.resize(jpeg.size() - 10);
  EXPECT_EQ(FailureOfEndlessStream(jpeg, Bytes(65536, 0)),
            "PATH: more than 67109888 bytes; a stream may hold at most 4 bytes a pixel of its picture plus 64 MB");
}

TEST_F(OpeningLimits, APaddedBmpIsReadNoFurtherThanItsRows) {
  const std::string path = folder / "padded.bmp";
  WriteBytes(path, SmallBmp(0x0000FF));
  ASSERT_EQ(::truncate(path.c_str(), off_t{3} << 30), 0);  // 3 GB, sparse
  const ChildOutcome outcome = InChild([&] {
    const Picture picture = ReadPictureFile(path);
    return std::to_string(picture.width) + " " + std::to_string(picture.pixels.at(255) & 0xFFFFFF);
  });
  EXPECT_EQ(outcome.text, "16 255");
  EXPECT_LT(outcome.growthKb, 64 * 1024);
}

// An 8192 x 8192 RGB header, a 1 MB chunk of padding, then the pixel data of two rows.
Bytes PaddedPngBomb() {
  std::vector<std::uint8_t> out = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  std::vector<std::uint8_t> ihdr;
  AppendBigEndian32(ihdr, 8192);
  AppendBigEndian32(ihdr, 8192);
  ihdr.insert(ihdr.end(), {8, PNG_COLOR_TYPE_RGB, 0, 0, 0});
  AppendChunk(out, "IHDR", ihdr);
  AppendChunk(out, "prVt", std::vector<std::uint8_t>(1 << 20, 0));
  const std::vector<std::uint8_t> rows(2 * (1 + 8192 * 3), 0);
  uLongf size = compressBound(rows.size());
  std::vector<std::uint8_t> deflated(size);
  compress(deflated.data(), &size, rows.data(), rows.size());
  deflated.resize(size);
  AppendChunk(out, "IDAT", deflated);
  AppendChunk(out, "IEND", {});
  return out;
}

TEST_F(OpeningLimits, PngPaddingIsNoPixelData) {
  const std::string path = folder / "bomb.png";
  WriteBytes(path, PaddedPngBomb());
  const ChildOutcome outcome = InChild([&] { return FailureOfOpening(path); });
  EXPECT_EQ(outcome.text, path + ": PNG error: the file is too short for the picture its header declares");
  // Two rows were decoded; the picture's 256 MB were never filled.
  EXPECT_LT(outcome.growthKb, 64 * 1024);
}

// A 1 x 1 RGB header, then the header of a chunk of the given type that declares 2^31 - 1
// bytes, and 64 of them: 105 bytes in all.
Bytes PngDeclaringAHugeChunk(const char type[4], bool beforeHeader = false) {
  std::vector<std::uint8_t> out = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  std::vector<std::uint8_t> ihdr;
  AppendBigEndian32(ihdr, 1);
  AppendBigEndian32(ihdr, 1);
  ihdr.insert(ihdr.end(), {8, PNG_COLOR_TYPE_RGB, 0, 0, 0});
  if (!beforeHeader) AppendChunk(out, "IHDR", ihdr);
  AppendBigEndian32(out, 0x7FFFFFFF);
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), 64, 'a');
  return out;
}

TEST_F(OpeningLimits, PngChunksDeclaringGigabytesTakeNoMemory) {
  for (const char* type : {"tEXt", "zTXt", "iTXt", "sPLT", "iCCP", "pCAL", "sCAL", "eXIf"}) {
    const std::string path = folder / (std::string(type) + ".png");
    const Bytes file = PngDeclaringAHugeChunk(type);
    ASSERT_EQ(file.size(), 105u);
    WriteBytes(path, file);
    const ChildOutcome outcome = InChild([&] { return FailureOfOpening(path); });
    EXPECT_EQ(outcome.text, path + ": PNG error: the file ends before the picture does") << type;
    // The budget of a 1 x 1 picture is 64 MB and 4 bytes.
    EXPECT_LT(outcome.growthKb, 64 * 1024) << type;
  }
  // Before the header such a chunk is refused as it was when it was read.
  const std::string early = folder / "early.png";
  WriteBytes(early, PngDeclaringAHugeChunk("tEXt", true));
  EXPECT_EQ(FailureOfOpening(early), early + ": PNG error: tEXt: missing IHDR");
}

std::size_t FindMarker(const Bytes& file, std::uint8_t marker) {
  for (std::size_t i = 0; i + 1 < file.size(); ++i)
    if (file[i] == 0xFF && file[i + 1] == marker) return i;
  return std::string::npos;
}

TEST_F(OpeningLimits, JpegOfMoreThanAThousandScansIsRefused) {
  const Bytes progressive = EncodeJpeg(16, 16, 1, Gradient, 90, false, true);
  // The last scan, from its header to the end-of-image marker, said 1500 times more.
  std::size_t last = 0;
  for (std::size_t i = 0; i + 1 < progressive.size(); ++i)
    if (progressive[i] == 0xFF && progressive[i + 1] == 0xDA) last = i;
  ASSERT_GT(last, 0u);
  const Bytes scan(progressive.begin() + last, progressive.end() - 2);
  Bytes bomb(progressive.begin(), progressive.end() - 2);
  for (int i = 0; i < 1500; ++i) bomb.insert(bomb.end(), scan.begin(), scan.end());
  bomb.insert(bomb.end(), {0xFF, 0xD9});
  const std::string path = folder / "scans.jpg";
  WriteBytes(path, bomb);
  EXPECT_EQ(FailureOfOpening(path), path + ": more than 1000 scans; no JPEG of so many is opened");
}

// What opening takes in a child: the picture's size and scale, or the failure.
ChildOutcome OpenInChild(const std::string& path, int coverWidth = 0, int coverHeight = 0) {
  return InChild([&] {
    DecodeScale scale{coverWidth, coverHeight};
    const Picture picture = ReadPictureFile(path, &scale);
    return std::to_string(picture.width) + " x " + std::to_string(picture.height) + " at 1/" +
           std::to_string(scale.reducedBy);
  });
}

TEST_F(OpeningLimits, ProgressiveJpegsStayWithinTheirBudget) {
  // 4:4:4 keeps 6 bytes of coefficients a pixel until the last scan: 72 MB for 4096 x 3072,
  // more than its budget of 112 MB leaves beside its 48 MB picture. Smooth, as a sky.
  const std::string full = folder / "full.jpg";
  const auto smooth = [](int x, int y, int c) {
    return static_cast<std::uint8_t>(c == 0 ? x / 17 : c == 1 ? y / 13 : (x + y) / 29);
  };
  WriteBytes(full, EncodeJpeg(4096, 3072, 3, smooth, 90, false, true, true));
  const ChildOutcome actual = OpenInChild(full);
  EXPECT_EQ(actual.text, "4096 x 3072 at 1/1");
  EXPECT_LT(actual.growthKb, 112 * 1024);

  // A header of 16384 x 16384 in four components (8 bytes of coefficients a pixel), then
  // little more: in Fit it comes out at an eighth, 2048 x 2048, within that picture's
  // budget of 16 MB and 64 MB.
  Bytes file = EncodeJpeg(16, 16, 4, Gradient, 90, false, true);
  const std::size_t frame = FindMarker(file, 0xC2);
  ASSERT_NE(frame, std::string::npos);
  file[frame + 5] = 0x40, file[frame + 6] = 0x00;  // height 16384
  file[frame + 7] = 0x40, file[frame + 8] = 0x00;  // width 16384
  file.resize(FindMarker(file, 0xDA) + 20);
  const std::string huge = folder / "huge.jpg";
  WriteBytes(huge, file);
  const ChildOutcome fit = OpenInChild(huge, 320, 200);
  EXPECT_EQ(fit.text, "2048 x 2048 at 1/8");
  EXPECT_LT(fit.growthKb, 80 * 1024);
}

TEST_F(OpeningLimits, LibraryErrorsNameTheFileAndSayTheReason) {
  Bytes jpeg = EncodeJpeg(16, 16, 3, Gradient);
  const std::size_t table = FindMarker(jpeg, 0xC4);
  ASSERT_NE(table, std::string::npos);
  std::fill(jpeg.begin() + table + 5, jpeg.begin() + table + 21, 0xFF);  // 16 code counts of 255 each
  WriteBytes(folder / "photo.jpg", jpeg);
  const std::string message = FailureOfOpening(folder / "photo.jpg");
  EXPECT_TRUE(
      std::regex_match(message, std::regex(".*/photo\\.jpg: JPEG error #[0-9]+: Bogus Huffman table definition")))
      << message;

  PngShape shape;
  shape.rows = {0x10, 0x20, 0x30};  // one RGB pixel
  Bytes png = EncodePng(shape);
  png[16] ^= 1;  // the header's width, under an unchanged CRC
  WriteBytes(folder / "photo.png", png);
  EXPECT_EQ(FailureOfOpening(folder / "photo.png"), folder / "photo.png: PNG error: IHDR: CRC error");

  WriteBytes(folder / "big.bmp", BmpHeader(16384, 16385));
  EXPECT_EQ(FailureOfOpening(folder / "big.bmp"),
            folder / "big.bmp is too large: 16384 \u00D7 16385 pixels; at most 268435456");
}

TEST_F(OpeningLimits, WantOfMemoryIsSaidInWords) {
#ifdef VORN_ASAN
  GTEST_SKIP() << "the address sanitizer needs more address space than the limit leaves";
#endif
  // A 16384 x 16384 BMP header: the picture alone takes 1 GB.
  const std::string path = folder / "large.bmp";
  WriteBytes(path, BmpHeader(16384, 16384));
  const ChildOutcome outcome = InChild([&] { return FailureOfOpening(path); }, 256L << 20);
  EXPECT_EQ(outcome.text, "Not enough memory to open " + path + " (16384 \u00D7 16384 pixels)");
}

}  // namespace
