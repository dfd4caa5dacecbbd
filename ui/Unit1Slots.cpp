// The main window's hand touches: painting the result with the chosen slot, picking a cell's
// slot, the codebook view's slot operations (context menu, drag, keys), the Edit menu's
// character editor. Each is one command of the conversion.
#include <QAction>
#include <QInputDialog>
#include <QMenu>
#include <QPainter>

#include "CharacterEditor.h"
#include "Controls.h"
#include "ScreenFit.h"
#include "Unit1.h"

namespace {

constexpr QRgb kLockMark = 0xFFFF9000;  // an orange corner on a locked slot of the codebook view

// The slot under codebook-view position (x, y), or -1 outside the view.
int SlotAt(int x, int y) {
  // Checked before dividing: integer division rounds toward zero, so a small negative x would
  // otherwise count as column 0.
  if (x < 0 || y < 0 || x >= kCodebookViewWidth || y >= kCodebookViewHeight) return -1;
  // Slots run row by row: row 2, column 3 is slot 2 * kSlotsPerCodebookRow + 3.
  return kSlotsPerCodebookRow * (y / kCellHeight) + x / kCellViewWidth;
}

// The screen cell an arrow key moves cell to, kept within the screen; none for another key.
std::optional<QPoint> CellAfterArrow(QPoint cell, int key) {
  // At an edge an arrow key gives back the same cell, not nullopt, so callers still report it;
  // nullopt means the key was no arrow.
  switch (key) {
    case Qt::Key_Left: return QPoint(std::max(cell.x() - 1, 0), cell.y());
    case Qt::Key_Right: return QPoint(std::min(cell.x() + 1, kColumns - 1), cell.y());
    case Qt::Key_Up: return QPoint(cell.x(), std::max(cell.y() - 1, 0));
    case Qt::Key_Down: return QPoint(cell.x(), std::min(cell.y() + 1, kRows - 1));
    default: return std::nullopt;
  }
}

}  // namespace

void TForm1::ConnectSlotControls() {
  // Without tracking, moves arrive only while a button is held, and the cell report could not
  // follow a hovering pointer.
  Image4->setMouseTracking(true);
  // A press, a release and a key can each change both views, so these three pass this mask to Run;
  // a drag passes kResult, a plain move kNoView.
  const unsigned painted = kResult | kCodebook;
  connect(Image4, &SurfaceImage::MouseDown, this,
          [this, painted](int x, int y) { Run([=, this] { Image4MouseDown(x, y); }, painted); });
  connect(Image4, &SurfaceImage::Dragged, this,
          [this](int x, int y) { Run([=, this] { Image4Dragged(x, y); }, kResult); });
  connect(Image4, &SurfaceImage::MouseUp, this,
          [this, painted](int x, int y) { Run([=, this] { Image4MouseUp(x, y); }, painted); });
  connect(Image4, &SurfaceImage::MouseMove, this,
          [this](int x, int y) { Run([=, this] { Image4MouseMove(x, y); }, kNoView); });
  connect(Image4, &SurfaceImage::Left, this, [this] { Run([this] { Image4Left(); }, kNoView); });
  connect(Image4, &SurfaceImage::ContextMenu, this,
          [this](int x, int y) { Run([=, this] { Image4ContextMenu(x, y); }, kCodebook); });

  // The result from the keyboard: the arrow keys move the hover box over its cells, each named
  // in the status line; Enter or Space puts the slot chosen in the codebook into the cell (a
  // step each), and the menu key chooses the cell's slot.
  Image4->setFocusPolicy(Qt::StrongFocus);
  connect(Image4, &SurfaceImage::KeyPressed, this,
          [this, painted](int key) { Run([=, this] { Image4KeyPress(key); }, painted); });

  // The preview from the keyboard: the arrow keys move a cell box over it (the result boxes the
  // same cell, as under the pointer), Enter or Space adds that cell to the codebook.
  Image3->setFocusPolicy(Qt::StrongFocus);
  connect(Image3, &SurfaceImage::KeyPressed, this,
          [this](int key) { Run([=, this] { Image3KeyPress(key); }, kCodebook); });

  // Lets the view take the keyboard focus by Tab or click; without focus its KeyPressed handler
  // would get no keys.
  Image5->setFocusPolicy(Qt::StrongFocus);
  connect(Image5, &SurfaceImage::MouseDown, this,
          [this](int x, int y) { Run([=, this] { Image5MouseDown(x, y); }, kNoView); });
  connect(Image5, &SurfaceImage::MouseUp, this, [this](int x, int y) { Run([=, this] { Image5MouseUp(x, y); }); });
  connect(Image5, &SurfaceImage::DoubleClicked, this,
          [this](int x, int y) { Run([=, this] { Image5DoubleClick(x, y); }, kCodebook); });
  connect(Image5, &SurfaceImage::ContextMenu, this,
          [this](int x, int y) { Run([=, this] { Image5ContextMenu(x, y); }); });
  connect(Image5, &SurfaceImage::KeyPressed, this, [this](int key) { Run([=, this] { Image5KeyPress(key); }); });
  // Reads the locks at each painting, so a repaint is enough to show a change. The mark is 3
  // pixels wide and 2 high in the slot's top right corner, hence the full cell width less 3.
  Image5->SetOverlay([this](QPainter& painter) {
    const auto& locked = conversion_.LockedSlots();
    for (int s = 0; s < kSlots; ++s)
      if (locked[s])
        painter.fillRect(kCellViewWidth * (s % kSlotsPerCodebookRow) + kCellViewWidth - 3,
                         kCellHeight * (s / kSlotsPerCodebookRow), 3, 2, QColor::fromRgba(kLockMark));
  });
}

