#include "PictureLoading.h"

// A GIF signature ("GIF87a", "GIF89a") first: byte 6 of a GIF is its width's low byte and
// may be a "J". Then byte 6 ("J" of a JFIF tag), then byte 0 ("B" of "BM"), in that order
// as older files rely on; then the JPEG start-of-image marker, which Exif files begin with
// too, and the 8-byte PNG signature.
PictureKind RecognisePicture(const std::uint8_t* head, std::size_t length) {
  if (length >= 6 && head[0] == 'G' && head[1] == 'I' && head[2] == 'F' && head[3] == '8' &&
      (head[4] == '7' || head[4] == '9') && head[5] == 'a')
    return PictureKind::Gif;
  if (length > 6 && head[6] == 0x4A) return PictureKind::Jpeg;
  if (length > 0 && head[0] == 0x42) return PictureKind::Bmp;
  if (length >= 2 && head[0] == 0xFF && head[1] == 0xD8) return PictureKind::Jpeg;
  static const std::uint8_t kPng[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  if (length >= 8) {
    bool png = true;
    for (int i = 0; i < 8; ++i) png = png && head[i] == kPng[i];
    if (png) return PictureKind::Png;
  }
  return PictureKind::None;
}
