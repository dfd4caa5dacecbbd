#pragma once
// The status line after a command that fills the codebook or maps the screen.
#include <string>

#include "Conversion.h"

// "70 of 256 slots filled", then ", screen 0 SAD 1077" once the screen has been processed.
std::string CodebookSummary(const Conversion& conversion);
