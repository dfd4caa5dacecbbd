/*
 * Checks the tables that tie enumeration values to their names, in both directions, and the exact
 * wording of the lists built from them.
 */
#include <gtest/gtest.h>

#include "Dither.h"
#include "Framing.h"

namespace {

TEST(NameTable, NamesEachValueInTheEnumerationsOrder) {
  EXPECT_EQ(kDitherNames[DitherKind::None], "none");
  EXPECT_EQ(kDitherNames[DitherKind::Atkinson], "atkinson");
  EXPECT_EQ(kDitherNames.Find("floyd-steinberg"), DitherKind::FloydSteinberg);
  EXPECT_EQ(kDitherNames.Find("ordered"), DitherKind::Ordered4);
  // Lookup is case-sensitive, and an unknown or empty name gives no value rather than a default.
  EXPECT_FALSE(kDitherNames.Find("Ordered").has_value());
  EXPECT_FALSE(kDitherNames.Find("").has_value());
  EXPECT_EQ(kFrameNames.Find("fill"), FrameMode::Fill);
  EXPECT_EQ(kFrameNames.Listed(), "actual, fit or fill");
  EXPECT_EQ(kFrameNames.Alternatives(), "actual|fit|fill");
  constexpr NameTable<FrameMode, 1> one{{"only"}};
  EXPECT_EQ(one.Listed(), "only");
  EXPECT_EQ(one.Alternatives(), "only");
}

}  // namespace
