/*
 * Carries out the steps of one run on a single conversion, while the saves they ask for may still
 * be in progress beside later steps. Each step passes through Run, which first waits for pending
 * saves where the step needs that, then dispatches to the conversion, then records how many saves
 * have been asked for so far. That record lets a failure that surfaces late be blamed on the step
 * that caused it. Run must be called in step order, with WaitForSaves and then Finish at the end.
 */
#include "Session.h"

#include <algorithm>
#include <string>
#include <vector>

#include "Summary.h"

namespace {

// The tone with the one setting a tone step changes.
ToneSettings Toned(ToneSettings tone, const Step& step) {
  // The tone comes in by value, so settings that the step does not name keep their present values.
  if (step.command == Command::Brightness) tone.brightness = step.a;
  if (step.command == Command::Contrast) tone.contrast = step.a;
  if (step.command == Command::Gamma) tone.gamma = step.real;
  if (step.command == Command::AutoLevels) tone.autoLevels = true;
  return tone;
}

}  // namespace

std::string StepLine(const Step& step, const std::string& message) {
  // With path "a.png", the message "a.png: Cannot read" loses its first 7 characters, as the shown
  // step already ends in that name. An empty path is excluded, or a message starting with ": "
  // would be cut.
  const std::string named = step.path + ": ";
  const bool repeats = !step.path.empty() && message.compare(0, named.size(), named) == 0;
  return "vorn-batch: " + step.shown + ": " + (repeats ? message.substr(named.size()) : message);
}

Session::Session(std::ostream& out, std::ostream& notes, bool verbose)
    : out_(out), notes_(notes), verbose_(verbose), conversion_(quiet_, Guards::Refuse) {
  // In a verbose run saves_ stays empty, and the waiting and recording below return at once.
  if (!verbose) saves_.emplace();
}

void Session::Note(const Step& step, const std::string& text) {
  if (!text.empty()) notes_ << StepLine(step, text) << "\n";
}

void Session::Run(const Step& step) {
  try {
    // Waiting before the step means that an earlier failed save stops the run before this step has
    // any effect.
    if (Waits(step)) WaitForSaves();
    Do(step);
  } catch (const EarlierSaveFailed&) {
    throw;
  } catch (...) {
    // Recorded even on failure, since the step may have asked for saves before it threw; the wait
    // below can then name it.
    NoteSavesAsked(step);
    WaitForSaves();  // a save that failed before this step's error is what stops the run
    throw;
  }
  // Must come before the check below, so that a failure of this step's own save finds its entry.
  NoteSavesAsked(step);
  if (saves_ && saves_->Failed()) WaitForSaves();  // the run stops as soon as a failure is heard of
}

void Session::NoteSavesAsked(const Step& step) {
  if (!saves_) return;
  const std::uint64_t asked = saves_->Asked();
  // The totals in askedBy_ strictly rise, and a step that asked for nothing new adds no entry.
  if (askedBy_.empty() ? asked > 0 : asked > askedBy_.back().first) askedBy_.emplace_back(asked, &step);
}

void Session::WaitForSaves() {
  if (!saves_) return;
  try {
    saves_->Wait();
  } catch (const SaveInTurnFailed& failure) {
    // The first total that reaches the failed save's number marks its step: with totals 1 and 4,
    // save 3 belongs to the second entry.
    const auto by =
        std::find_if(askedBy_.begin(), askedBy_.end(), [&](const auto& step) { return step.first >= failure.number; });
    if (by == askedBy_.end()) throw Failure(failure.what());  // asked for by the step running now
    // Refers to the caller's step, not to the entry, so it survives the clearing below.
    const Step& step = *by->second;
    askedBy_.clear();
    throw EarlierSaveFailed(step, failure.what());
  }
  askedBy_.clear();
}

bool Session::Waits(const Step& step) const {
  if (!saves_) return false;
  switch (step.command) {
    case Command::Open: return saves_->MayChange(step.path);
    // Neither reads a file nor prints.
    case Command::New:
    case Command::Screen:
    case Command::Process: return false;
    // Their own saves go in turn after the others.
    case Command::SaveCodebook:
    case Command::SaveScreen: return false;
    // A command not listed above waits, which costs time but keeps the order right.
    default: return true;
  }
}

