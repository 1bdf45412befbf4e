#include "platform/physics/character_body.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "physics_test_scene.h"
#include "platform/math/math_util.h"

namespace {
// A player-sized capsule that walks with a set horizontal velocity under gravity, as the game's
// player code does every tick.
class Walker : public CharacterBody {
 public:
  Walker() : CharacterBody("walker") {
    set_ticking(true);
    make_child<CollisionShape>(std::make_shared<CapsuleShape>(0.3f, 1.8f));
  }
  glm::vec3 walk{0.0f};
  int ticks_off_floor = 0;
  std::function<void()> after_move;

 protected:
  void tick(double dt) override {
    glm::vec3 v = walk;
    v.y = is_on_floor() ? 0.0f : velocity().y - PhysicsWorld::GRAVITY * float(dt);
    set_velocity(v);
    move_and_slide(dt);
    if (!is_on_floor()) ++ticks_off_floor;
    if (after_move) after_move();
  }
};

Walker* add_walker(PhysicsTestScene& t, const glm::vec3& feet) {
  auto w = std::make_unique<Walker>();
  w->set_position(feet + glm::vec3(0, 0.9f + CharacterBody::SAFE_MARGIN, 0));
  return t.scene.root()->add_child(std::move(w));
}
}  // namespace

TEST(CharacterBody, WalksAlongAFloor) {
  PhysicsTestScene t;
  t.floor();
  Walker* w = add_walker(t, {0, 0, 0});
  w->walk = {2, 0, 0};
  t.run(1.0);
  EXPECT_NEAR(w->global_position().x, 2.0f, 0.05f);
  EXPECT_NEAR(w->global_position().y, 0.9f, 0.01f);
  EXPECT_TRUE(w->is_on_floor());
  EXPECT_FALSE(w->is_on_wall());
  EXPECT_NEAR(w->floor_normal().y, 1.0f, 1e-3f);
  EXPECT_NEAR(w->real_velocity().x, 2.0f, 0.05f);
}

// Walking into a wall at 45 degrees: stopped across it, sliding along it at cos 45 of the speed.
TEST(CharacterBody, StopsAtAWallAndSlidesAlongIt) {
  PhysicsTestScene t;
  t.floor();
  StaticBody* wall = t.add_body<StaticBody>(std::make_shared<BoxShape>(glm::vec3(1, 3, 20)),
                                            Transform3D(glm::vec3(2, 1.5f, 0)));
  Walker* w = add_walker(t, {0, 0, 0});
  const float speed = 2.0f;
  w->walk = speed * glm::vec3(std::cos(kPi / 4), 0, -std::sin(kPi / 4));
  t.run(2.0);
  EXPECT_NEAR(w->global_position().x, 1.5f - 0.3f, 0.01f);
  EXPECT_TRUE(w->is_on_wall());
  EXPECT_TRUE(w->is_on_floor());
  EXPECT_NEAR(w->wall_normal().x, -1.0f, 1e-3f);
  EXPECT_NEAR(w->real_velocity().x, 0.0f, 0.01f);
  EXPECT_NEAR(w->real_velocity().z, -speed * std::sin(kPi / 4), 0.05f * speed);
  bool met_wall = false;
  for (const auto& c : w->slide_collisions()) met_wall |= c.body == wall;
  EXPECT_TRUE(met_wall);
}

// A 0.2 m step down: with a snap length that reaches the lower floor the body follows the step
// down and stays on the floor; without snapping it leaves the floor and falls.
TEST(CharacterBody, SnapsDownAStepAndStaysOnTheFloor) {
  for (float snap : {0.3f, 0.0f}) {
    PhysicsTestScene t;
    t.add_body<StaticBody>(std::make_shared<BoxShape>(glm::vec3(4, 1, 4)),
                           Transform3D(glm::vec3(-1, -0.5f, 0)));
    t.add_body<StaticBody>(std::make_shared<BoxShape>(glm::vec3(4, 1, 4)),
                           Transform3D(glm::vec3(3, -0.7f, 0)));
    Walker* w = add_walker(t, {0, 0, 0});
    w->set_floor_snap_length(snap);
    w->walk = {2.0f, 0, 0};
    t.run(0.2);
    ASSERT_TRUE(w->is_on_floor());
    w->ticks_off_floor = 0;
    t.run(1.3);
    EXPECT_GT(w->global_position().x, 2.5f);
    EXPECT_NEAR(w->global_position().y, 0.7f, 0.01f);
    EXPECT_TRUE(w->is_on_floor());
    if (snap > 0) {
      EXPECT_EQ(w->ticks_off_floor, 0);
    } else {
      EXPECT_GT(w->ticks_off_floor, 3);
    }
  }
}

TEST(CharacterBody, StandsStillOnASlopeAndLandsFromAFall) {
  PhysicsTestScene t;
  t.floor(deg_to_rad(20.0f));
  Walker* w = add_walker(t, {0, 2, 0});
  t.run(1.5);
  EXPECT_TRUE(w->is_on_floor());
  const glm::vec3 landed = w->global_position();
  t.run(1.0);
  EXPECT_LT(glm::length(w->global_position() - landed), 0.005f) << "gravity alone does not slide it";
}

// Rigid bodies meet the character as an immovable kinematic body.
TEST(CharacterBody, PushesRigidBodiesAside) {
  PhysicsTestScene t;
  t.floor();
  RigidBody* box = t.box({1, 0.25f, 0});
  Walker* w = add_walker(t, {0, 0, 0});
  w->set_collision_mask(1);  // the player's capsule walks through props; props still meet it
  w->set_collision_layer(2);
  box->set_collision_layer(8);
  box->set_collision_mask(3);
  w->walk = {1.5f, 0, 0};
  t.run(1.0);
  EXPECT_GT(box->global_position().x, 1.4f);
  EXPECT_NEAR(w->global_position().x, 1.5f, 0.05f);
}
