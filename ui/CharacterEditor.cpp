/*
 * Shows one slot's character as a grid of large fat pixels and sends each change straight to the
 * conversion through the callbacks in CharacterEditorCommands. The grid widget turns mouse and key
 * input into begin, paint and end calls; the dialog maps the button to a grey, writes a changed
 * copy of the cell with setCharacter, then reads the slot back through ShowSlot. That reading back
 * keeps the dialog's cell and the grid's own copy in step with the codebook. ShowSlot has to be
 * called once after construction, since the constructor reads no slot.
 */
#include "CharacterEditor.h"

#include <QApplication>
#include <QClipboard>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include "CharacterEdits.h"
#include "CharacterHex.h"
#include "Failure.h"

namespace {

constexpr int kPixelWidth = 40;  // screen pixels across a fat pixel, twice its height as on the display
constexpr int kPixelHeight = 20;

// The mask keeps the palette index in 0..3 whatever level comes in.
QColor LevelColour(int level) { return QColor::fromRgb(kLevelPalette[level & 3]); }

}  // namespace

// The 4 x 8 fat pixels; a press starts a stroke, each fat pixel passed is painted. From the
// keyboard the arrows move a cursor over them and Space paints the one under it (with
// Shift, in the right button's grey), each press a stroke of its own.
class FatPixels : public QWidget {
 public:
  // The callbacks are passed as paint, begin, end, but a stroke calls them as begin, paint (once
  // per fat pixel entered), end.
  FatPixels(QWidget* parent, std::function<void(int index, Qt::MouseButton button)> paint, std::function<void()> begin,
            std::function<void()> end)
      : QWidget(parent), paint_(std::move(paint)), begin_(std::move(begin)), end_(std::move(end)) {
    // One screen pixel more each way than the cells need, 4 * 40 + 1 = 161 across, so the closing
    // grid line at 160 still falls inside the widget.
    setFixedSize(kCellWidth * kPixelWidth + 1, kCellHeight * kPixelHeight + 1);
    setObjectName(QStringLiteral("FatPixels"));
    // Focus comes by Tab and by click; without it the arrows and Space would not arrive here.
    setFocusPolicy(Qt::StrongFocus);
  }
  void Show(const Cell& cell) {
    cell_ = cell;
    update();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    for (int i = 0; i < kCellBytes; ++i)
      painter.fillRect((i % kCellWidth) * kPixelWidth, (i / kCellWidth) * kPixelHeight, kPixelWidth, kPixelHeight,
                       LevelColour(cell_[i]));
    painter.setPen(QColor(0x20, 0x20, 0x80));
    for (int k = 0; k <= kCellWidth; ++k) painter.drawLine(k * kPixelWidth, 0, k * kPixelWidth, height());
    for (int r = 0; r <= kCellHeight; ++r) painter.drawLine(0, r * kPixelHeight, width(), r * kPixelHeight);
    // Drawn after the grid so the cursor's frame lies over its lines, and only with focus, which
    // is why both focus events ask for a repaint.
    if (hasFocus()) {
      painter.setPen(QPen(QColor(0x40, 0x80, 0xFF), 3));
      painter.drawRect((cursor_ % kCellWidth) * kPixelWidth + 2, (cursor_ / kCellWidth) * kPixelHeight + 2,
                       kPixelWidth - 3, kPixelHeight - 3);
    }
  }
  void focusInEvent(QFocusEvent* event) override {
    update();
    QWidget::focusInEvent(event);
  }
  void focusOutEvent(QFocusEvent* event) override {
    update();
    QWidget::focusOutEvent(event);
  }
  // Keys not handled here go to QWidget, which ignores them, so they travel on to the dialog; that
  // is how 0-3 choose a grey while the grid has the focus.
  void keyPressEvent(QKeyEvent* event) override {
    const int column = cursor_ % kCellWidth, row = cursor_ / kCellWidth;
    switch (event->key()) {
      case Qt::Key_Left: MoveCursor(column - 1, row); return;
      case Qt::Key_Right: MoveCursor(column + 1, row); return;
      case Qt::Key_Up: MoveCursor(column, row - 1); return;
      case Qt::Key_Down: MoveCursor(column, row + 1); return;
      case Qt::Key_Space:
        if (button_ != Qt::NoButton) return;  // not in the middle of a stroke of the mouse
        begin_();
        paint_(cursor_, event->modifiers() & Qt::ShiftModifier ? Qt::RightButton : Qt::LeftButton);
        end_();
        return;
      default: QWidget::keyPressEvent(event);
    }
  }
  void mousePressEvent(QMouseEvent* event) override {
    // The button that starts a stroke owns it: a second button pressed meanwhile is ignored here,
    // and its release is ignored below, so begin and end stay paired.
    if (button_ != Qt::NoButton || (event->button() != Qt::LeftButton && event->button() != Qt::RightButton)) return;
    button_ = event->button();
    // Forgets the previous stroke's last fat pixel, so a new press on the same one paints again.
    last_ = -1;
    begin_();
    PaintAt(event->position().toPoint());
  }
  void mouseMoveEvent(QMouseEvent* event) override {
    if (button_ != Qt::NoButton) PaintAt(event->position().toPoint());
  }
  void mouseReleaseEvent(QMouseEvent* event) override {
    if (event->button() != button_) return;
    button_ = Qt::NoButton;
    end_();
  }

