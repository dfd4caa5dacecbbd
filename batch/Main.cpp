// vorn-batch: the window's commands from the command line, for build pipelines.
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <exception>
#include <iomanip>
#include <iostream>
#include <string>
#include <vector>

#include "CommandLine.h"
#include "SafeSave.h"
#include "Session.h"
#include "ThreadPool.h"

namespace {

// Whether the program reading standard output has gone away (a pipe or socket whose other end
// is closed reports an error when polled).
bool ReaderGone() {
  pollfd out{STDOUT_FILENO, POLLOUT, 0};
  return ::poll(&out, 1, 0) == 1 && (out.revents & (POLLERR | POLLHUP)) != 0;
}

// Ends the program as a pipe's writer ends when its reader leaves (a shell reports 141).
[[noreturn]] void EndAsPipeReaderLeft() {
  std::signal(SIGPIPE, SIG_DFL);
  std::raise(SIGPIPE);
  std::_Exit(128 + SIGPIPE);  // not reached while the signal is not blocked
}

// Whether what the run printed reached standard output: text that could not be written (a full
// disc, a closed output) fails the run as a save that could not be made does, with the reason
// on standard error.
bool OutputWritten() {
  errno = 0;
  const bool streamed = static_cast<bool>(std::cout.flush());
  int error = errno;
  const bool flushed = std::fflush(stdout) == 0;
  if (!flushed) error = errno;
  if (streamed && flushed && !std::ferror(stdout)) return true;
  // A write that failed before the end left no reason behind.
  std::cerr << "vorn-batch: Cannot write standard output" << (error ? std::string(": ") + std::strerror(error) : "")
            << "\n";
  return false;
}

// Every file the run saved made lasting, as the program is about to say it is done; false
// (with the reason on standard error) when one cannot be, or a save failed that was not heard
// of yet (named with its step).
bool Finished(Session& session) {
  bool saved = true;
  try {
    session.WaitForSaves();
  } catch (const EarlierSaveFailed& error) {
    std::cout.flush();
    std::cerr << StepLine(error.step, error.what()) << "\n";
    saved = false;
  }
  try {
    session.Finish();
  } catch (const std::exception& error) {
    std::cout.flush();
    std::cerr << "vorn-batch: " << error.what() << "\n";
    return false;
  }
  return saved;
}

}  // namespace

int main(int argc, char** argv) {
  ReserveCallerStack();
  CatchFileSizeSignal();
  // Like any filter, a run whose reader leaves (`vorn-batch --help | head -1`) ends at once and
  // quietly, even when started with SIGPIPE ignored.
  std::signal(SIGPIPE, SIG_DFL);
  CommandLine line;
  try {
    line = ParseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
  } catch (const UsageError& error) {
    std::cerr << "vorn-batch: " << error.what() << "\nTry 'vorn-batch --help'.\n";
    return 2;
  }
  if (line.help) {
    std::cout << HelpText();
    return OutputWritten() ? 0 : 1;
  }
  if (line.version) {
    std::cout << "vorn-batch " VORN_VERSION "\n";
    return OutputWritten() ? 0 : 1;
  }

  if (line.threads > 0) SetWorkerThreads(line.threads);
  Session session(std::cout, std::cerr, line.verbose);
  for (const Step& step : line.steps) {
    const auto start = std::chrono::steady_clock::now();
    try {
      session.Run(step);
    } catch (const std::exception& error) {
      // A save to "-" meets the closed pipe as an error (saves hold the signal back).
      if (ReaderGone()) Finished(session), EndAsPipeReaderLeft();
      std::cout.flush();
      const auto* earlier = dynamic_cast<const EarlierSaveFailed*>(&error);
      std::cerr << StepLine(earlier ? earlier->step : step, error.what()) << "\n";
      Finished(session);
      return 1;
    }
    if (line.verbose) {
      const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
      std::cerr << "vorn-batch: " << step.shown << " (" << std::fixed << std::setprecision(2) << took.count()
                << " ms)\n";
    }
  }
  const bool finished = Finished(session);
  return OutputWritten() && finished ? 0 : 1;
}
