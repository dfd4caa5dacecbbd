// vorn-batch: the window's commands from the command line, for build pipelines.
#include <chrono>
#include <exception>
#include <iomanip>
#include <iostream>
#include <string>
#include <vector>

#include "CommandLine.h"
#include "Session.h"

int main(int argc, char** argv) {
  CommandLine line;
  try {
    line = ParseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
  } catch (const UsageError& error) {
    std::cerr << "vorn-batch: " << error.what() << "\nTry 'vorn-batch --help'.\n";
    return 2;
  }
  if (line.help) {
    std::cout << kHelpText;
    return 0;
  }
  if (line.version) {
    std::cout << "vorn-batch " VORN_VERSION "\n";
    return 0;
  }

  Session session(std::cout, std::cerr, line.verbose);
  for (const Step& step : line.steps) {
    const auto start = std::chrono::steady_clock::now();
    try {
      session.Run(step);
    } catch (const std::exception& error) {
      std::cout.flush();
      std::cerr << StepLine(step, error.what()) << "\n";
      return 1;
    }
    if (line.verbose) {
      const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
      std::cerr << "vorn-batch: " << step.shown << " (" << std::fixed << std::setprecision(2) << took.count()
                << " ms)\n";
    }
  }
  return 0;
}
