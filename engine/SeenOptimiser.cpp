#include "SeenOptimiser.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <memory>

#include "SeenKernels.h"
#include "ThreadPool.h"

// The measure behind both: the seen error's blur, applied to the difference between a cell's
// fat pixels and its target in linear light, summed squared over the whole plane. For a
// difference e confined to one cell that sum is e' M e, M the blur's autocorrelation between the
// cell's 32 fat pixels; a neighbouring cell's difference adds the cross terms of the same
// autocorrelation between the two cells. Each cell's sum is weighted by the slope of L* at the
// cell's light, which turns differences in light into differences a viewer sees.
//
// The fit is k-means under that measure, each cell alone: each cell to the slot that serves it
// best, each slot to the pattern that best serves the weighted mean of its cells' targets. A
// pattern is found from an error diffusion of the target inside the cell, each fat pixel kept to
// the two levels around its own target, then improved one fat pixel at a time. The match goes on
// from the cells alone to their neighbours: each cell chosen again with the neighbours fixed, the
// cells taken in four interleaved sets so that no two neighbours change at once.
namespace {

constexpr int kNeighbours = 9;            // the cell itself (offset 4) and the eight around it
constexpr int kOwn = 4;
constexpr int kSlotValue = 1023;          // level 3's light in table values
constexpr double kProbeUnit = 2048;       // level 3's light in probe values
constexpr int kProbeLimit = 8191;
constexpr std::int32_t kUnusedBias = 0x3FFFFFFF;
constexpr int kFitRounds = 24;            // k-means rounds at most, until no cell changes slot
constexpr int kMatchSweeps = 3;           // passes over the screen with neighbours fixed
constexpr int kDescentPasses = 12;
constexpr int kSumGroups = 16;
constexpr double kSettled = 1000;
constexpr int kSeedBatch = 32;         // slots seeded between two matches of every cell
constexpr double kWeightPower = 1.0;      // of L*'s slope

using Coupling = double[kCellBytes][kCellBytes];

struct Model {
  double coupling[kNeighbours][kCellBytes][kCellBytes];  // value a of a cell with value b of the cell at offset o
  double light[4];
  std::int16_t slotValue[4];
  double unit;  // integer cost per unit of squared light

  Model(const SeenView& view, bool edged) {
    const double close = std::clamp(view.closeWeight, 0.0, 10.0);
    const double text = edged ? std::clamp(view.textWeight, 0.0, 10.0) : 0.0;
    const double whole = 1 + close + text;
    for (auto& o : coupling)
      for (auto& row : o)
        for (double& value : row) value = 0;
    AddBlur(std::clamp(view.sigma, 0.3, 20.0), 1 / whole);
    if (close > 0) AddBlur(kSeenSigmaClose, close / whole);
    if (text > 0) AddBlur(kSeenSigmaText, text / whole);
    for (int level = 0; level < 4; ++level) light[level] = LevelLight(level);
    for (int level = 0; level < 4; ++level)
      slotValue[level] = static_cast<std::int16_t>(std::lround(light[level] / light[3] * kSlotValue));
    unit = kSlotValue * kProbeUnit / (light[3] * light[3]);
  }

  // The blur's autocorrelation over view pixels, gathered onto fat pixels, scaled so that a fat
  // pixel's couplings over the whole plane add up to `share`.
  void AddBlur(double sigma, double share) {
    const int radius = static_cast<int>(std::ceil(3 * sigma));
    std::vector<double> g(2 * radius + 1);
    double total = 0;
    for (int k = -radius; k <= radius; ++k) total += g[k + radius] = std::exp(-k * k / (2 * sigma * sigma));
    for (double& w : g) w /= total;
    // Worked out once for each distance: the loops below ask for every one many times over.
    const int size = static_cast<int>(g.size());
    std::vector<double> table(2 * size - 1, 0.0);
    for (int d = -(size - 1); d < size; ++d)
      for (int k = std::max(0, -d); k < std::min(size, size - d); ++k) table[d + size - 1] += g[k] * g[k + d];
    const auto autocorrelation = [&](int d) { return d <= -size || d >= size ? 0.0 : table[d + size - 1]; };
    for (int dy = -1; dy <= 1; ++dy)
      for (int dx = -1; dx <= 1; ++dx)
        for (int a = 0; a < kCellBytes; ++a)
          for (int b = 0; b < kCellBytes; ++b) {
            const double down = autocorrelation(a / kCellWidth - (kCellHeight * dy + b / kCellWidth));
            double across = 0;
            for (int s = 0; s < 2; ++s)
              for (int u = 0; u < 2; ++u)
                across += autocorrelation(2 * (a % kCellWidth) + s - (kCellViewWidth * dx + 2 * (b % kCellWidth) + u));
            coupling[3 * (dy + 1) + (dx + 1)][a][b] += share * down * across / 2;
          }
  }

