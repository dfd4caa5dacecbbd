#pragma once
// The engine's options for tests: set by the test, with a record of the progress reported.
#include <string>
#include <vector>

#include "EngineHost.h"

class ScriptedHost : public EngineHost {
 public:
  std::string threshold = "8";
  int screen = 0;
  std::vector<int> progress;  // every position set, in order

  std::string DiffThresholdText() override { return threshold; }
  int ScreenNumber() override { return screen; }
  void SetProgress(int position) override { progress.push_back(position); }
};
