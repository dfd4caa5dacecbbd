#pragma once
// Drives a progress bar for commands that hold the event loop. A shown bar takes a
// command's values only once it has run long enough to be seen, and then at most one a
// frame, painting each; a short command leaves it as it was. Its end empties the bar.
// A hidden bar takes every value (it has nothing to paint).
#include <QElapsedTimer>

class QProgressBar;
class QProgressDialog;

class PacedProgress {
 public:
  explicit PacedProgress(QProgressBar* bar);
  // Clamped into the bar's range; 0 ends a command.
  void Show(int position);

 private:
  QProgressBar* bar_;
  QElapsedTimer running_;    // since the command's first step; invalid while idle
  QElapsedTimer lastValue_;  // since the bar last took a value during this command
  int clockedAt_ = 0;        // the position at which the clock was last read
};

// A long command's pause for events: paints, timers and the progress dialog's own always, the
// user's input only once the dialog shows and keeps it from the windows below. Until then a
// click or a key waits for the command to end, instead of starting another one inside it.
void LetEventsThrough(const QProgressDialog& progress);
