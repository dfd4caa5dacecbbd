#pragma once
// One run of vorn-batch: a conversion that refuses what cannot run, and each step done
// as one command on it.
#include <ostream>
#include <string>

#include "CommandLine.h"
#include "Conversion.h"
#include "SafeSave.h"

// "vorn-batch: STEP: MESSAGE", less the step's own path where the message starts with it, as
// the step shown names it already (the window's error box shows the message alone and keeps it).
std::string StepLine(const Step& step, const std::string& message);

class Session {
 public:
  // Warnings go to notes, and with verbose the files each export wrote.
  Session(std::ostream& out, std::ostream& notes, bool verbose);
  // Raises Failure (or another std::exception) when the step cannot be done.
  void Run(const Step& step);
  // Makes every file saved so far outlast a crash of the system (the saves of a run wait
  // for the disc once, here, and not each on its own); raises Failure when one cannot be.
  void Finish();

 private:
  void PrintStats();

  void Note(const Step& step, const std::string& text);

  std::ostream& out_;
  std::ostream& notes_;
  bool verbose_;
  FrontEnd quiet_;  // nothing is shown while a script runs
  SyncsDeferred syncs_;  // before conversion_: a save the conversion makes is synced here
  Conversion conversion_;
};