  const Coupling& Own() const { return coupling[kOwn]; }
};

// The measure of cells without sharp edges, and of those with: the text blur counts in the
// second only, where strokes and small type are, so that smooth tones keep the patterns that
// show best from afar.
struct Models {
  Model plain;
  std::unique_ptr<Model> edged;  // null where the text blur does not count: the same as plain

  explicit Models(const SeenView& view)
      : plain(view, false), edged(view.textWeight > 0 ? std::make_unique<Model>(view, true) : nullptr) {}
  const Model& Of(bool edgedCell) const { return edgedCell && edged ? *edged : plain; }
};

// One cell of a screen as the fit sees it.
struct Target {
  double t[kCellBytes];  // the picture's greys as linear light
  double v[kCellBytes];  // M t
  double tv;             // t' M t
  double weight;
  bool edged;  // two fat pixels side by side or one above the other differ by a level or more
  std::int16_t probe[kCellBytes];
};

void MakeProbe(const double* v, std::int16_t* probe, const Model& model) {
  for (int a = 0; a < kCellBytes; ++a)
    probe[a] = static_cast<std::int16_t>(
        std::clamp<long>(std::lround(v[a] / model.light[3] * kProbeUnit), -kProbeLimit, kProbeLimit));
}

double SlopeWeight(double light) {
  constexpr double d = 6.0 / 29;
  const double slope = light > d * d * d ? 116.0 / 3 * std::pow(light, -2.0 / 3) : 116 / (3 * d * d);
  return std::pow(slope / 100, kWeightPower);
}

// GreyLight of the greys a capture gives (whole and half greys 0..255), looked up.
double TargetLight(float grey) {
  static const auto table = [] {
    std::array<double, 511> t{};
    for (int k = 0; k < 511; ++k) t[k] = GreyLight(k / 2.0);
    return t;
  }();
  const float twice = 2 * grey;
  const int k = static_cast<int>(twice);
  return k >= 0 && k < 511 && static_cast<float>(k) == twice ? table[k] : GreyLight(grey);
}

constexpr float kEdgeStep = 64;  // a level, in greys

bool HasEdge(const ScreenGreys& greys, int y0, int x0) {
  for (int r = 0; r < kCellHeight; ++r)
    for (int k = 0; k < kCellWidth; ++k) {
      const float g = greys.grey[y0 + r][x0 + k];
      if (k + 1 < kCellWidth && std::abs(g - greys.grey[y0 + r][x0 + k + 1]) >= kEdgeStep) return true;
      if (r + 1 < kCellHeight && std::abs(g - greys.grey[y0 + r + 1][x0 + k]) >= kEdgeStep) return true;
    }
  return false;
}

void MakeTarget(const Models& models, const ScreenGreys& greys, int cell, Target& out) {
  const int y0 = kCellHeight * (cell / kColumns), x0 = kCellWidth * (cell % kColumns);
  out.edged = HasEdge(greys, y0, x0);
  const Model& model = models.Of(out.edged);
  double mean = 0;
  for (int a = 0; a < kCellBytes; ++a) mean += out.t[a] = TargetLight(greys.grey[y0 + a / kCellWidth][x0 + a % kCellWidth]);
  out.tv = 0;
  for (int a = 0; a < kCellBytes; ++a) {
    double sum = 0;
    for (int b = 0; b < kCellBytes; ++b) sum += model.Own()[a][b] * out.t[b];
    out.v[a] = sum;
    out.tv += sum * out.t[a];
  }
  out.weight = SlopeWeight(mean / kCellBytes);
  MakeProbe(out.v, out.probe, model);
}

// L' M L - 2 L' v for the pattern's light L.
double PatternValue(const Model& model, const Coupling& m, const Cell& cell, const double* v) {
  double value = 0;
  for (int a = 0; a < kCellBytes; ++a) {
    double sum = 0;
    for (int b = 0; b < kCellBytes; ++b) sum += m[a][b] * model.light[cell[b]];
    value += model.light[cell[a]] * (sum - 2 * v[a]);
  }
  return value;
}

// Every slot's light values laid out for the kernel, and L' M L of each in cost units.
struct SlotTable {
  alignas(32) std::int16_t values[kSeenTableValues];
  alignas(32) std::int32_t bias[kSeenTableSlots];
};

void SetTableSlot(const Model& model, SlotTable& table, int slot, const Cell& cell) {
  for (int a = 0; a < kCellBytes; ++a)
    table.values[2 * (kSeenTableSlots * (a / 2) + slot) + a % 2] = model.slotValue[cell[a]];
  const double zero[kCellBytes] = {};
  table.bias[slot] = static_cast<std::int32_t>(std::lround(PatternValue(model, model.Own(), cell, zero) * model.unit));
}

// One table for each measure of Models (the second only where it differs).
struct SlotTables {
  std::unique_ptr<SlotTable> plain = std::make_unique<SlotTable>(), edged;

