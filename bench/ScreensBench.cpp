// Pictures into screens: 64 frames of a 640 x 400 animated GIF into 64 screens, then
// Optimise 256 (BM_Screens_ProcessEachThenOptimise), against the same GIF decoded alone
// plus one Optimise 256 of the same 64 screens (BM_Baseline_DecodeThenOptimise), in the same
// run. The goal is the ratio of the two (at most 3).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "Animation.h"
#include "ByteSource.h"
#include "Conversion.h"
#include "Decoders.h"
#include "FrontEnd.h"

namespace {

struct Silent : FrontEnd {
  void ShowProgress(int) override {}
  void ShowScroll(const ScrollState&) override {}
  void ShowStatus(const std::string&) override {}
};

// A codebook from the first frame, threshold 8, screen 0: as a user starts.
void Start(Conversion& c) {
  c.OpenImage(AnimationPath());
  c.NewCodebook();
}

void BM_Screens_ProcessEachThenOptimise(benchmark::State& state) {
  Silent front;
  for (auto _ : state) {
    state.PauseTiming();
    auto c = std::make_unique<Conversion>(front, Guards::Refuse);
    Start(*c);
    state.ResumeTiming();
    const int screens = c->ProcessEach({AnimationPath()});
    const OptimiseSummary summary = c->Optimise(kSlots);
    benchmark::DoNotOptimize(summary.sad);
    state.counters["screens"] = screens;
  }
}

void BM_Baseline_DecodeThenOptimise(benchmark::State& state) {
  Silent front;
  for (auto _ : state) {
    state.PauseTiming();
    auto c = std::make_unique<Conversion>(front, Guards::Refuse);
    Start(*c);
    c->ProcessEach({AnimationPath()});
    state.ResumeTiming();
    int frames = 0;
    const std::vector<std::uint8_t> bytes = [] {
      std::ifstream in(AnimationPath(), std::ios::binary);
      return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
    }();
    ByteSource source(bytes.data(), bytes.size(), "animation");
    ReadGifFrames(source, kMaxGifFrames, [&](Picture& picture) {
      benchmark::DoNotOptimize(picture.pixels.data());
      ++frames;
      return true;
    });
    const OptimiseSummary summary = c->Optimise(kSlots);
    benchmark::DoNotOptimize(summary.sad);
    state.counters["frames"] = frames;
  }
}

}  // namespace

BENCHMARK(BM_Baseline_DecodeThenOptimise)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Screens_ProcessEachThenOptimise)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_MAIN();