 private:
  // A move past an edge is dropped, not wrapped, so cursor_ remains a valid index into the cell.
  void MoveCursor(int column, int row) {
    if (column < 0 || column >= kCellWidth || row < 0 || row >= kCellHeight) return;
    cursor_ = kCellWidth * row + column;
    update();
  }
  void PaintAt(QPoint at) {
    // Qt keeps sending moves while a button is held, even from outside the widget. The test comes
    // before the division because -5 / 40 would give column 0, and x = 160, on the closing grid
    // line, would give column 4, which is the first fat pixel of the next row.
    if (at.x() < 0 || at.y() < 0 || at.x() >= kCellWidth * kPixelWidth || at.y() >= kCellHeight * kPixelHeight) return;
    // The point (95, 50) gives 4 * (50 / 20) + 95 / 40 = 8 + 2 = 10.
    const int index = kCellWidth * (at.y() / kPixelHeight) + at.x() / kPixelWidth;
    // Small moves within one fat pixel would otherwise send the same paint over and over.
    if (index == last_) return;
    last_ = index;
    paint_(index, button_);
  }

  std::function<void(int, Qt::MouseButton)> paint_;
  std::function<void()> begin_, end_;
  Cell cell_{};
  Qt::MouseButton button_ = Qt::NoButton;
  int last_ = -1;
  int cursor_ = 0;  // the fat pixel the keys paint, 0..31 in reading order
};

