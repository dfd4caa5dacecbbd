/*
 * Runs the in-place character edits from one lopsided start character, first against results
 * worked out by hand, then against their own inverses. The inverse checks alone would pass an edit
 * that did nothing, or a shift that went the wrong way, so the table is what fixes the direction.
 * Both tests copy the start character before editing, which keeps one edit from feeding the next.
 */
#include <gtest/gtest.h>

#include <array>

#include "CharacterEdits.h"

namespace {

using Levels = Cell;

// Rows 0, 1 and 7 marked, rows 2..6 black.
constexpr Levels kStart = {0, 1, 2, 3, /**/ 3, 0, 0, 0, /**/ 0, 0, 0, 0, /**/ 0, 0, 0, 0,
                           0, 0, 0, 0, /**/ 0, 0, 0, 0, /**/ 0, 0, 0, 0, /**/ 1, 1, 0, 2};

struct EditCase {
  const char* name;
  // A plain function pointer: the lambdas in the table convert to it because they capture nothing,
  // and they bind the direction that ShiftCharacter takes as a second argument.
  void (*edit)(Cell&);
  Levels expected;
};

// Shifts wrap round, so the level or row pushed out returns on the far side. Row 0 turns from 0,
// 1, 2, 3 into 3, 2, 1, 0 under both the horizontal flip and the inversion; row 1 tells them
// apart, with 0, 0, 0, 3 against 0, 3, 3, 3.
const EditCase kEdits[] = {
    {"FlipHorizontally", FlipHorizontally, {3, 2, 1, 0, 0, 0, 0, 3, 0, 0, 0, 0, 0, 0, 0, 0,
                                            0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 1, 1}},
    {"FlipVertically", FlipVertically, {1, 1, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                        0, 0, 0, 0, 0, 0, 0, 0, 3, 0, 0, 0, 0, 1, 2, 3}},
    {"ShiftLeft", [](Cell& l) { ShiftCharacter(l, Shift::Left); }, {1, 2, 3, 0, 0, 0, 0, 3, 0, 0, 0, 0, 0, 0, 0, 0,
                                                                    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 2, 1}},
    {"ShiftRight", [](Cell& l) { ShiftCharacter(l, Shift::Right); }, {3, 0, 1, 2, 0, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                                                      0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 1, 1, 0}},
    {"ShiftUp", [](Cell& l) { ShiftCharacter(l, Shift::Up); }, {3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                                                0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 0, 2, 0, 1, 2, 3}},
    {"ShiftDown", [](Cell& l) { ShiftCharacter(l, Shift::Down); }, {1, 1, 0, 2, 0, 1, 2, 3, 3, 0, 0, 0, 0, 0, 0, 0,
                                                                    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
    {"Invert", InvertCharacter, {3, 2, 1, 0, 0, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3,
                                 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 2, 2, 3, 1}},
    {"Clear", ClearCharacter, {}},
};

TEST(CharacterEdits, EachEditGivesTheHandWorkedCharacter) {
  for (const EditCase& c : kEdits) {
    Levels levels = kStart;
    c.edit(levels);
    EXPECT_EQ(levels, c.expected) << c.name;
  }
}

TEST(CharacterEdits, FlipsAndInvertUndoThemselvesAndFourShiftsComeBack) {
  for (void (*edit)(Cell&) : {FlipHorizontally, FlipVertically, InvertCharacter}) {
    Levels levels = kStart;
    edit(levels);
    edit(levels);
    EXPECT_EQ(levels, kStart);
  }
  for (Shift direction : {Shift::Left, Shift::Right}) {
    Levels levels = kStart;
    // Four steps are one full turn of a row of four levels; the vertical shifts below need eight,
    // one for each row.
    for (int i = 0; i < 4; ++i) ShiftCharacter(levels, direction);
    EXPECT_EQ(levels, kStart);
  }
  for (Shift direction : {Shift::Up, Shift::Down}) {
    Levels levels = kStart;
    for (int i = 0; i < 8; ++i) ShiftCharacter(levels, direction);
    EXPECT_EQ(levels, kStart);
  }
}

}  // namespace
