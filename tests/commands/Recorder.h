#pragma once
// A front end for tests: keeps every report the conversion made, in order.
#include <string>
#include <vector>

#include "FrontEnd.h"

inline bool operator==(const ScrollState& a, const ScrollState& b) {
  return a.h == b.h && a.v == b.v && a.hMinimum == b.hMinimum && a.vMinimum == b.vMinimum;
}

struct Recorder : FrontEnd {
  std::vector<int> progress;
  std::vector<ScrollState> scrolls;
  std::string status;

  void ShowProgress(int position) override { progress.push_back(position); }
  void ShowScroll(const ScrollState& scroll) override { scrolls.push_back(scroll); }
  void ShowStatus(const std::string& text) override { status = text; }
};
