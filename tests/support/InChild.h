#pragma once
// Work run in a child process, so that its peak memory is its own and a limit on its address
// space touches nothing else; what it returns comes back through a pipe.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <exception>
#include <fstream>
#include <functional>
#include <string>

#include "Sanitized.h"  // the address sanitizer reserves more address space than any limit set here leaves

// A line of /proc/self/status in kB ("VmRSS", "VmHWM", "VmSize"); -1 when it is not there.
inline long StatusKb(const std::string& key) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind(key + ":", 0) == 0) return std::stol(line.substr(key.size() + 1));
  return -1;
}

struct ChildOutcome {
  std::string text;   // what the work returned, "(what)" for an exception, or how the child ended
  long growthKb = 0;  // how far its resident size rose above where it was when the work began
};

// prepare (if any) runs first in the child, outside the limit and the peak; then the address
// space may grow only by extraAddressSpace bytes beyond its present size (0: no limit) while
// work runs. A child killed by a signal reports "(the child died of signal N)".
inline ChildOutcome InChild(const std::function<std::string()>& work, long extraAddressSpace = 0,
                            const std::function<void()>& prepare = {}) {
  int channel[2];
  if (::pipe(channel) != 0) return {"(no pipe)"};
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(channel[0]);
    std::string text;
    long before = 0;
    try {
      if (prepare) prepare();
      if (extraAddressSpace > 0) {
        const rlim_t limit = static_cast<rlim_t>(StatusKb("VmSize")) * 1024 + extraAddressSpace;
        const rlimit bound{limit, limit};
        ::setrlimit(RLIMIT_AS, &bound);
      }
      std::ofstream("/proc/self/clear_refs") << "5";  // the peak starts again from here
      before = StatusKb("VmRSS");
      text = work();
    } catch (const std::exception& e) {
      text = std::string("(") + e.what() + ")";
    }
    const std::string report = std::to_string(StatusKb("VmHWM") - before) + "\n" + text;
    if (::write(channel[1], report.data(), report.size()) < 0) ::_exit(2);
    ::_exit(0);
  }
  ::close(channel[1]);
  std::string report;
  char chunk[4096];
  for (ssize_t n; (n = ::read(channel[0], chunk, sizeof chunk)) > 0;) report.append(chunk, n);
  ::close(channel[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  if (WIFSIGNALED(status)) return {"(the child died of signal " + std::to_string(WTERMSIG(status)) + ")"};
  const std::size_t newline = report.find('\n');
  if (newline == std::string::npos) return {"(child died)"};
  return {report.substr(newline + 1), std::stol(report.substr(0, newline))};
}
