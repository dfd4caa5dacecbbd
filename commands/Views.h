#pragma once
// The views a conversion shows and saves.
#include "Names.h"

// The four views, as the window shows them, and the error view of the current screen (a
// picture of its own, with its legend: ViewOf does not give it).
// The seen error view likewise shows where the current screen's seen error lies.
enum class View { Source, Preview, Result, Codebook, Error, SeenError };
// As vorn-batch names them, and the start of the window's file names for them.
inline constexpr NameTable<View, 6> kViewNames{{"source", "preview", "result", "codebook", "error", "seen-error"}};
