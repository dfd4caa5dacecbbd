#include "PacedProgress.h"

#include <QCoreApplication>
#include <QLocale>
#include <QProgressBar>
#include <QProgressDialog>
#include <algorithm>

namespace {

constexpr qint64 kVisibleAfterMs = 100;  // shorter work is over before the eye sees a bar
constexpr qint64 kFrameMs = 16;
// Positions between looks at the clock: a command reports one a row, each well under a
// millisecond, and reading the clock at every one costs more than the row's own report.
constexpr int kClockStride = 8;

}  // namespace

PacedProgress::PacedProgress(QProgressBar* bar) : bar_(bar) {
  // Each value is formatted as the bar's text even when no text shows; the C locale's
  // numbers cost far less than asking the system's locale.
  bar_->setLocale(QLocale::c());
}

void PacedProgress::Show(int position) {
  // Qt ignores values outside the range; a position past the end shows the bar full.
  const int shown = std::clamp(position, bar_->minimum(), bar_->maximum());
  if (position <= bar_->minimum()) {
    running_.invalidate();  // done: the bar empties, painting itself if it showed anything
    bar_->setValue(shown);
    return;
  }
  // A hidden bar paints nothing, so it may as well follow every value.
  if (!bar_->isVisible()) {
    bar_->setValue(shown);
    return;
  }
  if (!running_.isValid()) {
    running_.start();
    lastValue_.invalidate();
  } else if (position > clockedAt_ && position < clockedAt_ + kClockStride) {
    return;
  }
  clockedAt_ = position;
  if (running_.elapsed() < kVisibleAfterMs) return;
  if (lastValue_.isValid() && lastValue_.elapsed() < kFrameMs) return;
  // The command holds the event loop, so the bar paints itself as it takes the value.
  bar_->setValue(shown);
  lastValue_.start();
}

void LetEventsThrough(const QProgressDialog& progress) {
  QCoreApplication::processEvents(progress.isVisible() ? QEventLoop::AllEvents : QEventLoop::ExcludeUserInputEvents);
}