CharacterEditor::CharacterEditor(QWidget* parent, CharacterEditorCommands commands)
    : QDialog(parent), commands_(std::move(commands)) {
  setObjectName(QStringLiteral("CharacterEditor"));
  pixels_ = new FatPixels(
      this,
      [this](int index, Qt::MouseButton button) {
        // Looked up at each paint, so a grey chosen with a key in mid-stroke applies from the next
        // fat pixel on.
        const int level = levels_[button == Qt::RightButton ? 1 : 0];
        commands_.run([this, index, level] {
          // A fat pixel that already has the grey causes no change to the conversion.
          if (cell_[index] == level) return;
          Cell cell = cell_;
          cell[index] = static_cast<Level>(level);
          commands_.setCharacter(slot_, cell);
          ShowSlot(slot_);
        });
      },
      [this] { commands_.run(commands_.beginStroke); }, [this] { commands_.run(commands_.endStroke); });
  pixels_->setAccessibleName(QStringLiteral("Character pixels"));
  pixels_->setToolTip(QStringLiteral("Paint with the left and the right button, each in its own grey; or move with "
                                     "the arrow keys and press Space (Shift+Space: the right button's grey)"));
  pixels_->setAccessibleDescription(pixels_->toolTip());

  slotCaption_ = new QLabel(this);
  slotCaption_->setObjectName(QStringLiteral("SlotCaption"));
  QFont bold = slotCaption_->font();
  bold.setBold(true);
  slotCaption_->setFont(bold);
  caption_ = new QLabel(this);
  caption_->setObjectName(QStringLiteral("LevelsCaption"));
  auto* swatches = new QHBoxLayout;
  for (int level = 0; level < 4; ++level) {
    auto* swatch = new QPushButton(QString::number(level), this);
    swatch->setObjectName(QStringLiteral("Level%1").arg(level));
    swatch->setFixedSize(36, 24);
    swatch->setToolTip(
        QStringLiteral("Grey %1 for the left button (key %1); right-click: for the right button").arg(level));
    swatch->setAccessibleName(QStringLiteral("Grey %1").arg(level));
    swatch->setAccessibleDescription(swatch->toolTip());
    // Makes a right click arrive as customContextMenuRequested, since clicked answers the left
    // button only.
    swatch->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(swatch, &QPushButton::clicked, this, [this, level] { ChooseLevel(0, level); });
    connect(swatch, &QPushButton::customContextMenuRequested, this, [this, level] { ChooseLevel(1, level); });
    swatches_[level] = swatch;
    swatches->addWidget(swatch);
  }
  swatches->addStretch(1);

  // The table needs plain function pointers, so the shifts are wrapped in lambdas without captures
  // that fix the direction.
  const struct {
    const char* name;
    const char* caption;
    void (*edit)(Cell&);
    int row, column;
  } kEdits[] = {
      {"FlipHorizontally", "Flip &horizontally", FlipHorizontally, 0, 0},
      {"FlipVertically", "Flip &vertically", FlipVertically, 0, 1},
      {"ShiftLeft", "Shift &left", [](Cell& c) { ShiftCharacter(c, Shift::Left); }, 1, 0},
      {"ShiftRight", "Shift &right", [](Cell& c) { ShiftCharacter(c, Shift::Right); }, 1, 1},
      {"ShiftUp", "Shift &up", [](Cell& c) { ShiftCharacter(c, Shift::Up); }, 2, 0},
      {"ShiftDown", "Shift &down", [](Cell& c) { ShiftCharacter(c, Shift::Down); }, 2, 1},
      {"Invert", "&Invert", InvertCharacter, 3, 0},
      {"ClearCharacter", "Cl&ear", ClearCharacter, 3, 1},
  };
  auto* buttons = new QGridLayout;
  for (const auto& e : kEdits) {
    auto* button = new QPushButton(QString::fromUtf8(e.caption), this);
    button->setObjectName(QLatin1String(e.name));
    button->setAutoDefault(false);
    // Copies the function pointer; a reference to the table entry would dangle once the
    // constructor returns.
    connect(button, &QPushButton::clicked, this, [this, edit = e.edit] { Edit(edit); });
    buttons->addWidget(button, e.row, e.column);
  }
  auto* copy = new QPushButton(QStringLiteral("&Copy"), this);
  copy->setObjectName(QStringLiteral("CopyCharacter"));
  copy->setToolTip(QStringLiteral("The character to the clipboard as 16 hex digits"));
  connect(copy, &QPushButton::clicked, this,
          [this] { QApplication::clipboard()->setText(QString::fromStdString(CharacterHex(cell_))); });
  auto* paste = new QPushButton(QStringLiteral("&Paste"), this);
  paste->setObjectName(QStringLiteral("PasteCharacter"));
  paste->setToolTip(QStringLiteral("A character copied here, or 16 hex digits as in the character set file"));
  connect(paste, &QPushButton::clicked, this, [this] {
    // Runs inside commands_.run so the Failure is reported by the window; it is thrown before
    // setCharacter, leaving the slot as it was.
    commands_.run([this] {
      const std::string text = QApplication::clipboard()->text().trimmed().toStdString();
      const auto cell = CellFromHex(text);
      if (!cell)
        throw Failure("the clipboard holds no character: a character is 16 hex digits, as in the character set file");
      commands_.setCharacter(slot_, *cell);
      ShowSlot(slot_);
    });
  });
  buttons->addWidget(copy, 4, 0);
  buttons->addWidget(paste, 4, 1);
  // Reaches the swatches, Copy and Paste too. Close is made afterwards and keeps the auto-default
  // that a dialog gives its push buttons, so Enter can go to it.
  for (QPushButton* button : findChildren<QPushButton*>()) button->setAutoDefault(false);
  auto* close = new QPushButton(QStringLiteral("Cl&ose"), this);
  close->setObjectName(QStringLiteral("CloseEditor"));
  connect(close, &QPushButton::clicked, this, &QDialog::close);
  buttons->addWidget(close, 5, 1);

  auto* side = new QVBoxLayout;
  side->addWidget(slotCaption_);
  side->addLayout(swatches);
  side->addWidget(caption_);
  side->addLayout(buttons);
  side->addStretch(1);
  // Becomes the dialog's own layout and takes ownership of the nested ones, which were created
  // without a parent.
  auto* layout = new QHBoxLayout(this);
  layout->addWidget(pixels_, 0, Qt::AlignTop);
  layout->addLayout(side);
  ShowLevels();
}

