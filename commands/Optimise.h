#pragma once
// The optimiser's commands over the work: Optimise, the seen error, the quality report and the
// error views. Each command is described where Conversion forwards to it.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "FrontEnd.h"
#include "Guards.h"
#include "Matching.h"
#include "Picture.h"
#include "Quality.h"

class EngineHost;
class WorkHistory;
class WorkState;
struct ScreenCells;
struct WorkRecords;
struct Workspace;

// What Optimise did.
struct OptimiseSummary {
  bool cancelled = false;    // nothing changed
  bool keptOld = false;      // the codebook was at least as good and stays
  int screens = 0;           // recorded screens fitted, 1..64
  int slotsFilled = 0;       // non-empty slots now, 0..256
  std::uint64_t sad = 0;     // total over every recorded screen now
  std::uint64_t oldSad = 0;  // the same before
  bool seen = false;         // fitted as seen: the figures below, not the SAD ones, tell how well
  double seenError = 0;      // the mean seen error (kSeenSigma) of the screens fitted, now
  int screensWorse = 0;      // screens whose SAD ended above the one before
  std::uint64_t sadLost = 0, sadGained = 0;  // over those screens, and over the others
};

// The quality report over every recorded screen.
// The seen error of one screen at a normal distance (kSeenSigma) and close up (kSeenSigmaClose);
// not known for a screen whose picture's greys were not kept (one from an older project).
struct SeenFigures {
  bool known = false;
  double normal = 0;
  double close = 0;
};

struct QualityReport {
  std::vector<ScreenQuality> screens;  // in screen order
  std::vector<SeenFigures> seen;       // beside each screen
  int slotsFilled = 0;                 // non-empty slots of the codebook
  std::uint64_t sad = 0;               // over every recorded screen
  int exactCells = 0;
  SeenFigures seenOverall;             // the mean over the screens whose seen error is known
  std::vector<std::int64_t> sadBeforeOptimise;  // beside each screen; kSadNotKnown where not known
  // Of the screens whose SAD before Optimise is known, those whose SAD is above it now; none
  // when no screen's is known.
  std::optional<int> screensWorseAfterOptimise;
};

class OptimiserCommands {
 public:
  OptimiserCommands(WorkState& work, FrontEnd& front, EngineHost& host, const Guard& guard);

  OptimiseSummary Optimise(int slots, Matching match, const std::function<bool()>& keepGoing);
  SeenFigures SeenOf(int screen) const;
  QualityReport Report() const;
  void SaveReport(const std::string& path) const;
  Picture ErrorView() const;
  Picture SeenErrorView() const;

 private:
  // {"version": 1, "screens": [...], "overall": {...}}, laid out in the README.
  std::string ReportJson() const;
  // A codebook Optimise fitted, into the workspace: the cursor after its last filled slot, the view drawn.
  void TakeFittedCodebook(const std::uint8_t* codebook);
  OptimiseSummary OptimiseSeen(int slots, const std::function<bool()>& keepGoing,
                               const std::vector<ScreenCells>& screens, const std::vector<int>& numbers);

  WorkState& work_;
  Workspace& ws_;
  WorkRecords& records_;
  WorkHistory& history_;
  FrontEnd& front_;
  EngineHost& host_;
  const Guard& guard_;
  // Each screen's seen figures as last measured, and what they were measured from: its greys
  // (never changed once made, and held so that no later greys can take their address), its
  // cells and the codebook. A report or a summary asked again after a change to one screen
  // measures that one alone.
  struct SeenMemo {
    std::shared_ptr<const ScreenGreys> greys;
    std::vector<std::uint8_t> cells, codebook;
    SeenFigures figures;
  };
  mutable std::array<SeenMemo, kScreens> seenMemo_;
};
