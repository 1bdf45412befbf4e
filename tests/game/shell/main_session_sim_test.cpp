// Building a play session: the start line, reproducible spawning, crowd spots, kits, the
// battle's parking of the player, the menu backdrop and the restart.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "game/core/game.h"
#include "game/core/hall_acoustics.h"
#include "game/core/sfx.h"
#include "game/health/blood.h"
#include "game/lan/lan_client.h"
#include "game/lan/lan_session.h"
#include "game/modes/battle.h"
#include "game/modes/blade_zemro.h"
#include "game/modes/cemetery.h"
#include "game/modes/level.h"
#include "game/modes/pumpkin_zemro.h"
#include "game/player/player.h"
#include "game/ragdoll/active_ragdoll.h"
#include "game/shell/game_views.h"
#include "game/shell/main.h"
#include "platform/audio/audio_player.h"
#include "platform/audio/audio_stream.h"
#include "platform/random/rng.h"
#include "platform/render/camera_3d.h"
#include "platform/render/render_world.h"
#include "platform/scene/scene.h"
#include "platform/system/system.h"

namespace {

// A scene that opens the session view the way the game does.
struct SessionScene {
  Scene scene;
  std::vector<std::string> log;

  SessionScene() {
    Game::install(scene);
    Sfx::install(scene);
    GameViews::register_all(scene);
    Game::get().logged.connect(&scene, [this](const std::string& line) { log.push_back(line); });
  }
  ~SessionScene() {
    Main::battle_mode = false;
    Main::sandbox_setup = std::nullopt;
    Main::lan_mode = LanMode::SOLO;
    Main::halloween = false;
  }
  Main* open() {
    scene.change_view(ViewPaths::MAIN);
    scene.step();
    return main();
  }
  Main* main() const { return dynamic_cast<Main*>(scene.current_view()); }
  std::vector<ActiveRagdoll*> npcs() const {
    std::vector<ActiveRagdoll*> out;
    for (Node* n : scene.nodes_in_group("npc")) out.push_back(dynamic_cast<ActiveRagdoll*>(n));
    return out;
  }
};

// One session in a child process with the given test seed; its spawns as text, one line each.
std::string spawned_under_seed(int64_t seed) {
  int fds[2];
  if (pipe(fds) != 0) return "pipe failed";
  const pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    Game::get().test_seed = seed;
    Rng::global().randomize();  // the session seeds the global generator itself
    SessionScene s;
    s.open();
    std::string out = s.log.empty() ? "no log" : s.log.front();
    for (ActiveRagdoll* r : s.npcs()) {
      const glm::vec3 p = r->global_position();
      char line[160];
      std::snprintf(line, sizeof line, "\n%.4f %.4f %.4f %.4f %d%d%d%d%d%d%d", p.x, p.y, p.z, r->facing(),
                    r->outfit().vest, r->outfit().helmet, r->outfit().vest_new, r->outfit().helmet_new,
                    int(r->outfit().belt), r->outfit().backpack, r->outfit().pads);
      out += line;
    }
    const ssize_t written = write(fds[1], out.data(), out.size());
    _exit(written == ssize_t(out.size()) ? 0 : 1);
  }
  close(fds[1]);
  std::string text;
  char buf[4096];
  for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;) text.append(buf, size_t(n));
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  return text;
}

}  // namespace

TEST(MainSession, TheSameTestSeedStartsTheSameSession) {
  const std::string first = spawned_under_seed(5);
  const std::string second = spawned_under_seed(5);
  EXPECT_EQ(first.substr(0, first.find('\n')), "Test session started - 10 specimens");
  EXPECT_EQ(std::count(first.begin(), first.end(), '\n'), 10);
  EXPECT_EQ(first, second);
  // The seed, not a constant, decides the spawning.
  EXPECT_NE(spawned_under_seed(6), first);
}

