#include "WorkHistory.h"

#include <cstring>
#include <unordered_set>

namespace {

// The flat work: codebook, cursor, screens, processed flag, locks, screens holding work, the
// SADs before Optimise. The packed character set is left out: it is packed afresh from the
// codebook for every save.
constexpr std::size_t kCursorAt = kCodebookBytes;
constexpr std::size_t kScreensAt = kCursorAt + sizeof(std::int32_t);
constexpr std::size_t kProcessedAt = kScreensAt + kScreenBankBytes;
constexpr std::size_t kLockedAt = kProcessedAt + 1;
constexpr std::size_t kHoldsWorkAt = kLockedAt + kSlots;
constexpr std::size_t kSadBeforeAt = kHoldsWorkAt + kScreens;
constexpr std::size_t kFlatBytes = kSadBeforeAt + sizeof(std::int64_t) * kScreens;

// Differing bytes closer than this join one run: a run costs 8 bytes of its own.
constexpr std::size_t kJoinGap = 8;

// The records (training or origins) a step replaced: those that differ from the start.
template <typename List, typename Records>
void Replacements(List& list, const Records& start, const Records& now) {
  // Compares pointers, not contents. A record must be replaced by a new one to be noticed; editing
  // it in place would escape the history and alter older steps that share it.
  for (int n = 0; n < kScreens; ++n)
    if (start[n] != now[n]) list.push_back({n, start[n], now[n]});
}

template <typename List, typename Records>
void PutBack(const List& list, Records& records, bool forward) {
  for (const auto& r : list) records[r.screen] = forward ? r.after : r.before;
}

}  // namespace

WorkHistory::WorkHistory(Workspace& ws, WorkRecords& records)
    : ws_(ws), records_(records), start_(kFlatBytes), now_(kFlatBytes), changeStart_(kFlatBytes) {}

void WorkHistory::Flatten(std::vector<std::uint8_t>& out) const {
  std::uint8_t* p = out.data();
  std::memcpy(p, ws_.Codebook, kCodebookBytes);
  std::memcpy(p + kCursorAt, &ws_.CodebookCursor, sizeof ws_.CodebookCursor);
  std::memcpy(p + kScreensAt, ws_.ScreenBank, kScreenBankBytes);
  p[kProcessedAt] = ws_.Processed;
  for (int s = 0; s < kSlots; ++s) p[kLockedAt + s] = records_.locked[s];
  for (int n = 0; n < kScreens; ++n) p[kHoldsWorkAt + n] = records_.holdsWork[n];
  std::memcpy(p + kSadBeforeAt, records_.sadBeforeOptimise.data(), sizeof(std::int64_t) * kScreens);
}

void WorkHistory::Unflatten(const std::vector<std::uint8_t>& in) {
  const std::uint8_t* p = in.data();
  std::memcpy(ws_.Codebook, p, kCodebookBytes);
  std::memcpy(&ws_.CodebookCursor, p + kCursorAt, sizeof ws_.CodebookCursor);
  std::memcpy(ws_.ScreenBank, p + kScreensAt, kScreenBankBytes);
  ws_.Processed = p[kProcessedAt] != 0;
  for (int s = 0; s < kSlots; ++s) records_.locked[s] = p[kLockedAt + s] != 0;
  for (int n = 0; n < kScreens; ++n) records_.holdsWork[n] = p[kHoldsWorkAt + n] != 0;
  std::memcpy(records_.sadBeforeOptimise.data(), p + kSadBeforeAt, sizeof(std::int64_t) * kScreens);
}

void WorkHistory::Begin() {
  Flatten(start_);
  startTraining_ = records_.training;
  startOrigins_ = records_.origins;
}

bool WorkHistory::Finish(const std::string& name) {
  // The step is made whole before anything is kept, so that want of memory here leaves the
  // history and what Begin captured as they were, for Restore.
  Flatten(now_);
  Step step;
  step.name = name;
  for (std::size_t i = 0; i < kFlatBytes;) {
    if (start_[i] == now_[i]) {
      ++i;
      continue;
    }
    // A run from i to the last differing byte not followed by kJoinGap equal ones.
    std::size_t end = i + 1, equal = 0;
    for (std::size_t j = end; j < kFlatBytes && equal < kJoinGap; ++j) {
      if (start_[j] != now_[j]) {
        end = j + 1;
        equal = 0;
      } else {
        ++equal;
      }
    }
    step.runs.push_back({static_cast<std::uint32_t>(i), static_cast<std::uint32_t>(end - i)});
    step.before.insert(step.before.end(), start_.begin() + i, start_.begin() + end);
    step.after.insert(step.after.end(), now_.begin() + i, now_.begin() + end);
    i = end;
  }
  Replacements(step.training, startTraining_, records_.training);
  Replacements(step.origins, startOrigins_, records_.origins);
  const bool altered = !step.runs.empty() || !step.training.empty() || !step.origins.empty();
  if (altered) {
    steps_.erase(steps_.begin() + static_cast<std::ptrdiff_t>(done_), steps_.end());
    steps_.push_back(std::move(step));
    if (steps_.size() > kStepsKept) steps_.pop_front();
    done_ = steps_.size();
  }
  startTraining_ = {};
  startOrigins_ = {};
  return altered;
}

