#include "common/random.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

namespace quorv::common {
namespace {

std::vector<std::uint32_t> Draw(RandomSource& random, int count) {
  std::vector<std::uint32_t> values;
  for (int i = 0; i < count; ++i) values.push_back(random.Next());
  return values;
}

TEST(RandomSourceTest, TheFixedSeedGivesTheStandardSequence) {
  RandomSource random;
  EXPECT_EQ(random.Next(), 3499211612u);  // the engine's first number for seed 5489
  for (int i = 2; i < 10000; ++i) random.Next();
  EXPECT_EQ(random.Next(), 4123659995u);  // its 10000th, as the standard gives it
}

TEST(RandomSourceTest, EverySourceRepeatsItsSequence) {
  RandomSource first;
  RandomSource second;
  const std::vector<std::uint32_t> sequence = Draw(first, 50);
  EXPECT_EQ(Draw(second, 50), sequence);
  first.Reseed();
  EXPECT_EQ(Draw(first, 50), sequence);

  // An injected source draws its own sequence, again the same for the same seed.
  RandomSource injected(7);
  const std::vector<std::uint32_t> injected_sequence = Draw(injected, 50);
  EXPECT_NE(injected_sequence, sequence);
  first.Reseed(7);
  EXPECT_EQ(Draw(first, 50), injected_sequence);
}

TEST(RandomSourceTest, DrawsStayInTheirRanges) {
  RandomSource random;
  std::array<int, 3> counts{};
  for (int i = 0; i < 3000; ++i) {
    const double u = random.Uniform();
    ASSERT_GE(u, 0.0);
    ASSERT_LT(u, 1.0);
    const std::uint32_t k = random.Below(3);
    ASSERT_LT(k, 3u);
    ++counts[k];
  }
  for (const int count : counts) EXPECT_GT(count, 800);  // each about 1000
  EXPECT_EQ(random.Below(0), 0u);
  EXPECT_EQ(random.Below(1), 0u);
  EXPECT_LT(random.Below(0xFFFFFFFFu), 0xFFFFFFFFu);
}

}  // namespace
}  // namespace quorv::common
