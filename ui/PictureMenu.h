#pragma once
// The "Picture" menu's items: Actual size, Fit and Fill; Tone...; the five dithers. The
// frame items and the dither items are each a group with one item checked.
#include <functional>

#include "Dither.h"
#include "Framing.h"

class QAction;
class QMenu;

// All null until the items are made.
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

// Adds the items to menu, with Actual size and Ordered 4 x 4 checked.
PictureMenuActions AddPictureItems(QMenu* menu, const PictureMenuCommands& commands);
// Checks the items of this frame and dither without triggering them (none before they are made).
void ShowPictureChoices(const PictureMenuActions& actions, FrameMode frame, DitherKind dither);
