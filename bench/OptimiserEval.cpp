// Quality of the fitted codebook against the window's greedy one, on the pictures of
// scripts/fetch-photos.sh, as users work: optimiser_eval FOLDER [tuning|held-out|all [COMPARISON]].
// FOLDER holds view/ (the pictures at 320 x 200). For both dither
// buttons (None, and Ordered with additive dither, as the window's preview makes them) it fits
//   same   one screen, as many slots as greedy filled at threshold 8;
//   full   one screen, 256 slots, against greedy at threshold 0;
//   eight  8 different pictures sharing one set (greedy New, then Append), 256 slots;
//   sixty  64 different pictures of the half sharing one set, four such groups (each leaving
//          out other pictures and starting with others).
// The pictures of a group are taken round the kinds in turn, so each group mixes them.
// Prints one line per case, then per comparison and dither the median ratio (fitted SAD / greedy
// SAD) over its cases, per kind the median over its screens of the same ratio screen by screen,
// and the screens that end worse than greedy's with what they lose beside what the others gain.
#include <chrono>
#include <cstdio>
#include <map>
#include <string>

#include "EvaluationSet.h"

using namespace evaluation;

namespace {

double Median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

struct Comparison {
  explicit Comparison(std::string t) : title(std::move(t)) {}
  std::string title;
  std::vector<double> ratios, seconds;  // per case
  std::map<std::string, std::vector<double>> perKind;  // per screen, by the kind of its picture
  int exact = 0;     // cases greedy already matched exactly
  int screens = 0;   // screens fitted
  int worse = 0;     // screens whose SAD ends above greedy's
  std::uint64_t lost = 0, gained = 0;  // over the screens worse and better than greedy's
};

// A screen of the evaluation: the picture's view at a scroll position, and its kind.
struct Screen {
  Shown shown;
  std::string name;
};

std::uint64_t ScreenSad(const std::uint8_t* codebook, const ScreenCells& cells) {
  return TotalSad(codebook, std::vector<ScreenCells>{cells});
}

// Greedy with threshold, then the optimiser at budget (0: as many slots as greedy filled).
void Compare(Comparison& c, const std::string& name, const std::vector<Screen>& screens, DitherKind dither,
             const std::string& threshold, int budget, int threads) {
  auto ws = std::make_unique<Workspace>();
  std::vector<Shown> shown;
  for (const Screen& s : screens) shown.push_back(s.shown);
  std::vector<ScreenCells> cells;
  GreedyCodebook(*ws, shown, threshold, cells, dither);
  const std::uint64_t greedy = TotalSad(ws->Codebook, cells);
  OptimiseOptions options;
  options.slotBudget = budget ? budget : FilledSlots(ws->Codebook);
  options.threads = threads;
  const auto start = std::chrono::steady_clock::now();
  const OptimiseResult result = OptimiseCodebook(ws->Codebook, cells, options);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const double ratio = greedy ? static_cast<double>(result.sad) / greedy : 1.0;
  // Where greedy already matches every cell there is nothing to win: no ratio.
  if (greedy == 0) ++c.exact;
  if (greedy != 0) c.ratios.push_back(ratio);
  c.seconds.push_back(seconds);
  int worse = 0;
  for (std::size_t s = 0; s < screens.size(); ++s) {
    const std::uint64_t before = ScreenSad(ws->Codebook, cells[s]), after = ScreenSad(result.codebook, cells[s]);
    ++c.screens;
    if (after > before) {
      ++worse;
      c.lost += after - before;
    } else {
      c.gained += before - after;
    }
    if (before) c.perKind[KindOf(screens[s].name)].push_back(static_cast<double>(after) / before);
  }
  c.worse += worse;
  std::printf("%-34s %-44s N=%3d greedy %8llu  fitted %8llu  ratio %.3f%s  worse %d  %.0f ms\n", c.title.c_str(),
              name.c_str(), options.slotBudget, static_cast<unsigned long long>(greedy),
              static_cast<unsigned long long>(result.sad), ratio, result.keptOld ? " (kept)" : "", worse,
              seconds * 1000);
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  const std::string half = argc > 2 ? argv[2] : "held-out";
  const std::string only = argc > 3 ? argv[3] : "";  // that comparison alone
  const bool knownComparison = only.empty() || only == "same" || only == "full" || only == "eight" || only == "sixty";
  if (argc < 2 || argc > 4 || !KnownHalf(half) || !knownComparison) {
    std::fprintf(stderr, "usage: optimiser_eval FOLDER [tuning|held-out|all [same|full|eight|sixty]]\n");
    return 2;
  }
  const std::string folder = argv[1];
  const auto runs = [&](const char* which) { return only.empty() || only == which; };
  // The result is the same for any thread count; VORN_EVAL_THREADS only makes the run shorter.
  const int threads = std::getenv("VORN_EVAL_THREADS") ? std::atoi(std::getenv("VORN_EVAL_THREADS")) : 8;
  std::vector<Named> views;
  for (auto& n : ReadFolder(folder + "/view"))
    if (half == "all" || HeldOut(n.name) == (half == "held-out")) views.push_back(std::move(n));

  std::vector<Comparison> all;
  for (const DitherKind dither : {DitherKind::None, DitherKind::Ordered4}) {
    const std::string d = dither == DitherKind::None ? "None" : "Ordered";
    Comparison same("1 screen, N = greedy's, " + d), full("1 screen, N = 256 vs t=0, " + d),
        eight("8 pictures, N = 256, " + d), sixty("64 pictures, N = 256, " + d);
    for (const Named& n : views)
      if (runs("same")) Compare(same, n.name, {{{&n.picture, 0, 0}, n.name}}, dither, "8", 0, threads);
    for (const Named& n : views)
      if (runs("full")) Compare(full, n.name, {{{&n.picture, 0, 0}, n.name}}, dither, "0", 256, threads);
    // Groups of eight different pictures, each starting four pictures on from the last.
    const std::vector<const Named*> mixed = RoundTheKinds(views);
    for (std::size_t i = 0; runs("eight") && i + 8 <= mixed.size(); i += 4) {
      std::vector<Screen> group;
      for (std::size_t k = i; k < i + 8; ++k) group.push_back({{&mixed[k]->picture, 0, 0}, mixed[k]->name});
      Compare(eight, mixed[i]->name + " .. (8 pictures)", group, dither, "8", 256, threads);
    }
    // Sixty-four different pictures, four groups of them.
    const auto sixtyFour = runs("sixty") ? SixtyFourPictures(views, 4) : std::vector<std::vector<const Named*>>{};
    for (std::size_t order = 0; order < sixtyFour.size(); ++order) {
      std::vector<Screen> group;
      for (const Named* n : sixtyFour[order]) group.push_back({{&n->picture, 0, 0}, n->name});
      Compare(sixty, "group " + std::to_string(order) + " (64 pictures)", group, dither, "8", 256, threads);
    }
    for (Comparison* c : {&same, &full, &eight, &sixty})
      if (!c->seconds.empty()) all.push_back(std::move(*c));
  }

  std::printf("\n%-34s %6s %6s %7s %7s %8s %6s %9s %9s %10s\n", "comparison", "cases", "exact", "median", "worst",
              "screens", "worse", "lost", "gained", "median ms");
  for (const Comparison& c : all)
    std::printf("%-34s %6zu %6d %7.3f %7.3f %8d %6d %9llu %9llu %10.1f\n", c.title.c_str(), c.ratios.size(), c.exact,
                Median(c.ratios), c.ratios.empty() ? 0.0 : *std::max_element(c.ratios.begin(), c.ratios.end()),
                c.screens, c.worse, static_cast<unsigned long long>(c.lost),
                static_cast<unsigned long long>(c.gained), Median(c.seconds) * 1000);
  std::printf("\nper kind: median over screens of (fitted / greedy) screen SAD\n%-34s", "comparison");
  std::map<std::string, int> kinds;
  for (const Comparison& c : all)
    for (const auto& [kind, list] : c.perKind) kinds[kind] = 0;
  for (const auto& [kind, unused] : kinds) std::printf(" %8s", kind.c_str());
  std::printf(" %8s\n", "all");
  for (const Comparison& c : all) {
    std::printf("%-34s", c.title.c_str());
    std::vector<double> every;
    for (const auto& [kind, unused] : kinds) {
      const auto found = c.perKind.find(kind);
      if (found == c.perKind.end()) {
        std::printf(" %8s", "-");
        continue;
      }
      std::printf(" %8.3f", Median(found->second));
      every.insert(every.end(), found->second.begin(), found->second.end());
    }
    std::printf(" %8.3f\n", Median(every));
  }
  return 0;
}
