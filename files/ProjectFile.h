#pragma once
// Project files: the whole work in one JSON document, binary parts in base64 with the
// CRC-32 of their bytes beside them (layout in the README). Reading is strict: anything
// missing, malformed, of the wrong size, not matching its checksum or unknown is refused
// with a message naming the file and the part, and nothing is returned; the caller changes
// nothing until it has a whole Project.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Optimiser.h"
#include "PictureOptions.h"
#include "SeenError.h"
#include "Workspace.h"

// 2: a CRC-32 beside each binary part; 3: each screen's source; 4: each screen's picture greys.
// Every older version is read too.
constexpr int kProjectVersion = 4;
constexpr std::size_t kMaxProjectBytes = 16u << 20;  // far above the largest project written

// Every option of a conversion: the picture options and the current screen. A key missing
// from a file takes the value here (the window's start), so files from before an option
// existed keep their meaning.
struct ProjectOptions : PictureOptions {
  int screen = 0;  // 0..63
};

// A screen's training record: the 1000 preview cells it was processed from, in reading
// order, each packed as a character (8 bytes, four 2-bit levels a byte, leftmost high).
constexpr int kTrainingBytes = kCellsPerScreen * 8;
// A screen's picture greys: each fat pixel's grey doubled (the mean of two view pixels is a
// whole or a half), 0..510, in two bytes low first, in reading order.
constexpr int kGreysBytes = kViewHeight * kFatWidth * 2;

struct Project {
  std::vector<std::uint8_t> charset = std::vector<std::uint8_t>(kCharsetBytes);  // as in a codebook file
  int cursor = 0;                                                                // 0..256
  std::array<bool, kSlots> locked{};                                             // slots the optimiser keeps
  bool processed = false;
  std::vector<std::uint8_t> screens = std::vector<std::uint8_t>(kScreens * kCellsPerScreen);  // 1000 a screen
  std::array<bool, kScreens> work{};                                                          // which screens hold work
  std::array<std::vector<std::uint8_t>, kScreens> training;  // empty, or kTrainingBytes
  std::array<std::optional<ScreenSource>, kScreens> sources;  // nothing: not known (older files, screen files)
  std::array<std::vector<std::uint8_t>, kScreens> greys;      // empty (not known), or kGreysBytes
  ProjectOptions options;
  std::optional<ProjectPicture> picture;  // nothing when no picture was open
};

// A training record packed for a project file / unpacked from one (kTrainingBytes).
std::vector<std::uint8_t> PackTraining(const ScreenCells& cells);
void UnpackTraining(const std::vector<std::uint8_t>& packed, ScreenCells& cells);
// A screen's picture greys packed for a project file / unpacked from one (kGreysBytes).
std::vector<std::uint8_t> PackGreys(const ScreenGreys& greys);
void UnpackGreys(const std::vector<std::uint8_t>& packed, ScreenGreys& greys);

// The file's text; the same Project always gives the same bytes.
std::string WriteProject(const Project& project);
// name is the file's name for messages; raises Failure.
Project ReadProject(std::string_view text, const std::string& name);

// Through the safe save; raises Failure.
void SaveProjectFile(const Project& project, const std::string& path);
// At most kMaxProjectBytes are read; raises Failure.
Project OpenProjectFile(const std::string& path);
