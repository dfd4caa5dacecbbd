#pragma once
// Placing a fixed-size main window on a screen that may be too small for it (a small
// screen, or a large scale factor): centred when it fits; otherwise inside the available
// area, resizable, its content in a scroll area so every control can still be reached.
#include <QRect>

class QMainWindow;

// available: the screen's area free of panels, in the window's (device-independent) pixels.
// True when the content had to go into a scroll area.
bool PlaceWithin(QMainWindow& window, const QRect& available);
