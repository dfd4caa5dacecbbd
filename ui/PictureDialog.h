#pragma once
// The "Picture" dialog: sliders for brightness, contrast, gamma and the dither strength,
// the "Auto levels" box and "Reset tone". It stays open beside the window; every move is
// reported at once, so the preview follows the slider.
#include <QDialog>
#include <functional>

#include "Tone.h"

class QCheckBox;
class QLabel;
class QSlider;

class PictureDialog : public QDialog {
  Q_OBJECT
 public:
  // onTone gets the whole tone after any of its controls moved; onStrength 0..100 (%).
  PictureDialog(QWidget* parent, std::function<void(const ToneSettings&)> onTone, std::function<void(int)> onStrength);
  // Puts the controls at these values without reporting them.
  void ShowValues(const ToneSettings& tone, int strength);
  // The strength slider can be moved only while the dither chosen is one it scales.
  void ShowStrengthApplies(bool applies);
  ToneSettings Tone() const;

  // The gamma slider's position -100..100 stands for 5^(position / 100), 0.2..5.
  static double GammaAt(int position);
  static int GammaPosition(double gamma);

 private:
  // The label is the slider's buddy; tip its tooltip and description.
  QSlider* AddSlider(const char* name, const QString& caption, int minimum, int maximum, int row, const char* tip);
  void ShowNumbers();

  std::function<void(const ToneSettings&)> onTone_;
  std::function<void(int)> onStrength_;
  QSlider* brightness_;
  QSlider* contrast_;
  QSlider* gamma_;
  QSlider* strength_;
  QCheckBox* autoLevels_;
  QLabel* captions_[5] = {};  // by row; the auto-levels row has none
  QLabel* numbers_[5] = {};   // the same
  bool showing_ = false;     // true while ShowValues moves the controls
};
