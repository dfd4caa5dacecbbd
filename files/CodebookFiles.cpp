/*
 * Moves the codebook and single screens between the workspace and raw files without a header, so
 * length is the sole check on what is loaded. Codebook data passes through CharsetImage in both
 * directions, encoded before a save and decoded after a load, while screen bytes go straight to or
 * from ScreenBank. Screens refer to slots by number, so loading one also counts the cells that
 * look stray under the current codebook.
 */
#include "CodebookFiles.h"

#include <algorithm>
#include <cctype>

#include "Cell.h"
#include "Charset.h"
#include "Failure.h"
#include "FileAccess.h"
#include "SafeSave.h"

namespace {

bool EndsWithRaw(const std::string& name) {
  static const char kSuffix[] = ".raw";
  if (name.size() < 4) return false;
  for (std::size_t i = 0; i < 4; ++i) {
    // std::tolower needs a non-negative value, and a plain char above 127 may be negative.
    const unsigned char c = static_cast<unsigned char>(name[name.size() - 4 + i]);
    if (std::tolower(c) != kSuffix[i]) return false;
  }
  return true;
}

}  // namespace

std::string CodebookFileName(const std::string& chosen) { return EndsWithRaw(chosen) ? chosen : chosen + ".raw"; }

// The number goes before the suffix: "intro.RAW" with screen 5 gives "intro5.raw".
std::string ScreenFileName(const std::string& chosen, int screen) {
  const std::string stem = EndsWithRaw(chosen) ? chosen.substr(0, chosen.size() - 4) : chosen;
  return stem + std::to_string(screen) + ".raw";
}

void WriteCodebookFile(Workspace& ws, const std::string& path) {
  EncodeCharset(ws);
  SaveFile(path, ws.CharsetImage, kCharsetBytes);
}

void ReadCodebookFile(Workspace& ws, const std::string& path) {
  // Only the first 2048 bytes count; a longer file is taken, a shorter one is refused
  // before anything changes.
  const std::vector<std::uint8_t> bytes = ReadFileStart(path, kCharsetBytes);
  if (bytes.size() < kCharsetBytes) {
    throw Failure(path + " is not a codebook file: it is " + std::to_string(bytes.size()) +
                  " bytes long, a codebook file is 2048");
  }
  std::copy(bytes.begin(), bytes.end(), ws.CharsetImage);
  DecodeCharset(ws);
}

void WriteScreenFile(const Workspace& ws, int screen, const std::string& path) {
  SaveFile(path, ws.ScreenBank + kScreenStride * screen, kCellsPerScreen);
}

int ReadScreenFile(Workspace& ws, int screen, const std::string& path) {
  // The one extra byte reveals an overlong file without reading all of it.
  const std::vector<std::uint8_t> bytes = ReadFileStart(path, kCellsPerScreen + 1);
  if (bytes.size() != kCellsPerScreen) {
    const std::string length = bytes.size() > kCellsPerScreen ? "more than 1000" : std::to_string(bytes.size());
    throw Failure(path + " is not a screen file: it is " + length + " bytes long, a screen file is 1000");
  }
  std::copy(bytes.begin(), bytes.end(), ws.ScreenBank + kScreenStride * screen);
  return CountCellsOnStrayEmptySlots(ws, screen);
}

int CountCellsOnStrayEmptySlots(const Workspace& ws, int screen) {
  bool empty[kSlots];
  int lowestEmpty = kSlots;
  // Going downward leaves the lowest empty slot in lowestEmpty; with slots 3 and 7 empty, only
  // cells on 7 count.
  for (int slot = kSlots - 1; slot >= 0; --slot) {
    empty[slot] = SlotIsEmpty(ws.Codebook, slot);
    if (empty[slot]) lowestEmpty = slot;
  }
  // Nearest-slot mapping gives a cell the lowest of the alike empty slots, so cells on that
  // one are what Process and Optimise leave; with no character at all, nothing is.
  const bool anyCharacter = std::find(std::begin(empty), std::end(empty), false) != std::end(empty);
  int count = 0;
  for (int cell = 0; cell < kCellsPerScreen; ++cell) {
    const int slot = ws.ScreenBank[kScreenStride * screen + cell];
    count += empty[slot] && (slot != lowestEmpty || !anyCharacter);
  }
  return count;
}
