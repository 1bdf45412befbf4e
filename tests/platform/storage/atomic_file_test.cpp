// Whole-file reads and atomic writes against names that are not plain files.
#include "platform/storage/atomic_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "support/temp_dir.h"
#include "support/watchdog.h"

namespace fs = std::filesystem;

namespace {
std::string text_of(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}
}  // namespace

// Only regular files are read: a folder, a FIFO nobody writes to and a device are refused
// at once (a FIFO would otherwise block the reader for ever, a device never end).
TEST(AtomicFile, ReadsOnlyRegularFiles) {
  TempDir tmp(false);
  std::ofstream(tmp.file("plain")) << "text";
  fs::create_directory(tmp.file("folder"));
  ASSERT_EQ(::mkfifo(tmp.file("fifo").c_str(), 0600), 0);
  fs::create_symlink(tmp.file("plain"), tmp.file("link"));
  Watchdog guard("reading names that are not files", std::chrono::seconds(60));
  std::string out;
  EXPECT_TRUE(AtomicFile::read(tmp.file("plain"), out));
  EXPECT_EQ(out, "text");
  EXPECT_TRUE(AtomicFile::read(tmp.file("link"), out));  // a link to a file reads the file
  EXPECT_EQ(out, "text");
  for (const std::string& name :
       {tmp.file("folder"), tmp.file("fifo"), std::string("/dev/zero"), tmp.file("missing")}) {
    out = "kept";
    EXPECT_FALSE(AtomicFile::read(name, out)) << name;
    EXPECT_EQ(out, "kept") << name;
  }
}

// A settings file kept elsewhere and linked into the user folder: a save replaces the file the
// link leads to (through a chain of links too) and leaves the links as they were.
TEST(AtomicFile, WritingThroughALinkReplacesItsTarget) {
  TempDir tmp(false);
  fs::create_directory(tmp.file("real"));
  const std::string target = tmp.file("real/settings.cfg");
  std::ofstream(target) << "old";
  fs::create_symlink("real/settings.cfg", tmp.file("hop"));  // relative to the link's folder
  fs::create_symlink(tmp.file("hop"), tmp.file("settings.cfg"));
  ASSERT_EQ(AtomicFile::write(tmp.file("settings.cfg"), "new"), "");
  EXPECT_TRUE(fs::is_symlink(tmp.file("settings.cfg")));
  EXPECT_TRUE(fs::is_symlink(tmp.file("hop")));
  EXPECT_EQ(text_of(target), "new");
  EXPECT_FALSE(fs::exists(tmp.file("real/settings.cfg.tmp")));
  // The replaced file keeps its permissions.
  fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write);
  ASSERT_EQ(AtomicFile::write(tmp.file("settings.cfg"), "newer"), "");
  EXPECT_EQ(fs::status(target).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);

  // A link that leads nowhere yet: the save creates the file it names.
  fs::create_symlink("real/later.cfg", tmp.file("later.cfg"));
  ASSERT_EQ(AtomicFile::write(tmp.file("later.cfg"), "made"), "");
  EXPECT_TRUE(fs::is_symlink(tmp.file("later.cfg")));
  EXPECT_EQ(text_of(tmp.file("real/later.cfg")), "made");
}

// Whatever stands under the temporary name (a stale file, or a link planted there) is
// replaced, never written through.
TEST(AtomicFile, ALinkUnderTheTemporaryNameIsNotFollowed) {
  TempDir tmp(false);
  std::ofstream(tmp.file("victim")) << "precious";
  fs::create_symlink(tmp.file("victim"), tmp.file("settings.cfg.tmp"));
  ASSERT_EQ(AtomicFile::write(tmp.file("settings.cfg"), "saved"), "");
  EXPECT_EQ(text_of(tmp.file("victim")), "precious");
  EXPECT_EQ(text_of(tmp.file("settings.cfg")), "saved");
}
