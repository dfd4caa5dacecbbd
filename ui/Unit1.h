#pragma once
// The main window: the four views, the option controls, the commands and the menu. Each
// control's event is one command of the conversion it owns, which reports back what to show.
#include <QKeySequence>
#include <QList>
#include <QMainWindow>
#include <QMessageBox>
#include <QRect>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "Conversion.h"
#include "FileDialogs.h"
#include "PacedProgress.h"
#include "PictureMenu.h"
#include "RecentFiles.h"

class QCheckBox;
class QDragEnterEvent;
class QDropEvent;
class QFileDialog;
class QFrame;
class QInputDialog;
class QLabel;
class QLineEdit;
class QMenu;
class QProgressBar;
class QRadioButton;
class QScrollBar;
class CharacterEditor;
class QTimer;
class PictureDialog;
class QualityWindow;
class ScreensWindow;
class SurfaceImage;
class TForm2;
class UpDown;
class ZoomWindow;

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
  // Optimise: the answer to its slot count (nothing for cancel), and whether to go on.
  // Also the slot number Swap, Move and Merge ask for.
  std::function<std::optional<int>(QInputDialog&)> runSlotsDialog;
  // A context menu: the item chosen, or nothing.
  std::function<QAction*(QMenu&)> runContextMenu;
  std::function<bool()> keepOptimising;
  // The Save / Discard / Cancel question before work not yet saved would be dropped.
  std::function<QMessageBox::StandardButton(QMessageBox&)> runQuestionBox;
};

class TForm1 : public QMainWindow, public FrontEnd {
  Q_OBJECT
 public:
  explicit TForm1(FormSeams seams = {});
  ~TForm1() override;

  const Workspace& Work() const { return conversion_.Work(); }
  const Conversion& Commands() const { return conversion_; }
  // The program's window has an About box (F1), made when first asked for.
  void OfferAboutBox() { aboutOffered_ = true; }
  // Before the first show: centred on its screen, or inside it with the content scrolling
  // when the window does not fit.
  void PlaceOnScreen();
  // What the program kept from its last run (Unit1Settings.cpp): the picture options and
  // the zoom factor now, the window's place when placed on screen. Kept again on closing.
  void RestoreSettings();
  void KeepSettings();
  // The file named on the command line, opened as "Open Image" would open it (a ".vorn" file as
  // "Open Project" would).
  void OpenAtStart(const QString& path);

  // One handler per control event.
  void OpenImage1Click();
  void BitBtn1Click();
  void ScrollBar1Change();
  void ScrollBar2Change();
  void RadioButton1Click();
  void RadioButton2Click();
  void CheckBox1Click();
  void CheckBox2Click();
  void Edit1Change();
  void Button1Click();
  void Button2Click();
  void BitBtn5Click();
  void Image3MouseUp(int x, int y);
  void Image3MouseMove(int x, int y);
  void Image4MouseUp(int x, int y);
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
  // The Picture menu and its dialog (Unit1Picture.cpp).
  void FrameItemClick(FrameMode mode);
  void Tone1Click();
  void DitherItemClick(DitherKind kind);
  void PictureDialogChange(const ToneSettings& tone);
  void DitherStrengthChange(int percent);
  // Projects, screen files and exports (Unit1Project.cpp).
  void SaveProject1Click();
  void OpenProject1Click();
  void OpenScreenData1Click();
  void Export1Click();
  // Asks Save / Discard / Cancel when work not yet saved would be dropped; true when it
  // may go (nothing unsaved, saved now, or discarded).
  bool MayDropWork();

  // The Codebook menu and the quality report window (Unit1Codebook.cpp).
  void Optimise1Click();
  void BestPicture1Click();
  // Runs a fit with the progress dialog and its Cancel, then says what it did.
  void RunOptimising(const std::function<OptimiseSummary(const std::function<bool()>&)>& fit);
  void QualityReport1Click();
  void SaveReport1Click();
  void SaveErrorView1Click(View view);
  // The additions around them: recent pictures, exports, the zoom window.
  void OpenRecent(const QString& path);
  void ExportView(View view);
  void ExportCharacterSheet();
  void ExportScreensGif();
  void ShowZoom();

