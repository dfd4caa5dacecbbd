// The GIF reader against pictures worked by hand: colours from the global or a local table,
// frames composed over one another (transparency, the three disposals), interlaced rows,
// frames cut to the logical screen, the frame limit, damaged files; and the composed frames
// against ImageMagick's -coalesce where it is installed; and the screens exported as an animation.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "Decoders.h"
#include "Exports.h"
#include "Failure.h"
#include "FileFixtures.h"
#include "GifFixtures.h"
#include "PictureLoading.h"

namespace {

const std::vector<GifColorType> kFour = {{0, 0, 0}, {0xFF, 0, 0}, {0, 0xFF, 0}, {0, 0, 0xFF}};
constexpr std::uint32_t K = 0xFF000000, R = 0xFFFF0000, G = 0xFF00FF00, B = 0xFF0000FF;

GifFrameShape Frame(int left, int top, int width, int height, std::vector<std::uint8_t> indices) {
  GifFrameShape f;
  f.left = left, f.top = top, f.width = width, f.height = height;
  f.indices = std::move(indices);
  return f;
}

std::vector<Picture> AllFrames(const std::vector<std::uint8_t>& file, int most = kMaxGifFrames) {
  ByteSource source(file.data(), file.size(), "");
  std::vector<Picture> frames;
  ReadGifFrames(source, most, [&](Picture& frame) {
    frames.push_back(frame);
    return true;
  });
  return frames;
}

std::string FailureText(const std::vector<std::uint8_t>& file) {
  try {
    AllFrames(file);
  } catch (const Failure& failure) {
    return failure.what();
  }
  return "(no failure)";
}

TEST(GifReader, StillPictureTakesItsColoursFromTheGlobalTable) {
  GifShape shape{3, 2, kFour, {Frame(0, 0, 3, 2, {0, 1, 2, 3, 2, 1})}};
  const std::vector<std::uint8_t> file = EncodeGif(shape);
  ASSERT_FALSE(file.empty());
  const Picture picture = ReadGif(file.data(), file.size());
  EXPECT_EQ(picture.width, 3);
  EXPECT_EQ(picture.height, 2);
  EXPECT_EQ(picture.pixels, (std::vector<std::uint32_t>{K, R, G, B, G, R}));
}

// Four frames on a 4 x 2 screen, each over the ones before:
// 0: all red, left in place.
// 1: 2 x 2 at (1, 0), green on a diagonal, index 0 transparent; undone afterwards.
// 2: one pixel at (3, 1) from a local table (index 1: 40 50 60); cleared afterwards.
// 3: one green pixel at (0, 0).
TEST(GifReader, FramesAreComposedAsAViewerSeesThem) {
  GifShape shape{4, 2, kFour, {}};
  shape.frames.push_back(Frame(0, 0, 4, 2, {1, 1, 1, 1, 1, 1, 1, 1}));
  shape.frames.back().disposal = DISPOSE_DO_NOT;
  shape.frames.push_back(Frame(1, 0, 2, 2, {2, 0, 0, 2}));
  shape.frames.back().transparent = 0;
  shape.frames.back().disposal = DISPOSE_PREVIOUS;
  shape.frames.push_back(Frame(3, 1, 1, 1, {1}));
  shape.frames.back().localColours = {{0x10, 0x20, 0x30}, {0x40, 0x50, 0x60}};
  shape.frames.back().disposal = DISPOSE_BACKGROUND;
  shape.frames.push_back(Frame(0, 0, 1, 1, {2}));
  const std::vector<Picture> frames = AllFrames(EncodeGif(shape));
  ASSERT_EQ(frames.size(), 4u);
  constexpr std::uint32_t L = 0xFF405060;
  EXPECT_EQ(frames[0].pixels, (std::vector<std::uint32_t>{R, R, R, R, R, R, R, R}));
  EXPECT_EQ(frames[1].pixels, (std::vector<std::uint32_t>{R, G, R, R, R, R, G, R}));
  EXPECT_EQ(frames[2].pixels, (std::vector<std::uint32_t>{R, R, R, R, R, R, R, L}));  // frame 1 undone
  EXPECT_EQ(frames[3].pixels, (std::vector<std::uint32_t>{G, R, R, R, R, R, R, K}));  // frame 2 cleared
  // Opening the file gives the first frame.
  const std::vector<std::uint8_t> file = EncodeGif(shape);
  EXPECT_EQ(ReadGif(file.data(), file.size()).pixels, frames[0].pixels);
}

TEST(GifReader, InterlacedRowsLandWhereTheyBelong) {
  std::vector<std::uint8_t> indices;
  for (int y = 0; y < 11; ++y) indices.insert(indices.end(), {static_cast<std::uint8_t>(y % 4), 0});
  GifShape shape{2, 11, kFour, {Frame(0, 0, 2, 11, indices)}};
  shape.frames[0].interlaced = true;
  const std::vector<Picture> frames = AllFrames(EncodeGif(shape));
  ASSERT_EQ(frames.size(), 1u);
  const std::uint32_t byRow[4] = {K, R, G, B};
  for (int y = 0; y < 11; ++y) {
    EXPECT_EQ(frames[0].Row(y)[0], byRow[y % 4]) << "row " << y;
    EXPECT_EQ(frames[0].Row(y)[1], K) << "row " << y;
  }
}

TEST(GifReader, FramePartsOutsideTheScreenAreCutOff) {
  // A 2 x 2 frame at (1, 1) on a 2 x 2 screen: only its top-left pixel shows. A logical
  // screen of no size takes the first frame's.
  GifShape shape{2, 2, kFour, {Frame(1, 1, 2, 2, {3, 2, 2, 2})}};
  EXPECT_EQ(AllFrames(EncodeGif(shape))[0].pixels, (std::vector<std::uint32_t>{K, K, K, B}));
  GifShape sizeless{0, 0, kFour, {Frame(1, 0, 1, 2, {1, 3})}};
  const Picture p = AllFrames(EncodeGif(sizeless))[0];
  EXPECT_EQ(p.width, 2);
  EXPECT_EQ(p.pixels, (std::vector<std::uint32_t>{K, R, K, B}));
}

TEST(GifReader, ReadsAtMostTheFramesAskedForAndStopsWhenTold) {
  GifShape shape{1, 1, kFour, {}};
  for (int i = 0; i < 70; ++i) shape.frames.push_back(Frame(0, 0, 1, 1, {static_cast<std::uint8_t>(i % 4)}));
  const std::vector<std::uint8_t> file = EncodeGif(shape);
  EXPECT_EQ(AllFrames(file).size(), 64u);
  EXPECT_EQ(AllFrames(file, 5).size(), 5u);
  ByteSource source(file.data(), file.size(), "");
  int seen = 0;
  ReadGifFrames(source, kMaxGifFrames, [&](Picture&) { return ++seen < 3; });
  EXPECT_EQ(seen, 3);
}

TEST(GifReader, DamagedFilesAreRefusedInWords) {
  GifShape good{4, 2, kFour, {Frame(0, 0, 4, 2, {1, 2, 3, 0, 1, 2, 3, 0})}};
  const std::vector<std::uint8_t> whole = EncodeGif(good);
  const std::vector<std::uint8_t> header(whole.begin(), whole.begin() + 8);
  const std::vector<std::uint8_t> cut(whole.begin(), whole.end() - 6);  // inside the pixel data
  GifShape empty{4, 2, kFour, {}};
  // The good file without its global table: the flag cleared, the 12 bytes taken out.
  std::vector<std::uint8_t> noTable(whole.begin(), whole.begin() + 13);
  noTable[10] &= 0x7F;
  noTable.insert(noTable.end(), whole.begin() + 25, whole.end());
  GifShape huge{20000, 20000, kFour, {Frame(0, 0, 1, 1, {1})}};
  const struct {
    const char* what;
    std::vector<std::uint8_t> file;
    std::string message;
  } cases[] = {
      {"header cut short", header, "GIF error: No screen descriptor detected"},
      {"pixels cut short", cut, "GIF error: Failed to read from given file"},
      {"no frame", EncodeGif(empty), "GIF error: the file holds no picture"},
      {"no colour table", noTable, "GIF error: a frame has no colour table"},
      {"too large", EncodeGif(huge), "The picture is too large: 20000 × 20000 pixels; at most 268435456"},
  };
  for (const auto& c : cases) EXPECT_EQ(FailureText(c.file), c.message) << c.what;
}

TEST(GifReader, IsRecognisedByItsSignatureWhateverItsWidth) {
  // Width 74: byte 6 is "J", which alone would mark a JPEG.
  GifShape shape{74, 1, kFour, {Frame(0, 0, 1, 1, {2})}};
  const std::vector<std::uint8_t> file = EncodeGif(shape);
  ASSERT_EQ(file[6], 'J');
  EXPECT_EQ(RecognisePicture(file.data(), file.size()), PictureKind::Gif);
  ByteSource source(file.data(), file.size(), "frame.gif");
  EXPECT_EQ(ReadPictureSource(source).Row(0)[0], G);
  const std::uint8_t gif87[] = {'G', 'I', 'F', '8', '7', 'a'};
  const std::uint8_t gif88[] = {'G', 'I', 'F', '8', '8', 'a'};
  EXPECT_EQ(RecognisePicture(gif87, 6), PictureKind::Gif);
  EXPECT_EQ(RecognisePicture(gif88, 6), PictureKind::None);
}

// ImageMagick's -coalesce composes every frame independently of this reader; where a pixel
// is transparent there (cleared after its frame) this reader shows black. The background
// colour (index 0) is not black here, so the canvas's first colour shows too.
TEST(GifReader, FramesMatchImageMagicksCoalesce) {
  if (std::system("convert -version >/dev/null 2>&1") != 0) GTEST_SKIP() << "ImageMagick is not installed";
  std::mt19937 random(77);
  std::vector<GifColorType> palette(16);
  for (auto& c : palette) c = {static_cast<GifByteType>(random()), static_cast<GifByteType>(random()),
                               static_cast<GifByteType>(random())};
  GifShape shape{37, 23, palette, {}};
  const int disposals[] = {DISPOSAL_UNSPECIFIED, DISPOSE_DO_NOT, DISPOSE_BACKGROUND, DISPOSE_PREVIOUS};
  for (int i = 0; i < 12; ++i) {
    GifFrameShape f;
    f.left = i == 0 ? 3 : static_cast<int>(random() % 30);
    f.top = i == 0 ? 2 : static_cast<int>(random() % 18);
    f.width = 1 + static_cast<int>(random() % (37 - f.left));
    f.height = 1 + static_cast<int>(random() % (23 - f.top));
    for (int k = 0; k < f.width * f.height; ++k) f.indices.push_back(static_cast<std::uint8_t>(random() % 16));
    f.transparent = i % 3 == 0 ? NO_TRANSPARENT_COLOR : static_cast<int>(random() % 16);
    f.disposal = disposals[random() % 4];
    f.interlaced = i % 5 == 1;
    if (i % 4 == 2) {
      f.localColours.resize(8);
      for (auto& c : f.localColours) c = {static_cast<GifByteType>(random()), 0x80, static_cast<GifByteType>(random())};
      for (auto& index : f.indices) index %= 8;
      if (f.transparent != NO_TRANSPARENT_COLOR) f.transparent %= 8;
    }
    shape.frames.push_back(f);
  }
  ScratchFolder folder;
  const std::vector<std::uint8_t> file = EncodeGif(shape);
  ASSERT_FALSE(file.empty());
  WriteBytes(folder / "anim.gif", file);
  const std::string command =
      "convert '" + folder / "anim.gif" + "' -coalesce -depth 8 'RGBA:" + folder / "frames.rgba" + "'";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  const Bytes rgba = ReadBytes(folder / "frames.rgba");
  const std::vector<Picture> frames = AllFrames(file);
  ASSERT_EQ(frames.size(), 12u);
  ASSERT_EQ(rgba.size(), 12u * 37 * 23 * 4);
  for (std::size_t f = 0; f < frames.size(); ++f)
    for (int i = 0; i < 37 * 23; ++i) {
      const std::uint8_t* p = &rgba[(f * 37 * 23 + i) * 4];
      const std::uint32_t expected =
          p[3] == 0 ? K : 0xFF000000u | std::uint32_t{p[0]} << 16 | std::uint32_t{p[1]} << 8 | p[2];
      ASSERT_EQ(frames[f].pixels[i], expected) << "frame " << f << " pixel " << i % 37 << ", " << i / 37;
    }
}

// The export: screen 0 (cell i on slot i % 256) and screen 3 (cell i on slot 255 - i % 7) of
// a codebook whose slot 0 starts 3, 0, 1, 2 and whose slot 255 ends in a row of 3s, read back
// frame by frame; every frame shows 25 hundredths, and the animation loops.
TEST(GifExport, ScreensReadBackAsTheirResultsInALoop) {
  auto ws = std::make_unique<Workspace>();
  Level* row = &ws->Codebook[SlotRowOffset(0, 0)];
  row[0] = 3, row[1] = 0, row[2] = 1, row[3] = 2;
  row = &ws->Codebook[SlotRowOffset(255, 7)];
  row[0] = row[1] = row[2] = row[3] = 3;
  for (int i = 0; i < 1000; ++i) {
    ws->ScreenBank[i] = static_cast<std::uint8_t>(i % 256);
    ws->ScreenBank[3 * 1024 + i] = static_cast<std::uint8_t>(255 - i % 7);
  }
  ScratchFolder folder;
  const std::vector<std::string> written = ExportWork(*ws, {0, 3}, ExportFormat::Gif, folder / "moving.gif", 250);
  EXPECT_EQ(written, std::vector<std::string>{folder / "moving.gif"});
  const Bytes file = ReadBytes(folder / "moving.gif");
  const std::vector<Picture> frames = AllFrames(file);
  ASSERT_EQ(frames.size(), 2u);
  constexpr std::uint32_t L1 = 0xFF444444, L2 = 0xFF6C6C6C, L3 = 0xFF959595;
  const struct {
    int frame, x, y;
    std::uint32_t expected;
  } pixels[] = {{0, 0, 0, L3},    {0, 1, 0, L3},    {0, 2, 0, K},     {0, 4, 0, L1},  {0, 7, 0, L2},
                {0, 0, 1, K},     {0, 120, 55, L3}, {0, 127, 55, L3}, {0, 8, 7, K},   {1, 0, 7, L3},
                {1, 7, 7, L3},    {1, 0, 0, K},     {1, 8, 7, K},     {1, 56, 7, L3}, {1, 319, 199, K}};
  for (const auto& p : pixels)
    EXPECT_EQ(frames[p.frame].Row(p.y)[p.x], p.expected) << "frame " << p.frame << " at " << p.x << ", " << p.y;
  const std::string text(file.begin(), file.end());
  EXPECT_NE(text.find(std::string("NETSCAPE2.0\x03\x01\x00\x00", 16)), std::string::npos);
  // Read again through giflib's own reader, for the graphic controls.
  struct Reading {
    const Bytes* bytes;
    std::size_t at = 0;
  } reading{&file};
  int error = 0;
  GifFileType* gif = DGifOpen(&reading, [](GifFileType* g, GifByteType* out, int n) {
    auto* r = static_cast<Reading*>(g->UserData);
    const int got = static_cast<int>(std::min<std::size_t>(n, r->bytes->size() - r->at));
    std::copy_n(r->bytes->begin() + static_cast<long>(r->at), got, out);
    r->at += got;
    return got;
  }, &error);
  ASSERT_NE(gif, nullptr);
  ASSERT_EQ(DGifSlurp(gif), GIF_OK);
  for (int i = 0; i < 2; ++i) {
    GraphicsControlBlock control{};
    ASSERT_EQ(DGifSavedExtensionToGCB(gif, i, &control), GIF_OK);
    EXPECT_EQ(control.DelayTime, 25) << i;
  }
  DGifCloseFile(gif, &error);
  // Nothing holds work: there is nothing to animate.
  EXPECT_THROW(ExportWork(*ws, {}, ExportFormat::Gif, folder / "none.gif"), Failure);
  EXPECT_FALSE(std::filesystem::exists(folder / "none.gif"));
}

}  // namespace
