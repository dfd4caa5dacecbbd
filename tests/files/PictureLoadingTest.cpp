/*
 * Checks which picture kind a file's first bytes select, by handing a table of short heads
 * straight to RecognisePicture with no file on disk.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "Failure.h"
#include "FileFixtures.h"
#include "PictureLoading.h"

namespace {

TEST(Recognition, FirstBytesDecideTheKind) {
  // A leading B is enough for a bitmap even where no M follows, while seven of the eight PNG
  // signature bytes are not enough. The empty row passes size 0 with a data pointer that may be
  // null.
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

}  // namespace
