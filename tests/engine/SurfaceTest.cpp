/*
 * Checks the pixel surfaces and the state in which a workspace starts. The tests write through
 * single pixels, pictures, boxes, raw words or copies, then read back with ReadPixel, which gives
 * 0xRRGGBB, or Bits, whose words carry 0xFF in the top byte. The state that ties these together is
 * Written: until a write lands, a surface must report false and still read white everywhere.
 * SurfaceOnDirtyMemory and WhiteElsewhere serve to catch a pixel that was never made white.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <new>

#include "Fixtures.h"

namespace {

TEST(Workspace, StartsZeroWithWhiteUnwrittenSurfaces) {
  auto ws = NewWorkspace();
  // ASSERT ends the test at the first wrong byte, where EXPECT would report thousands.
  for (int i = 0; i < kScreenBankBytes; ++i) ASSERT_EQ(ws->ScreenBank[i], 0);
  for (int i = 0; i < kCodebookBytes; ++i) ASSERT_EQ(ws->Codebook[i], 0);
  EXPECT_EQ(ws->CodebookCursor, 0);
  EXPECT_FALSE(ws->PictureLoaded);
  EXPECT_FALSE(ws->Processed);
  for (const Surface* s :
       {&ws->SourceView, &ws->PreviewView, &ws->ResultView, &ws->CodebookView, &ws->ResultSnapshot}) {
    EXPECT_FALSE(s->Written());
    EXPECT_EQ(s->ReadPixel(0, 0), 0xFFFFFFu);
    EXPECT_EQ(s->ReadPixel(s->Width() - 1, s->Height() - 1), 0xFFFFFFu);
  }
  EXPECT_EQ(ws->CodebookView.Width(), 256);
  EXPECT_EQ(ws->CodebookView.Height(), 64);
}

TEST(Workspace, SlotRowOffsets) {
  EXPECT_EQ(SlotRowOffset(0, 0), 0);
  EXPECT_EQ(SlotRowOffset(31, 0), 124);
  EXPECT_EQ(SlotRowOffset(32, 0), 1024);
  // Slots lie 32 to a band of 1024 bytes, 4 bytes each across, with 128 bytes from one pixel row
  // to the next. Slot 33 is second in the second band, so its row 2 is at 1024 + 4 + 2 * 128.
  EXPECT_EQ(SlotRowOffset(33, 2), 1024 + 4 + 256);
  // The last byte of the codebook: 7 * 1024 + 31 * 4 + 7 * 128 + 3 = 8191.
  EXPECT_EQ(SlotRowOffset(255, 7) + 3, 8191);
}

TEST(Surface, ReadsBackExactlyWhatWasWritten) {
  Surface s(320, 200);
  s.WritePixel(5, 7, 0x123456);
  EXPECT_TRUE(s.Written());
  EXPECT_EQ(s.ReadPixel(5, 7), 0x123456u);
  EXPECT_EQ(s.Bits()[7 * 320 + 5], 0xFF123456u);
}

TEST(Surface, WritesOutsideAreIgnored) {
  Surface s(320, 200);
  // One point beyond each edge and one beyond two. Without a check on x, (320, 0) would land on
  // the first pixel of row 1. A write that is dropped must not set Written either.
  for (auto [x, y] : {std::pair{-1, 0}, {320, 0}, {0, -1}, {0, 200}, {-5, 300}}) s.WritePixel(x, y, 0x000000);
  EXPECT_FALSE(s.Written());
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 320; ++x) ASSERT_EQ(s.ReadPixel(x, y), 0xFFFFFFu);
}

TEST(Surface, DrawPictureChangesOnlyTheOverlap) {
  Surface s(320, 200);
  // A blue ground, not the white of a new surface, shows up a draw that clears what lies outside
  // the picture.
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 320; ++x) s.WritePixel(x, y, 0x0000FF);
  s.DrawPicture(FilledPicture(100, 50, 0xFF0000), 0, 0);
  EXPECT_EQ(s.ReadPixel(0, 0), 0xFF0000u);
  EXPECT_EQ(s.ReadPixel(99, 49), 0xFF0000u);
  EXPECT_EQ(s.ReadPixel(100, 0), 0x0000FFu);
  EXPECT_EQ(s.ReadPixel(0, 50), 0x0000FFu);
  EXPECT_EQ(s.ReadPixel(319, 199), 0x0000FFu);
}

TEST(Surface, DrawPictureAtNegativeOffsetShowsTheInnerPart) {
  Picture p = FilledPicture(400, 300, 0);
  // Each pixel tells its own place: y from bit 8 up, the low eight bits of x below.
  for (int y = 0; y < 300; ++y)
    for (int x = 0; x < 400; ++x) p.Row(y)[x] = 0xFF000000u | (y << 8) | (x & 0xFF);
  Surface s(320, 200);
  s.DrawPicture(p, -10, -5);
  // At offset -10, -5 the surface's corner shows picture pixel (10, 5), and its far corner shows
  // (329, 204), where 329 & 0xFF is 73.
  EXPECT_EQ(s.ReadPixel(0, 0), (5u << 8) | 10u);
  EXPECT_EQ(s.ReadPixel(319, 199), (204u << 8) | ((329u) & 0xFF));
  // A picture drawn entirely off the surface changes nothing.
  s.DrawPicture(FilledPicture(10, 10, 0x00FF00), -20, 0);
  EXPECT_EQ(s.ReadPixel(0, 0), (5u << 8) | 10u);
}

TEST(Surface, CopyFromTakesEveryPixel) {
  Surface a(320, 200), b(320, 200);
  a.WritePixel(319, 199, 0x010203);
  b.CopyFrom(a);
  EXPECT_EQ(b.ReadPixel(319, 199), 0x010203u);
  EXPECT_EQ(b.ReadPixel(0, 0), 0xFFFFFFu);
}

// A surface built on memory full of another pattern, so a path that forgets to make it
// white first shows.
class SurfaceOnDirtyMemory {
 public:
  SurfaceOnDirtyMemory(int width, int height) {
    // The fill must come before the constructor runs; a pixel the surface fails to whiten then
    // reads 0x5A5A5A.
    std::memset(memory_, 0x5A, sizeof memory_);
    surface_ = new (memory_) Surface(width, height);
  }
  // Placement new has no matching delete, so the destructor is called by hand; the bytes go with
  // this object.
  ~SurfaceOnDirtyMemory() { surface_->~Surface(); }
  Surface& operator*() { return *surface_; }

 private:
  // A plain byte array need not be aligned for a Surface, hence the alignas.
  alignas(Surface) unsigned char memory_[sizeof(Surface)];
  Surface* surface_;
};

// White words in the surface other than at (x, y).
int WhiteElsewhere(const Surface& s, int x, int y) {
  // At (-1, -1) the index to skip is negative and matches no pixel, so the whole surface is
  // counted.
  int white = 0;
  for (int i = 0; i < s.Width() * s.Height(); ++i) white += i != y * s.Width() + x && s.Bits()[i] == 0xFFFFFFFFu;
  return white;
}

TEST(Surface, IsWhiteEverywhereUntilWrittenAndAroundTheFirstWrite) {
  const Picture dot = FilledPicture(1, 1, 0x102030);
  // Every way of writing has to work as the very first one. painted is how many pixels it colours,
  // (3, 2) among them; the box outlines 8 x 8 pixels, 4 * 8 - 4 = 28.
  const struct {
    const char* how;
    void (*write)(Surface&, const Picture&);
    int painted;
  } firstWrites[] = {
      {"pixel", [](Surface& s, const Picture&) { s.WritePixel(3, 2, 0x102030); }, 1},
      {"picture", [](Surface& s, const Picture& p) { s.DrawPicture(p, 3, 2); }, 1},
      {"bits", [](Surface& s, const Picture&) { s.MutableBits()[2 * s.Width() + 3] = 0xFF102030u; }, 1},
      {"box", [](Surface& s, const Picture&) { s.PaintBox(3, 2, 0x102030); }, 28},
  };
  for (const auto& first : firstWrites) {
    SCOPED_TRACE(first.how);
    // A new surface for each row, since only an unwritten one puts the first write to the test.
    auto heap = std::make_unique<SurfaceOnDirtyMemory>(256, 64);
    Surface& s = **heap;
    EXPECT_EQ(WhiteElsewhere(s, -1, -1), 256 * 64);
    first.write(s, dot);
    EXPECT_TRUE(s.Written());
    EXPECT_EQ(s.ReadPixel(3, 2), 0x102030u);
    EXPECT_EQ(WhiteElsewhere(s, 3, 2), 256 * 64 - first.painted);
  }
}

TEST(Surface, CopiesKeepWhetherItWasWritten) {
  auto blankMemory = std::make_unique<SurfaceOnDirtyMemory>(320, 200);
  auto writtenMemory = std::make_unique<SurfaceOnDirtyMemory>(320, 200);
  Surface& blank = **blankMemory;
  Surface& written = **writtenMemory;
  written.WritePixel(319, 199, 0x010203);

  const auto blankCopy = std::make_unique<Surface>(blank);
  EXPECT_FALSE(blankCopy->Written());
  EXPECT_EQ(WhiteElsewhere(*blankCopy, -1, -1), 320 * 200);
  auto assigned = std::make_unique<Surface>(written);
  EXPECT_EQ(assigned->ReadPixel(319, 199), 0x010203u);
  *assigned = blank;
  // Assigning a blank surface over a written one must bring back the flag and the white: the old
  // pixel at (319, 199) may not show through.
  EXPECT_FALSE(assigned->Written());
  EXPECT_EQ(assigned->ReadPixel(319, 199), 0xFFFFFFu);
  *assigned = written;
  EXPECT_EQ(assigned->ReadPixel(319, 199), 0x010203u);
  EXPECT_EQ(WhiteElsewhere(*assigned, 319, 199), 320 * 200 - 1);

  // Copying a blank surface in is a write of white.
  auto target = std::make_unique<SurfaceOnDirtyMemory>(320, 200);
  (**target).CopyFrom(blank);
  EXPECT_TRUE((**target).Written());
  EXPECT_EQ(WhiteElsewhere(**target, -1, -1), 320 * 200);
}

TEST(Surface, PaintBoxOutlinesTheBlock) {
  Surface s(256, 64);
  s.PaintBox(8, 8, 0x000000);
  int painted = 0;
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 256; ++x) painted += s.ReadPixel(x, y) == 0;
  // The block spans 8..15 both ways. Its four sides of 8 share their corners, which leaves 28, and
  // (9, 9) is the first pixel inside.
  EXPECT_EQ(painted, 28);
  EXPECT_EQ(s.ReadPixel(8, 8), 0u);
  EXPECT_EQ(s.ReadPixel(15, 15), 0u);
  EXPECT_EQ(s.ReadPixel(8, 14), 0u);
  EXPECT_EQ(s.ReadPixel(9, 9), 0xFFFFFFu);
}

}  // namespace
