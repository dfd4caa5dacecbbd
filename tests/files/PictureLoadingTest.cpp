#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "Failure.h"
#include "FileFixtures.h"
#include "PictureLoading.h"
#include "ScriptedHost.h"

namespace {

TEST(Recognition, FirstBytesDecideTheKind) {
  const struct {
    const char* name;
    Bytes head;
    PictureKind kind;
  } cases[] = {
      {"jfif", {0xFF, 0xD8, 0xFF, 0xE0, 0, 16, 'J', 'F', 'I', 'F', 0}, PictureKind::Jpeg},
      {"exif", {0xFF, 0xD8, 0xFF, 0xE1, 0, 16, 'E', 'x', 'i', 'f', 0, 0}, PictureKind::Jpeg},
      {"bmp", {'B', 'M', 0x36, 0, 0, 0, 0, 0}, PictureKind::Bmp},
      {"text starting with B", {'B', 'e', 'e', 's', ' ', 'a', 'r', 'e'}, PictureKind::Bmp},
      {"J at 6 wins over B at 0", {'B', 'M', 0, 0, 0, 0, 'J'}, PictureKind::Jpeg},
      {"png", {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 13}, PictureKind::Png},
      {"png cut short", {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A}, PictureKind::None},
      {"text", {'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd'}, PictureKind::None},
      {"lone FF", {0xFF}, PictureKind::None},
      {"empty", {}, PictureKind::None},
  };
  for (const auto& c : cases) EXPECT_EQ(RecognisePicture(c.head.data(), c.head.size()), c.kind) << c.name;
}

class PictureLoading : public testing::Test {
 protected:
  std::unique_ptr<Workspace> ws = std::make_unique<Workspace>();
  ScriptedHost host;
  ScratchFolder folder;

  // A JPEG of the given size in the folder; returns its path.
  std::string Jpeg(int width, int height, const std::string& name) {
    WriteBytes(folder / name, EncodeJpeg(width, height, 3, Gradient));
    return folder / name;
  }
  std::string FailureOfLoading(const std::string& path) {
    try {
      LoadPicture(*ws, host, path);
    } catch (const Failure& failure) {
      return failure.what();
    }
    return "(loaded)";
  }
};

TEST_F(PictureLoading, LargePictureSetsTheRangesAndThePreview) {
  host.h = -40;
  const std::string path = Jpeg(640, 400, "big.jpg");
  LoadPicture(*ws, host, path);

  EXPECT_EQ(ws->SourcePicture.width, 640);
  EXPECT_EQ(ws->SourcePicture.height, 400);
  EXPECT_EQ(host.h, 0);
  EXPECT_EQ(host.v, 0);
  EXPECT_EQ(host.hMinimum, -320);
  EXPECT_EQ(host.vMinimum, -200);
  EXPECT_TRUE(ws->PictureLoaded);
  EXPECT_EQ(host.status, "Loaded " + path);
  ASSERT_FALSE(host.progress.empty());
  EXPECT_EQ(host.progress.front(), 0);
  EXPECT_EQ(host.progress.back(), 0);
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 320; ++x)
      ASSERT_EQ(ws->SourceView.ReadPixel(x, y), ws->SourcePicture.Row(y)[x] & 0xFFFFFF) << x << ", " << y;
  EXPECT_NE(ws->PreviewView.ReadPixel(0, 0), 0xFFFFFFu);  // quantized
}

TEST_F(PictureLoading, ViewSizedPictureLeavesTheRangesAtZero) {
  LoadPicture(*ws, host, Jpeg(320, 200, "view.jpg"));
  EXPECT_EQ(host.hMinimum, 0);
  EXPECT_EQ(host.vMinimum, 0);
}

TEST_F(PictureLoading, SmallPictureAfterALargeOneKeepsRangesAndSurroundings) {
  LoadPicture(*ws, host, Jpeg(640, 400, "big.jpg"));
  const Picture big = ws->SourcePicture;
  LoadPicture(*ws, host, Jpeg(100, 50, "small.jpg"));

  EXPECT_EQ(host.hMinimum, -320);
  EXPECT_EQ(host.vMinimum, -200);
  const Picture& small = ws->SourcePicture;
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
  LoadPicture(*ws, host, Jpeg(640, 400, "big.jpg"));
  ShowSourceAt(*ws, host, -10, 0);
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 320; ++x)
      ASSERT_EQ(ws->SourceView.ReadPixel(x, y), ws->SourcePicture.Row(y)[x + 10] & 0xFFFFFF) << x << ", " << y;
  ShowSourceAt(*ws, host, -320, -200);
  EXPECT_EQ(ws->SourceView.ReadPixel(319, 199), ws->SourcePicture.Row(399)[639] & 0xFFFFFF);
}

