/*
 * Rearranges codebook slots while keeping the screens' cells pointing at the right patterns. Swap,
 * move, sort and compact each build a permutation listing the old slot for every new position, and
 * a shared routine applies it to patterns, locks and cells together. Merging and the end of
 * compacting instead use a many-to-one map from old slot to new, applied to the cells alone.
 */
#include "SlotOperations.h"

#include <algorithm>
#include <cstring>
#include <numeric>

#include "Cell.h"

namespace {

using SlotOrder = std::array<int, kSlots>;  // for each new slot, the old slot it takes

// newOf is indexed by the number a cell holds now and need not be a permutation, so several slots
// may collapse into one.
void RenumberScreens(Workspace& ws, const SlotOrder& newOf) {
  for (int screen = 0; screen < kScreens; ++screen) {
    std::uint8_t* cells = ws.ScreenBank + kScreenStride * screen;
    for (int i = 0; i < kCellsPerScreen; ++i) cells[i] = static_cast<std::uint8_t>(newOf[cells[i]]);
  }
}

// Slot n of the codebook becomes old slot oldOf[n], a permutation; the screens and the
// locks follow.
void Reorder(Workspace& ws, SlotFlags& locked, const SlotOrder& oldOf) {
  // Patterns are read from a copy, since writing slot n may overwrite one that a later n still
  // needs.
  std::uint8_t old[kCodebookBytes];
  std::memcpy(old, ws.Codebook, sizeof old);
  const SlotFlags oldLocked = locked;
  SlotOrder newOf{};
  for (int n = 0; n < kSlots; ++n) {
    const int o = oldOf[n];
    newOf[o] = n;
    locked[n] = oldLocked[o];
    SetSlotCell(ws.Codebook, n, SlotCell(old, o));
  }
  RenumberScreens(ws, newOf);
}

void EmptySlot(Workspace& ws, int slot) { SetSlotCell(ws.Codebook, slot, Cell{}); }

SlotOrder Identity() {
  SlotOrder order{};
  std::iota(order.begin(), order.end(), 0);
  return order;
}

}  // namespace

SlotCounts CountSlotUses(const Workspace& ws, const ScreenFlags& counted) {
  SlotCounts uses{};
  for (int screen = 0; screen < kScreens; ++screen) {
    if (!counted[screen]) continue;
    const std::uint8_t* cells = ws.ScreenBank + kScreenStride * screen;
    for (int i = 0; i < kCellsPerScreen; ++i) ++uses[cells[i]];
  }
  return uses;
}

void SwapSlots(Workspace& ws, SlotFlags& locked, int a, int b) {
  SlotOrder oldOf = Identity();
  std::swap(oldOf[a], oldOf[b]);
  Reorder(ws, locked, oldOf);
}

void MoveSlot(Workspace& ws, SlotFlags& locked, int from, int to) {
  SlotOrder oldOf = Identity();
  // Both rotations touch only the slots between the two ends: moving 3 to 1 turns 0 1 2 3 4 into 0
  // 3 1 2 4.
  if (from < to)
    std::rotate(oldOf.begin() + from, oldOf.begin() + from + 1, oldOf.begin() + to + 1);
  else
    std::rotate(oldOf.begin() + to, oldOf.begin() + from, oldOf.begin() + from + 1);
  Reorder(ws, locked, oldOf);
}

void MergeSlots(Workspace& ws, SlotFlags& locked, int into, int from) {
  if (into == from) return;
  SlotOrder newOf = Identity();
  newOf[from] = into;
  RenumberScreens(ws, newOf);
  EmptySlot(ws, from);
  locked[from] = false;
}

int CompactSlots(Workspace& ws, SlotFlags& locked, const ScreenFlags& work) {
  const SlotCounts uses = CountSlotUses(ws, work);
  SlotOrder oldOf{};
  int kept = 0;
  for (int s = 0; s < kSlots; ++s)
    if (uses[s] > 0 || locked[s]) oldOf[kept++] = s;
  // With all 256 kept there is no empty slot for cells to name, and the order is already
  // unchanged.
  if (kept == kSlots) return kept;
  // The removed slots after the kept ones, so the screens without work name them there.
  int next = kept;
  for (int s = 0; s < kSlots; ++s)
    if (uses[s] == 0 && !locked[s]) oldOf[next++] = s;
  Reorder(ws, locked, oldOf);
  for (int n = kept; n < kSlots; ++n) {
    EmptySlot(ws, n);
    locked[n] = false;
  }
  // Every cell naming a removed slot names the first of them.
  SlotOrder newOf = Identity();
  // Cells of working screens name slots below kept, so this changes only the other screens: with
  // 10 kept, 11..255 become 10.
  for (int n = kept + 1; n < kSlots; ++n) newOf[n] = kept;
  RenumberScreens(ws, newOf);
  return kept;
}

void SortSlotsByUse(Workspace& ws, SlotFlags& locked, const ScreenFlags& work) {
  const SlotCounts uses = CountSlotUses(ws, work);
  SlotOrder oldOf = Identity();
  std::stable_sort(oldOf.begin(), oldOf.end(), [&uses](int a, int b) { return uses[a] > uses[b]; });
  Reorder(ws, locked, oldOf);
}
