/*
 * Checks the generator in two ways: exact outputs for a fixed seed, and the range and spread of
 * many mixed draws from one stream.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "platform/random/rng.h"

// The sequence is part of the game's reproducibility: the same seed must replay the same
// session everywhere. These numbers pin it.
TEST(Rng, KnownAnswers) {
  Rng r(5);
  const uint32_t first[4] = {r.next_u32(), r.next_u32(), r.next_u32(), r.next_u32()};
  EXPECT_EQ(first[0], 4128846054u);
  EXPECT_EQ(first[1], 1661020701u);
  EXPECT_EQ(first[2], 3182108801u);
  EXPECT_EQ(first[3], 1829566029u);
  Rng f(5);
  // The top 24 bits over 2^24 fit a float exactly and stay below 1; here the result is about
  // 0.961.
  EXPECT_FLOAT_EQ(f.randf(), float(4128846054u >> 8) / 16777216.0f);
  EXPECT_EQ(Rng::hash_seed(5, 1), 0xd8866250e6210ee1ULL);
}

TEST(Rng, DrawsStayInRangeAndLookRight) {
  Rng r(42);
  double sum = 0, sum2 = 0;
  int counts[3] = {0, 0, 0};
  const int n = 200000;
  for (int i = 0; i < n; ++i) {
    const float x = r.randfn(2.0f, 3.0f);
    sum += x;
    sum2 += double(x) * x;
    const int64_t k = r.randi_range(-1, 1);
    ASSERT_GE(k, -1);
    ASSERT_LE(k, 1);
    ++counts[k + 1];
    const float u = r.randf_range(-2.0f, 5.0f);
    ASSERT_GE(u, -2.0f);
    ASSERT_LT(u, 5.0f);
  }
  const double mean = sum / n;
  // The mean of 200000 draws with deviation 3 strays by about 0.007, so 0.03 is a wide margin.
  EXPECT_NEAR(mean, 2.0, 0.03);
  EXPECT_NEAR(std::sqrt(sum2 / n - mean * mean), 3.0, 0.03);
  for (int c : counts) EXPECT_NEAR(c, n / 3.0, n * 0.01);
  // A reversed range returns its first bound.
  EXPECT_EQ(r.randi_range(7, 3), 7);
  Rng a(9), b(9);
  for (int i = 0; i < 100; ++i) EXPECT_EQ(a.randfn(), b.randfn());
}
