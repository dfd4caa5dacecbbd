// vorn-batch converting 64 pictures in one run, each opened, given a new codebook and
// processed into a screen of its own: once with a --save-screen and a --save-codebook for
// every picture (128 files saved), once without saving. Both runs are spawned in turn, on a
// folder of the disc (TMPDIR, else /var/tmp) where a sync costs what it costs a user; the
// "ratio" of BM_Batch_SavingAgainstNot, the median run with saves over the median run
// without, is the figure: /0 saves into an empty folder (the files are new), /1 replaces
// the files of the run before. The pictures are 320 x 200 PNGs made at start, so that the
// conversion is as cheap as it gets and the saving's share as large. VORN_BATCH=PATH in the
// environment runs another build of vorn-batch (an earlier one, to compare).
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>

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
    for (const std::string& arg : {std::string("--open"), s.PicturePath(k), std::string("--new"), std::string("--screen"), n,
                                   std::string("--process")})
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

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// The two runs in turn, each first every other time, so that a busy moment of the machine
// falls on both alike.
void BM_Batch_SavingAgainstNot(benchmark::State& state) {
  const std::vector<std::string> saving = Steps(true), converting = Steps(false);
  std::vector<double> withSaves, without;
  for (auto _ : state) {
    const bool savingFirst = withSaves.size() % 2 == 0;
    for (const bool save : savingFirst ? std::array{true, false} : std::array{false, true}) {
      if (save && state.range(0) == 0) {
        state.PauseTiming();
        for (const auto& file : std::filesystem::directory_iterator(TheScratch().folder + "/out"))
          std::filesystem::remove(file.path());
        state.ResumeTiming();
      }
      const double ms = RunOnce(save ? saving : converting);
      if (ms < 0) state.SkipWithError("vorn-batch failed");
      (save ? withSaves : without).push_back(ms);
    }
  }
  if (withSaves.empty()) return;
  state.counters["saving_ms"] = Median(withSaves);
  state.counters["converting_ms"] = Median(without);
  state.counters["ratio"] = Median(withSaves) / Median(without);
}
BENCHMARK(BM_Batch_SavingAgainstNot)->Arg(0)->Arg(1)->Iterations(30)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
