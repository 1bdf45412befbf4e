// The menu's setup panels: what they read from their files, what they hand the session, the
// map chooser row and the choices that are written at once.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "game/core/game_settings.h"
#include "game/modes/battle_setup.h"
#include "game/modes/halloween_mode.h"
#include "game/modes/halloween_setup.h"
#include "game/modes/kit_panel.h"
#include "game/modes/map_pieces.h"
#include "game/modes/map_row.h"
#include "game/modes/map_store.h"
#include "game/modes/sandbox_setup.h"
#include "game/player/player.h"
#include "platform/storage/config_file.h"
#include "platform/storage/user_data.h"
#include "platform/ui/button.h"
#include "platform/ui/h_slider.h"
#include "support/temp_dir.h"

namespace {
using nlohmann::json;

// Replaces the whole file in the user data folder. Tests call it after making their TempDir and
// before the load, or the panel, that reads the file.
void write(const std::string& file, const std::string& text) {
  std::ofstream(UserData::file(file)) << text;
}
}  // namespace

// Each case writes a single key, so the other values in its row are the defaults: a count of 10,
// RANDOM and an empty kit.
TEST(SandboxSetupFile, ReadsClampedValuesAndCleanKits) {
  struct Case {
    const char* lines;
    int count;
    SandboxSetup::Loadout loadout;
    json kit;  ///< the keys to check of the cleaned kit; null: the kit is {}
  };
  using L = SandboxSetup::Loadout;
  // Numbers are cut to whole ones and clamped to 0..40: 7.9 gives 7 and 1e300 gives 40. A value of
  // the wrong type gives the default instead, so a quoted "12" is 10. In a kit, a personality may
  // be an index, 0 being COWARD, but 7 is out of range and becomes CURIOUS; a 1 for pads is no
  // bool and becomes false.
  const Case cases[] = {
      {"count=55", 40, L::RANDOM, nullptr},
      {"count=-3", 0, L::RANDOM, nullptr},
      {"count=7.9", 7, L::RANDOM, nullptr},
      {"count=1e300", 40, L::RANDOM, nullptr},
      {"count=\"12\"", 10, L::RANDOM, nullptr},
      {"loadout=\"CHOSEN\"", 10, L::RANDOM, nullptr},
      {"loadout=\"chosen\"", 10, L::CHOSEN, nullptr},
      {"kit=[1, 2]", 10, L::RANDOM, nullptr},
      {"kit={\"weapon\": 9}", 10, L::RANDOM, {{"personality", "CURIOUS"}, {"parts", ""}}},
      {"kit={\"weapon\": 2.5}", 10, L::RANDOM, {{"belt", 0}}},
      {"kit={\"weapon\": \"2\"}", 10, L::RANDOM, {{"vest", false}}},
      {"kit={\"weapon\": 2, \"personality\": 0, \"belt\": 5, \"pads\": 1, \"parts\": 3}",
       10,
       L::RANDOM,
       {{"weapon", 2}, {"personality", "COWARD"}, {"belt", 0}, {"pads", false}, {"parts", ""}}},
      {"kit={\"personality\": \"AGGRESSIVE\", \"belt\": 1, \"melee\": 0}",
       10,
       L::RANDOM,
       {{"personality", "AGGRESSIVE"}, {"belt", 1}, {"melee", 0}}},
      {"kit={\"personality\": 7}", 10, L::RANDOM, {{"personality", "CURIOUS"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lines);
    TempDir tmp;
    // The choices are static and outlive a case. Without this reset, a key absent from the next
    // file could show the value of the case before.
    SandboxSetup::init();
    write(SandboxSetup::FILE, std::string("[sandbox]\n") + c.lines + "\n");
    SandboxSetup::load_saved();
    EXPECT_EQ(SandboxSetup::count, c.count);
    EXPECT_EQ(SandboxSetup::loadout, c.loadout);
    if (c.kit.is_null()) {
      EXPECT_EQ(SandboxSetup::kit_picks, json::object());
      continue;
    }
    for (const auto& [key, value] : c.kit.items()) EXPECT_EQ(SandboxSetup::kit_picks[key], value) << key;
    // A bad weapon is left out altogether, unlike the other keys, which get a default. The loop
    // above indexes only the keys it expects, so it cannot have added "weapon" itself.
    if (!c.kit.contains("weapon")) EXPECT_FALSE(SandboxSetup::kit_picks.contains("weapon"));
  }
  SandboxSetup::init();
}

TEST(SandboxSetup, HandsTheSessionRandomOrTheChosenKitAndSavesFourKeys) {
  TempDir tmp;
  SandboxSetup::init();
  // Player::builds is static too, so builds left by another test would otherwise reach the kit
  // checked here.
  Player::builds = {};
  SandboxSetup::count = 5;
  {
    SandboxSetup panel;
    // Under RANDOM the session gets an empty kit, whatever the kit panel holds.
    EXPECT_EQ(panel.settings().to_json(), (json{{"count", 5}, {"kit", json::object()}}));
    EXPECT_FALSE(panel.kit_panel()->is_visible());
    panel.open();
    panel.start_button()->press();
  }
  ConfigFile cfg;
  ASSERT_TRUE(cfg.load(UserData::file(SandboxSetup::FILE)));
  EXPECT_EQ(cfg.keys(SandboxSetup::SECTION).size(), 4u);
  // START keeps the kit panel's picks in the stored form, even under RANDOM.
  const json stored = *cfg.get(SandboxSetup::SECTION, "kit");
  // -1 stands for no gun; it is stored as a pick like any other, in line with the NONE chip lit by
  // default further down.
  EXPECT_EQ(stored["weapon"], -1);
  EXPECT_EQ(stored["parts"], "");
  EXPECT_FALSE(stored.contains("build"));

  SandboxSetup panel;
  // This build is there when YOURS is picked and is replaced before settings() is called, so the
  // two moments can be told apart.
  Player::builds[Gun::SHOTGUN] = GunBuild{{"barrel", "short"}};
  EXPECT_EQ(panel.loadout_chip(SandboxSetup::Loadout::CHOSEN)->text(), "CHOSEN - ALL ALIKE");
  panel.loadout_chip(SandboxSetup::Loadout::CHOSEN)->press();
  EXPECT_TRUE(panel.kit_panel()->is_visible());
  ASSERT_NE(panel.kit_panel()->chip("RANDOM"), nullptr) << "the RANDOM character chip is offered";
  EXPECT_TRUE(panel.kit_panel()->chip("NONE")->is_pressed()) << "no gun by default";
  panel.kit_panel()->chip("SHOTGUN")->press();
  panel.kit_panel()->chip("YOURS")->press();
  panel.kit_panel()->chip("VEST")->press();
  EXPECT_EQ(SandboxSetup::kit_picks["weapon"], 2);
  EXPECT_EQ(SandboxSetup::kit_picks["parts"], "YOURS");
  // The pick stores only the word "YOURS", never a copy of the build, so later changes to the
  // build still count.
  EXPECT_FALSE(SandboxSetup::kit_picks.contains("build"));
  // The build is looked up when the session starts, not when it was picked.
  Player::builds[Gun::SHOTGUN] = GunBuild{{"muzzle", "choke"}};
  // settings() turns the stored picks into the session's form: "parts" goes, and "build" takes its
  // place with the build of this moment, the choke and not the short barrel.
  const json kit = panel.settings().kit;
  EXPECT_EQ(kit["build"], (json{{"muzzle", "choke"}}));
  EXPECT_EQ(kit["personality"], "CURIOUS");
  EXPECT_TRUE(kit["vest"]);
  EXPECT_FALSE(kit.contains("parts"));
  // No START this time: closing the panel must write the file as well. The init() that follows
  // clears the statics, so what load_saved() brings back can only come from disk.
  panel.open();
  panel.close();
  SandboxSetup::init();
  SandboxSetup::load_saved();
  EXPECT_EQ(SandboxSetup::loadout, SandboxSetup::Loadout::CHOSEN);
  EXPECT_EQ(SandboxSetup::kit_picks["parts"], "YOURS");
  EXPECT_EQ(SandboxSetup::kit_picks["weapon"], 2);
  Player::builds = {};
  SandboxSetup::init();
}

TEST(MapRow, ADeletedMapShowsTheHallAndTheRowWraps) {
  TempDir tmp;
  std::string id = MapStore::save_map(MapPieces::blank("GONE"));
  ASSERT_NE(id, "");
  MapStore::delete_map(id);
  // The row reads and sets the choice through these two callbacks, which refer to the local id. So
  // the test can change id behind the row's back, and id must outlive the row.
  MapRow row([&] { return id; }, [&](const std::string& next) { id = next; });
  EXPECT_EQ(row.button()->text(), "THE HALL   >");
  // An id that is not in the list steps to the hall, the empty id, and only the next press reaches
  // the first built-in.
  row.button()->press();
  EXPECT_EQ(id, "");
  EXPECT_EQ(row.button()->text(), "THE HALL   >");
  row.button()->press();
  EXPECT_EQ(id, "builtin:arena");
  EXPECT_EQ(row.button()->text(), "ARENA   >");
  const std::string mine = MapStore::save_map(MapPieces::blank("MINE"));
  // From the arena the first step gives the warehouse and the second the map just saved, so the
  // row sees maps added after it was made.
  row.step();
  row.step();
  EXPECT_EQ(id, mine);
  EXPECT_EQ(row.button()->text(), "MINE   >");
  row.step();
  EXPECT_EQ(id, "") << "the last map wraps to the hall";

  // A map deleted in the editor while the row was out of sight: it shows the hall again.
  id = mine;
  row.renew();
  row.hide();
  row.frame_update(0);
  // The file goes while the row is hidden, and id still names it. Showing the row does not renew
  // the text by itself; the first frame in sight does, hence the two checks around frame_update.
  MapStore::delete_map(mine);
  row.show();
  EXPECT_EQ(row.button()->text(), "MINE   >");
  row.frame_update(0);
  EXPECT_EQ(row.button()->text(), "THE HALL   >");
}

TEST(BattleSetup, ModesLightOneChipAndAreWrittenAtOnce) {
  TempDir tmp;
  BattleSetup::init();
  {
    BattleSetup panel;
    EXPECT_FALSE(BattleSetup::deathmatch);
    EXPECT_EQ(panel.subtitle_text(), BattleSetup::POINT_SUBTITLE);
    EXPECT_EQ(panel.map_chooser()->button()->text(), "THE HALL   >");
    // The second press falls on a chip that is already lit and must leave it lit: the pair works
    // as a choice, not as two switches.
    for (int i = 0; i < 2; ++i) {
      panel.mode_chip(true)->press();
      EXPECT_TRUE(panel.mode_chip(true)->is_pressed());
      EXPECT_FALSE(panel.mode_chip(false)->is_pressed());
    }
    EXPECT_EQ(panel.subtitle_text(), "T W O   T E A M S ,   F I R S T   T O   50");
    EXPECT_EQ(
        panel.note_text(),
        "PLACE THE ZEMROS OF BOTH TEAMS: WHERE THEY STAND IS WHERE THEIR SIDE COMES BACK. EVERY ONE OF THE\n"
        "OTHER SIDE KILLED IS A POINT; 50 WINS. NO MORE THAN 6 DEAD LIE ABOUT. C ON A ZEMRO TAKES HIM OVER.");
  }
  // The program quits without START: the next run still finds DEATHMATCH.
  BattleSetup::init();
  // init() has just put the mode back to its default, so the true found below was read from the
  // file while this panel was made.
  BattleSetup panel;
  EXPECT_TRUE(BattleSetup::deathmatch);
  EXPECT_TRUE(panel.mode_chip(true)->is_pressed());
  // Values that merely look like true, a word, a number or a quoted string, leave the default
  // false.
  for (const char* text : {"yes", "1", "\"true\""}) {
    BattleSetup::init();
    write(BattleSetup::FILE, std::string("[battle]\ndeathmatch=") + text + "\n");
    BattleSetup::load_saved();
    EXPECT_FALSE(BattleSetup::deathmatch) << text;
  }
  BattleSetup::init();
}

TEST(HalloweenSetup, CountIsClampedAndSavedOnStart) {
  struct Case {
    const char* text;
    int count;
  };
  // The range is 1 to 20, so 0 gives 1 and 25 gives 20. A fraction is cut, 7.5 to 7, and a quoted
  // number is ignored for the default of 6.
  for (const Case c : {Case{"0", 1}, Case{"25", 20}, Case{"7.5", 7}, Case{"-1e300", 1}, Case{"\"9\"", 6}}) {
    TempDir tmp;
    HalloweenMode::init();
    write(HalloweenMode::FILE, std::string("[halloween]\ncount=") + c.text + "\n");
    // Making the panel reads the file, so the file has to be written before this line.
    HalloweenSetup panel;
    EXPECT_EQ(HalloweenMode::count, c.count) << c.text;
    EXPECT_EQ(panel.count_text(), std::to_string(c.count)) << c.text;
  }
  TempDir tmp;
  HalloweenMode::init();
  HalloweenSetup panel;
  EXPECT_EQ(panel.count_text(), "6") << "without the file";
  panel.count_slider()->set_value(20);
  bool saved_first = false;
  // The handler reads the file while the signal is being sent, so it finds 20 only if the panel
  // saves before it tells the listeners to start. The fallback of 0 makes a missing key fail as
  // well.
  panel.start.connect([&] {
    ConfigFile cfg;
    saved_first = cfg.load(UserData::file(HalloweenMode::FILE)) && cfg.get_int("halloween", "count", 0) == 20;
  });
  panel.open();
  panel.start_button()->press();
  EXPECT_TRUE(saved_first);
  HalloweenMode::init();
}

TEST(PlayAsRow, SetsAndSavesThePlayAsSettingAtOnce) {
  TempDir tmp;
  GameSettings::play_as = 0;
  auto row = SandboxSetup::play_as_row();
  // The chips are found by position: the row's second child holds them, the body first and the
  // arms second. The row owns them, so these pointers last only as long as it does.
  auto* chips = row->children()[1].get();
  auto* arms = dynamic_cast<Button*>(chips->children()[1].get());
  auto* body = dynamic_cast<Button*>(chips->children()[0].get());
  EXPECT_EQ(arms->text(), "ARMS - THE GUN IN FRONT OF THE EYE");
  EXPECT_TRUE(body->is_pressed());
  arms->press();
  EXPECT_EQ(GameSettings::play_as, 1);
  EXPECT_TRUE(arms->is_pressed());
  EXPECT_FALSE(body->is_pressed());
  ConfigFile cfg;
  EXPECT_TRUE(cfg.load(GameSettings::file_path()));
  GameSettings::play_as = 0;
}
