// lan.cfg: defaults, clamps and the mode rule on loading, one load a run, and saving.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>

#include "game/lan/lan_session.h"
#include "platform/storage/config_file.h"
#include "platform/storage/user_data.h"
#include "support/temp_dir.h"

namespace {

// The settings are static members of LanSession and outlive a test, so the defaults are put back
// both before and after each one; otherwise a value, or the fact that a load has already happened,
// would carry over to the next test. USERNAME is taken out of the environment as well, because a
// missing file makes the player's name come from it.
class LanSettings : public ::testing::Test {
 protected:
  void SetUp() override {
    had_user_ = std::getenv("USERNAME") != nullptr;
    // Copied into a string at once: the pointer from getenv may no longer be valid after the
    // unsetenv below. had_user_ keeps an unset variable apart from an empty one, so TearDown can
    // restore either.
    if (had_user_) old_user_ = std::getenv("USERNAME");
    unsetenv("USERNAME");
    LanSession::init_settings();
  }
  void TearDown() override {
    if (had_user_)
      setenv("USERNAME", old_user_.c_str(), 1);
    else
      unsetenv("USERNAME");
    LanSession::init_settings();
  }
  static std::string path() { return UserData::file(LanSession::FILE); }
  static void write(const std::string& text) {
    // An ofstream does not create folders, so this has to come first. Opening then empties the
    // file, so each write replaces the text before it, and the temporary stream closes at the end
    // of its statement, before a load reads.
    std::filesystem::create_directories(UserData::folder());
    std::ofstream(path()) << text;
  }

  TempDir dir;

 private:
  bool had_user_ = false;
  std::string old_user_;
};

TEST_F(LanSettings, AMissingFileGivesTheDefaultsAndTheUsersName) {
  setenv("USERNAME", "ann", 1);
  LanSession::load_saved();
  EXPECT_EQ(LanSession::player_name, "ann");
  EXPECT_EQ(LanSession::game_name, "ANN'S GAME");
  EXPECT_EQ(LanSession::max_players, 4);
  EXPECT_EQ(LanSession::bots, 6);
  EXPECT_EQ(LanSession::mode, LanMatchMode::PVP);
  EXPECT_EQ(LanSession::map_id, "");

  // Without this reset the next load would do nothing, as one has already run. An empty USERNAME
  // then counts like a missing one and gives PLAYER.
  LanSession::init_settings();
  setenv("USERNAME", "", 1);
  LanSession::load_saved();
  EXPECT_EQ(LanSession::player_name, "PLAYER");
  EXPECT_EQ(LanSession::game_name, "PLAYER'S GAME");
}

TEST_F(LanSettings, ValuesAreCutClampedAndTheModeRuleApplied) {
  struct Case {
    const char* line;
    std::function<bool()> holds;
  };
  // Numbers are held to 2..8 players and 0..16 bots, a fraction is cut (5.7 gives 5), and a value
  // of the wrong type or an unknown mode leaves the default.
  const Case cases[] = {
      {"max_players=1", [] { return LanSession::max_players == 2; }},
      {"max_players=12", [] { return LanSession::max_players == 8; }},
      {"max_players=5.7", [] { return LanSession::max_players == 5; }},
      {"max_players=\"six\"", [] { return LanSession::max_players == 4; }},
      {"bots=40", [] { return LanSession::bots == 16; }},
      {"bots=-3", [] { return LanSession::bots == 0; }},
      {"mode=\"ctf\"", [] { return LanSession::mode == LanMatchMode::PVP; }},
      {"mode=\"halloween\"", [] { return LanSession::mode == LanMatchMode::HALLOWEEN; }},
      {"name=\"ABCDEFGHIJKLMNOPQRSTUVWXYZ0123\"",
       [] {
         // The name is cut to 16 characters, A to P, and the game's default name is built from the
         // cut name. A game name given in the file is cut to 24.
         return LanSession::player_name == "ABCDEFGHIJKLMNOP" &&
                LanSession::game_name == "ABCDEFGHIJKLMNOP'S GAME";
       }},
      {"game=\"A GAME NAME OF THIRTY LETTERS\"",
       [] { return LanSession::game_name == "A GAME NAME OF THIRTY LE"; }},
      {"map=\"builtin:arena\"", [] { return LanSession::map_id == "builtin:arena"; }},
  };
  for (const Case& c : cases) {
    LanSession::init_settings();
    write(std::string("[lan]\n") + c.line + "\n");
    LanSession::load_saved();
    EXPECT_TRUE(c.holds()) << c.line;
  }
}

TEST_F(LanSettings, TheFileIsReadOncePerRunAndSavedWhole) {
  write("[lan]\nname=\"ANN\"\n");
  LanSession::load_saved();
  write("[lan]\nname=\"CID\"\n");
  LanSession::load_saved();
  EXPECT_EQ(LanSession::player_name, "ANN") << "the second load does not read the file";

  LanSession::game_name = "ANN'S DEN";
  LanSession::max_players = 6;
  LanSession::bots = 0;
  LanSession::mode = LanMatchMode::HALLOWEEN;
  LanSession::map_id = "builtin:warehouse";
  ASSERT_EQ(LanSession::save(), "");
  ConfigFile cfg;
  ASSERT_TRUE(cfg.load(path()));
  EXPECT_EQ(cfg.keys("lan"),
            (std::vector<std::string>{"name", "game", "max_players", "bots", "mode", "map"}));
  // Clears the values and lets the file be read again, so what follows can only come from the
  // saved file. The 0 bots show that a saved zero is not taken for a missing value, which would
  // give 6.
  LanSession::init_settings();
  LanSession::load_saved();
  EXPECT_EQ(LanSession::player_name, "ANN");
  EXPECT_EQ(LanSession::game_name, "ANN'S DEN");
  EXPECT_EQ(LanSession::max_players, 6);
  EXPECT_EQ(LanSession::bots, 0);
  EXPECT_EQ(LanSession::mode, LanMatchMode::HALLOWEEN);
  EXPECT_EQ(LanSession::map_id, "builtin:warehouse");
}

}  // namespace
