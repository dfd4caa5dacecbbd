// Opening pictures through the conversion: what it draws, what it reports, and that a
// failed open changes nothing.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "Conversion.h"
#include "Failure.h"
#include "FileDialogs.h"
#include "FileFixtures.h"
#include "Recorder.h"

namespace {

// Fixture for opening pictures. front is declared before conversion because conversion takes it on
// construction and reports to it. ws points at conversion's own workspace, so it shows the state
// after the latest command without being fetched again.
class PictureLoading : public testing::Test {
 protected:
  Recorder front;
  Conversion conversion{front, Guards::Refuse};
  const Workspace* ws = &conversion.Work();
  ScratchFolder folder;

  // A JPEG of the given size in the folder; returns its path.
  std::string Jpeg(int width, int height, const std::string& name) {
    // The file is written before its path is handed out, and a second call with the same name
    // replaces it.
    WriteBytes(folder / name, EncodeJpeg(width, height, 3, Gradient));
    return folder / name;
  }
  // Turns a failed open into its message and a successful one into "(loaded)", so both can be
  // compared as text. An exception of another type passes through and fails the test.
  std::string FailureOfLoading(const std::string& path) {
    try {
      conversion.OpenImage(path);
    } catch (const Failure& failure) {
      return failure.what();
    }
    return "(loaded)";
  }
};

TEST_F(PictureLoading, LargePictureSetsTheRangesAndThePreview) {
  const std::string path = Jpeg(640, 400, "big.jpg");
  conversion.OpenImage(path);
  // Moves off the origin first, so that the second open has a scroll position to take back to 0,
  // 0.
  conversion.ScrollTo(-40, -3);
  // Empties the recorder that conversion already refers to. The reports checked below then belong
  // to the second open alone, which is why exactly one scroll report is expected.
  front = Recorder();
  conversion.OpenImage(path);

  EXPECT_EQ(ws->SourcePicture.width, 640);
  EXPECT_EQ(ws->SourcePicture.height, 400);
  ASSERT_EQ(front.scrolls.size(), 1u);
  // The last two numbers are the lowest scroll positions, view size less picture size: 320 - 640 =
  // -320 across and 200 - 400 = -200 down.
  EXPECT_EQ(front.scrolls[0], (ScrollState{0, 0, -320, -200}));
  EXPECT_TRUE(ws->PictureLoaded);
  EXPECT_EQ(front.status, "Loaded " + path);
  ASSERT_FALSE(front.progress.empty());
  EXPECT_EQ(front.progress.front(), 0);
  EXPECT_EQ(front.progress.back(), 0);
  // At scroll 0, 0 the view holds the top left 320 x 200 of the picture. The mask drops the top
  // byte of the stored pixel, which ReadPixel leaves out of its colour.
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 320; ++x)
      ASSERT_EQ(ws->SourceView.ReadPixel(x, y), ws->SourcePicture.Row(y)[x] & 0xFFFFFF) << x << ", " << y;
  EXPECT_NE(ws->PreviewView.ReadPixel(0, 0), 0xFFFFFFu);  // quantized
}

TEST_F(PictureLoading, ViewSizedPictureLeavesTheRangesAtZero) {
  conversion.OpenImage(Jpeg(320, 200, "view.jpg"));
  EXPECT_EQ(front.scrolls.back(), (ScrollState{0, 0, 0, 0}));
}

