// What a viewer sees: the seen error of matching and fitting as seen (MatchScreenSeen after
// OptimiseCodebookSeen to 256 slots) against today's way (the Floyd-Steinberg preview, the SAD
// optimiser to 256 slots, then Process), both from the window's greedy codebook of the same
// preview, on the pictures of scripts/fetch-photos.sh:
//   seen_eval FOLDER [tuning|held-out|all] [singles|eight|sixty-four] [PNG-FOLDER]
// Singles: each picture alone; eight: eight different pictures sharing one set, taken round the
// kinds so each group mixes them; sixty-four: 64 different pictures sharing one set, four such
// groups (each leaving out other pictures and starting with others). Prints a line per screen,
// then per kind and overall the median ratio (seen / today's) at sigma 2.5, the share of
// screens lower at sigma 1.0 (screens both ways match exactly left out), and the worst text ratio at sigma 0.7. With PNG-FOLDER, each
// screen's target, today's result and the seen one, side by side at 2x.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <string>

#include "Dither.h"
#include "EvaluationSet.h"
#include "PngWriter.h"
#include "ScreenMapping.h"
#include "SeenOptimiser.h"
#include "ThreadPool.h"

using namespace evaluation;

namespace {

constexpr double kSigmas[3] = {kSeenSigma, kSeenSigmaClose, kSeenSigmaText};

struct Screen {
  std::string name;
  ScreenCells cells;  // the Floyd-Steinberg preview
  ScreenGreys greys;
  ScreenLevels today, seen;
  double todayError[3], seenError[3];
};

void Capture(Workspace& ws, const Shown& shown, Screen& out) {
  QuietHost host;
  ws.SourceView.DrawPicture(*shown.picture, -shown.h, -shown.v);
  CaptureLuma(ws, host);
  DitherPreview(ws, DitherKind::FloydSteinberg, 100, true);
  ws.PictureLoaded = true;
  RecordCells(ws, out.cells);
  CaptureGreys(ws, out.greys);
}

void PutLevelMap(Workspace& ws, const ScreenCells& screen) {
  for (int i = 0; i < kCellsPerScreen; ++i)
    for (int r = 0; r < kCellHeight; ++r)
      std::memcpy(&ws.LevelMap[8 * (i / kColumns) + r][4 * (i % kColumns)], &screen.cells[i][4 * r], 4);
}

// The blurs fitted and matched for, the engine's own unless set for tuning: SEEN_CLOSE and
// SEEN_TEXT say how much the close-up and text blurs count in the fit, SEEN_MATCH_CLOSE and
// SEEN_MATCH_TEXT the same in the match.
SeenView View(SeenView view, const std::string& prefix) {
  if (const char* close = std::getenv((prefix + "_CLOSE").c_str())) view.closeWeight = std::atof(close);
  if (const char* text = std::getenv((prefix + "_TEXT").c_str())) view.textWeight = std::atof(text);
  return view;
}
SeenView FitView() { return View(SeenView{}, "SEEN"); }
SeenView MatchView() { return View(SeenView{}, "SEEN_MATCH"); }

// One group of screens sharing one codebook, both ways.
void RunGroup(std::vector<Screen>& group, const std::vector<Shown>& shown, double& todaySeconds, double& seenSeconds) {
  auto ws = std::make_unique<Workspace>();
  QuietHost host;
  std::vector<ScreenCells> cells(group.size());
  std::vector<ScreenGreys> greys(group.size());
  for (std::size_t s = 0; s < group.size(); ++s) {
    Capture(*ws, shown[s], group[s]);
    cells[s] = group[s].cells;
    greys[s] = group[s].greys;
    BuildCodebook(*ws, host, s == 0);
  }
  std::uint8_t start[kCodebookBytes];
  std::memcpy(start, ws->Codebook, kCodebookBytes);

  auto clock = std::chrono::steady_clock::now();
  OptimiseOptions sad;
  const OptimiseResult fitted = OptimiseCodebook(start, cells, sad);
  todaySeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - clock).count();
  std::memcpy(ws->Codebook, fitted.codebook, kCodebookBytes);
  for (Screen& s : group) {
    PutLevelMap(*ws, s.cells);
    ProcessScreen(*ws, host);
    ComposeScreenLevels(ws->Codebook, ws->ScreenBank, s.today);
  }

  clock = std::chrono::steady_clock::now();
  SeenOptimiseOptions options;
  options.view = FitView();
  const SeenOptimiseResult seen = OptimiseCodebookSeen(start, greys, options);
  seenSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - clock).count();
  for (Screen& s : group) {
    std::uint8_t mapped[kCellsPerScreen];
    MatchScreenSeen(seen.codebook, s.greys, mapped, MatchView());
    ComposeScreenLevels(seen.codebook, mapped, s.seen);
  }
  for (Screen& s : group)
    for (int k = 0; k < 3; ++k) {
      s.todayError[k] = SeenError(s.today, s.greys, kSigmas[k]);
      s.seenError[k] = SeenError(s.seen, s.greys, kSigmas[k]);
    }
}

std::uint32_t Grey(double light) {
  const double c = light <= 0.0031308 ? 12.92 * light : 1.055 * std::pow(light, 1 / 2.4) - 0.055;
  const auto v = static_cast<std::uint32_t>(std::lround(std::clamp(c, 0.0, 1.0) * 255));
  return 0xFF000000u | v * 0x010101u;
}

