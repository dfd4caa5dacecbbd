#include "Unit1.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFocusFrame>
#include <QFrame>
#include <QGroupBox>
#include <QKeySequence>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QStatusBar>
#include <QStyle>
#include <QTimer>
#include <algorithm>

#include "Artwork.h"
#include "CaptionStyle.h"
#include "CharacterEditor.h"
#include "Controls.h"
#include "DesktopStyle.h"
#include "SourceScrolling.h"
#include "Summary.h"
#include "Unit2.h"
#include "ZoomWindow.h"

const char kApplicationTitle[] = "VORN Image Quantizer";

// Adds a full stop when the last character sorts after '.' in the character set: letters and
// digits do, so "File missing" becomes "File missing.", while '.', '!' and ')' do not. An empty
// message stays empty.
QString ErrorBoxText(const std::string& message) {
  QString text = QString::fromStdString(message);
  if (!text.isEmpty() && text.back() > QLatin1Char('.')) text += QLatin1Char('.');
  return text;
}

// Turns a filter of description and pattern pairs into Qt's form: "Raw (*.raw)|*.raw;*.bin"
// becomes "Raw (*.raw *.bin)". A last piece without a partner is ignored.
QString NameFilterOf(const std::string& filter) {
  const QStringList parts = QString::fromStdString(filter).split(QLatin1Char('|'));
  QStringList filters;
  for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
    QString description = parts[i].trimmed();
    // Qt reads the patterns from the description's last parentheses, so the ones we are
    // given replace any the description already shows.
    if (description.endsWith(QLatin1Char(')')) && description.contains(QLatin1Char('(')))
      description = description.left(description.lastIndexOf(QLatin1Char('('))).trimmed();
    const QString patterns = parts[i + 1].split(QLatin1Char(';'), Qt::SkipEmptyParts).join(QLatin1Char(' '));
    filters << description + QStringLiteral(" (") + patterns + QLatin1Char(')');
  }
  return filters.join(QStringLiteral(";;"));
}

namespace {

// Makes a widget at a fixed place in its parent, which owns it. The constructor's own arguments go
// first and the parent last, so W needs a constructor in that order.
template <typename W, typename... Args>
W* Put(QWidget* parent, const char* name, int left, int top, int width, int height, Args&&... args) {
  W* widget = new W(std::forward<Args>(args)..., parent);
  widget->setObjectName(QLatin1String(name));
  widget->setGeometry(left, top, width, height);
  return widget;
}

QFrame* PutPanel(QWidget* parent, const char* name, int left, int top, int width, int height) {
  QFrame* panel = Put<QFrame>(parent, name, left, top, width, height);
  panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  panel->setLineWidth(1);
  return panel;
}

// The style clears a scroll bar's opaque flag as it sets the bar up; its groove covers it
// all, so the flag goes back before each paint, and moving the slider repaints nothing of
// the window under it.
class KeepOpaque : public QObject {
 public:
  using QObject::QObject;
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Polish || event->type() == QEvent::Paint)
      static_cast<QWidget*>(watched)->setAttribute(Qt::WA_OpaquePaintEvent);
    return false;
  }
};

QScrollBar* PutScrollBar(QWidget* parent, const char* name, Qt::Orientation orientation, int left, int top, int width,
                         int height) {
  QScrollBar* bar = Put<QScrollBar>(parent, name, left, top, width, height, orientation);
  // There is nothing to scroll until ShowScroll lowers the minimum; it leaves the maximum at 0.
  bar->setRange(0, 0);
  bar->setSingleStep(1);
  bar->setPageStep(1);
  bar->setFocusPolicy(Qt::StrongFocus);
  bar->installEventFilter(new KeepOpaque(bar));
  QStyle* plain = NewPlainStyle();
  // setStyle takes no ownership, so the bar is made the style's parent and deletes it with itself.
  plain->setParent(bar);
  bar->setStyle(plain);
  return bar;
}

// The name a file dialog was left with is a pattern rather than a file: its last part holds
// a wildcard, and no file of that name exists.
bool IsTypedPattern(const QString& chosen) {
  const QString name = QFileInfo(chosen).fileName();
  return (name.contains(QLatin1Char('*')) || name.contains(QLatin1Char('?'))) && !QFileInfo::exists(chosen);
}

// A file dialog's title: the command it is for, so that the two ".raw" saves, say, can be
// told apart (Qt would call every one "Open" or "Save As").
QString DialogTitle(FileKind kind, bool saving) {
  switch (kind) {
    case FileKind::Picture: return QStringLiteral("Open Image");
    case FileKind::Codebook: return saving ? QStringLiteral("Save Codebook") : QStringLiteral("Open Codebook");
    case FileKind::Screen: return saving ? QStringLiteral("Save 1k Screen data") : QStringLiteral("Open Screen Data");
    case FileKind::Png: return QStringLiteral("Export as PNG");
    case FileKind::Report: return QStringLiteral("Save Report as JSON");
    case FileKind::Project: return saving ? QStringLiteral("Save Project") : QStringLiteral("Open Project");
    case FileKind::Export: return QStringLiteral("Export");
  }
  return {};
}

