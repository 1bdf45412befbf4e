// Entry point of every test program: sets the environment a headless test run needs (unless
// the caller already chose), then runs the tests.
#include <gtest/gtest.h>

#include <cstdlib>

#if defined(__SANITIZE_ADDRESS__)
// In a sanitizer build no shared library is ever unloaded: the leak report at exit can then
// name the library (the GL driver, the font library) that made an allocation, and the
// suppressions in .ci/lsan.supp can match it. A driver unloaded before the report shows only
// as an unknown module, which no suppression can name.
extern "C" int dlclose(void*) {
  return 0;
}
#endif

int main(int argc, char** argv) {
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  setenv("SDL_AUDIODRIVER", "dummy", 0);
  setenv("ZEMRO_SOURCE_DIR", ZEMRO_TEST_SOURCE_DIR, 0);
  setenv("ZEMRO_BUILD_DIR", ZEMRO_TEST_BUILD_DIR, 0);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
