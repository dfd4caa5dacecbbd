#include "Optimiser.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <limits>
#include <memory>
#include <random>

#include "ClusterKernels.h"
#include "Kernels.h"
#include "OptimiserShortcuts.h"
#include "SlotSearch.h"
#include "ThreadPool.h"

// The search: the distinct cells, weighted by how often they occur, are merged pairwise, always
// the pair whose merge adds least to the total SAD, until as many clusters are left as there are
// slots to fill; a few rounds of k-medians (each cell to its nearest slot, each slot to the
// per-position median of its cells) then polish the result against the exact mapping. With levels
// 0..3 a cluster is fully described by how many of its cells lie below each level t (1..3) at each
// position, and its SAD to the median is the sum of min(below, not below) over those 96 counts, so
// the cost of any merge is exact and cheap. Slots that stay empty are black cells the mapping uses
// for free; locked slots and that black cell act as fixed clusters others may merge into. A fit
// for many screens may serve a screen with rare cells worse than the old codebook did: the cells
// of such screens then weigh more in a few further refinements, each kept only when it takes
// more off those screens than it adds to the total.
namespace {

std::atomic<bool> shortcuts{true};

constexpr int kCounts = 3 * kCellBytes;  // counts below level t at position p, at [32 (t - 1) + p]
constexpr std::uint32_t kNoCost = std::numeric_limits<std::uint32_t>::max();
// At most this many clusters enter the global merge; more distinct cells are first merged
// within groups of about kGroupSize found by k-medians. Larger values measured no better.
constexpr int kGlobalClusters = 512;
constexpr int kGroupSize = 256;
constexpr int kRefineRounds = 40;                // k-medians rounds at most, until the total stops falling
constexpr int kRoundsAfterSwap = 2;              // k-medians rounds after each swap that helped
constexpr int kSwapTrialsPerSlot = 2;            // swap attempts per slot to fill
constexpr long long kSinglePointWork = 1 << 20;  // points x slots up to which single points move
constexpr int kSinglePointRounds = 8;            // single-point moves then refinement, at most
constexpr int kSinglePointPasses = 20;           // passes over the points in each, at most
// Where single points move, the first refinement's swap attempts weigh about this many points
// in all, from kSwapTrialsPerSlot up to kFewSwapTrialsPerSlot per slot: few slots gain most.
constexpr long long kFewSwapWork = 1 << 20;
constexpr int kFewSwapTrialsPerSlot = 10;
// Then the fit is kicked out of its hollow: a few slots move to far cells and the fit settles
// again, kept when lower, about kKickWork points x slots over all kicks. The kicks of a batch
// start from the same fit, each on a thread of its own, so the batch fixes what is tried.
constexpr long long kKickWork = 1 << 19;
constexpr int kKicksAtMost = 100;
constexpr int kKicksPerBatch = 4;
constexpr int kKickSlots = 3;           // slots each kick moves
constexpr int kFairnessPasses = 3;      // refits with the screens left worse weighing more, at most
constexpr int kFairnessTrialsPart = 2;  // each with one swap attempt per this many slots to fill
constexpr int kScreenParts = 4;         // chunks a screen in work done screen by screen

// The SAD to the median of the union of two clusters.
std::uint32_t UnionCost(const std::uint16_t* a, const std::uint16_t* b, std::uint32_t total) {
  static const auto medianCost = ActiveClusterKernels().medianCost;
  return medianCost(a, b, total);
}

// SAD of the cluster to a fixed cell: cells below t cross up where the cell is at t or more,
// the others cross down where it is below t.
std::uint32_t CostToCell(const std::uint16_t* counts, std::uint32_t total, const Cell& cell) {
  std::uint32_t sum = 0;
  for (int t = 1; t <= 3; ++t)
    for (int p = 0; p < kCellBytes; ++p) {
      const std::uint32_t below = counts[32 * (t - 1) + p];
      sum += cell[p] >= t ? below : total - below;
    }
  return sum;
}

void CountCell(const Cell& cell, std::uint32_t weight, std::uint16_t* counts) {
  for (int t = 1; t <= 3; ++t)
    for (int p = 0; p < kCellBytes; ++p)
      if (cell[p] < t) counts[32 * (t - 1) + p] = static_cast<std::uint16_t>(counts[32 * (t - 1) + p] + weight);
}

// The lowest median level at each position.
Cell MedianCell(const std::uint16_t* counts, std::uint32_t total) {
  Cell cell{};
  for (int t = 1; t <= 3; ++t)
    for (int p = 0; p < kCellBytes; ++p)
      cell[p] = static_cast<std::uint8_t>(cell[p] + (2u * counts[32 * (t - 1) + p] < total));
  return cell;
}

// The distinct cells in byte order, and how many times each occurs.
struct Points {
  std::vector<Cell> cells;
  std::vector<std::uint32_t> weights;
};

// Runs work(begin, end, piece) over 0..count in pieces of `size` items on up to `threads`
// threads, idle threads taking the next piece. The pieces depend on count and size alone, so
// what each computes never depends on the thread count.
template <typename Work>
void ForPieces(int threads, int count, int size, const Work& work) {
  const int pieces = (count + size - 1) / size;
  RunChunks(threads, pieces, [&](int piece) { work(piece * size, std::min(count, (piece + 1) * size), piece); });
}

// One sorted list of distinct points from two, the weights of a cell in both added.
Points MergePoints(const Points& a, const Points& b) {
  Points out;
  out.cells.reserve(a.cells.size() + b.cells.size());
  out.weights.reserve(a.cells.size() + b.cells.size());
  std::size_t i = 0, j = 0;
  while (i < a.cells.size() || j < b.cells.size()) {
    if (j == b.cells.size() || (i < a.cells.size() && a.cells[i] < b.cells[j])) {
      out.cells.push_back(a.cells[i]);
      out.weights.push_back(a.weights[i++]);
    } else if (i == a.cells.size() || b.cells[j] < a.cells[i]) {
      out.cells.push_back(b.cells[j]);
      out.weights.push_back(b.weights[j++]);
    } else {
      out.cells.push_back(a.cells[i]);
      out.weights.push_back(a.weights[i++] + b.weights[j++]);
    }
  }
  return out;
}

// Each screen's distinct cells in byte order, and how many times each occurs there.
std::vector<Points> CellsOfEachScreen(const std::vector<ScreenCells>& screens, int threads) {
  std::vector<Points> lists(screens.size());
  RunChunks(threads, static_cast<int>(screens.size()), [&](int s) {
    std::vector<Cell> all(kCellsPerScreen);
    for (int i = 0; i < kCellsPerScreen; ++i)
      for (int k = 0; k < kCellBytes; ++k) all[i][k] = screens[s].cells[i][k] & 3;
    std::sort(all.begin(), all.end());
    Points& points = lists[s];
    for (const Cell& cell : all) {
      if (!points.cells.empty() && points.cells.back() == cell) {
        ++points.weights.back();
      } else {
        points.cells.push_back(cell);
        points.weights.push_back(1);
      }
    }
  });
  return lists;
}

// The distinct cells of all the lists on several threads: cells drawn evenly from the lists
// split the cells into ranges, and each range is gathered from every list, sorted and summed on
// its own, so that the ranges in order are the list pairwise merging makes. The last rounds of
// pairwise merges have fewer merges than threads.
Points DistinctCellsInRanges(const std::vector<Points>& lists, int threads) {
  const int ranges = 2 * threads;
  std::vector<Cell> samples;
  for (const Points& list : lists)
    for (std::size_t k = 0; k < list.cells.size(); k += 64) samples.push_back(list.cells[k]);
  if (samples.empty()) return {};
  std::sort(samples.begin(), samples.end());
  // Range r holds the cells from bounds[r - 1] (the first: from the start) to below bounds[r]
  // (the last: to the end).
  std::vector<Cell> bounds;
  for (int r = 1; r < ranges; ++r) bounds.push_back(samples[samples.size() * r / ranges]);
  std::vector<Points> parts(ranges);
  RunChunks(threads, ranges, [&](int r) {
    std::vector<std::pair<Cell, std::uint32_t>> all;
    for (const Points& list : lists) {
      const auto from = list.cells.begin(), to = list.cells.end();
      const auto begin = r == 0 ? from : std::lower_bound(from, to, bounds[r - 1]);
      const auto end = r == ranges - 1 ? to : std::lower_bound(from, to, bounds[r]);
      for (auto at = begin; at < end; ++at) all.push_back({*at, list.weights[at - from]});
    }
    std::sort(all.begin(), all.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    Points& out = parts[r];
    for (const auto& [cell, weight] : all) {
      if (!out.cells.empty() && out.cells.back() == cell) {
        out.weights.back() += weight;
      } else {
        out.cells.push_back(cell);
        out.weights.push_back(weight);
      }
    }
  });
  Points out;
  std::size_t size = 0;
  for (const Points& part : parts) size += part.cells.size();
  out.cells.reserve(size);
  out.weights.reserve(size);
  for (const Points& part : parts) {
    out.cells.insert(out.cells.end(), part.cells.begin(), part.cells.end());
    out.weights.insert(out.weights.end(), part.weights.begin(), part.weights.end());
  }
  return out;
}

// The distinct cells of all the lists, merged pairwise: the first round reads the lists, the
// later ones what the round before made.
Points DistinctCells(const std::vector<Points>& lists, int threads) {
  if (lists.empty()) return {};
  if (threads > 1 && lists.size() > 2) return DistinctCellsInRanges(lists, threads);
  std::vector<Points> merged;
  for (bool first = true; first || merged.size() > 1; first = false) {
    const std::vector<Points>& in = first ? lists : merged;
    std::vector<Points> next((in.size() + 1) / 2);
    RunChunks(threads, static_cast<int>(next.size()), [&](int k) {
      if (2 * k + 1 < static_cast<int>(in.size()))
        next[k] = MergePoints(in[2 * k], in[2 * k + 1]);
      else
        next[k] = first ? lists[2 * k] : std::move(merged[2 * k]);
    });
    merged = std::move(next);
  }
  return std::move(merged[0]);
}

// A cell's 32 levels of 2 bits as one number, in the same order as the cells.
std::uint64_t CellKey(const Cell& cell) {
  static_assert(2 * kCellBytes == 64);
  std::uint64_t key = 0;
  for (int p = 0; p < kCellBytes; ++p) key = key << 2 | cell[p];
  return key;
}

// Where each screen's distinct cells are among points (-1 where points lacks the cell).
std::vector<std::vector<int>> PlacesInPoints(const std::vector<Points>& lists, const Points& points, int threads) {
  std::vector<std::uint64_t> keys(points.cells.size());
  ForPieces(threads, static_cast<int>(keys.size()), 4096, [&](int begin, int end, int) {
    for (int i = begin; i < end; ++i) keys[i] = CellKey(points.cells[i]);
  });
  std::vector<std::vector<int>> places(lists.size());
  for (std::size_t s = 0; s < lists.size(); ++s) places[s].resize(lists[s].cells.size());
  // A few chunks a screen, so that the threads end together.
  RunChunks(threads, static_cast<int>(lists.size()) * kScreenParts, [&](int chunk) {
    const std::vector<Cell>& cells = lists[chunk / kScreenParts].cells;
    const std::size_t part = chunk % kScreenParts;
    for (std::size_t k = cells.size() * part / kScreenParts; k < cells.size() * (part + 1) / kScreenParts; ++k) {
      const std::uint64_t key = CellKey(cells[k]);
      const auto at = std::lower_bound(keys.begin(), keys.end(), key);
      places[chunk / kScreenParts][k] = at != keys.end() && *at == key ? static_cast<int>(at - keys.begin()) : -1;
    }
  });
  return places;
}

// The weights of points again with a cell of screen s counting screenWeights[s] times, into
// `out`, which holds the same cells: as no weight is 0, they stay the same.
void Reweigh(const std::vector<Points>& lists, const std::vector<std::vector<int>>& places,
             const std::vector<std::uint32_t>& screenWeights, Points& out) {
  std::fill(out.weights.begin(), out.weights.end(), 0);
  for (std::size_t s = 0; s < lists.size(); ++s)
    for (std::size_t k = 0; k < places[s].size(); ++k)
      if (places[s][k] >= 0) out.weights[places[s][k]] += screenWeights[s] * lists[s].weights[k];
}

// Clusters as count vectors, merged pairwise; sinks are fixed cells a cluster may merge into.
// Up to kTabledClusters clusters keep what every pair would cost in a table, so that after a
// merge only the merged cluster's costs are worked out again and whoever lost a partner finds
// the next by reading its row; more work every cost out again as they go. Both find the same
// partners, as each cost is the same sum either way.
class Merger {
 public:
  // threads: how many may look for nearest partners at once.
  Merger(const std::vector<Cell>& sinks, int threads) : sinks_(sinks), threads_(threads) {}

  void Add(const std::uint16_t* counts, std::uint32_t total) {
    counts_.insert(counts_.end(), counts, counts + kCounts);
    totals_.push_back(total);
    cost_.push_back(UnionCost(counts, zero_.data(), total));
    alive_.push_back(static_cast<int>(totals_.size()) - 1);
  }

  int Size() const { return static_cast<int>(alive_.size()); }

  // Every cluster's cheapest partner is looked up before the first merge: by MergeDownTo
  // itself, or after Prepare by CountPairs and then FindPartners for clusters begin..end - 1
  // (in the order added), a few at a time on any threads, until all have been: every
  // CountPairs before any FindPartners.
  void Prepare() {
    const int n = static_cast<int>(totals_.size());
    nearest_.assign(n, -1);
    nearestCost_.assign(n, kNoCost);
    sinkCost_.assign(n, kNoCost);
    tabled_ = n <= kTabledClusters;
    if (tabled_) pairs_.assign(static_cast<std::size_t>(n) * n, kGone);
    prepared_ = true;
  }
  // Each pair once, by the earlier of the two, as what it costs is the same either way.
  void CountPairs(int begin, int end) {
    for (int k = begin; k < end; ++k) Tabulate(alive_[k], true);
  }
  void FindPartners(int begin, int end) {
    for (int k = begin; k < end; ++k) FindNearest(alive_[k], false);
  }

  // Merges until `target` clusters are left; false when `keepGoing` asked to stop.
  bool MergeDownTo(int target, const std::function<bool(int done, int all)>& keepGoing) {
    if (!prepared_) {
      Prepare();
      ForPieces(threads_, Size(), 16, [&](int begin, int end, int) { CountPairs(begin, end); });
      ForPieces(threads_, Size(), 16, [&](int begin, int end, int) { FindPartners(begin, end); });
    }
    prepared_ = false;
    const int merges = Size() - target;
    for (int m = 0; Size() > target; ++m) {
      if ((m & 63) == 0 && keepGoing && !keepGoing(m, merges)) return false;
      int best = alive_[0];
      for (int i : alive_)
        if (nearestCost_[i] < nearestCost_[best]) best = i;
      const int other = nearest_[best];
      Kill(best);
      if (other >= 0) {
        // The union lives on in `other`; `best` goes.
        std::uint16_t* into = &counts_[kCounts * other];
        const std::uint16_t* from = &counts_[kCounts * best];
        for (int k = 0; k < kCounts; ++k) into[k] = static_cast<std::uint16_t>(into[k] + from[k]);
        totals_[other] += totals_[best];
        cost_[other] = UnionCost(into, zero_.data(), totals_[other]);
        Tabulate(other);
        if (tabled_) {
          const std::size_t n = totals_.size();
          for (int j : alive_) pairs_[j * n + other] = pairs_[other * n + j];
        }
      }
      if (tabled_) {
        const std::size_t n = totals_.size();
        for (int j : alive_) pairs_[j * n + best] = kGone;
      }
      // Whoever pointed at either of the two looks again.
      std::vector<int> stale;
      for (int i : alive_)
        if (i != other && (nearest_[i] == best || (other >= 0 && nearest_[i] == other))) {
          stale.push_back(i);
          nearestCost_[i] = kNoCost;
        }
      if (other >= 0) FindNearest(other, true);
      // Each looks on its own: what it finds is its alone.
      ForPieces(tabled_ ? 1 : threads_, static_cast<int>(stale.size()), 16, [&](int begin, int end, int) {
        for (int k = begin; k < end; ++k) FindNearest(stale[k], false);
      });
    }
    return true;
  }

  // The surviving clusters' median cells and totals, in the order they were added.
  void Survivors(std::vector<Cell>& cells, std::vector<std::uint32_t>& totals) const {
    for (int i : alive_) {
      cells.push_back(MedianCell(&counts_[kCounts * i], totals_[i]));
      totals.push_back(totals_[i]);
    }
  }
  const std::uint16_t* Counts(int k) const { return &counts_[kCounts * alive_[k]]; }
  std::uint32_t Total(int k) const { return totals_[alive_[k]]; }

 private:
  // 2048 clusters: a table of 16 MB.
  static constexpr int kTabledClusters = 2048;
  // In the table: the pair of a cluster with itself or with one merged away. Any real cost is
  // far below (at most 3 levels x 32 positions x 65535 cells).
  static constexpr std::uint32_t kGone = kNoSad - 1;

  void Kill(int i) { alive_.erase(std::find(alive_.begin(), alive_.end(), i)); }

  // What merging i and j adds to the total.
  std::uint32_t PairCost(int i, int j) const {
    return medianCost_(&counts_[kCounts * i], &counts_[kCounts * j], totals_[i] + totals_[j]) - cost_[i] - cost_[j];
  }

  // i's cost to the cheapest sink (the first on ties), and when tabled its row of pair costs;
  // `later`: only those with the clusters after i, each written in the other's row too (the
  // others are left as they are).
  void Tabulate(int i, bool later = false) {
    std::uint32_t least = kNoCost;
    for (const Cell& sink : sinks_) least = std::min(least, CostToCell(&counts_[kCounts * i], totals_[i], sink) - cost_[i]);
    sinkCost_[i] = least;
    if (!tabled_) return;
    const std::size_t n = totals_.size();
    std::uint32_t* row = &pairs_[i * n];
    if (later) {
      for (int j : alive_)
        if (j > i) row[j] = pairs_[j * n + i] = PairCost(i, j);
      return;
    }
    std::fill(row, row + n, kGone);
    for (int j : alive_)
      if (j != i) row[j] = PairCost(i, j);
  }

  // The cheapest partner of i (ties to the earliest cluster, sinks last); with `offer`, every
  // other cluster also takes i when it is cheaper than what it has.
  void FindNearest(int i, bool offer) {
    int best = -1;
    std::uint32_t bestCost = kNoCost;
    if (tabled_) {
      const std::uint32_t* row = &pairs_[i * totals_.size()];
      const LeastTwo two = leastTwo_(row, static_cast<int>(totals_.size()));
      if (two.least < kGone) {
        best = two.index;
        bestCost = two.least;
      }
      if (offer)
        for (int j : alive_)
          if (j != i && row[j] < nearestCost_[j]) {
            nearestCost_[j] = row[j];
            nearest_[j] = i;
          }
    } else {
      for (int j : alive_) {
        if (j == i) continue;
        const std::uint32_t cost = PairCost(i, j);
        if (cost < bestCost) {
          bestCost = cost;
          best = j;
        }
        if (offer && cost < nearestCost_[j]) {
          nearestCost_[j] = cost;
          nearest_[j] = i;
        }
      }
    }
    if (sinkCost_[i] < bestCost) {
      bestCost = sinkCost_[i];
      best = -1;
    }
    nearest_[i] = best;
    nearestCost_[i] = bestCost;
  }

  const std::vector<Cell>& sinks_;
  int threads_;
  bool prepared_ = false;
  bool tabled_ = false;
  decltype(ClusterKernels::medianCost) medianCost_ = ActiveClusterKernels().medianCost;
  decltype(ClusterKernels::leastTwo) leastTwo_ = ActiveClusterKernels().leastTwo;
  std::array<std::uint16_t, kCounts> zero_{};
  std::vector<std::uint16_t> counts_;
  std::vector<std::uint32_t> totals_, cost_;
  std::vector<int> alive_;    // ascending
  std::vector<int> nearest_;  // -1: a sink (or none)
  std::vector<std::uint32_t> nearestCost_;
  std::vector<std::uint32_t> sinkCost_;  // to the cheapest sink; kNoCost when there are none
  std::vector<std::uint32_t> pairs_;     // tabled: row i, column j what merging i and j adds, or kGone
};

// Fixed-seed random numbers whose sequence is the same everywhere.
class Random {
 public:
  explicit Random(std::uint32_t seed) : engine_(seed) {}
  std::uint32_t Below(std::uint32_t n) { return static_cast<std::uint32_t>(engine_() % n); }
  // Below n, for n up to 2^62: from two draws of 31 bits, the high one first.
  std::uint64_t Below62(std::uint64_t n) {
    const std::uint64_t high = Below(1u << 31);
    return (high << 31 | Below(1u << 31)) % n;
  }
  // As if Below were called `draws` times.
  void Skip(int draws) { engine_.discard(draws); }

 private:
  std::mt19937 engine_;
};

// Nearest of `count` cells to each point (ties to the lowest) and its SAD.
void AssignPoints(const Points& points, const Cell* centres, int count, int threads, std::vector<int>& index,
                  std::vector<std::uint32_t>& sad) {
  const int n = static_cast<int>(points.cells.size());
  index.resize(n);
  sad.resize(n);
  const KernelSet& kernels = ActiveKernels();
  ForPieces(threads, n, 256, [&](int begin, int end, int) {
    for (int i = begin; i < end; ++i) {
      const CellMatch match = kernels.findNearestCell(points.cells[i].data(), centres[0].data(), count);
      index[i] = match.index;
      sad[i] = match.sad;
    }
  });
}

// How much weight of the points assigned to each centre has each level at each position:
// levels[kLevelCounts c + 4 p + level], and each centre's total weight. The points are listed
// by centre piece by piece, each piece on its own, so that each centre is then counted on its
// own from its members in every piece.
constexpr int kLevelCounts = 4 * kCellBytes;
void LevelsOfMembers(const Points& points, const std::vector<int>& index, int count, int threads,
                     std::vector<std::uint32_t>& levels, std::vector<std::uint32_t>& totals) {
  constexpr int kMembersPiece = 2048;
  const int n = static_cast<int>(points.cells.size());
  const int pieces = (n + kMembersPiece - 1) / kMembersPiece;
  // Piece q's members of centre c are members[first[q (count + 1) + c] .. first[q (count + 1) + c + 1]).
  std::vector<int> first(static_cast<std::size_t>(pieces) * (count + 1)), members(n);
  ForPieces(threads, n, kMembersPiece, [&](int begin, int end, int piece) {
    int* at = &first[static_cast<std::size_t>(piece) * (count + 1)];
    std::fill(at, at + count + 1, 0);
    for (int i = begin; i < end; ++i) ++at[index[i] + 1];
    at[0] = begin;
    for (int c = 0; c < count; ++c) at[c + 1] += at[c];
    std::vector<int> next(at, at + count);
    for (int i = begin; i < end; ++i) members[next[index[i]]++] = i;
  });
  totals.assign(count, 0);
  levels.assign(static_cast<std::size_t>(kLevelCounts) * count, 0);
  ForPieces(threads, count, 4, [&](int begin, int end, int) {
    for (int c = begin; c < end; ++c) {
      std::uint32_t* of = &levels[static_cast<std::size_t>(kLevelCounts) * c];
      std::uint32_t total = 0;
      for (int q = 0; q < pieces; ++q) {
        const int* at = &first[static_cast<std::size_t>(q) * (count + 1)];
        for (int m = at[c]; m < at[c + 1]; ++m) {
          const int i = members[m];
          for (int p = 0; p < kCellBytes; ++p) of[4 * p + points.cells[i][p]] += points.weights[i];
          total += points.weights[i];
        }
      }
      totals[c] = total;
    }
  });
}

// The weighted per-position median of one centre's levels (lowest median on ties).
Cell MedianOfLevels(const std::uint32_t* levels, std::uint32_t total) {
  Cell median{};
  for (int p = 0; p < kCellBytes; ++p) {
    std::uint32_t below = 0;
    int m = 0;
    while (m < 3 && 2 * (below + levels[4 * p + m]) < total) below += levels[4 * p + m++];
    median[p] = static_cast<std::uint8_t>(m);
  }
  return median;
}

// Weighted per-position median of the points assigned to each centre.
void MedianOfMembers(const Points& points, const std::vector<int>& index, int count, int threads,
                     std::vector<Cell>& medians, std::vector<std::uint32_t>& totals) {
  std::vector<std::uint32_t> levels;
  LevelsOfMembers(points, index, count, threads, levels, totals);
  medians.resize(count);
  for (int c = 0; c < count; ++c)
    medians[c] = MedianOfLevels(&levels[static_cast<std::size_t>(kLevelCounts) * c], totals[c]);
}

// Splits many points into groups of about kGroupSize by a few k-medians rounds, merges within
// each group in proportion to its size, and leaves at most kGlobalClusters clusters in `merger`.
bool MergeWithinGroups(const Points& points, const std::vector<Cell>& sinks, int threads, Merger& merger,
                       const std::function<bool(int)>& keepGoing) {
  const int n = static_cast<int>(points.cells.size());
  const int groups = (n + kGroupSize - 1) / kGroupSize;
  std::vector<Cell> centres;
  Random random(12345);
  for (int g = 0; g < groups; ++g) centres.push_back(points.cells[random.Below(n)]);
  std::vector<int> index;
  std::vector<std::uint32_t> sad, totals;
  for (int round = 0; round < 4; ++round) {
    AssignPoints(points, centres.data(), groups, threads, index, sad);
    MedianOfMembers(points, index, groups, threads, centres, totals);
  }
  AssignPoints(points, centres.data(), groups, threads, index, sad);
  std::vector<std::vector<int>> members(groups);
  for (int i = 0; i < n; ++i) members[index[i]].push_back(i);

  std::vector<std::vector<std::uint16_t>> keptCounts(groups);
  std::vector<std::vector<std::uint32_t>> keptTotals(groups);
  // The biggest groups, the slowest to merge, go first, so that no thread is left with one at the end.
  std::vector<int> bySize(groups);
  for (int g = 0; g < groups; ++g) bySize[g] = g;
  std::stable_sort(bySize.begin(), bySize.end(), [&](int a, int b) { return members[a].size() > members[b].size(); });
  // The first look-ups are the dearest part of a group's merge. A group whose look-ups would
  // take one thread longer than a quarter of what all groups' take every thread has them shared
  // out in blocks first, so that it does not hold up the rest: the merging after them is still
  // on one thread, and groups merging at once slow each other down. The others make theirs as
  // they merge, so that few groups hold their tables at once.
  std::uint64_t lookups = 0;
  for (const std::vector<int>& group : members) lookups += static_cast<std::uint64_t>(group.size()) * group.size();
  const auto shared = [&](int g) {
    const std::uint64_t size = members[g].size();
    return threads > 1 && 4 * size * size * threads > lookups;
  };
  std::vector<std::unique_ptr<Merger>> locals(groups);
  RunChunks(threads, groups, [&](int g) {
    locals[g] = std::make_unique<Merger>(sinks, 1);
    for (int i : members[g]) {
      std::array<std::uint16_t, kCounts> counts{};
      CountCell(points.cells[i], points.weights[i], counts.data());
      locals[g]->Add(counts.data(), points.weights[i]);
    }
    if (shared(g)) locals[g]->Prepare();
  });
  constexpr int kBlock = 32;
  std::vector<std::pair<int, int>> blocks;  // group, first cluster
  for (int g : bySize)
    if (shared(g))
      for (int k = 0; k < locals[g]->Size(); k += kBlock) blocks.push_back({g, k});
  RunChunks(threads, static_cast<int>(blocks.size()), [&](int b) {
    const auto [g, k] = blocks[b];
    locals[g]->CountPairs(k, std::min(k + kBlock, locals[g]->Size()));
  });
  RunChunks(threads, static_cast<int>(blocks.size()), [&](int b) {
    const auto [g, k] = blocks[b];
    locals[g]->FindPartners(k, std::min(k + kBlock, locals[g]->Size()));
  });
  RunChunks(threads, groups, [&](int chunk) {
    const int g = bySize[chunk];
    Merger& local = *locals[g];
    const int target = static_cast<int>((static_cast<long long>(members[g].size()) * kGlobalClusters + n - 1) / n);
    local.MergeDownTo(std::max(1, target), nullptr);
    for (int k = 0; k < local.Size(); ++k) {
      keptCounts[g].insert(keptCounts[g].end(), local.Counts(k), local.Counts(k) + kCounts);
      keptTotals[g].push_back(local.Total(k));
    }
    locals[g].reset();
  });
  for (int g = 0; g < groups; ++g)
    for (std::size_t k = 0; k < keptTotals[g].size(); ++k) merger.Add(&keptCounts[g][kCounts * k], keptTotals[g][k]);
  return !keepGoing || keepGoing(40);
}

// Which slots hold the same cell as a slot before them: each slot looked up among the cells
// seen so far, in a table open-addressed by a hash of its bytes.
std::array<bool, kSlots> Repeats(const Cell* slots) {
  constexpr int kTableBits = 9;  // twice as many places as slots
  std::array<std::int16_t, 1 << kTableBits> first;
  first.fill(-1);
  std::array<bool, kSlots> repeats{};
  for (int s = 0; s < kSlots; ++s) {
    std::uint64_t words[kCellBytes / 8];
    std::memcpy(words, slots[s].data(), kCellBytes);
    std::uint64_t hash = 0;
    for (const std::uint64_t word : words) hash = (hash ^ word) * 0x9E3779B97F4A7C15u;
    std::size_t at = hash >> (64 - kTableBits);
    while (first[at] >= 0 && slots[first[at]] != slots[s]) at = (at + 1) % first.size();
    if (first[at] >= 0)
      repeats[s] = true;
    else
      first[at] = static_cast<std::int16_t>(s);
  }
  return repeats;
}

// The codebook under refinement, and each point's nearest and second-nearest slots in it.
class Refiner {
 public:
  Refiner(const Points& points, Cell* slots, const std::vector<char>& movable, bool blackIsFree, int threads)
      : points_(points), slots_(slots), movable_(movable), blackIsFree_(blackIsFree), threads_(threads) {}

  // Every point to its nearest slot (ties to the lowest); the total SAD. Only the slots that
  // changed since the last call are measured again where that finds the same as measuring all.
  std::uint64_t Assign() {
    // A slot that repeats an earlier one never wins, so only first copies are searched.
    const std::array<bool, kSlots> repeats = Repeats(slots_);
    std::vector<int> live;
    std::vector<Cell> liveCells;
    live.reserve(kSlots);
    liveCells.reserve(kSlots);
    for (int s = 0; s < kSlots; ++s)
      if (!repeats[s]) {
        live.push_back(s);
        liveCells.push_back(slots_[s]);
      }
    // The slots searched last time that are now different or no longer searched (gone), and
    // those searched now that were different or not searched then (come).
    std::array<bool, kSlots> changed{};
    std::vector<int> come;
    std::vector<Cell> goneCells, comeCells;
    for (int s = 0; s < kSlots; ++s) {
      const bool searched = !repeats[s];
      if (assigned_ && searched == searched_[s] && (!searched || slots_[s] == was_[s])) continue;
      changed[s] = true;
      if (assigned_ && searched_[s]) goneCells.push_back(was_[s]);
      if (searched) {
        come.push_back(s);
        comeCells.push_back(slots_[s]);
      }
    }
    const int n = static_cast<int>(points_.cells.size());
    const int count = static_cast<int>(live.size());
    const int goneCount = static_cast<int>(goneCells.size()), comeCount = static_cast<int>(come.size());
    // Beyond this a point costs less measured against every slot.
    const bool partly = shortcuts_ && assigned_ && 4 * (goneCount + comeCount) <= count;
    trials_.clear();
    next_ = 0;
    if (shortcuts_ && assigned_ && goneCount + comeCount == 0) return Total();  // every point stays as it was
    nearest_.resize(n);
    first_.resize(n);
    second_.resize(n);
    const KernelSet& kernels = ActiveKernels();
    const auto leastTwo = ActiveClusterKernels().leastTwo;
    costs_.assign((n + piece_ - 1) / piece_, 0);
    moved_.resize(costs_.size());
    lossesCounted_ = false;
    ForPieces(threads_, n, piece_, [&](int begin, int end, int piece) {
      std::uint32_t sads[kSlots];
      std::uint64_t cost = 0;
      // Each changed slot measured against the piece's points at once: toGone[piece_ k + i - begin]
      // is point i's SAD to gone slot k as it was, toCome the same to come slot k as it is.
      thread_local std::vector<std::uint32_t> toGone, toCome;
      if (partly) {
        toGone.resize(static_cast<std::size_t>(piece_) * goneCount);
        toCome.resize(static_cast<std::size_t>(piece_) * comeCount);
        for (int k = 0; k < goneCount; ++k)
          kernels.measureCells(goneCells[k].data(), points_.cells[begin].data(), end - begin, &toGone[piece_ * k]);
        for (int k = 0; k < comeCount; ++k)
          kernels.measureCells(comeCells[k].data(), points_.cells[begin].data(), end - begin, &toCome[piece_ * k]);
      }
      for (int i = begin; i < end; ++i) {
        const std::uint8_t* cell = points_.cells[i].data();
        if (partly && Reassign(i, i - begin, goneCount, toGone, come, toCome, changed)) {
          cost += Cost(i);
          continue;
        }
        kernels.measureCells(cell, liveCells[0].data(), count, sads);
        const LeastTwo two = leastTwo(sads, count);
        Store(i, live[two.index], two.least, two.next);
        cost += Cost(i);
      }
      costs_[piece] = cost;
      moved_[piece].clear();
      if (counted_.size() == nearest_.size())
        for (int i = begin; i < end; ++i)
          if (counted_[i] != nearest_[i]) moved_[piece].push_back({i, counted_[i]});
    });
    std::copy(slots_, slots_ + kSlots, was_.begin());
    for (int s = 0; s < kSlots; ++s) searched_[s] = !repeats[s];
    assigned_ = true;
    return Total();
  }

  // Each movable slot to the median of its points; one left without points (or black while
  // black is free anyway) takes the dearest point not yet served.
  void MoveToMedians() {
    CountMembers();
    const std::array<Cell, kSlots>& medians = medians_;
    const std::vector<std::uint32_t>& totals = totals_;
    std::vector<int> dearest;
    bool sorted = false;
    for (int s = 0; s < kSlots; ++s) {
      if (!movable_[s]) continue;
      if (totals[s] > 0 && !(blackIsFree_ && IsEmpty(medians[s]))) {
        slots_[s] = medians[s];
        continue;
      }
      if (!sorted) {
        for (std::size_t i = 0; i < points_.cells.size(); ++i)
          if (first_[i] > 0) dearest.push_back(static_cast<int>(i));
        // Cheapest first, so the dearest comes off the back.
        std::stable_sort(dearest.begin(), dearest.end(), [&](int a, int b) { return Cost(a) < Cost(b); });
        sorted = true;
      }
      if (dearest.empty()) continue;
      slots_[s] = points_.cells[dearest.back()];
      dearest.pop_back();
    }
  }

  // Picks a point by what it costs now and puts it in the movable slot whose loss it makes up
  // best, when that lowers the total SAD; the assignment is then out of date. A trial that
  // fails changes nothing but the random numbers, so on several threads the next few trials
  // are weighed at once and taken in order up to the first that helps.
  bool TrySwap(Random& random) {
    if (next_ == trials_.size()) {
      trials_.clear();
      next_ = 0;
      Random ahead = random;
      const int n = static_cast<int>(points_.cells.size());
      const int atOnce = std::min<long long>(threads_, std::max<long long>(kTrialsAtOnce, kBatchWork / std::max(1, n)));
      for (int k = 0; k < atOnce; ++k) {
        trials_.push_back(Trial{Pick(ahead), -1});
        if (trials_.back().candidate < 0) break;
      }
      CountLosses();
      if (threads_ > 1)
        WeighTogether();
      else
        Weigh(trials_[0]);
    }
    const Trial& trial = trials_[next_++];
    if (trial.candidate >= 0) random.Skip(2);  // the draws made ahead, now taken
    if (trial.slot < 0) return false;
    slots_[trial.slot] = points_.cells[trial.candidate];
    trials_.clear();
    next_ = 0;
    return true;
  }

 private:
  struct Trial {
    int candidate = -1;  // the point tried; -1 when every point is served exactly
    int slot = -1;       // the slot it takes; -1 when no swap lowers the total
  };

  std::uint64_t Cost(int i) const { return static_cast<std::uint64_t>(points_.weights[i]) * first_[i]; }
  std::uint64_t Total() const {
    std::uint64_t total = 0;
    for (const std::uint64_t cost : costs_) total += cost;
    return total;
  }

  // What each slot's points would lose were it given to a candidate no nearer to any of them
  // than their next slot: their next SADs less their nearest, once after each assignment.
  void CountLosses() {
    if (lossesCounted_ && shortcuts_) return;
    const int n = static_cast<int>(points_.cells.size());
    if (!shortcuts_) {
      // The same sums point by point, on one thread.
      losses_.fill(0);
      for (int i = 0; i < n; ++i)
        losses_[nearest_[i]] += static_cast<std::int64_t>(points_.weights[i]) * (second_[i] - first_[i]);
      lossesCounted_ = true;
      return;
    }
    std::vector<std::int64_t> pieces(static_cast<std::size_t>((n + kLossPiece - 1) / kLossPiece) * kSlots, 0);
    ForPieces(threads_, n, kLossPiece, [&](int begin, int end, int piece) {
      std::int64_t* loss = &pieces[static_cast<std::size_t>(piece) * kSlots];
      for (int i = begin; i < end; ++i)
        loss[nearest_[i]] += static_cast<std::int64_t>(points_.weights[i]) * (second_[i] - first_[i]);
    });
    losses_.fill(0);
    for (std::size_t k = 0; k < pieces.size(); ++k) losses_[k % kSlots] += pieces[k];
    lossesCounted_ = true;
  }

  // Brings levels_ and totals_ to the points' nearest slots now, and medians_ to them: the points
  // that moved since the last count are taken out where they were counted and put in where they
  // are, or, when many may have moved, every slot is counted again.
  void CountMembers() {
    const int n = static_cast<int>(points_.cells.size());
    std::size_t movedCount = 0;
    for (const std::vector<Move>& piece : moved_) movedCount += piece.size();
    const bool recount =
        !shortcuts_ || counted_.size() != nearest_.size() || 8 * movedCount > static_cast<std::size_t>(n);
    if (recount) {
      if (shortcuts_) {
        LevelsOfMembers(points_, nearest_, kSlots, threads_, levels_, totals_);
      } else {
        // The same counts point by point, on one thread.
        levels_.assign(static_cast<std::size_t>(kLevelCounts) * kSlots, 0);
        totals_.assign(kSlots, 0);
        for (int i = 0; i < n; ++i) {
          for (int p = 0; p < kCellBytes; ++p)
            levels_[kLevelCounts * nearest_[i] + 4 * p + points_.cells[i][p]] += points_.weights[i];
          totals_[nearest_[i]] += points_.weights[i];
        }
      }
      counted_ = nearest_;
      for (std::vector<Move>& piece : moved_) piece.clear();
      medianStale_.fill(true);
    }
    // Split by slots, each part taking the moves out of and into its own slots alone, so that
    // parts may run at once; the counts are sums, the same in any order.
    const int parts = std::min(threads_, kSlots);
    RunChunks(threads_, parts, [&](int part) {
      const int low = kSlots * part / parts, high = kSlots * (part + 1) / parts;
      for (const std::vector<Move>& moves : moved_)
        for (const Move& move : moves) {
          const int i = move.point, from = move.from, to = nearest_[i];
          const std::uint32_t w = points_.weights[i];
          const Cell& cell = points_.cells[i];
          if (from >= low && from < high) {
            for (int p = 0; p < kCellBytes; ++p) levels_[kLevelCounts * from + 4 * p + cell[p]] -= w;
            totals_[from] -= w;
            medianStale_[from] = true;
          }
          if (to >= low && to < high) {
            for (int p = 0; p < kCellBytes; ++p) levels_[kLevelCounts * to + 4 * p + cell[p]] += w;
            totals_[to] += w;
            medianStale_[to] = true;
            counted_[i] = to;
          }
        }
      for (int s = low; s < high; ++s)
        if (movable_[s] && medianStale_[s]) {
          medians_[s] = MedianOfLevels(&levels_[kLevelCounts * s], totals_[s]);
          medianStale_[s] = false;
        }
    });
    for (std::vector<Move>& piece : moved_) piece.clear();
  }

  // Point i's nearest and next SAD from what they were and the slots that changed, when its
  // nearest slot stayed and no slot that changed gave its next SAD: every slot that stayed is
  // then at least as far as before. toGone[piece_ k + inPiece] is its SAD to gone slot k as it
  // was, toCome[piece_ k + inPiece] to come[k] as it is. False, with nothing changed, when i must
  // measure them all.
  bool Reassign(int i, int inPiece, int goneCount, const std::vector<std::uint32_t>& toGone,
                const std::vector<int>& come, const std::vector<std::uint32_t>& toCome,
                const std::array<bool, kSlots>& changed) {
    if (changed[nearest_[i]]) return false;
    for (int k = 0; k < goneCount; ++k)
      if (toGone[piece_ * k + inPiece] <= second_[i]) return false;
    int at = nearest_[i];
    std::uint32_t best = first_[i], next = second_[i];
    for (std::size_t k = 0; k < come.size(); ++k) {
      const std::uint32_t d = toCome[piece_ * k + inPiece];
      if (d < best || (d == best && come[k] < at)) {
        next = best;
        best = d;
        at = come[k];
      } else {
        next = std::min(next, d);
      }
    }
    Store(i, at, best, next);
    return true;
  }

  // Point i's nearest slot, its SAD and the next SAD, each written only where it changed: the
  // other threads' caches then keep the lines they read for weighing swaps.
  void Store(int i, int nearest, std::uint32_t first, std::uint32_t second) {
    if (nearest_[i] != nearest) nearest_[i] = nearest;
    if (first_[i] != first) first_[i] = first;
    if (second_[i] != second) second_[i] = second;
  }

  // A point drawn with a chance in proportion to what it costs; -1 when nothing costs anything.
  int Pick(Random& random) const {
    const std::uint64_t all = Total();
    if (all == 0) return -1;
    std::uint64_t pick = random.Below62(all);
    int piece = 0;
    while (pick >= costs_[piece]) pick -= costs_[piece++];
    int x = piece * piece_;
    while (pick >= Cost(x)) pick -= Cost(x++);
    return x;
  }

  // What the candidate would gain where it is nearer, less what the points of the slot it
  // replaces would lose; the slot whose loss is least, when the sum of the two is below 0.
  void Weigh(Trial& trial) const {
    if (trial.candidate < 0) return;
    const int n = static_cast<int>(points_.cells.size());
    const auto measureCells = ActiveKernels().measureCells;
    const std::uint8_t* candidate = points_.cells[trial.candidate].data();
    std::int64_t gain = 0;
    std::int64_t loss[kSlots];
    std::copy(losses_.begin(), losses_.end(), loss);
    std::uint32_t toCandidate[kBlock];
    for (int begin = 0; begin < n; begin += kBlock) {
      const int end = std::min(n, begin + kBlock);
      measureCells(candidate, points_.cells[begin].data(), end - begin, toCandidate);
      for (int i = begin; i < end; ++i) {
        // A point no nearer the candidate than its next slot loses what losses_ counts.
        const std::uint32_t d = toCandidate[i - begin];
        if (d >= second_[i]) continue;
        gain += GainAt(i, d);
        loss[nearest_[i]] += LossAt(i, d);
      }
    }
    Choose(trial, gain, loss);
  }

  // For point i, d from a swap candidate and nearer it than its next slot: what it gains where
  // the candidate is nearer than its nearest slot, and what it adds to the loss of its nearest
  // slot beyond what losses_ counts, were that slot the one given up.
  std::int64_t GainAt(int i, std::uint32_t d) const {
    const std::int64_t w = points_.weights[i], first = first_[i], near = std::min(first_[i], d);
    return w * (near - first);
  }
  std::int64_t LossAt(int i, std::uint32_t d) const {
    const std::int64_t w = points_.weights[i], first = first_[i], near = std::min(first_[i], d), second = second_[i];
    return w * ((d - near) - (second - first));
  }

  // The movable slot whose loss is least, when gain and that loss sum below 0.
  void Choose(Trial& trial, std::int64_t gain, const std::int64_t* loss) const {
    int best = -1;
    for (int s = 0; s < kSlots; ++s)
      if (movable_[s] && (best < 0 || loss[s] < loss[best])) best = s;
    if (best >= 0 && gain + loss[best] < 0) trial.slot = best;
  }

  // Every trial of trials_ weighed as Weigh does, in one go over the points split in Assign's
  // pieces: each piece measures its points against every candidate while they are at hand, so
  // that each thread reads a part of the points once instead of all of them once a candidate.
  // A piece keeps its gain for each candidate and its losses for the slots it touched; they are
  // sums, the same in any order.
  void WeighTogether() {
    const int n = static_cast<int>(points_.cells.size());
    const int count = static_cast<int>(trials_.size());
    const int pieces = (n + piece_ - 1) / piece_;
    const auto measureCells = ActiveKernels().measureCells;
    weighed_.resize(pieces);
    std::atomic<int> ended{0};
    RunChunks(threads_, pieces, [&](int piece) {
      const int begin = piece * piece_, end = std::min(n, begin + piece_);
      Weighed& out = weighed_[piece];
      out.gains.assign(count, 0);
      out.ends.assign(count, 0);
      out.losses.clear();
      std::int64_t loss[kSlots] = {};
      bool touched[kSlots] = {};
      int touchedSlots[kSlots];
      std::uint32_t toCandidate[kBlock];
      for (int k = 0; k < count; ++k) {
        int touchedCount = 0;
        if (trials_[k].candidate >= 0) {
          const std::uint8_t* candidate = points_.cells[trials_[k].candidate].data();
          std::int64_t gain = 0;
          for (int from = begin; from < end; from += kBlock) {
            const int to = std::min(end, from + kBlock);
            measureCells(candidate, points_.cells[from].data(), to - from, toCandidate);
            for (int i = from; i < to; ++i) {
              const std::uint32_t d = toCandidate[i - from];
              if (d >= second_[i]) continue;
              gain += GainAt(i, d);
              const int s = nearest_[i];
              if (!touched[s]) {
                touched[s] = true;
                touchedSlots[touchedCount++] = s;
              }
              loss[s] += LossAt(i, d);
            }
          }
          out.gains[k] = gain;
        }
        for (int j = 0; j < touchedCount; ++j) {
          const int s = touchedSlots[j];
          out.losses.push_back({s, loss[s]});
          loss[s] = 0;
          touched[s] = false;
        }
        out.ends[k] = out.losses.size();
      }
      // The piece that ends last sums up the trials, every piece's findings being in by then:
      // one handing out of work fewer, on a thread that is there already.
      if (ended.fetch_add(1, std::memory_order_acq_rel) == pieces - 1) SumWeighed();
    });
  }

  // Each trial of trials_ given its slot from what the pieces of WeighTogether found.
  void SumWeighed() {
    for (std::size_t k = 0; k < trials_.size(); ++k) {
      if (trials_[k].candidate < 0) continue;
      std::int64_t gain = 0;
      std::int64_t loss[kSlots];
      std::copy(losses_.begin(), losses_.end(), loss);
      for (const Weighed& piece : weighed_) {
        gain += piece.gains[k];
        for (std::size_t e = k > 0 ? piece.ends[k - 1] : 0; e < piece.ends[k]; ++e)
          loss[piece.losses[e].slot] += piece.losses[e].loss;
      }
      Choose(trials_[k], gain, loss);
    }
  }

  const Points& points_;
  Cell* slots_;
  const std::vector<char>& movable_;
  bool blackIsFree_;
  const bool shortcuts_ = shortcuts.load(std::memory_order_relaxed);
  // Points a thread takes at a time in Assign: about kPieces pieces in all, as many small ones
  // cost more to hand out than they save in waiting for the last, but no fewer points than kPiece.
  static constexpr int kPiece = 256, kPieces = 40;
  static constexpr int kBlock = 1024;  // points measured against a swap candidate at a time
  // Trials weighed at once, at most one a thread: kTrialsAtOnce, or more while they weigh fewer
  // than kBatchWork points in all. A batch costs a part of its own and a part for each trial,
  // all threads sharing each, and the trials after the first that helps are wasted. On 15
  // threads, 64 screens (43,000 points) took least in batches of 4 to 6 (7.7 ms of swaps against
  // 9.2 in batches of 15) and 8 screens (4,300 points) in batches of 15.
  static constexpr int kTrialsAtOnce = 6;
  static constexpr long long kBatchWork = 1 << 18;
  int threads_;
  int piece_ = std::max(kPiece, (static_cast<int>(points_.cells.size()) + kPieces - 1) / kPieces);
  std::vector<int> nearest_;
  std::vector<std::uint32_t> first_, second_;
  // The slots as the last Assign searched them, and which it searched.
  bool assigned_ = false;
  std::array<Cell, kSlots> was_{};
  std::array<bool, kSlots> searched_{};
  // The weight of each level at each position among the points counted in each slot, as
  // LevelsOfMembers gives them, and the slot each point was counted in.
  std::vector<std::uint32_t> levels_, totals_;
  std::vector<int> counted_;
  // A point not where it was counted, and where it was.
  struct Move {
    int point, from;
  };
  std::vector<std::vector<Move>> moved_;    // by piece of Assign, the points not where they were counted
  std::array<Cell, kSlots> medians_{};      // of levels_, where not stale
  std::array<bool, kSlots> medianStale_{};  // since levels_ last changed
  static constexpr int kLossPiece = 4096;
  std::array<std::int64_t, kSlots> losses_{};  // as CountLosses left them
  bool lossesCounted_ = false;                 // since the last Assign
  std::vector<std::uint64_t> costs_;           // what the points of each piece cost, as Assign left them
  std::vector<Trial> trials_;                  // weighed ahead; those from next_ on not yet taken
  // What one piece of WeighTogether found: its gain for each trial, and the losses of the slots
  // it touched for trial k at losses[ends[k - 1] .. ends[k]).
  struct SlotLoss {
    int slot;
    std::int64_t loss;
  };
  struct alignas(64) Weighed {
    std::vector<std::int64_t> gains;
    std::vector<std::size_t> ends;
    std::vector<SlotLoss> losses;
  };
  std::vector<Weighed> weighed_;
  std::size_t next_ = 0;
};

// k-medians against the exact mapping, then `trials` swaps that each lower it, each followed by a
// few k-medians rounds; the total after each round goes to `rounds`. False when cancelled.
bool Refine(const Points& points, Cell* slots, const std::vector<char>& movable, bool blackIsFree, int threads,
            int trials, const std::function<bool(int)>& keepGoing, std::vector<std::uint64_t>& rounds) {
  Random random(2024);
  Refiner refiner(points, slots, movable, blackIsFree, threads);
  rounds.push_back(refiner.Assign());
  for (int round = 0, trial = 0; trial < trials;) {
    if (!keepGoing(70 + 30 * trial / std::max(1, trials))) return false;
    if (round < kRefineRounds) {
      refiner.MoveToMedians();
      const std::uint64_t total = refiner.Assign();
      const bool better = total < rounds.back();
      rounds.push_back(total);
      round = better && total > 0 ? round + 1 : kRefineRounds;
      continue;
    }
    ++trial;
    if (rounds.back() == 0) break;
    if (refiner.TrySwap(random)) {
      rounds.push_back(refiner.Assign());
      round = kRefineRounds - kRoundsAfterSwap;
    }
  }
  return true;
}

// Moves of one point at a time from its cluster to another, each taken when it lowers the sum
// of the clusters' SADs to their own medians. A cluster's median follows its members, which the
// nearest-slot rounds cannot see: they move a point only to a slot already nearer than its own.
// Fixed slots (locked, or black while it is free) keep their cells. The movable slots take their
// clusters' medians at the end; the exact mapping then costs no more than the clusters did, so
// never more than at the start. False when no point moved.
bool MoveSinglePoints(const Points& points, Cell* slots, const std::vector<char>& movable, int passes) {
  const int n = static_cast<int>(points.cells.size());
  std::vector<int> moving;
  std::vector<Cell> centres;  // the movable slots' cells, then the distinct fixed cells
  for (int s = 0; s < kSlots; ++s)
    if (movable[s]) {
      moving.push_back(s);
      centres.push_back(slots[s]);
    }
  const int m = static_cast<int>(moving.size());
  for (int s = 0; s < kSlots; ++s)
    if (!movable[s] && std::find(centres.begin() + m, centres.end(), slots[s]) == centres.end())
      centres.push_back(slots[s]);
  const int all = static_cast<int>(centres.size());
  if (m == 0 || n == 0) return false;
  const auto measureCells = ActiveKernels().measureCells;
  const auto medianCost = ActiveClusterKernels().medianCost;
  const auto leastTwo = ActiveClusterKernels().leastTwo;
  // Each point to its nearest centre; what it costs at each fixed cell.
  std::vector<int> at(n);
  std::vector<std::uint32_t> toFixed(static_cast<std::size_t>(n) * (all - m));
  std::vector<std::uint16_t> counts(static_cast<std::size_t>(kCounts) * m, 0);
  std::vector<std::uint32_t> totals(m, 0), costs(m, 0);
  std::vector<std::uint32_t> sads(all);
  for (int i = 0; i < n; ++i) {
    measureCells(points.cells[i].data(), centres[0].data(), all, sads.data());
    at[i] = leastTwo(sads.data(), all).index;
    std::copy(sads.begin() + m, sads.end(), toFixed.begin() + static_cast<std::size_t>(i) * (all - m));
    if (at[i] < m) {
      CountCell(points.cells[i], points.weights[i], &counts[static_cast<std::size_t>(kCounts) * at[i]]);
      totals[at[i]] += points.weights[i];
    }
  }
  const std::array<std::uint16_t, kCounts> zero{};
  // Each cluster's median and its ties (counts split evenly, where a cell costs the same on
  // either side). Joining a cluster adds at least 1 for each level step a point is from the
  // median, but not at ties: so where that distance less the ties is no less than what leaving
  // takes off, the cluster need not be weighed.
  std::vector<Cell> medians(m);
  std::vector<std::int64_t> ties(m);
  const bool prune = shortcuts.load(std::memory_order_relaxed);
  const auto describe = [&](int c) {
    const std::uint16_t* k = &counts[static_cast<std::size_t>(kCounts) * c];
    medians[c] = MedianCell(k, totals[c]);
    ties[c] = 0;
    for (int j = 0; j < kCounts; ++j) ties[c] += 2u * k[j] == totals[c];
    // With the shortcuts off the bound lies below any join, so every cluster is weighed.
    if (!prune) ties[c] = std::numeric_limits<std::int32_t>::max();
  };
  for (int c = 0; c < m; ++c) {
    costs[c] = medianCost(&counts[static_cast<std::size_t>(kCounts) * c], zero.data(), totals[c]);
    describe(c);
  }
  std::vector<std::uint32_t> toMedians(m);

  bool moved = false;
  std::array<std::uint16_t, kCounts> one, rest;
  for (int pass = 0; pass < passes; ++pass) {
    bool movedThisPass = false;
    for (int i = 0; i < n; ++i) {
      const std::uint32_t w = points.weights[i];
      one.fill(0);
      CountCell(points.cells[i], w, one.data());
      const int from = at[i];
      // None when every centre is movable.
      const std::uint32_t* fixed = toFixed.data() + static_cast<std::size_t>(i) * (all - m);
      // What leaving its cluster takes off.
      std::int64_t leave;
      if (from < m) {
        const std::uint16_t* c = &counts[static_cast<std::size_t>(kCounts) * from];
        for (int k = 0; k < kCounts; ++k) rest[k] = static_cast<std::uint16_t>(c[k] - one[k]);
        leave = static_cast<std::int64_t>(medianCost(rest.data(), zero.data(), totals[from] - w)) - costs[from];
      } else {
        leave = -static_cast<std::int64_t>(w) * fixed[from - m];
      }
      int best = -1;
      std::int64_t bestJoin = -leave;  // a move must take off more than it puts on
      if (bestJoin <= 0) continue;
      std::uint32_t bestCost = 0;
      measureCells(points.cells[i].data(), medians[0].data(), m, toMedians.data());
      for (int c = 0; c < m; ++c) {
        if (c == from || toMedians[c] - ties[c] >= bestJoin) continue;
        const std::uint32_t cost =
            medianCost(&counts[static_cast<std::size_t>(kCounts) * c], one.data(), totals[c] + w);
        const std::int64_t join = static_cast<std::int64_t>(cost) - costs[c];
        if (join < bestJoin) {
          bestJoin = join;
          best = c;
          bestCost = cost;
        }
      }
      for (int f = m; f < all; ++f) {
        if (f == from) continue;
        const std::int64_t join = static_cast<std::int64_t>(w) * fixed[f - m];
        if (join < bestJoin) {
          bestJoin = join;
          best = f;
        }
      }
      if (best < 0) continue;
      if (from < m) {
        std::uint16_t* c = &counts[static_cast<std::size_t>(kCounts) * from];
        std::copy(rest.begin(), rest.end(), c);
        totals[from] -= w;
        costs[from] = static_cast<std::uint32_t>(costs[from] + leave);
        describe(from);
      }
      if (best < m) {
        std::uint16_t* c = &counts[static_cast<std::size_t>(kCounts) * best];
        for (int k = 0; k < kCounts; ++k) c[k] = static_cast<std::uint16_t>(c[k] + one[k]);
        totals[best] += w;
        costs[best] = bestCost;
        describe(best);
      }
      at[i] = best;
      movedThisPass = moved = true;
    }
    if (!movedThisPass) break;
  }
  for (int c = 0; c < m; ++c)
    if (totals[c] > 0) slots[moving[c]] = MedianCell(&counts[static_cast<std::size_t>(kCounts) * c], totals[c]);
  return moved;
}

// Single-point moves and the refinement (`trials` swap attempts) in turn while they gain;
// false when cancelled.
bool MoveAndRefine(const Points& points, Cell* slots, const std::vector<char>& movable, bool blackIsFree, int threads,
                   int trials, const std::function<bool(int)>& keepGoing, std::vector<std::uint64_t>& rounds) {
  for (int round = 0; round < kSinglePointRounds; ++round) {
    const std::uint64_t before = rounds.back();
    if (!keepGoing(99)) return false;
    if (!MoveSinglePoints(points, slots, movable, kSinglePointPasses)) break;
    if (!Refine(points, slots, movable, blackIsFree, threads, trials, keepGoing, rounds)) return false;
    if (rounds.back() >= before) break;
  }
  return true;
}

// Moves `count` movable slots, one after another, to points drawn in proportion to what each
// costs at its nearest other slot (or fixed cell), then refines the fit and moves single points
// on one thread; the totals go to rounds.
void Kick(const Points& points, Cell* slots, const std::vector<char>& movable, bool blackIsFree, int count,
          Random& random, std::vector<std::uint64_t>& rounds) {
  std::vector<int> moving;
  for (int s = 0; s < kSlots; ++s)
    if (movable[s]) moving.push_back(s);
  count = std::min<int>(count, static_cast<int>(moving.size()));
  for (int k = 0; k < count; ++k)
    std::swap(moving[k], moving[k + random.Below(static_cast<std::uint32_t>(moving.size() - k))]);
  std::vector<char> kicked(kSlots, 0);
  for (int k = 0; k < count; ++k) kicked[moving[k]] = 1;
  std::vector<Cell> others;
  for (int s = 0; s < kSlots; ++s)
    if (!kicked[s]) others.push_back(slots[s]);
  const int n = static_cast<int>(points.cells.size());
  const auto measureCells = ActiveKernels().measureCells;
  const auto leastTwo = ActiveClusterKernels().leastTwo;
  std::vector<std::uint32_t> cost(n), sads(kSlots);
  for (int i = 0; i < n; ++i) {
    measureCells(points.cells[i].data(), others[0].data(), static_cast<int>(others.size()), sads.data());
    cost[i] = leastTwo(sads.data(), static_cast<int>(others.size())).least;
  }
  for (int k = 0; k < count; ++k) {
    std::uint64_t all = 0;
    for (int i = 0; i < n; ++i) all += static_cast<std::uint64_t>(points.weights[i]) * cost[i];
    if (all == 0) break;
    std::uint64_t pick = random.Below62(all);
    int x = 0;
    for (std::uint64_t at = static_cast<std::uint64_t>(points.weights[0]) * cost[0]; pick >= at;
         at = static_cast<std::uint64_t>(points.weights[x]) * cost[x]) {
      pick -= at;
      ++x;
    }
    Cell& slot = slots[moving[k]];
    slot = points.cells[x];
    for (int i = 0; i < n; ++i) {
      std::uint32_t sad;
      measureCells(points.cells[i].data(), slot.data(), 1, &sad);
      cost[i] = std::min(cost[i], sad);
    }
  }
  const auto always = [](int) { return true; };
  const int trials = kSwapTrialsPerSlot * static_cast<int>(moving.size());
  Refine(points, slots, movable, blackIsFree, 1, trials, always, rounds);
  MoveAndRefine(points, slots, movable, blackIsFree, 1, trials, always, rounds);
}

// The SAD of each screen's cells to their nearest slots, on up to `threads` threads.
std::vector<std::uint64_t> ScreenSads(const std::uint8_t* codebook, const std::vector<ScreenCells>& screens,
                                      int threads) {
  GatheredSlots slots;
  GatherSlots(codebook, slots);
  const KernelSet& kernels = ActiveKernels();
  // A few chunks a screen, so that the threads end together; each screen's parts added after.
  std::vector<std::uint64_t> parts(screens.size() * kScreenParts, 0);
  RunChunks(threads, static_cast<int>(parts.size()), [&](int chunk) {
    const ScreenCells& screen = screens[chunk / kScreenParts];
    const int part = chunk % kScreenParts;
    std::uint64_t sum = 0;
    for (int i = kCellsPerScreen * part / kScreenParts; i < kCellsPerScreen * (part + 1) / kScreenParts; ++i)
      sum += kernels.findNearestCell(screen.cells[i], slots.cells[0], kSlots).sad;
    parts[chunk] = sum;
  });
  std::vector<std::uint64_t> sads(screens.size(), 0);
  for (std::size_t k = 0; k < parts.size(); ++k) sads[k / kScreenParts] += parts[k];
  return sads;
}

// TotalSad on up to `threads` threads, summed screen by screen.
std::uint64_t SadOnThreads(const std::uint8_t* codebook, const std::vector<ScreenCells>& screens, int threads) {
  std::uint64_t total = 0;
  for (const std::uint64_t sad : ScreenSads(codebook, screens, threads)) total += sad;
  return total;
}

// The points a fixed cell matches exactly are served already, and leave the search. The points
// are distinct and in byte order, as are the sinks distinct: each sink is looked up, and only
// the points after the first served one move down.
void DropServed(Points& points, const std::vector<Cell>& sinks) {
  std::vector<std::size_t> served;
  for (const Cell& sink : sinks) {
    const auto at = std::lower_bound(points.cells.begin(), points.cells.end(), sink);
    if (at != points.cells.end() && *at == sink) served.push_back(static_cast<std::size_t>(at - points.cells.begin()));
  }
  if (served.empty()) return;
  std::sort(served.begin(), served.end());
  std::size_t to = served[0], next = 0;
  for (std::size_t from = served[0]; from < points.cells.size(); ++from) {
    if (next < served.size() && served[next] == from) {
      ++next;
      continue;
    }
    points.cells[to] = points.cells[from];
    points.weights[to++] = points.weights[from];
  }
  points.cells.resize(to);
  points.weights.resize(to);
}

// What the screens lose against `before`, summed over those that end above it.
std::uint64_t Excess(const std::vector<std::uint64_t>& after, const std::vector<std::uint64_t>& before) {
  std::uint64_t sum = 0;
  for (std::size_t s = 0; s < after.size(); ++s) sum += after[s] > before[s] ? after[s] - before[s] : 0;
  return sum;
}

std::uint64_t Sum(const std::vector<std::uint64_t>& sads) {
  std::uint64_t sum = 0;
  for (const std::uint64_t sad : sads) sum += sad;
  return sum;
}

}  // namespace

void SetOptimiserShortcuts(bool on) { shortcuts.store(on, std::memory_order_relaxed); }
bool OptimiserShortcuts() { return shortcuts.load(std::memory_order_relaxed); }

std::uint64_t TotalSad(const std::uint8_t* codebook, const std::vector<ScreenCells>& screens) {
  return SadOnThreads(codebook, screens, 1);
}

OptimiseResult OptimiseCodebook(const std::uint8_t* oldCodebook, const std::vector<ScreenCells>& screens,
                                const OptimiseOptions& options) {
  OptimiseResult result;
  const int threads = std::clamp(options.threads, 1, 64);
  const auto keepGoing = [&](int percent) { return !options.progress || options.progress(percent); };
  if (!keepGoing(0)) {
    result.cancelled = true;
    return result;
  }

  Cell slots[kSlots];
  GatherCodebook(oldCodebook, slots[0].data());
  // Fixed cells: the locked slots, and black while some slot stays empty.
  int lockedFilled = 0, unlocked = 0;
  std::vector<Cell> sinks;
  for (int s = 0; s < kSlots; ++s) {
    if (!options.locked[s]) {
      ++unlocked;
      continue;
    }
    if (!IsEmpty(slots[s])) ++lockedFilled;
    if (std::find(sinks.begin(), sinks.end(), slots[s]) == sinks.end()) sinks.push_back(slots[s]);
  }
  const int budget = std::clamp(options.slotBudget, 0, kSlots);
  const int free = std::clamp(budget - lockedFilled, 0, unlocked);
  const bool blackIsFree = free < unlocked;
  if (blackIsFree && std::find(sinks.begin(), sinks.end(), Cell{}) == sinks.end()) sinks.push_back(Cell{});

  const std::vector<Points> cellsOfScreens = CellsOfEachScreen(screens, threads);
  Points points = DistinctCells(cellsOfScreens, threads);
  DropServed(points, sinks);

  // Merge the distinct cells down to the free slots.
  std::vector<Cell> centres;
  std::vector<std::uint32_t> centreTotals;
  const int n = static_cast<int>(points.cells.size());
  if (n <= free) {
    centres = points.cells;
  } else if (free > 0) {
    Merger merger(sinks, threads);
    if (n > kGlobalClusters) {
      if (!MergeWithinGroups(points, sinks, threads, merger, keepGoing)) {
        result.cancelled = true;
        return result;
      }
    } else {
      for (int i = 0; i < n; ++i) {
        std::array<std::uint16_t, kCounts> counts{};
        CountCell(points.cells[i], points.weights[i], counts.data());
        merger.Add(counts.data(), points.weights[i]);
      }
    }
    const int start = n > kGlobalClusters ? 40 : 0;
    if (!merger.MergeDownTo(
            free, [&](int done, int all) { return keepGoing(start + (70 - start) * done / std::max(1, all)); })) {
      result.cancelled = true;
      return result;
    }
    merger.Survivors(centres, centreTotals);
  }

  // The free slots in ascending order take the centres; the rest stay black.
  std::vector<int> freeSlots;
  for (int s = 0; s < kSlots; ++s)
    if (!options.locked[s]) freeSlots.push_back(s);
  for (std::size_t k = 0; k < freeSlots.size(); ++k) slots[freeSlots[k]] = k < centres.size() ? centres[k] : Cell{};
  const int active = std::min<int>(free, static_cast<int>(centres.size()));
  std::vector<char> movable(kSlots, 0);
  for (int k = 0; k < active; ++k) movable[freeSlots[k]] = 1;

  // Few points and slots (and a weight the 16-bit counts hold): more swap attempts, then
  // single-point moves and the refinement in turn while they gain.
  std::uint32_t weight = 0;
  for (const std::uint32_t w : points.weights) weight += w;
  const long long work = static_cast<long long>(points.cells.size()) * active;
  const bool few = work <= kSinglePointWork && weight <= 65535;
  const int trialsPerSlot = few ? static_cast<int>(std::clamp<long long>(kFewSwapWork / std::max(1LL, work),
                                                                         kSwapTrialsPerSlot, kFewSwapTrialsPerSlot))
                                : kSwapTrialsPerSlot;
  if (!Refine(points, slots, movable, blackIsFree, threads, trialsPerSlot * active, keepGoing, result.roundSads)) {
    result.cancelled = true;
    return result;
  }
  if (few && active > 0) {
    const auto late = [&](int) { return keepGoing(99); };
    if (!MoveAndRefine(points, slots, movable, blackIsFree, threads, kSwapTrialsPerSlot * active, late,
                       result.roundSads)) {
      result.cancelled = true;
      return result;
    }
    const int kicks = work > 0 ? static_cast<int>(std::min<long long>(kKicksAtMost, kKickWork / work)) : 0;
    for (int done = 0; done < kicks && result.roundSads.back() > 0; done += kKicksPerBatch) {
      if (!keepGoing(99)) {
        result.cancelled = true;
        return result;
      }
      const int batch = std::min(kKicksPerBatch, kicks - done);
      std::vector<std::array<Cell, kSlots>> tried(batch);
      std::vector<std::uint64_t> totals(batch);
      RunChunks(threads, batch, [&](int k) {
        std::copy(slots, slots + kSlots, tried[k].begin());
        Random random(static_cast<std::uint32_t>(done + k));
        std::vector<std::uint64_t> rounds;
        Kick(points, tried[k].data(), movable, blackIsFree, kKickSlots, random, rounds);
        totals[k] = rounds.back();
      });
      const int best = static_cast<int>(std::min_element(totals.begin(), totals.end()) - totals.begin());
      if (totals[best] < result.roundSads.back()) {
        std::copy(tried[best].begin(), tried[best].end(), slots);
        result.roundSads.push_back(totals[best]);
      }
    }
  }
  ScatterCodebook(slots[0].data(), result.codebook);
  const std::vector<std::uint64_t> oldSads = ScreenSads(oldCodebook, screens, threads);
  std::vector<std::uint64_t> sads = ScreenSads(result.codebook, screens, threads);
  // A screen the fit serves worse than the old codebook did: the cells of every such screen
  // weigh twice as much again and the fit is refined from where it is, kept when it takes more
  // off those screens than it puts on the total.
  if (screens.size() > 1 && active > 0) {
    std::vector<std::uint32_t> weights(screens.size(), 4);
    std::vector<std::vector<int>> places;
    Points weighted;  // the points' cells copied once, their weights set for each pass
    bool refitted = false;
    for (int pass = 0; pass < kFairnessPasses; ++pass) {
      const std::uint64_t excess = Excess(sads, oldSads);
      if (excess == 0) break;
      for (std::size_t s = 0; s < screens.size(); ++s)
        if (sads[s] > oldSads[s]) weights[s] = weights[s] * 3 / 2;
      if (places.empty()) {
        places = PlacesInPoints(cellsOfScreens, points, threads);
        weighted = points;
      }
      Reweigh(cellsOfScreens, places, weights, weighted);
      Cell trial[kSlots];
      std::memcpy(trial, slots, sizeof slots);
      std::vector<std::uint64_t> rounds;
      if (!Refine(
              weighted, trial, movable, blackIsFree, threads, std::max(1, active / kFairnessTrialsPart),
              [&](int) { return keepGoing(99); }, rounds)) {
        result.cancelled = true;
        return result;
      }
      std::uint8_t codebook[kCodebookBytes];
      ScatterCodebook(trial[0].data(), codebook);
      const std::vector<std::uint64_t> trialSads = ScreenSads(codebook, screens, threads);
      const std::uint64_t trialExcess = Excess(trialSads, oldSads);
      if (trialExcess < excess && Sum(trialSads) <= Sum(sads) + (excess - trialExcess)) {
        std::memcpy(slots, trial, sizeof slots);
        std::memcpy(result.codebook, codebook, kCodebookBytes);
        sads = trialSads;
        refitted = true;
      }
    }
    if (refitted) result.roundSads.push_back(Sum(sads));
  }
  result.sad = Sum(sads);
  result.oldSad = Sum(oldSads);
  if (FilledSlots(oldCodebook) <= budget && result.oldSad <= result.sad) {
    std::memcpy(result.codebook, oldCodebook, kCodebookBytes);
    result.sad = result.oldSad;
    result.keptOld = true;
  }
  result.slotsFilled = FilledSlots(result.codebook);
  keepGoing(100);
  return result;
}
