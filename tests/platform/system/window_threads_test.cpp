#include <gtest/gtest.h>

#include "platform/system/window.h"

// The software rasteriser gets the cores the game's busy threads leave, but never so few that
// a pixel-heavy frame starves, and never none (no threads would draw everything on the main
// thread).
TEST(WindowThreads, RasteriserTakesTheCoresTheGameLeavesWithinItsFloor) {
  struct Case {
    int cores, busy, threads;
  };
  const Case cases[] = {
      {15, 4, 11},  // a desktop: the main thread and three solver helpers keep theirs
      {8, 4, 4},    // half the cores at least
      {6, 4, 3},
      {4, 4, 2},
      {2, 4, 1},
      {1, 4, 1},  // never none
      {16, 1, 15},
      {16, 0, 16},
      {16, -3, 16},  // a nonsense count asks for nothing
  };
  for (const Case& c : cases)
    EXPECT_EQ(Window::rasteriser_threads(c.cores, c.busy), c.threads) << c.cores << " cores, " << c.busy << " busy";
}