TEST(MainSession, DefaultHallSessionIsBuiltInOrder) {
  SessionScene s;
  Main* m = s.open();
  ASSERT_NE(m, nullptr);
  std::vector<std::string> names;
  for (const auto& c : m->children()) names.push_back(c->name());
  const std::vector<std::string> expected_order = {
      "Sun", "Level", "Player", "Hud", "AiDebug", "Spawner", "Workbench", "Arsenal", "PauseMenu", "RoomTone"};
  size_t at = 0;
  for (const std::string& n : names)
    if (at < expected_order.size() && n == expected_order[at]) ++at;
  EXPECT_EQ(at, expected_order.size()) << "children out of the building order";
  EXPECT_EQ(m->player->global_position(), m->level->player_spawn);
  EXPECT_EQ(m->player->spawn_point(), m->level->player_spawn);
  EXPECT_TRUE(m->player->is_in_group("player"));
  EXPECT_EQ(m->player->collision_layer(), Player::LAYER);
  // 8 on shuffled spawn points and 2 on the high spots, the latter turned to yaw 0.
  ASSERT_EQ(s.npcs().size(), 10u);
  EXPECT_EQ(s.log.back(), "Test session started - 10 specimens");
  const auto high = m->level->high_spots();
  for (size_t i = 0; i < high.size(); ++i) {
    ActiveRagdoll* r = s.npcs()[8 + i];
    EXPECT_LT(glm::distance(r->global_position(), high[i]), 1e-4f);
    EXPECT_FLOAT_EQ(r->facing(), 0.0f);
  }
  for (ActiveRagdoll* r : s.npcs()) EXPECT_EQ(r->steering().walk_target.get(), m->player);
}

TEST(MainSession, TheDayRoomToneLoopsOnTheEffectsBusThroughThePause) {
  const std::string kept = Sfx::asset_dir;
  Sfx::asset_dir = System::env("ZEMRO_BUILD_DIR") + "/assets";  // the generated sounds
  SessionScene s;
  Main* m = s.open();
  Sfx::asset_dir = kept;
  auto* tone = dynamic_cast<AudioPlayer*>(m->find_child("RoomTone"));
  ASSERT_NE(tone, nullptr);
  ASSERT_NE(tone->stream(), nullptr) << "the room tone did not load";
  EXPECT_TRUE(tone->stream()->loop());
  EXPECT_EQ(tone->bus(), Sfx::BUS);
  EXPECT_FLOAT_EQ(tone->volume_db(), Main::ROOM_TONE_DB);
  EXPECT_TRUE(tone->is_playing());
  s.scene.set_paused(true);
  for (int i = 0; i < 12; ++i) s.scene.step();
  EXPECT_TRUE(tone->is_playing());
  EXPECT_TRUE(tone->can_process());  // the room does not fall silent in the pause menu
  s.scene.set_paused(false);
}

TEST(MainSession, ThePlayersCameraIsShownAndHeardFromAfterARestartToo) {
  SessionScene s;
  // Coming from the menu, whose backdrop has a camera of its own.
  s.scene.change_view(ViewPaths::MENU);
  s.scene.step_many(3);
  Main* m = s.open();
  for (int round = 0; round < 2; ++round) {
    ASSERT_NE(m, nullptr);
    const RenderWorld& world = s.scene.world().service<RenderWorld>();
    EXPECT_EQ(world.current_camera(), m->player->cam()) << round;
    // The ear of the room acoustics and the audio listener both stand at the shown camera.
    EXPECT_EQ(Sfx::get().hall()->ear(), m->player->cam()) << round;
    Transform3D listener;
    ASSERT_TRUE(world.listener_transform(listener));
    EXPECT_EQ(listener.origin, m->player->cam()->global_position());
    m->restart();
    s.scene.step();
    m = s.main();
  }
}

TEST(MainSession, CrowdSpotsUseSpawnPointsThenHighSpotsThenRings) {
  SessionScene s;
  Main* m = s.open();
  const auto& points = m->level->spawn_points;
  const auto high = m->level->high_spots();
  ASSERT_EQ(points.size(), 10u);
  const auto twelve = m->start_spots(12);
  ASSERT_EQ(twelve.size(), 12u);
  EXPECT_EQ(twelve[8], high[0]);
  EXPECT_EQ(twelve[9], high[1]);
  for (size_t i : {0, 1, 2, 3, 4, 5, 6, 7, 10, 11})
    EXPECT_NE(std::find(points.begin(), points.end(), twelve[i]), points.end()) << i;

  const auto thirty = m->start_spots(30);
  ASSERT_EQ(thirty.size(), 30u);
  for (size_t i = 12; i < 30; ++i) {
    // A ring spot stands clear of every earlier spot and on the floor of its centre.
    for (size_t j = 0; j < i; ++j)
      EXPECT_GE(glm::length(glm::vec2(thirty[i].x - thirty[j].x, thirty[i].z - thirty[j].z)),
                Main::CROWD_GAP);
    EXPECT_NEAR(thirty[i].y, 0.02f, 1e-4f);
  }
  EXPECT_TRUE(m->start_spots(0).empty());
}

