#pragma once
// The program's style: Fusion, except that the icons the window makes at start-up but
// seldom shows (the menu bar's overflow arrow) are read when first drawn. Reading one
// loads all of Qt's image plugins, a good part of the window's start-up.
void UseDesktopStyle();
