#pragma once
// A window stand-in for tests: options set by the test, dialog answers queued by it,
// and a record of what the operations asked and reported.
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "FilesHost.h"

class ScriptedHost : public FilesHost {
 public:
  DitherMode dither = DitherMode::Ordered;
  bool additive = true;
  std::string threshold = "8";
  int screen = 0;

  std::vector<int> progress;                           // every position set, in order
  std::deque<std::optional<std::string>> openAnswers;  // nothing queued: cancel
  std::deque<std::optional<std::string>> saveAnswers;
  std::vector<OpenRequest> openRequests;
  std::vector<std::string> saveFilters;
  int h = 0, v = 0, hMinimum = 0, vMinimum = 0;
  std::string status;

  DitherMode DitherChoice() override { return dither; }
  bool AdditiveDither() override { return additive; }
  std::string DiffThresholdText() override { return threshold; }
  int ScreenNumber() override { return screen; }
  void SetProgress(int position) override { progress.push_back(position); }

  std::optional<std::string> ChooseFileToOpen(const OpenRequest& request) override {
    openRequests.push_back(request);
    return Next(openAnswers);
  }
  std::optional<std::string> ChooseFileToSave(const std::string& filter) override {
    saveFilters.push_back(filter);
    return Next(saveAnswers);
  }
  void SetScrollPositions(int newH, int newV) override {
    h = newH;
    v = newV;
  }
  void SetHorizontalMinimum(int minimum) override { hMinimum = minimum; }
  void SetVerticalMinimum(int minimum) override { vMinimum = minimum; }
  void SetStatusText(const std::string& text) override { status = text; }

 private:
  static std::optional<std::string> Next(std::deque<std::optional<std::string>>& queue) {
    if (queue.empty()) return std::nullopt;
    auto answer = queue.front();
    queue.pop_front();
    return answer;
  }
};
