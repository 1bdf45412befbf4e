// The capsule's walk: speeds and their ramp, the jump, crouching under a low ceiling, pushing
// props, at the 120 Hz tick.
#include <gtest/gtest.h>

#include <cmath>

#include "game/core/calibers.h"
#include "platform/physics/rigid_body.h"
#include "player_fixture.h"

namespace {

// Distance walked straight ahead in the first second from standing: the speed is reached in
// a tenth of it (acceleration 12 x speed), 0.9625 of the speed in all.
TEST(PlayerMove, TheFirstSecondOfEachGait) {
  struct Case {
    const char* name;
    std::vector<const char*> held;
    bool aimed;
    float metres;
  };
  const Case cases[] = {
      {"walk", {}, false, 4.331f},
      {"sprint", {"sprint"}, false, 7.219f},
      {"crouch", {"crouch"}, false, 2.310f},
      {"sprint crouched", {"sprint", "crouch"}, false, 2.310f},
      {"sprint aimed", {"sprint"}, true, 4.5f * 0.55f * 0.9625f},
  };
  for (const Case& c : cases) {
    PlayerRoom r(true);
    Player& p = *r.p;
    if (c.aimed) {
      PlayerRoom::hold("aim");
      r.run(0.5);
      ASSERT_EQ(p.ads(), 1.0f);
    }
    for (const char* a : c.held) PlayerRoom::hold(a);
    if (!c.held.empty()) r.run(0.5);  // a crouch settles first
    const glm::vec3 start = p.global_position();
    PlayerRoom::hold("move_forward");
    r.run(1.0);
    const glm::vec3 d = p.global_position() - start;
    EXPECT_NEAR(-d.z, c.metres, 0.01f) << c.name;
    EXPECT_NEAR(d.x, 0.0f, 1e-4f) << c.name;
    EXPECT_NEAR(d.y, 0.0f, 0.005f) << c.name;
    EXPECT_TRUE(p.is_on_floor()) << c.name;
    PlayerRoom::let_go("move_forward");
    for (const char* a : c.held) PlayerRoom::let_go(a);
    PlayerRoom::let_go("aim");
  }
}

// A jump tapped and let go inside one frame of four ticks takes off once and peaks near 1.19 m;
// the bob runs only while walking on the floor.
TEST(PlayerMove, AJumpTappedInsideOneFrameJumpsOnce) {
  PlayerRoom r(true);
  Player& p = *r.p;
  const float floor_y = p.global_position().y;
  r.key(Key::SPACE, true);
  r.key(Key::SPACE, false);
  r.frame(1.0 / 30.0);
  EXPECT_GT(p.velocity().y, 0.0f);
  float apex = 0.0f;
  int take_offs = 0;
  bool was_on_floor = false;
  for (int i = 0; i < 240; ++i) {
    r.frame(1.0 / 30.0);
    apex = std::max(apex, p.global_position().y - floor_y);
    if (was_on_floor && !p.is_on_floor()) ++take_offs;
    was_on_floor = p.is_on_floor();
  }
  EXPECT_NEAR(apex, 1.19f, 0.02f);
  EXPECT_EQ(take_offs, 0);
  EXPECT_TRUE(p.is_on_floor());
  EXPECT_EQ(p.view()->bob_t, 0.0f);
  PlayerRoom::hold("move_forward");
  r.run(0.5);
  EXPECT_GT(p.view()->bob_t, 0.5f * 4.5f * 1.6f * 0.8f);
  PlayerRoom::let_go("move_forward");
}

// Crouched, the capsule reaches only 0.18 m over the eye; under a ceiling at 1.3 m it cannot
// stand up, and it does once it is out from under it. A dead player sinks to the crouched eye.
TEST(PlayerMove, CrouchedTheCapsuleFollowsTheEyeAndStandsOnlyWhereItFits) {
  PlayerRoom r(true);
  Player& p = *r.p;
  r.slab({4, 0.5f, 2}, {0, 1.3f + 0.25f, -3});
  PlayerRoom::hold("crouch");
  r.run(0.5);
  EXPECT_NEAR(p.head()->position().y, 1.0f, 1e-5f);
  EXPECT_NEAR(p.capsule_height(), 1.18f, 1e-4f);
  PlayerRoom::hold("move_forward");
  for (int i = 0; i < 600 && p.global_position().z > -3.0f; ++i) r.scene.step();
  PlayerRoom::let_go("move_forward");
  PlayerRoom::let_go("crouch");
  r.run(1.0);
  EXPECT_NEAR(p.global_position().z, -3.0f, 0.2f);
  // It rises only as far as the ceiling lets the capsule grow.
  EXPECT_LT(p.head()->position().y, 1.3f - Player::HEAD_ROOM + 0.01f) << "no room to stand";
  EXPECT_LT(p.capsule_height(), 1.3f);
  PlayerRoom::hold("move_back");
  r.run(2.0);
  PlayerRoom::let_go("move_back");
  r.run(0.5);
  EXPECT_GT(p.global_position().z, -1.5f);
  EXPECT_NEAR(p.head()->position().y, 1.62f, 1e-5f);
  EXPECT_NEAR(p.capsule_height(), 1.8f, 1e-4f);

  CaliberRecord round;
  round.damage = 200.0f;
  p.bullet_hit_player(p.global_position() + glm::vec3(0, 0.8f, 0), {0, 0, -1}, round);
  PlayerRoom::hold("move_forward");
  const glm::vec3 at = p.global_position();
  r.run(0.5);
  EXPECT_NEAR(p.head()->position().y, 1.0f, 1e-5f);
  EXPECT_LT(glm::distance(p.global_position(), at), 0.05f) << "the dead take no input";
  EXPECT_NEAR(p.head()->rotation().z, 0.6f * (1.0f - std::pow(1.0f - 4.0f / 120.0f, 60.0f)), 0.01f)
      << "the dead view rolls over";
  PlayerRoom::let_go("move_forward");
}

// Walking into a light crate pushes it along the walk and never down into the floor.
TEST(PlayerMove, WalkingIntoAPropPushesIt) {
  PlayerRoom r;
  Player& p = *r.p;
  auto crate = std::make_unique<RigidBody>("Crate");
  crate->set_position({0, 0.3f, -1.5f});
  crate->set_collision_layer(8);
  crate->set_collision_mask(1 | 2 | 4 | 8);
  crate->make_child<CollisionShape>(std::make_shared<BoxShape>(glm::vec3(0.6f)));
  RigidBody* c = r.scene.root()->add_child(std::move(crate));
  // Blocked, the capsule's velocity climbs back by only 0.45 m/s a tick, so the push is a nudge.
  c->set_mass(0.3f);
  c->set_friction(0.2f);
  r.run(0.3);
  const glm::vec3 start = c->global_position();
  PlayerRoom::hold("move_forward");
  r.run(1.5);
  PlayerRoom::let_go("move_forward");
  EXPECT_LT(c->global_position().z, start.z - 0.5f);
  EXPECT_GT(c->global_position().y, 0.25f);
  EXPECT_LT(p.global_position().z, -0.5f);
}

}  // namespace
