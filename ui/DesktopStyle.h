#pragma once
// The program's styles: Fusion for the window, the plain "Windows" style for its scroll
// bars (a scroll step repaints its bar, and the plain one draws in a fraction of the time).
// Both draw the same pixels as the styles they stand for, and a dragged thumb never snaps
// back however far the pointer strays from its bar. Three savings at start-up:
// - the icons the window makes but seldom shows (the menu bar's overflow arrow) are read
//   when first drawn, since reading one loads all of Qt's image plugins;
// - a tall scroll bar's pages and a progress bar's groove are painted in strips, since
//   Qt's raster engine hands a translucent or patterned fill of 96 spans or more to
//   worker threads and waits for them, which costs more than the fill;
// - the parts that come out the same each time (sunken panels, the progress groove,
//   buttons, radio buttons and check boxes, the menu bar, line edits' panels, scroll bars
//   with nowhere to scroll) are drawn once a run and copied after (DrawnOnce.h), so a
//   window built again draws none of them afresh.
#include <QStyle>

void UseDesktopStyle();
QStyle* NewPlainStyle();  // for a scroll bar, which owns it
