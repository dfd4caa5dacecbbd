#include "Charset.h"

#include <cstring>

#include "Codebook.h"

void EncodeCharset(Workspace& ws) {
  std::memset(ws.CharsetImage, 0, sizeof ws.CharsetImage);
  for (int s = 0; s < kSlots; ++s) {
    LoadSlot(ws, s);
    for (int r = 0; r < 8; ++r) {
      unsigned byte = 0;
      for (int k = 0; k < 4; ++k) {
        const unsigned level = ws.SlotBuffer[4 * r + k];
        if (level >= 1 && level <= 3) byte += level << (6 - 2 * k);
      }
      ws.CharsetImage[8 * s + r] = static_cast<std::uint8_t>(byte);
    }
  }
}

void DecodeCharset(Workspace& ws) {
  std::memset(ws.Codebook, 0, sizeof ws.Codebook);
  for (int s = 0; s < kSlots; ++s) {
    for (int r = 0; r < 8; ++r) {
      const unsigned byte = ws.CharsetImage[8 * s + r];
      std::uint8_t* row = &ws.Codebook[SlotRowOffset(s, r)];
      for (int k = 0; k < 4; ++k) row[k] = static_cast<std::uint8_t>((byte >> (6 - 2 * k)) & 3u);
    }
  }
  DrawCodebook(ws);
}
