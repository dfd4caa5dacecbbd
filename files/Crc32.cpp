/*
 * Computes a CRC-32 one byte at a time through a table built at compile time, and formats it as
 * text.
 */
#include "Crc32.h"

#include <array>

namespace {

// The remainder of each byte value, eight shifts through the polynomial each.
constexpr std::array<std::uint32_t, 256> MakeTable() {
  std::array<std::uint32_t, 256> table{};
  for (std::uint32_t n = 0; n < 256; ++n) {
    std::uint32_t c = n;
    for (int k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    table[n] = c;
  }
  return table;
}

constexpr std::array<std::uint32_t, 256> kTable = MakeTable();

}  // namespace

std::uint32_t Crc32(const std::uint8_t* bytes, std::size_t size) {
  std::uint32_t c = 0xFFFFFFFFu;
  // With size 0 the two inversions cancel and the result is 0.
  for (std::size_t i = 0; i < size; ++i) c = kTable[(c ^ bytes[i]) & 0xFF] ^ (c >> 8);
  return c ^ 0xFFFFFFFFu;
}

std::string Crc32Text(std::uint32_t crc) {
  static const char kDigits[] = "0123456789abcdef";
  std::string text(8, '0');
  // Lowest digit first, from the right, so leading zeros stay: 0x1F gives "0000001f".
  for (int i = 7; i >= 0; --i, crc >>= 4) text[i] = kDigits[crc & 15];
  return text;
}
