#pragma once
// What a conversion reports to the program showing it. Every report is a value to show,
// never a request: a front end must not answer one by calling the conversion back.
#include <string>

// The scroll bars: positions h and v run from their minimum (0 or negative) to 0.
struct ScrollState {
  int h = 0;
  int v = 0;
  int hMinimum = 0;
  int vMinimum = 0;
};

class FrontEnd {
 public:
  virtual ~FrontEnd() = default;
  // A long command's progress: rising while it runs (0..192), back to 0 when done.
  virtual void ShowProgress(int /*position*/) {}
  // Positions and ranges after a command that moved them.
  virtual void ShowScroll(const ScrollState& /*scroll*/) {}
  // The status line, e.g. "Loaded /path/picture.jpg".
  virtual void ShowStatus(const std::string& /*text*/) {}
};
