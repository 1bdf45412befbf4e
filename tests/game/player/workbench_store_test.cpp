// The workbench's store: names, presets, and the file that carries them between runs.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "game/player/player.h"
#include "game/player/workbench.h"
#include "platform/storage/config_file.h"
#include "support/temp_dir.h"
#include "support/watchdog.h"

namespace {
using enum Gun::Id;

class WorkbenchStore : public ::testing::Test {
 protected:
  void SetUp() override { reset(); }
  void TearDown() override { reset(); }
  static void reset() {
    Workbench::_loaded = false;
    Workbench::presets.clear();
    Player::builds.fill(GunBuild());
  }
  void write(const std::string& text) {
    std::filesystem::create_directories(dir.path() + "/zemro-sandbox");
    std::ofstream(Workbench::path()) << text;
  }
  std::vector<std::string> names(const std::string& gun) {
    std::vector<std::string> out;
    for (const GunPreset* p : Workbench::presets_for(gun)) out.push_back(p->name);
    return out;
  }
  TempDir dir;
};
}  // namespace

TEST(WorkbenchNames, CleanNameKeepsWhatAStoreCanHold) {
  struct Case {
    const char* typed;
    const char* clean;
  };
  const Case cases[] = {
      {"  my  build!! ", "MY BUILD"},
      {"a\tb", "AB"},
      {"!!?\t", ""},
      {"ABCDEFGHIJKLMNO PQRS", "ABCDEFGHIJKLMNO"},
      {"über dot-2 #1.5", "BER DOT-2 #1.5"},  // both bytes of the ü go
      {"ÆØÅ", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(Workbench::clean_name(c.typed), c.clean) << c.typed;
}

TEST_F(WorkbenchStore, SavingRefusesBadNamesAndKeepsTheLimit) {
  EXPECT_EQ(Workbench::save_preset("Rifle", "  !! ", {}), "NAME IT FIRST");
  EXPECT_EQ(Workbench::save_preset("Rifle", "yours", {}), "YOURS IS TAKEN");
  EXPECT_EQ(Workbench::save_preset("Rifle", "  as  it comes ", {}), "AS IT COMES IS TAKEN");
  EXPECT_TRUE(Workbench::presets.empty());
  EXPECT_FALSE(std::filesystem::exists(Workbench::path()));

  for (int i = 0; i < Workbench::PRESET_MAX; ++i)
    ASSERT_EQ(Workbench::save_preset("Rifle", "r" + std::to_string(i), {}), "");
  EXPECT_EQ(Workbench::save_preset("Rifle", "r8", {}), "8 PRESETS IS THE MOST");
  EXPECT_EQ(Workbench::save_preset("Shotgun", "r8", {}), "");  // another gun's own limit
  const GunBuild ext{{"mag", "ext"}};
  EXPECT_EQ(Workbench::save_preset("Rifle", "r3", ext), "");
  EXPECT_EQ(names("Rifle"), (std::vector<std::string>{"R0", "R1", "R2", "R3", "R4", "R5", "R6", "R7"}));
  EXPECT_EQ(Workbench::preset_build("Rifle", "R3"), ext);
  EXPECT_TRUE(Workbench::has_preset("Rifle", "R3"));
  EXPECT_FALSE(Workbench::has_preset("Rifle", "r3"));  // names are compared as passed
  EXPECT_TRUE(Workbench::preset_build("Rifle", "nothing").empty());

  EXPECT_EQ(Workbench::delete_preset("Rifle", "R0"), "");
  EXPECT_EQ(Workbench::delete_preset("Rifle", "NOT THERE"), "");
  EXPECT_EQ(names("Rifle").size(), 7u);
}

TEST_F(WorkbenchStore, ARoundTripKeepsSevenKeysAndTheOrder) {
  Player::builds[RIFLE] = {{"mag", "ext"}, {"barrel", "short"}};
  Player::builds[SHOTGUN] = {{"stock", ""}};
  ASSERT_EQ(Workbench::save_preset("AK-74", "b #2", {{"stock", "fold"}, {"muzzle", "dtk"}}), "");
  ASSERT_EQ(Workbench::save_preset("AK-74", "a", {}), "");
  ASSERT_EQ(Workbench::save_preset("Pistol", "c", {{"sight", "dot"}}), "");

  ConfigFile cfg;
  ASSERT_TRUE(cfg.load(Workbench::path()));
  EXPECT_EQ(cfg.sections(), (std::vector<std::string>{"builds", "presets"}));
  EXPECT_EQ(cfg.keys("builds"),
            (std::vector<std::string>{"Pistol", "Rifle", "Shotgun", "Sniper", "AK-74", "M4A1"}));
  EXPECT_EQ(cfg.keys("presets"), (std::vector<std::string>{"list"}));

  reset();
  Workbench::load_saved();
  EXPECT_EQ(Player::builds[RIFLE].entries(),
            (std::vector<GunBuild::Entry>{{"mag", "ext"}, {"barrel", "short"}}));
  EXPECT_EQ(Player::builds[SHOTGUN].entries(), (std::vector<GunBuild::Entry>{{"stock", ""}}));
  ASSERT_EQ(Workbench::presets.size(), 3u);
  EXPECT_EQ(Workbench::presets[0].name, "B #2");
  EXPECT_EQ(Workbench::presets[0].build.entries(),
            (std::vector<GunBuild::Entry>{{"stock", "fold"}, {"muzzle", "dtk"}}));
  EXPECT_EQ(Workbench::presets[1].name, "A");
  EXPECT_EQ(Workbench::presets[2].gun, "Pistol");
}

TEST_F(WorkbenchStore, LoadingDropsWhatIsInvalidOneByOne) {
  Player::builds[SHOTGUN] = {{"barrel", "short"}};  // an invalid stored value leaves this
  // The preset list on one line, as the config file writes it.
  write(R"([builds]
Pistol={"sight": "dot"}
Rifle={"sight": ""}
Shotgun={"barrel": "short", "mag": "ext"}
Sniper={"mag": 5}
AK-74="folded"
[presets]
list=[{"gun": "Shotgun", "name": "BAD", "build": {"barrel": "short", "mag": "ext"}}, {"gun": "Rifle", "name": "lower", "build": {}}, {"gun": "Rifle", "name": "SEVENTEEN LETTERS", "build": {}}, {"gun": "Rifle", "name": "YOURS", "build": {}}, {"gun": "Rifle", "name": "TWIN", "build": {"mag": "ext"}, "extra": 1}, {"gun": "Rifle", "name": "TWIN", "build": {}}, {"gun": "Katana", "name": "K", "build": {}}, "x", {"gun": "M4A1", "name": "GOOD", "build": {"sight": "acog"}}]
)");
  Workbench::load_saved();
  EXPECT_EQ(Player::builds[0], (GunBuild{{"sight", "dot"}}));
  EXPECT_EQ(Player::builds[RIFLE], (GunBuild{{"sight", ""}}));  // fits nothing, yet is not empty
  EXPECT_EQ(Player::builds[SHOTGUN], (GunBuild{{"barrel", "short"}}));
  EXPECT_TRUE(Player::builds[3].empty());
  EXPECT_TRUE(Player::builds[4].empty());
  EXPECT_TRUE(Player::builds[5].empty());  // a missing key: the gun as it comes
  ASSERT_EQ(Workbench::presets.size(), 2u);
  EXPECT_EQ(Workbench::presets[0].name, "TWIN");
  EXPECT_EQ(Workbench::presets[0].build, (GunBuild{{"mag", "ext"}}));
  EXPECT_EQ(Workbench::presets[1].name, "GOOD");

  // Once per run: a second load, even of another file, changes nothing.
  write("[builds]\nPistol={}\n[presets]\nlist=[]\n");
  Workbench::load_saved();
  EXPECT_EQ(Player::builds[0], (GunBuild{{"sight", "dot"}}));
  EXPECT_EQ(Workbench::presets.size(), 2u);
}

TEST_F(WorkbenchStore, AFileThatCannotBeParsedIsKeptAside) {
  Player::builds[RIFLE] = {{"mag", "ext"}};
  write("[builds]\nthis is not a config line\n");
  Workbench::load_saved();
  EXPECT_EQ(Player::builds[RIFLE], (GunBuild{{"mag", "ext"}}));
  EXPECT_TRUE(Workbench::presets.empty());
  ASSERT_EQ(Workbench::save_preset("Rifle", "new", {}), "");
  std::ifstream bad(Workbench::path() + ".bad");
  std::stringstream text;
  text << bad.rdbuf();
  EXPECT_EQ(text.str(), "[builds]\nthis is not a config line\n");
}

// One line that cannot be read costs that line only: the rest of the store loads, and the next
// save writes it back with the new preset, while the damaged file is kept as it was.
TEST_F(WorkbenchStore, ABadLineKeepsTheOtherPresetsAndBuildsThroughASave) {
  const std::string damaged = R"([builds]
Rifle={"mag": "ext"}
Sniper={"sight": 
[presets]
list=[{"gun": "Rifle", "name": "LONG", "build": {"mag": "ext"}}, {"gun": "Pistol", "name": "DOT", "build": {"sight": "dot"}}]
)";
  write(damaged);
  Workbench::load_saved();
  EXPECT_EQ(Player::builds[RIFLE], (GunBuild{{"mag", "ext"}}));
  ASSERT_EQ(Workbench::presets.size(), 2u);
  ASSERT_EQ(Workbench::save_preset("Rifle", "short", {}), "");

  reset();
  Workbench::load_saved();
  EXPECT_EQ(Player::builds[RIFLE], (GunBuild{{"mag", "ext"}}));
  EXPECT_EQ(names("Rifle"), (std::vector<std::string>{"LONG", "SHORT"}));
  EXPECT_EQ(names("Pistol"), (std::vector<std::string>{"DOT"}));
  std::ifstream bad(Workbench::path() + ".bad");
  std::stringstream text;
  text << bad.rdbuf();
  EXPECT_EQ(text.str(), damaged);
}

// A crafted store cannot hold the menu: a build of more entries than its gun has slots is
// refused before it is read, and presets past a gun's limit are dropped (the limit a save
// keeps), while the other guns' presets still load.
TEST_F(WorkbenchStore, OversizedBuildsAndPresetListsAreCutAtLoad) {
  Player::builds[RIFLE] = {{"mag", "ext"}};
  std::string wide = "{";
  for (int i = 0; i < 30000; ++i) wide += (i ? ",\"s" : "\"s") + std::to_string(i) + "\":\"\"";
  wide += "}";
  std::string list = "[";
  for (int i = 0; i < 10000; ++i)
    list += R"({"gun": "Pistol", "name": "P)" + std::to_string(i) + R"(", "build": {}}, )";
  list += R"({"gun": "M4A1", "name": "LAST", "build": {}}])";
  Watchdog guard("an oversized workbench store", std::chrono::seconds(120));
  write("[builds]\nRifle=" + wide + "\n[presets]\nlist=" + list + "\n");
  Workbench::load_saved();
  EXPECT_EQ(Player::builds[RIFLE], (GunBuild{{"mag", "ext"}})) << "an invalid stored build leaves the gun's";
  EXPECT_EQ(names("Pistol"), (std::vector<std::string>{"P0", "P1", "P2", "P3", "P4", "P5", "P6", "P7"}));
  EXPECT_EQ(names("M4A1"), std::vector<std::string>{"LAST"});
}

// A write that fails is said so, and the change stands for the run.
TEST_F(WorkbenchStore, AFailedWriteIsReportedAndTheChangeKept) {
  std::ofstream(dir.path() + "/zemro-sandbox") << "a plain file where the data folder should be";
  EXPECT_FALSE(Workbench::save());
  EXPECT_EQ(Workbench::save_preset("Rifle", "kept", {{"mag", "ext"}}), Workbench::WRITE_FAILED);
  EXPECT_TRUE(Workbench::has_preset("Rifle", "KEPT"));
  EXPECT_EQ(Workbench::delete_preset("Rifle", "KEPT"), Workbench::WRITE_FAILED);
  EXPECT_FALSE(Workbench::has_preset("Rifle", "KEPT"));
}
