#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/storage/config_file.h"
#include "platform/storage/json_file.h"
#include "platform/storage/user_data.h"
#include "support/temp_dir.h"

namespace {
void write_text(const std::string& path, const std::string& text) { std::ofstream(path) << text; }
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

TEST(ConfigFile, BrokenFilesAreKeptAsBadAndReadAsDefaults) {
  const char* broken[] = {
      "[audio]\nmaster=[1, 2",      // truncated mid-value
      "[audio\nmaster=1\n",         // truncated header
      "\x01\x02garbage\xff\xfe",    // garbage
      "master=1\n",                 // key outside a section
      "[a]\nkey=not json\n",
  };
  for (const char* text : broken) {
    TempDir tmp;
    const std::string path = tmp.file("settings.cfg");
    write_text(path, text);
    ConfigFile c;
    EXPECT_FALSE(c.load(path)) << text;
    EXPECT_TRUE(c.sections().empty());
    EXPECT_TRUE(std::filesystem::exists(path + ".bad"));
    EXPECT_FALSE(std::filesystem::exists(path));
  }
  TempDir tmp;
  ConfigFile missing;
  EXPECT_TRUE(missing.load(tmp.file("none.cfg")));
  // A file cut at a line boundary is still a valid file with fewer keys.
  write_text(tmp.file("cut.cfg"), "; comment\n[audio]\nmaster=70\n");
  ConfigFile cut;
  EXPECT_TRUE(cut.load(tmp.file("cut.cfg")));
  EXPECT_EQ(cut.get_number("audio", "master", 0), 70);
}

TEST(ConfigFile, FailedSaveIsReported) {
  TempDir tmp;
  std::filesystem::create_directories(tmp.file("ro"));
  std::filesystem::permissions(tmp.file("ro"), std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
  ConfigFile c;
  c.set("a", "b", 1);
  const std::string err = c.save(tmp.file("ro/x.cfg"));
  if (geteuid() != 0) {
    EXPECT_NE(err, "");  // root writes anywhere
  }
  EXPECT_NE(c.save(tmp.file("missing-dir-is-made/x.cfg")), "not made");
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