void CharacterEditor::ShowSlot(int slot) {
  // An out-of-range slot is clamped, so 300 shows the last slot, 255.
  slot_ = std::clamp(slot, 0, kSlots - 1);
  cell_ = commands_.character(slot_);
  pixels_->Show(cell_);
  setWindowTitle(QStringLiteral("Character \u2013 slot %1").arg(slot_));
  slotCaption_->setText(QStringLiteral("Slot %1").arg(slot_));
}

void CharacterEditor::ChooseLevel(int button, int level) {
  // Masked so both indices stay in range: button 0 or 1, level 0..3.
  levels_[button & 1] = level & 3;
  ShowLevels();
}

void CharacterEditor::ShowLevels() {
  caption_->setText(QStringLiteral("Left button: grey %1, right button: grey %2").arg(levels_[0]).arg(levels_[1]));
  for (int level = 0; level < 4; ++level) {
    const QColor fill = LevelColour(level);
    // The left button is tested first, so when both share a grey its solid border wins over the
    // dashed one.
    const char* border = level == levels_[0]   ? "3px solid #4080ff"
                         : level == levels_[1] ? "3px dashed #ff8000"
                                               : "1px solid #808080";
    swatches_[level]->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; border: %3; }")
                                        .arg(fill.name(),
                                             level < 2 ? QStringLiteral("#ffffff") : QStringLiteral("#000000"),
                                             QLatin1String(border)));
  }
}

void CharacterEditor::Edit(const std::function<void(Cell&)>& edit) {
  // edit is captured by reference, so run has to call the action before it returns. The edit works
  // on a copy: if setCharacter throws, cell_ still holds the character as last read.
  commands_.run([this, &edit] {
    Cell cell = cell_;
    edit(cell);
    commands_.setCharacter(slot_, cell);
    ShowSlot(slot_);
  });
}

void CharacterEditor::keyPressEvent(QKeyEvent* event) {
  const int key = event->key();
  // With Ctrl or Alt held the digits are left to the dialog's usual handling. The key codes are
  // consecutive, so Key_2 - Key_0 gives grey 2, which Space then paints with as well.
  if (key >= Qt::Key_0 && key <= Qt::Key_3 && !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
    ChooseLevel(0, key - Qt::Key_0);
    return;
  }
  QDialog::keyPressEvent(event);
}
