// Ragdolls that carry a Rifle in the default hall: walking to and fro on the open floor and up
// and down the wide ramp to the platform for 30 s with the gun in both hands, pointing it at a
// point 10 m ahead, and keeping it out of a wall they stand against. No shot goes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>

#include "game/ai/ragdoll_gun.h"
#include "game/core/game.h"
#include "game/core/gun.h"
#include "game/modes/level.h"
#include "game/ragdoll/active_ragdoll.h"
#include "platform/math/math_util.h"
#include "platform/physics/box_shape.h"
#include "platform/physics/collision_shape.h"
#include "platform/physics/rigid_body.h"
#include "platform/physics/static_body.h"
#include "platform/scene/scene.h"

namespace {

using S = RagdollBody::State;
constexpr int TICKS = 120;

struct Hall {
  Scene scene;
  explicit Hall(int seed = 1) {
    Game::get().reset();
    Game::get().test_seed = seed;
    scene.root()->add_child(std::make_unique<Level>());
  }
  /// A body at `at` facing `yaw`, its mind off, a Rifle in its hands.
  ActiveRagdoll* rifleman(const glm::vec3& at, float yaw) {
    auto body = std::make_unique<ActiveRagdoll>();
    body->set_position(at);
    body->set_rotation({0, yaw, 0});
    ActiveRagdoll* b = scene.root()->add_child(std::move(body));
    b->ai_enabled = false;
    b->hold_full_detail(true);
    scene.step_many(TICKS / 4);
    b->arm(Gun::RIFLE, true);
    return b;
  }
  StaticBody* wall(const glm::vec3& centre, const glm::vec3& size) {
    auto body = std::make_unique<StaticBody>("Wall");
    body->set_position(centre);
    body->set_collision_layer(RagdollBody::L_WORLD);
    body->set_collision_mask(0);
    body->make_child<CollisionShape>(std::make_shared<BoxShape>(size));
    return scene.root()->add_child(std::move(body));
  }
};

glm::vec3 ahead_of(const RagdollBody* b) {
  return {-std::sin(b->facing()), 0.0f, -std::cos(b->facing())};
}
float support_gap(const ActiveRagdoll* b) {
  const WeaponPickup* g = b->gun.get();
  const RigidBody* hand = b->part(b->gun_side() == Side::R ? RagdollBody::L_HAND : RagdollBody::R_HAND);
  return glm::length(g->support_point() - hand->global_position());
}
float grip_gap(const ActiveRagdoll* b) {
  const WeaponPickup* g = b->gun.get();
  const RigidBody* hand = b->part(b->gun_side() == Side::R ? RagdollBody::R_HAND : RagdollBody::L_HAND);
  return glm::length(g->global_transform().xform(g->weapon().grip) - hand->global_position());
}

}  // namespace

// To and fro for 30 s, the gun pointed 10 m ahead along the walk: on the floor, and up and down
// the platform's ramp (2.5 m over 7.4 m). The body never falls, the gun never leaves the hand,
// the support hand stays on the fore-end and no cartridge is spent.
TEST(RagdollGunHall, CarriesARifleInBothHandsWalkingOnTheFloorAndTheRamp) {
  struct Case {
    const char* where;
    glm::vec3 a, b;  // the two ends walked between
  };
  const Case cases[] = {
      {"floor", {-3.0f, 0.0f, 9.0f}, {-3.0f, 0.0f, 3.0f}},
      {"ramp", {-17.5f, 0.0f, 4.5f}, {-17.5f, 2.5f, 13.5f}},
  };
  for (const Case& c : cases) {
    Hall h;
    const glm::vec3 way = glm::normalize(horizontal(c.b - c.a));
    ActiveRagdoll* r = h.rifleman(c.a, std::atan2(-way.x, -way.z));
    ASSERT_TRUE(r->gun.get()) << c.where;
    const int ammo = r->gun->ammo;
    bool to_b = true;
    r->set_goal(c.b, RagdollBody::WALK_SPEED, 0.5f);
    float worst_grip = 0.0f, support = 0.0f, highest = -9.0f;
    int fallen = 0, legs = 0, aimed = 0, samples = 0;
    for (int t = 0; t < 30 * TICKS; ++t) {
      if (!r->steering()._has_goal) {
        to_b = !to_b;
        ++legs;
        r->set_goal(to_b ? c.b : c.a, RagdollBody::WALK_SPEED, 0.5f);
      }
      const glm::vec3 chest = r->part(RagdollBody::CHEST)->global_position();
      r->point_at(chest + (to_b ? way : -way) * 10.0f);
      h.scene.step();
      ASSERT_TRUE(r->gun.get()) << c.where << " lost the gun at " << t;
      fallen += r->state() != S::STAND;
      highest = std::max(highest, r->part(RagdollBody::PELVIS)->global_position().y);
      if (t % 12 == 0 && t > 2 * TICKS) {
        ++samples;
        worst_grip = std::max(worst_grip, grip_gap(r));
        if (r->aim_w() > 0.95f) {
          ++aimed;
          support += support_gap(r);
        }
      }
    }
    support /= float(std::max(aimed, 1));
    std::printf("[figures] %s: legs %d, fallen ticks %d, worst grip gap %.3f m, mean support gap %.3f m, aimed %d/%d\n",
                c.where, legs, fallen, worst_grip, support, aimed, samples);
    EXPECT_EQ(fallen, 0) << c.where;
    EXPECT_GE(legs, 2) << c.where << ": it walked the lane back and forth";
    EXPECT_TRUE(r->gun_welded()) << c.where;
    EXPECT_LT(worst_grip, 0.02f) << c.where << ": the weld keeps the grip in the hand";
    // The fore-end lies a little beyond the other arm's reach: the hand stays just behind it.
    EXPECT_LT(support, 0.15f) << c.where << ": the other hand at the fore-end";
    EXPECT_GT(aimed, samples / 2) << c.where;
    EXPECT_EQ(r->gun->ammo, ammo) << c.where << ": no shot goes";
    if (c.a.y != c.b.y) EXPECT_GT(highest, 2.5f + 0.8f) << "it climbed the ramp";
  }
}

