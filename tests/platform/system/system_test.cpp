/*
 * Exercises the process-level helpers of System against the real environment: seed parsing,
 * clocks, the clipboard, addresses, outside openers and, with glibc, the heap. Two tests steer the
 * code under test through environment variables, TEST_SEED and PATH. These belong to the whole
 * process, so each test clears or restores its variable before it ends. The file and opener tests
 * build their own temporary folders.
 */
#include "platform/system/system.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <utility>
#include <vector>

#include "support/temp_dir.h"

#if defined(__GLIBC__)
#include <unistd.h>

#include <cstring>
#endif

// Each text goes through parse_seed directly and through the variable read by test_seed, so both
// routes have to agree. An empty variable gives no seed, just like one that is unset.
TEST(System, TestSeedParsing) {
  struct Case {
    const char* text;
    std::optional<int64_t> seed;
  };
  // The whole text must be a number that fits int64_t. 9223372036854775807 is taken and one more
  // is refused, not clamped; the negative side reaches one further. A leading space or a trailing
  // letter also refuses the text.
  const Case cases[] = {
      {"5", 5},
      {"+5", 5},
      {"-5", -5},
      {"0", 0},
      {"abc", std::nullopt},
      {"", std::nullopt},
      {"99999999999999999999", std::nullopt},
      {"9223372036854775807", INT64_MAX},
      {"9223372036854775808", std::nullopt},
      {"-9223372036854775808", INT64_MIN},
      {"-9223372036854775809", std::nullopt},
      {"+", std::nullopt},
      {" 5", std::nullopt},
      {"5x", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(System::parse_seed(c.text), c.seed) << "'" << c.text << "'";
    // The final 1 makes setenv replace the value left by the previous case.
    setenv("TEST_SEED", c.text, 1);
    EXPECT_EQ(System::test_seed(), c.seed) << "'" << c.text << "'";
  }
  unsetenv("TEST_SEED");
  EXPECT_EQ(System::test_seed(), std::nullopt);
}

TEST(System, ClocksAndPaths) {
  const int64_t a = System::ticks_usec();
  const int64_t m = System::ticks_msec();
  EXPECT_GE(System::ticks_usec(), a);
  // The microsecond clock is read after m, so in milliseconds it should not lag behind; the extra
  // 1 absorbs rounding.
  EXPECT_LE(m, System::ticks_usec() / 1000 + 1);
  EXPECT_FALSE(System::executable_dir().empty());
  EXPECT_EQ(System::executable_dir().back() == '/', false);
  // Only web addresses are opened.
  EXPECT_EQ(System::open_url("file:///etc/passwd"), "not a web address");
  EXPECT_EQ(System::open_url("https://x y"), "not a web address");
  System::set_clipboard("copied");
  EXPECT_EQ(System::clipboard(), "copied");
}

TEST(System, LocalFileAddressesStayInsideTheGameFolder) {
  namespace fs = std::filesystem;
  TempDir outside(false);
  TempDir game(false);
  fs::create_directories(game.file("assets"));
  std::ofstream(game.file("assets/privacy policy.html")) << "<p>page</p>";
  std::ofstream(outside.file("secret.txt")) << "no";
  // Both links sit under assets, so their names look like inside paths. Resolving them is what
  // shows that they lead out.
  fs::create_symlink(outside.file("secret.txt"), game.file("assets/link.txt"));
  fs::create_symlink(outside.path(), game.file("assets/out"));

  const std::string inside = System::file_url_under(game.path(), "assets/privacy policy.html");
  const std::string expected =
      "file://" + fs::canonical(game.path()).string() + "/assets/privacy%20policy.html";
  EXPECT_EQ(inside, expected) << "a space travels encoded, the path resolved";
  // A ".." is not refused for itself: this path resolves back to the same page and gives the same
  // address.
  EXPECT_EQ(System::file_url_under(game.path(), "assets/../assets/privacy policy.html"), expected);

  const char* refused[] = {
      "",                       // nothing named
      "assets",                 // a folder
      "assets/missing.html",    // not there
      "../secret.txt",          // climbs out
      "assets/link.txt",        // a link to a file outside
      "assets/out/secret.txt",  // through a linked folder outside
  };
  for (const char* rel : refused) EXPECT_EQ(System::file_url_under(game.path(), rel), "") << rel;
  EXPECT_EQ(System::file_url_under(game.path(), outside.file("secret.txt")), "") << "an absolute path";
  EXPECT_EQ(System::open_local_file("../../etc/passwd"), "not a file of the game");
}

// The page goes to the desktop's opener; what the opener says is what the caller hears. Each
// case puts stand-in openers on an otherwise empty PATH.
TEST(System, OpeningAPageReportsWhetherAnyOpenerManaged) {
  namespace fs = std::filesystem;
  struct Case {
    const char* what;
    std::vector<std::pair<const char*, int>> openers;  // program name and its exit status
    bool opened;
  };
  // A non-zero exit status passes the page on to the next opener: 4 from xdg-open, then 0 from
  // gio, leaves no error.
  const Case cases[] = {
      {"no opener on the machine", {}, false},
      {"xdg-open opens it", {{"xdg-open", 0}}, true},
      {"xdg-open finds no browser", {{"xdg-open", 3}}, false},
      {"xdg-open fails, gio opens it", {{"xdg-open", 4}, {"gio", 0}}, true},
  };
  const std::string old_path = System::env("PATH");
  for (const Case& c : cases) {
    TempDir bin(false);
    for (const auto& [name, status] : c.openers) {
      const std::string file = bin.file(name);
      // The temporary stream closes the script at the end of this statement, before it is run.
      // Naming /bin/sh in full keeps it working under the reduced PATH.
      std::ofstream(file) << "#!/bin/sh\nexit " << status << "\n";
      fs::permissions(file, fs::perms::owner_all);
    }
    setenv("PATH", bin.path().c_str(), 1);
    const std::string err = System::open_url("https://example.invalid/privacy");
    // Restored before the check, so later cases and tests find the usual programs.
    setenv("PATH", old_path.c_str(), 1);
    EXPECT_EQ(err.empty(), c.opened) << c.what << ": " << err;
  }
}

#if defined(__GLIBC__)
// A frame's worth of blocks freed together leaves the heap's top where they took it, ready for
// the next frame's, instead of handing the pages back to be faulted in again.
TEST(System, FreedHeapStaysForTheNextAllocations) {
  // 64 blocks of 64 KiB make 4 MiB, well under the 64 MiB to be kept. Each block is below glibc's
  // default mmap threshold, so it comes from the heap whose top is measured.
  constexpr size_t kBlock = size_t(64) << 10;
  System::keep_freed_heap(size_t(64) << 20);
  std::vector<void*> blocks;
  for (int i = 0; i < 64; ++i) {
    blocks.push_back(std::malloc(kBlock));
    std::memset(blocks.back(), 1, kBlock);
  }
  const void* top = sbrk(0);
  // Freeing from last to first lets the free space grow down from the top, which is where glibc
  // would trim. sbrk(0) reads the top without moving it.
  for (auto it = blocks.rbegin(); it != blocks.rend(); ++it) std::free(*it);
  EXPECT_EQ(sbrk(0), top);
}
#endif