// A dialog's default extension may list several ("jpg;bmp"); Qt takes one, without wildcards.
QString FirstExtension(const std::string& extensions) {
  // "jpg;bmp" gives "jpg"; "*.*" gives an empty suffix, with which the dialog adds nothing to a
  // typed name.
  const QString first = QString::fromStdString(extensions).section(QLatin1Char(';'), 0, 0).trimmed();
  return first.contains(QLatin1Char('*')) ? QString() : first;
}

}  // namespace

TForm1::TForm1(FormSeams seams) : seams_(std::move(seams)), conversion_(*this, Guards::Quiet) {
  setObjectName(QStringLiteral("Form1"));
  setWindowTitle(QLatin1String(kApplicationTitle));
  const QFont font = FormFont();
  setFont(font);
  setAttribute(Qt::WA_WindowPropagation);  // the menus, dialogs and boxes use it too
  setAcceptDrops(true);
  setAttribute(Qt::WA_KeyboardFocusChange);  // focus shown from the start, not only after a Tab
  // Limits how often FollowSummary counts: a request within 16 ms of the last count is only noted
  // in summaryDue_ and met when the timer ends.
  summaryPace_ = new QTimer(this);
  summaryPace_->setSingleShot(true);
  summaryPace_->setInterval(16);
  connect(summaryPace_, &QTimer::timeout, this, [this] {
    // A status text shown in the meantime has cleared summaryShown_, and must not be overwritten
    // by a late summary.
    if (summaryDue_ && summaryShown_) FollowSummary();
  });
  CreateControls();
  ConnectSlotControls();
  CreateMenu();
  // The window takes the size its content asks for and cannot be resized: the client area is
  // fixed, as its children have no layout.
  layout()->setSizeConstraint(QLayout::SetFixedSize);
}

TForm1::~TForm1() = default;

