#pragma once
// One run of vorn-batch: a conversion that refuses what cannot run, and each step done
// as one command on it.
#include <ostream>

#include "CommandLine.h"
#include "Conversion.h"

class Session {
 public:
  explicit Session(std::ostream& out);
  // Raises Failure (or another std::exception) when the step cannot be done.
  void Run(const Step& step);

 private:
  void PrintStats();

  std::ostream& out_;
  FrontEnd quiet_;  // nothing is shown while a script runs
  Conversion conversion_;
};
