#include "Artwork.h"

QImage BuiltBanner() {
  // Drawing it here would load two more faces of the font and lay out text before the
  // window's first paint, and decoding a PNG loads Qt's image plugins; the pixels drawn
  // at build time are shown as they are, without a copy.
  return QImage(reinterpret_cast<const uchar*>(kBuiltBannerPixels), kBannerWidth, kBannerHeight,
                kBannerWidth * int(sizeof(unsigned int)), QImage::Format_RGB32);
}
