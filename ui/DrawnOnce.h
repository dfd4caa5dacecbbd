#pragma once
// Parts of the window that come out the same every time they are drawn (a group box's
// frame and caption, a sunken panel, an empty progress groove), copied once drawn twice:
// a window built again in a running program draws none of them afresh.
// Only over the window's own plain background, where the copy is, pixel for pixel, what
// drawing there gives: the copy was drawn over the same colour, in the same pixel format.
#include <QString>
#include <QtGlobal>
#include <functional>

class QPainter;
class QPaintEvent;
class QRect;
class QStyleOption;
class QWidget;

// A copy's key: what the copy's pixels depend on, as numbers and texts (each number in a
// fixed number of characters, each text after its length, so that no two lists of them
// make the same key). Made for every paint, so kept cheap to make.
class CopyKey {
 public:
  // Room for a part's numbers, colours and a caption from the start: growing the text a
  // number at a time would move it again and again.
  explicit CopyKey(const char* part) : key_(QLatin1String(part)) { key_.reserve(256); }
  CopyKey& operator<<(quint32 number) {
    key_ += QChar(char16_t(number & 0xFFFF));
    key_ += QChar(char16_t(number >> 16));
    return *this;
  }
  CopyKey& operator<<(int number) { return *this << quint32(number); }
  CopyKey& operator<<(qint64 number) { return *this << quint32(quint64(number)) << quint32(quint64(number) >> 32); }
  CopyKey& operator<<(const QString& text) {
    *this << int(text.size());
    key_ += text;
    return *this;
  }
  const QString& Text() const { return key_; }

 private:
  QString key_;
};

// Paints area of widget as draw(painter) would: straight onto painter the first time, from
// then on from the copy kept under key, made by draw the second time; or straight onto
// painter wherever a copy would not come out the same (the
// widgets under it paint, a scaled painter, a screen of high density). key names all that
// the pixels depend on besides the painter's font and the background's colour.
void DrawOnce(QPainter* painter, const QWidget* widget, const QRect& area, CopyKey key,
              const std::function<void(QPainter*)>& draw);

// What a part's look depends on in its option: its size, state and the colours it is drawn in.
CopyKey& operator<<(CopyKey& key, const QStyleOption& option);

// Paints the whole of widget as paint() (its own paint event) does: in place the first time,
// then once more in place to keep what that left in the target as the copy, and from the
// copy after that; in place wherever DrawOnce would draw in place, where the paint is not
// of the whole widget, or where the widget paints all of itself (nothing under it is
// painted first). key names all that the pixels depend on besides the widget's size,
// font and layout direction and the background's colour; with overParent, also all that
// the parent's paint under the widget depends on, which may then paint there.
void PaintWidgetOnce(QWidget* widget, const QPaintEvent* event, CopyKey key, const std::function<void()>& paint,
                     bool overParent = false);