void TForm1::CreateControls() {
  auto* client = new QWidget(this);
  client->setObjectName(QStringLiteral("ClientArea"));
  client->setFixedSize(714, 577);
  setCentralWidget(client);
  const Workspace& ws = conversion_.Work();

  Put<PictureImage>(client, "Image1", 0, 8, 713, 65, BuiltBanner());
  QFrame* panel1 = PutPanel(client, "Panel1", 0, 80, 337, 217);
  Image2 = Put<SurfaceImage>(panel1, "Image2", 8, 8, 320, 200, ws.SourceView);
  ScrollBar1 = PutScrollBar(client, "ScrollBar1", Qt::Horizontal, 0, 304, 337, 16);
  connect(ScrollBar1, &QScrollBar::valueChanged, this,
          [this] { Run([this] { ScrollBar1Change(); }, kSource | kPreview); });
  ScrollBar2 = PutScrollBar(client, "ScrollBar2", Qt::Vertical, 344, 80, 16, 217);
  connect(ScrollBar2, &QScrollBar::valueChanged, this,
          [this] { Run([this] { ScrollBar2Change(); }, kSource | kPreview); });
  new SourceScrolling(Image2, ScrollBar1, ScrollBar2);
  QFrame* panel3 = PutPanel(client, "Panel3", 376, 80, 337, 217);
  Image3 = Put<SurfaceImage>(panel3, "Image3", 8, 8, 320, 200, ws.PreviewView);
  Image3->setMouseTracking(true);
  connect(Image3, &SurfaceImage::MouseUp, this,
          [this](int x, int y) { Run([=, this] { Image3MouseUp(x, y); }, kCodebook); });
  connect(Image3, &SurfaceImage::MouseMove, this,
          [this](int x, int y) { Run([=, this] { Image3MouseMove(x, y); }, kNoView); });
  QFrame* panel4 = PutPanel(client, "Panel4", 376, 304, 337, 217);
  Image4 = Put<SurfaceImage>(panel4, "Image4", 8, 8, 320, 200, ws.ResultView);
  QFrame* panel2 = PutPanel(client, "Panel2", 0, 336, 273, 81);
  Image5 = Put<SurfaceImage>(panel2, "Image5", 8, 8, 256, 64, ws.CodebookView);

  auto* load = Put<QGroupBox>(client, "GroupBox3", 280, 328, 89, 89, QStringLiteral("Load options"));
  auto* bitBtn1 = Put<QPushButton>(load, "BitBtn1", 8, 16, 73, 25, QStringLiteral("Image"));
  OnClick(bitBtn1, &TForm1::BitBtn1Click);
  auto* bitBtn2 = Put<QPushButton>(load, "BitBtn2", 8, 48, 73, 25, QStringLiteral("Codebook"));
  OnClick(bitBtn2, &TForm1::BitBtn2Click);

  auto* codebook = Put<QGroupBox>(client, "GroupBox1", 0, 424, 137, 129, QStringLiteral("Codebook options"));
  Edit1 = Put<QLineEdit>(codebook, "Edit1", 8, 16, 49, 21, QString::fromStdString(conversion_.ThresholdText()));
  connect(Edit1, &QLineEdit::textChanged, this, [this] { Run([this] { Edit1Change(); }, kNoView); });
  QLabel* label1 = Put<CopiedLabel>(codebook, "Label1", 64, 16, 62, 13, QStringLiteral("Diff &threshold"));
  // A label is as wide as its text.
  label1->resize(std::max(62, MeasureOnce("label width", label1->font(), label1->text(),
                                          [label1] { return label1->sizeHint().width(); })),
                 13);
  auto* button1 = Put<QPushButton>(codebook, "Button1", 8, 40, 113, 17, QStringLiteral("New codebook"));
  OnClick(button1, &TForm1::Button1Click);
  auto* button2 = Put<QPushButton>(codebook, "Button2", 8, 64, 113, 17, QStringLiteral("Append to codebook"));
  OnClick(button2, &TForm1::Button2Click);
  auto* bitBtn5 = Put<QPushButton>(codebook, "BitBtn5", 8, 88, 113, 17, QStringLiteral("Clear codebook"));
  OnClick(bitBtn5, &TForm1::BitBtn5Click);

  auto* dither = Put<QGroupBox>(client, "GroupBox2", 144, 424, 129, 73, QStringLiteral("Dither options"));
  RadioButton1 = Put<QRadioButton>(dither, "RadioButton1", 8, 16, 113, 17, QStringLiteral("None"));
  RadioButton2 = Put<QRadioButton>(dither, "RadioButton2", 8, 32, 97, 17, QStringLiteral("Ordered"));
  (conversion_.Kind() == DitherKind::None ? RadioButton1 : RadioButton2)->setChecked(true);
  // A radio button's event is its becoming chosen; a check box's is any change of state.
  connect(RadioButton1, &QRadioButton::toggled, this, [this](bool on) {
    if (on) Run([this] { RadioButton1Click(); }, kPreview);
  });
  connect(RadioButton2, &QRadioButton::toggled, this, [this](bool on) {
    if (on) Run([this] { RadioButton2Click(); }, kPreview);
  });
  CheckBox1 = Put<QCheckBox>(dither, "CheckBox1", 8, 48, 97, 17, QStringLiteral("Additive Dither"));
  CheckBox1->setChecked(conversion_.Additive());
  connect(CheckBox1, &QCheckBox::toggled, this, [this] { Run([this] { CheckBox1Click(); }, kPreview); });

  auto* misc = Put<QGroupBox>(client, "GroupBox5", 144, 496, 129, 33, QStringLiteral("Misc"));
  CheckBox2 = Put<QCheckBox>(misc, "CheckBox2", 8, 16, 57, 15, QStringLiteral("Grid"));
  CheckBox2->setChecked(conversion_.Grid());
  connect(CheckBox2, &QCheckBox::toggled, this, [this] { Run([this] { CheckBox2Click(); }, kPreview); });
  auto* button3 = Put<QPushButton>(client, "Button3", 144, 536, 129, 17, QStringLiteral("Process"));
  OnClick(button3, &TForm1::Button3Click);

  auto* save = Put<QGroupBox>(client, "GroupBox4", 280, 424, 89, 129, QStringLiteral("Save options"));
  auto* bitBtn3 = Put<QPushButton>(save, "BitBtn3", 8, 16, 73, 25, QStringLiteral("Codebook"));
  OnClick(bitBtn3, &TForm1::BitBtn3Click);
  auto* bitBtn4 = Put<QPushButton>(save, "BitBtn4", 8, 48, 73, 25, QStringLiteral("Screendata"));
  OnClick(bitBtn4, &TForm1::BitBtn4Click);
  Edit2 = Put<QLineEdit>(save, "Edit2", 16, 80, 41, 21, QString::number(conversion_.Screen()));
  UpDown1 = Put<UpDown>(save, "UpDown1", 57, 80, 15, 21, 0, kLastScreen);
  // Bound first, so the spinner's position has followed the text when the screen is chosen.
  UpDown1->SetAssociate(Edit2);
  connect(UpDown1, &UpDown::Click, this, [this] { Run([this] { UpDown1Click(); }, kResult); });
  connect(Edit2, &QLineEdit::textChanged, this, [this] { Run([this] { Edit2Change(); }, kResult); });

  ProgressBar1 = Put<QProgressBar>(client, "ProgressBar1", 376, 528, 337, 25);
  ProgressBar1->setRange(0, 100);
  ProgressBar1->setValue(0);
  ProgressBar1->setTextVisible(false);
  progress_ = std::make_unique<PacedProgress>(ProgressBar1);

  auto* statusBar = Put<QStatusBar>(client, "StatusBar1", 0, 558, 714, 19);
  statusBar->setSizeGripEnabled(false);
  StatusPanel = AddStatusText(statusBar);
  StatusPanel->setObjectName(QStringLiteral("StatusPanel0"));

  for (QWidget* panel : {static_cast<QWidget*>(panel1), static_cast<QWidget*>(panel2), static_cast<QWidget*>(panel3),
                         static_cast<QWidget*>(panel4)})
    panel->setFocusPolicy(Qt::NoFocus);
  const QList<QWidget*> tabOrder = {button1,    Edit1,      button2,   bitBtn5, button3, RadioButton1, RadioButton2,
                                    CheckBox1,  bitBtn1,    bitBtn2,   bitBtn3, bitBtn4, Edit2,        UpDown1,
                                    ScrollBar1, ScrollBar2, CheckBox2, Image3,  Image4,       Image5};
  for (qsizetype i = 0; i + 1 < tabOrder.size(); ++i) setTabOrder(tabOrder[i], tabOrder[i + 1]);

  // What each control is, for a screen reader (its name; the description is its tooltip):
  // a caption such as "Codebook" says too little, and a field or a bar has none of its own.
  const struct {
    QWidget* control;
    const char* name;
    const char* tip;
  } described[] = {
      {bitBtn1, "Load image", "Open a picture (JPEG, BMP, PNG or GIF) - Ctrl+O"},
      {bitBtn2, "Load codebook", "Load a codebook from a 2048-byte .raw file - Ctrl+Shift+O"},
      {bitBtn3, "Save codebook", "Save the codebook as a 2048-byte .raw file - Ctrl+S"},
      {bitBtn4, "Save screen data", "Save the current screen as a 1000-byte .raw file - Ctrl+Shift+S"},
      {Edit1, "Diff threshold", "Cells closer than this to a slot already taken are not added"},
      {button1, "New codebook", "Build a new codebook from the cells of the preview"},
      {button2, "Append to codebook", "Add the preview's cells that are not in the codebook yet"},
      {bitBtn5, "Clear codebook", "Empty every slot of the codebook"},
      {RadioButton1, "No dither", "Four greys without dither"},
      {RadioButton2, "Ordered dither", "Four greys with a 4 x 4 ordered dither"},
      {CheckBox1, "Additive dither", "Ordered dither added to the grey (off: taken from it)"},
      {CheckBox2, "Grid", "Show the cell borders on the preview"},
      {button3, "Process", "Rebuild the preview from the codebook into the current screen"},
      {Edit2, "Screen number", "The screen (0-63) that Process fills and Screendata saves"},
      {UpDown1, "Next or previous screen", "The next or previous screen"},
      {ScrollBar1, "Horizontal scroll position", "Move the picture across the view"},
      {ScrollBar2, "Vertical scroll position", "Move the picture up and down the view"},
      {Image2, "Source view",
       "The source picture at the scroll position: drag it, or turn the wheel (with Shift: sideways)"},
      {Image3, "Preview",
       "The preview in four greys: click a cell (or move to it with the arrow keys and press Enter) to add it "
       "to the codebook"},
      {Image4, "Result",
       "The screen rebuilt from the codebook: drag to paint the chosen slot, right-click a cell to "
       "choose its slot"},
      {Image5, "Codebook view",
       "The codebook: click a slot to move the cursor there (or the arrow keys), drag it to move it, "
       "double-click (or Enter) to edit it, right-click (or the menu key) for the slot operations"},
      {ProgressBar1, "Progress", "Progress of the current command"}};
  for (const auto& [control, name, tip] : described) {
    control->setToolTip(QString::fromUtf8(tip));
    control->setAccessibleName(QString::fromUtf8(name));
    control->setAccessibleDescription(QString::fromUtf8(tip));
  }
  StatusPanel->setAccessibleName(QStringLiteral("Status"));
  label1->setBuddy(Edit1);

  // Captions on the frame line, so the children placed 16 pixels down lie inside the frame
  // even in the shallow "Misc" box.
  auto* captions = new CaptionStyle;
  captions->setParent(client);
  for (QGroupBox* box : client->findChildren<QGroupBox*>()) box->setStyle(captions);

  // Enter presses a focused button, as Space does.
  for (QPushButton* button : client->findChildren<QPushButton*>()) button->setAutoDefault(true);
  // Buttons and edit fields show their focus; for the others one frame follows it.
  auto* focusFrame = new QFocusFrame(client);
  focusFrame->setObjectName(QStringLiteral("FocusFrame"));
  focusFrame->hide();  // until one of them has the focus
  QPalette highlighted = focusFrame->palette();
  highlighted.setColor(QPalette::WindowText, highlighted.color(QPalette::Highlight));  // as the buttons show it
  focusFrame->setPalette(highlighted);
  connect(qApp, &QApplication::focusChanged, focusFrame, [client, focusFrame](QWidget*, QWidget* now) {
    const bool framed =
        now && client->isAncestorOf(now) && !qobject_cast<QPushButton*>(now) && !qobject_cast<QLineEdit*>(now);
    focusFrame->setWidget(framed ? now : nullptr);
  });
}

