#pragma once
// CRC-32 as zlib, PNG and ZIP compute it (reflected polynomial 0xEDB88320, starting from and
// ending with all ones inverted), so a part of a project can be checked with common tools.
#include <cstddef>
#include <cstdint>
#include <string>

std::uint32_t Crc32(const std::uint8_t* bytes, std::size_t size);
// Eight lowercase hexadecimal digits, as the `crc32` tool prints them.
std::string Crc32Text(std::uint32_t crc);
