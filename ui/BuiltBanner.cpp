#include "Artwork.h"

QImage BuiltBanner() {
  // Drawing it here would load two more faces of the font and lay out text before the
  // window's first paint; the picture drawn at build time costs a small PNG decode.
  const QImage banner = QImage::fromData(kBuiltBannerPng, kBuiltBannerPngSize, "PNG");
  return banner.isNull() ? DrawBanner() : banner.convertToFormat(QImage::Format_RGB32);
}