  explicit SlotTables(const Models& models) {
    if (models.edged) edged = std::make_unique<SlotTable>();
  }
  const SlotTable& Of(bool edgedCell) const { return edgedCell && edged ? *edged : *plain; }
};

void SetTableSlot(const Models& models, SlotTables& tables, int slot, const Cell& cell) {
  SetTableSlot(models.plain, *tables.plain, slot, cell);
  if (tables.edged) SetTableSlot(*models.edged, *tables.edged, slot, cell);
}

void SetTable(const Models& models, SlotTables& tables, const Cell* cells) {
  for (int slot = 0; slot < kSlots; ++slot) SetTableSlot(models, tables, slot, cells[slot]);
}

using Choice = SeenChoice;

Choice Nearest(const SlotTable& table, const std::int16_t* probe) {
  static const auto nearest = ActiveSeenKernels().nearestSeenSlot;
  return nearest(probe, table.values, table.bias);
}

// The lower of the two levels around each fat pixel's target light.
void LevelsBelow(const Model& model, const double* t, int* low) {
  for (int a = 0; a < kCellBytes; ++a) {
    int level = 0;
    while (level < 2 && model.light[level + 1] <= t[a]) ++level;
    low[a] = level;
  }
}

// Serpentine Floyd-Steinberg in linear light inside the cell, each fat pixel low or low + 1.
Cell DiffuseInCell(const Model& model, const double* t, const int* low) {
  double error[kCellHeight + 1][kCellWidth + 2] = {};
  Cell cell{};
  for (int r = 0; r < kCellHeight; ++r) {
    const bool forward = r % 2 == 0;
    for (int i = 0; i < kCellWidth; ++i) {
      const int k = forward ? i : kCellWidth - 1 - i;
      const int a = kCellWidth * r + k;
      const double value = t[a] + error[r][k + 1];
      const int level = value - model.light[low[a]] > model.light[low[a] + 1] - value ? low[a] + 1 : low[a];
      cell[a] = static_cast<Level>(level);
      const double passed = value - model.light[level];
      const int ahead = forward ? 1 : -1;
      error[r][k + 1 + ahead] += passed * 7 / 16;
      error[r + 1][k + 1 - ahead] += passed * 3 / 16;
      error[r + 1][k + 1] += passed * 5 / 16;
      error[r + 1][k + 1 + ahead] += passed * 1 / 16;
    }
  }
  return cell;
}

// One fat pixel at a time, while any change within low..low + 1 lowers L' M L - 2 L' v.
Cell Descend(const Model& model, const Coupling& m, Cell cell, const double* v, const int* low) {
  double g[kCellBytes];
  for (int a = 0; a < kCellBytes; ++a) {
    double sum = 0;
    for (int b = 0; b < kCellBytes; ++b) sum += m[a][b] * model.light[cell[b]];
    g[a] = sum;
  }
  for (int pass = 0; pass < kDescentPasses; ++pass) {
    bool improved = false;
    for (int a = 0; a < kCellBytes; ++a) {
      const int other = cell[a] == low[a] ? low[a] + 1 : low[a];
      const double step = model.light[other] - model.light[cell[a]];
      if (step * (step * m[a][a] + 2 * (g[a] - v[a])) >= -1e-15) continue;
      cell[a] = static_cast<Level>(other);
      for (int b = 0; b < kCellBytes; ++b) g[b] += step * m[b][a];
      improved = true;
    }
    if (!improved) break;
  }
  return cell;
}

// The pattern that best shows target t under coupling m (with v = m t, or what stands for it):
// from the error diffusion and from `current` brought within the two levels around t; `current`
// itself when neither is better.
Cell FitPattern(const Model& model, const Coupling& m, const double* t, const double* v, const Cell& current) {
  int low[kCellBytes];
  LevelsBelow(model, t, low);
  const Cell diffused = Descend(model, m, DiffuseInCell(model, t, low), v, low);
  Cell near = current;
  for (int a = 0; a < kCellBytes; ++a) near[a] = static_cast<Level>(std::clamp<int>(near[a], low[a], low[a] + 1));
  near = Descend(model, m, near, v, low);
  const double diffusedValue = PatternValue(model, m, diffused, v), nearValue = PatternValue(model, m, near, v);
  const Cell& better = nearValue < diffusedValue ? near : diffused;
  return PatternValue(model, m, current, v) <= std::min(nearValue, diffusedValue) ? current : better;
}

// The same for one cell's own target.
Cell FitPattern(const Models& models, const Target& target, const Cell& current) {
  const Model& model = models.Of(target.edged);
  return FitPattern(model, model.Own(), target.t, target.v, current);
}

std::vector<Target> MakeTargets(const Models& models, const std::vector<ScreenGreys>& screens, int threads) {
  std::vector<Target> targets(screens.size() * kCellsPerScreen);
  RunChunks(threads, static_cast<int>(screens.size()), [&](int s) {
    for (int i = 0; i < kCellsPerScreen; ++i) MakeTarget(models, screens[s], i, targets[s * kCellsPerScreen + i]);
  });
  return targets;
}

double CellError(const Model& model, const Target& target, std::int32_t cost) {
  return target.weight * std::max(0.0, cost / model.unit + target.tv);
}

// Each target to its nearest slot, in pieces of a screen's cells; the summed error, in order.
double Assign(const Model& model, const SlotTables& tables, const std::vector<Target>& targets, int threads,
              std::vector<Choice>& choices) {
  choices.resize(targets.size());
  const int pieces = static_cast<int>(targets.size() / kCellsPerScreen);
  RunChunks(threads, pieces, [&](int piece) {
    for (int i = piece * kCellsPerScreen; i < (piece + 1) * kCellsPerScreen; ++i)
      choices[i] = Nearest(tables.Of(targets[i].edged), targets[i].probe);
  });
  double total = 0;
  for (std::size_t i = 0; i < targets.size(); ++i) total += CellError(model, targets[i], choices[i].cost);
  return total;
}

SeenOptimiseResult Cancelled() {
  SeenOptimiseResult result;
  result.cancelled = true;
  return result;
}

double MeanError(double total, std::size_t cells) { return cells == 0 ? 0 : total / static_cast<double>(cells); }

}  // namespace