void Session::Do(const Step& step) {
  Conversion& c = conversion_;
  switch (step.command) {
    case Command::Open: c.OpenImage(step.path); break;
    case Command::Scroll: c.ScrollTo(step.a, step.b); break;
    case Command::Dither: c.ChooseDitherKind(static_cast<DitherKind>(step.a)); break;
    case Command::DitherStrength: c.SetDitherStrength(step.a); break;
    case Command::Frame: c.ChooseFrame(static_cast<FrameMode>(step.a)); break;
    case Command::Brightness:
    case Command::Contrast:
    case Command::Gamma:
    // Starts from the present tone, so brightness followed by contrast keeps both.
    case Command::AutoLevels: c.SetTone(Toned(c.Tone(), step)); break;
    case Command::Additive: c.ChooseAdditive(step.a != 0); break;
    case Command::Grid: c.ChooseGrid(step.a != 0); break;
    case Command::Threshold: c.SetThresholdText(step.text); break;
    case Command::New: c.NewCodebook(); break;
    case Command::Append: c.AppendToCodebook(); break;
    case Command::Clear: c.ClearCodebook(); break;
    case Command::AddCell: c.AddCell(step.a, step.b); break;
    case Command::Slot: c.SelectSlot(step.a); break;
    case Command::Screen: c.ChooseScreen(step.a); break;
    case Command::Process: c.Process(); break;
    case Command::ProcessEach: c.ProcessEach(step.paths); break;
    case Command::Reopen: c.Reopen(c.Screen()); break;
    case Command::Hover: c.Hover(step.a, step.b); break;
    case Command::PlaceSlot: c.PlaceSlot(step.a, step.b); break;
    case Command::LoadCodebook: c.OpenCodebook(step.path); break;
    case Command::SaveCodebook: c.SaveCodebook(step.path); break;
    case Command::SaveScreen: c.SaveScreen(step.path); break;
    case Command::SaveView: c.SaveView(step.view, step.path); break;
    case Command::Stats: PrintStats(); break;
    case Command::Optimise: c.Optimise(step.a); break;
    case Command::Match: c.ChooseMatch(static_cast<Matching>(step.a)); break;
    case Command::Best: c.BestPicture(); break;
    case Command::FrameDelay: c.SetFrameDelay(step.a); break;
    case Command::Lock: c.LockSlots(step.a, step.b); break;
    case Command::Unlock: c.LockSlots(step.a, step.b, false); break;
    case Command::SwapSlots: c.SwapSlots(step.a, step.b); break;
    case Command::MoveSlot: c.MoveSlot(step.a, step.b); break;
    case Command::MergeSlots: c.MergeSlots(step.a, step.b); break;
    case Command::Compact: c.CompactSlots(); break;
    case Command::SortSlots: c.SortSlotsByUse(); break;
    case Command::SetCharacter: c.SetCharacter(step.a, step.cell); break;
    case Command::Undo: c.Undo(); break;
    case Command::Redo: c.Redo(); break;
    case Command::Report: c.SaveReport(step.path); break;
    case Command::SaveProject: c.SaveProject(step.path); break;
    case Command::OpenProject: Note(step, c.OpenProject(step.path)); break;
    case Command::LoadScreen: Note(step, c.LoadScreen(step.path)); break;
    case Command::Export:
      // The export runs once, verbose or not; only the notes depend on it.
      for (const std::string& file : c.Export(step.format, step.path))
        if (verbose_) Note(step, "wrote " + file);
      break;
  }
}

void Session::Finish() { syncs_.Finish(); }

void Session::PrintStats() {
  const ScreenStatistics stats = conversion_.Statistics();
  out_ << "screen " << stats.screen << "\n"
       << "slots used: " << stats.slotsUsed << "\n"
       << "slots not empty: " << stats.slotsNotEmpty << "\n"
       << "SAD: " << stats.sad << " (mean " << MeanSadText(stats.sad, kCellsPerScreen) << " per cell)\n"
       << "cells matched exactly: " << stats.exactCells << " of " << kCellsPerScreen << "\n";
}
