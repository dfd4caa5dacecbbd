#pragma once
// The "Picture" menu: Actual size, Fit and Fill; Tone...; the five dithers. The frame
// items and the dither items are each a group with one item checked.
#include <functional>

#include "Dither.h"
#include "Framing.h"

class QAction;
class QMenuBar;

struct PictureMenuActions {
  QAction* frames[3];  // by FrameMode
  QAction* tone;
  QAction* dithers[5];  // by DitherKind
};

struct PictureMenuCommands {
  std::function<void(FrameMode)> chooseFrame;
  std::function<void()> openTone;
  std::function<void(DitherKind)> chooseDither;
};

// Adds the menu to bar, with Actual size and Ordered 4 x 4 checked.
PictureMenuActions AddPictureMenu(QMenuBar* bar, const PictureMenuCommands& commands);
// Checks the items of this frame and dither without triggering them.
void ShowPictureChoices(const PictureMenuActions& actions, FrameMode frame, DitherKind dither);
