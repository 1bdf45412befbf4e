#include "platform/storage/config_file.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>

#include "platform/storage/atomic_file.h"
#include "platform/storage/damaged_files.h"
#include "platform/storage/json_file.h"
#include "platform/storage/user_data.h"
#include "support/temp_dir.h"

namespace {
void write_text(const std::string& path, const std::string& text) {
  std::ofstream(path) << text;
}
}  // namespace

TEST(ConfigFile, RoundTripsEveryValueType) {
  TempDir tmp;
  ConfigFile c;
  c.set("audio", "master", 78.5);
  c.set("audio", "muted", true);
  c.set("video", "size", ConfigFile::Json::array({1280, 720}));
  c.set("video", "count", 3);
  c.set("game", "name", "Zemro \"one\" · ∞");
  c.set("menu", "obj", ConfigFile::Json{{"b", 1}, {"a", 2}});
  const std::string path = tmp.file("settings.cfg");
  ASSERT_EQ(c.save(path), "");
  ConfigFile r;
  ASSERT_TRUE(r.load(path));
  EXPECT_EQ(r.get_number("audio", "master", 0), 78.5);
  EXPECT_TRUE(r.get_bool("audio", "muted", false));
  EXPECT_EQ((*r.get_array("video", "size"))[1], 720);
  EXPECT_EQ(r.get_int("video", "count", 0), 3);
  EXPECT_EQ(r.get_string("game", "name", ""), "Zemro \"one\" · ∞");
  EXPECT_EQ(r.get_object("menu", "obj")->begin().key(), "b");  // order kept
  EXPECT_EQ(r.sections(), (std::vector<std::string>{"audio", "video", "game", "menu"}));
  EXPECT_FALSE(std::filesystem::exists(path + ".tmp"));
}

TEST(ConfigFile, WrongTypesReadAsMissing) {
  ConfigFile c;
  ASSERT_TRUE(c.parse("[a]\nnum=\"78\"\nflag=1\ntext=5\nreal=2.5\narr={}\n"));
  EXPECT_EQ(c.get_number("a", "num", -1), -1);
  EXPECT_EQ(c.get_bool("a", "flag", false), false);
  EXPECT_EQ(c.get_string("a", "text", "d"), "d");
  EXPECT_EQ(c.get_int("a", "real", 7), 7);
  EXPECT_EQ(c.get_number("a", "real", 0), 2.5);
  EXPECT_FALSE(c.get_array("a", "arr").has_value());
  EXPECT_EQ(c.get_number("nope", "num", 4), 4);
}

TEST(ConfigFile, ADamagedLineCostsOnlyItsOwnKey) {
  // Every case holds the same three keys around one kind of damage; `kept` are the keys that
  // must still read their values (master 70, fov 90, theme 1).
  struct Case {
    const char* what;
    const char* text;
    std::vector<std::string> kept;
  };
  const Case cases[] = {
      {"unquoted text value",
       "[audio]\nmaster=70\n[controls]\nfov=wide\n[menu]\ntheme=1\n",
       {"master", "theme"}},
      {"last line cut mid-value",
       "[audio]\nmaster=70\n[menu]\ntheme=1\n[controls]\nfov=[9",
       {"master", "theme"}},
      {"last line cut mid-key",
       "[audio]\nmaster=70\n[controls]\nfov=90\n[menu]\ntheme=1\nmus",
       {"master", "fov", "theme"}},
      // The keys after a broken header belong to no known section: they are skipped with it.
      {"broken header", "[audio]\nmaster=70\n[controls\nfov=90\n[menu]\ntheme=1\n", {"master", "theme"}},
      {"garbage bytes between lines",
       "[audio]\nmaster=70\n\x01\x02garbage\xff\xfe\n[controls]\nfov=90\n[menu]\ntheme=1\n",
       {"master", "fov", "theme"}},
      {"garbage in a key",
       "[audio]\nmaster=70\n[controls]\nf\x01ov=90\n[menu]\ntheme=1\n",
       {"master", "theme"}},
      {"invalid UTF-8 in a string",
       "[audio]\nmaster=70\n[controls]\nfov=\"\xff\"\n[menu]\ntheme=1\n",
       {"master", "theme"}},
      {"a key before any section", "fov=90\n[audio]\nmaster=70\n[menu]\ntheme=1\n", {"master", "theme"}},
  };
  const std::pair<const char*, const char*> keys[] = {
      {"audio", "master"}, {"controls", "fov"}, {"menu", "theme"}};
  for (const Case& c : cases) {
    TempDir tmp;
    const std::string path = tmp.file("settings.cfg");
    write_text(path, c.text);
    ConfigFile cfg;
    EXPECT_FALSE(cfg.load(path)) << c.what;
    for (const auto& [section, key] : keys) {
      const bool kept = std::find(c.kept.begin(), c.kept.end(), key) != c.kept.end();
      EXPECT_EQ(cfg.has(section, key), kept) << c.what << ": " << key;
    }
    EXPECT_EQ(cfg.get_number("audio", "master", 0), 70) << c.what;
    // The damaged file is kept as it was; what could be read takes its place.
    std::string aside;
    ASSERT_TRUE(AtomicFile::read(path + ".bad", aside)) << c.what;
    EXPECT_EQ(aside, c.text) << c.what;
    ConfigFile again;
    EXPECT_TRUE(again.load(path)) << c.what;
    EXPECT_EQ(again.to_text(), cfg.to_text()) << c.what;
  }
}

