/*
 * Builds a grid of four sliders and a check box that report each change at once through two
 * callbacks, one for the whole tone and one for the dither strength. Every change first redraws
 * the numbers beside the sliders, then calls back unless the dialog itself is moving the controls.
 * The sliders hold integers, so gamma passes through an exponential scale on its way out and a
 * logarithm on its way in.
 */
#include "PictureDialog.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <cmath>

#include "Dither.h"

// Both callbacks must hold a function, since they are called without a check.
PictureDialog::PictureDialog(QWidget* parent, std::function<void(const ToneSettings&)> onTone,
                             std::function<void(int)> onStrength)
    : QDialog(parent), onTone_(std::move(onTone)), onStrength_(std::move(onStrength)) {
  setObjectName(QStringLiteral("PictureDialog"));
  setWindowTitle(QStringLiteral("Picture"));
  // Becomes the dialog's layout, which AddSlider fetches through layout(), so it has to exist
  // before the first slider is added.
  auto* grid = new QGridLayout(this);
  brightness_ = AddSlider("Brightness", QStringLiteral("&Brightness"), -kToneLimit, kToneLimit, 0,
                          "Lighter or darker, -100 to 100; 0 leaves the picture as it is");
  contrast_ = AddSlider("Contrast", QStringLiteral("&Contrast"), -kToneLimit, kToneLimit, 1,
                        "More or less difference between light and dark, -100 to 100; 0 leaves it");
  gamma_ = AddSlider("Gamma", QStringLiteral("&Gamma"), -100, 100, 2,
                     "0.2 to 5; above 1 lightens the middle greys, 1 leaves them");
  autoLevels_ = new QCheckBox(QStringLiteral("Auto &levels"), this);
  autoLevels_->setToolTip(QStringLiteral("Stretch the grey between its 0.5 % and 99.5 % points"));
  autoLevels_->setAccessibleDescription(autoLevels_->toolTip());
  autoLevels_->setObjectName(QStringLiteral("AutoLevels"));
  grid->addWidget(autoLevels_, 3, 1);
  strength_ = AddSlider("DitherStrength", QStringLiteral("&Dither strength"), 0, kFullStrength, 4,
                        "How much of the error-diffusion or 8 x 8 dither is applied, 0 to 100 %");
  // Set before the signals are connected, so this starting value is not reported.
  strength_->setValue(kFullStrength);
  // Back to the picture as it is, in one step rather than one per control.
  auto* reset = new QPushButton(QStringLiteral("&Reset tone"), this);
  reset->setObjectName(QStringLiteral("ResetTone"));
  grid->addWidget(reset, 5, 0);
  connect(reset, &QPushButton::clicked, this, [this] {
    // ShowValues keeps the handlers quiet, so the single call below reports the reset. The
    // strength is passed back unchanged.
    ShowValues(ToneSettings{}, strength_->value());
    onTone_(Tone());
  });
  auto* close = new QPushButton(QStringLiteral("Cl&ose"), this);
  close->setObjectName(QStringLiteral("Close"));
  grid->addWidget(close, 5, 2);
  connect(close, &QPushButton::clicked, this, &QDialog::close);

  auto toneMoved = [this] {
    // The numbers follow even while ShowValues moves the controls; only the report is held back.
    ShowNumbers();
    if (!showing_) onTone_(Tone());
  };
  for (QSlider* slider : {brightness_, contrast_, gamma_}) connect(slider, &QSlider::valueChanged, this, toneMoved);
  connect(autoLevels_, &QCheckBox::toggled, this, toneMoved);
  connect(strength_, &QSlider::valueChanged, this, [this](int value) {
    ShowNumbers();
    if (!showing_) onStrength_(value);
  });
  ShowNumbers();
}

// The row also indexes captions_ and numbers_, so it must lie in 0 to 4 and be used once.
QSlider* PictureDialog::AddSlider(const char* name, const QString& caption, int minimum, int maximum, int row,
                                  const char* tip) {
  auto* grid = static_cast<QGridLayout*>(layout());
  auto* label = new QLabel(caption, this);
  grid->addWidget(label, row, 0);
  captions_[row] = label;
  auto* slider = new QSlider(Qt::Horizontal, this);
  slider->setObjectName(QLatin1String(name));
  // The label names the slider for a screen reader and gives it its mnemonic.
  label->setBuddy(slider);
  slider->setAccessibleName(QString(caption).remove(QLatin1Char('&')));
  slider->setToolTip(QString::fromUtf8(tip));
  slider->setAccessibleDescription(slider->toolTip());
  slider->setRange(minimum, maximum);
  slider->setMinimumWidth(200);
  grid->addWidget(slider, row, 1);
  numbers_[row] = new QLabel(this);
  numbers_[row]->setMinimumWidth(36);
  grid->addWidget(numbers_[row], row, 2);
  return slider;
}

// Row 3 holds the check box and has no number label, so index 3 stays null and is skipped.
void PictureDialog::ShowNumbers() {
  numbers_[0]->setText(QString::number(brightness_->value()));
  numbers_[1]->setText(QString::number(contrast_->value()));
  numbers_[2]->setText(QString::number(GammaAt(gamma_->value()), 'f', 2));
  numbers_[4]->setText(QStringLiteral("%1 %").arg(strength_->value()));
}

void PictureDialog::ShowValues(const ToneSettings& tone, int strength) {
  // setValue and setChecked emit their signals before they return, so the flag covers exactly
  // these calls.
  showing_ = true;
  brightness_->setValue(tone.brightness);
  contrast_->setValue(tone.contrast);
  // Rounded to a whole position: gamma 2 gives 43, which Tone() then reads back as about 1.998.
  gamma_->setValue(GammaPosition(tone.gamma));
  autoLevels_->setChecked(tone.autoLevels);
  strength_->setValue(strength);
  showing_ = false;
}

void PictureDialog::ShowStrengthApplies(bool applies) {
  for (QWidget* control : {static_cast<QWidget*>(strength_), static_cast<QWidget*>(captions_[4]),
                           static_cast<QWidget*>(numbers_[4])})
    control->setEnabled(applies);
}

ToneSettings PictureDialog::Tone() const {
  return {brightness_->value(), contrast_->value(), GammaAt(gamma_->value()), autoLevels_->isChecked()};
}

double PictureDialog::GammaAt(int position) { return position == 0 ? 1.0 : std::pow(5.0, position / 100.0); }

// The inverse of GammaAt, for gamma above 0: 5 gives 100, 1 gives 0 and 0.2 gives -100.
int PictureDialog::GammaPosition(double gamma) {
  return static_cast<int>(std::lround(100 * std::log(gamma) / std::log(5.0)));
}