TEST(MainSession, KitsGearAndBadIndices) {
  SessionScene s;
  Main* m = s.open();
  const glm::vec3 at{-3.0f, 0.02f, 14.0f};
  EXPECT_NE(dynamic_cast<BladeZemro*>(m->spawn_npc(at, 0.4f, false, {{"melee", 0}})), nullptr);
  ActiveRagdoll* armed = m->spawn_npc(at + glm::vec3(2, 0, 0), 0, false, {{"weapon", 2}});
  ASSERT_TRUE(armed->gun);
  EXPECT_EQ(armed->gun->gun_index(), 2);
  // Handed over: held by the body in the held set-up, not a loose gun anyone may take.
  EXPECT_EQ(armed->gun->holder.get(), armed);
  EXPECT_EQ(armed->gun->collision_layer(), WeaponPickup::HELD_LAYER);
  EXPECT_FALSE(armed->gun->is_free());
  // A gun index outside 0..5 or a melee index other than 0 means none.
  ActiveRagdoll* plain = m->spawn_npc(at + glm::vec3(4, 0, 0), 0, false, {{"weapon", 6}, {"melee", 1}});
  EXPECT_EQ(dynamic_cast<BladeZemro*>(plain), nullptr);
  EXPECT_FALSE(plain->gun);
  // Nor do indices past an int, which narrowed would wrap to the Rifle and the katana.
  ActiveRagdoll* wrapped =
      m->spawn_npc(at + glm::vec3(5, 0, 0), 0, false, {{"weapon", 4294967297ull}, {"melee", 4294967296ull}});
  EXPECT_EQ(dynamic_cast<BladeZemro*>(wrapped), nullptr);
  EXPECT_FALSE(wrapped->gun);
  // Ungeared spawning draws nothing from the gear dice and wears nothing.
  const Rng gear = m->_gear_rng, look = m->_look_rng;
  ActiveRagdoll* bare = m->spawn_npc(at + glm::vec3(6, 0, 0), 0);
  Rng g2 = gear, l2 = look;
  EXPECT_EQ(m->_gear_rng.next_u32(), g2.next_u32());
  EXPECT_EQ(m->_look_rng.next_u32(), l2.next_u32());
  EXPECT_FALSE(bare->outfit().vest || bare->outfit().helmet || bare->outfit().backpack ||
               bare->outfit().pads || bare->outfit().belt != Belt::NONE);
  // A kit dresses the body and fixes its personality.
  ActiveRagdoll* kitted =
      m->spawn_npc(at + glm::vec3(8, 0, 0), 0, false, {{"vest", true}, {"belt", 2}, {"personality", 0}});
  EXPECT_TRUE(kitted->outfit().vest);
  EXPECT_EQ(kitted->outfit().belt, Belt::LIGHT);
  EXPECT_EQ(kitted->personality(), RagdollBody::Personality::COWARD);
}

TEST(MainSession, SandboxSetupSpawnsItsCountWithItsKit) {
  SessionScene s;
  Main::sandbox_setup =
      SandboxSetupRecord::from_json({{"count", 12}, {"kit", {{"weapon", 0}, {"personality", 1}}}});
  s.open();
  ASSERT_EQ(s.npcs().size(), 12u);
  EXPECT_EQ(s.log.back(), "Test session started - 12 specimens");
  for (ActiveRagdoll* r : s.npcs()) {
    EXPECT_TRUE(r->gun);
    EXPECT_EQ(r->personality(), RagdollBody::Personality::AGGRESSIVE);
    EXPECT_FALSE(r->outfit().vest);  // a kit, not the gear dice
  }
}

TEST(MainSession, BattleParksThePlayerAndClearsTheGuns) {
  SessionScene s;
  Main::battle_mode = true;
  Main* m = s.open();
  s.scene.step();
  ASSERT_NE(m->battle, nullptr);
  EXPECT_EQ(m->battle->name(), "Battle");
  EXPECT_EQ(m->player->global_position(), Main::BATTLE_PARK);
  EXPECT_FALSE(m->player->is_in_group("player"));
  EXPECT_EQ(m->player->collision_layer(), 0u);
  EXPECT_EQ(s.scene.group_size("weapon"), 0u);
  EXPECT_EQ(m->spawner, nullptr);
  EXPECT_FALSE(m->keys_enabled);
  EXPECT_TRUE(s.npcs().empty());
}

