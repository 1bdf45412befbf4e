// The C4 charge at the 120 Hz tick: planting and sticking, how it hangs, riding a body, the
// blinks and beeps, the explosion with its scorches, and a charge lost in flight.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "explosives_arena.h"
#include "game/modes/level.h"

namespace {

using R = RagdollBody;
constexpr float HALF = C4::SIZE.y * 0.5f;  // 0.0392 m off the surface

// Game seconds of every "beep" announced.
std::vector<double> beep_times(const ExplosivesArena& a, const std::vector<double>& fx_time) {
  std::vector<double> out;
  for (size_t i = 0; i < a.fx.size(); ++i)
    if (a.fx[i].first == "sfx" && a.fx[i].second[0] == "beep") out.push_back(fx_time[i]);
  return out;
}

}  // namespace

// Planted head-on on a wall near the floor, and on the floor: how it lies, the nine beeps, the
// blast 5 s after sticking with its 11.7 m fragment rays, and the scorches (the wall's 2.0 and
// the floor's 2.6; on the floor only the floor's).
TEST(C4Sim, PlantedOnAWallAndOnTheFloor) {
  struct Case {
    const char* name;
    bool wall;
  };
  for (const Case& c : {Case{"wall", true}, Case{"floor", false}}) {
    SCOPED_TRACE(c.name);
    ExplosivesArena a;
    // The wall's face at z = -2, facing +Z toward the planter at the origin.
    StaticBody* wall = a.box_wall("Wall", {0, 2, -2.25f}, {6, 4, 0.5f});
    C4* b = a.charge<C4>({0, 1.5f, -0.5f});
    b->_fly_dir = c.wall ? glm::vec3(0, 0, -1) : glm::normalize(glm::vec3(0, -1, -1));
    const glm::vec3 at = c.wall ? glm::vec3(0.3f, 0.5f, -2.0f) : glm::vec3(0.3f, 0.0f, -1.0f);
    const glm::vec3 n = c.wall ? glm::vec3(0, 0, 1) : glm::vec3(0, 1, 0);
    ASSERT_TRUE(b->stick(at, n, c.wall ? static_cast<Node*>(wall) : a.floor));
    EXPECT_TRUE(b->stuck);
    EXPECT_TRUE(b->is_frozen());
    EXPECT_EQ(b->collision_layer(), 0u);
    EXPECT_EQ(b->collision_mask(), 0u);
    EXPECT_FLOAT_EQ(b->time_left(), 5.0f);
    const Transform3D t = b->global_transform();
    EXPECT_LT(glm::distance(t.origin, at + n * HALF), 1e-5f);
    EXPECT_GT(glm::dot(t.basis.y(), n), 0.9999f);
    // Head-on into a wall its +Z points down the wall; on the floor back toward the planter.
    const glm::vec3 z = c.wall ? glm::vec3(0, -1, 0) : glm::vec3(0, 0, 1);
    EXPECT_GT(glm::dot(t.basis.z(), z), 0.9999f);
    EXPECT_NEAR(glm::dot(glm::cross(t.basis.x(), t.basis.y()), t.basis.z()), 1.0f, 1e-4f) << "right-handed";
    EXPECT_TRUE(b->is_in_group("grenade"));

    std::vector<double> fx_time;
    const double t0 = a.scene.game_time();
    Handle<C4> held(b);
    while (held && a.scene.game_time() - t0 < 6.0) {
      a.scene.step();
      fx_time.resize(a.fx.size(), a.scene.game_time() - t0);
    }
    ASSERT_FALSE(held);
    ASSERT_EQ(a.blasts.size(), 1u);
    const BlastReport& r = a.blasts[0];
    EXPECT_EQ(r.kind, "C4");
    const std::vector<double> beeps = beep_times(a, fx_time);
    const std::vector<double> want{0.0, 1.0, 2.0, 3.0, 4.0, 4.25, 4.5, 4.75, 5.0};
    ASSERT_EQ(beeps.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) EXPECT_NEAR(beeps[i], want[i], 1.5 / 120.0) << "beep " << i;
    EXPECT_NEAR(fx_time.back(), 5.0, 1.5 / 120.0) << "the blast";
    ASSERT_EQ(r.fragments.size(), 40u);
    for (const BlastReport::Fragment& f : r.fragments)
      if (f.what == BlastReport::FragmentHit::NONE) {
        EXPECT_NEAR(glm::distance(f.point, r.center), 11.7f, 1e-3f);
      }
    const std::vector<float> scorches = a.scorch_sizes();
    ASSERT_EQ(scorches.size(), c.wall ? 2u : 1u);
    EXPECT_FLOAT_EQ(scorches[0], 2.6f);
    EXPECT_NEAR(r.scorches[0].point.y, 0.0f, 1e-3f) << "on the floor";
    if (c.wall) {
      EXPECT_FLOAT_EQ(scorches[1], 2.0f);
      EXPECT_NEAR(r.scorches[1].point.z, -2.0f, 1e-3f) << "on the wall";
    }
    EXPECT_EQ(a.log.back(), "C4 detonated - 0 specimens caught in the blast");
  }
}

