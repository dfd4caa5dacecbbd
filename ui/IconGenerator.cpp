// Writes the desktop icon (the About logo on a square) to the PNG path given.
#include <QGuiApplication>

#include "Artwork.h"

int main(int argc, char* argv[]) {
  if (argc != 3) return 2;
  QGuiApplication application(argc, argv);
  return DrawIcon(QByteArray(argv[2]).toInt()).save(QString::fromLocal8Bit(argv[1]), "PNG") ? 0 : 1;
}
