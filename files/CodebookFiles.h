#pragma once
// Codebook files (the 2048-byte packed character set) and screen files (1000 character
// numbers), both headerless ".raw". Saves go through SaveFile, so a failed save leaves what
// was there. Errors raise Failure.
#include <string>

#include "Workspace.h"

// On a path used exactly as given.
void WriteCodebookFile(Workspace& ws, const std::string& path);                  // EncodeCharset, then 2048 bytes
void ReadCodebookFile(Workspace& ws, const std::string& path);                   // first 2048 bytes, DecodeCharset
void WriteScreenFile(const Workspace& ws, int screen, const std::string& path);  // screen 0..63
// A 1000-byte screen file into screen 0..63 (any other length is refused and nothing
// changes); returns CountCellsOnStrayEmptySlots.
int ReadScreenFile(Workspace& ws, int screen, const std::string& path);
// How many cells of screen 0..63 name an empty slot (levels all 0, drawn black) that no
// mapping with this codebook gives them: any empty slot but the lowest (all are alike, and
// ties go to the lowest), or any at all when every slot is empty.
int CountCellsOnStrayEmptySlots(const Workspace& ws, int screen);

// "level" and "level.raw" give "level.raw".
std::string CodebookFileName(const std::string& chosen);
// "level" and "level.raw" for screen 12 give "level12.raw".
std::string ScreenFileName(const std::string& chosen, int screen);