void TForm1::FillEditMenu(QMenu* edit) {
  // The character editor is given these same two actions later, so undo1_ and redo1_ must exist
  // before this menu is filled.
  edit->addAction(undo1_);
  edit->addAction(redo1_);
  edit->addSeparator();
  edit->addAction(KeyedItem("EditCharacter1"));
}

void TForm1::AddSlotItems(QMenu* menu) {
  menu->addSeparator();
  // One row per item: its object name, its caption and the handler that OnClick ties to it. A new
  // item needs just a row here and its method.
  const struct {
    const char* name;
    const char* caption;
    void (TForm1::*handler)();
  } items[] = {{"SwapSlot1", "&Swap Slot\u2026", &TForm1::SwapSlot1Click},
               {"MoveSlot1", "&Move Slot\u2026", &TForm1::MoveSlot1Click},
               {"MergeSlot1", "Mer&ge Slot\u2026", &TForm1::MergeSlot1Click},
               {"LockSlot1", "&Lock Slot", &TForm1::LockSlot1Click},
               {"UnlockSlot1", "&Unlock Slot", &TForm1::UnlockSlot1Click},
               {"CompactSlots1", "Com&pact", &TForm1::CompactSlots1Click},
               {"SortSlots1", "Sor&t by Use", &TForm1::SortSlots1Click},
               {"FindSlot1", "&Find Slot in Screen", &TForm1::FindSlot1Click}};
  for (const auto& item : items) {
    QAction* action = menu->addAction(QString::fromUtf8(item.caption));
    action->setObjectName(QLatin1String(item.name));
    OnClick(action, item.handler);
  }
}

// Turns a cursor outside 0..kLastSlot into nullopt, so callers can use the result as an index
// without a further check.
std::optional<int> TForm1::CursorSlot() const {
  const int cursor = conversion_.Work().CodebookCursor;
  if (cursor < 0 || cursor > kLastSlot) return std::nullopt;
  return cursor;
}

// Gives the slot entered, or nullopt when the dialog is not accepted. The dialog itself keeps the
// number within 0..kLastSlot.
std::optional<int> TForm1::AskSlot(const QString& title, const QString& question) {
  QInputDialog ask(this);
  ask.setObjectName(QStringLiteral("SlotDialog1"));
  ask.setWindowTitle(title);
  ask.setLabelText(question);
  ask.setInputMode(QInputDialog::IntInput);
  ask.setIntRange(0, kLastSlot);
  // The number starts at the cursor's slot, or at 0 when there is none.
  ask.setIntValue(CursorSlot().value_or(0));
  if (seams_.runSlotsDialog) return seams_.runSlotsDialog(ask);
  if (ask.exec() == QDialog::Accepted) return ask.intValue();
  return std::nullopt;
}

// ---- painting the result ----

