#include "platform/physics/block_pool.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <vector>

namespace {
// Odd-sized, so a block size that is not rounded up to whole cache lines would show.
struct Odd {
  explicit Odd(int v) : value(v) { ++alive; }
  ~Odd() { --alive; }
  int value;
  char pad[700];
  static inline int alive = 0;
};
}  // namespace

// Objects made one after another sit in distinct, cache-line aligned blocks that never overlap,
// each object is destroyed when its pointer goes, and a freed block serves the next object.
TEST(BlockPool, BlocksAreAlignedDistinctAndReused) {
  const size_t bytes = BlockPool::of<Odd>().block_bytes();
  EXPECT_GE(bytes, sizeof(Odd));
  EXPECT_EQ(bytes % 64, 0u);
  std::vector<BlockPool::Ptr<Odd>> made;
  std::set<uintptr_t> starts;
  for (int i = 0; i < 600; ++i) {  // more than one chunk
    made.push_back(BlockPool::make<Odd>(i));
    const auto at = reinterpret_cast<uintptr_t>(made.back().get());
    EXPECT_EQ(at % 64, 0u);
    starts.insert(at);
  }
  EXPECT_EQ(Odd::alive, 600);
  EXPECT_EQ(starts.size(), 600u);
  for (auto it = std::next(starts.begin()); it != starts.end(); ++it) EXPECT_GE(*it - *std::prev(it), bytes);
  for (int i = 0; i < 600; ++i) EXPECT_EQ(made[size_t(i)]->value, i);
  Odd* freed = made[7].get();
  made[7].reset();
  EXPECT_EQ(Odd::alive, 599);
#if !defined(__SANITIZE_ADDRESS__)
  EXPECT_EQ(BlockPool::make<Odd>(1).get(), freed);
#endif
  made.clear();
  EXPECT_EQ(Odd::alive, 0);
}
