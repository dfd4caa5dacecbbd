// Drives the real window for scripts/screenshot.sh: draws a picture of its own into
// <folder>/mountains.bmp, opens it through the window's file-dialog seam, presses "New
// codebook" and "Process", points at a cell, prints "ready" and waits to be ended.
#include <QApplication>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QStyleFactory>
#include <QTimer>
#include <cstdio>

#include "Controls.h"
#include "Unit1.h"

namespace {

// A landscape bigger than the view, so the scroll bars have somewhere to go.
QImage DrawScene() {
  QImage scene(480, 300, QImage::Format_RGB32);
  QPainter painter(&scene);
  painter.setRenderHint(QPainter::Antialiasing);
  QLinearGradient sky(0, 0, 0, 200);
  sky.setColorAt(0, QColor(40, 60, 120));
  sky.setColorAt(1, QColor(250, 220, 170));
  painter.fillRect(scene.rect(), sky);
  painter.setBrush(QColor(255, 250, 230));
  painter.setPen(Qt::NoPen);
  painter.drawEllipse(QPoint(230, 70), 34, 34);
  painter.setBrush(QColor(60, 70, 60));
  painter.drawPolygon(QPolygon({QPoint(0, 170), QPoint(90, 95), QPoint(160, 150), QPoint(260, 80), QPoint(400, 175),
                                QPoint(480, 130), QPoint(480, 300), QPoint(0, 300)}));
  painter.setBrush(QColor(25, 30, 25));
  painter.drawRect(0, 190, 480, 110);
  painter.setBrush(QColor(200, 200, 190));
  for (int i = 0; i < 6; ++i) painter.drawRect(20 + 50 * i, 160 + 4 * i, 30, 30 - 4 * i);
  return scene;
}

}  // namespace

int main(int argc, char* argv[]) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: vorn-quantizer-demo <folder>\n");
    return 2;
  }
  int qtArgc = 1;
  QApplication application(qtArgc, argv);
  QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
  const QString picture = QString::fromLocal8Bit(argv[1]) + QStringLiteral("/mountains.bmp");
  if (!DrawScene().save(picture, "BMP")) return 1;

  FormSeams seams;
  seams.runFileDialog = [picture](QFileDialog&) -> std::optional<QString> { return picture; };
  TForm1 form(seams);
  form.adjustSize();
  if (const QScreen* screen = form.screen()) form.move(screen->availableGeometry().center() - form.rect().center());
  form.show();

  QTimer::singleShot(300, &form, [&form] {
    for (const char* name : {"BitBtn1", "Button1", "Button3"})
      form.findChild<QPushButton*>(QLatin1String(name))->click();
    auto* preview = form.findChild<SurfaceImage*>(QStringLiteral("Image3"));
    const QPointF at(132, 92);
    QMouseEvent move(QEvent::MouseMove, at, preview->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(preview, &move);
    std::printf("ready\n");
    std::fflush(stdout);
  });
  QTimer::singleShot(60000, &application, &QApplication::quit);  // never outlive a stuck script
  return application.exec();
}
