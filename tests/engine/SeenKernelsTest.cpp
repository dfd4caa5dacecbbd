#include "SeenKernels.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace {

// The table value a of slot c sits at [2 (256 (a / 2) + c) + a % 2].
void PutValue(std::vector<std::int16_t>& table, int slot, int a, std::int16_t value) {
  table[2 * (kSeenTableSlots * (a / 2) + slot) + a % 2] = value;
}

TEST(PlainSeenKernels, CostIsTheBiasLessTwiceTheDotProduct) {
  std::vector<std::int16_t> table(kSeenTableValues, 0);
  std::vector<std::int32_t> bias(kSeenTableSlots, 0), costs(kSeenTableSlots);
  std::int16_t probe[32];
  for (int a = 0; a < 32; ++a) probe[a] = static_cast<std::int16_t>(a % 2 == 0 ? 1 : -3);
  for (int a = 0; a < 32; ++a) PutValue(table, 5, a, 2);  // 16 * 2 - 16 * 6 = -64
  PutValue(table, 255, 31, 1023);                          // -3 * 1023
  bias[5] = 1000;
  bias[7] = -12;
  SeenKernelsNamed("plain")->seenCosts(probe, table.data(), bias.data(), costs.data());
  EXPECT_EQ(costs[5], 1000 + 128);
  EXPECT_EQ(costs[7], -12);
  EXPECT_EQ(costs[255], 2 * 3 * 1023);
  EXPECT_EQ(costs[0], 0);
}

class SeenKernelSetTest : public ::testing::TestWithParam<const char*> {};

TEST_P(SeenKernelSetTest, CostsMatchPlain) {
  const SeenKernels* set = SeenKernelsNamed(GetParam());
  if (set == nullptr) GTEST_SKIP() << GetParam() << " does not run on this processor";
  std::mt19937 random(31);
  for (int trial = 0; trial < 200; ++trial) {
    // One value more each side, an odd start: no alignment is assumed. The extremes come often.
    std::vector<std::int16_t> table(kSeenTableValues + 1), probe(33);
    std::vector<std::int32_t> bias(kSeenTableSlots + 1), want(kSeenTableSlots), got(kSeenTableSlots);
    for (auto& v : table) v = static_cast<std::int16_t>(random() % 3 == 0 ? (random() % 2) * 1023 : random() % 1024);
    for (auto& p : probe)
      p = static_cast<std::int16_t>(random() % 3 == 0 ? (random() % 2 ? 8191 : -8191) : int(random() % 16383) - 8191);
    for (auto& b : bias) b = static_cast<std::int32_t>(random() % (1u << 31)) - (1 << 30) + 1;
    SeenKernelsNamed("plain")->seenCosts(probe.data() + 1, table.data() + 1, bias.data() + 1, want.data());
    set->seenCosts(probe.data() + 1, table.data() + 1, bias.data() + 1, got.data());
    ASSERT_EQ(got, want) << "trial " << trial;
  }
}

INSTANTIATE_TEST_SUITE_P(VectorSets, SeenKernelSetTest, ::testing::Values("sse2", "avx2"),
                         [](const auto& info) { return std::string(info.param); });

}  // namespace