namespace {

const struct {
  const char* name;
  const char* caption;
  void (TForm1::*handler)();
  QKeyCombination keys;  // none when Key_unknown; as key codes, since reading "Ctrl+O" takes longer
} kFileItems[] = {
    {"OpenImage1", "&Open Image", &TForm1::OpenImage1Click, Qt::CTRL | Qt::Key_O},
    {"OpenPicturesAsScreens1", "Open P&ictures as Screens\u2026", &TForm1::OpenPicturesAsScreens1Click,
     Qt::Key_unknown},
    {"OpenFolderAsScreens1", "Open &Folder as Screens\u2026", &TForm1::OpenFolderAsScreens1Click, Qt::Key_unknown},
    {"OpenCodebook1", "Open &Codebook", &TForm1::OpenCodebook1Click, Qt::CTRL | Qt::SHIFT | Qt::Key_O},
    {"Exit1", "&Save Codebook", &TForm1::Exit1Click, Qt::CTRL | Qt::Key_S},
    {"Save1kScreendata1", "Save 1k Screen &data", &TForm1::Save1kScreendata1Click, Qt::CTRL | Qt::SHIFT | Qt::Key_S},
    {"OpenScreenData1", "Open Scree&n Data\u2026", &TForm1::OpenScreenData1Click, Qt::Key_unknown},
    {"SaveProject1", "Save &Project\u2026", &TForm1::SaveProject1Click, Qt::Key_unknown},
    {"OpenProject1", "Open Pro&ject\u2026", &TForm1::OpenProject1Click, Qt::Key_unknown},
    {"Export1", "&Export\u2026", &TForm1::Export1Click, Qt::Key_unknown},
    {"Exit2", "E&xit", &TForm1::Exit2Click, Qt::CTRL | Qt::Key_Q}};

}  // namespace