void TForm1::Image4MouseDown(int x, int y) {
  // A press refused here leaves painting_ false, so the drag and the release that follow it do
  // nothing either.
  if (!conversion_.HasResult() || x < 0 || y < 0 || x > kLastViewX || y > kLastViewY) return;
  // Opens the stroke that Image4MouseUp closes with EndStroke; the cells painted in between belong
  // to it.
  conversion_.BeginStroke();
  // Set before PlaceSlot, so that if placing throws, the release still finds a stroke to end.
  painting_ = true;
  paintedSinceCellReport_ = true;
  lastPaint_ = QPoint(x, y);
  conversion_.PlaceSlot(x, y);
}

void TForm1::Image4Dragged(int x, int y) {
  if (!painting_) return;
  // Every cell on the way, however fast the pointer moves: the line walked a view pixel at a time.
  const QPoint from = lastPaint_, to(std::clamp(x, 0, kLastViewX), std::clamp(y, 0, kLastViewY));
  // The longer of the two distances, so each step moves at most one pixel along either axis and no
  // cell on the walked line is jumped. With no movement it is 0, and the loop with its division
  // does not run.
  const int steps = std::max(std::abs(to.x() - from.x()), std::abs(to.y() - from.y()));
  // The cell painted last, so the walk does not place the slot there again.
  QPoint cell(from.x() / kCellViewWidth, from.y() / kCellHeight);
  for (int i = 1; i <= steps; ++i) {
    // From (10, 4) to (14, 6) there are 4 steps: (11, 4), (12, 5), (13, 5) and (14, 6). Each is
    // worked out from the start, so rounding does not add up.
    const QPoint at(from.x() + (to.x() - from.x()) * i / steps, from.y() + (to.y() - from.y()) * i / steps);
    const QPoint next(at.x() / kCellViewWidth, at.y() / kCellHeight);
    if (next == cell) continue;
    cell = next;
    conversion_.PlaceSlot(at.x(), at.y());
  }
  // The clamped point is kept, so a drag that leaves the view goes on from its edge.
  lastPaint_ = to;
  ShowCellReport(conversion_.CellReport(to.x(), to.y()));
}

void TForm1::Image4MouseUp(int x, int y) {
  if (!painting_) return;
  // Paints the last stretch up to the release point. It must come before painting_ is cleared,
  // since Image4Dragged returns at once without it.
  Image4Dragged(x, y);
  painting_ = false;
  conversion_.EndStroke();
}

void TForm1::Image4MouseMove(int x, int y) {
  // During a stroke Image4Dragged does the reporting.
  if (painting_) return;
  ShowCellReport(conversion_.CellReport(x, y));
}

void TForm1::Image4ContextMenu(int x, int y) {
  if (x < 0) {  // the menu key: the cell the arrow keys reached
    x = kCellViewWidth * resultKeyCell_.x();
    y = kCellHeight * resultKeyCell_.y();
  }
  if (!conversion_.HasResult()) return;
  conversion_.PickCellSlot(x, y);
  ShowCellReport(conversion_.CellReport(x, y));
}

// Puts a cell's report in the status line. The first report also saves what stood there, for
// Image4Left to bring back; later ones leave the saved text alone, or it would be replaced by an
// earlier report.
void TForm1::ShowCellReport(const std::string& report) {
  if (report.empty()) return;
  const bool first = !cellReported_;
  // The text and the summary flag are read before ShowStatus, so nothing it changes can reach the
  // saved values.
  const QString before = StatusPanel->text();
  const bool summary = summaryShown_;
  ShowStatus(report);
  if (first) {
    beforeCellReport_ = before;
    summaryBeforeCellReport_ = summary;
    // Starts the record of painting afresh. A first report made in mid-stroke starts it as true,
    // so the stroke under way is counted; after a plain hover it starts as false until
    // Image4MouseDown sets it.
    paintedSinceCellReport_ = painting_;
  }
  cellReported_ = true;
}

void TForm1::Image4Left() {
  // Nothing to bring back without a report, and a stroke that strays outside the view keeps its
  // own.
  if (!cellReported_ || painting_) return;
  if (summaryBeforeCellReport_ && paintedSinceCellReport_ && conversion_.HasPicture()) {
    ShowSummary();  // counted again: the stroke changed the screen
    return;
  }
  // No summary to recount, so the saved text is still right and goes back as it was.
  ShowStatus(beforeCellReport_.toStdString());
  summaryShown_ = summaryBeforeCellReport_;  // and it follows later changes again
}

