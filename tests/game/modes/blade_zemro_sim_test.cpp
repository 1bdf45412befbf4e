// The katana fighter: its reach and swing choice, the enemy it picks, the katana it grips, drops
// and loses, a take-over and release, pumpkins that pass each other by, and its tag.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "game/core/game.h"
#include "game/core/game_settings.h"
#include "game/modes/blade_zemro.h"
#include "game/modes/pumpkin_zemro.h"
#include "game/player/player.h"
#include "game/player/player_inspector.h"
#include "game/shell/input_actions.h"
#include "game/weapons/melee.h"
#include "platform/input/input.h"
#include "platform/physics/rigid_body.h"
#include "platform/scene/scene.h"
#include "support/floor_slab.h"

namespace {

using R = RagdollBody;
// A collision layer no blade ray looks at.
constexpr uint32_t UNCUT_LAYER = 1u << 9;

// A wide floor, optionally a player at the origin, and fighters and dummies placed on it.
struct Arena {
  Scene scene;
  Player* player = nullptr;

  explicit Arena(bool with_player = false) {
    Game::get().reset();
    Game::get().test_seed = 1;
    GameSettings::init();
    Input::get().actions().clear();
    InputActions::bind(false);
    add_floor_slab(*scene.root(), {80, 80});
    if (with_player) {
      player = scene.root()->add_child(std::make_unique<Player>());
      player->place_at({0, 0.01f, 0});
    }
    scene.step();
  }
  template <class T = BladeZemro>
  T* fighter(const glm::vec3& at, float yaw = 0.0f, int team = -1) {
    auto f = std::make_unique<T>();
    f->set_position(at);
    f->set_rotation({0.0f, yaw, 0.0f});
    f->view_yaw = yaw;
    f->set_team(team);
    f->set_walk_target(Handle<SpatialNode>(player));
    f->add_to_group("npc");
    return scene.root()->add_child(std::move(f));
  }
  ActiveRagdoll* dummy(const glm::vec3& at, int team = 1) {
    auto d = std::make_unique<ActiveRagdoll>();
    d->set_position(at);
    d->set_team(team);
    d->ai_enabled = false;
    d->add_to_group("npc");
    return scene.root()->add_child(std::move(d));
  }
  void run(double s) { scene.step_many(int(std::lround(s * Scene::TICKS_PER_SECOND))); }
  int count_named(const std::string& name) const { return count_under(scene.root(), name); }
  static int count_under(const Node* n, const std::string& name) {
    int k = n->name() == name && !n->is_queued_for_deletion() ? 1 : 0;
    for (const auto& c : n->children()) k += count_under(c.get(), name);
    return k;
  }
};

// Reach with its hysteresis, for a standing and a low target.
TEST(BladeZemro, ReachIsTakenAndLeftWithHysteresis) {
  struct Case {
    bool was_in;
    float flat;
    bool low;
    bool in;
  };
  const Case cases[] = {
      {false, 1.4f, false, true}, {false, 1.5f, false, false}, {true, 1.85f, false, true},
      {true, 1.9f, false, false}, {false, 0.75f, true, true},  {false, 0.85f, true, false},
      {true, 1.2f, true, true},   {true, 1.25f, true, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(BladeZemro::in_reach(c.was_in, c.flat, c.low), c.in)
        << "was in " << c.was_in << ", " << c.flat << " m, low " << c.low;
}

// About 60 % side swings, and the pause after each is its end plus 0.35 to 0.9 s.
TEST(BladeZemro, SwingsAreMostlySideAndPauseAfterTheirEnd) {
  Rng rng;
  rng.set_seed(7);
  int side = 0;
  for (int i = 0; i < 300; ++i) {
    const Melee::Swing k = BladeZemro::pick_swing(rng);
    side += k == Melee::Swing::SIDE;
    const float pause = BladeZemro::swing_pause(k, rng);
    const float end = k == Melee::Swing::SIDE ? 0.64f : 0.8f;
    EXPECT_GE(pause, end + 0.35f - 1e-4f);
    EXPECT_LE(pause, end + 0.9f + 1e-4f);
  }
  EXPECT_NEAR(side / 300.0, 0.6, 0.07);
}

// In a fight against a standing dummy: no swing before 0.3 s in reach, and none before the last
// one's end plus 0.35 s.
TEST(BladeZemro, SwingsWaitForTheWindupAndTheLastSwingsEnd) {
  Arena a;
  BladeZemro* f = a.fighter({0, 0, 0}, 0.0f, 0);
  // A dummy the blade passes through (one cut would bisect it), so that the fight goes on.
  ActiveRagdoll* d = a.dummy({0, 0, -1.2f});
  a.scene.step();
  for (RigidBody* p : d->parts()) p->set_collision_layer(UNCUT_LAYER);
  std::vector<double> starts;
  std::vector<std::string> kinds;
  std::vector<float> squared;
  f->swung.connect(&a.scene, [&](const MeleeWielder::SwingReport& r) {
    if (r.event != MeleeWielder::SwingEvent::START) return;
    starts.push_back(double(a.scene.ticks_done()) / Scene::TICKS_PER_SECOND);
    kinds.push_back(r.kind);
    squared.push_back(f->_squared_t);
  });
  a.run(8.0);
  ASSERT_GE(starts.size(), 4u) << "it fights";
  EXPECT_GT(squared[0], 0.3f) << "the windup";
  for (size_t i = 1; i < starts.size(); ++i)
    EXPECT_GE(starts[i] - starts[i - 1], (kinds[i - 1] == "side" ? 0.64 : 0.8) + 0.35 - 0.01);
}

// Closing on an enemy, the fighter slows to a stop within reach: its own momentum is not a push,
// so it walks up and swings without staggering.
TEST(BladeZemro, StoppingInReachIsNotAStagger) {
  Arena a;
  BladeZemro* f = a.fighter({0, 0, 0}, 0.0f, 0);
  BladeZemro* g = a.fighter({0, 0, -6.0f}, 3.14159265f, 1);
  a.scene.step();
  bool swung = false, staggered = false;
  f->swung.connect(&a.scene, [&](const MeleeWielder::SwingReport& r) {
    swung = swung || r.event == MeleeWielder::SwingEvent::START;
  });
  for (int t = 0; t < 6 * Scene::TICKS_PER_SECOND && !swung; ++t) {
    a.scene.step();
    staggered = staggered || f->state() == R::State::STAGGER || g->state() == R::State::STAGGER;
  }
  EXPECT_TRUE(swung) << "they meet";
  EXPECT_FALSE(staggered);
}

// A standing enemy 7 m away wins over a downed one 2 m away; a downed one 9 m away never counts.
TEST(BladeZemro, AStandingEnemyFartherOffWinsOverADownedOne) {
  // The fighter looks for its enemy only once the enemies lie and stand where the case puts them.
  auto chosen = [](const glm::vec3& downed_at, const glm::vec3* standing_at) {
    Arena a;
    BladeZemro* f = a.fighter({0, 0, 0}, 0.0f, 0);
    f->mind_on = false;
    ActiveRagdoll* downed = a.dummy(downed_at);
    ActiveRagdoll* standing = standing_at ? a.dummy(*standing_at) : nullptr;
    a.run(0.2);
    downed->_fall();
    a.run(2.0);
    EXPECT_EQ(downed->state(), R::State::DOWN);
    f->mind_on = true;
    a.scene.step();
    const ActiveRagdoll* foe = f->foe.get();
    return foe == nullptr    ? std::string("none")
           : foe == standing ? std::string("standing")
                             : std::string("downed");
  };
  const glm::vec3 seven{0, 0, 7};
  EXPECT_EQ(chosen({2, 0, 0}, &seven), "standing");
  EXPECT_EQ(chosen({2, 0, 0}, nullptr), "downed");
  EXPECT_EQ(chosen({9, 0, 0}, nullptr), "none") << "9 m + 6 m is past the 15 m of engagement";
}

// The katana is gripped within a second of entry; on death it falls as a loose prop, and it is
// freed with its fighter.
TEST(BladeZemro, TheKatanaIsGrippedDroppedOnDeathAndFreedWithItsFighter) {
  Arena a;
  BladeZemro* f = a.fighter({0, 0, 0});
  f->mind_on = false;
  a.run(1.0);
  ASSERT_EQ(f->katana.grip(), KatanaHold::Grip::GRIPPED);
  RigidBody* k = f->katana.body();
  EXPECT_EQ(k->name(), "BladeKatana");
  EXPECT_FLOAT_EQ(k->mass(), 1.2f);
  EXPECT_EQ(k->collision_mask(), 1u);
  EXPECT_TRUE(k->parent() == a.scene.root()) << "under the fighter's parent";
  EXPECT_TRUE(f->melee->held == k);
  f->_die();
  a.run(0.5);
  EXPECT_EQ(f->katana.grip(), KatanaHold::Grip::LOOSE);
  EXPECT_EQ(k->collision_layer(), uint32_t(R::L_PROPS));
  EXPECT_EQ(k->collision_mask(), uint32_t(R::L_WORLD | R::L_PROPS));
  Handle<RigidBody> held(k);
  f->free_later();
  a.run(0.1);
  EXPECT_FALSE(held) << "the loose katana goes with its fighter";
}

// Taken over, the fighter has no katana of its own; released, it faces its heading with a level
// view and grips a new one.
TEST(BladeZemro, ATakeOverPutsTheKatanaAwayAndAReleaseArmsANewOne) {
  Arena a(true);
  BladeZemro* f = a.fighter({0, 0, -3}, 0.0f, 0);
  f->mind_on = false;
  a.run(1.0);
  ASSERT_EQ(f->katana.grip(), KatanaHold::Grip::GRIPPED);
  a.player->possess(f);
  a.run(0.5);
  EXPECT_TRUE(f->possessed);
  EXPECT_EQ(a.count_named("BladeKatana"), 0);
  EXPECT_NE(a.player->katana().body(), nullptr) << "the player holds its own katana";
  a.player->release_body();
  EXPECT_FALSE(f->possessed);
  EXPECT_FLOAT_EQ(f->view_pitch, 0.0f);
  EXPECT_FLOAT_EQ(f->view_yaw, f->facing());
  a.run(1.0);
  EXPECT_EQ(a.count_named("BladeKatana"), 1);
  EXPECT_EQ(f->katana.grip(), KatanaHold::Grip::GRIPPED);
}

// Pumpkins hunting the player side by side pass through each other; so do team mates, but not
// an enemy.
TEST(BladeZemro, AlliesNearbyAreLeftOutOfTheBlade) {
  Arena a(true);
  PumpkinZemro* p1 = a.fighter<PumpkinZemro>({-0.6f, 0, -2.5f});
  PumpkinZemro* p2 = a.fighter<PumpkinZemro>({0.6f, 0, -2.5f});
  a.run(0.2);
  auto ignores = [](const BladeZemro* f, const ActiveRagdoll* other) {
    const std::vector<const PhysicsBody*> ids = f->own_rids();
    return std::find(ids.begin(), ids.end(), other->part(R::CHEST)) != ids.end();
  };
  EXPECT_TRUE(ignores(p1, p2));
  EXPECT_TRUE(ignores(p2, p1));
  a.run(8.0);
  EXPECT_FLOAT_EQ(p1->health(), p1->max_health()) << "never cut by the other pumpkin";
  EXPECT_FLOAT_EQ(p2->health(), p2->max_health());

  Arena b;
  BladeZemro* red = b.fighter({0, 0, 0}, 0.0f, 0);
  BladeZemro* mate = b.fighter({1.5f, 0, 0}, 0.0f, 0);
  ActiveRagdoll* blue = b.dummy({-1.5f, 0, 0});
  b.run(0.2);
  EXPECT_TRUE(ignores(red, mate));
  EXPECT_FALSE(ignores(red, blue));
}

// A teamless fighter whose walk target is dead stands holding its katana.
TEST(BladeZemro, ADeadWalkTargetLeavesItStanding) {
  Arena a(true);
  BladeZemro* f = a.fighter({0, 0, -4});
  PlayerInspector::dead(*a.player) = true;
  PlayerInspector::no_respawn(*a.player) = true;
  a.run(2.0);
  EXPECT_EQ(f->move, glm::vec2(0.0f));
  EXPECT_FALSE(f->_in_reach);
  EXPECT_EQ(f->state(), R::State::STAND);
  EXPECT_EQ(f->katana.grip(), KatanaHold::Grip::GRIPPED);
}

// After 1.2 s lying down it asks to get up, and rises.
TEST(BladeZemro, LyingDownItAsksToGetUp) {
  Arena a;
  BladeZemro* f = a.fighter({0, 0, 0});
  f->mind_on = false;
  a.run(0.5);
  f->_fall();
  bool rose = false;
  for (int i = 0; i < 8 * Scene::TICKS_PER_SECOND && !rose; ++i) {
    a.scene.step();
    rose = f->state() == R::State::GETUP;
  }
  EXPECT_TRUE(rose);
}

TEST(BladeZemro, APumpkinsTagHasTwoDigits) {
  Arena a;
  PumpkinZemro* p = a.fighter<PumpkinZemro>({0, 0, 0});
  p->set_specimen_id(7);
  EXPECT_EQ(p->tag(), "Pumpkin #07");
  EXPECT_TRUE(p->outfit().pumpkin);
  EXPECT_TRUE(p->is_in_group("blade"));
}

}  // namespace
