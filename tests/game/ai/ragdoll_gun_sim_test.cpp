// Holding a gun: the hold pose worked out per gun, the arm solution's edges, leading a moving
// target and the wall swing's line; then standing ragdolls that take, hold, point and drop a
// Rifle on a bare floor.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <optional>

#include "game/ai/ragdoll_gun.h"
#include "game/core/game.h"
#include "game/core/gun.h"
#include "game/ragdoll/active_ragdoll.h"
#include "game/ragdoll/ragdoll_inspector.h"
#include "platform/physics/joint_6dof.h"
#include "platform/scene/scene.h"
#include "support/floor_slab.h"

namespace {

// Exposes the gun layer's class-level pieces and its lead to the tests.
struct GunProbe : ActiveRagdoll {
  using RagdollGun::_arm_ik;
  using RagdollGun::_hold;
  using RagdollGun::_lead;
  using RagdollGun::_swung;
};

struct GunSession {
  Scene scene;
  GunSession() {
    Game::get().reset();
    Game::get().test_seed = 1;
    add_floor_slab(*scene.root(), {40.0f, 40.0f});
  }
  GunProbe* ragdoll(const glm::vec3& at) {
    auto body = std::make_unique<GunProbe>();
    body->set_position(at);
    GunProbe* b = scene.root()->add_child(std::move(body));
    step(0.25);
    return b;
  }
  void step(double s) {
    for (int i = 0; i < int(std::lround(s * Scene::TICKS_PER_SECOND)); ++i) scene.step();
  }
};

}  // namespace

TEST(RagdollGun, HoldRecordsPerGun) {
  struct Case {
    int gun;
    glm::vec3 upper;
    float bend;
  };
  const Case cases[] = {
      {Gun::RIFLE, {0.5782f, 0.4736f, 0}, 1.4811f},   {Gun::AK74, {0.5782f, 0.4736f, 0}, 1.4811f},
      {Gun::M4A1, {0.5782f, 0.4736f, 0}, 1.4811f},    {Gun::PISTOL, {0.8944f, 0.3679f, 0}, 1.1453f},
      {Gun::SHOTGUN, {0.4625f, 0.5176f, 0}, 1.6476f}, {Gun::SNIPER, {0.4625f, 0.5176f, 0}, 1.6476f},
  };
  for (const Case& c : cases) {
    const RagdollGun::HoldRecord& h = GunProbe::_hold(c.gun);
    EXPECT_NEAR(h.upper.x, c.upper.x, 2e-3f) << c.gun;
    EXPECT_NEAR(h.upper.y, c.upper.y, 2e-3f) << c.gun;
    EXPECT_NEAR(h.bend, c.bend, 2e-3f) << c.gun;
    // The hold pose turns the gun straight ahead: E(upper) Rx(bend) grip is the identity.
    const glm::quat r =
        PoseComposer::pose_quat(h.upper, false) * glm::angleAxis(h.bend, glm::vec3(1, 0, 0)) * h.grip;
    EXPECT_NEAR(std::fabs(r.w), 1.0f, 1e-4f) << c.gun;
  }
}

TEST(RagdollGun, ArmSolutionReachAndHanging) {
  const RagdollGun::ArmSolution ahead = GunProbe::_arm_ik({0, 0, -1});
  EXPECT_NEAR(ahead.upper.x, 1.4245f, 2e-3f);
  EXPECT_NEAR(ahead.upper.y, 0.0f, 1e-5f);
  EXPECT_NEAR(ahead.bend, 0.2585f, 2e-3f);
  for (const glm::vec3& tiny : {glm::vec3(0.0f), glm::vec3(5e-5f, 0, 0)}) {
    const RagdollGun::ArmSolution hang = GunProbe::_arm_ik(tiny);
    EXPECT_TRUE(std::isfinite(hang.upper.x) && std::isfinite(hang.upper.y) && std::isfinite(hang.bend));
    EXPECT_EQ(hang.upper, glm::vec3(0.0f));
  }
}

TEST(RagdollGun, SwingKeepsHeadingAndClampsPitch) {
  const glm::vec3 ahead(0, 0, -1);
  const glm::vec3 down = GunProbe::_swung(ahead, 0.5f, false);
  EXPECT_NEAR(std::asin(down.y), -0.5f, 1e-4f);
  EXPECT_NEAR(down.x, 0.0f, 1e-5f);
  EXPECT_LT(down.z, 0.0f);
  EXPECT_NEAR(std::asin(GunProbe::_swung(ahead, 3.0f, true).y), 1.45f, 1e-3f);
}

TEST(RagdollGunSim, LeadsAMovingTargetAndCapsItsSpeed) {
  GunSession s;
  GunProbe* r = s.ragdoll({0, 0, 0});
  struct Case {
    float speed, led;
  };
  for (const Case c : {Case{5.0f, 1.0f}, Case{10.0f, 1.6f}}) {
    glm::vec3 at(0, 1, -10);
    r->_lead(at, 0.0f);  // a new target: no velocity yet
    glm::vec3 aim;
    for (int i = 0; i < 240; ++i) {
      at.x += c.speed / 120.0f;
      aim = r->_lead(at, 1.0f / 120.0f);
    }
    EXPECT_NEAR(aim.x - at.x, c.led, 0.02f) << c.speed;
  }
}