TEST(ConfigFile, KeptCopiesNeverOverwriteEachOther) {
  TempDir tmp;
  const std::string path = tmp.file("settings.cfg");
  const std::string bad[] = {"[a]\nk=first\n", "[a]\nk=second\n", "\x01\x02"};
  for (const std::string& text : bad) {
    write_text(path, text);
    ConfigFile c;
    EXPECT_FALSE(c.load(path));
  }
  std::string first, second, third;
  ASSERT_TRUE(AtomicFile::read(path + ".bad", first));
  ASSERT_TRUE(AtomicFile::read(path + ".bad.1", second));
  ASSERT_TRUE(AtomicFile::read(path + ".bad.2", third));
  EXPECT_EQ(first, bad[0]);
  EXPECT_EQ(second, bad[1]);
  EXPECT_EQ(third, bad[2]);

  ConfigFile missing;
  EXPECT_TRUE(missing.load(tmp.file("none.cfg")));
  EXPECT_FALSE(std::filesystem::exists(tmp.file("none.cfg")));
  // A file cut at a line boundary is a valid file with fewer keys; comments are no damage.
  write_text(tmp.file("cut.cfg"), "; comment\n# another\n[audio]\nmaster=70\n");
  ConfigFile cut;
  EXPECT_TRUE(cut.load(tmp.file("cut.cfg")));
  EXPECT_EQ(cut.get_number("audio", "master", 0), 70);
  EXPECT_FALSE(std::filesystem::exists(tmp.file("cut.cfg.bad")));
}

// Whatever is damaged, the file is kept aside under the next free ".bad" name, what could be
// read stands in its place, and one line on stderr and one report for the menu say so.
TEST(ConfigFile, EveryDamagedFileIsKeptAsideAndReported) {
  struct Case {
    const char* what;
    std::function<void(const std::string&)> make;
    const char* why;  // the start of the report's reason
    bool master_kept;
  };
  const std::string lines = "[audio]\nmaster=70\n";
  const Case cases[] = {
      {"two bad lines", [&](const std::string& p) { write_text(p, lines + "fov=wide\n[menu\n"); },
       "2 lines could not be read", true},
      {"one byte over the limit",
       [&](const std::string& p) {
         write_text(p, lines + "; " + std::string(ConfigFile::MAX_FILE_BYTES - lines.size() - 2, 'x') + "\n");
       },
       "larger than 1048576 bytes", false},
      {"a folder", [](const std::string& p) { std::filesystem::create_directory(p); }, "not a regular file",
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir tmp;
    const std::string path = tmp.file("settings.cfg");
    c.make(path);
    DamagedFiles::take();
    ::testing::internal::CaptureStderr();
    ConfigFile cfg;
    EXPECT_FALSE(cfg.load(path));
    const std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(cfg.has("audio", "master"), c.master_kept);
    EXPECT_EQ(cfg.damage().rfind(c.why, 0), 0u) << cfg.damage();
    EXPECT_EQ(cfg.kept_as(), path + ".bad");
    const std::vector<DamagedFiles::Report> reports = DamagedFiles::take();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].path, path);
    EXPECT_EQ(reports[0].kept_as, path + ".bad");
    EXPECT_EQ(said, DamagedFiles::line(reports[0]) + "\n");
    // The damaged file as it was, and in its place a sound file of what was read.
    EXPECT_TRUE(std::filesystem::exists(path + ".bad"));
    ConfigFile again;
    EXPECT_TRUE(again.load(path));
    EXPECT_EQ(again.to_text(), cfg.to_text());
    EXPECT_TRUE(DamagedFiles::take().empty());
  }
}

