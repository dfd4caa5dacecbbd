/*
 * Checks that each way of reordering, merging, compacting or sorting the slots keeps three things
 * in step: the characters in the codebook, the slot numbers in the screens' cells, and the lock
 * flags. A test marks slots with small tags, puts known slot numbers in a few cells, runs one
 * operation and compares all three with values worked out by hand. The fixtures lay their marks on
 * a new workspace and count on it being zero, so an unset cell names slot 0 and an unset slot is
 * empty.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Cell.h"
#include "Fixtures.h"
#include "SlotOperations.h"

namespace {

// A character told apart by its first two levels: tag n (1..15) is levels n / 4, n % 4,
// then a 3 at the end so that every tagged character is non-empty; tag 0 is empty.
void PutTag(Workspace& ws, int slot, int tag) {
  // Tags stop at 15 so that both levels stay within 0..3: tag 7 is stored as 1, 3 and tag 15 as 3,
  // 3.
  std::uint8_t levels[32] = {};
  if (tag != 0) {
    levels[0] = static_cast<std::uint8_t>(tag / 4);
    levels[1] = static_cast<std::uint8_t>(tag % 4);
    levels[31] = 3;
  }
  SetSlot(ws, slot, levels);
}

// The inverse of PutTag: levels 1, 3 give 4 * 1 + 3 = 7, and an empty slot gives 0. Only the first
// two levels are looked at, so a change in the others does not show here.
int TagOf(const Workspace& ws, int slot) {
  const Cell cell = SlotCell(ws.Codebook, slot);
  return 4 * cell[0] + cell[1];
}

std::vector<int> Tags(const Workspace& ws, int count) {
  std::vector<int> tags;
  for (int s = 0; s < count; ++s) tags.push_back(TagOf(ws, s));
  return tags;
}

// The pointer leads into the workspace itself, so writes through it change the screen; take it
// afresh once ws has been replaced.
std::uint8_t* Cells(Workspace& ws, int screen) { return ws.ScreenBank + kScreenStride * screen; }

// Widens the bytes to int, so that they compare with plain number lists and print as numbers
// rather than characters when a test fails.
std::vector<int> FirstCells(Workspace& ws, int screen, int count) {
  return std::vector<int>(Cells(ws, screen), Cells(ws, screen) + count);
}

// Goes through the slots in rising order, so expected lists must be in rising order too.
std::vector<int> LockedSlots(const SlotFlags& locked) {
  std::vector<int> slots;
  for (int s = 0; s < kSlots; ++s)
    if (locked[s]) slots.push_back(s);
  return slots;
}

// Slots 0..4 hold tags 1..5, the rest are empty; screen 0 names 0 1 2 3 4 then slot 0;
// screen 2 names slot 0 but for cell 10, slot 4; slot 1 is locked.
class ReorderingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Only values other than zero are written. Run on a used workspace, this would leave old slots
    // and cells standing.
    for (int s = 0; s < 5; ++s) PutTag(*ws, s, s + 1);
    for (int i = 0; i < 5; ++i) Cells(*ws, 0)[i] = static_cast<std::uint8_t>(i);
    Cells(*ws, 2)[10] = 4;
    Cells(*ws, 0)[1000] = 9;  // past the 1000 cells: never a slot number
    locked[1] = true;
  }

  std::unique_ptr<Workspace> ws = NewWorkspace();
  SlotFlags locked{};
};

TEST_F(ReorderingTest, SwapAndMoveRenumberEveryScreenAndCarryTheLocks) {
  // Each row gives the state after one operation on the fixture's start. Moving 1 to 3 shifts old
  // slots 2 and 3 down by one, so 1 becomes 3, 2 becomes 1 and 3 becomes 2: cells 0 1 2 3 4 turn
  // into 0 3 1 2 4, and the lock on slot 1 follows its character to slot 3.
  const struct {
    const char* name;
    // The lambdas capture nothing, which lets them convert to a plain function pointer.
    void (*operation)(Workspace&, SlotFlags&);
    std::vector<int> tags;     // slots 0..4
    std::vector<int> screen0;  // cells 0..4
    int screen2Cell0, screen2Cell10;
    std::vector<int> locked;
  } cases[] = {
      {"swap 1,3",
       [](Workspace& w, SlotFlags& l) { SwapSlots(w, l, 1, 3); },
       {1, 4, 3, 2, 5},
       {0, 3, 2, 1, 4},
       0,
       4,
       {3}},
      {"swap 2,2",
       [](Workspace& w, SlotFlags& l) { SwapSlots(w, l, 2, 2); },
       {1, 2, 3, 4, 5},
       {0, 1, 2, 3, 4},
       0,
       4,
       {1}},
      {"move 1 to 3",
       [](Workspace& w, SlotFlags& l) { MoveSlot(w, l, 1, 3); },
       {1, 3, 4, 2, 5},
       {0, 3, 1, 2, 4},
       0,
       4,
       {3}},
      {"move 3 to 1",
       [](Workspace& w, SlotFlags& l) { MoveSlot(w, l, 3, 1); },
       {1, 4, 2, 3, 5},
       {0, 2, 3, 1, 4},
       0,
       4,
       {2}},
      {"move 0 to 255",
       [](Workspace& w, SlotFlags& l) { MoveSlot(w, l, 0, 255); },
       {2, 3, 4, 5, 0},
       {255, 0, 1, 2, 3},
       255,
       3,
       {0}},
      {"move 4 to 4",
       [](Workspace& w, SlotFlags& l) { MoveSlot(w, l, 4, 4); },
       {1, 2, 3, 4, 5},
       {0, 1, 2, 3, 4},
       0,
       4,
       {1}},
  };
  for (const auto& c : cases) {
    // The framework has run SetUp once already, but every row needs the untouched start, so
    // workspace and locks are replaced before the marks are laid again.
    ws = NewWorkspace();
    locked = {};
    SetUp();
    c.operation(*ws, locked);
    EXPECT_EQ(Tags(*ws, 5), c.tags) << c.name;
    EXPECT_EQ(FirstCells(*ws, 0, 5), c.screen0) << c.name;
    EXPECT_EQ(Cells(*ws, 2)[0], c.screen2Cell0) << c.name;
    EXPECT_EQ(Cells(*ws, 2)[10], c.screen2Cell10) << c.name;
    // Moving 0 to 255 turns each 9 in a real cell into 8, so a renumbering that ran past the last
    // cell would show here.
    EXPECT_EQ(Cells(*ws, 0)[1000], 9) << c.name;
    EXPECT_EQ(LockedSlots(locked), c.locked) << c.name;
  }
}

TEST_F(ReorderingTest, MoveToTheLastSlotPutsTheCharacterThere) {
  MoveSlot(*ws, locked, 0, 255);
  EXPECT_EQ(TagOf(*ws, 255), 1);
  // Slot 254 now holds what slot 255 held, an empty character.
  EXPECT_EQ(TagOf(*ws, 254), 0);
}

TEST_F(ReorderingTest, MergeNamesTheSecondSlotsCellsByTheFirstAndEmptiesIt) {
  // With both slots locked, the result shows that the emptied slot loses its lock while the first
  // keeps its own. Slot 4 stays where it is: merging leaves a gap and does not close it up.
  locked[3] = true;
  MergeSlots(*ws, locked, 1, 3);
  EXPECT_EQ(Tags(*ws, 5), (std::vector<int>{1, 2, 3, 0, 5}));
  EXPECT_TRUE(SlotIsEmpty(ws->Codebook, 3));
  EXPECT_EQ(FirstCells(*ws, 0, 5), (std::vector<int>{0, 1, 2, 1, 4}));
  EXPECT_EQ(LockedSlots(locked), (std::vector<int>{1}));

  // Merging a slot with itself must do nothing; emptying the second slot here would lose tag 3.
  MergeSlots(*ws, locked, 2, 2);
  EXPECT_EQ(Tags(*ws, 5), (std::vector<int>{1, 2, 3, 0, 5}));
  EXPECT_EQ(FirstCells(*ws, 0, 5), (std::vector<int>{0, 1, 2, 1, 4}));
}

// Slots 0..6 hold tags 1..7; screens 0 and 1 hold work: screen 0 names slot 4 but for
// cells 0..2 (6, 1, 6), screen 1 names slot 6 but for cell 999 (1). Slot 2 is locked.
// Screen 3 holds no work: slot 0, and slot 6 at cell 5.
class ByUseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (int s = 0; s < 7; ++s) PutTag(*ws, s, s + 1);
    // The fills come before the single cells, which they would otherwise overwrite.
    std::memset(Cells(*ws, 0), 4, kCellsPerScreen);
    Cells(*ws, 0)[0] = 6;
    Cells(*ws, 0)[1] = 1;
    Cells(*ws, 0)[2] = 6;
    Cells(*ws, 0)[1000] = 9;
    std::memset(Cells(*ws, 1), 6, kCellsPerScreen);
    Cells(*ws, 1)[999] = 1;
    Cells(*ws, 3)[5] = 6;
    locked[2] = true;
    work[0] = work[1] = true;
  }

  std::unique_ptr<Workspace> ws = NewWorkspace();
  SlotFlags locked{};
  ScreenFlags work{};
};

TEST_F(ByUseTest, CountsTheCellsOfTheScreensAskedFor) {
  const SlotCounts uses = CountSlotUses(*ws, work);
  // Screen 0 gives slot 4 its 1000 - 3 cells. Slot 6 has 2 there and 999 on screen 1, and slot 1
  // has one on each.
  EXPECT_EQ(uses[4], 997);
  EXPECT_EQ(uses[6], 1001);
  EXPECT_EQ(uses[1], 2);
  EXPECT_EQ(uses[0], 0);  // only screen 3 names it, and it holds no work
  ScreenFlags third{};
  third[3] = true;
  EXPECT_EQ(CountSlotUses(*ws, third)[0], 999);
}

TEST_F(ByUseTest, CompactKeepsTheUsedAndLockedSlotsInOrderAndEmptiesTheRest) {
  // Slots 1, 4 and 6 are kept for their uses and slot 2 for its lock, so 1, 2, 4, 6 become 0, 1,
  // 2, 3 and the result is the number kept. Screen 0 begins 6 1 6 4 and so turns into 3 0 3 2.
  EXPECT_EQ(CompactSlots(*ws, locked, work), 4);
  EXPECT_EQ(Tags(*ws, 8), (std::vector<int>{2, 3, 5, 7, 0, 0, 0, 0}));
  EXPECT_EQ(FirstCells(*ws, 0, 4), (std::vector<int>{3, 0, 3, 2}));
  EXPECT_EQ(Cells(*ws, 0)[999], 2);
  EXPECT_EQ(Cells(*ws, 0)[1000], 9);
  EXPECT_EQ(Cells(*ws, 1)[0], 3);
  EXPECT_EQ(Cells(*ws, 1)[999], 0);
  // Screen 3: slot 0 was removed, so its cells name the first empty slot; slot 6 went to 3.
  EXPECT_EQ(Cells(*ws, 3)[0], 4);
  EXPECT_EQ(Cells(*ws, 3)[5], 3);
  EXPECT_EQ(LockedSlots(locked), (std::vector<int>{1}));
}

TEST_F(ByUseTest, CompactWithEverySlotUsedChangesNothing) {
  // Slots 7..255 are empty characters, yet a cell that names them is enough to keep them.
  for (int i = 0; i < kSlots; ++i) Cells(*ws, 1)[i] = static_cast<std::uint8_t>(i);
  EXPECT_EQ(CompactSlots(*ws, locked, work), 256);
  EXPECT_EQ(Tags(*ws, 8), (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 0}));
  EXPECT_EQ(Cells(*ws, 1)[255], 255);
  EXPECT_EQ(Cells(*ws, 3)[0], 0);
}

TEST_F(ByUseTest, SortPutsTheMostUsedFirstAndTheUnusedAfterInTheirOrder) {
  // Old slots 6, 4, 1, 0, 2 become 0, 1, 2, 3, 4. The 999 cells of screen 3 that name slot 0 do
  // not lift it, since that screen holds no work, but they are still renumbered to 3. A lock does
  // not hold a slot in place: slot 2 goes to 4 and its lock with it.
  SortSlotsByUse(*ws, locked, work);
  // Uses: slot 6 1001, slot 4 997, slot 1 2; then slots 0, 2, 3, 5, 7...
  EXPECT_EQ(Tags(*ws, 9), (std::vector<int>{7, 5, 2, 1, 3, 4, 6, 0, 0}));
  EXPECT_EQ(FirstCells(*ws, 0, 4), (std::vector<int>{0, 2, 0, 1}));
  EXPECT_EQ(Cells(*ws, 0)[1000], 9);
  EXPECT_EQ(Cells(*ws, 1)[0], 0);
  EXPECT_EQ(Cells(*ws, 1)[999], 2);
  EXPECT_EQ(Cells(*ws, 3)[0], 3);
  EXPECT_EQ(Cells(*ws, 3)[5], 0);
  EXPECT_EQ(LockedSlots(locked), (std::vector<int>{4}));
}

}  // namespace