void WorkHistory::Restore() {
  Unflatten(start_);
  records_.training = startTraining_;
  records_.origins = startOrigins_;
  startTraining_ = {};
  startOrigins_ = {};
}

void WorkHistory::Change(const std::string& name, const std::function<void()>& change) {
  if (grouping_) {
    if (groupName_.empty()) groupName_ = name;
    // A failure inside a group keeps what the group did before it, but not this change's part.
    Flatten(changeStart_);
    const auto training = records_.training;
    const auto origins = records_.origins;
    try {
      change();
    } catch (...) {
      Unflatten(changeStart_);
      records_.training = training;
      records_.origins = origins;
      throw;
    }
    return;
  }
  Begin();
  try {
    change();
    Finish(name);
  } catch (...) {
    Restore();
    throw;
  }
}

void WorkHistory::BeginGroup(const std::string& name) {
  // A second begin keeps the first starting state, so the group still covers everything since
  // then.
  if (grouping_) return;
  grouping_ = true;
  groupName_ = name;
  Begin();
}

void WorkHistory::EndGroup() {
  if (!grouping_) return;
  grouping_ = false;
  try {
    Finish(groupName_);
  } catch (...) {
    // A group whose step cannot be kept is put back, or Undo would pass over its changes.
    Restore();
    throw;
  }
}

void WorkHistory::AbandonGroup() {
  if (!grouping_) return;
  grouping_ = false;
  Restore();
}

void WorkHistory::Apply(const Step& step, bool forward) {
  // Begins with the work as it is, because the runs cover only the bytes that changed and
  // Unflatten writes all of them.
  Flatten(now_);
  const std::vector<std::uint8_t>& bytes = forward ? step.after : step.before;
  std::size_t at = 0;
  for (const Run& run : step.runs) {
    std::memcpy(now_.data() + run.offset, bytes.data() + at, run.length);
    at += run.length;
  }
  Unflatten(now_);
  PutBack(step.training, records_.training, forward);
  PutBack(step.origins, records_.origins, forward);
}

std::string WorkHistory::UndoName() const { return CanUndo() ? steps_[done_ - 1].name : std::string(); }
std::string WorkHistory::RedoName() const { return CanRedo() ? steps_[done_].name : std::string(); }

bool WorkHistory::Undo() {
  // An open group is closed first, so its changes become the step that is taken back here.
  EndGroup();
  if (!CanUndo()) return false;
  // done_ counts the steps in effect: the one before it is next to undo, the one at it is next to
  // redo.
  Apply(steps_[--done_], false);
  return true;
}

bool WorkHistory::Redo() {
  // If the open group changed anything, closing it drops the steps ahead, and there is nothing to
  // redo.
  EndGroup();
  if (!CanRedo()) return false;
  Apply(steps_[done_++], true);
  return true;
}

void WorkHistory::Clear() {
  // An open group is dropped without becoming a step; a later EndGroup then does nothing.
  grouping_ = false;
  steps_.clear();
  done_ = 0;
}

std::size_t WorkHistory::Footprint() const {
  std::size_t bytes = 0;
  // One step's later record is often the next step's earlier one, so each is counted only the
  // first time its address is met.
  std::unordered_set<const void*> records;
  for (const Step& step : steps_) {
    bytes += sizeof step + step.name.size() + step.runs.size() * sizeof(Run) + step.before.size() + step.after.size() +
             step.training.size() * sizeof(Replaced<ScreenCells>) + step.origins.size() * sizeof(Replaced<ScreenOrigin>);
    for (const auto& r : step.training)
      for (const ScreenCells* cells : {r.before.get(), r.after.get()})
        if (cells && records.insert(cells).second) bytes += sizeof(ScreenCells);
    for (const auto& r : step.origins)
      for (const ScreenOrigin* origin : {r.before.get(), r.after.get()})
        if (origin && records.insert(origin).second)
          bytes += sizeof(ScreenOrigin) + origin->source.path.size() + (origin->greys ? sizeof(ScreenGreys) : 0);
  }
  return bytes;
}
