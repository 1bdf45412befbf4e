/*
 * Runs the sound service on an offline audio server and judges it by what it leaves behind: bus
 * routing, the state of its pool players, the streams it holds and the lines it prints to stderr.
 * The fixture restarts the server and resets the game around each test, and make() points the
 * service at an asset folder and builds it. Calls to play(), play_at() and ui() then show up as
 * volume, pitch, position or stream on the player that took them. Several tests count calls from a
 * fresh pool, so an extra sound played earlier in a test would shift which player they look at.
 */
#include "game/core/sfx.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "game/core/game.h"
#include "platform/audio/audio_effect_limiter.h"
#include "platform/audio/audio_effect_low_pass.h"
#include "platform/audio/audio_player.h"
#include "platform/audio/audio_player_3d.h"
#include "platform/audio/audio_server.h"
#include "platform/audio/audio_stream.h"
#include "platform/scene/scene.h"
#include "platform/system/system.h"
#include "support/temp_dir.h"

namespace {
// The assets the build synthesized, beside the tests' own folder.
std::string built_assets() {
  // With the variable unset, the folder is taken relative to the test program: its own directory,
  // one level up, then assets.
  const std::string build = System::env("ZEMRO_BUILD_DIR");
  return (build.empty() ? System::executable_dir() + "/.." : build) + "/assets";
}

struct SfxTest : ::testing::Test {
  void SetUp() override {
    // Shut down first, so that buses and effects from an earlier test cannot enter the exact
    // counts checked below.
    AudioServer::get().shutdown();
    AudioServer::get().start_offline();
    Game::get().reset();
    Game::get().net_hook = nullptr;
  }
  void TearDown() override {
    // The service goes before the server, so its players are destroyed while the server is still
    // running. When a test has moved sfx into a scene this pointer is already null and the reset
    // does nothing.
    sfx.reset();
    // A test's hook captures its local variables by reference and must not outlive the test body.
    Game::get().net_hook = nullptr;
    AudioServer::get().shutdown();
  }
  Sfx& make(const std::string& assets = built_assets()) {
    // Set before the constructor runs, because the constructor already loads the recorded takes
    // from this folder. The value is static and stays until the next make().
    Sfx::asset_dir = assets;
    sfx = std::make_unique<Sfx>();
    return *sfx;
  }
  std::unique_ptr<Sfx> sfx;
};
}  // namespace

TEST_F(SfxTest, BusesSendWhereTheyShouldWithTheirEffects) {
  make();
  AudioServer& audio = AudioServer::get();
  EXPECT_EQ(audio.bus_send(Sfx::BUS), AudioServer::MASTER);
  EXPECT_EQ(audio.bus_send(Sfx::UI_BUS), AudioServer::MASTER);
  EXPECT_EQ(audio.bus_send(Sfx::MUSIC_BUS), AudioServer::MASTER);
  EXPECT_EQ(audio.bus_send("SfxShaded"), Sfx::BUS);
  EXPECT_EQ(audio.bus_send("SfxMuffled"), Sfx::BUS);
  // The cast gives null for an effect of another type, so the assertion stops the test before the
  // pointer is used.
  auto* limiter = dynamic_cast<AudioEffectLimiter*>(audio.bus_effect(Sfx::BUS, 0));
  ASSERT_NE(limiter, nullptr);
  EXPECT_FLOAT_EQ(limiter->ceiling_db(), -1.0f);
  auto* shaded = dynamic_cast<AudioEffectLowPass*>(audio.bus_effect("SfxShaded", 0));
  auto* muffled = dynamic_cast<AudioEffectLowPass*>(audio.bus_effect("SfxMuffled", 0));
  ASSERT_TRUE(shaded && muffled);
  EXPECT_FLOAT_EQ(shaded->cutoff_hz(), 2500.0f);
  EXPECT_FLOAT_EQ(muffled->cutoff_hz(), 900.0f);
  // Master, the effects, interface and music buses, and the two filtered ones: 1 + 3 + 2 = 6.
  EXPECT_EQ(audio.bus_count(), 6);

  // A second service (a restarted program part) finds the buses and adds nothing.
  Sfx again;
  EXPECT_EQ(audio.bus_count(), 6);
  EXPECT_EQ(audio.bus_effect_count(Sfx::BUS), 1);
  EXPECT_EQ(audio.bus_effect_count("SfxShaded"), 1);
}