void TForm1::Image4KeyPress(int key) {
  // resultKeyCell_ is the arrow keys' own position, in cells; the mouse handlers here do not move
  // it.
  const QPoint at = resultKeyCell_;
  if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space) {
    if (painting_) return;  // not in the middle of a stroke of the mouse, which it would end
    if (!conversion_.HasResult()) return ShowStatus("Place a slot: no screen has been processed yet");
    // A press and a release at the same point make a stroke of one cell: the press places the
    // slot, and the release walks 0 steps, reports the cell and ends the stroke.
    Image4MouseDown(kCellViewWidth * at.x(), kCellHeight * at.y());
    Image4MouseUp(kCellViewWidth * at.x(), kCellHeight * at.y());
    return;
  }
  const std::optional<QPoint> cell = CellAfterArrow(at, key);
  // Other keys leave the box and the status line alone.
  if (!cell) return;
  resultKeyCell_ = *cell;
  const int x = kCellViewWidth * cell->x(), y = kCellHeight * cell->y();
  // The handlers work in view pixels, so the cell is given by its top left corner.
  conversion_.Hover(x, y);
  ShowHoverBox(x, y);
  ShowCellReport(conversion_.CellReport(x, y));
}

void TForm1::Image3KeyPress(int key) {
  // Kept apart from resultKeyCell_, so each view remembers where its own arrow keys stopped.
  const QPoint at = keyCell_;
  if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space) {
    // Goes through the mouse handler, so a cell added by key takes the same path as a clicked one.
    Image3MouseUp(kCellViewWidth * at.x(), kCellHeight * at.y());
    // Without a picture there is no cell to add, so the message is left out.
    if (conversion_.HasPicture())
      ShowStatus(QStringLiteral("Cell %1,%2 added to the codebook unless a slot holds it")
                     .arg(at.x())
                     .arg(at.y())
                     .toStdString());
    return;
  }
  const std::optional<QPoint> cell = CellAfterArrow(at, key);
  if (!cell) return;
  keyCell_ = *cell;
  Image3MouseMove(kCellViewWidth * cell->x(), kCellHeight * cell->y());
  ShowStatus(QStringLiteral("Preview cell %1,%2").arg(cell->x()).arg(cell->y()).toStdString());
}

// ---- the codebook view ----

void TForm1::Image5MouseDown(int x, int y) {
  // A press outside the view stores -1, which keeps Image5MouseUp from taking it as the start of a
  // move.
  pressedSlot_ = SlotAt(x, y);
  pressedAt_ = QPoint(x, y);
}

void TForm1::Image5MouseUp(int x, int y) {
  // Takes the pressed slot and clears it before acting, so a move that throws leaves no old start
  // behind for the next release.
  const int from = pressedSlot_, to = SlotAt(x, y);
  pressedSlot_ = -1;
  // A click that wavers over the edge of its slot is still a click: a move needs half a slot.
  const bool dragged = (QPoint(x, y) - pressedAt_).manhattanLength() >= kCellViewWidth / 2;
  // A move needs both ends on slots, two different slots and enough distance. Anything else falls
  // through and counts as a click where the button was released.
  if (from >= 0 && to >= 0 && from != to && dragged) {
    conversion_.MoveSlot(from, to);
    // The cursor goes along to the slot's new place.
    conversion_.SelectSlot(to);
    ShowStatus(QStringLiteral("Moved slot %1 to %2").arg(from).arg(to).toStdString());
    return;
  }
  conversion_.PickSlot(x, y);
}

void TForm1::Image5DoubleClick(int x, int y) {
  if (SlotAt(x, y) < 0) return;
  // Picks first, because EditCharacter1Click opens on the cursor's slot.
  conversion_.PickSlot(x, y);
  EditCharacter1Click();
}

void TForm1::Image5ContextMenu(int x, int y) {
  // A negative x means the menu key, as in Image4ContextMenu; the slot is then the cursor's, and
  // the menu opens beside it rather than at the pointer.
  const bool atPointer = x >= 0;
  const int slot = atPointer ? SlotAt(x, y) : CursorSlot().value_or(-1);
  // Without a slot under the pointer or a cursor, no menu opens.
  if (slot >= 0) ShowSlotMenu(slot, atPointer);
}

