#pragma once
// Parts of the window that come out the same every time they are drawn (a group box's
// frame and caption, a sunken panel, an empty progress groove), drawn once a run and
// copied after: a window built again in a running program draws none of them afresh.
// Only over the window's own plain background, where the copy is, pixel for pixel, what
// drawing there gives: the copy was drawn over the same colour, in the same pixel format.
#include <QString>
#include <functional>

class QPainter;
class QRect;
class QWidget;

// Paints area of widget as draw(painter) would: from the copy kept under key, made by draw
// the first time, or straight onto painter where a copy would not come out the same (the
// widgets under it paint, a scaled painter, a screen of high density). key names all that
// the pixels depend on besides the painter's font and the background's colour.
void DrawOnce(QPainter* painter, const QWidget* widget, const QRect& area, const QString& key,
              const std::function<void(QPainter*)>& draw);