// Rotation can be seen only while every player is busy: an idle one would be taken first.
TEST_F(SfxTest, FullPoolsStealInRotation) {
  Sfx& s = make();
  // Every call gets its own volume, so the player that took a call can be told by it.
  for (int call = 0; call < Sfx::POOL_2D_SIZE; ++call) s.play("flesh", float(-call));
  // Call i went to player i, so the volumes run 0, -1, ... -23 and the next player to be stolen is
  // 0.
  for (int i = 0; i < Sfx::POOL_2D_SIZE; ++i) EXPECT_FLOAT_EQ(s.pool_2d(i)->volume_db(), float(-i));
  s.play("flesh", 5.0f);  // the 25th
  EXPECT_FLOAT_EQ(s.pool_2d(0)->volume_db(), 5.0f);
  EXPECT_TRUE(s.pool_2d(0)->is_playing());
  s.play("flesh", 6.0f);  // the 26th
  EXPECT_FLOAT_EQ(s.pool_2d(1)->volume_db(), 6.0f);
  // Player 2 still has the third call's volume: each steal moves on by one player and touches no
  // other.
  EXPECT_FLOAT_EQ(s.pool_2d(2)->volume_db(), -2.0f);

  // The <= makes one call more than there are players. That last call steals player 0 and brings
  // its own position and volume, while player 1 keeps the -1 of the second call.
  for (int call = 0; call <= Sfx::POOL_3D_SIZE; ++call) s.play_at("flesh", {float(call), 0, 0}, float(-call));
  EXPECT_FLOAT_EQ(s.pool_3d(0)->volume_db(), -float(Sfx::POOL_3D_SIZE));
  EXPECT_FLOAT_EQ(s.pool_3d(0)->global_position().x, float(Sfx::POOL_3D_SIZE));
  EXPECT_FLOAT_EQ(s.pool_3d(1)->volume_db(), -1.0f);
}

TEST_F(SfxTest, AnIdlePlayerIsTakenBeforeAnyIsStolen) {
  Sfx& s = make();
  for (int call = 0; call < Sfx::POOL_2D_SIZE + 1; ++call) s.play("flesh");  // index now 1
  // The search would start at the busy player 1. Player 7 is the only idle one, so the next sound
  // must go there and leave player 1 at its volume of 0.
  s.pool_2d(7)->stop();
  s.play("hit", -3.0f);
  EXPECT_FLOAT_EQ(s.pool_2d(7)->volume_db(), -3.0f);
  EXPECT_FLOAT_EQ(s.pool_2d(1)->volume_db(), 0.0f);
}

TEST_F(SfxTest, PlayersGetTheVariedPitchAndTheirSettings) {
  Sfx& s = make();
  // Forty calls are more than the 24 players of the 2D pool, so each of them has been given a
  // pitch before the ranges are read.
  for (int i = 0; i < 40; ++i) {
    s.play("reload", 0.0f, 2.0f);
    s.play_at("reload", {0, 0, 0}, 0.0f, 2.0f);
  }
  for (int i = 0; i < Sfx::POOL_2D_SIZE; ++i) {
    // The variation multiplies the caller's pitch: 2.0 may become 1.86 to 2.14 here and 1.8 to 2.2
    // in the 3D pool. The 1e-5 allows for float rounding at the ends.
    EXPECT_GE(s.pool_2d(i)->pitch_scale(), 2.0f * 0.93f - 1e-5f);
    EXPECT_LE(s.pool_2d(i)->pitch_scale(), 2.0f * 1.07f + 1e-5f);
    EXPECT_EQ(s.pool_2d(i)->bus(), Sfx::BUS);
  }
  for (int i = 0; i < Sfx::POOL_3D_SIZE; ++i) {
    AudioPlayer3D* p = s.pool_3d(i);
    EXPECT_GE(p->pitch_scale(), 2.0f * 0.9f - 1e-5f);
    EXPECT_LE(p->pitch_scale(), 2.0f * 1.1f + 1e-5f);
    EXPECT_FLOAT_EQ(p->reference_distance(), 6.0f);
    EXPECT_FLOAT_EQ(p->air_absorption_db(), Sfx::AIR_DB);
    EXPECT_EQ(p->attenuation(), AudioPlayer3D::Attenuation::INVERSE);
  }
}