TEST_F(PictureLoading, SmallPictureAfterALargeOneKeepsRangesAndSurroundings) {
  conversion.OpenImage(Jpeg(640, 400, "big.jpg"));
  // A copy, because the next open replaces SourcePicture. The reference named small, taken after
  // that open, sees the new picture.
  const Picture big = ws->SourcePicture;
  conversion.OpenImage(Jpeg(100, 50, "small.jpg"));

  // The ranges of the 640 x 400 picture remain, although 100 x 50 fits inside the view.
  EXPECT_EQ(front.scrolls.back(), (ScrollState{0, 0, -320, -200}));
  const Picture& small = ws->SourcePicture;
  // The points straddle the small picture's edge: (99, 49) is its last pixel, (100, 0) and (0, 50)
  // are the first ones beyond it. Outside it the large picture must still show, since opening
  // draws over the view without clearing it.
  const struct {
    int x, y;
    bool fromSmall;
  } probes[] = {{0, 0, true}, {99, 49, true}, {100, 0, false}, {0, 50, false}, {319, 199, false}, {150, 20, false}};
  for (const auto& p : probes) {
    const Picture& from = p.fromSmall ? small : big;
    EXPECT_EQ(ws->SourceView.ReadPixel(p.x, p.y), from.Row(p.y)[p.x] & 0xFFFFFF) << p.x << ", " << p.y;
  }
}

TEST_F(PictureLoading, ScrollingShowsTheColumnsAtTheOffset) {
  conversion.OpenImage(Jpeg(640, 400, "big.jpg"));
  // A negative position moves the picture left, so view column 0 shows picture column 10 and
  // column 319 shows 329.
  conversion.ScrollTo(-10, 0);
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 320; ++x)
      ASSERT_EQ(ws->SourceView.ReadPixel(x, y), ws->SourcePicture.Row(y)[x + 10] & 0xFFFFFF) << x << ", " << y;
  // At the end of both ranges the view's last pixel is the picture's last: 319 + 320 = 639 and 199
  // + 200 = 399.
  conversion.ScrollTo(-320, -200);
  EXPECT_EQ(ws->SourceView.ReadPixel(319, 199), ws->SourcePicture.Row(399)[639] & 0xFFFFFF);
}

TEST_F(PictureLoading, ExifJpegLoads) {
  WriteBytes(folder / "photo.jpg", EncodeJpeg(17, 9, 3, Gradient, 90, true));
  conversion.OpenImage(folder / "photo.jpg");
  EXPECT_EQ(ws->SourcePicture.width, 17);
}

// Hand-worked: (255, 0, 0) is grey 63, (0, 0, 255) grey 127, white 255.
TEST_F(PictureLoading, BmpLoadsItsExactPixels) {
  // Colours are listed from the top row down, so the fourth is pixel (0, 1). Three pixels take 9
  // bytes, which the BMP format pads to 12, so wrong padding or row order would show in the second
  // row.
  WriteBytes(folder / "tiny.bmp", EncodeBmp24(3, 2, {0xFF0000, 0x0000FF, 0xFFFFFF, 0x102030, 0x000000, 0x00FF00}));
  conversion.OpenImage(folder / "tiny.bmp");
  EXPECT_EQ(ws->SourceView.ReadPixel(0, 0), 0xFF0000u);
  EXPECT_EQ(ws->SourceView.ReadPixel(2, 0), 0xFFFFFFu);
  EXPECT_EQ(ws->SourceView.ReadPixel(0, 1), 0x102030u);
  EXPECT_EQ(ws->SourceView.ReadPixel(2, 1), 0x00FF00u);
  // LumaBuffer is indexed by row, then column.
  EXPECT_EQ(ws->LumaBuffer[0][0], 63);
  EXPECT_EQ(ws->LumaBuffer[0][1], 127);
  EXPECT_EQ(ws->LumaBuffer[0][2], 255);
}

