// Artwork drawn at build time: "PATH SIZE" writes the desktop icon (the About logo on a
// square) as PNG; "--banner-source PATH" writes the main window's banner as a PNG held in
// a C++ source, so the program shows it without drawing text at start-up.
#include <QBuffer>
#include <QFile>
#include <QGuiApplication>

#include "Artwork.h"

namespace {

bool WriteBannerSource(const QString& path) {
  QByteArray png;
  QBuffer buffer(&png);
  if (!buffer.open(QIODevice::WriteOnly) || !DrawBanner().save(&buffer, "PNG")) return false;
  QByteArray source =
      "// Made by vorn-quantizer-icon --banner-source; do not edit.\n#include \"Artwork.h\"\n\n"
      "const unsigned char kBuiltBannerPng[] = {";
  for (qsizetype i = 0; i < png.size(); ++i)
    source += (i % 16 ? " " : "\n    ") + QByteArray::number(static_cast<unsigned char>(png[i])) + ",";
  source += "\n};\nconst int kBuiltBannerPngSize = " + QByteArray::number(png.size()) + ";\n";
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