void TForm1::Image5KeyPress(int key) {
  // Without a cursor the keys start from the last slot, the same one the editor then opens on.
  const int cursor = CursorSlot().value_or(kLastSlot);
  switch (key) {
    // Left and Right step through the slot numbers, so from the start of a row Left goes to the
    // end of the row above; they stop at 0 and kLastSlot.
    case Qt::Key_Left: conversion_.SelectSlot(std::max(cursor - 1, 0)); break;
    case Qt::Key_Right: conversion_.SelectSlot(std::min(cursor + 1, kLastSlot)); break;
    case Qt::Key_Up:
      // Up in the first row keeps the slot. Stopping at 0 instead would also change the column.
      // Down does the same in the last row.
      conversion_.SelectSlot(cursor >= kSlotsPerCodebookRow ? cursor - kSlotsPerCodebookRow : cursor);
      break;
    case Qt::Key_Down:
      conversion_.SelectSlot(cursor + kSlotsPerCodebookRow <= kLastSlot ? cursor + kSlotsPerCodebookRow : cursor);
      break;
    case Qt::Key_Return:
    case Qt::Key_Enter: EditCharacter1Click(); break;
    default: return;
  }
}

// Builds the menu for one slot, with the cursor's slot as the other partner of swap, move and
// merge, and runs the chosen item after the menu has closed.
void TForm1::ShowSlotMenu(int slot, bool atPointer) {
  QMenu menu(this);
  menu.setObjectName(QStringLiteral("SlotMenu1"));
  std::vector<std::function<void()>> runs;
  // Each action carries the index of its function in runs. Separators add no function, so an
  // action's place in the menu would not do as that index.
  const auto add = [&](const char* name, const QString& caption, bool enabled, std::function<void()> run) {
    QAction* action = menu.addAction(caption);
    action->setObjectName(QLatin1String(name));
    action->setEnabled(enabled);
    action->setData(static_cast<int>(runs.size()));
    runs.push_back(std::move(run));
  };
  const std::optional<int> cursor = CursorSlot();
  // Swap, move and merge need a cursor on a different slot; otherwise the three items show
  // disabled.
  const bool other = cursor && *cursor != slot;
  // The 0 serves just the captions of the items disabled for want of a cursor.
  const int a = cursor.value_or(0);
  const bool locked = conversion_.LockedSlots()[slot];
  // Selects the slot first, because EditCharacter1Click opens on the cursor's slot and not on the
  // one the menu was opened for.
  add("SlotEdit1", QStringLiteral("&Edit Character of Slot %1\u2026").arg(slot), true, [this, slot] {
    conversion_.SelectSlot(slot);
    EditCharacter1Click();
  });
  menu.addSeparator();
  add("SlotSwap1", QStringLiteral("&Swap with Slot %1").arg(a), other, [this, a, slot] {
    conversion_.SwapSlots(a, slot);
    conversion_.SelectSlot(slot);
  });
  add("SlotMove1", QStringLiteral("&Move Slot %1 Here").arg(a), other, [this, a, slot] {
    conversion_.MoveSlot(a, slot);
    conversion_.SelectSlot(slot);
  });
  // The cursor's slot comes first in the call: it is the one merged into, as the caption says.
  add("SlotMerge1", QStringLiteral("Mer&ge into Slot %1").arg(a), other,
      [this, a, slot] { conversion_.MergeSlots(a, slot); });
  // One item with two faces. The lock state read above picks its name and caption and is captured
  // by value, so the action does the opposite of what was shown.
  add(locked ? "SlotUnlock1" : "SlotLock1", locked ? QStringLiteral("&Unlock") : QStringLiteral("&Lock"), true,
      [this, slot, locked] { conversion_.LockSlots(slot, slot, !locked); });
  menu.addSeparator();
  add("SlotCompact1", QStringLiteral("Com&pact"), true, [this] { CompactSlots1Click(); });
  add("SlotSort1", QStringLiteral("Sor&t by Use"), true, [this] { SortSlots1Click(); });
  QAction* chosen = nullptr;
  if (seams_.runContextMenu) {
    chosen = seams_.runContextMenu(menu);
  } else {
    // For the menu key: the lower left corner of the slot, hence row + 1, so the menu does not
    // cover the slot it is about.
    const QPoint below(kCellViewWidth * (slot % kSlotsPerCodebookRow), kCellHeight * (slot / kSlotsPerCodebookRow + 1));
    chosen = menu.exec(atPointer ? QCursor::pos() : Image5->mapToGlobal(below));
  }
  // chosen is null when the menu is dismissed. The enabled check also covers a seam that answers
  // with a disabled item.
  if (chosen && chosen->isEnabled() && chosen->data().isValid()) runs[chosen->data().toInt()]();
}

