/*
 * Fixes the results of the plain kernels by hand, then uses them as the reference for the vector
 * sets on random input. The median cost adds up, over all counts, the smaller of a + b and total -
 * (a + b); the other kernel finds the least value, its first index and the next least. A set the
 * processor cannot run is skipped, not failed.
 */
#include "ClusterKernels.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace {

TEST(PlainClusterKernels, MedianCostTakesTheSmallerSideOfEveryCount) {
  std::uint16_t a[kClusterCounts] = {}, b[kClusterCounts] = {};
  a[0] = 3;  // 3 + 0 below of 10: 3
  b[1] = 8;  // 8 below of 10: the 2 above
  a[95] = 4;
  b[95] = 1;  // 5 below of 10: 5
  // Every other count is 0 below: 0.
  EXPECT_EQ(ClusterKernelsNamed("plain")->medianCost(a, b, 10), 3u + 2u + 5u);
  std::vector<std::uint16_t> full(kClusterCounts, 65535), none(kClusterCounts, 0);
  EXPECT_EQ(ClusterKernelsNamed("plain")->medianCost(full.data(), none.data(), 65535), 0u);
  std::vector<std::uint16_t> half(kClusterCounts, 32767);
  // 32767 lie below and 32768 above, so each of the 96 counts adds 32767. The sum, 3145632, needs
  // more than 16 bits.
  EXPECT_EQ(ClusterKernelsNamed("plain")->medianCost(half.data(), none.data(), 65535), 96u * 32767);
}

TEST(PlainClusterKernels, LeastTwoFindsTheFirstLeastAndTheNext) {
  const std::uint32_t values[] = {9, 4, 7, 4, 12};
  const LeastTwo two = ClusterKernelsNamed("plain")->leastTwo(values, 5);
  EXPECT_EQ(two.index, 1);  // the first 4
  EXPECT_EQ(two.least, 4u);
  EXPECT_EQ(two.next, 4u);  // the second 4
  // With a single value there is no runner-up, so next keeps the marker kNoSad.
  const LeastTwo one = ClusterKernelsNamed("plain")->leastTwo(values + 4, 1);
  EXPECT_EQ(one.index, 0);
  EXPECT_EQ(one.least, 12u);
  EXPECT_EQ(one.next, kNoSad);
}

class ClusterKernelSetTest : public ::testing::TestWithParam<const char*> {};

TEST_P(ClusterKernelSetTest, MedianCostMatchesPlain) {
  const ClusterKernels* set = ClusterKernelsNamed(GetParam());
  if (set == nullptr) GTEST_SKIP() << GetParam() << " does not run on this processor";
  // The fixed seed repeats the same inputs on every run, so a mismatch can be reproduced.
  std::mt19937 random(99);
  // The totals lie on both sides of 32768, from where a 16-bit count read as signed turns negative
  // and a signed minimum would pick the wrong side.
  for (std::uint32_t total : {0u, 1u, 2u, 7u, 1000u, 32767u, 32768u, 64000u, 65535u}) {
    for (int trial = 0; trial < 50; ++trial) {
      // One extra count each side and an odd start: no alignment is assumed.
      std::vector<std::uint16_t> a(kClusterCounts + 1), b(kClusterCounts + 1);
      for (int i = 1; i <= kClusterCounts; ++i) {
        a[i] = static_cast<std::uint16_t>(total ? random() % (total + 1) : 0);
        // Drawing b from what a leaves keeps a + b within total, so the part above the median
        // never goes below zero.
        b[i] = static_cast<std::uint16_t>((total - a[i]) ? random() % (total - a[i] + 1) : 0);
      }
      ASSERT_EQ(set->medianCost(a.data() + 1, b.data() + 1, total),
                ClusterKernelsNamed("plain")->medianCost(a.data() + 1, b.data() + 1, total))
          << "total " << total;
    }
  }
}

TEST_P(ClusterKernelSetTest, LeastTwoMatchesPlain) {
  const ClusterKernels* set = ClusterKernelsNamed(GetParam());
  if (set == nullptr) GTEST_SKIP() << GetParam() << " does not run on this processor";
  std::mt19937 random(7);
  // A spread of 1 makes every value 5, so the first index must win a tie across all lanes.
  for (std::uint32_t spread : {1u, 3u, 100u, 8161u})
    for (int count : {1, 2, 3, 4, 5, 7, 8, 9, 15, 16, 17, 31, 33, 256, 257}) {
      // Few distinct values make ties; the least may sit anywhere, in any lane.
      std::vector<std::uint32_t> values(count + 1);
      for (auto& v : values) v = 5 + random() % spread;
      const LeastTwo want = ClusterKernelsNamed("plain")->leastTwo(values.data() + 1, count);
      const LeastTwo got = set->leastTwo(values.data() + 1, count);
      ASSERT_EQ(got.index, want.index) << "count " << count << " spread " << spread;
      ASSERT_EQ(got.least, want.least);
      ASSERT_EQ(got.next, want.next);
    }
}

// Without this the parameterized tests would have no sets to run on. The last argument puts the
// set's name in the test name in place of a number.
INSTANTIATE_TEST_SUITE_P(VectorSets, ClusterKernelSetTest, ::testing::Values("sse2", "avx2"),
                         [](const auto& info) { return std::string(info.param); });

}  // namespace