void TForm1::CreateMenu() {
  setMenuBar(new MeasuredMenuBar);
  // Every menu and item has a mnemonic (Alt+F opens File even from an edit field).
  AddMenu("&File", "File1", &TForm1::FillFileMenu);
  for (const auto& item : kFileItems)
    if (item.keys.key() != Qt::Key_unknown) AddKeyedItem(item.name, item.caption, item.handler, {item.keys});
  CreateUndoItems();
  AddKeyedItem("EditCharacter1", "Edit &Character\u2026", &TForm1::EditCharacter1Click, {Qt::CTRL | Qt::Key_E});
  AddMenu("&Edit", "Edit1", &TForm1::FillEditMenu);
  AddMenu("&Picture", "Picture1", &TForm1::FillPictureMenu);
  AddKeyedItem("BestPicture1", "&Best Picture", &TForm1::BestPicture1Click, {Qt::CTRL | Qt::Key_B});
  AddMenu("&Codebook", "Codebook1", &TForm1::FillCodebookMenu);
  AddMenu("&View", "View1", &TForm1::FillViewMenu);
  QAction* about = menuBar()->addAction(QStringLiteral("&About"));
  about->setObjectName(QStringLiteral("About1"));
  about->setShortcut(QKeySequence(Qt::Key_F1));
  OnClick(about, &TForm1::About1Click);
}

QMenu* TForm1::AddMenu(const char* title, const char* name, void (TForm1::*fill)(QMenu*)) {
  QMenu* menu = menuBar()->addMenu(QString::fromUtf8(title));
  menu->setObjectName(QLatin1String(name));
  connect(menu, &QMenu::aboutToShow, this, [this, menu, fill] { (this->*fill)(menu); }, Qt::SingleShotConnection);
  return menu;
}

QAction* TForm1::AddKeyedItem(const char* name, const char* caption, void (TForm1::*handler)(),
                              const QList<QKeySequence>& keys) {
  auto* action = new QAction(QString::fromUtf8(caption), this);
  action->setObjectName(QLatin1String(name));
  action->setShortcuts(keys);
  OnClick(action, handler);
  addAction(action);  // its keys work while no menu holds it yet
  return action;
}