// ---- the Edit and Codebook menus' slot items ----

void TForm1::EditCharacter1Click() {
  // The editor is made on first use and then kept. Its work on the conversion goes through these
  // functions, so it needs no access to the form's own members.
  if (!editor_) {
    CharacterEditorCommands commands;
    // Edits can change both the codebook and the cells of the result that show it, so both views
    // are passed to Run.
    commands.run = [this](const std::function<void()>& action) { Run(action, kResult | kCodebook); };
    commands.character = [this](int slot) { return conversion_.Character(slot); };
    commands.setCharacter = [this](int slot, const Cell& cell) { conversion_.SetCharacter(slot, cell); };
    commands.beginStroke = [this] { conversion_.BeginStroke(); };
    commands.endStroke = [this] { conversion_.EndStroke(); };
    editor_ = new CharacterEditor(this, std::move(commands));
    // Undo and Redo by their keys while painting there too: the editor is a window of its own.
    editor_->addActions({undo1_, redo1_});
    PlaceBesideOwner(*editor_, *this);  // so the cells it repaints stay in sight
  }
  // Set at each call, so an editor already open changes to the slot now under the cursor.
  editor_->ShowSlot(CursorSlot().value_or(kLastSlot));
  editor_->show();
  editor_->raise();
  editor_->activateWindow();
}

void TForm1::SwapSlot1Click() {
  const std::optional<int> a = CursorSlot();
  if (!a) return ShowStatus("Choose a slot in the codebook first");
  // A cancelled dialog gives nullopt and changes nothing. After a swap the cursor goes to slot b,
  // where the character of a now is.
  if (const auto b = AskSlot(QStringLiteral("Swap Slot"), QStringLiteral("Swap slot %1 with slot:").arg(*a))) {
    conversion_.SwapSlots(*a, *b);
    conversion_.SelectSlot(*b);
  }
}

void TForm1::MoveSlot1Click() {
  const std::optional<int> a = CursorSlot();
  if (!a) return ShowStatus("Choose a slot in the codebook first");
  // As with the swap, the cursor follows the moved slot to its new number.
  if (const auto b = AskSlot(QStringLiteral("Move Slot"), QStringLiteral("Move slot %1 to slot:").arg(*a))) {
    conversion_.MoveSlot(*a, *b);
    conversion_.SelectSlot(*b);
  }
}

void TForm1::MergeSlot1Click() {
  const std::optional<int> a = CursorSlot();
  if (!a) return ShowStatus("Choose a slot in the codebook first");
  // The caption names %1 twice, and the one arg call fills both places.
  if (const auto b = AskSlot(QStringLiteral("Merge Slot"),
                             QStringLiteral("Merge into slot %1 (its cells then name slot %1) the slot:").arg(*a)))
    conversion_.MergeSlots(*a, *b);
}

void TForm1::LockSlot1Click() {
  const std::optional<int> a = CursorSlot();
  if (!a) return ShowStatus("Choose a slot in the codebook first");
  // LockSlots takes a first and a last slot; giving the same one twice locks just that slot.
  conversion_.LockSlots(*a, *a, true);
}

void TForm1::UnlockSlot1Click() {
  const std::optional<int> a = CursorSlot();
  if (!a) return ShowStatus("Choose a slot in the codebook first");
  conversion_.LockSlots(*a, *a, false);
}

void TForm1::CompactSlots1Click() {
  // The count for the status line comes from the call itself, so the message can be made only
  // after compacting.
  const int kept = conversion_.CompactSlots();
  ShowStatus(QStringLiteral("Compact: %1 slots kept").arg(kept).toStdString());
}

void TForm1::SortSlots1Click() {
  conversion_.SortSlotsByUse();
  ShowStatus("Slots sorted by use, the most used first");
}

void TForm1::FindSlot1Click() {
  const std::optional<int> a = CursorSlot();
  // FindSlotCells takes no slot, so the cursor is checked here first; a itself goes just into the
  // message.
  if (!a) return ShowStatus("Choose a slot in the codebook first");
  if (!conversion_.HasResult()) return ShowStatus("Find Slot in Screen: no screen has been processed yet");
  const int found = conversion_.FindSlotCells();
  ShowStatus(QStringLiteral("Slot %1: %2 cells of screen %3 marked")
                 .arg(*a)
                 .arg(found)
                 .arg(conversion_.Screen())
                 .toStdString());
}
