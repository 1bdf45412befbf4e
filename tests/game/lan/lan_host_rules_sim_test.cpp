// The host's match rules in a hosted session of its own: entering, the host's seat and builds,
// lives, deaths and returns, the voluntary respawn, bots and their replacement, spawn spots at
// night, and the clean-up of corpses and loose guns.
#include <cmath>
#include <limits>

#include "game/modes/level.h"
#include "game/player/player_body.h"
#include "game/shell/hud.h"
#include "game/weapons/guns.h"
#include "game/weapons/weapon_pickup.h"
#include "lan_host_fixture.h"
#include "platform/ui/label.h"

namespace {

int64_t meta_int(const Node& n, const char* key) {
  const MetaValue& v = n.get_meta(key);
  return std::holds_alternative<int64_t>(v) ? std::get<int64_t>(v) : -1;
}
double meta_double(const Node& n, const char* key) {
  const MetaValue& v = n.get_meta(key);
  return std::holds_alternative<double>(v) ? std::get<double>(v) : -1.0;
}

}  // namespace

TEST_F(HostedMatch, EnteringSeatsTheHostWithALoadoutAndLeavesTheUsersBuildsAlone) {
  // The user's saved builds: a seated player must not wipe them.
  const auto saved = Player::builds;
  Player::builds[2] = GunBuild{{"sight", "some_sight"}};
  ASSERT_NE(open(), nullptr);
  Player* own = main->player;
  EXPECT_TRUE(logged("ANN's game is up on the LAN"));
  EXPECT_EQ(main->hud->subtitle(), "LAN  \xC2\xB7  ANN'S GAME  \xC2\xB7  HOST");
  ASSERT_EQ(match->players().size(), 1u);
  EXPECT_EQ(match->players()[0].peer, 1);
  EXPECT_EQ(match->player_of(1), own);
  EXPECT_EQ(own->net_name(), "ANN");
  EXPECT_EQ(own->shirt(), glm::vec4(LanSession::COLORS[0], 1.0f));
  EXPECT_TRUE(own->blade_slot());
  EXPECT_EQ(meta_int(*own, "lan_color"), 0);
  EXPECT_EQ(meta_double(*own, "lan_life"), 0.0);
  EXPECT_EQ(own->grenades(), 1);
  EXPECT_EQ(own->c4s(), 1);
  EXPECT_FALSE(own->melee_on());
  EXPECT_EQ(own->ammo()[size_t(own->current())], Guns::weapon(own->current(), GunBuild{}).mag);
  for (int i = 0; i < Player::GUN_COUNT; ++i) EXPECT_TRUE(own->weapon_build(i).empty()) << i;
  EXPECT_EQ(Player::builds[2], (GunBuild{{"sight", "some_sight"}}));
  EXPECT_EQ(own->spawn_point(), own->global_position());
  EXPECT_EQ(match->tag_of(own), nullptr);  // the host sees no tag over himself
  run_for(0.1);
  EXPECT_EQ(main->hud->lan_players->text(), "PLAYERS 1\nANN  (HOST)");
  Player::builds = saved;
}

TEST_F(HostedMatch, TheHostDiesWithoutThrowablesAndComesBackWithOneEachAfterThreeSeconds) {
  ASSERT_NE(open(), nullptr);
  Player* own = main->player;
  run_for(0.5);
  ASSERT_TRUE(kill(own));
  scene.step();  // the match sees the death at its next tick
  EXPECT_EQ(own->grenades(), 0);
  EXPECT_EQ(own->c4s(), 0);
  EXPECT_TRUE(std::isinf(match->respawn_wait()));
  const glm::vec3 next = own->spawn_point();
  run_for(LanHost::SLOW_EVERY);
  EXPECT_EQ(main->hud->lan_players->text(), "PLAYERS 1\nANN  (HOST)  - DEAD");
  match->request_respawn();  // dead: nothing happens
  EXPECT_TRUE(own->dead());
  ASSERT_TRUE(pump([&] { return !own->dead(); }));
  scene.step();
  EXPECT_NEAR(match->match_time() - meta_double(*own, "lan_life"), 1.0 / 120.0, 1e-6);
  EXPECT_EQ(own->grenades(), 1);
  EXPECT_EQ(own->c4s(), 1);
  EXPECT_LT(glm::distance(own->global_position(), next), 0.5f);
  EXPECT_NEAR(match->respawn_wait(), 30.0f, 0.05f);
}

