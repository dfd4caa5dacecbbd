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

// The pictures taken round the kinds in turn, each kind in name order, starting at kind `first`,
// so that any run of them mixes the kinds while each has pictures left.
inline std::vector<const Named*> RoundTheKinds(const std::vector<Named>& pictures, std::size_t first = 0) {
  std::map<std::string, std::vector<const Named*>> byKind;
  for (const Named& n : pictures) byKind[KindOf(n.name)].push_back(&n);
  std::vector<std::vector<const Named*>> kinds;
  for (auto& [kind, list] : byKind) kinds.push_back(list);
  std::vector<const Named*> out;
  for (std::size_t round = 0; out.size() < pictures.size(); ++round)
    for (std::size_t k = 0; k < kinds.size(); ++k) {
      const auto& list = kinds[(k + first) % kinds.size()];
      if (round < list.size()) out.push_back(list[round]);
    }
  return out;
}

// A picture with nothing but black, which no codebook can get wrong.
inline bool AllBlack(const Picture& picture) {
  return std::all_of(picture.pixels.begin(), picture.pixels.end(), [](std::uint32_t p) { return (p & 0xFFFFFF) == 0; });
}

// Groups of 64 different pictures sharing one set: for each of `orders` starting kinds, the first
// 64 pictures round the kinds, all-black ones left out; fewer than 64 pictures give no group.
inline std::vector<std::vector<const Named*>> SixtyFourPictures(const std::vector<Named>& pictures, std::size_t orders) {
  std::vector<std::vector<const Named*>> groups;
  for (std::size_t order = 0; order < orders; ++order) {
    std::vector<const Named*> group;
    for (const Named* n : RoundTheKinds(pictures, order))
      if (group.size() < 64 && !AllBlack(n->picture)) group.push_back(n);
    if (group.size() == 64) groups.push_back(std::move(group));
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
