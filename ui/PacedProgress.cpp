#include "PacedProgress.h"

#include <QProgressBar>
#include <algorithm>

namespace {

constexpr qint64 kVisibleAfterMs = 100;  // shorter work is over before the eye sees a bar
constexpr qint64 kFrameMs = 16;

}  // namespace

PacedProgress::PacedProgress(QProgressBar* bar) : bar_(bar) {}

void PacedProgress::Show(int position) {
  // Qt ignores values outside the range; a position past the end shows the bar full.
  const int shown = std::clamp(position, bar_->minimum(), bar_->maximum());
  if (position <= bar_->minimum()) {
    // Done: shown empty with the next paint of the window.
    running_.invalidate();
    bar_->setValue(shown);
    if (!bar_->updatesEnabled()) bar_->setUpdatesEnabled(true);
    return;
  }
  if (!running_.isValid()) {
    running_.start();
    lastPaint_.invalidate();
    bar_->setUpdatesEnabled(false);
  }
  bar_->setValue(shown);
  if (running_.elapsed() < kVisibleAfterMs) return;
  if (lastPaint_.isValid() && lastPaint_.elapsed() < kFrameMs) return;
  // The command holds the event loop, so the bar is painted now.
  bar_->setUpdatesEnabled(true);
  bar_->repaint();
  bar_->setUpdatesEnabled(false);
  lastPaint_.start();
}