// On a full disk (here a file-size limit) what could be read cannot be written: the damaged
// file stays under its own name, nothing is kept aside, and the load still gives what it read.
// Once there is room again the next load keeps it aside as usual.
TEST(ConfigFile, ADamagedFileOnAFullDiskStaysUnderItsName) {
  TempDir tmp;
  const std::string path = tmp.file("workbench.cfg");
  const std::string damaged = "[builds]\nRifle={\"mag\": \"ext\"}\nnot a line\n[presets]\nlist=[]\n";
  write_text(path, damaged);
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    struct rlimit limit {};
    ::getrlimit(RLIMIT_FSIZE, &limit);
    limit.rlim_cur = 8;
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(9);
    DamagedFiles::take();
    ConfigFile cfg;
    const bool loaded = cfg.load(path);
    const std::vector<DamagedFiles::Report> r = DamagedFiles::take();
    if (loaded || !cfg.has("builds", "Rifle") || !cfg.has("presets", "list")) _exit(1);
    if (r.size() != 1 || !r[0].kept_as.empty() || r[0].error.find(std::strerror(EFBIG)) == std::string::npos)
      _exit(2);
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 0);
  std::string now;
  ASSERT_TRUE(AtomicFile::read(path, now));
  EXPECT_EQ(now, damaged);
  EXPECT_FALSE(std::filesystem::exists(path + ".bad"));
  EXPECT_EQ(
      std::distance(std::filesystem::directory_iterator(tmp.path()), std::filesystem::directory_iterator()),
      1);

  ConfigFile cfg;
  EXPECT_FALSE(cfg.load(path));
  std::string aside;
  ASSERT_TRUE(AtomicFile::read(path + ".bad", aside));
  EXPECT_EQ(aside, damaged);
  ConfigFile again;
  EXPECT_TRUE(again.load(path));
  EXPECT_TRUE(again.has("builds", "Rifle"));
  DamagedFiles::take();
}

TEST(ConfigFile, FailedSaveIsReported) {
  // A regular file where the folder should be: no write can succeed, not even as root.
  TempDir tmp;
  write_text(tmp.file("blocker"), "a file, not a folder");
  ConfigFile c;
  c.set("a", "b", 1);
  const std::string path = tmp.file("blocker/x.cfg");
  const std::string said = c.save(path);
  EXPECT_EQ(said.rfind("cannot create " + path + ".tmp.", 0), 0u) << said;
  EXPECT_NE(said.find(std::strerror(ENOTDIR)), std::string::npos) << said;
  std::string kept;
  ASSERT_TRUE(AtomicFile::read(tmp.file("blocker"), kept));
  EXPECT_EQ(kept, "a file, not a folder");

  EXPECT_EQ(c.save(tmp.file("missing-dir-is-made/x.cfg")), "");
  EXPECT_TRUE(std::filesystem::exists(tmp.file("missing-dir-is-made/x.cfg")));
}

TEST(UserData, FolderFollowsXdgAndKeepsFileNamesInside) {
  TempDir tmp;
  EXPECT_EQ(UserData::folder(), tmp.path() + "/zemro-sandbox");
  ASSERT_EQ(JsonFile::write(UserData::file("maps", "b.json"), {{"v", 1}}), "");
  ASSERT_EQ(JsonFile::write(UserData::file("maps", "a.json"), {{"v", 2}}), "");
  write_text(UserData::file("maps", "c.txt"), "x");
  EXPECT_EQ(UserData::list("maps", ".json"), (std::vector<std::string>{"a.json", "b.json"}));
  EXPECT_EQ((*JsonFile::read(UserData::file("maps", "a.json")))["v"], 2);
  EXPECT_FALSE(UserData::remove("maps", "../settings.cfg"));
  EXPECT_FALSE(UserData::remove("maps", ".."));
  EXPECT_TRUE(UserData::remove("maps", "a.json"));
  EXPECT_EQ(UserData::list("maps", ".json"), (std::vector<std::string>{"b.json"}));
  EXPECT_FALSE(JsonFile::parse("{\"a\":").has_value());
}