  // Painting the result, the codebook view's slots and the character editor (Unit1Slots.cpp).
  void Image4MouseDown(int x, int y);
  void Image4Dragged(int x, int y);
  void Image4MouseMove(int x, int y);
  void Image4ContextMenu(int x, int y);
  // The cell under the pointer in the status line; as the pointer leaves the result, the
  // status line goes back to what it held (the summary counted again after a stroke).
  void ShowCellReport(const std::string& report);
  void Image4Left();
  void Image5MouseDown(int x, int y);
  void Image5DoubleClick(int x, int y);
  // At (-1, -1): from the keyboard, for the slot at the cursor.
  void Image5ContextMenu(int x, int y);
  void Image5KeyPress(int key);
  // The arrow keys, Enter and Space over the preview.
  void Image3KeyPress(int key);
  void Image4KeyPress(int key);
  void EditCharacter1Click();
  void SwapSlot1Click();
  void MoveSlot1Click();
  void MergeSlot1Click();
  void LockSlot1Click();
  void UnlockSlot1Click();
  void CompactSlots1Click();
  void SortSlots1Click();
  void FindSlot1Click();
  void Undo1Click();
  void Redo1Click();
  // Pictures into screens and the screens overview (Unit1Screens.cpp).
  void OpenPicturesAsScreens1Click();
  void OpenFolderAsScreens1Click();
  void Screens1Click();
  // The overview, once View > Screens has made it.
  ScreensWindow* Screens() const { return screens_; }

  // FrontEnd: what the conversion reports.
  void ShowProgress(int position) override;
  void ShowScroll(const ScrollState& scroll) override;
  void ShowStatus(const std::string& text) override;

  // The error box, as every handler's failure reaches it.
  void ShowError(const std::string& message);

 protected:
  // Closing the window asks first, as Exit does.
  void closeEvent(QCloseEvent* event) override;
  // A picture or a 2048-byte codebook dropped on the window opens as its command would.
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  // Which views a command may have written, for repainting no more than those.
  enum Views : unsigned { kNoView = 0, kSource = 1, kPreview = 2, kResult = 4, kCodebook = 8, kAllViews = 15 };

  void CreateControls();
  void CreateMenu();
  // A menu of the menu bar whose items fill(menu) makes the first time it opens: making
  // them all costs more than the rest of the window, and a run opens few of them.
  QMenu* AddMenu(const char* title, const char* name, void (TForm1::*fill)(QMenu*));
  // An item whose keys work from the start, before its menu was ever opened (the window
  // holds it too); its menu shows it, keys and all, once made. KeyedItem finds it again.
  QAction* AddKeyedItem(const char* name, const char* caption, void (TForm1::*handler)(),
                        const QList<QKeySequence>& keys);
  QAction* KeyedItem(const char* name) const;
  void FillFileMenu(QMenu* file);
  void FillEditMenu(QMenu* edit);
  void FillPictureMenu(QMenu* menu);
  void FillCodebookMenu(QMenu* menu);
  void FillViewMenu(QMenu* view);
  // Edit > Undo and Redo, named for the step each would take, enabled while there is one.
  void CreateUndoItems();
  void ShowUndoState();
  void AddSlotItems(QMenu* menu);
  void ConnectSlotControls();
  // The slot at the cursor, or nothing when the codebook is full (the cursor past slot 255).
  std::optional<int> CursorSlot() const;
  // Asks for a slot number 0..255; nothing for cancel.
  std::optional<int> AskSlot(const QString& title, const QString& question);
  // The slot menu for a slot of the codebook view, shown at the pointer or below the slot.
  void ShowSlotMenu(int slot, bool atPointer);
  // The Picture menu's frame and dither, the radio buttons and the Picture dialog, as the
  // conversion has them (after anything that set them all, such as opening a project).
  void ShowPictureChoice();
  void AddRecentMenu(QMenu* file);
  void AddExportItems(QMenu* file);
  void ProcessPictures(const std::vector<std::string>& paths);
  // The overview follows the work after every command (only what changed is repainted).
  void FollowScreens();
  // The quality report, while shown, follows every change to the work, once the changes
  // pause (a stroke or a dragged scroll bar is counted once, at its end).
  void FollowQuality();
  void ShowQualityReport();
  // The title names the picture shown, after every command that may have changed it.
  void FollowTitle();
  // The overview's click, Play and Show Source.
  void ChooseScreenShown(int screen);
  void ShowSourceOf(int screen);
  void FillRecentMenu();
  // Runs handler whenever the control is clicked or the menu item chosen.
  template <typename Control>
  void OnClick(Control* control, void (TForm1::*handler)());
  // The one way into a handler: errors end up in the error box, then the views repaint.
  void Run(const std::function<void()>& handler, unsigned views = kAllViews);
  // The dialogs start in the folder last used for the kind of file; proposedName, when
  // given, is proposed there instead of the last file saved.
  std::optional<std::string> ChooseFileToOpen(const OpenRequest& request, FileKind kind);
  std::optional<std::string> ChooseFileToSave(const char* filter, FileKind kind, const QString& proposedName = {});
  // The same, proposing the last saved name without its extension (Unit1Project.cpp).
  std::optional<std::string> ChooseFileToSaveAs(const char* filter, FileKind kind);
  std::optional<QString> RunFileDialog(QFileDialog& dialog);
  // A command's warning (it did its work, but not all of it) in a box; nothing when empty.
  void ShowWarning(const std::string& warning);
  // Every option control as the conversion has it, after a project replaced them all.
  void ShowOptions();
  // Made when first used: building them costs more than the rest of the window.
  QFileDialog& OpenDialog();
  QFileDialog& SaveDialog();
  void RepaintViews(unsigned views);
  // Repaints the old and the new hover box of the result.
  void ShowHoverBox(int x, int y);
  // The project at path, its options shown and its warning, if any, in a box.
  void OpenProjectAt(const std::string& path);
  // The picture at path, first in "Open Recent".
  void OpenPictureAt(const std::string& path);
  void ShowSaved(const std::string& path);
  // The codebook's summary in the status line, and again after each change to what it
  // describes until another report takes its place: at once, and at most once a frame
  // while changes follow each other faster (a scroll bar dragged), the last one always shown.
  void ShowSummary();
  // After New and Append: says so beside the summary when the threshold was no whole number.
  void NoteThreshold();
  void FollowSummary();