TEST_F(PictureLoading, BadFilesFailAndChangeNothing) {
  WriteBytes(folder / "notes.txt", {'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd', '\n'});
  // Begins with B as a bitmap does, so it gets as far as the bitmap decoder and fails with that
  // decoder's message, unlike notes.txt.
  WriteBytes(folder / "bees.txt",
             {'B', 'e', 'e', 's', ' ', 'b', 'u', 'z', 'z', ' ', 'a', 'l', 'l', ' ', 'd', 'a', 'y'});
  WriteBytes(folder / "empty.jpg", {});
  // Starts with the JPEG marker FF D8, so it is taken for a JPEG and fails in decoding.
  WriteBytes(folder / "broken.jpg", {0xFF, 0xD8, 0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xDE, 0xF0});
  const struct {
    std::string path, message;
  } cases[] = {
      {folder / "notes.txt", folder / "notes.txt" + " is not a JPEG, BMP, PNG or GIF picture"},
      {folder / "empty.jpg", folder / "empty.jpg" + " is not a JPEG, BMP, PNG or GIF picture"},
      {folder / "missing.jpg", "Cannot read " + folder / "missing.jpg" + ": No such file or directory"},
      {folder.path().string(), "Cannot read " + folder.path().string() + ": Is a directory"},
      {folder / "broken.jpg", folder / "broken.jpg: JPEG error #"},  // the code differs between library versions
      {folder / "bees.txt", folder / "bees.txt: Bitmap image is not valid"},
  };
  conversion.OpenImage(Jpeg(640, 400, "big.jpg"));
  // A position other than 0, so that a failed open that reset the scroll would be noticed.
  conversion.ScrollTo(-7, 0);
  // A full copy to compare with, as ws itself follows any change.
  const auto before = std::make_unique<Workspace>(*ws);
  const Recorder frontBefore = front;
  for (const auto& c : cases) {
    const std::string message = FailureOfLoading(c.path);
    // Compares only as much as the expected text holds, which leaves the JPEG error code open. A
    // file that loaded after all fails here too, with "(loaded)".
    EXPECT_EQ(message.substr(0, c.message.size()), c.message);
    EXPECT_EQ(ws->SourcePicture.pixels, before->SourcePicture.pixels) << c.path;
    EXPECT_EQ(std::memcmp(ws->SourceView.Bits(), before->SourceView.Bits(), 320 * 200 * 4), 0) << c.path;
    EXPECT_EQ(std::memcmp(ws->PreviewView.Bits(), before->PreviewView.Bits(), 320 * 200 * 4), 0) << c.path;
    EXPECT_EQ(std::memcmp(ws->LumaBuffer, before->LumaBuffer, sizeof ws->LumaBuffer), 0) << c.path;
    // The failure travels in the exception alone: status, progress and scroll reports stay as they
    // were.
    EXPECT_EQ(front.status, frontBefore.status);
    EXPECT_EQ(front.progress, frontBefore.progress);
    EXPECT_EQ(front.scrolls.size(), frontBefore.scrolls.size());
    EXPECT_EQ(conversion.Scroll().h, -7);
  }
}

TEST_F(PictureLoading, FirstFailedLoadLeavesTheFlagClear) {
  // No picture has been opened yet, so the failed open must leave the empty state: flag clear and
  // width 0.
  EXPECT_NE(FailureOfLoading(folder / "missing.jpg"), "(loaded)");
  EXPECT_FALSE(ws->PictureLoaded);
  EXPECT_EQ(ws->SourcePicture.width, 0);
}

TEST(FileDialogs, EachCommandAsksForItsKindOfFile) {
  // A filter is a description and its patterns with a bar between them, the patterns parted by
  // semicolons.
  EXPECT_STREQ(kOpenImageRequest.filter, "Image file (*.jpg *.jpeg *.bmp *.png *.gif)|*.jpg;*.jpeg;*.bmp;*.png;*.gif");
  EXPECT_STREQ(kOpenImageRequest.initialName, "*.jpg;*.bmp");
  EXPECT_STREQ(kOpenImageRequest.defaultExtension, "jpg;bmp");
  EXPECT_STREQ(kOpenCodebookRequest.filter, "Raw Data file (*.raw)|*.raw");
  EXPECT_STREQ(kOpenCodebookRequest.initialName, "*.raw");
  EXPECT_STREQ(kOpenCodebookRequest.defaultExtension, "raw");
  EXPECT_STREQ(kRawFilter, "Raw Data file (*.raw)|*.raw");
}

}  // namespace
