#pragma once
// The character editor: one slot's 4 x 8 fat pixels, large, painted in the four greys (the
// left and the right button each with its own grey; keys 0-3 choose the left one), with
// flips, shifts, invert, copy and paste (as 16 hex digits) and clear. Each change goes to
// the conversion at once, so every screen naming the slot follows; a stroke of the mouse is
// one step, and so is a press of Space, which paints from the keyboard.
#include <QDialog>
#include <functional>

#include "Cell.h"

class QLabel;
class QPushButton;
class FatPixels;

struct CharacterEditorCommands {
  // Runs an action of the editor where the window runs its commands (errors shown there).
  std::function<void(const std::function<void()>&)> run;
  std::function<Cell(int slot)> character;
  std::function<void(int slot, const Cell& cell)> setCharacter;
  std::function<void()> beginStroke;
  std::function<void()> endStroke;
};

class CharacterEditor : public QDialog {
  Q_OBJECT
 public:
  CharacterEditor(QWidget* parent, CharacterEditorCommands commands);
  // Edits slot 0..255, showing its character as the codebook holds it now.
  void ShowSlot(int slot);
  int Slot() const { return slot_; }
  // The grey each button paints with, 0..3.
  int LeftLevel() const { return levels_[0]; }
  int RightLevel() const { return levels_[1]; }
  void ChooseLevel(int button, int level);  // button 0 left, 1 right

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void Edit(const std::function<void(Cell&)>& edit);
  void ShowLevels();

  CharacterEditorCommands commands_;
  int slot_ = 0;
  Cell cell_{};
  int levels_[2] = {3, 0};
  FatPixels* pixels_;
  QLabel* slotCaption_;
  QLabel* caption_;
  QPushButton* swatches_[4];
};
