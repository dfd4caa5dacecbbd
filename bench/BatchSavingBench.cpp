// vorn-batch converting 64 pictures in one run, each opened, given a new codebook and
// processed into a screen of its own: once with a --save-screen and a --save-codebook for
// every picture (128 files saved), once without saving. Both runs are spawned in turn, on a
// folder of the disc (TMPDIR, else /var/tmp) where a sync costs what it costs a user; the
// "ratio" of BM_Batch_SavingAgainstNot, the median run with saves over the median run
// without, is the figure: /0 saves into an empty folder (the files are new), /1 replaces
// the files of the run before. The pictures are 320 x 200 PNGs made at start, so that the
// conversion is as cheap as it gets and the saving's share as large. VORN_BATCH=PATH in the
// environment runs another build of vorn-batch (an earlier one, to compare).
//
// Beside them, in the same rounds, the floor: a bare loop of the system calls that 128 such
// saves cannot do without on that file system, and one syncfs (bare_ms), with floor_ratio, the
// ratio of a run that spent nothing on saving but those. In /1 the loop holds each replaced
// file open and lets go of it outside the timing, as vorn-batch does beside its conversion;
// bare_inline_ms is the same loop with each rename freeing the file it replaces, as a save
// that waits for that does. vorn-batch makes those calls on a thread of their own beside the
// conversion, so its ratio may fall below floor_ratio. VORN_BATCH_BASELINE=PATH adds that
// build's two runs to every round (baseline_ratio), for a comparison in one run of the benchmark.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "PngWriter.h"

extern char** environ;

namespace {

constexpr int kPictures = 64;

struct Scratch {
  std::string folder;
  Scratch() {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/var/tmp") + "/vorn-batch-bench-XXXXXX";
    folder = mkdtemp(pattern.data());
    for (int k = 0; k < kPictures; ++k) {
      Picture picture;
      picture.width = 320;
      picture.height = 200;
      picture.pixels.resize(320 * 200);
      // A gradient that differs from picture to picture, with a little noise in it.
      for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x) {
          std::uint32_t h = static_cast<std::uint32_t>(x) * 73856093u ^ static_cast<std::uint32_t>(y) * 19349663u ^
                            static_cast<std::uint32_t>(k) * 83492791u;
          h ^= h >> 13;
          const std::uint32_t noise = h & 31;
          const std::uint32_t r = (static_cast<std::uint32_t>(x * 255 / 319 + k * 3) + noise) & 255,
                              g = (static_cast<std::uint32_t>(y * 255 / 199) + noise) & 255,
                              b = static_cast<std::uint32_t>(x + y + k * 11) & 255;
          picture.pixels[y * 320 + x] = 0xFF000000u | r << 16 | g << 8 | b;
        }
      const std::vector<std::uint8_t> png = EncodePicturePng(picture);
      std::ofstream(PicturePath(k), std::ios::binary).write(reinterpret_cast<const char*>(png.data()), png.size());
    }
    std::filesystem::create_directory(folder + "/out");
    std::filesystem::create_directory(folder + "/bare");
  }
  ~Scratch() { std::filesystem::remove_all(folder); }
  std::string PicturePath(int k) const { return folder + "/picture" + std::to_string(k) + ".png"; }
};

const Scratch& TheScratch() {
  static const Scratch scratch;
  return scratch;
}

std::vector<std::string> Steps(bool saving) {
  const Scratch& s = TheScratch();
  const char* other = std::getenv("VORN_BATCH");
  std::vector<std::string> args = {other && *other ? other : VORN_BATCH};
  for (int k = 0; k < kPictures; ++k) {
    const std::string n = std::to_string(k);
    for (const std::string& arg : {std::string("--open"), s.PicturePath(k), std::string("--new"),
                                   std::string("--screen"), n, std::string("--process")})
      args.push_back(arg);
    if (!saving) continue;
    for (const std::string& arg : {std::string("--save-screen"), s.folder + "/out/screen" + n + ".raw",
                                   std::string("--save-codebook"), s.folder + "/out/chars" + n + ".raw"})
      args.push_back(arg);
  }
  return args;
}

// Wall time of one run of vorn-batch, in milliseconds; negative when it failed.
double RunOnce(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  const auto start = std::chrono::steady_clock::now();
  pid_t pid = 0;
  if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? took.count() : -1;
}

