/*
 * Packs each slot into eight bytes and back; encoding goes through LoadSlot, so SlotBuffer ends up
 * holding slot 255, while decoding writes the codebook directly and then repaints its view.
 */
#include "Charset.h"

#include <cstring>

#include "Cell.h"
#include "Codebook.h"

void EncodeCharset(Workspace& ws) {
  std::memset(ws.CharsetImage, 0, sizeof ws.CharsetImage);
  for (int s = 0; s < kSlots; ++s) {
    LoadSlot(ws, s);
    for (int r = 0; r < kCellHeight; ++r)
      ws.CharsetImage[kCellHeight * s + r] = PackRow(&ws.SlotBuffer[kCellWidth * r]);
  }
}

void DecodeCharset(Workspace& ws) {
  std::memset(ws.Codebook, 0, sizeof ws.Codebook);
  for (int s = 0; s < kSlots; ++s) SetSlotCell(ws.Codebook, s, Unpack(&ws.CharsetImage[kCellHeight * s]));
  DrawCodebook(ws);
}
