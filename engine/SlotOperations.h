#pragma once
// Reordering the codebook's slots. Each operation renumbers the cells of all 64 screens
// to match, so every screen shows the picture it showed before (merging aside, which is
// meant to change it); the 2048- and 1000-byte files keep their layout, and a locked slot's
// lock goes with its character. The first 1000 bytes of each screen are its cells; the
// rest of its 1024 stays as it is.
#include <array>

#include "Workspace.h"

using SlotFlags = std::array<bool, kSlots>;      // one per slot, e.g. the locks
using ScreenFlags = std::array<bool, kScreens>;  // one per screen, e.g. which hold work
using SlotCounts = std::array<int, kSlots>;

// How many cells of the screens flagged in `counted` name each slot (0..64000).
SlotCounts CountSlotUses(const Workspace& ws, const ScreenFlags& counted);

// Slots a and b (0..255) trade places.
void SwapSlots(Workspace& ws, SlotFlags& locked, int a, int b);
// Slot `from` goes to `to` (both 0..255); the slots between shift one place to close the
// gap (moving 1 to 3 turns 0 1 2 3 4 into 0 2 3 1 4).
void MoveSlot(Workspace& ws, SlotFlags& locked, int from, int to);
// Cells naming `from` name `into` instead; `from` is emptied (all level 0) and unlocked.
// Nothing happens when the two are the same slot.
void MergeSlots(Workspace& ws, SlotFlags& locked, int into, int from);
// Keeps the slots that a cell of a screen holding work names, and the locked ones, in
// their order from slot 0 up, and empties the rest. Screens without work are renumbered
// too: a cell naming a slot removed names the first slot left empty (which shows black),
// or keeps its slot when none was removed. Returns how many slots are kept (0..256).
int CompactSlots(Workspace& ws, SlotFlags& locked, const ScreenFlags& work);
// The slots in order of how many cells of the screens holding work name them, most first,
// ties in slot order; slots no such cell names follow in their order.
void SortSlotsByUse(Workspace& ws, SlotFlags& locked, const ScreenFlags& work);
