// Entry point of every test program: sets the environment a headless test run needs (unless
// the caller already chose), then runs the tests.
#include <gtest/gtest.h>

#include <cstdlib>

int main(int argc, char** argv) {
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  setenv("SDL_AUDIODRIVER", "dummy", 0);
  setenv("ZEMRO_SOURCE_DIR", ZEMRO_TEST_SOURCE_DIR, 0);
  setenv("ZEMRO_BUILD_DIR", ZEMRO_TEST_BUILD_DIR, 0);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
