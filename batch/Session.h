#pragma once
// One run of vorn-batch: a conversion that refuses what cannot run, and each step done
// as one command on it.
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "CommandLine.h"
#include "Conversion.h"
#include "SafeSave.h"

// "vorn-batch: STEP: MESSAGE", less the step's own path where the message starts with it, as
// the step shown names it already (the window's error box shows the message alone and keeps it).
std::string StepLine(const Step& step, const std::string& message);

// A save that failed after its step returned (saves are made in turn, beside the later steps),
// heard of at a later step or at the end: it names the step that asked for it.
class EarlierSaveFailed : public Failure {
 public:
  EarlierSaveFailed(const Step& step, const std::string& message) : Failure(message), step(step) {}
  const Step& step;
};

class Session {
 public:
  // Warnings go to notes, and with verbose the files each export wrote.
  Session(std::ostream& out, std::ostream& notes, bool verbose);
  // Raises Failure (or another std::exception) when the step cannot be done, or
  // EarlierSaveFailed when a save of an earlier step has failed. The step must outlive the
  // session.
  void Run(const Step& step);
  // Returns once every save asked for is made; raises EarlierSaveFailed when one failed (a
  // plain Failure when the step running now asked for it).
  void WaitForSaves();
  // Makes every file saved so far outlast a crash of the system (the saves of a run wait
  // for the disc once, here, and not each on its own); raises Failure when one cannot be.
  void Finish();

 private:
  void Do(const Step& step);
  void NoteSavesAsked(const Step& step);  // which step asked for the saves since the last
  // Whether the step must wait for the saves before it: it reads a file that they may
  // change, or prints, or may do either.
  bool Waits(const Step& step) const;
  void PrintStats();

  void Note(const Step& step, const std::string& text);

  std::ostream& out_;
  std::ostream& notes_;
  bool verbose_;
  FrontEnd quiet_;  // nothing is shown while a script runs
  SyncsDeferred syncs_;  // before conversion_: a save the conversion makes is synced here
  // Without verbose, the saves are made beside the later steps (verbose times each step with
  // its saves, and says what was written only once it is).
  std::optional<SavesInTurn> saves_;
  std::vector<std::pair<std::uint64_t, const Step*>> askedBy_;  // saves asked for up to each step
  Conversion conversion_;
};
