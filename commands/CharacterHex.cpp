/*
 * Converts a cell to hex text and back by way of its packed bytes, so both directions take their
 * row and bit order from Pack and Unpack.
 */
#include "CharacterHex.h"

namespace {

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

}  // namespace

std::string CharacterHex(const Cell& cell) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string text;
  for (const std::uint8_t byte : Pack(cell)) {
    text += kDigits[byte >> 4];
    text += kDigits[byte & 15];
  }
  return text;
}

std::optional<Cell> CellFromHex(std::string_view text) {
  // Checked first, as the loop below reads two digits per row without testing bounds.
  if (text.size() != 2 * kCellHeight) return std::nullopt;
  PackedCell packed{};
  for (int r = 0; r < kCellHeight; ++r) {
    const int high = HexDigit(text[2 * r]), low = HexDigit(text[2 * r + 1]);
    if (high < 0 || low < 0) return std::nullopt;
    // The high digit comes first: "C6" gives 16 * 12 + 6 = 198.
    packed[r] = static_cast<std::uint8_t>(16 * high + low);
  }
  return Unpack(packed.data());
}
