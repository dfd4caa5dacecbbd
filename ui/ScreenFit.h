#pragma once
// Placing a fixed-size main window on a screen that may be too small for it (a small
// screen, or a large scale factor): centred when it fits; otherwise inside the available
// area, resizable, its content in a scroll area so every control can still be reached,
// and a status bar along the content's foot kept below the scroll area, always in sight.
// A window manager's frame is known only once the window is shown: the first time it is,
// the frame is brought inside the area too.
#include <QMargins>
#include <QRect>

class QMainWindow;

// available: the screen's area free of panels, in the window's (device-independent) pixels.
// True when the content had to go into a scroll area.
bool PlaceWithin(QMainWindow& window, const QRect& available);

// The window's new content rectangle for a frame (its rectangle, and its edges around the
// content) to lie inside available: moved in by as little as it takes, and no larger than
// the area (a larger one keeps its top-left corner at the area's).
QRect FitFrame(const QRect& frame, const QMargins& edges, const QRect& available);
