#pragma once
// How Process maps a screen's cells to slots and Optimise fits the codebook: by the least
// difference from the dithered preview (SAD), or as a viewer sees the picture itself.
#include "Names.h"

enum class Matching { Sad, Seen };
inline constexpr NameTable<Matching, 2> kMatchingNames{{"sad", "seen"}};
