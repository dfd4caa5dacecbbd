#pragma once
// A character as text: its 8 packed bytes as in the character set file (one row a byte,
// leftmost level in bits 7-6), top row first, as 16 hex digits ("C6000000000000FF").
// vorn-batch's --set-character reads it; the character editor copies and pastes it.
#include <optional>
#include <string>
#include <string_view>

#include "Cell.h"

// Upper-case digits.
std::string CharacterHex(const Cell& cell);
// Exactly 16 hex digits, either case; anything else gives nothing.
std::optional<Cell> CellFromHex(std::string_view text);