TEST_F(PictureLoading, ExifJpegLoads) {
  WriteBytes(folder / "photo.jpg", EncodeJpeg(17, 9, 3, Gradient, 90, true));
  LoadPicture(*ws, host, folder / "photo.jpg");
  EXPECT_EQ(ws->SourcePicture.width, 17);
}

// Hand-worked: (255, 0, 0) is grey 63, (0, 0, 255) grey 127, white 255.
TEST_F(PictureLoading, BmpLoadsItsExactPixels) {
  WriteBytes(folder / "tiny.bmp", EncodeBmp24(3, 2, {0xFF0000, 0x0000FF, 0xFFFFFF, 0x102030, 0x000000, 0x00FF00}));
  LoadPicture(*ws, host, folder / "tiny.bmp");
  EXPECT_EQ(ws->SourceView.ReadPixel(0, 0), 0xFF0000u);
  EXPECT_EQ(ws->SourceView.ReadPixel(2, 0), 0xFFFFFFu);
  EXPECT_EQ(ws->SourceView.ReadPixel(0, 1), 0x102030u);
  EXPECT_EQ(ws->SourceView.ReadPixel(2, 1), 0x00FF00u);
  EXPECT_EQ(ws->LumaBuffer[0][0], 63);
  EXPECT_EQ(ws->LumaBuffer[0][1], 127);
  EXPECT_EQ(ws->LumaBuffer[0][2], 255);
}

TEST_F(PictureLoading, BadFilesFailAndChangeNothing) {
  WriteBytes(folder / "notes.txt", {'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd', '\n'});
  WriteBytes(folder / "bees.txt",
             {'B', 'e', 'e', 's', ' ', 'b', 'u', 'z', 'z', ' ', 'a', 'l', 'l', ' ', 'd', 'a', 'y'});
  WriteBytes(folder / "empty.jpg", {});
  WriteBytes(folder / "broken.jpg", {0xFF, 0xD8, 0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xDE, 0xF0});
  const struct {
    std::string path, message;
  } cases[] = {
      {folder / "notes.txt", folder / "notes.txt" + " is not a JPEG, BMP or PNG picture"},
      {folder / "empty.jpg", folder / "empty.jpg" + " is not a JPEG, BMP or PNG picture"},
      {folder / "missing.jpg", "Cannot read " + folder / "missing.jpg" + ": No such file or directory"},
      {folder.path().string(), "Cannot read " + folder.path().string() + ": Is a directory"},
      {folder / "broken.jpg", "JPEG error #"},  // the code differs between library versions
      {folder / "bees.txt", "Bitmap image is not valid"},
  };
  LoadPicture(*ws, host, Jpeg(640, 400, "big.jpg"));
  host.h = -7;
  const auto before = std::make_unique<Workspace>(*ws);
  const ScriptedHost hostBefore = host;
  for (const auto& c : cases) {
    const std::string message = FailureOfLoading(c.path);
    EXPECT_EQ(message.substr(0, c.message.size()), c.message);
    EXPECT_EQ(ws->SourcePicture.pixels, before->SourcePicture.pixels) << c.path;
    EXPECT_EQ(std::memcmp(ws->SourceView.Bits(), before->SourceView.Bits(), 320 * 200 * 4), 0) << c.path;
    EXPECT_EQ(std::memcmp(ws->PreviewView.Bits(), before->PreviewView.Bits(), 320 * 200 * 4), 0) << c.path;
    EXPECT_EQ(std::memcmp(ws->LumaBuffer, before->LumaBuffer, sizeof ws->LumaBuffer), 0) << c.path;
    EXPECT_EQ(host.status, hostBefore.status);
    EXPECT_EQ(host.progress, hostBefore.progress);
    EXPECT_EQ(host.h, -7);
  }
}

TEST_F(PictureLoading, FirstFailedLoadLeavesTheFlagClear) {
  EXPECT_NE(FailureOfLoading(folder / "missing.jpg"), "(loaded)");
  EXPECT_FALSE(ws->PictureLoaded);
  EXPECT_EQ(ws->SourcePicture.width, 0);
}

TEST_F(PictureLoading, OpenPictureAsksForBothKindsAndHonoursCancel) {
  EXPECT_FALSE(OpenPicture(*ws, host));
  ASSERT_EQ(host.openRequests.size(), 1u);
  EXPECT_EQ(host.openRequests[0].filter, "Image file (*.jpg *.jpeg *.bmp *.png)|*.jpg;*.jpeg;*.bmp;*.png");
  EXPECT_EQ(host.openRequests[0].initialName, "*.jpg;*.bmp");
  EXPECT_EQ(host.openRequests[0].defaultExtension, "jpg;bmp");
  EXPECT_FALSE(ws->PictureLoaded);

  host.openAnswers.push_back(Jpeg(17, 9, "small.jpg"));
  EXPECT_TRUE(OpenPicture(*ws, host));
  EXPECT_TRUE(ws->PictureLoaded);
}

}  // namespace
