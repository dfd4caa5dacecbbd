#include "Artwork.h"

#include <QFont>
#include <QPainter>

#include "Quantizer.h"

namespace {

QColor PaletteColour(int level) { return QColor::fromRgb(kLevelPalette[level]); }

// Level of a grey 0..255 at fat pixel (j, y), additive ordered dither as previews have it.
int DitheredLevel(int grey, int j, int y) {
  const int d = std::min(255, grey + 4 * kOrderedDitherMatrix[j % 4][y % 4]);
  return d / 64;
}

// Fills `area` with fat pixels of `pixel` x `pixel` / 2 screen pixels, grey from `ramp`.
template <typename Ramp>
void FillFatPixels(QPainter& painter, const QRect& area, int pixel, Ramp ramp) {
  const int w = pixel, h = pixel / 2;
  for (int y = 0; y * h < area.height(); ++y)
    for (int j = 0; j * w < area.width(); ++j)
      painter.fillRect(area.left() + j * w, area.top() + y * h, w, h, PaletteColour(DitheredLevel(ramp(j, y), j, y)));
}

}  // namespace

QImage DrawBanner() {
  QImage banner(kBannerWidth, kBannerHeight, QImage::Format_RGB32);
  QPainter painter(&banner);
  // Left to right: black into the lightest grey, so the title sits on the dark end.
  const int across = 713 / 6 + 1;
  FillFatPixels(painter, banner.rect(), 6, [&](int j, int) { return std::max(0, 255 * (j - 72) / (across - 72)); });
  // The four palette greys as swatches at the right end.
  for (int level = 0; level < 4; ++level) {
    const QRect swatch(713 - 4 * 30 - 8 + level * 30, 40, 24, 14);
    painter.fillRect(swatch.adjusted(-1, -1, 1, 1), Qt::white);
    painter.fillRect(swatch, PaletteColour(level));
  }
  QFont title("DejaVu Sans");
  title.setStyleHint(QFont::SansSerif);
  title.setPixelSize(30);
  title.setBold(true);
  painter.setFont(title);
  painter.setPen(PaletteColour(1));
  painter.drawText(QPoint(16, 39), "VORN Image Quantizer");
  painter.setPen(Qt::white);
  painter.drawText(QPoint(14, 37), "VORN Image Quantizer");
  QFont line = title;
  line.setPixelSize(11);
  line.setBold(false);
  painter.setFont(line);
  painter.setPen(QColor::fromRgb(0xC8C8C8));
  painter.drawText(QPoint(16, 55), QString::fromUtf8("pictures to 40 \u00d7 25 character screens in four greys"));
  return banner;
}

QImage DrawLogo() {
  QImage logo(92, 105, QImage::Format_RGB32);
  QPainter painter(&logo);
  // Black at the top, dithered up towards the middle grey at the bottom.
  FillFatPixels(painter, logo.rect(), 4, [](int, int y) { return 3 * y; });
  // The "V": two strokes three fat pixels wide that meet at the bottom, lit from the left.
  constexpr int kRows = 16, kStroke = 18, kTop = 10, kStep = 4;
  for (int row = 0; row < kRows; ++row) {
    const int left = 4 + 2 * ((row * (46 - kStroke / 2 - 4)) / (2 * (kRows - 1)));
    const int right = 92 - left - kStroke;
    const int y = kTop + row * kStep;
    for (int k = 0; k < 3; ++k) {
      painter.fillRect(right + 6 * k, y, 6, kStep, k == 2 ? PaletteColour(1) : PaletteColour(3));
      painter.fillRect(left + 6 * k, y, 6, kStep, k == 0 ? QColor(Qt::white) : PaletteColour(3));
    }
  }
  // The four greys as the base.
  painter.fillRect(13, 87, 66, 10, Qt::white);
  for (int level = 0; level < 4; ++level) painter.fillRect(14 + level * 16, 88, 16, 8, PaletteColour(level));
  return logo;
}

QImage DrawIcon(int size) {
  QImage icon(size, size, QImage::Format_ARGB32);
  icon.fill(Qt::transparent);
  const QImage logo = DrawLogo();
  QPainter painter(&icon);
  const double scale = std::min(size / 92.0, size / 105.0);
  const QRectF target((size - 92 * scale) / 2, (size - 105 * scale) / 2, 92 * scale, 105 * scale);
  painter.drawImage(target, logo);
  return icon;
}
