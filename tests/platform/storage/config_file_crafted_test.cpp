// Settings files crafted or damaged past what a single bad line does: deep values, marks
// that editors add, and names that are not files at all.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/storage/atomic_file.h"
#include "platform/storage/config_file.h"
#include "platform/storage/json_file.h"
#include "support/temp_dir.h"
#include "support/watchdog.h"

namespace fs = std::filesystem;

namespace {
std::string arrays(size_t depth) {
  return std::string(depth, '[') + std::string(depth, ']');
}
}  // namespace

// Each file holds master=70 and theme=1 around one crafted line; `kept` says whether the
// crafted key ("resolution") still reads, `damaged` whether the file is kept aside.
TEST(ConfigFile, CraftedFilesAreReadWithoutCrashingOrBlocking) {
  struct Case {
    const char* what;
    std::string resolution_line;
    bool kept, damaged;
  };
  const std::string around_a = "[audio]\nmaster=70\n[video]\n";
  const std::string around_b = "\n[menu]\ntheme=1\n";
  const Case cases[] = {
      {"a value nested 100,000 deep", "resolution=" + arrays(100000), false, true},
      {"a value nested one past the limit", "resolution=" + arrays(JsonFile::MAX_DEPTH + 1), false, true},
      {"a value nested to the limit", "resolution=" + arrays(JsonFile::MAX_DEPTH), true, false},
      {"a value opened a million deep and never closed", "resolution=" + std::string(1000000, '{'), false,
       true},
      {"a number past a double", "resolution=[1e400, 720]", false, true},
  };
  Watchdog guard("crafted settings files", std::chrono::seconds(120));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir tmp;
    const std::string path = tmp.file("settings.cfg");
    std::ofstream(path) << around_a << c.resolution_line << around_b;
    ConfigFile cfg;
    EXPECT_EQ(cfg.load(path), !c.damaged);
    EXPECT_EQ(cfg.get_number("audio", "master", 0), 70);
    EXPECT_EQ(cfg.get_int("menu", "theme", 0), 1);
    EXPECT_EQ(cfg.has("video", "resolution"), c.kept);
    EXPECT_EQ(fs::exists(path + ".bad"), c.damaged);
    EXPECT_EQ(cfg.save(path), "");  // a save of what was read writes nothing deep
  }

  // A byte-order mark before the first header is skipped: nothing is lost, nothing kept aside.
  TempDir tmp;
  const std::string path = tmp.file("settings.cfg");
  std::ofstream(path) << "\xEF\xBB\xBF" << around_a << "resolution=[1280, 720]" << around_b;
  ConfigFile cfg;
  EXPECT_TRUE(cfg.load(path));
  EXPECT_EQ(cfg.get_number("audio", "master", 0), 70);
  EXPECT_TRUE(cfg.has("video", "resolution"));
  EXPECT_FALSE(fs::exists(path + ".bad"));
}

// Only a regular file is read. A FIFO in place of the settings (which would block the game
// before its window opens) or a link to a device counts as damaged: defaults, and the name is
// moved aside so the next save writes a real file.
TEST(ConfigFile, NamesThatAreNotFilesCountAsDamaged) {
  Watchdog guard("settings names that are not files", std::chrono::seconds(60));
  for (const char* kind : {"fifo", "device", "folder"}) {
    SCOPED_TRACE(kind);
    TempDir tmp;
    const std::string path = tmp.file("settings.cfg");
    const std::string k = kind;
    if (k == "fifo") {
      ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
    } else if (k == "device") {
      fs::create_symlink("/dev/zero", path);
    } else {
      fs::create_directory(path);
    }
    ConfigFile cfg;
    EXPECT_FALSE(cfg.load(path));
    EXPECT_TRUE(cfg.sections().empty());
    EXPECT_TRUE(fs::symlink_status(path + ".bad").type() != fs::file_type::not_found);
    cfg.set("audio", "master", 70);
    ASSERT_EQ(cfg.save(path), "");
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(path)));
  }
}
