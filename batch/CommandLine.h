#pragma once
// The command line of vorn-batch: steps run left to right, each checked in full before
// any of them runs.
#include <stdexcept>
#include <string>
#include <vector>

#include "Conversion.h"
#include "Exports.h"

enum class Command {
  Open,
  Scroll,
  Dither,
  Additive,
  Grid,
  Threshold,
  New,
  Append,
  Clear,
  AddCell,
  Slot,
  Screen,
  Process,
  Hover,
  PlaceSlot,
  LoadCodebook,
  SaveCodebook,
  SaveScreen,
  SaveView,
  Stats,
  Frame,
  Brightness,
  Contrast,
  Gamma,
  AutoLevels,
  DitherStrength,
  Optimise,
  Lock,
  Report,
  SaveProject,
  OpenProject,
  LoadScreen,
  Export,
  SwapSlots,
  MoveSlot,
  MergeSlots,
  Compact,
  SortSlots,
  Unlock,
  SetCharacter,
  FrameDelay,
  Undo,
  Redo,
  ProcessEach,
  Reopen,
  Match,
  Best,
};

struct Step {
  Command command = Command::Open;
  std::string shown;  // the option and its arguments as typed, for messages
  std::string
      path;  // Open, LoadCodebook, SaveCodebook, SaveScreen, SaveView, Report, the project, screen and export steps
  std::string text;  // Threshold, as typed
  int a = 0;        // Scroll H, AddCell/Hover/PlaceSlot X, Slot, Screen, Dither (a DitherKind), Additive/Grid (1 = on),
                    // Frame (a FrameMode), Brightness, Contrast, DitherStrength, Optimise slots, Lock first slot
  int b = 0;        // Scroll V, AddCell/Hover/PlaceSlot Y, Lock/Unlock last slot, the second slot of
                    // SwapSlots, MoveSlot and MergeSlots (their first in a); SetCharacter's slot is a
  double real = 0;  // Gamma
  View view = View::Source;
  ExportFormat format = ExportFormat::C;
  Cell cell{};  // SetCharacter
  std::vector<std::string> paths;  // ProcessEach
};

struct CommandLine {
  std::vector<Step> steps;
  bool verbose = false;
  int threads = 0;  // --threads: 1..64; 0 when not given
  bool help = false;
  bool version = false;
};

// A malformed command line; the message names the option or argument at fault.
class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// arguments without the program name.
CommandLine ParseCommandLine(const std::vector<std::string>& arguments);

// The --help text.
std::string HelpText();