// Standing, pointed at a point 10 m ahead: the gun comes up and onto the point, then stays on it.
TEST(RagdollGunHall, PointsAtATarget) {
  Hall h;
  ActiveRagdoll* r = h.rifleman({-3.0f, 0.0f, 8.0f}, 0.0f);
  const glm::vec3 at = r->part(RagdollBody::CHEST)->global_position() + ahead_of(r) * 10.0f;
  r->point_at(at);
  float first_on = -1.0f, worst_after = 0.0f;
  for (int t = 0; t < 5 * TICKS; ++t) {
    h.scene.step();
    const float err = r->aim_err() * 180.0f / kPi;
    if (first_on < 0.0f && r->aim_w() > 0.95f && err < 5.0f) first_on = float(t) / TICKS;
    if (t > 2 * TICKS) worst_after = std::max(worst_after, err);
  }
  std::printf("[figures] on the point after %.2f s, worst error after 2 s %.2f deg\n", first_on, worst_after);
  EXPECT_GT(first_on, 0.0f);
  EXPECT_LT(first_on, 1.0f);
  EXPECT_LT(worst_after, 5.0f);
  EXPECT_EQ(r->state(), S::STAND);
}

// Facing a wall 0.5 m away and pointed through it: no swing lets the Rifle fit that near, so the
// line swings down (the way tried first) to the full 1.25 rad at 4 rad/s, in 0.3125 s; the muzzle
// stays out of the wall, and once the wall is gone the swing comes back to 0.
TEST(RagdollGunHall, KeepsTheGunOutOfAWallItStandsAgainst) {
  Hall h;
  const glm::vec3 at{-3.0f, 0.0f, 8.0f};
  const float face = at.z - 0.5f;  // the wall's near face, 0.5 m before the body (facing -z)
  StaticBody* wall = h.wall({at.x, 1.5f, face - 0.25f}, {3.0f, 3.0f, 0.5f});
  ActiveRagdoll* r = h.rifleman(at, 0.0f);
  r->point_at(r->part(RagdollBody::CHEST)->global_position() + glm::vec3(0, 0, -10));
  float prev = r->gun_clear(), fastest = 0.0f, deepest = 0.0f, most = 0.0f;
  bool went_up = false;
  int began = -1, full = -1;
  for (int t = 0; t < 3 * TICKS; ++t) {
    h.scene.step();
    if (began < 0 && r->gun_clear() > 0.0f) began = t - 1;
    if (full < 0 && r->gun_clear() >= RagdollGun::CLEAR_MAX) full = t;
    fastest = std::max(fastest, std::fabs(r->gun_clear() - prev) * TICKS);
    prev = r->gun_clear();
    most = std::max(most, r->gun_clear());
    went_up = went_up || (r->gun_clear() > 0.0f && r->gun_clear_up());
    deepest = std::max(deepest, face - r->gun->muzzle().z);
  }
  std::printf("[figures] wall 0.5 m: swing %.2f rad after %.3f s (from %.3f s), fastest %.2f rad/s, muzzle %.3f m into the wall\n",
              most, float(full) / TICKS, float(began) / TICKS, fastest, deepest);
  EXPECT_FLOAT_EQ(most, RagdollGun::CLEAR_MAX);
  EXPECT_NEAR(float(full - began) / TICKS, 0.3125f, 1.5f / TICKS);
  EXPECT_FALSE(went_up) << "down is tried first";
  EXPECT_LE(fastest, 4.0f + 0.05f);
  EXPECT_LT(deepest, 0.03f);
  EXPECT_EQ(r->state(), S::STAND);
  wall->free_later();
  h.scene.step_many(TICKS);
  EXPECT_EQ(r->gun_clear(), 0.0f);
}
