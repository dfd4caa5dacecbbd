#pragma once
// What the file operations need of the window beyond the engine's options: the two file
// dialogs, the scroll bars and the status text. The window implements it; tests script it.
#include <optional>
#include <string>

#include "EngineHost.h"

// Filters are written "description|pattern;pattern", e.g. "Raw Data file (*.raw)|*.raw".
struct OpenRequest {
  std::string filter;
  std::string initialName;       // e.g. "*.raw"
  std::string defaultExtension;  // e.g. "raw"
};

class FilesHost : public EngineHost {
 public:
  // The path chosen in the open dialog, or nothing when cancelled.
  virtual std::optional<std::string> ChooseFileToOpen(const OpenRequest& request) = 0;
  // The path chosen in the save dialog, which proposes the last chosen path; nothing when cancelled.
  virtual std::optional<std::string> ChooseFileToSave(const std::string& filter) = 0;
  // Scroll positions h (ScrollBar1) and v (ScrollBar2); setting one that changes reports
  // a scroll change, as the user's scrolling would.
  virtual void SetScrollPositions(int h, int v) = 0;
  virtual void SetHorizontalMinimum(int minimum) = 0;
  virtual void SetVerticalMinimum(int minimum) = 0;
  virtual void SetStatusText(const std::string& text) = 0;
};
