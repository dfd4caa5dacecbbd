#include "PictureLoading.h"

#include <vector>

#include "Decoders.h"
#include "Failure.h"
#include "FileAccess.h"

Picture ReadPictureFile(const std::string& path) {
  // The first bytes decide, so a file that is no picture is never read whole.
  constexpr std::size_t kHead = 16;
  const std::vector<std::uint8_t> head = ReadFileStart(path, kHead);
  const PictureKind kind = RecognisePicture(head.data(), head.size());
  if (kind == PictureKind::None) throw Failure(path + " is not a JPEG, BMP or PNG picture");

  const std::vector<std::uint8_t> bytes = ReadWholeFile(path);
  switch (kind) {
    case PictureKind::Jpeg: return DecodeJpeg(bytes.data(), bytes.size());
    case PictureKind::Bmp: return ReadBmp(bytes.data(), bytes.size());
    case PictureKind::Png: return ReadPng(bytes.data(), bytes.size());
    case PictureKind::None: break;
  }
  throw Failure(path + " is not a JPEG, BMP or PNG picture");
}
