#include "CharacterSheet.h"

#include <string>

#include "Cell.h"

namespace {

constexpr int kMargin = 4;
constexpr int kColumnPitch = 20;
constexpr int kRowPitch = 27;
constexpr int kDigitWidth = 3;
constexpr int kDigitHeight = 5;
constexpr int kNumberToCharacter = 7;  // the 5 rows of digits and a 2-row gap

// Digits 0..9, five rows of three pixels each, bit 2 the leftmost.
constexpr unsigned char kDigits[10][kDigitHeight] = {
    {7, 5, 5, 5, 7}, {2, 6, 2, 2, 7}, {7, 1, 7, 4, 7}, {7, 1, 7, 1, 7}, {5, 5, 7, 1, 1},
    {7, 4, 7, 1, 7}, {7, 4, 7, 5, 7}, {7, 1, 1, 1, 1}, {7, 5, 7, 5, 7}, {7, 5, 7, 1, 7},
};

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
  const int width = static_cast<int>(text.size()) * (kDigitWidth + 1) - 1;
  int x = centreX - width / 2;
  for (const char c : text) {
    const unsigned char* rows = kDigits[c - '0'];
    for (int r = 0; r < kDigitHeight; ++r)
      for (int i = 0; i < kDigitWidth; ++i)
        if (rows[r] & (4 >> i)) picture.Row(y + r)[x + i] = 0xFF000000u | kSheetInk;
    x += kDigitWidth + 1;
  }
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
