#pragma once
// The packed character set: 8 bytes a slot, each byte one row of four 2-bit levels,
// leftmost in bits 7-6.
#include "Workspace.h"

// CharsetImage from the codebook.
void EncodeCharset(Workspace& ws);
// Codebook from CharsetImage, then the codebook view repainted (cursor and its box kept).
void DecodeCharset(Workspace& ws);
