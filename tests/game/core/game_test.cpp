/*
 * Checks the shared game state through its public calls: how danger zones merge, fade and steer a
 * path, and how ids, the x-ray signal, the effect hook and random seeding behave. The fixture's
 * tests work on the one object Game::get() returns, so state would leak from test to test without
 * the reset before each. Tests that attach a listener or hook, or change the seed, also undo that
 * at their end.
 */
#include "game/core/game.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/random/rng.h"
#include "platform/scene/scene.h"

namespace {
struct GameTest : ::testing::Test {
  void SetUp() override { Game::get().reset(); }
  Game& game = Game::get();
};
}  // namespace

TEST_F(GameTest, ZonesMergeBySameTypeWithinTwoMetres) {
  struct Case {
    glm::vec3 second;
    DangerZone::Type type;
    size_t zones;
  };
  // The distance limit is exclusive: 1.9 m merges, 2.0 m does not. The last case shares the first
  // zone's centre, yet the other type keeps it separate.
  const Case cases[] = {
      {{1.9f, 0, 0}, DangerZone::Type::BULLET_IMPACT, 1},
      {{2.0f, 0, 0}, DangerZone::Type::BULLET_IMPACT, 2},
      {{0, 0, 0}, DangerZone::Type::GUNFIRE_ORIGIN, 2},
  };
  for (const Case& c : cases) {
    // SetUp runs once per test, not per case, so zones of the previous case must go here or they
    // would be counted too.
    game.reset();
    game.record_danger({0, 0, 0}, 4.5f, 0.6f, 16.0f, DangerZone::Type::BULLET_IMPACT);
    game.record_danger(c.second, 4.5f, 0.6f, 16.0f, c.type);
    EXPECT_EQ(game.danger_zones.size(), c.zones) << c.second.x << " " << DangerZone::name_of(c.type);
  }
  game.reset();
  game.record_danger({0, 0, 0}, 4.5f, 0.6f, 16.0f, DangerZone::Type::BULLET_IMPACT);
  game.record_danger({1, 0, 0}, 2.0f, 0.2f, 4.0f, DangerZone::Type::BULLET_IMPACT);  // a katana bounce
  // Must stop the test on failure, because the checks below index the first zone.
  ASSERT_EQ(game.danger_zones.size(), 1u);
  // The merged centre moves 0.4 of the way to the newcomer: from 0 towards 1 gives 0.4. Life and
  // radius keep the larger value, and half the new intensity is added: 0.6 + 0.2 / 2 = 0.7.
  EXPECT_NEAR(game.danger_zones[0].pos.x, 0.4f, 1e-6);
  EXPECT_FLOAT_EQ(game.danger_zones[0].life, 16.0f);  // never shortened
  EXPECT_FLOAT_EQ(game.danger_zones[0].radius, 4.5f);
  EXPECT_FLOAT_EQ(game.danger_zones[0].intensity, 0.7f);
}

// The zone types read back from the texts the probe prints and the minds are told.
TEST(DangerZone, TypesReadBackFromTheirTexts) {
  using T = DangerZone::Type;
  const std::pair<T, const char*> types[] = {{T::GENERAL, "general"},
                                             {T::EXPLOSION, "explosion"},
                                             {T::BULLET_IMPACT, "bullet_impact"},
                                             {T::GUNFIRE_ORIGIN, "gunfire_origin"},
                                             {T::FATALITY, "fatality"}};
  for (const auto& [type, text] : types) {
    EXPECT_EQ(DangerZone::name_of(type), text);
    EXPECT_EQ(DangerZone::parse_type(text), type) << text;
  }
  // Parsing is case-sensitive, and an unknown text gives an empty result rather than a fallback
  // type.
  EXPECT_FALSE(DangerZone::parse_type("Explosion"));
  DangerZone z;
  z.type = T::FATALITY;
  EXPECT_EQ(z.to_json()["type"], "fatality");
}

TEST_F(GameTest, ExplosionsStackToTheCap) {
  // Each repeat adds half of 1.4: 1.4, then 2.1, then 2.8 held at the cap of 2.5.
  const float expected[] = {1.4f, 2.1f, 2.5f};
  for (float e : expected) {
    game.record_danger({3, 0, 3}, 8.5f, 1.4f, 28.0f, DangerZone::Type::EXPLOSION);
    EXPECT_NEAR(game.danger_zones[0].intensity, e, 1e-5);
  }
}

