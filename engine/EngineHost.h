#pragma once
// What the engine needs of the window: option values, read when an operation needs
// them, and a progress position to set. The window implements it; tests script it.
#include <string>

class EngineHost {
 public:
  virtual ~EngineHost() = default;
  // The text of the "Diff threshold" field, as typed.
  virtual std::string DiffThresholdText() = 0;
  // 0..63 (the engine clamps anything else into range).
  virtual int ScreenNumber() = 0;
  // Shown on the progress bar; operations set it as they go and back to 0 when done.
  virtual void SetProgress(int position) = 0;
};
