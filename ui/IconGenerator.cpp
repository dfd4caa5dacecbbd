// Artwork drawn at build time: "PATH SIZE" writes the desktop icon (the About logo on a
// square) as PNG; "--banner-source PATH" writes the main window's banner as raw pixels held
// in a C++ source, so the program shows it without drawing text or decoding at start-up.
#include <QFile>
#include <QGuiApplication>

#include "Artwork.h"

namespace {

bool WriteBannerSource(const QString& path) {
  const QImage banner = DrawBanner().convertToFormat(QImage::Format_RGB32);
  if (banner.width() != kBannerWidth || banner.height() != kBannerHeight) return false;
  QByteArray source =
      "// Made by vorn-quantizer-icon --banner-source; do not edit.\n#include \"Artwork.h\"\n\n"
      "const unsigned int kBuiltBannerPixels[] = {";
  int written = 0;
  for (int y = 0; y < banner.height(); ++y) {
    const QRgb* line = reinterpret_cast<const QRgb*>(banner.constScanLine(y));
    for (int x = 0; x < banner.width(); ++x, ++written)
      source += (written % 8 ? " 0x" : "\n    0x") + QByteArray::number(line[x], 16) + ",";
  }
  source += "\n};\n";
  QFile file(path);
  return file.open(QIODevice::WriteOnly) && file.write(source) == source.size();
}

}  // namespace

int main(int argc, char* argv[]) {
  if (argc != 3) return 2;
  QGuiApplication application(argc, argv);
  if (QByteArray(argv[1]) == "--banner-source") return WriteBannerSource(QString::fromLocal8Bit(argv[2])) ? 0 : 1;
  return DrawIcon(QByteArray(argv[2]).toInt()).save(QString::fromLocal8Bit(argv[1]), "PNG") ? 0 : 1;
}