TEST_F(GameTest, ZonesFadeOverTheirLifeAndAgeInTheTick) {
  game.record_danger({0, 0, 0}, 5.0f, 1.0f, 20.0f);
  DangerZone& z = game.danger_zones[0];
  struct Case {
    float life, factor;
  };
  // Full strength down to 7.1 s of life, then proportional, with a floor of 0.15: 3.55 / 7.1 =
  // 0.5, while 0.5 / 7.1 = 0.07 is raised to 0.15.
  const Case cases[] = {{20, 1}, {7.1f, 1}, {3.55f, 0.5f}, {1.065f, 0.15f}, {0.5f, 0.15f}};
  for (const Case& c : cases) {
    z.life = c.life;
    EXPECT_NEAR(z.time_factor(), c.factor, 1e-4) << c.life;
  }
  // The loop left 0.5 s on the real zone, since z is a reference; the checks below need the full
  // 20 s.
  z.life = 20;
  // 2 m above the centre counts as 1 m.
  EXPECT_NEAR(game.get_danger_at({0, 2, 0}), 0.8f, 1e-5);
  // Strength falls linearly to the 5 m edge: 0.22 at 3.9 m counts as dangerous, 0.1 at 4.5 m does
  // not.
  EXPECT_TRUE(game.is_point_dangerous({0, 0, 3.9f}));
  EXPECT_FALSE(game.is_point_dangerous({0, 0, 4.5f}));
  const glm::vec3 push = game.danger_avoidance_vector({3, 0, 4});
  EXPECT_NEAR(push.x, 0.6f * (1 - 5.0f / 5.0f), 1e-5);  // at the edge: no push
  EXPECT_NEAR(game.danger_avoidance_vector({0, 0, 2.5f}).z, 0.5f, 1e-5);

  // Zones age in game time through the scene's tick, and not while paused.
  Scene scene;
  Game::install(scene);
  scene.set_paused(true);
  scene.step_many(120);
  EXPECT_NEAR(game.danger_zones[0].life, 20.0f, 1e-4);
  scene.set_paused(false);
  // 120 steps make one second of game time, so 20 s drops to 19 s.
  scene.step_many(120);
  EXPECT_NEAR(game.danger_zones[0].life, 19.0f, 1e-3);
  // Ageing by more than the 19 s left removes the zone instead of keeping it with negative life.
  game.age_zones(19.5f);
  EXPECT_TRUE(game.danger_zones.empty());
}

TEST_F(GameTest, DetourSteersAroundTheBlockingZoneOnly) {
  const glm::vec3 pos(0, 0, 0), goal(0, 0, -20);
  struct Case {
    glm::vec3 centre;
    float radius;
    bool steers;
  };
  const Case cases[] = {
      {{0.5f, 0, -10}, 3, true},   // in the way
      {{0, 0, 10}, 3, false},      // behind
      {{0, 0, -30}, 3, false},     // beyond the goal
      {{0, 0, -19}, 3, false},     // the goal lies inside it
      {{3.5f, 0, -10}, 3, false},  // the way passes clear
  };
  for (const Case& c : cases) {
    game.reset();
    game.record_danger(c.centre, c.radius, 1.0f, 20.0f);
    const glm::vec3 d = game.danger_detour(pos, goal);
    // A zero vector means no detour is needed.
    EXPECT_EQ(glm::length(d) > 0.0f, c.steers) << c.centre.x << "," << c.centre.z;
    if (c.steers) {
      EXPECT_LT(d.x, 0.0f);  // away from a centre right of the way
      EXPECT_NEAR(glm::length(d), 1.0f, 1e-4);
      EXPECT_EQ(d.y, 0.0f);
    }
  }
  // A zone dead ahead passes on the right-hand side of the way (+X when heading -Z).
  game.reset();
  game.record_danger({0, 0, -10}, 3, 1.0f, 20.0f);
  EXPECT_GT(game.danger_detour(pos, goal).x, 0.0f);
}

TEST_F(GameTest, SpecimenIdsXrayAndTheEffectHook) {
  EXPECT_EQ(game.new_specimen_id(), 1);
  EXPECT_EQ(game.new_specimen_id(), 2);
  EXPECT_EQ(game.new_specimen_id(), 3);
  game.release_specimen_id(3);
  EXPECT_EQ(game.new_specimen_id(), 3);
  EXPECT_EQ(game.new_specimen_id(), 4);
  // Only the latest id can be taken back. Releasing 3 while 4 is the newest changes nothing, so
  // the next is 5, and no id in use is handed out twice.
  game.release_specimen_id(3);
  EXPECT_EQ(game.new_specimen_id(), 5);

  int changes = 0;
  game.xray_changed.connect([&](bool) { ++changes; });
  game.set_xray(true);
  game.set_xray(true);
  // The signal fires on every call, even when the value stays the same.
  EXPECT_EQ(changes, 2);
  game.reset();
  EXPECT_FALSE(game.xray);
  EXPECT_EQ(changes, 2);
  EXPECT_EQ(game.new_specimen_id(), 1);
  // The listener holds a reference to the local counter, which the game object outlives.
  game.xray_changed.disconnect_all();

  std::string seen;
  game.net_fx("tracer", {1, 2});
  game.net_hook = [&](const std::string& kind, const nlohmann::json& args) { seen = kind + args.dump(); };
  game.net_fx("tracer", {1, 2});
  EXPECT_EQ(seen, "tracer[1,2]");
  game.net_hook = nullptr;
}

TEST_F(GameTest, SeededGeneratorsRepeatPerRun) {
  const int64_t saved = game.test_seed;
  game.test_seed = 5;
  Rng a, b;
  game.randomize_rng(a);
  game.randomize_rng(b);
  // A fixed test seed still gives each generator a different seed.
  EXPECT_NE(a.seed(), b.seed());  // the n-th generator gets its own seed
  const uint64_t second = b.seed();
  // -1 means no test seed.
  game.test_seed = -1;
  Rng c, d;
  game.randomize_rng(c);
  game.randomize_rng(d);
  EXPECT_NE(c.seed(), d.seed());
  EXPECT_NE(c.seed(), second);
  // The global generator restarts from the test seed at every session start, and is drawn
  // fresh without one.
  game.test_seed = 5;
  game.seed_global_rng();
  const uint32_t first_draw = Rng::global().next_u32();
  game.seed_global_rng();
  EXPECT_EQ(Rng::global().next_u32(), first_draw);
  game.test_seed = -1;
  game.seed_global_rng();
  const uint32_t random_draw = Rng::global().next_u32();
  game.seed_global_rng();
  EXPECT_NE(Rng::global().next_u32(), random_draw);
  game.test_seed = saved;
  game.seed_global_rng();
}