  FormSeams seams_;
  Conversion conversion_;
  bool aboutOffered_ = false;
  TForm2* about_ = nullptr;  // made when first asked for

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
  QFileDialog* OpenDialog1 = nullptr;
  QFileDialog* SaveDialog1 = nullptr;
  QString lastSaved_;     // the save dialog proposes it next time
  std::string titlePath_;  // the picture the title names
  bool leaving_ = false;  // Exit has asked about unsaved work already
  PictureMenuActions pictureMenu_{};  // made with the Picture menu
  PictureDialog* PictureDialog1 = nullptr;  // made when first asked for
  QualityWindow* QualityWindow1 = nullptr;  // made when first asked for
  QTimer* qualityPace_ = nullptr;           // made with it
  std::unique_ptr<PacedProgress> progress_;
  QMenu* recentMenu_ = nullptr;  // made with the File menu
  ZoomWindow* zoom_ = nullptr;
  ScreensWindow* screens_ = nullptr;  // made when first asked for
  QRect hoverBox_;                     // where the result shows the hover box, in view pixels; empty: nowhere
  bool summaryShown_ = false;          // the status line holds the codebook's summary
  bool noteHeld_ = false;              // the command just run put a note beside the summary: keep it
  QTimer* summaryPace_;                // running for a frame after the summary was shown again
  bool summaryDue_ = false;            // a change came while it ran
  int zoomFactor_ = 2;                 // the zoom window's, until it is made
  std::optional<QPoint> keptPlace_;    // where the last run left the window's content
  CharacterEditor* editor_ = nullptr;  // made when first asked for
  bool painting_ = false;              // a drag over the result is under way
  bool cellReported_ = false;          // the status line names the result cell under the pointer
  QString beforeCellReport_;           // and what it held before, to show again as the pointer leaves
  bool summaryBeforeCellReport_ = false;
  bool paintedSinceCellReport_ = false;  // a stroke since then: a summary before it is out of date
  // A long command lets events through for its progress dialog; a command started from one of
  // them (a click before the dialog shows, a window the dialog leaves free, a timer) would
  // change the work under it, so none is run until it ends.
  bool holdingEvents_ = false;
  QPoint lastPaint_;                   // where it was last, in view pixels
  int pressedSlot_ = -1;               // the codebook slot under the last press, for a drag
  QPoint pressedAt_;                   // and where it was, in codebook-view pixels
  QPoint keyCell_;                     // the preview cell the arrow keys have reached
  QPoint resultKeyCell_;               // and the result cell
  QAction* undo1_ = nullptr;
  QAction* redo1_ = nullptr;
};

// The main window as the program opens it: with its About box, placed on its screen.
std::unique_ptr<TForm1> NewProgramWindow();