// 128 files of the sizes the run saves (a screen of 1000 bytes, a codebook of 2048) saved in
// the bare loop's folder, then one syncfs; in milliseconds, negative when a call failed. Each
// file is made unnamed, written and named; where an old file stands, under a name of its own
// first and then renamed over it. holdOld keeps each replaced file open until the loop is
// done and lets go of it outside the timing (before the syncfs, which commits the freeing
// too); without, each rename frees the file it replaces.
double BareSaves(bool holdOld) {
  const std::string folder = TheScratch().folder + "/bare";
  static const std::vector<char> bytes(2048, 'x');
  const int dir = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return -1;
  bool failed = false;
  std::vector<int> held;
  const auto start = std::chrono::steady_clock::now();
  for (int k = 0; k < 2 * kPictures; ++k) {
    const std::string name = "file" + std::to_string(k), temporary = ".file" + std::to_string(k) + ".tmp";
    const int fd = openat(dir, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0644);
    const std::size_t size = k % 2 ? 1000 : 2048;
    failed |= fd < 0 || write(fd, bytes.data(), size) != static_cast<ssize_t>(size);
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    if (faccessat(dir, name.c_str(), F_OK, AT_SYMLINK_NOFOLLOW) != 0) {
      failed |= linkat(AT_FDCWD, self.c_str(), dir, name.c_str(), AT_SYMLINK_FOLLOW) != 0;
    } else {
      failed |= linkat(AT_FDCWD, self.c_str(), dir, temporary.c_str(), AT_SYMLINK_FOLLOW) != 0;
      if (holdOld) held.push_back(openat(dir, name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
      failed |= renameat(dir, temporary.c_str(), dir, name.c_str()) != 0;
    }
    close(fd);
  }
  const auto looped = std::chrono::steady_clock::now();
  for (const int fd : held) close(fd);
  const auto synced = std::chrono::steady_clock::now();
  failed |= syncfs(dir) != 0;
  const std::chrono::duration<double, std::milli> took = (looped - start) + (std::chrono::steady_clock::now() - synced);
  close(dir);
  return failed ? -1 : took.count();
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// The runs and the bare loops in turn, each round starting one further along, so that a busy
// moment of the machine falls on all alike.
void BM_Batch_SavingAgainstNot(benchmark::State& state) {
  const bool replacing = state.range(0) == 1;
  const char* baseline = std::getenv("VORN_BATCH_BASELINE");
  const std::vector<std::string> saving = Steps(true), converting = Steps(false);
  std::vector<std::string> baselineSaving = saving, baselineConverting = converting;
  if (baseline && *baseline) baselineSaving[0] = baselineConverting[0] = baseline;
  enum Task { kSaving, kConverting, kBare, kBareInline, kBaselineSaving, kBaselineConverting, kTasks };
  std::vector<Task> tasks = {kSaving, kConverting, kBare};
  if (replacing) tasks.push_back(kBareInline);
  if (baseline && *baseline) tasks.insert(tasks.end(), {kBaselineSaving, kBaselineConverting});
  // Each run's arguments, by task; the bare loops have none.
  const std::array<const std::vector<std::string>*, kTasks> runs = {&saving,  &converting,     nullptr,
                                                                   nullptr, &baselineSaving, &baselineConverting};
  std::array<std::vector<double>, kTasks> took;
  const auto clear = [&](const std::string& folder) {
    state.PauseTiming();
    for (const auto& file : std::filesystem::directory_iterator(TheScratch().folder + folder))
      std::filesystem::remove(file.path());
    state.ResumeTiming();
  };
  // Last run's files for the first round to replace.
  if (replacing && (RunOnce(saving) < 0 || BareSaves(false) < 0)) state.SkipWithError("the first saves failed");
  for (auto _ : state) {
    const std::size_t first = took[kSaving].size() % tasks.size();
    for (std::size_t i = 0; i < tasks.size(); ++i) {
      const Task task = tasks[(first + i) % tasks.size()];
      const bool bare = task == kBare || task == kBareInline;
      if (!replacing && (task == kSaving || task == kBaselineSaving)) clear("/out");
      if (!replacing && task == kBare) clear("/bare");
      const double ms = bare ? BareSaves(task == kBare) : RunOnce(*runs[task]);
      if (ms < 0) state.SkipWithError(bare ? "a bare save failed" : "vorn-batch failed");
      took[task].push_back(ms);
    }
  }
  if (took[kSaving].empty()) return;
  const double without = Median(took[kConverting]);
  state.counters["saving_ms"] = Median(took[kSaving]);
  state.counters["converting_ms"] = without;
  state.counters["ratio"] = Median(took[kSaving]) / without;
  state.counters["bare_ms"] = Median(took[kBare]);
  state.counters["floor_ratio"] = (without + Median(took[kBare])) / without;
  if (replacing) state.counters["bare_inline_ms"] = Median(took[kBareInline]);
  if (!took[kBaselineSaving].empty())
    state.counters["baseline_ratio"] = Median(took[kBaselineSaving]) / Median(took[kBaselineConverting]);
}
BENCHMARK(BM_Batch_SavingAgainstNot)->Arg(0)->Arg(1)->Iterations(30)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
