#pragma once
// Drives a progress bar for commands that hold the event loop: the bar takes every value
// at once (value() follows), but is painted only once a command has run long enough to
// be seen, and then at most once a frame; a short command paints nothing.
#include <QElapsedTimer>

class QProgressBar;

class PacedProgress {
 public:
  explicit PacedProgress(QProgressBar* bar);
  // Clamped into the bar's range; 0 ends a command.
  void Show(int position);

 private:
  QProgressBar* bar_;
  QElapsedTimer running_;    // since the command's first step; invalid while idle
  QElapsedTimer lastPaint_;  // since the bar was last painted during this command
};
