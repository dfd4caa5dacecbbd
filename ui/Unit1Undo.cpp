// Edit > Undo and Redo: the conversion's history, named in the menu.
#include <QAction>
#include <QKeySequence>

#include "Unit1.h"

void TForm1::CreateUndoItems() {
  undo1_ = AddKeyedItem("Undo1", "&Undo", &TForm1::Undo1Click, {Qt::CTRL | Qt::Key_Z});
  redo1_ = AddKeyedItem("Redo1", "&Redo", &TForm1::Redo1Click,
                        {Qt::CTRL | Qt::SHIFT | Qt::Key_Z, Qt::CTRL | Qt::Key_Y});
  // Sets the captions and enabled states at once, since the items were created with bare verbs.
  ShowUndoState();
}

void TForm1::ShowUndoState() {
  // Does nothing until both items exist, so a call before CreateUndoItems is harmless.
  if (!undo1_ || !redo1_) return;
  // Joins verb and step with a space: "&Undo" and "Crop" give "&Undo Crop", while an empty step
  // leaves just "&Undo".
  const auto caption = [](const char* verb, const std::string& step) {
    return QString::fromUtf8(verb) + (step.empty() ? QString() : QStringLiteral(" ") + QString::fromStdString(step));
  };
  undo1_->setText(caption("&Undo", conversion_.UndoName()));
  undo1_->setEnabled(conversion_.CanUndo());
  redo1_->setText(caption("&Redo", conversion_.RedoName()));
  redo1_->setEnabled(conversion_.CanRedo());
}

void TForm1::Undo1Click() { conversion_.Undo(); }
void TForm1::Redo1Click() { conversion_.Redo(); }
