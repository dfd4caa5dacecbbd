// What the main window keeps between runs, in the program's QSettings: its place on the
// screen, the Picture menu's options (frame, tone, dither and its strength) and the zoom
// window's factor. Nothing kept (a first run): everything starts as it always did. A value
// that does not read as one of its kind, or lies out of range, is passed over.
#include <QSettings>

#include "Unit1.h"
#include "ZoomWindow.h"

namespace {

const QString kPlace = QStringLiteral("window/position");
const QString kFrame = QStringLiteral("picture/frame");
const QString kBrightness = QStringLiteral("picture/brightness");
const QString kContrast = QStringLiteral("picture/contrast");
const QString kGamma = QStringLiteral("picture/gamma");
const QString kAutoLevels = QStringLiteral("picture/auto-levels");
const QString kDither = QStringLiteral("picture/dither");
const QString kStrength = QStringLiteral("picture/dither-strength");
const QString kZoom = QStringLiteral("zoom/factor");

// The whole number kept under key, if there is one within low..high.
std::optional<int> Number(const QSettings& kept, const QString& key, int low, int high) {
  bool ok = false;
  const int value = kept.value(key).toInt(&ok);
  if (!ok || value < low || value > high) return std::nullopt;
  return value;
}

}  // namespace

void TForm1::RestoreSettings() {
  const QSettings kept;
  ToneSettings tone = conversion_.Tone();
  tone.brightness = Number(kept, kBrightness, -kToneLimit, kToneLimit).value_or(tone.brightness);
  tone.contrast = Number(kept, kContrast, -kToneLimit, kToneLimit).value_or(tone.contrast);
  bool ok = false;
  const double gamma = kept.value(kGamma).toDouble(&ok);
  if (ok && gamma >= kMinGamma && gamma <= kMaxGamma) tone.gamma = gamma;
  tone.autoLevels = Number(kept, kAutoLevels, 0, 1).value_or(tone.autoLevels) != 0;
  const auto frame = Number(kept, kFrame, static_cast<int>(FrameMode::Actual), static_cast<int>(FrameMode::Fill));
  const auto kind = Number(kept, kDither, static_cast<int>(DitherKind::None), static_cast<int>(DitherKind::Atkinson));
  conversion_.StartWith(frame ? static_cast<FrameMode>(*frame) : conversion_.Frame(), tone,
                        kind ? static_cast<DitherKind>(*kind) : conversion_.Kind(),
                        Number(kept, kStrength, 0, kFullStrength).value_or(conversion_.DitherStrength()));
  ShowPictureChoice();
  zoomFactor_ = Number(kept, kZoom, 2, 4).value_or(zoomFactor_);
  const QVariant place = kept.value(kPlace);
  if (place.typeId() == QMetaType::QPoint) keptPlace_ = place.toPoint();
}

void TForm1::KeepSettings() {
  QSettings kept;
  // The content's place, not the frame's: the next run places the window before a window
  // manager has framed it, when a frame's place kept would set the window higher by its
  // title bar at every start (see PlaceOnScreen).
  kept.setValue(kPlace, geometry().topLeft());
  kept.setValue(kFrame, static_cast<int>(conversion_.Frame()));
  const ToneSettings& tone = conversion_.Tone();
  kept.setValue(kBrightness, tone.brightness);
  kept.setValue(kContrast, tone.contrast);
  kept.setValue(kGamma, tone.gamma);
  kept.setValue(kAutoLevels, tone.autoLevels ? 1 : 0);
  kept.setValue(kDither, static_cast<int>(conversion_.Kind()));
  kept.setValue(kStrength, conversion_.DitherStrength());
  kept.setValue(kZoom, zoom_ ? zoom_->Factor() : zoomFactor_);
}
