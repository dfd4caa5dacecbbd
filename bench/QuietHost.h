#pragma once
// The engine host the benchmarks run with: the window's start-up choices (threshold 8,
// screen 0) and no progress shown.
#include <string>

#include "EngineHost.h"

class QuietHost : public EngineHost {
 public:
  std::string threshold = "8";  // the difference threshold's text, as typed in the window
  std::string DiffThresholdText() override { return threshold; }
  int ScreenNumber() override { return 0; }
  void SetProgress(int) override {}
};