TEST_F(SfxTest, HostAnnouncesPositionalSoundsWithTheCallersPitch) {
  Sfx& s = make();
  std::vector<std::pair<std::string, nlohmann::json>> sent;
  Game::get().net_hook = [&](const std::string& kind, const nlohmann::json& args) {
    sent.push_back({kind, args});
  };
  s.play_at("boom", {1.0f, 2.0f, -3.0f}, 6.0f);
  s.play("boom");                         // the local player's own sound: not announced
  s.play_at("no_such_sound", {0, 0, 0});  // unknown: not announced
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].first, "sfx");
  // Name, position, volume and pitch, in that order. The pitch is the 1.0 the caller left at its
  // default, not the value between 0.9 and 1.1 drawn for the local player.
  EXPECT_EQ(sent[0].second, nlohmann::json::parse(R"(["boom", [1.0, 2.0, -3.0], 6.0, 1.0])"));
  AudioPlayer3D* p = s.pool_3d(0);
  EXPECT_TRUE(p->is_playing());
  EXPECT_FLOAT_EQ(p->volume_db(), 6.0f);
  EXPECT_GE(p->pitch_scale(), 0.9f - 1e-5f);
  EXPECT_LE(p->pitch_scale(), 1.1f + 1e-5f);
}

TEST_F(SfxTest, UnknownNamesPlayNothing) {
  Sfx& s = make();
  s.play("no_such_sound");
  s.play_at("no_such_sound", {0, 0, 0});
  for (int i = 0; i < Sfx::POOL_2D_SIZE; ++i) EXPECT_FALSE(s.pool_2d(i)->is_playing());
  for (int i = 0; i < Sfx::POOL_3D_SIZE; ++i) EXPECT_FALSE(s.pool_3d(i)->is_playing());
  s.ui("no_such_sound");
  EXPECT_FALSE(s.ui_player()->is_playing());
}

TEST_F(SfxTest, RecordedNamesDrawAmongTheirTakes) {
  Sfx& s = make();
  const struct {
    const char* name;
    size_t takes;
  } cases[] = {{"pistol", 3}, {"rifle", 3}, {"concrete", 4}, {"katana_wall", 3},
               {"swish", 3},  {"kick", 3},  {"grunt", 3}};
  for (const auto& c : cases) {
    ASSERT_EQ(s.takes(c.name).size(), c.takes) << c.name;
    // The streams map holds one stream for each name; for a recorded name that is its first take.
    EXPECT_EQ(s.streams.at(c.name), s.takes(c.name).front()) << c.name;
  }
  EXPECT_EQ(s.streams.size(), 18u);  // 11 synthesized and 7 recorded names
  std::set<const AudioStream*> heard;
  // Takes are drawn at random. With even odds among three, 60 plays miss one of them with a chance
  // of about 3 x (2/3)^60, less than one in a billion.
  for (int i = 0; i < 60; ++i) {
    s.play("pistol");
    for (int p = 0; p < Sfx::POOL_2D_SIZE; ++p)
      if (s.pool_2d(p)->is_playing()) heard.insert(s.pool_2d(p)->stream().get());
  }
  std::set<const AudioStream*> expected;
  for (const auto& t : s.takes("pistol")) expected.insert(t.get());
  // Equality works both ways: every take was heard, and no stream from outside the list was.
  EXPECT_EQ(heard, expected);
}