TEST(RagdollGunSim, TakesHoldsPointsAndDropsARifle) {
  GunSession s;
  GunProbe* r = s.ragdoll({0, 0, 0});
  const float mass = r->total_mass();
  const glm::vec3 wrist = r->joint(RagdollBody::R_HAND)->angular_upper_limit();
  WeaponPickup* g = r->arm(Gun::RIFLE, true);
  ASSERT_TRUE(g);
  EXPECT_TRUE(r->gun_welded());
  EXPECT_NEAR(r->total_mass() - mass, g->mass(), 1e-4f);
  EXPECT_NEAR(r->joint(RagdollBody::R_HAND)->angular_upper_limit().x, RagdollGun::WRIST_GIVE, 1e-6f);
  const glm::vec3 at = r->center() + glm::vec3(-std::sin(r->facing()), 0, -std::cos(r->facing())) * 10.0f;
  r->point_at(at);
  s.step(3.0);
  EXPECT_GT(r->aim_w(), 0.95f);
  EXPECT_LT(r->aim_err(), 0.2f);
  EXPECT_EQ(r->state(), RagdollBody::State::STAND);
  EXPECT_LT(glm::length(g->global_transform().xform(g->weapon().grip) -
                        r->part(RagdollBody::R_HAND)->global_position()),
            0.1f);
  r->_drop_gun();
  s.step(0.05);
  EXPECT_FALSE(r->gun_welded());
  EXPECT_NEAR(r->total_mass(), mass, 1e-4f);
  EXPECT_EQ(r->joint(RagdollBody::R_HAND)->angular_upper_limit(), wrist);
}

TEST(RagdollGunSim, TakesInTheLeftHandWhenTheRightArmIsOut) {
  GunSession s;
  GunProbe* r = s.ragdoll({0, 0, 0});
  RagdollInspector::limb_cap(*r, RagdollBody::R_FOREARM) = 0.4f;
  r->arm(Gun::RIFLE, true);
  EXPECT_EQ(r->gun_side(), Side::L);
  GunProbe* both = s.ragdoll({3, 0, 0});
  RagdollInspector::limb_cap(*both, RagdollBody::R_FOREARM) = 0.4f;
  RagdollInspector::limb_cap(*both, RagdollBody::L_UPPERARM) = 0.4f;
  both->arm(Gun::RIFLE, true);
  EXPECT_EQ(both->gun.id(), ObjectId{});
}

namespace {

// A body that reaches its left hand for a point on every gun step once `at` is set.
struct Reacher : GunProbe {
  std::optional<glm::vec3> at;
  float highest_far = 0.0f;  ///< highest hand above the floor while still 10 cm off across
  void _gun_tick(float step) override {
    GunProbe::_gun_tick(step);
    if (!at) return;
    RigidBody* hand = part(RagdollBody::L_HAND);
    const glm::vec3 hp = hand->global_position();
    if (glm::length(glm::vec2(at->x - hp.x, at->z - hp.z)) > RagdollGun::REACH_FAR)
      highest_far = std::max(highest_far, hp.y - ground_y());
    _reach_for(hand, *at, Side::L);
  }
};

}  // namespace

TEST(RagdollGunSim, ReachesAHandToAPoint) {
  GunSession s;
  Reacher* r = s.scene.root()->add_child(std::make_unique<Reacher>());
  s.step(0.25);
  const float f = r->facing();
  const glm::vec3 right(std::cos(f), 0, -std::sin(f)), fwd(-std::sin(f), 0, -std::cos(f));
  const glm::vec3 at = r->part(RagdollBody::CHEST)->global_position() - right * 0.25f + fwd * 0.4f;
  r->at = at;
  s.step(1.5);
  EXPECT_LT(glm::length(r->part(RagdollBody::L_HAND)->global_position() - at), 0.08f);
}

// A body lying on its back reaches for a point on the floor past its head: the hand rises off
// the floor on the way instead of dragging along it, and comes down at the end.
TEST(RagdollGunSim, AReachingHandKeepsOffTheFloorUntilAboveItsGoal) {
  GunSession s;
  auto body = std::make_unique<Reacher>();
  body->set_position({0, 0.15f, 0});
  body->set_rotation({-1.5708f, 0, 0});
  Reacher* r = s.scene.root()->add_child(std::move(body));
  s.step(1.0);
  const glm::vec3 hand0 = r->part(RagdollBody::L_HAND)->global_position();
  const glm::vec3 at{hand0.x - 0.35f, r->ground_y(), hand0.z};
  r->at = at;
  s.step(1.5);
  // Resting on the floor its centre is about 0.05 m up; pulled straight at the goal it stays
  // below 0.055 m, kept off the floor it rises above 0.06 m.
  EXPECT_GT(r->highest_far, 0.058f) << r->highest_far;
  // At the end it lies over the point, down on the floor (its centre a hand's half-thickness up).
  const glm::vec3 hand = r->part(RagdollBody::L_HAND)->global_position();
  EXPECT_LT(glm::length(glm::vec2(hand.x - at.x, hand.z - at.z)), 0.06f);
  EXPECT_LT(hand.y - r->ground_y(), 0.06f);
}
