#pragma once
// The status line after a command that fills the codebook or maps the screen.
#include <string>

#include "Conversion.h"

// "70 of 256 slots filled" (the non-empty slots, and a black first cell New stored), then
// ", screen 0 SAD 1077" once the screen has been processed.
std::string CodebookSummary(const Conversion& conversion);