QAction* TForm1::KeyedItem(const char* name) const {
  return findChild<QAction*>(QLatin1String(name), Qt::FindDirectChildrenOnly);
}

void TForm1::FillFileMenu(QMenu* file) {
  for (const auto& item : kFileItems) {
    if (item.handler == &TForm1::Exit2Click) AddExportItems(file);
    if (item.keys.key() != Qt::Key_unknown) {
      file->addAction(KeyedItem(item.name));
    } else {
      QAction* action = file->addAction(QString::fromUtf8(item.caption));
      action->setObjectName(QLatin1String(item.name));
      OnClick(action, item.handler);
    }
    if (item.handler == &TForm1::OpenImage1Click) AddRecentMenu(file);
  }
}

// Connects a button or menu action to a handler through Run. The handler is captured as a member
// pointer, and the signal's checked argument is dropped. The choice is made at compile time
// because the branch for the other type would not compile: a QAction has no clicked signal.
template <typename Control>
void TForm1::OnClick(Control* control, void (TForm1::*handler)()) {
  if constexpr (std::is_base_of_v<QAction, Control>)
    connect(control, &QAction::triggered, this, [this, handler] { Run([this, handler] { (this->*handler)(); }); });
  else
    connect(control, &QPushButton::clicked, this, [this, handler] { Run([this, handler] { (this->*handler)(); }); });
}
// Made here for the menus built in the window's other files too; an optimised build
// would otherwise inline every use in this file and leave them nothing to link to.
template void TForm1::OnClick<QAction>(QAction*, void (TForm1::*)());

void TForm1::Run(const std::function<void()>& handler, unsigned views) {
  if (holdingEvents_) return ShowStatus("Busy: wait for the command under way to end, or cancel it");
  // Qt's frames must never see an exception, so everything stops here.
  noteHeld_ = false;
  try {
    handler();
  } catch (const std::exception& error) {
    views = kAllViews;  // a command that failed part way may have written any of them
    try {
      ShowError(error.what());
    } catch (...) {}
  } catch (...) {
    views = kAllViews;
    try {
      ShowError({});
    } catch (...) {}
  }
  RepaintViews(views);
  ShowUndoState();
  FollowScreens();
  FollowTitle();
  if (views & (kPreview | kResult | kCodebook)) FollowQuality();
  // What the summary counts may have changed: the codebook, the screen, or the preview it is measured against.
  if (summaryShown_ && !noteHeld_ && (views & (kPreview | kResult | kCodebook))) FollowSummary();
}

// Shows the summary at once when the timer is idle and otherwise gathers requests. With changes at
// 0, 5 and 10 ms, the first is shown immediately, the other two set summaryDue_, and the timer's
// end at about 16 ms shows one summary for both. The last state is therefore shown too, unless a
// status text has replaced the summary by then.
void TForm1::FollowSummary() {
  if (summaryPace_->isActive()) {
    summaryDue_ = true;
    return;
  }
  summaryDue_ = false;
  try {
    ShowSummary();
  } catch (...) {}
  // Started after the count, so a slow count still leaves 16 ms for other events before the next.
  summaryPace_->start();
}

void TForm1::ShowError(const std::string& message) {
  QMessageBox box(QMessageBox::Critical, QLatin1String(kApplicationTitle), ErrorBoxText(message), QMessageBox::Ok,
                  this);
  if (seams_.runErrorBox)
    seams_.runErrorBox(box);
  else
    box.exec();
}

void TForm1::RepaintViews(unsigned views) {
  if (views & kResult) hoverBox_ = QRect();  // a result drawn afresh shows no box
  // The character editor follows the cursor and every change to its slot (an undo too).
  if (editor_ && editor_->isVisible() && (views & kCodebook)) editor_->ShowSlot(CursorSlot().value_or(editor_->Slot()));
  const std::pair<unsigned, SurfaceImage*> shown[] = {
      {kSource, Image2}, {kPreview, Image3}, {kResult, Image4}, {kCodebook, Image5}};
  for (const auto& [view, image] : shown)
    if (views & view) image->update();
  if (zoom_) {
    // The zoom window is told of each picture apart; an empty rectangle stands for no change in
    // that one.
    const QRect whole(0, 0, kViewWidth, kViewHeight);
    zoom_->ShowChanges(views & kPreview ? whole : QRect(), views & kResult ? whole : QRect());
  }
}

// ---- handlers: one command each ----

