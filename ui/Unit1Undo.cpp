// Edit > Undo and Redo: the conversion's history, named in the menu.
#include <QAction>
#include <QKeySequence>
#include <QMenu>

#include "Unit1.h"

void TForm1::AddUndoItems(QMenu* edit) {
  undo1_ = edit->addAction(QStringLiteral("&Undo"));
  undo1_->setObjectName(QStringLiteral("Undo1"));
  undo1_->setShortcut(QKeySequence(QStringLiteral("Ctrl+Z")));
  OnClick(undo1_, &TForm1::Undo1Click);
  redo1_ = edit->addAction(QStringLiteral("&Redo"));
  redo1_->setObjectName(QStringLiteral("Redo1"));
  redo1_->setShortcuts({QKeySequence(QStringLiteral("Ctrl+Shift+Z")), QKeySequence(QStringLiteral("Ctrl+Y"))});
  OnClick(redo1_, &TForm1::Redo1Click);
  edit->addSeparator();
  // Sets captions and enabled states straight away, so the menu is right before the first command
  // has run.
  ShowUndoState();
}

void TForm1::ShowUndoState() {
  // Both actions are null until AddUndoItems has made them, so an earlier call does nothing.
  if (!undo1_ || !redo1_) return;
  const auto caption = [](const char* verb, const std::string& step) {
    // A step called "Move slot" gives "&Undo Move slot"; an empty name leaves the bare verb
    // without a trailing space.
    return QString::fromUtf8(verb) + (step.empty() ? QString() : QStringLiteral(" ") + QString::fromStdString(step));
  };
  undo1_->setText(caption("&Undo", conversion_.UndoName()));
  undo1_->setEnabled(conversion_.CanUndo());
  redo1_->setText(caption("&Redo", conversion_.RedoName()));
  redo1_->setEnabled(conversion_.CanRedo());
}

// The new captions are not set here; ShowUndoState does that.
void TForm1::Undo1Click() { conversion_.Undo(); }
void TForm1::Redo1Click() { conversion_.Redo(); }
