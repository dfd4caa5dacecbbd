// The main window's Picture menu and its "Picture" dialog: framing, tone and the dithers,
// each one command of the conversion, shown at once.
#include <QRadioButton>
#include <QSignalBlocker>

#include "PictureDialog.h"
#include "ScreenFit.h"
#include "Unit1.h"

namespace {

// The dithers the strength scales: the plain levels and the 4 x 4 order have none.
bool StrengthApplies(DitherKind kind) { return kind != DitherKind::None && kind != DitherKind::Ordered4; }

}  // namespace

void TForm1::FillPictureMenu(QMenu* menu) {
  PictureMenuCommands commands;
  commands.chooseFrame = [this](FrameMode mode) { Run([=, this] { FrameItemClick(mode); }); };
  commands.openTone = [this] { Run([this] { Tone1Click(); }); };
  commands.chooseDither = [this](DitherKind kind) { Run([=, this] { DitherItemClick(kind); }); };
  pictureMenu_ = AddPictureItems(menu, commands);
  ShowPictureChoice();
}

void TForm1::FrameItemClick(FrameMode mode) {
  // A failed decode leaves the frame as it was, and the menu shows that one again.
  try {
    conversion_.ChooseFrame(mode);
  } catch (...) {
    ShowPictureChoice();
    throw;
  }
  ShowPictureChoice();
}

void TForm1::Tone1Click() {
  if (!PictureDialog1) {
    PictureDialog1 = new PictureDialog(
        this, [this](const ToneSettings& tone) { Run([=, this] { PictureDialogChange(tone); }); },
        [this](int percent) { Run([=, this] { DitherStrengthChange(percent); }); });
    PlaceBesideOwner(*PictureDialog1, *this);  // so the preview it changes stays in sight
  }
  PictureDialog1->ShowValues(conversion_.Tone(), conversion_.DitherStrength());
  PictureDialog1->ShowStrengthApplies(StrengthApplies(conversion_.Kind()));
  PictureDialog1->show();
  PictureDialog1->raise();
  PictureDialog1->activateWindow();
}

void TForm1::DitherItemClick(DitherKind kind) {
  conversion_.ChooseDitherKind(kind);
  ShowPictureChoice();
}

void TForm1::PictureDialogChange(const ToneSettings& tone) { conversion_.SetTone(tone); }

void TForm1::DitherStrengthChange(int percent) { conversion_.SetDitherStrength(percent); }

void TForm1::ShowPictureChoice() {
  const DitherKind kind = conversion_.Kind();
  ShowPictureChoices(pictureMenu_, conversion_.Frame(), kind);
  if (PictureDialog1) {
    PictureDialog1->ShowValues(conversion_.Tone(), conversion_.DitherStrength());
    PictureDialog1->ShowStrengthApplies(StrengthApplies(kind));
  }
  // Shown, not done again; a dither of the menu alone leaves both buttons clear, which
  // an exclusive pair allows only while it is not exclusive.
  const QSignalBlocker quiet1(RadioButton1);
  const QSignalBlocker quiet2(RadioButton2);
  RadioButton1->setAutoExclusive(false);
  RadioButton2->setAutoExclusive(false);
  RadioButton1->setChecked(kind == DitherKind::None);
  RadioButton2->setChecked(kind == DitherKind::Ordered4);
  RadioButton1->setAutoExclusive(true);
  RadioButton2->setAutoExclusive(true);
}
