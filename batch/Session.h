#pragma once
// One run of vorn-batch: the workspace, the option values the window's controls would
// hold, and each step done as the window does the same command.
#include <memory>
#include <ostream>
#include <string>

#include "CommandLine.h"
#include "FilesHost.h"
#include "Workspace.h"

// The window's controls as plain values. Moving a scroll position, or a minimum that
// pushes it, redraws the source as the scroll bar's change event does in the window.
class BatchHost : public FilesHost {
 public:
  explicit BatchHost(Workspace& ws) : ws_(ws) {}

  DitherMode dither = DitherMode::Ordered;
  bool additive = true;
  std::string threshold = "8";
  int screen = 0;
  int h = 0, v = 0, hMinimum = 0, vMinimum = 0;

  DitherMode DitherChoice() override { return dither; }
  bool AdditiveDither() override { return additive; }
  std::string DiffThresholdText() override { return threshold; }
  int ScreenNumber() override { return screen; }
  void SetProgress(int) override {}
  // No dialogs: every file comes from the command line.
  std::optional<std::string> ChooseFileToOpen(const OpenRequest&) override { return std::nullopt; }
  std::optional<std::string> ChooseFileToSave(const std::string&) override { return std::nullopt; }
  void SetScrollPositions(int newH, int newV) override;
  void SetHorizontalMinimum(int minimum) override;
  void SetVerticalMinimum(int minimum) override;
  void SetStatusText(const std::string&) override {}

 private:
  Workspace& ws_;
};

class Session {
 public:
  // Starts as the window does: codebook cleared and drawn, slot 0 highlighted.
  explicit Session(std::ostream& out);
  // Raises Failure (or another std::exception) when the step cannot be done.
  void Run(const Step& step);

 private:
  void PrintStats();

  std::ostream& out_;
  std::unique_ptr<Workspace> ws_;
  BatchHost host_;
};