TEST_F(HostedMatch, RespawnIsRefusedDuringTheCooldownAndGivesANewBodyAfterIt) {
  ASSERT_NE(open(), nullptr);
  Player* own = main->player;
  run_for(0.2);
  PlayerBody* first = own->body();
  ASSERT_NE(first, nullptr);
  match->request_respawn();
  run_for(0.1);
  EXPECT_EQ(own->body(), first) << "a respawn inside the first 30 s";
  EXPECT_NEAR(match->respawn_wait(), 30.0f - 0.3f, 0.02f);
  run_for(29.8);
  EXPECT_FLOAT_EQ(match->respawn_wait(), 0.0f);
  Handle<PlayerBody> old(first);
  match->request_respawn();
  scene.step();
  EXPECT_FALSE(old.get()) << "the old body stays";
  ASSERT_NE(own->body(), nullptr);
  EXPECT_NE(own->body(), first);
  EXPECT_NEAR(match->respawn_wait(), 30.0f, 0.02f);
  // Right after a respawn the cooldown runs again.
  PlayerBody* second = own->body();
  match->request_respawn();
  scene.step();
  EXPECT_EQ(own->body(), second);
}

TEST_F(HostedMatch, BotsHuntThePlayersAndAreReplacedFourSecondsAfterTheyLeaveTheList) {
  ASSERT_NE(open(3), nullptr);
  std::vector<std::pair<std::string, glm::vec3>> events;
  match->bot_event.connect(
      [&](const std::string& e, const ActiveRagdoll*, const glm::vec3& p) { events.emplace_back(e, p); });
  run_for(0.1);
  EXPECT_TRUE(match->started());
  ASSERT_EQ(match->bots().size(), 3u);
  for (const auto& h : match->bots()) {
    ActiveRagdoll* b = h.get();
    ASSERT_NE(b, nullptr);
    EXPECT_TRUE(b->hunting);
    EXPECT_FALSE(b->steering().walk_enabled);
    const Outfit& o = b->outfit();
    EXPECT_TRUE(o.vest && o.helmet && o.backpack && o.pads);
    EXPECT_TRUE(b->random_personality());
    EXPECT_NE(b->gun.get(), nullptr);
    EXPECT_EQ(b->steering().walk_target.get(), main->player);
  }
  match->bots()[0].get()->_die();
  scene.step();
  ASSERT_EQ(match->bots().size(), 2u);
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.back().first, "gone");
  run_for(3.95);
  EXPECT_EQ(match->bots().size(), 2u);
  run_for(0.05);
  EXPECT_EQ(match->bots().size(), 3u);
  EXPECT_EQ(events.back().first, "spawn");
  // A freed bot counts as gone too.
  match->bots()[1].get()->free_later();
  scene.step();
  EXPECT_EQ(match->bots().size(), 2u);
  run_for(4.0);
  EXPECT_EQ(match->bots().size(), 3u);
}

TEST_F(HostedMatch, AtNightSpotsLieOnTheGroundClearOfThePumpkins) {
  ASSERT_NE(open(4, LanMatchMode::HALLOWEEN), nullptr);
  EXPECT_EQ(main->hud->subtitle(), "LAN  \xC2\xB7  ANN'S GAME  \xC2\xB7  HOST  \xC2\xB7  HALLOWEEN");
  run_for(0.2);
  ASSERT_EQ(match->bots().size(), 4u);
  for (const auto& h : match->bots()) EXPECT_TRUE(h.get()->outfit().pumpkin);
  for (int i = 0; i < 20; ++i) {
    const glm::vec3 s = match->spawn_spot(true);
    EXPECT_LE(s.y, LanHost::NIGHT_SPOT_MAX_Y + LanHost::SPOT_RAISE + 1e-4f) << i;
    for (const auto& h : match->bots()) {
      const glm::vec3 chest = h.get()->part(RagdollBody::CHEST)->global_position();
      EXPECT_GE(glm::distance(chest, s), LanHost::SPAWN_CLEAR * (1.0f - 59.0f / 80.0f)) << i;
    }
  }
}

