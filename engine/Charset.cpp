#include "Charset.h"

#include <cstring>

#include "Codebook.h"

void EncodeCharset(Workspace& ws) {
  std::memset(ws.CharsetImage, 0, sizeof ws.CharsetImage);
  for (int s = 0; s < kSlots; ++s) {
    LoadSlot(ws, s);
    for (int r = 0; r < kCellHeight; ++r) {
      unsigned byte = 0;
      for (int k = 0; k < kCellWidth; ++k) {
        const unsigned level = ws.SlotBuffer[kCellWidth * r + k];
        if (level >= 1 && level <= 3) byte += level << (6 - 2 * k);
      }
      ws.CharsetImage[kCellHeight * s + r] = static_cast<std::uint8_t>(byte);
    }
  }
}

void DecodeCharset(Workspace& ws) {
  std::memset(ws.Codebook, 0, sizeof ws.Codebook);
  for (int s = 0; s < kSlots; ++s) {
    for (int r = 0; r < kCellHeight; ++r) {
      const unsigned byte = ws.CharsetImage[kCellHeight * s + r];
      std::uint8_t* row = &ws.Codebook[SlotRowOffset(s, r)];
      for (int k = 0; k < kCellWidth; ++k) row[k] = static_cast<std::uint8_t>((byte >> (6 - 2 * k)) & 3u);
    }
  }
  DrawCodebook(ws);
}
