#include "SeenKernels.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace {

// The table value a of slot c sits at [2 (256 (a / 2) + c) + a % 2].
void PutValue(std::vector<std::int16_t>& table, int slot, int a, std::int16_t value) {
  table[2 * (kSeenTableSlots * (a / 2) + slot) + a % 2] = value;
}

// Costs, by hand: slot 5 has bias 1000 and every value 2 against a probe of 1, -3, 1, -3, ...:
// the dot product is 16 * 2 - 16 * 6 = -64, the cost 1000 + 128. Slot 255 has bias 0 and value
// 31 at 1023 against -3: 2 * 3 * 1023. Every other slot 0, slot 7 -12, and slot 9 too.
TEST(PlainSeenKernels, TheLeastCostIsTheBiasLessTwiceTheDotProductAndTiesGoLow) {
  std::vector<std::int16_t> table(kSeenTableValues, 0);
  std::vector<std::int32_t> bias(kSeenTableSlots, 0);
  std::int16_t probe[32];
  for (int a = 0; a < 32; ++a) probe[a] = static_cast<std::int16_t>(a % 2 == 0 ? 1 : -3);
  for (int a = 0; a < 32; ++a) PutValue(table, 5, a, 2);
  PutValue(table, 255, 31, 1023);
  bias[5] = 1000;
  const SeenKernels& plain = *SeenKernelsNamed("plain");
  SeenChoice choice = plain.nearestSeenSlot(probe, table.data(), bias.data());
  EXPECT_EQ(choice.slot, 0);
  EXPECT_EQ(choice.cost, 0);
  bias[7] = bias[9] = -12;
  choice = plain.nearestSeenSlot(probe, table.data(), bias.data());
  EXPECT_EQ(choice.slot, 7);
  EXPECT_EQ(choice.cost, -12);
  bias.assign(kSeenTableSlots, 7000);
  bias[5] = 1000;
  choice = plain.nearestSeenSlot(probe, table.data(), bias.data());
  EXPECT_EQ(choice.slot, 5);
  EXPECT_EQ(choice.cost, 1128);
  bias[255] = 1000 + 128 - 2 * 3 * 1023;
  choice = plain.nearestSeenSlot(probe, table.data(), bias.data());
  EXPECT_EQ(choice.slot, 5);  // 1128 at 255 too: the lower slot
}

class SeenKernelSetTest : public ::testing::TestWithParam<const char*> {};

TEST_P(SeenKernelSetTest, ChoicesMatchPlain) {
  const SeenKernels* set = SeenKernelsNamed(GetParam());
  if (set == nullptr) GTEST_SKIP() << GetParam() << " does not run on this processor";
  std::mt19937 random(31);
  for (int trial = 0; trial < 400; ++trial) {
    // One value more each side, an odd start: no alignment is assumed. The extremes come often;
    // in some trials slots repeat, so that ties fall in any lane.
    std::vector<std::int16_t> table(kSeenTableValues + 1), probe(33);
    std::vector<std::int32_t> bias(kSeenTableSlots + 1);
    for (auto& v : table) v = static_cast<std::int16_t>(random() % 3 == 0 ? (random() % 2) * 1023 : random() % 1024);
    for (auto& p : probe)
      p = static_cast<std::int16_t>(random() % 3 == 0 ? (random() % 2 ? 8191 : -8191) : int(random() % 16383) - 8191);
    for (auto& b : bias) b = static_cast<std::int32_t>(random() % (1u << 31)) - (1 << 30) + 1;
    if (trial % 2) {
      const int kinds = 1 + static_cast<int>(random() % 5);
      for (int c = kinds; c < kSeenTableSlots; ++c) {
        const int like = static_cast<int>(random() % kinds);
        for (int a = 0; a < 32; ++a) table[1 + 2 * (kSeenTableSlots * (a / 2) + c) + a % 2] =
            table[1 + 2 * (kSeenTableSlots * (a / 2) + like) + a % 2];
        bias[1 + c] = bias[1 + like];
      }
    }
    const SeenChoice want = SeenKernelsNamed("plain")->nearestSeenSlot(probe.data() + 1, table.data() + 1, bias.data() + 1);
    const SeenChoice got = set->nearestSeenSlot(probe.data() + 1, table.data() + 1, bias.data() + 1);
    ASSERT_EQ(got.slot, want.slot) << "trial " << trial;
    ASSERT_EQ(got.cost, want.cost) << "trial " << trial;
  }
}

INSTANTIATE_TEST_SUITE_P(VectorSets, SeenKernelSetTest, ::testing::Values("sse2", "avx2"),
                         [](const auto& info) { return std::string(info.param); });

}  // namespace
