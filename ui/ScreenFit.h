#pragma once
// Placing a fixed-size main window on a screen that may be too small for it (a small
// screen, or a large scale factor): centred when it fits; otherwise inside the available
// area, resizable, its content in a scroll area so every control can still be reached,
// and a status bar along the content's foot kept below the scroll area, always in sight.
// A window manager's frame is known only once the window is shown: the first time it is,
// the frame is brought inside the area too.
#include <QMargins>
#include <QRect>
#include <optional>
#include <vector>

class QMainWindow;
class QWidget;

// available: the screen's area free of panels, in the window's (device-independent) pixels.
// True when the content had to go into a scroll area.
bool PlaceWithin(QMainWindow& window, const QRect& available);

// Where a tool window of this frame size goes beside its owner's frame, so that it leaves the
// owner's views in sight: on its right where the area has room for it, else on its left, else
// nowhere (the window manager then places it, as it would over the owner); top edges level, or
// below the other tool windows already there (taken), 8 pixels apart.
std::optional<QPoint> PlaceBeside(const QRect& owner, const QSize& tool, const QRect& available,
                                  const std::vector<QRect>& taken = {});
// The same for a tool window about to be shown for the first time.
void PlaceBesideOwner(QWidget& tool, const QWidget& owner);

// The window's new content rectangle for a frame (its rectangle, and its edges around the
// content) to lie inside available: moved in by as little as it takes, and no larger than
// the area (a larger one keeps its top-left corner at the area's).
QRect FitFrame(const QRect& frame, const QMargins& edges, const QRect& available);
