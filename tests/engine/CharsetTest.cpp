/*
 * Checks the conversion between the codebook, with one level per byte, and the character set
 * image, with eight bytes per character and four levels in each. The targets are filled with other
 * values first, so a byte the conversion failed to write would show. Decoding must also repaint
 * the codebook view and leave the cursor alone.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "Charset.h"
#include "Codebook.h"
#include "Fixtures.h"

namespace {

TEST(EncodeCharset, PacksFourLevelsPerByteLeftmostHigh) {
  auto ws = NewWorkspace();
  std::memset(ws->CharsetImage, 0x55, sizeof ws->CharsetImage);
  // Row 0 packs to 0xC0 + 0 + 0x04 + 0x02 = 0xC6 and row 1 to 0x1B; the last row, set below, gives
  // 0xFF.
  std::uint8_t levels[32] = {3, 0, 1, 2, 0, 1, 2, 3};
  levels[28] = 3;
  levels[29] = 3;
  levels[30] = 3;
  levels[31] = 3;
  SetSlot(*ws, 32, levels);
  SetSlot(*ws, 5, levels);
  EncodeCharset(*ws);
  EXPECT_EQ(ws->CharsetImage[8 * 5], 0xC6);
  EXPECT_EQ(ws->CharsetImage[8 * 5 + 1], 0x1B);
  EXPECT_EQ(ws->CharsetImage[8 * 5 + 7], 0xFF);
  EXPECT_EQ(ws->CharsetImage[256], 0xC6);  // slot 32 is character 32
  EXPECT_EQ(ws->CharsetImage[257], 0x1B);
  EXPECT_EQ(ws->CharsetImage[263], 0xFF);
  int nonzero = 0;
  for (int i = 0; i < kCharsetBytes; ++i) nonzero += ws->CharsetImage[i] != 0;
  // Three nonzero rows in each of two characters; any 0x55 left from the fill would raise the
  // count.
  EXPECT_EQ(nonzero, 6);
}

TEST(EncodeCharset, EmptyCodebookIsAllZero) {
  auto ws = NewWorkspace();
  std::memset(ws->CharsetImage, 0xFF, sizeof ws->CharsetImage);
  EncodeCharset(*ws);
  for (int i = 0; i < kCharsetBytes; ++i) ASSERT_EQ(ws->CharsetImage[i], 0);
}

TEST(DecodeCharset, UnpacksAndRepaintsKeepingTheCursor) {
  auto ws = NewWorkspace();
  ws->CodebookCursor = 17;
  std::memset(ws->Codebook, 2, sizeof ws->Codebook);
  // Row 2 of character 33: the bits 00 01 10 11 become levels 0, 1, 2, 3, so just three levels in
  // the whole codebook are nonzero.
  ws->CharsetImage[8 * 33 + 2] = 0x1B;
  DecodeCharset(*ws);
  const int row = SlotRowOffset(33, 2);
  EXPECT_EQ(ws->Codebook[row + 0], 0);
  EXPECT_EQ(ws->Codebook[row + 1], 1);
  EXPECT_EQ(ws->Codebook[row + 2], 2);
  EXPECT_EQ(ws->Codebook[row + 3], 3);
  int nonzero = 0;
  for (int i = 0; i < kCodebookBytes; ++i) nonzero += ws->Codebook[i] != 0;
  EXPECT_EQ(nonzero, 3);
  EXPECT_EQ(ws->CodebookCursor, 17);
  EXPECT_EQ(ws->CodebookView.ReadPixel(8 + 7, 8 + 2), 0x959595u);
  EXPECT_EQ(ws->CodebookView.ReadPixel(8, 8 * 2 - 8), 0x000000u);  // no box painted
}

TEST(DecodeCharset, AllOnesIsLevelThreeEverywhereAndRoundTrips) {
  auto ws = NewWorkspace();
  std::memset(ws->CharsetImage, 0xFF, sizeof ws->CharsetImage);
  DecodeCharset(*ws);
  for (int i = 0; i < kCodebookBytes; ++i) ASSERT_EQ(ws->Codebook[i], 3);
  for (int i = 0; i < kCodebookBytes; ++i) ws->Codebook[i] = static_cast<std::uint8_t>((i * 7 + i / 13) % 4);
  std::uint8_t before[kCodebookBytes];
  std::memcpy(before, ws->Codebook, sizeof before);
  // The image still holds 0xFF here, so an encoder that wrote nothing would decode to all threes
  // and fail the comparison. The trip is exact because the levels stay within 0 to 3.
  EncodeCharset(*ws);
  DecodeCharset(*ws);
  EXPECT_EQ(std::memcmp(before, ws->Codebook, sizeof before), 0);
}

}  // namespace
