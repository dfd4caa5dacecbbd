#pragma once
// The optimiser's evaluation set: the pictures scripts/fetch-photos.sh leaves in a folder,
// turned into preview cells exactly as the window makes them (either dither button: None, or
// Ordered with additive dither, the window's start), and
// the greedy codebooks the window's New and Append build from them.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Codebook.h"
#include "Optimiser.h"
#include "PictureLoading.h"
#include "Quantizer.h"
#include "QuietHost.h"
#include "Workspace.h"

namespace evaluation {

struct Named {
  std::string name;
  Picture picture;
};

// Every PNG of folder, by name.
inline std::vector<Named> ReadFolder(const std::string& folder) {
  std::vector<Named> out;
  std::vector<std::filesystem::path> paths;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    if (entry.path().extension() == ".png") paths.push_back(entry.path());
  std::sort(paths.begin(), paths.end());
  for (const auto& p : paths) out.push_back({p.stem().string(), ReadPictureFile(p.string())});
  return out;
}

// The held-out half: the pictures whose leading number is odd.
inline bool HeldOut(const std::string& name) { return std::atoi(name.c_str()) % 2 == 1; }
// The halves a run may ask for; a misspelt one must not quietly run the tuning half.
inline bool KnownHalf(const std::string& half) { return half == "tuning" || half == "held-out" || half == "all"; }
// The kind a picture is named with (NN-KIND-name): people, text, line, dark, texture or photo.
inline std::string KindOf(const std::string& name) {
  const std::size_t first = name.find('-');
  const std::size_t second = first == std::string::npos ? first : name.find('-', first + 1);
  return second == std::string::npos ? "" : name.substr(first + 1, second - first - 1);
}

// The picture shown at scroll position (h, v), quantized as the window does, into ws.LevelMap.
inline void ShowAt(Workspace& ws, const Picture& picture, int h, int v, DitherKind dither = DitherKind::Ordered4) {
  QuietHost host;
  ws.SourceView.DrawPicture(picture, -h, -v);
  CaptureLuma(ws, host);
  QuantizePreview(ws, dither, true);
  ws.PictureLoaded = true;
}

inline void RecordCells(const Workspace& ws, ScreenCells& out) { GatherLevelMap(ws, out.cells[0]); }

// One screen: the picture's cells at a scroll position.
struct Shown {
  const Picture* picture;
  int h, v;
};

// The greedy codebook of the window: New on the first screen, Append on each further one.
inline void GreedyCodebook(Workspace& ws, const std::vector<Shown>& shown, const std::string& threshold,
                           std::vector<ScreenCells>& cells, DitherKind dither = DitherKind::Ordered4) {
  QuietHost host;
  host.threshold = threshold;
  cells.resize(shown.size());
  for (std::size_t s = 0; s < shown.size(); ++s) {
    ShowAt(ws, *shown[s].picture, shown[s].h, shown[s].v, dither);
    RecordCells(ws, cells[s]);
    BuildCodebook(ws, host, s == 0);
  }
}

// The pictures taken round the kinds in turn, each kind in name order and spread evenly over the
// whole list (a kind with twice the pictures comes twice as often), so that any run of them mixes
// the kinds in proportion; at equal places the kinds go in name order.
inline std::vector<const Named*> RoundTheKinds(const std::vector<Named>& pictures) {
  std::map<std::string, std::vector<const Named*>> byKind;
  for (const Named& n : pictures) byKind[KindOf(n.name)].push_back(&n);
  struct Placed {
    double at;  // where in the list, 0..1
    std::size_t turn;
    const Named* named;
  };
  std::vector<Placed> placed;
  std::size_t k = 0;
  for (const auto& [kind, list] : byKind) {
    const std::size_t turn = k++;
    for (std::size_t j = 0; j < list.size(); ++j)
      placed.push_back({(static_cast<double>(j) + 0.5) / static_cast<double>(list.size()), turn, list[j]});
  }
  std::sort(placed.begin(), placed.end(),
            [](const Placed& a, const Placed& b) { return a.at != b.at ? a.at < b.at : a.turn < b.turn; });
  std::vector<const Named*> out;
  for (const Placed& p : placed) out.push_back(p.named);
  return out;
}

// A picture with nothing but black, which no codebook can get wrong.
inline bool AllBlack(const Picture& picture) {
  return std::all_of(picture.pixels.begin(), picture.pixels.end(), [](std::uint32_t p) { return (p & 0xFFFFFF) == 0; });
}

// Groups of 64 different pictures sharing one set, all-black ones left out: `count` runs of 64
// round the kinds, each starting a share of the way further on (wrapping), so that each group
// leaves out other pictures and starts with other ones; none when fewer than 64 remain.
inline std::vector<std::vector<const Named*>> SixtyFourPictures(const std::vector<Named>& pictures, std::size_t count) {
  std::vector<const Named*> mixed;
  for (const Named* n : RoundTheKinds(pictures))
    if (!AllBlack(n->picture)) mixed.push_back(n);
  std::vector<std::vector<const Named*>> groups;
  for (std::size_t g = 0; mixed.size() >= 64 && g < count; ++g) {
    groups.emplace_back();
    for (std::size_t k = 0; k < 64; ++k) groups.back().push_back(mixed[(g * mixed.size() / count + k) % mixed.size()]);
  }
  return groups;
}

// Eight scroll positions over a 640 x 400 picture: four across, two down.
inline std::vector<Shown> EightViews(const Picture& picture) {
  std::vector<Shown> out;
  for (int v = 0; v < 2; ++v)
    for (int h = 0; h < 4; ++h)
      out.push_back({&picture, h * (picture.width - kViewWidth) / 3, v * (picture.height - kViewHeight)});
  return out;
}

}  // namespace evaluation
