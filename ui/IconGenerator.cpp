// Artwork drawn at build time: "PATH SIZE" writes the desktop icon (the About logo on a
// square) as PNG; "--banner-source PATH" and "--icon-source PATH" write the main window's
// banner and the windows' icon as raw pixels held in a C++ source, so the program shows them
// without drawing text or decoding at start-up.
#include <QFile>
#include <QGuiApplication>
#include <QList>

#include "Artwork.h"

namespace {

// The pixels of each image in turn as the elements of one array, eight a line.
bool WritePixelSource(const QString& path, const char* option, const char* array, const QList<QImage>& images) {
  QByteArray source = QByteArray("// Made by vorn-quantizer-icon ") + option +
                      "; do not edit.\n#include \"Artwork.h\"\n\nconst unsigned int " + array + "[] = {";
  int written = 0;
  for (const QImage& image : images)
    for (int y = 0; y < image.height(); ++y) {
      const QRgb* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
      for (int x = 0; x < image.width(); ++x, ++written)
        source += (written % 8 ? " 0x" : "\n    0x") + QByteArray::number(line[x], 16) + ",";
    }
  source += "\n};\n";
  QFile file(path);
  return file.open(QIODevice::WriteOnly) && file.write(source) == source.size();
}

bool WriteBannerSource(const QString& path) {
  const QImage banner = DrawBanner().convertToFormat(QImage::Format_RGB32);
  if (banner.width() != kBannerWidth || banner.height() != kBannerHeight) return false;
  return WritePixelSource(path, "--banner-source", "kBuiltBannerPixels", {banner});
}

bool WriteIconSource(const QString& path) {
  QList<QImage> icons;
  for (int size : kWindowIconSizes) icons.append(DrawIcon(size).convertToFormat(QImage::Format_ARGB32));
  return WritePixelSource(path, "--icon-source", "kBuiltIconPixels", icons);
}

}  // namespace

int main(int argc, char* argv[]) {
  if (argc != 3) return 2;
  QGuiApplication application(argc, argv);
  if (QByteArray(argv[1]) == "--banner-source") return WriteBannerSource(QString::fromLocal8Bit(argv[2])) ? 0 : 1;
  if (QByteArray(argv[1]) == "--icon-source") return WriteIconSource(QString::fromLocal8Bit(argv[2])) ? 0 : 1;
  return DrawIcon(QByteArray(argv[2]).toInt()).save(QString::fromLocal8Bit(argv[1]), "PNG") ? 0 : 1;
}
