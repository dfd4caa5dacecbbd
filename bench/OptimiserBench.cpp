// Speed of the optimiser, and of the seen one, for 1, 8 and 64 screens fitted to 256 slots (Arg: screens, threads),
// on the held-out pictures of scripts/fetch-photos.sh when VORN_PHOTOS names its folder, the
// busiest first (most distinct cells in the first view), and on drawn gradients with noise
// otherwise. Baselines in the same run: the fit on one thread beside the fit on every core
// (1, 8 and 64 screens), one Process of each of the same screens (the work a user has already
// waited for before Optimise), and the greedy New and Append of them. peak_MB is the growth of
// the process's peak resident memory during the fit.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <cstdlib>
#include <array>
#include <random>

#include "EvaluationSet.h"
#include "ScreenMapping.h"
#include "SeenOptimiser.h"
#include "ThreadPool.h"

using namespace evaluation;

namespace {

std::vector<Named>& Pictures() {
  static std::vector<Named> pictures = [] {
    std::vector<Named> out;
    if (const char* folder = std::getenv("VORN_PHOTOS")) {
      for (Named& n : ReadFolder(std::string(folder) + "/wide"))
        if (HeldOut(n.name)) out.push_back(std::move(n));
      std::vector<std::pair<std::size_t, std::size_t>> busy;  // distinct cells, index
      auto ws = std::make_unique<Workspace>();
      for (std::size_t i = 0; i < out.size(); ++i) {
        ShowAt(*ws, out[i].picture, 0, 0);
        std::vector<ScreenCells> cells(1);
        RecordCells(*ws, cells[0]);
        std::vector<std::array<std::uint8_t, kCellBytes>> all(kCellsPerScreen);
        for (int c = 0; c < kCellsPerScreen; ++c) std::memcpy(all[c].data(), cells[0].cells[c], kCellBytes);
        std::sort(all.begin(), all.end());
        busy.push_back({static_cast<std::size_t>(std::unique(all.begin(), all.end()) - all.begin()), i});
      }
      std::sort(busy.rbegin(), busy.rend());
      std::vector<Named> sorted;
      for (const auto& b : busy) sorted.push_back(std::move(out[b.second]));
      out = std::move(sorted);
    }
    if (out.empty()) {
      // Eight drawn pictures: diagonal gradients of different slopes with a little noise.
      std::mt19937 random(5);
      for (int k = 0; k < 8; ++k) {
        Named n{"drawn", {}};
        n.picture.width = 640;
        n.picture.height = 400;
        for (int y = 0; y < 400; ++y)
          for (int x = 0; x < 640; ++x) {
            const int v =
                std::clamp((x * (k + 1) / 3 + y * (8 - k) / 2) % 256 + static_cast<int>(random() % 24) - 12, 0, 255);
            n.picture.pixels.push_back(0xFF000000u | v * 0x010101u);
          }
        out.push_back(std::move(n));
      }
    }
    return out;
  }();
  return pictures;
}

// `count` screens: the eight scroll positions of one picture after another.
std::vector<Shown> Screens(int count) {
  std::vector<Shown> shown;
  for (int p = 0; static_cast<int>(shown.size()) < count; ++p)
    for (const Shown& s : EightViews(Pictures()[p % Pictures().size()].picture))
      if (static_cast<int>(shown.size()) < count) shown.push_back(s);
  return shown;
}

long PeakKilobytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

void BM_Optimise(benchmark::State& state) {
  auto ws = std::make_unique<Workspace>();
  std::vector<ScreenCells> cells;
  GreedyCodebook(*ws, Screens(static_cast<int>(state.range(0))), "8", cells);
  OptimiseOptions options;
  options.threads = static_cast<int>(state.range(1));
  const long before = PeakKilobytes();
  std::uint64_t sad = 0;
  for (auto _ : state) sad = OptimiseCodebook(ws->Codebook, cells, options).sad;
  state.counters["sad"] = static_cast<double>(sad);
  state.counters["greedy_sad"] = static_cast<double>(TotalSad(ws->Codebook, cells));
  state.counters["peak_MB"] = (PeakKilobytes() - before) / 1024.0;
}
BENCHMARK(BM_Optimise)
    ->ArgsProduct({{1, 8, 64}, {1}})
    ->Args({1, WorkerThreads()})
    ->Args({8, WorkerThreads()})
    ->Args({64, WorkerThreads()})
    ->Unit(benchmark::kMillisecond);

// The seen fit of the same screens to 256 slots, from the same greedy codebook: the picture's
// own greys of each screen as the preview captured them.
void BM_OptimiseSeen(benchmark::State& state) {
  auto ws = std::make_unique<Workspace>();
  const std::vector<Shown> shown = Screens(static_cast<int>(state.range(0)));
  std::vector<ScreenCells> cells;
  GreedyCodebook(*ws, shown, "8", cells);
  std::vector<ScreenGreys> greys(shown.size());
  auto scratch = std::make_unique<Workspace>();
  for (std::size_t s = 0; s < shown.size(); ++s) {
    ShowAt(*scratch, *shown[s].picture, shown[s].h, shown[s].v);
    CaptureGreys(*scratch, greys[s]);
  }
  SeenOptimiseOptions options;
  options.threads = static_cast<int>(state.range(1));
  double error = 0;
  std::size_t rounds = 0;
  for (auto _ : state) {
    const SeenOptimiseResult result = OptimiseCodebookSeen(ws->Codebook, greys, options);
    error = result.fitError;
    rounds = result.roundErrors.size();
  }
  state.counters["fit_error"] = error;
  state.counters["rounds"] = static_cast<double>(rounds);
  state.counters["start_fit_error"] = SeenFitError(ws->Codebook, greys);
}
BENCHMARK(BM_OptimiseSeen)
    ->ArgsProduct({{1, 8, 64}, {1}})
    ->Args({8, WorkerThreads()})
    ->Args({64, WorkerThreads()})
    ->Unit(benchmark::kMillisecond);

// The seen match of each screen against the greedy codebook, beside one Process of each below.
void BM_MatchSeenEachScreen(benchmark::State& state) {
  auto ws = std::make_unique<Workspace>();
  const std::vector<Shown> shown = Screens(static_cast<int>(state.range(0)));
  std::vector<ScreenCells> cells;
  GreedyCodebook(*ws, shown, "8", cells);
  std::vector<ScreenGreys> greys(shown.size());
  auto scratch = std::make_unique<Workspace>();
  for (std::size_t s = 0; s < shown.size(); ++s) {
    ShowAt(*scratch, *shown[s].picture, shown[s].h, shown[s].v);
    CaptureGreys(*scratch, greys[s]);
  }
  std::uint8_t mapped[kCellsPerScreen];
  for (auto _ : state)
    for (const ScreenGreys& screen : greys) MatchScreenSeen(ws->Codebook, screen, mapped);
}
BENCHMARK(BM_MatchSeenEachScreen)->Arg(8)->Arg(64)->Unit(benchmark::kMillisecond);

// One Process of each screen against the greedy codebook of them all: its preview cells put
// back in the level map, then mapped to the nearest slots and painted.
void BM_ProcessEachScreen(benchmark::State& state) {
  auto ws = std::make_unique<Workspace>();
  std::vector<ScreenCells> cells;
  GreedyCodebook(*ws, Screens(static_cast<int>(state.range(0))), "8", cells);
  QuietHost host;
  for (auto _ : state)
    for (const ScreenCells& screen : cells) {
      for (int i = 0; i < kCellsPerScreen; ++i)
        for (int r = 0; r < 8; ++r)
          std::memcpy(&ws->LevelMap[8 * (i / kColumns) + r][4 * (i % kColumns)], &screen.cells[i][4 * r], 4);
      ProcessScreen(*ws, host);
    }
}
BENCHMARK(BM_ProcessEachScreen)->Arg(8)->Arg(64)->Unit(benchmark::kMillisecond);

void BM_GreedyNewAndAppend(benchmark::State& state) {
  auto ws = std::make_unique<Workspace>();
  const auto shown = Screens(static_cast<int>(state.range(0)));
  std::vector<ScreenCells> cells;
  for (auto _ : state) GreedyCodebook(*ws, shown, "8", cells);
}
BENCHMARK(BM_GreedyNewAndAppend)->Arg(1)->Arg(8)->Arg(64)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