void TForm1::OpenImage1Click() {
  if (const auto path = ChooseFileToOpen(kOpenImageRequest, FileKind::Picture)) OpenPictureAt(*path);
}
// Button and menu item share one command here and in similar pairs below, the one calling the
// other.
void TForm1::BitBtn1Click() { OpenImage1Click(); }

// Passes both positions whichever bar moved, so ScrollBar2Change can simply call this.
void TForm1::ScrollBar1Change() { conversion_.ScrollTo(ScrollBar1->value(), ScrollBar2->value()); }
void TForm1::ScrollBar2Change() { ScrollBar1Change(); }

void TForm1::RadioButton1Click() {
  conversion_.ChooseDitherKind(DitherKind::None);
  ShowPictureChoice();
}
void TForm1::RadioButton2Click() {
  conversion_.ChooseDitherKind(DitherKind::Ordered4);
  ShowPictureChoice();
}
void TForm1::CheckBox1Click() { conversion_.ChooseAdditive(CheckBox1->isChecked()); }
void TForm1::CheckBox2Click() { conversion_.ChooseGrid(CheckBox2->isChecked()); }
void TForm1::Edit1Change() { conversion_.SetThresholdText(Edit1->text().toStdString()); }

void TForm1::Button1Click() {
  conversion_.NewCodebook();
  ShowSummary();
  NoteThreshold();
}
void TForm1::Button2Click() {
  conversion_.AppendToCodebook();
  ShowSummary();
  NoteThreshold();
}
void TForm1::NoteThreshold() {
  // A threshold that is no whole number counts as 0 (every cell then takes a slot of its own
  // until the codebook is full), which is no reason to refuse, but worth a word beside the summary.
  // Read as New and Append read it: a space other than ' ' (a tab, a no-break space) is no part of a number there.
  if (conversion_.ThresholdIsNumber() || !summaryShown_) return;
  ShowStatus("Diff threshold \"" + Edit1->text().toStdString() + "\" is not a whole number: 0 was used; " +
             CodebookSummary(conversion_));
  summaryShown_ = true;  // a later change shows the summary again, without the note
  noteHeld_ = true;
}
void TForm1::BitBtn5Click() { conversion_.ClearCodebook(); }
void TForm1::Image3MouseUp(int x, int y) { conversion_.AddCell(x, y); }
void TForm1::Image3MouseMove(int x, int y) {
  conversion_.Hover(x, y);
  ShowHoverBox(x, y);
}
void TForm1::Button3Click() {
  conversion_.Process();
  ShowSummary();
}
void TForm1::UpDown1Click() { conversion_.ChooseScreen(UpDown1->Position()); }
void TForm1::Edit2Change() { UpDown1Click(); }

void TForm1::BitBtn2Click() {
  if (const auto path = ChooseFileToOpen(kOpenCodebookRequest, FileKind::Codebook)) conversion_.OpenCodebook(*path);
}
void TForm1::OpenCodebook1Click() { BitBtn2Click(); }
void TForm1::BitBtn3Click() {
  // The dialog is handed over as a function, so the conversion can decide whether and when to ask
  // for a name.
  ShowSaved(conversion_.SaveCodebookChosen([this] { return ChooseFileToSave(kRawFilter, FileKind::Codebook); }));
}
void TForm1::Exit1Click() { BitBtn3Click(); }
void TForm1::BitBtn4Click() {
  if (!conversion_.ReadyToSaveScreen()) return;  // nothing to save: no dialog either
  if (const auto path = ChooseFileToSave(kRawFilter, FileKind::Screen)) ShowSaved(conversion_.SaveScreenNamed(*path));
}
void TForm1::Save1kScreendata1Click() { BitBtn4Click(); }
void TForm1::Exit2Click() {
  if (!MayDropWork()) return;
  // Quitting closes the windows shown, whose close must not ask again.
  leaving_ = true;
  QCoreApplication::quit();
}

void TForm1::About1Click() {
  if (!aboutOffered_) return;
  if (!about_) about_ = new TForm2(this);  // the window's child, gone with it
  about_->ShowModalOver(this);
}

// ---- what the conversion reports ----

void TForm1::ShowProgress(int position) { progress_->Show(position); }

// Made at the first use and then kept, so each later call gets the same dialog and must set
// filter, folder and name again, as ChooseFileToOpen does.
QFileDialog& TForm1::OpenDialog() {
  if (!OpenDialog1) {
    OpenDialog1 = new QFileDialog(this);
    OpenDialog1->setObjectName(QStringLiteral("OpenDialog1"));
    OpenDialog1->setOption(QFileDialog::DontUseNativeDialog);
    OpenDialog1->setAcceptMode(QFileDialog::AcceptOpen);
    OpenDialog1->setFileMode(QFileDialog::AnyFile);  // a typed name need not exist
  }
  return *OpenDialog1;
}

