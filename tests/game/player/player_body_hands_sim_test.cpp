// The driven body's hands at the 120 Hz tick, in the default hall: the gun in the hands and at
// the sight, the support hand on the fore-end and the torso lead, the free hand's magnet, holds
// on props, ragdolls and the world, carrying, bending to reach low, and the katana grip.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "game/core/game.h"
#include "game/modes/level.h"
#include "game/player/player_body.h"
#include "game/ragdoll/ragdoll_inspector.h"
#include "game/weapons/guns.h"
#include "game/weapons/weapon_pickup.h"
#include "platform/math/math_util.h"
#include "platform/physics/box_shape.h"
#include "platform/physics/collision_shape.h"
#include "platform/physics/joint_6dof.h"
#include "platform/physics/rigid_body.h"
#include "platform/physics/static_body.h"
#include "platform/scene/scene.h"

namespace {

using R = RagdollBody;
using S = RagdollBody::State;
using enum Gun::Id;

// A clear lane of the hall's floor along z = 16 (faced toward -x), and the wide ramp's foot.
const glm::vec3 FLOOR_START(2.0f, 0.02f, 16.0f);
constexpr float FLOOR_YAW = kHalfPi;
const glm::vec3 RAMP_START(-17.5f, 0.02f, 5.0f);
constexpr float RAMP_YAW = kPi;

float angle_between(const glm::vec3& a, const glm::vec3& b) {
  return std::acos(std::clamp(glm::dot(glm::normalize(a), glm::normalize(b)), -1.0f, 1.0f));
}

// The default hall with one driven body; the test writes its controls as a driver would.
struct Hall {
  Scene scene;
  PlayerBody* b = nullptr;
  int picked = 0;
  WeaponPickup* last_picked = nullptr;