double SeenFitError(const std::uint8_t* codebook, const std::vector<ScreenGreys>& screens, const SeenView& view) {
  const Models models(view);
  SlotTables tables(models);
  Cell cells[kSlots];
  for (int slot = 0; slot < kSlots; ++slot) cells[slot] = SlotCell(codebook, slot);
  SetTable(models, tables, cells);
  const std::vector<Target> targets = MakeTargets(models, screens, 1);
  std::vector<Choice> choices;
  return MeanError(Assign(models.plain, tables, targets, 1, choices), targets.size());
}

void MatchScreenSeen(const std::uint8_t* codebook, const ScreenGreys& greys, std::uint8_t* out,
                     const SeenView& view) {
  const Models models(view);
  const Model& model = models.plain;
  SlotTables tables(models);
  Cell slots[kSlots];
  for (int slot = 0; slot < kSlots; ++slot) slots[slot] = SlotCell(codebook, slot);
  SetTable(models, tables, slots);
  std::vector<Target> targets(kCellsPerScreen);
  for (int i = 0; i < kCellsPerScreen; ++i) MakeTarget(models, greys, i, targets[i]);
  // Each cell's difference from its target, in linear light, as the choices stand.
  std::vector<std::array<double, kCellBytes>> differences(kCellsPerScreen);
  const auto choose = [&](int i, int slot) {
    out[i] = static_cast<std::uint8_t>(slot);
    for (int a = 0; a < kCellBytes; ++a) differences[i][a] = model.light[slots[slot][a]] - targets[i].t[a];
  };
  for (int i = 0; i < kCellsPerScreen; ++i) choose(i, Nearest(tables.Of(targets[i].edged), targets[i].probe).slot);
  for (int sweep = 0; sweep < kMatchSweeps; ++sweep)
    for (int set = 0; set < 4; ++set)
      for (int row = set / 2; row < kRows; row += 2)
        for (int column = set % 2; column < kColumns; column += 2) {
          const int i = kColumns * row + column;
          double v[kCellBytes];
          std::copy(targets[i].v, targets[i].v + kCellBytes, v);
          for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx) {
              if ((dx == 0 && dy == 0) || row + dy < 0 || row + dy >= kRows || column + dx < 0 ||
                  column + dx >= kColumns)
                continue;
              const int j = i + kColumns * dy + dx;
              const double share = std::sqrt(targets[j].weight / targets[i].weight);
              const auto& m = models.Of(targets[i].edged).coupling[3 * (dy + 1) + (dx + 1)];
              for (int a = 0; a < kCellBytes; ++a) {
                double sum = 0;
                for (int b = 0; b < kCellBytes; ++b) sum += m[a][b] * differences[j][b];
                v[a] -= share * sum;
              }
            }
          std::int16_t probe[kCellBytes];
          MakeProbe(v, probe, model);
          choose(i, Nearest(tables.Of(targets[i].edged), probe).slot);
        }
}