TEST(MainSession, MenuBackdropSpawnsOnlyTheHighSpots) {
  Scene scene;
  Game::install(scene);
  std::vector<std::string> log;
  Game::get().logged.connect(&scene, [&](const std::string& l) { log.push_back(l); });
  auto backdrop = std::make_unique<Main>();
  backdrop->pause_enabled = false;
  backdrop->initial_specimens = 0;
  Main* m = scene.root()->add_child(std::move(backdrop));
  EXPECT_EQ(scene.group_size("npc"), 2u);
  EXPECT_EQ(log.back(), "Test session started - 2 specimens");
  EXPECT_EQ(m->pause_menu, nullptr);
  EXPECT_NE(m->spawner, nullptr);
  EXPECT_NE(m->arsenal, nullptr);
}

TEST(MainSession, RestartReloadsWithScaleOneAndFreshIds) {
  SessionScene s;
  Main* first = s.open();
  first->session_command("slowmo", false);
  EXPECT_DOUBLE_EQ(s.scene.time_scale(), Main::SLOWMO_SCALE);
  const int clears = Blood::get().clears;
  first->restart();
  EXPECT_DOUBLE_EQ(s.scene.time_scale(), 1.0);
  EXPECT_EQ(Blood::get().clears, clears + 1);
  EXPECT_FALSE(Blood::get().last_keep_living);  // the wound marks of the living go too
  s.scene.step();
  Main* second = s.main();
  ASSERT_NE(second, nullptr);
  EXPECT_FALSE(second->slowmo);
  int lowest = 1000;
  for (ActiveRagdoll* r : s.npcs()) lowest = std::min(lowest, r->specimen_id());
  EXPECT_EQ(lowest, 1);
  EXPECT_EQ(s.npcs().size(), 10u);
}

TEST(MainSession, NightAtTheCemetery) {
  SessionScene s;
  Main::halloween = true;
  Main* m = s.open();
  EXPECT_TRUE(m->spooky);
  EXPECT_NE(dynamic_cast<Cemetery*>(m->level), nullptr);
  EXPECT_TRUE(m->player->blade_slot());
  EXPECT_NE(m->player->cam()->find_child("Torch"), nullptr);
  EXPECT_EQ(m->find_child("RoomTone"), nullptr);  // the room tone is the day's
  EXPECT_NE(m->find_child("Halloween"), nullptr);
  ASSERT_FALSE(s.log.empty());
  EXPECT_EQ(s.log[0], "Night at the cemetery");
  // The night mode raises its pumpkins through the root once the session stands (the player
  // has its body and the navigation map is baked): within a few ticks.
  for (int i = 0; i < 4 && s.npcs().empty(); ++i) s.scene.step();
  ASSERT_FALSE(s.npcs().empty());
  auto* first = dynamic_cast<PumpkinZemro*>(s.npcs().front());
  ASSERT_NE(first, nullptr);
  EXPECT_TRUE(first->outfit().pumpkin);
  EXPECT_EQ(first->steering().walk_target.get(), m->player);
  // The player's body is the session's first specimen.
  EXPECT_EQ(s.log[1], "Pumpkin #02 rises from a grave");
}

TEST(MainSession, LanNightGetsTheCemeteryButNoNightMode) {
  SessionScene s;
  LanSession::get_or_create(s.scene).game = {{"mode", "halloween"}};
  Main::lan_mode = LanMode::CLIENT;
  Main* m = s.open();
  EXPECT_NE(dynamic_cast<Cemetery*>(m->level), nullptr);
  EXPECT_NE(m->player->cam()->find_child("Torch"), nullptr);
  EXPECT_EQ(m->find_child("Halloween"), nullptr);
  EXPECT_NE(dynamic_cast<LanClient*>(m->lan), nullptr);
  EXPECT_TRUE(m->player->net_view());
  EXPECT_FALSE(m->player->blade_slot());
  EXPECT_TRUE(s.npcs().empty());
}