  explicit Hall(const glm::vec3& at = FLOOR_START, float yaw = FLOOR_YAW, int seed = 1) {
    Game::get().reset();
    Game::get().test_seed = seed;
    scene.root()->add_child(std::make_unique<Level>());
    auto made = std::make_unique<PlayerBody>();
    made->set_position(at);
    made->set_rotation({0.0f, yaw, 0.0f});
    made->view_yaw = yaw;
    b = scene.root()->add_child(std::move(made));
    b->picked_gun.connect(&scene, [this](WeaponPickup* g) {
      ++picked;
      last_picked = g;
    });
    run(0.5);  // standing
  }
  void run(double s) { scene.step_many(int(std::lround(s * Scene::TICKS_PER_SECOND))); }
  glm::vec3 ahead(float d, float y) const {
    const glm::vec3 p = b->part(R::PELVIS)->global_position();
    return {p.x - std::sin(b->view_yaw) * d, y, p.z - std::cos(b->view_yaw) * d};
  }
  // Turns the view to a point; the eye moves with the bowing head, so it is aimed again.
  void look_at(const glm::vec3& at, int times = 4) {
    for (int i = 0; i < times; ++i) {
      const glm::vec3 to = at - b->eye_point();
      b->view_yaw = std::atan2(-to.x, -to.z);
      b->view_pitch = std::atan2(to.y, std::hypot(to.x, to.z));
      run(0.1);
    }
  }
  RigidBody* crate(const glm::vec3& at, float kg, float half = 0.15f) {
    auto c = std::make_unique<RigidBody>("Crate");
    c->set_mass(kg);
    c->set_collision_layer(Layers::PROPS);
    c->set_collision_mask(Layers::WORLD | Layers::PROPS | Layers::RAGDOLL);
    c->make_child<CollisionShape>(std::make_shared<BoxShape>(glm::vec3(2.0f * half)));
    c->set_position(at);
    return scene.root()->add_child(std::move(c));
  }
  StaticBody* wall(const glm::vec3& centre, const glm::vec3& size) {
    auto w = std::make_unique<StaticBody>("Wall");
    w->set_position(centre);
    w->make_child<CollisionShape>(std::make_shared<BoxShape>(size));
    return scene.root()->add_child(std::move(w));
  }
  WeaponPickup* loose_gun(int kind, const glm::vec3& at) {
    auto g = std::make_unique<WeaponPickup>(kind);
    g->set_position(at);
    return scene.root()->add_child(std::move(g));
  }
  float hand_gap(Side side, const glm::vec3& p) const {
    return glm::distance(b->part(R::hand_of(side))->global_position(), p);
  }
};

// The gun's barrel against the view, and its sight eye's distance from the eye.
struct SightError {
  float barrel = 0.0f;
  float gap = 0.0f;
};
SightError sight_error(const PlayerBody& b) {
  const WeaponPickup* g = b.gun.get();
  const glm::vec3 sight = g->global_transform().xform(PlayerBody::sight_eye(g->weapon()));
  return {angle_between(g->barrel(), b.view_dir()), glm::distance(sight, b.eye_point())};
}

// The lead each stock gun's support point asks of the torso.
TEST(PlayerBodyHands, EachGunLeadsTheTorsoByItsStockHold) {
  const struct {
    int kind;
    float lead;
  } cases[] = {{PISTOL, 0.13f}, {RIFLE, 0.39f}, {SHOTGUN, 0.64f},
               {SNIPER, 0.53f}, {AK74, 0.47f},  {M4A1, 0.37f}};
  for (const auto& c : cases) EXPECT_NEAR(PlayerBody::lead_of(c.kind), c.lead, 0.006f) << c.kind;
}

// Aiming the Shotgun, the torso lead reaches its full 0.64 rad 0.5 s after the fore-end grip is
// wanted, and the support hand joins the fore-end; with the gun on the left shoulder there is
// no lead.
TEST(PlayerBodyHands, TheShotgunsLeadIsFullHalfASecondAfterTheGripIsWanted) {
  for (const bool left : {false, true}) {
    Hall h;
    if (left) RagdollInspector::limb_cap(*h.b, R::R_FOREARM) = 0.4f;
    ASSERT_NE(h.b->arm(SHOTGUN, true), nullptr);
    ASSERT_EQ(h.b->gun_side(), left ? Side::L : Side::R);
    h.b->ads = 1.0f;
    int wanted_at = -1, fore_at = -1;
    for (int t = 0; t < 240; ++t) {
      h.scene.step();
      if (wanted_at < 0 && h.b->fore_side()) wanted_at = t;
      if (fore_at < 0 && h.b->fore_joint()) fore_at = t;
      if (left || wanted_at < 0) continue;
      if (t == wanted_at + 54) {
        EXPECT_LT(h.b->lead_weight(), 0.99f);
      }
      if (t == wanted_at + 60) {
        EXPECT_NEAR(h.b->lead_weight(), 1.0f, 1e-4f);
      }
    }
    EXPECT_GT(h.b->aim_w(), 0.99f) << left;
    if (left) {
      // The lamed right arm cannot take the fore-end either.
      EXPECT_EQ(h.b->lead_weight(), 0.0f);
      EXPECT_FALSE(h.b->fore_side());
      continue;
    }
    ASSERT_GE(wanted_at, 0);
    ASSERT_GE(fore_at, 0) << "the support hand joined the fore-end";
    EXPECT_EQ(h.b->fore_joint()->name(), "J_fore");
    EXPECT_EQ(h.b->fore_side(), Side::L);
    EXPECT_NEAR(PlayerBody::lead_of(SHOTGUN) * h.b->lead_weight(), 0.64f, 0.006f);
  }
}

// At full aim the gun is at the sight, standing, walking and on the ramp, and the fore-end
// grip, once formed, holds while the body walks.
TEST(PlayerBodyHands, AimedTheGunSitsAtTheSightAndTheForeEndGripHoldsWhileWalking) {
  const struct {
    const char* where;
    glm::vec3 at;
    float yaw;
    bool walk;
  } cases[] = {{"standing", FLOOR_START, FLOOR_YAW, false},
               {"walking", FLOOR_START, FLOOR_YAW, true},
               {"up the ramp", RAMP_START, RAMP_YAW, true}};
  for (const auto& c : cases) {
    Hall h(c.at, c.yaw);
    ASSERT_NE(h.b->arm(RIFLE, true), nullptr);
    h.b->ads = 1.0f;
    for (int t = 0; t < 240 && !h.b->fore_joint(); ++t) h.scene.step();
    ASSERT_NE(h.b->fore_joint(), nullptr) << c.where;
    h.run(0.5);
    if (c.walk) h.b->move = {0.0f, -1.0f};
    float worst_barrel = 0.0f, worst_gap = 0.0f;
    bool kept = true;
    for (int t = 0; t < 360; ++t) {
      h.scene.step();
      const SightError e = sight_error(*h.b);
      worst_barrel = std::max(worst_barrel, e.barrel);
      worst_gap = std::max(worst_gap, e.gap);
      kept = kept && h.b->fore_joint() != nullptr;
    }
    EXPECT_EQ(h.b->state(), S::STAND) << c.where;
    EXPECT_TRUE(h.b->gun_welded()) << c.where;
    EXPECT_TRUE(kept) << c.where;
    EXPECT_LT(worst_barrel, c.walk ? 0.12f : 0.05f) << c.where;
    EXPECT_LT(worst_gap, c.walk ? 0.2f : 0.03f) << c.where;
  }
}

// While reloading (`lowered`) there is no aim point, and the sight hold's integrals fade.
TEST(PlayerBodyHands, LoweredTheGunAimsAtNothingAndTheSightHoldLetsGo) {
  Hall h;
  ASSERT_NE(h.b->arm(RIFLE, true), nullptr);
  h.b->ads = 1.0f;
  h.run(0.8);
  ASSERT_TRUE(h.b->_gun_target());
  const float turn = glm::length(h.b->ads_turn()), shift = glm::length(h.b->ads_shift());
  ASSERT_GT(turn + shift, 0.0f);
  h.b->lowered = true;
  h.run(0.05);
  EXPECT_FALSE(h.b->_gun_target());
  EXPECT_LE(glm::length(h.b->ads_turn()), std::max(0.0f, turn - 0.04f));
  EXPECT_LE(glm::length(h.b->ads_shift()), std::max(0.0f, shift - 0.008f));
}

// The living body's gun shows 999 rounds and 999 spare; after death it holds the player's last
// magazine and two magazines more.
TEST(PlayerBodyHands, TheGunShowsUnlimitedRoundsWhileAliveAndThePlayersAfterDeath) {
  Hall h;
  WeaponPickup* g = h.b->arm(RIFLE, true);
  ASSERT_NE(g, nullptr);
  h.b->gun_rounds = 7;
  h.run(0.2);
  EXPECT_EQ(g->ammo, PlayerBody::DRIVEN_ROUNDS);
  EXPECT_EQ(g->reserve, PlayerBody::DRIVEN_ROUNDS);
  EXPECT_EQ(h.b->shots_fired(), 0);
  h.b->_die();
  h.run(0.2);
  EXPECT_FALSE(h.b->gun);
  EXPECT_EQ(g->ammo, 7);
  EXPECT_EQ(g->reserve, 2 * g->weapon().mag);
}

// Looking at a free Shotgun 2 m from the eye with the left hand reaching: it flies to the hand and
// `picked_gun` fires once. A gun in someone's hands, an empty one and a frozen crate stay put.
TEST(PlayerBodyHands, TheMagnetBringsAFreeGunToTheHandOnce) {
  enum class Thing { FREE_GUN, HELD_GUN, EMPTY_GUN, FROZEN_CRATE };
  const struct {
    const char* name;
    Thing thing;
    bool comes;
  } cases[] = {{"free gun", Thing::FREE_GUN, true},
               {"held gun", Thing::HELD_GUN, false},
               {"empty gun", Thing::EMPTY_GUN, false},
               {"frozen crate", Thing::FROZEN_CRATE, false}};
  for (const auto& c : cases) {
    Hall h;
    const glm::vec3 at = h.ahead(1.4f, 0.06f);
    RigidBody* thing = nullptr;
    if (c.thing == Thing::FROZEN_CRATE) {
      thing = h.crate(at + glm::vec3(0, 0.1f, 0), 5.0f);
      thing->set_frozen(true);
    } else {
      WeaponPickup* g = h.loose_gun(SHOTGUN, at);
      if (c.thing == Thing::EMPTY_GUN) g->ammo = g->reserve = 0;
      if (c.thing == Thing::HELD_GUN) g->set_held(h.scene.root());
      thing = g;
    }
    h.run(0.5);
    const glm::vec3 rest = thing->global_position();
    h.look_at(thing->global_transform().xform(thing->collider_centroid()));
    h.b->want_hand.l = true;
    float nearest = 1e9f;
    for (int t = 0; t < 360 && h.picked == 0; ++t) {
      h.scene.step();
      nearest = std::min(nearest, h.hand_gap(Side::L, thing->global_position()));
    }
    h.run(0.5);
    EXPECT_EQ(h.picked, c.comes ? 1 : 0) << c.name;
    if (c.comes) {
      EXPECT_EQ(h.last_picked, thing) << c.name;
      EXPECT_LT(nearest, 0.3f) << c.name;
    } else {
      EXPECT_FALSE(h.b->pull(Side::L).on) << c.name;
      EXPECT_LT(glm::distance(thing->global_position(), rest), 0.05f) << c.name;
    }
  }
}

// A ragdoll part pulled by the magnet is lifted with the ragdoll's weight behind it: a lying
// body's chest comes up off the floor toward the hand.
TEST(PlayerBodyHands, APulledRagdollPartIsLiftedWithItsBody) {
  Hall h;
  auto other = PlayerBody::as_zemro();
  other->set_position(h.ahead(1.6f, 0.02f));
  PlayerBody* lying = h.scene.root()->add_child(std::move(other));
  h.run(0.1);
  lying->_die();
  h.run(3.0);
  RigidBody* chest = lying->part(R::CHEST);
  const float low = chest->global_position().y;
  h.look_at(chest->global_position());
  h.b->want_hand.l = true;
  float high = low;
  for (int t = 0; t < 240; ++t) {
    h.scene.step();
    high = std::max(high, chest->global_position().y);
  }
  EXPECT_GT(high - low, 0.15f);
  const bool pulled_or_held = h.b->pull(Side::L).on || h.b->held_by_hand(Side::L).on;
  EXPECT_TRUE(pulled_or_held);
}

// A hand reaching at a wall holds fast to it; a knock that throws the body back breaks the
// hold once the hand is 0.35 m from the hold point, and a smaller one does not.
TEST(PlayerBodyHands, AHandAtAWallHoldsFastAndLetsGoAtItsReach) {
  for (const float knock : {0.25f, 0.45f}) {
    Hall h;
    // The body faces -x: a wall across the lane, its face 0.45 m ahead of the pelvis.
    StaticBody* w = h.wall(h.ahead(0.55f, 1.3f), {0.2f, 2.6f, 3.0f});
    h.b->want_hand.l = true;
    h.run(1.0);
    const PlayerBody::HandHold& hold = h.b->held_by_hand(Side::L);
    ASSERT_TRUE(hold.on) << knock;
    EXPECT_TRUE(hold.body == w);
    ASSERT_NE(hold.joint.get(), nullptr);
    EXPECT_EQ(hold.joint->name(), "J_hold_l");
    EXPECT_FALSE(PlayerBody::held_rigid(hold)) << "the world";
    h.run(1.0);
    ASSERT_TRUE(h.b->held_by_hand(Side::L).on) << "held while standing " << knock;
    h.b->shift_by({knock, 0.0f, 0.0f});
    h.scene.step();
    const bool kept = h.b->held_by_hand(Side::L).on;
    EXPECT_EQ(kept, knock < PlayerBody::LET_GO_D) << knock;
    if (!kept) EXPECT_EQ(hold.joint.get(), nullptr) << "the joint goes with the hold";
  }
}

// A 10 kg crate pulled to the hand is held and carried for 10 s, the body standing.
TEST(PlayerBodyHands, ATenKiloCrateIsCarriedForTenSeconds) {
  Hall h;
  RigidBody* c = h.crate(h.ahead(1.3f, 0.16f), 10.0f);
  h.run(0.5);
  h.look_at(c->global_position());
  h.b->want_hand.l = true;
  for (int t = 0; t < 360 && !h.b->held_by_hand(Side::L).on; ++t) h.scene.step();
  ASSERT_TRUE(h.b->held_by_hand(Side::L).on);
  EXPECT_TRUE(PlayerBody::held_rigid(h.b->held_by_hand(Side::L)) == c);
  h.b->view_pitch = -0.2f;
  bool held = true;
  float lowest = 1e9f;
  for (int t = 0; t < 1200; ++t) {
    h.scene.step();
    held = held && h.b->held_by_hand(Side::L).on;
    lowest = std::min(lowest, c->global_position().y);
  }
  EXPECT_TRUE(held);
  EXPECT_GT(lowest, 0.5f) << "off the floor";
  EXPECT_EQ(h.b->state(), S::STAND);
}

// Looking 0.95 rad down while reaching bends the waist the full 0.7 rad in STAND, and not at
// all lying down.
TEST(PlayerBodyHands, ReachingLowBendsTheWaistOnlyStanding) {
  for (const bool down : {false, true}) {
    Hall h;
    if (down) {
      h.b->_fall();
      h.run(2.5);
      ASSERT_EQ(h.b->state(), S::DOWN);
    }
    h.b->view_pitch = -0.95f;
    h.b->want_hand.l = true;
    h.run(0.6);
    EXPECT_NEAR(h.b->bend(), down ? 0.0f : PlayerBody::BEND_MAX, 1e-4f) << down;
  }
}

// With the katana's hilt points set, both hands are pulled to them, both count as busy and
// neither grabs, even with the left hand asked to reach.
TEST(PlayerBodyHands, TheKatanaGripPullsBothHandsAndNeitherGrabs) {
  Hall h;
  const glm::vec3 hilt = h.ahead(0.35f, 1.15f);
  h.b->melee_grip = {hilt, hilt + glm::vec3(0, 0.17f, 0)};
  h.b->want_hand.l = true;
  for (int t = 0; t < 120; ++t) {
    h.b->melee_grip = {hilt, hilt + glm::vec3(0, 0.17f, 0)};
    h.scene.step();
  }
  EXPECT_LT(h.hand_gap(Side::R, hilt), 0.07f);
  EXPECT_LT(h.hand_gap(Side::L, hilt + glm::vec3(0, 0.17f, 0)), 0.07f);
  EXPECT_FALSE(h.b->held_by_hand(Side::L).on);
  EXPECT_FALSE(h.b->reaching(Side::L));
  EXPECT_FALSE(h.b->pull(Side::L).on);
}

// The katana grip's two hands pass through each other: pulled to one hilt point, both reach it,
// nearer each other than their 6 cm thin side would let two colliding hands come; once the grip
// ends, the hands and forearms of the two arms collide again.
TEST(PlayerBodyHands, TheKatanaGripsTwoHandsPassThroughEachOther) {
  Hall h;
  const glm::vec3 hilt = h.ahead(0.35f, 1.15f);
  for (int t = 0; t < 120; ++t) {
    h.b->melee_grip = {hilt, hilt};
    h.scene.step();
  }
  const auto hand_to_hand = [&] {
    return glm::distance(h.b->part(R::R_HAND)->global_position(), h.b->part(R::L_HAND)->global_position());
  };
  EXPECT_LT(hand_to_hand(), 0.04f);
  h.b->melee_grip.clear();
  h.scene.step();
  for (int a : {R::R_HAND, R::R_FOREARM})
    for (int b : {R::L_HAND, R::L_FOREARM})
      EXPECT_FALSE(h.b->part(a)->has_collision_exception_with(h.b->part(b))) << a << " " << b;
  for (int t = 0; t < 120; ++t) {
    h.b->melee_grip = {hilt, hilt};
    h.scene.step();
  }
  h.b->take_over(false);
  EXPECT_FALSE(h.b->part(R::R_HAND)->has_collision_exception_with(h.b->part(R::L_HAND)))
      << "handed back mid-grip";
}

}  // namespace