TEST_F(SfxTest, MissingAssetsLeaveTheirNamesSilentWithOneLineEach) {
  TempDir empty;
  ::testing::internal::CaptureStderr();
  Sfx& s = make(empty.path());
  const std::string built = ::testing::internal::GetCapturedStderr();
  int lines = 0;
  for (char c : built) lines += c == '\n';
  // Six names with 3 takes and one with 4: 6 x 3 + 4 = 22.
  EXPECT_EQ(lines, 22);  // one for each recorded take
  // A name without any loaded take has no entry at all, not an entry holding null.
  EXPECT_EQ(s.streams.count("pistol"), 0u);
  EXPECT_EQ(s.streams.size(), 11u);  // the synthesized sounds are all there
  s.play("pistol");
  s.play_at("grunt", {0, 0, 0});
  // In an unused pool the first accepted call takes player 0, so looking at that one is enough.
  EXPECT_FALSE(s.pool_2d(0)->is_playing());
  EXPECT_FALSE(s.pool_3d(0)->is_playing());

  ::testing::internal::CaptureStderr();
  s.ui("hover");
  s.ui("hover");  // tried once: the second call is quiet
  const std::string hover = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(std::count(hover.begin(), hover.end(), '\n'), 1);
  EXPECT_FALSE(s.ui_player()->is_playing());

  ::testing::internal::CaptureStderr();
  EXPECT_EQ(s.asset("assets/sfx/room_tone"), nullptr);
  // A failed load is remembered too: the second request returns null without printing again.
  EXPECT_EQ(s.asset("assets/sfx/room_tone"), nullptr);
  const std::string tone = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(std::count(tone.begin(), tone.end(), '\n'), 1);
}

TEST_F(SfxTest, AFolderInPlaceOfASoundLeavesItSilentWithOneLine) {
  TempDir assets;
  // A directory carrying the sound file's name: the path exists, yet it cannot be read as a sound.
  std::filesystem::create_directories(assets.file("sfx/menu_hover.wav"));
  // Built before the capture starts, so that complaints about the missing takes are not counted
  // with the hover sound's single line.
  Sfx& s = make(assets.path());
  ::testing::internal::CaptureStderr();
  EXPECT_NO_THROW(s.ui("hover"));
  const std::string said = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
  EXPECT_NE(said.find("menu_hover"), std::string::npos) << said;
  EXPECT_FALSE(s.ui_player()->is_playing());
}

TEST_F(SfxTest, AssetsByPathLoadOnceAndStay) {
  Sfx& s = make();
  const std::shared_ptr<AudioStream> tone = s.asset("assets/sfx/room_tone");
  ASSERT_NE(tone, nullptr);
  EXPECT_GT(tone->length_s(), 1.0);
  // Compares pointers, so an equal but separately loaded stream would fail.
  EXPECT_EQ(s.asset("assets/sfx/room_tone"), tone);  // the same stream, not a second load
  EXPECT_NE(s.asset("assets/music/beneath_a_heavy_sky"), nullptr);
}

TEST_F(SfxTest, HoverPlaysOnTheInterfaceBusAndOverlaps) {
  Sfx& s = make();
  s.ui("hover");
  s.ui("hover");
  AudioPlayer* ui = s.ui_player();
  EXPECT_TRUE(ui->is_playing());
  // One player holds both sounds as separate voices; the second call does not cut off the first.
  EXPECT_EQ(ui->voice_count(), 2);
  EXPECT_EQ(ui->bus(), Sfx::UI_BUS);
  EXPECT_FLOAT_EQ(ui->volume_db(), -6.0f);
  // Loaded once and kept.
  const AudioStream* first = ui->stream().get();
  s.ui("hover");
  EXPECT_EQ(ui->stream().get(), first);
}

TEST_F(SfxTest, MuteSilencesOnlyTheEffects) {
  Sfx& s = make();
  AudioServer& audio = AudioServer::get();
  s.mute(true);
  // The shaded and muffled buses send into this one, so muting it silences them as well.
  EXPECT_TRUE(audio.is_bus_mute(Sfx::BUS));
  EXPECT_FALSE(audio.is_bus_mute(Sfx::UI_BUS));
  EXPECT_FALSE(audio.is_bus_mute(Sfx::MUSIC_BUS));
  s.mute(false);
  EXPECT_FALSE(audio.is_bus_mute(Sfx::BUS));
}

TEST_F(SfxTest, OnlyTheInterfacePlayerRunsWhileThePauseHolds) {
  Scene scene;
  Sfx& s = make();
  // Only ownership moves, so the reference s stays valid. The scene is a local and takes the
  // service down with it at the end of the test, before TearDown stops the server.
  scene.root()->add_child(std::move(sfx));
  scene.set_paused(true);
  EXPECT_TRUE(s.ui_player()->can_process());
  EXPECT_FALSE(s.pool_2d(0)->can_process());
  EXPECT_FALSE(s.pool_3d(0)->can_process());
  scene.set_paused(false);
  EXPECT_TRUE(s.pool_2d(0)->can_process());
}
