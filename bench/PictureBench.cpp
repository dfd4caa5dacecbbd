// Re-capturing the 320 x 200 view after a tone or dither change, against the capture
// alone (CaptureLuma and today's Ordered 4 x 4 preview) in the same run.
#include <benchmark/benchmark.h>

#include <memory>
#include <random>

#include "Dither.h"
#include "Quantizer.h"
#include "QuietHost.h"
#include "Tone.h"
#include "Workspace.h"

namespace {

std::unique_ptr<Workspace> NoiseSource() {
  auto ws = std::make_unique<Workspace>();
  std::mt19937 random(99);
  for (int y = 0; y < kViewHeight; ++y)
    for (int x = 0; x < kViewWidth; ++x) ws->SourceView.WritePixel(x, y, random() & 0xFFFFFF);
  return ws;
}

void BM_CaptureAlone(benchmark::State& state) {
  auto ws = NoiseSource();
  QuietHost host;
  for (auto _ : state) {
    CaptureLuma(*ws, host);
    QuantizePreview(*ws, DitherKind::Ordered4, true);
    benchmark::DoNotOptimize(ws->LevelMap[199][159]);
  }
}
BENCHMARK(BM_CaptureAlone)->Unit(benchmark::kMicrosecond);

// The capture again with a new tone table (built each time, as a slider move does) and
// each dither.
void BM_RecaptureToned(benchmark::State& state) {
  const auto kind = static_cast<DitherKind>(state.range(0));
  auto ws = NoiseSource();
  QuietHost host;
  ToneSettings settings{10, 20, 1.4, true};
  for (auto _ : state) {
    settings.brightness = settings.brightness == 10 ? 11 : 10;
    CaptureLuma(*ws, host);
    ApplyTone(*ws, MakeToneTable(settings, LumaRange{12, 240}));
    DitherPreview(*ws, kind, 80, true);
    benchmark::DoNotOptimize(ws->LevelMap[199][159]);
  }
  state.SetLabel(kind == DitherKind::Ordered8 ? "ordered8" : kind == DitherKind::FloydSteinberg ? "floyd" : "atkinson");
}
BENCHMARK(BM_RecaptureToned)
    ->Arg(static_cast<int>(DitherKind::Ordered8))
    ->Arg(static_cast<int>(DitherKind::FloydSteinberg))
    ->Arg(static_cast<int>(DitherKind::Atkinson))
    ->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