SeenOptimiseResult OptimiseCodebookSeen(const std::uint8_t* oldCodebook, const std::vector<ScreenGreys>& screens,
                                        const SeenOptimiseOptions& options) {
  SeenOptimiseResult result;
  const int budget = std::clamp(options.slotBudget, 1, kSlots);
  const int threads = std::clamp(options.threads, 1, kMaxThreads);
  const auto report = [&](int percent) { return !options.progress || options.progress(percent); };
  if (!report(0)) return Cancelled();
  const Models models(options.view);
  const Model& model = models.plain;
  const std::vector<Target> targets = MakeTargets(models, screens, threads);
  SlotTables tables(models);
  std::vector<Choice> choices;

  Cell old[kSlots];
  for (int slot = 0; slot < kSlots; ++slot) old[slot] = SlotCell(oldCodebook, slot);
  SetTable(models, tables, old);
  const double oldTotal = Assign(model, tables, targets, threads, choices);
  result.oldFitError = MeanError(oldTotal, targets.size());
  const bool oldFits = FilledSlots(oldCodebook) <= budget;

  // The slots to fit: the lowest unlocked ones, as many as the budget leaves beside the locked.
  int lockedFilled = 0;
  for (int slot = 0; slot < kSlots; ++slot) lockedFilled += options.locked[slot] && !IsEmpty(old[slot]);
  std::vector<int> free;
  for (int slot = 0; slot < kSlots && static_cast<int>(free.size()) < budget - lockedFilled; ++slot)
    if (!options.locked[slot]) free.push_back(slot);
  // They start empty (the rest of the unlocked slots stay so: black) and are seeded afresh: a
  // start from a greedy codebook, filled from the first screens, left the later ones few slots.
  Cell patterns[kSlots];
  for (int slot = 0; slot < kSlots; ++slot) patterns[slot] = options.locked[slot] ? old[slot] : Cell{};
  SetTable(models, tables, patterns);
  double total = Assign(model, tables, targets, threads, choices);
  if (!report(5)) return Cancelled();

  // Slots still empty take the patterns of the cells served worst, kSeedBatch at a time, each
  // batch chosen after the cells have gone to the slots of the batches before.
  std::vector<double> errors(targets.size());
  std::vector<bool> seeded(targets.size(), false);
  const auto worstCell = [&]() {
    std::size_t worst = targets.size();
    for (std::size_t i = 0; i < targets.size(); ++i)
      if (!seeded[i] && errors[i] > 0 && (worst == targets.size() || errors[i] > errors[worst])) worst = i;
    return worst;
  };
  for (int k = 0; k < static_cast<int>(free.size());) {
    for (std::size_t i = 0; i < targets.size(); ++i) errors[i] = CellError(model, targets[i], choices[i].cost);
    int added = 0;
    while (added < kSeedBatch && k < static_cast<int>(free.size())) {
      const std::size_t worst = worstCell();
      if (worst == targets.size()) break;
      seeded[worst] = true;
      const Cell pattern = FitPattern(models, targets[worst], patterns[choices[worst].slot]);
      if (std::find(patterns, patterns + kSlots, pattern) != patterns + kSlots) continue;
      patterns[free[k]] = pattern;
      SetTableSlot(models, tables, free[k++], pattern);
      ++added;
    }
    if (added == 0) break;
    Assign(model, tables, targets, threads, choices);
    if (!report(5 + 15 * k / static_cast<int>(free.size()))) return Cancelled();
  }

  // k-means rounds.
  Cell best[kSlots];
  std::copy(patterns, patterns + kSlots, best);
  double bestTotal = std::numeric_limits<double>::infinity();
  std::vector<int> before;
  double previous = std::numeric_limits<double>::infinity();
  for (int round = 0;; ++round) {
    total = Assign(model, tables, targets, threads, choices);
    result.roundErrors.push_back(MeanError(total, targets.size()));
    if (total < bestTotal) {
      bestTotal = total;
      std::copy(patterns, patterns + kSlots, best);
    }
    std::vector<int> now(choices.size());
    for (std::size_t i = 0; i < choices.size(); ++i) now[i] = choices[i].slot;
    // Done when no cell changes slot, or the rounds no longer win back a part in kSettled.
    if (round == kFitRounds || now == before || previous - total < total / kSettled) break;
    previous = total;
    before = std::move(now);
    if (!report(20 + 80 * round / kFitRounds)) return Cancelled();

    // Each slot to fit: the weighted means of its cells' targets, summed in cell order, the
    // slots shared out among kSumGroups chunks by their number.
    std::vector<double> weights(kSlots, 0.0), edgedWeights(kSlots, 0.0);
    std::vector<double> sumT(kSlots * kCellBytes, 0.0), sumV(kSlots * kCellBytes, 0.0);
    RunChunks(threads, kSumGroups, [&](int group) {
      for (std::size_t i = 0; i < targets.size(); ++i) {
        const int slot = choices[i].slot;
        if (slot % kSumGroups != group) continue;
        const double w = targets[i].weight;
        weights[slot] += w;
        if (targets[i].edged) edgedWeights[slot] += w;
        for (int a = 0; a < kCellBytes; ++a) {
          sumT[slot * kCellBytes + a] += w * targets[i].t[a];
          sumV[slot * kCellBytes + a] += w * targets[i].v[a];
        }
      }
    });
    RunChunks(threads, static_cast<int>(free.size()), [&](int k) {
      const int slot = free[k];
      if (weights[slot] <= 0) return;
      double t[kCellBytes], v[kCellBytes];
      for (int a = 0; a < kCellBytes; ++a) {
        t[a] = sumT[slot * kCellBytes + a] / weights[slot];
        v[a] = sumV[slot * kCellBytes + a] / weights[slot];
      }
      // The slot's measure: its cells' couplings, weighted as they are.
      const double edgedShare = models.edged ? edgedWeights[slot] / weights[slot] : 0;
      if (edgedShare <= 0) {
        patterns[slot] = FitPattern(model, model.Own(), t, v, patterns[slot]);
        return;
      }
      Coupling m;
      for (int a = 0; a < kCellBytes; ++a)
        for (int b = 0; b < kCellBytes; ++b)
          m[a][b] = (1 - edgedShare) * model.Own()[a][b] + edgedShare * models.edged->Own()[a][b];
      patterns[slot] = FitPattern(model, m, t, v, patterns[slot]);
    });
    // A slot no cell chose takes the pattern of the cell served worst.
    const bool anyEmpty = std::any_of(free.begin(), free.end(), [&](int slot) { return weights[slot] <= 0; });
    if (anyEmpty)
      for (std::size_t i = 0; i < targets.size(); ++i) errors[i] = CellError(model, targets[i], choices[i].cost);
    std::fill(seeded.begin(), seeded.end(), false);
    for (const int slot : free) {
      if (weights[slot] > 0) continue;
      const std::size_t worst = worstCell();
      if (worst == targets.size()) break;
      seeded[worst] = true;
      patterns[slot] = FitPattern(models, targets[worst], Cell{});
    }
    SetTable(models, tables, patterns);
  }

  if (oldFits && oldTotal <= bestTotal) {
    result.keptOld = true;
    std::copy(oldCodebook, oldCodebook + kCodebookBytes, result.codebook);
    bestTotal = oldTotal;
  } else {
    std::copy(oldCodebook, oldCodebook + kCodebookBytes, result.codebook);
    for (int slot = 0; slot < kSlots; ++slot)
      if (!options.locked[slot]) SetSlotCell(result.codebook, slot, best[slot]);
  }
  result.fitError = MeanError(bestTotal, targets.size());
  result.slotsFilled = FilledSlots(result.codebook);
  if (!report(100)) return Cancelled();
  return result;
}
