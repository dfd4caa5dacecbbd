#pragma once
// The work and its history. The work is what a user makes and saves: the codebook and its
// cursor, the 64 screens and whether anything was processed (all in the Workspace), and beside it the locked slots, the
// screens holding work and the training records. Every change to it goes through one entry point, WorkHistory::Change,
// which keeps the step for Undo and Redo: what the change altered (runs of bytes before and after, and the training
// records it replaced), never a copy of the whole work.
//
// The shape is that of a command stack: a step knows how to go back and forward, the stack
// names the next step for the Edit menu, and whatever the steps do, unsaved-work tracking
// compares the work itself with what was saved, so undoing back to the saved work leaves
// nothing unsaved.
#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Optimiser.h"
#include "PictureOptions.h"
#include "SeenError.h"
#include "Workspace.h"

// Where a screen came from, as it was processed: its source, and the picture's own greys at
// that moment (null where they are not known, as for a screen from a project file).
struct ScreenOrigin {
  ScreenSource source;
  std::shared_ptr<const ScreenGreys> greys;
};

// A screen's SAD before the last Optimise is not known: it has not been optimised since it was
// processed, or it came from a project file (which does not keep it).
constexpr std::int64_t kSadNotKnown = -1;

// The part of the work kept beside the Workspace. A training record or an origin never
// changes once made, so the steps and the work share it.
struct WorkRecords {
  WorkRecords() { sadBeforeOptimise.fill(kSadNotKnown); }

  std::array<std::shared_ptr<const ScreenCells>, kScreens> training;  // null: none for that screen
  std::array<std::shared_ptr<const ScreenOrigin>, kScreens> origins;  // null: not known
  std::array<bool, kSlots> locked{};                                  // kept by Optimise
  std::array<bool, kScreens> holdsWork{};                             // processed or opened from a file
  std::array<std::int64_t, kScreens> sadBeforeOptimise;               // each screen's SAD as the last Optimise found it
};

class WorkHistory {
 public:
  // At least this many steps are kept; the oldest goes first.
  static constexpr std::size_t kStepsKept = 256;

  WorkHistory(Workspace& ws, WorkRecords& records);

  // The one entry point for changing the work. Runs change (which may change any part of the
  // work) and keeps what it altered as a step named `name` ("New codebook"); a change that
  // alters nothing leaves no step. Inside a group (see Begin/EndGroup) the change joins the
  // group's step instead. When change throws, everything it altered is put back and the
  // exception goes on: the work is as before. A new step drops the steps that were undone.
  void Change(const std::string& name, const std::function<void()>& change);

  // A group of changes kept as one step (a drag painting cells, a stroke of the character
  // editor), named `name` or, without one, by its first change; groups do not nest. Ending a
  // group that altered nothing leaves no step; one whose step cannot be kept (want of memory)
  // is put back whole and the exception goes on.
  void BeginGroup(const std::string& name = {});
  void EndGroup();
  // Ends the group under way with everything it altered put back, leaving no step.
  void AbandonGroup();
  bool InGroup() const { return grouping_; }

  bool CanUndo() const { return done_ > 0; }
  bool CanRedo() const { return done_ < steps_.size(); }
  // The step Undo / Redo would take, as named ("New codebook"); empty when there is none.
  std::string UndoName() const;
  std::string RedoName() const;
  // Puts the work back as it was before the last step done / as it was after the next step
  // undone; false (and nothing changes) when there is none. A group under way ends first.
  bool Undo();
  bool Redo();
  // Forgets every step (a project opened starts a new history).
  void Clear();
  std::size_t Steps() const { return steps_.size(); }
  // The bytes the kept steps hold: their runs before and after, and each training record and
  // origin they hold counted once (the work may hold it too).
  std::size_t Footprint() const;

 private:
  struct Run {
    std::uint32_t offset;  // into the flat work
    std::uint32_t length;
  };
  template <typename Record>
  struct Replaced {
    int screen;
    std::shared_ptr<const Record> before, after;
  };
  struct Step {
    std::string name;
    std::vector<Run> runs;
    std::vector<std::uint8_t> before, after;  // the runs' bytes, one after another
    std::vector<Replaced<ScreenCells>> training;
    std::vector<Replaced<ScreenOrigin>> origins;
  };

  // The work's bytes in one buffer, in a fixed order, and back.
  void Flatten(std::vector<std::uint8_t>& out) const;
  void Unflatten(const std::vector<std::uint8_t>& in);
  void Begin();
  // The step from what was captured at Begin to the work now; nothing when nothing changed.
  bool Finish(const std::string& name);
  void Restore();  // the work back to what was captured at Begin
  void Apply(const Step& step, bool forward);

  Workspace& ws_;
  WorkRecords& records_;
  std::deque<Step> steps_;
  std::size_t done_ = 0;  // steps_[0, done_) are done, the rest undone
  bool grouping_ = false;
  std::string groupName_;
  std::vector<std::uint8_t> start_, now_;  // the flat work at Begin, and at Finish
  std::vector<std::uint8_t> changeStart_;  // the flat work before a change inside a group
  std::array<std::shared_ptr<const ScreenCells>, kScreens> startTraining_;
  std::array<std::shared_ptr<const ScreenOrigin>, kScreens> startOrigins_;
};

// Keeps every change made while it lives as one step named `name` (a command made of other
// commands: Open Pictures as Screens, Best Picture); a group under way ends first.
class WorkGroup {
 public:
  WorkGroup(WorkHistory& history, const std::string& name) : history_(history) {
    history_.EndGroup();
    history_.BeginGroup(name);
  }
  // A command that ends well calls End, which may fail; reached without it the command is
  // failing already, and a group that cannot be kept then is put back in silence.
  ~WorkGroup() {
    try {
      history_.EndGroup();
    } catch (...) {}
  }
  void End() { history_.EndGroup(); }
  // Everything done in the group put back, leaving no step (a command that must be all or nothing).
  void Abandon() { history_.AbandonGroup(); }
  WorkGroup(const WorkGroup&) = delete;
  WorkGroup& operator=(const WorkGroup&) = delete;

 private:
  WorkHistory& history_;
};