void WritePanels(const Screen& s, const std::string& folder) {
  constexpr int kWidth = 3 * 2 * kViewWidth, kHeight = 2 * kViewHeight;
  std::vector<std::uint32_t> pixels(static_cast<std::size_t>(kWidth) * kHeight);
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      const int panel = x / (2 * kViewWidth), vx = x % (2 * kViewWidth) / 2, vy = y / 2;
      const int j = vx / 2;
      pixels[static_cast<std::size_t>(y) * kWidth + x] =
          panel == 0   ? Grey(GreyLight(s.greys.grey[vy][j]))
          : panel == 1 ? Grey(LevelLight(s.today.level[vy][j]))
                       : Grey(LevelLight(s.seen.level[vy][j]));
    }
  const std::vector<std::uint8_t> png = EncodePixelsPng(kWidth, kHeight, pixels.data());
  std::ofstream(folder + "/" + s.name + ".png", std::ios::binary)
      .write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
}

double Median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string half = argc > 2 ? argv[2] : "held-out";
  const std::string mode = argc > 3 ? argv[3] : "singles";
  if (argc < 2 || argc > 5 || !KnownHalf(half) || (mode != "singles" && mode != "eight" && mode != "sixty-four")) {
    std::fprintf(stderr, "usage: seen_eval FOLDER [tuning|held-out|all] [singles|eight|sixty-four] [PNG-FOLDER]\n");
    return 2;
  }
  const std::string folder = argv[1];
  const std::string pngFolder = argc > 4 ? argv[4] : "";
  std::vector<Named> pictures;
  for (auto& n : ReadFolder(folder + "/view"))
    if (half == "all" || HeldOut(n.name) == (half == "held-out")) pictures.push_back(std::move(n));

  // The groups, each a list of (picture, scroll position) and the screens' names.
  std::vector<std::vector<Shown>> groups;
  std::vector<std::vector<std::string>> names;
  if (mode == "singles") {
    for (const Named& n : pictures) {
      groups.push_back({{&n.picture, 0, 0}});
      names.push_back({n.name});
    }
  } else {
    std::vector<std::vector<const Named*>> chosen;
    if (mode == "eight") {
      const std::vector<const Named*> mixed = RoundTheKinds(pictures);
      for (std::size_t i = 0; i + 8 <= mixed.size(); i += 8) chosen.emplace_back(mixed.begin() + i, mixed.begin() + i + 8);
    } else {
      chosen = SixtyFourPictures(pictures, 4);
    }
    for (std::size_t g = 0; g < chosen.size(); ++g) {
      groups.emplace_back();
      names.emplace_back();
      for (const Named* n : chosen[g]) {
        groups.back().push_back({&n->picture, 0, 0});
        // A picture may be in more than one group of 64: the group is in its name.
        names.back().push_back(mode == "eight" ? n->name : n->name + "@" + std::to_string(g));
      }
    }
  }
  std::vector<std::vector<Screen>> results(groups.size());
  std::vector<double> todaySeconds(groups.size()), seenSeconds(groups.size());
  RunChunks(WorkerThreads(), static_cast<int>(groups.size()), [&](int g) {
    results[g].resize(groups[g].size());
    for (std::size_t s = 0; s < groups[g].size(); ++s) results[g][s].name = names[g][s];
    RunGroup(results[g], groups[g], todaySeconds[g], seenSeconds[g]);
    if (!pngFolder.empty())
      for (const Screen& s : results[g]) WritePanels(s, pngFolder);
  });

  std::map<std::string, std::vector<double>> ratio, closeRatio;
  std::vector<double> all, allClose;
  int lowerClose = 0, screens = 0, exact = 0;
  double worstText = 0;
  std::string worstTextName;
  for (const auto& group : results)
    for (const Screen& s : group) {
      const double r = s.seenError[0] / s.todayError[0], rc = s.seenError[1] / s.todayError[1];
      const double rt = s.seenError[2] / s.todayError[2];
      std::printf("%-40s sigma 2.5: today %6.3f seen %6.3f ratio %.3f | 1.0: %6.3f %6.3f %.3f | 0.7: %6.3f %6.3f %.3f\n",
                  s.name.c_str(), s.todayError[0], s.seenError[0], r, s.todayError[1], s.seenError[1], rc,
                  s.todayError[2], s.seenError[2], rt);
      // A screen both ways match exactly (a black corner of a picture) has nothing to compare.
      if (s.todayError[0] == 0 && s.seenError[0] == 0) {
        ++exact;
        continue;
      }
      const std::string kind = KindOf(s.name);
      ratio[kind].push_back(r);
      closeRatio[kind].push_back(rc);
      all.push_back(r);
      allClose.push_back(rc);
      lowerClose += s.seenError[1] < s.todayError[1];
      ++screens;
      if (kind == "text" && rt > worstText) worstText = rt, worstTextName = s.name;
    }
  std::printf("\n%-10s %6s %12s %12s\n", "kind", "screens", "median 2.5", "median 1.0");
  for (const auto& [kind, r] : ratio)
    std::printf("%-10s %6zu %12.3f %12.3f\n", kind.c_str(), r.size(), Median(r), Median(closeRatio[kind]));
  std::printf("%-10s %6zu %12.3f %12.3f\n", "all", all.size(), Median(all), Median(allClose));
  std::printf("lower at sigma 1.0: %d of %d (%.1f%%); %d matched exactly both ways, left out\n", lowerClose, screens,
              100.0 * lowerClose / std::max(1, screens), exact);
  std::printf("worst text ratio at sigma 0.7: %.3f (%s)\n", worstText, worstTextName.c_str());
  std::printf("fit seconds per group, median: today %.3f, seen %.3f\n", Median(todaySeconds), Median(seenSeconds));
  return 0;
}
