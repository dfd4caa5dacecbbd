#pragma once
// A surface as an 8-bit RGB PNG file, through libpng.
#include <cstdint>
#include <vector>

#include "Surface.h"

// The whole file; raises Failure with libpng's message.
std::vector<std::uint8_t> EncodeSurfacePng(const Surface& surface);
