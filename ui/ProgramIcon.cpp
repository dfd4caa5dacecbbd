/*
 * Makes one icon holding a pixmap for each window size, straight from the pixel array compiled
 * into the program.
 */
#include "ProgramIcon.h"

#include <QPixmap>

#include "Artwork.h"

QIcon ProgramIcon() {
  QIcon icon;
  const unsigned int* pixels = kBuiltIconPixels;
  for (int size : kWindowIconSizes) {
    icon.addPixmap(QPixmap::fromImage(QImage(reinterpret_cast<const uchar*>(pixels), size, size,
                                             size * int(sizeof(unsigned int)), QImage::Format_ARGB32)));
    // The images lie end to end in the order of kWindowIconSizes, as WriteIconSource wrote them; a
    // size of 16 would take 256 elements.
    pixels += size * size;
  }
  return icon;
}