TEST_F(HostedMatch, CorpsesGoAfterThirtySecondsAndBeyondEightButThePlayersOwnStaysWhileHeIsDead) {
  ASSERT_NE(open(), nullptr);
  run_for(0.2);
  std::vector<Handle<ActiveRagdoll>> corpses;
  for (int i = 0; i < 9; ++i) {
    const glm::vec3 p = main->level->spawn_points[size_t(i) % main->level->spawn_points.size()] +
                        glm::vec3(0.0f, 0.0f, 1.2f * float(i / 10));
    ActiveRagdoll* r = main->spawn_npc(p, 0.0f, false, nlohmann::json(), false);
    corpses.emplace_back(r);
  }
  scene.step();
  for (int i = 0; i < 8; ++i) {
    corpses[size_t(i)].get()->_die();
    scene.step();
  }
  EXPECT_EQ(std::count_if(corpses.begin(), corpses.end(), [](auto& h) { return bool(h.get()); }), 9);
  // The ninth corpse: the longest-dead one goes at once.
  corpses[8].get()->_die();
  scene.step();
  EXPECT_FALSE(corpses[0].get());
  for (size_t i = 1; i < 9; ++i) EXPECT_TRUE(corpses[i].get()) << i;

  // The host's own corpse is not counted while he is dead.
  Player* own = main->player;
  Handle<ActiveRagdoll> own_body(own->shown_body());
  ASSERT_TRUE(kill(own));
  run_for(1.0);
  EXPECT_TRUE(own_body.get());
  for (size_t i = 1; i < 9; ++i) EXPECT_TRUE(corpses[i].get()) << i;
  // Back, it is an ordinary corpse: nine again, and the longest-dead goes.
  ASSERT_TRUE(pump([&] { return !own->dead(); }));
  scene.step();
  EXPECT_TRUE(own_body.get());
  EXPECT_FALSE(corpses[1].get());
  // Every corpse goes once it has lain 30 s.
  run_for(30.1);
  EXPECT_FALSE(own_body.get());
  for (const auto& c : corpses) EXPECT_FALSE(c.get());
}

TEST_F(HostedMatch, OfFifteenLooseGunsTheLongestLooseGoesOnlyPastFortyFiveSeconds) {
  ASSERT_NE(open(), nullptr);
  run_for(0.1);
  auto loose_guns = [&] {
    int n = 0;
    for (Node* node : scene.nodes_in_group("weapon")) {
      auto* g = dynamic_cast<WeaponPickup*>(node);
      if (g && !g->is_queued_for_deletion() && !g->holder.get() && !g->claimed_by.get()) ++n;
    }
    return n;
  };
  const int arena = loose_guns();
  ASSERT_LE(arena, 14);
  // The first gun falls loose now, the others 10 s later, fifteen loose in all.
  auto drop_gun = [&](int i) {
    auto g = std::make_unique<WeaponPickup>(i % Player::GUN_COUNT);
    g->set_position({-8.0f + 0.8f * float(i), 0.3f, -6.0f});
    return Handle<WeaponPickup>(main->add_child(std::move(g)));
  };
  const Handle<WeaponPickup> oldest = drop_gun(0);
  run_for(10.0);
  for (int i = 1; i < 15 - arena; ++i) drop_gun(i);
  scene.step();
  ASSERT_EQ(loose_guns(), 15);
  // At 40 s, and up to 45 s, all fifteen stay.
  run_for(34.5);
  EXPECT_EQ(loose_guns(), 15);
  // Past 45 s one goes: the longest-loose; fourteen are no longer too many.
  run_for(5.5);
  EXPECT_EQ(loose_guns(), 14);
  if (arena == 0) {
    EXPECT_FALSE(oldest.get());
  }
}
