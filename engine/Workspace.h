#pragma once
// Every buffer of one conversion, and the five surfaces the window shows or keeps.
// Create it on the heap (it holds about 1.4 MB); all buffers start at zero and every
// surface white.
#include <cstdint>

#include "Picture.h"
#include "Surface.h"

constexpr int kViewWidth = 320;  // view pixels
constexpr int kViewHeight = 200;
constexpr int kFatWidth = 160;  // fat pixels across the view
constexpr int kColumns = 40;    // cells across a screen
constexpr int kRows = 25;       // cells down a screen
constexpr int kCellsPerScreen = kColumns * kRows;
constexpr int kCellWidth = 4;                         // fat pixels across a cell
constexpr int kCellHeight = 8;                        // rows down a cell
constexpr int kCellViewWidth = 8;                     // view pixels across a cell (two a fat pixel)
constexpr int kCellBytes = kCellWidth * kCellHeight;  // the levels of a cell, row after row
constexpr int kSlots = 256;
constexpr int kSlotsPerCodebookRow = 32;  // slots across the codebook view
constexpr int kCodebookStride = 128;      // levels per codebook row; 64 rows
constexpr int kCodebookBytes = 8192;
constexpr int kScreens = 64;
constexpr int kScreenStride = 1024;
constexpr int kScreenBankBytes = kScreens * kScreenStride;
constexpr int kCharsetBytes = 2048;
constexpr int kCodebookViewWidth = 256;
constexpr int kCodebookViewHeight = 64;

using Level = std::uint8_t;  // 0..3

// Palette of levels 0..3, and the highlight colour.
constexpr Colour kLevelPalette[4] = {0x000000, 0x444444, 0x6C6C6C, 0x959595};
constexpr Colour kHighlight = 0xFFFFFF;
// Each level as the two view pixels of a fat pixel (0xFF-topped words, the same twice).
constexpr std::uint64_t PixelPair(Colour colour) { return (0xFF000000u | colour) * 0x100000001ull; }
constexpr std::uint64_t kLevelPixelPairs[4] = {PixelPair(kLevelPalette[0]), PixelPair(kLevelPalette[1]),
                                               PixelPair(kLevelPalette[2]), PixelPair(kLevelPalette[3])};

// Any screen number into 0..63.
constexpr int ClampScreenNumber(int n) { return n < 0 ? 0 : (n >= kScreens ? kScreens - 1 : n); }

// Byte offset of row r (0..7) of slot s (0..255) in the codebook.
constexpr int SlotRowOffset(int slot, int row) {
  return kCellHeight * kCodebookStride * (slot / kSlotsPerCodebookRow) + kCellWidth * (slot % kSlotsPerCodebookRow) +
         kCodebookStride * row;
}

static_assert(sizeof(Surface) % 4096 >= 1024 && sizeof(Surface) % 4096 <= 3072,
              "neighbouring surfaces must not share their offset within a 4 KB page");

struct Workspace {
  std::uint8_t LumaBuffer[kViewHeight][kViewWidth] = {};
  std::uint8_t LevelMap[kViewHeight][kFatWidth] = {};
  std::uint8_t CellBuffer[kCellBytes] = {};
  std::uint8_t SlotBuffer[kCellBytes] = {};
  std::uint8_t Codebook[kCodebookBytes] = {};
  std::int32_t CodebookCursor = 0;  // 0..256; 256 means full
  std::uint8_t ScreenBank[kScreenBankBytes] = {};
  std::uint8_t CharsetImage[kCharsetBytes] = {};
  bool PictureLoaded = false;
  bool Processed = false;

  Surface SourceView{kViewWidth, kViewHeight};
  Surface PreviewView{kViewWidth, kViewHeight};
  Surface CodebookView{kCodebookViewWidth, kCodebookViewHeight};
  // Side by side: a Surface is about half a page past a multiple of 4 KB, so copies
  // between these two never see their loads falsely wait on their own stores.
  Surface ResultView{kViewWidth, kViewHeight};
  Surface ResultSnapshot{kViewWidth, kViewHeight};

  Picture SourcePicture;  // empty until the first successful load
};