QFileDialog& TForm1::SaveDialog() {
  if (!SaveDialog1) {
    SaveDialog1 = new QFileDialog(this);
    SaveDialog1->setObjectName(QStringLiteral("SaveDialog1"));
    // Qt's dialog accepts the name of an existing file without asking.
    SaveDialog1->setOptions(QFileDialog::DontUseNativeDialog | QFileDialog::DontConfirmOverwrite);
    SaveDialog1->setAcceptMode(QFileDialog::AcceptSave);
    SaveDialog1->setFileMode(QFileDialog::AnyFile);
  }
  return *SaveDialog1;
}

std::optional<std::string> TForm1::ChooseFileToOpen(const OpenRequest& request, FileKind kind) {
  QFileDialog& dialog = OpenDialog();
  dialog.setWindowTitle(DialogTitle(kind, false));
  dialog.setNameFilter(NameFilterOf(request.filter));
  dialog.setDefaultSuffix(FirstExtension(request.defaultExtension));
  dialog.setDirectory(StartFolder(kind));
  dialog.selectFile(QLatin1String(request.initialName));
  const std::optional<QString> chosen = RunFileDialog(dialog);
  if (!chosen || chosen->isEmpty()) return std::nullopt;
  RememberFolder(kind, *chosen);
  return QFile::encodeName(*chosen).toStdString();
}

std::optional<std::string> TForm1::ChooseFileToSave(const char* filter, FileKind kind, const QString& proposedName) {
  QFileDialog& dialog = SaveDialog();
  dialog.setWindowTitle(DialogTitle(kind, true));
  dialog.setNameFilter(NameFilterOf(filter));
  dialog.setDirectory(StartFolder(kind));
  if (!proposedName.isEmpty())
    dialog.selectFile(StartFolder(kind) + QLatin1Char('/') + proposedName);
  else if (!lastSaved_.isEmpty())
    dialog.selectFile(lastSaved_);
  const std::optional<QString> chosen = RunFileDialog(dialog);
  if (!chosen || chosen->isEmpty()) return std::nullopt;
  if (proposedName.isEmpty()) lastSaved_ = *chosen;
  RememberFolder(kind, *chosen);
  return QFile::encodeName(*chosen).toStdString();
}

std::optional<QString> TForm1::RunFileDialog(QFileDialog& dialog) {
  const auto ask = [&]() -> std::optional<QString> {
    if (seams_.runFileDialog) return seams_.runFileDialog(dialog);
    if (dialog.exec() == QDialog::Accepted) return dialog.selectedFiles().value(0);
    return std::nullopt;
  };
  std::optional<QString> chosen = ask();
  // A name with a wildcard that names no file ("*.png", or the "*.jpg;*.bmp" an open dialog
  // starts with, taken with Return) asks for the files that match it: the dialog lists only
  // those, in the folder typed, and asks again instead of trying to open the pattern.
  while (chosen && IsTypedPattern(*chosen)) {
    const QFileInfo typed(*chosen);
    const QString patterns = typed.fileName().split(QLatin1Char(';'), Qt::SkipEmptyParts).join(QLatin1Char(' '));
    QStringList filters = dialog.nameFilters();
    filters.removeAll(patterns);
    filters.prepend(patterns);
    dialog.setNameFilters(filters);
    dialog.selectNameFilter(patterns);
    dialog.setDirectory(typed.absolutePath());
    dialog.selectFile(QString());
    chosen = ask();
  }
  // A name typed and taken with Return can leave the name completer's popup open after
  // the dialog has gone; it would swallow the next click on the window.
  while (QWidget* popup = QApplication::activePopupWidget()) popup->close();
  return chosen;
}

void TForm1::ShowScroll(const ScrollState& scroll) {
  // Shown, not done again: the bars' change events are the user's scrolling only.
  const QSignalBlocker quietH(ScrollBar1);
  const QSignalBlocker quietV(ScrollBar2);
  // Minimum before value, as a bar clamps to its range: coming from 0..0, a value of -40 set
  // before the minimum of -160 would end up as 0.
  ScrollBar1->setMinimum(scroll.hMinimum);
  ScrollBar2->setMinimum(scroll.vMinimum);
  ScrollBar1->setValue(scroll.h);
  ScrollBar2->setValue(scroll.v);
}

void TForm1::ShowStatus(const std::string& text) {
  const QString shown = QString::fromStdString(text);
  StatusPanel->setText(shown);
  // A line too long for the bar (a deep path, many files exported) is clipped; its tooltip
  // gives it whole.
  const bool clipped = StatusPanel->fontMetrics().horizontalAdvance(shown) > StatusPanel->contentsRect().width();
  StatusPanel->setToolTip(clipped ? shown : QString());
  summaryShown_ = false;
  cellReported_ = false;
}
