// Quality of the fitted codebook against the window's greedy one, on the pictures of
// scripts/fetch-photos.sh: optimiser_eval FOLDER [tuning|held-out|all]. FOLDER holds wide/
// (640 x 400 pictures) and view/ (the same at 320 x 200). Prints one line per case and the
// median ratio (optimised SAD / greedy SAD) of each comparison (cases greedy already matched
// exactly are counted apart), and the time each fit took on one thread.
#include <chrono>
#include <cstdio>
#include <string>

#include "EvaluationSet.h"

using namespace evaluation;

namespace {

struct Comparison {
  explicit Comparison(const char* t) : title(t) {}
  const char* title;
  std::vector<double> ratios, seconds;
  double worst = 0;
  int exact = 0;  // cases greedy already matched exactly
};

double Median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

// Greedy with threshold, then the optimiser at budget (0: as many slots as greedy filled).
void Compare(Comparison& c, const std::string& name, const std::vector<Shown>& shown, const std::string& threshold,
             int budget) {
  auto ws = std::make_unique<Workspace>();
  std::vector<ScreenCells> cells;
  GreedyCodebook(*ws, shown, threshold, cells);
  const std::uint64_t greedy = TotalSad(ws->Codebook, cells);
  OptimiseOptions options;
  options.slotBudget = budget ? budget : FilledSlots(ws->Codebook);
  const auto start = std::chrono::steady_clock::now();
  const OptimiseResult result = OptimiseCodebook(ws->Codebook, cells, options);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const double ratio = greedy ? static_cast<double>(result.sad) / greedy : 1.0;
  // Where greedy already matches every cell there is nothing to win: no ratio.
  if (greedy == 0) ++c.exact;
  if (greedy != 0) c.ratios.push_back(ratio);
  c.seconds.push_back(seconds);
  c.worst = std::max(c.worst, ratio);
  std::printf("%-26s %-34s N=%3d greedy %7llu  fitted %7llu  ratio %.3f%s  %.0f ms\n", c.title, name.c_str(),
              options.slotBudget, static_cast<unsigned long long>(greedy), static_cast<unsigned long long>(result.sad),
              ratio, result.keptOld ? " (kept)" : "", seconds * 1000);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: optimiser_eval FOLDER [tuning|held-out|all [same|full|eight|sixty-four]]\n");
    return 2;
  }
  const std::string folder = argv[1];
  const std::string half = argc > 2 ? argv[2] : "held-out";
  const std::string only = argc > 3 ? argv[3] : "";  // same, full, eight or sixty-four: that comparison alone
  const auto runs = [&](const char* which) { return only.empty() || only == which; };
  std::vector<Named> views, wides;
  for (auto& n : ReadFolder(folder + "/view"))
    if (half == "all" || HeldOut(n.name) == (half == "held-out")) views.push_back(std::move(n));
  for (auto& n : ReadFolder(folder + "/wide"))
    if (half == "all" || HeldOut(n.name) == (half == "held-out")) wides.push_back(std::move(n));

  Comparison same("1 screen, N = greedy's"), full("1 screen, N = 256 vs t=0"), eight("8 screens, N = 256"),
      sixtyFour("64 screens, N = 256");
  for (const Named& n : views)
    if (runs("same")) Compare(same, n.name, {{&n.picture, 0, 0}}, "8", 0);
  for (const Named& n : views)
    if (runs("full")) Compare(full, n.name, {{&n.picture, 0, 0}}, "0", 256);
  // Eight screens: the eight scroll positions of one picture, and eight different pictures.
  for (const Named& n : wides)
    if (runs("eight")) Compare(eight, n.name + " (8 views)", EightViews(n.picture), "8", 256);
  for (std::size_t i = 0; runs("eight") && i + 8 <= views.size(); i += 8) {
    std::vector<Shown> shown;
    for (std::size_t k = i; k < i + 8; ++k) shown.push_back({&views[k].picture, 0, 0});
    Compare(eight, views[i].name + " .. (8 pictures)", shown, "8", 256);
  }
  // Sixty-four screens: eight pictures at eight scroll positions each.
  for (std::size_t i = 0; runs("sixty-four") && i + 8 <= wides.size(); i += 4) {
    std::vector<Shown> shown;
    for (std::size_t k = i; k < i + 8; ++k)
      for (const Shown& s : EightViews(wides[k].picture)) shown.push_back(s);
    Compare(sixtyFour, wides[i].name + " .. (8 x 8 views)", shown, "8", 256);
  }
  std::printf("\n%-26s %6s %6s %6s %6s %10s %10s\n", "comparison", "cases", "exact", "median", "worst", "median ms",
              "worst ms");
  for (const Comparison* c : {&same, &full, &eight, &sixtyFour})
    std::printf("%-26s %6zu %6d %6.3f %6.3f %10.1f %10.1f\n", c->title, c->ratios.size(), c->exact,
                Median(c->ratios), c->worst, Median(c->seconds) * 1000,
                c->seconds.empty() ? 0.0 : *std::max_element(c->seconds.begin(), c->seconds.end()) * 1000);
  return 0;
}