// Thrown at a wall 3 m away it sticks where it met it, lying on the wall; a plant with a normal
// that is no direction is refused and the charge flies on.
TEST(C4Sim, ThrownAtAWallItSticks) {
  ExplosivesArena a;
  a.box_wall("Wall", {0, 2, -3.25f}, {6, 4, 0.5f});
  C4* b = a.charge<C4>({0, 1.5f, 0}, {0, 1.0f, -9.0f});
  const float nan = std::numeric_limits<float>::quiet_NaN();
  for (const glm::vec3& n :
       {glm::vec3(0.0f), glm::vec3(nan, 1, 0), glm::vec3(0, std::numeric_limits<float>::infinity(), 0)})
    EXPECT_FALSE(b->stick({0, 1.5f, -3}, n, nullptr));
  EXPECT_FALSE(b->stuck);
  a.step(1.0);
  ASSERT_TRUE(b->stuck);
  EXPECT_TRUE(b->is_frozen());
  const Transform3D t = b->global_transform();
  EXPECT_GT(t.basis.y().z, 0.999f) << "lies flat on the wall";
  EXPECT_NEAR(t.origin.z, -3.0f + HALF, 0.005f);
  EXPECT_GT(t.basis.z().y, -1.001f);
  EXPECT_LT(t.basis.z().y, -0.99f) << "head-on: its +Z down the wall";
  EXPECT_LT(b->time_left(), 5.0f);
}

// Thrown fast and turning at the hall's wall, its sweep stops it just short of the wall: it
// sticks on the wall's face all the same, not inside the wall.
TEST(C4Sim, ThrownFastAtTheHallsWall) {
  ExplosivesArena a(false);
  a.scene.root()->add_child(std::make_unique<Level>());
  C4* b = a.charge<C4>({-18.3503f, 1.52f, -9.7659f}, {-17.7559f, -3.7513f, 0.4816f});
  b->set_angular_velocity({6.7673f, -5.6768f, 2.9429f});
  a.step(1.0);
  ASSERT_TRUE(b->stuck);
  EXPECT_NEAR(b->global_position().x, -22.75f + HALF, 0.005f);
  EXPECT_GT(b->global_transform().basis.y().x, 0.999f) << "+Y out of the wall";
}

// Thrown into the void it is removed after 15 s of flight, with no blast and no line.
TEST(C4Sim, LostInFlightIsRemovedSilently) {
  ExplosivesArena a(false);
  C4* b = a.charge<C4>({0, 1.5f, 0}, {0, 2.0f, -9.0f});
  Handle<C4> held(b);
  a.step(14.9);
  ASSERT_TRUE(held);
  EXPECT_FALSE(held->stuck);
  EXPECT_NEAR(glm::length(held->_fly_dir), 1.0f, 1e-4f);
  EXPECT_LT(held->_fly_dir.y, -0.9f) << "following its fall";
  a.step(0.2);
  EXPECT_FALSE(held);
  EXPECT_TRUE(a.blasts.empty());
  EXPECT_TRUE(a.log.empty());
  EXPECT_EQ(a.count("boom"), 0u);
}

// Stuck to the thigh of a falling ragdoll it rides along, keeps its set-up, and explodes where
// the thigh is, back under its home node.
TEST(C4Sim, OnAFallingRagdollsThigh) {
  ExplosivesArena a;
  ActiveRagdoll* body = a.ragdoll({0, 0, 0}, 0.0f);
  RigidBody* thigh = body->part(R::R_THIGH);
  C4* b = a.charge<C4>({0.1f, 0.7f, -1.0f});
  b->_fly_dir = {0, 0, -1};
  const glm::vec3 at = thigh->global_position() + glm::vec3(0, 0, -0.07f);
  ASSERT_TRUE(b->stick(at, {0, 0, -1}, thigh));
  EXPECT_EQ(b->parent(), thigh);
  const glm::vec3 local = thigh->global_transform().xform_inv(b->global_position());
  const float thigh_y = thigh->global_position().y;
  body->blunt_hit(body->part(R::CHEST), {0, 0, 90}, body->part(R::CHEST)->global_position());
  glm::vec3 thigh_at{0.0f};
  int shapes = -1;
  b->exploded.connect([&](const BlastReport&) {
    thigh_at = thigh->global_position();
    shapes = int(b->colliders().size());
    EXPECT_EQ(b->parent(), a.scene.root());
  });
  a.step(2.5);
  EXPECT_NE(body->state(), R::State::STAND) << "felled by the blow";
  EXPECT_LT(thigh->global_position().y, thigh_y - 0.3f);
  EXPECT_LT(glm::distance(thigh->global_transform().xform(local), b->global_position()), 1e-3f)
      << "rides the thigh";
  a.step(3.0);
  ASSERT_EQ(a.blasts.size(), 1u);
  EXPECT_EQ(shapes, 1) << "set up once";
  EXPECT_LT(glm::distance(a.blasts[0].center, thigh_at), 0.2f);
  ASSERT_EQ(a.blasts[0].caught.size(), 1u);
  EXPECT_GT(a.blasts[0].caught[0].k, 0.9f);
  EXPECT_EQ(a.log.back(), "C4 detonated - 1 specimens caught in the blast");
}

// The C4's numbers: a prop 3.5 m from the centre gains 24 x (1 - 3.5 / 9)^2 = 8.96 m/s.
TEST(C4Sim, StrongerPush) {
  ExplosivesArena a;
  C4* b = a.charge<C4>({0, 1.5f, 0});
  ASSERT_TRUE(b->stick({0, 0, 0}, {0, 1, 0}, a.floor));
  const glm::vec3 c{0, HALF + Grenade::CENTER_RAISE, 0};
  RigidBody* prop = a.crate(c + glm::vec3(3.5f, 0, 0));
  b->_t = C4::FUSE_STUCK - 0.5 / 120.0;
  a.scene.step();
  ASSERT_EQ(a.blasts.size(), 1u);
  EXPECT_NEAR(glm::length(prop->linear_velocity()), 8.96f, 0.05f);
}
