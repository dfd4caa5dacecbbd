#pragma once
// Base64 with the standard alphabet and '=' padding, no line breaks.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

std::string EncodeBase64(const std::uint8_t* data, std::size_t size);
// Nothing for anything EncodeBase64 would not have written: a length not a multiple
// of 4, a character outside the alphabet, padding before the end, or padded-out bits set.
std::optional<std::vector<std::uint8_t>> DecodeBase64(std::string_view text);
