#include "CharacterSheet.h"

#include <string>

#include "Cell.h"
#include "DigitFont.h"

namespace {

constexpr int kMargin = 4;
constexpr int kColumnPitch = 20;
constexpr int kRowPitch = 27;
constexpr int kNumberToCharacter = kGlyphHeight + 2;  // the 5 rows of digits and a 2-row gap

// A square of scale x scale pixels at (x, y), which must lie inside the picture.
void FillSquare(Picture& picture, int x, int y, int scale, Colour colour) {
  for (int dy = 0; dy < scale; ++dy)
    for (int dx = 0; dx < scale; ++dx) picture.Row(y + dy)[x + dx] = 0xFF000000u | colour;
}

// Slot 0..255 with its top-left pixel at (x0, y0): each level a fat pixel, two view
// pixels wide and one high, both times scale.
void PaintSlot(Picture& picture, const Workspace& ws, int slot, int x0, int y0, int scale) {
  const Cell cell = SlotCell(ws.Codebook, slot);
  for (int row = 0; row < kCellHeight; ++row) {
    const Level* levels = &cell[kCellWidth * row];
    for (int k = 0; k < 4; ++k) {
      const Colour colour = kLevelPalette[levels[k] & 3];
      FillSquare(picture, x0 + 2 * k * scale, y0 + row * scale, scale, colour);
      FillSquare(picture, x0 + (2 * k + 1) * scale, y0 + row * scale, scale, colour);
    }
  }
}

// number 0..255 in decimal without leading zeros, centred on centreX, top row at y.
void PaintNumber(Picture& picture, int number, int centreX, int y) {
  const std::string text = std::to_string(number);
  const int width = static_cast<int>(text.size()) * kGlyphPitch - 1;
  DrawGlyphs(picture, centreX - width / 2, y, text, kSheetInk);
}

}  // namespace

Picture DrawCharacterSheet(const Workspace& ws) {
  Picture sheet = FilledPicture(kSheetWidth, kSheetHeight, kSheetBackground);
  for (int slot = 0; slot < kSlots; ++slot) {
    const int x = kMargin + kColumnPitch * (slot % 16);
    const int y = kMargin + kRowPitch * (slot / 16);
    PaintNumber(sheet, slot, x + 8, y);
    PaintSlot(sheet, ws, slot, x, y + kNumberToCharacter, 2);
  }
  return sheet;
}

Picture DrawScreenPicture(const Workspace& ws, int screen) {
  Picture picture = FilledPicture(kViewWidth, kViewHeight, kSheetBackground);
  const std::uint8_t* cells = ws.ScreenBank + kScreenStride * screen;
  for (int row = 0; row < kRows; ++row)
    for (int column = 0; column < kColumns; ++column)
      PaintSlot(picture, ws, cells[kColumns * row + column], 8 * column, 8 * row, 1);
  return picture;
}
