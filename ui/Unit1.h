#pragma once
// The main window: the four views, the option controls, the commands and the menu. It
// owns the Workspace and answers the engine's and the file operations' questions.
#include <QMainWindow>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "FilesHost.h"
#include "Workspace.h"

class QCheckBox;
class QFileDialog;
class QFrame;
class QLabel;
class QLineEdit;
class QMessageBox;
class QProgressBar;
class QRadioButton;
class QScrollBar;
class SurfaceImage;
class TForm2;
class UpDown;

extern const char kApplicationTitle[];  // "VORN Image Quantizer"

// The error box's text: the message, with a full stop when its last character sorts after '.'.
QString ErrorBoxText(const std::string& message);
// "desc|pat;pat|desc|pat" to Qt's "desc (pat pat);;desc (pat)".
QString NameFilterOf(const std::string& filter);

// How the window runs its modal boxes. Empty members mean exec(); tests put scripts here.
// The dialog as the command set it up; the answer is the chosen path, or nothing for cancel.
struct FormSeams {
  std::function<std::optional<QString>(QFileDialog&)> runFileDialog;
  std::function<void(QMessageBox&)> runErrorBox;
};

class TForm1 : public QMainWindow, public FilesHost {
  Q_OBJECT
 public:
  explicit TForm1(FormSeams seams = {});
  ~TForm1() override;

  Workspace& Work() { return *ws_; }
  void SetAboutBox(TForm2* about) { about_ = about; }

  // One handler per control event.
  void FormCreate();
  void OpenImage1Click();
  void BitBtn1Click();
  void ScrollBar1Change();
  void ScrollBar2Change();
  void RadioButton1Click();
  void RadioButton2Click();
  void CheckBox1Click();
  void CheckBox2Click();
  void Button1Click();
  void Button2Click();
  void BitBtn5Click();
  void Image3MouseUp(int x, int y);
  void Image3MouseMove(int x, int y);
  void Image5MouseUp(int x, int y);
  void Button3Click();
  void UpDown1Click();
  void Edit2Change();
  void BitBtn2Click();
  void OpenCodebook1Click();
  void BitBtn3Click();
  void Exit1Click();
  void BitBtn4Click();
  void Save1kScreendata1Click();
  void Exit2Click();
  void About1Click();

  // FilesHost: read at the moment an operation asks.
  DitherMode DitherChoice() override;
  bool AdditiveDither() override;
  std::string DiffThresholdText() override;
  int ScreenNumber() override;
  void SetProgress(int position) override;
  std::optional<std::string> ChooseFileToOpen(const OpenRequest& request) override;
  std::optional<std::string> ChooseFileToSave(const std::string& filter) override;
  void SetScrollPositions(int h, int v) override;
  void SetHorizontalMinimum(int minimum) override;
  void SetVerticalMinimum(int minimum) override;
  void SetStatusText(const std::string& text) override;

  // The error box, as every handler's failure reaches it.
  void ShowError(const std::string& message);

 private:
  void CreateControls();
  void CreateMenu();
  void Wire();
  // The one way into a handler: errors end up in the error box, then the views repaint.
  void Run(const std::function<void()>& handler);
  std::optional<QString> RunFileDialog(QFileDialog& dialog);
  void GridRule();
  void RepaintViews();

  FormSeams seams_;
  std::unique_ptr<Workspace> ws_;
  TForm2* about_ = nullptr;

  SurfaceImage* Image2;
  SurfaceImage* Image3;
  SurfaceImage* Image4;
  SurfaceImage* Image5;
  QScrollBar* ScrollBar1;
  QScrollBar* ScrollBar2;
  QLineEdit* Edit1;
  QLineEdit* Edit2;
  UpDown* UpDown1;
  QRadioButton* RadioButton1;
  QRadioButton* RadioButton2;
  QCheckBox* CheckBox1;
  QCheckBox* CheckBox2;
  QProgressBar* ProgressBar1;
  QLabel* StatusPanel;
  QFileDialog* OpenDialog1;
  QFileDialog* SaveDialog1;
  QString lastSaved_;  // the save dialog proposes it next time
};
