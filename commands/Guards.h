#pragma once
// How a command that cannot run yet (no picture, nothing processed) ends, for every part of a
// conversion alike.
#include "FrontEnd.h"

enum class Guards {
  Quiet,   // does nothing, as the window's buttons do
  Refuse,  // raises Failure, so a script's mistake is not hidden
};

class Guard {
 public:
  Guard(FrontEnd& front, Guards guards) : front_(front), guards_(guards) {}
  // In Refuse, a command not ready raises the refusal; in Quiet it does nothing, and a
  // command the user runs (named) says why in the status line: "Process: no picture is open".
  bool Ready(bool ready, const char* refusal, const char* command = nullptr) const;

 private:
  FrontEnd& front_;
  Guards guards_;
};
