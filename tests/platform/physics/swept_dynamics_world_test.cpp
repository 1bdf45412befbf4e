#include <gtest/gtest.h>

#include "physics_test_scene.h"

// A hand-sized box shot down at a 1 m slab fast enough to cross it in one step. The arena's
// slabs have mask 0 (only the moving body's mask names them), as the hall builds them.
TEST(SweptDynamicsWorld, FastBodiesAreStoppedByStaticGeometryOnlyWhenSwept) {
  struct Case {
    const char* what;
    bool ccd;
    float above_speed;  // m/s
    uint32_t box_mask;
    bool through;
  };
  const Case cases[] = {
      {"no continuous collision", false, 0.0f, 1, true},
      {"swept", true, 0.0f, 1, false},
      {"swept above 5 m/s", true, 5.0f, 1, false},
      {"faster than the shot before it is swept", true, 500.0f, 1, true},
      {"the slab is not in the box's mask", true, 0.0f, 2, true},
  };
  for (const Case& c : cases) {
    PhysicsTestScene t;
    StaticBody* slab = t.floor();
    slab->set_collision_layer(1);
    slab->set_collision_mask(0);
    RigidBody* box = t.box({0, 0.5f, 0}, {0.06f, 0.15f, 0.09f}, 0.5f);
    box->set_collision_layer(4);
    box->set_collision_mask(c.box_mask);
    box->set_continuous_collision(c.ccd, c.above_speed);
    box->set_linear_velocity({0, -200, 0});  // 1.7 m a step
    t.run(0.5);
    const float y = box->global_position().y;
    if (c.through)
      EXPECT_LT(y, -1.0f) << c.what;
    else
      EXPECT_NEAR(y, 0.075f, 0.02f) << c.what << ": resting on the slab on end";
  }
}

// Only the arena stops a swept body: another moving body in its way is left to the ordinary
// contacts, and a body touching a surface it moves away from is not held back.
TEST(SweptDynamicsWorld, MovingBodiesAndSurfacesLeftBehindDoNotCatchASweep) {
  PhysicsTestScene t;
  RigidBody* plate = t.box({0, -2, 0}, {4, 0.1f, 4}, 1.0f);
  plate->set_gravity_scale(0.0f);
  RigidBody* box = t.box({0, 0, 0}, {0.1f, 0.1f, 0.1f}, 0.5f);
  box->set_gravity_scale(0.0f);
  box->set_continuous_collision(true);
  box->set_linear_velocity({0, -300, 0});  // 2.5 m a step: past the plate in one
  t.scene.step();
  EXPECT_LT(box->global_position().y, -2.2f) << "a dynamic body does not clamp the sweep";

  PhysicsTestScene u;
  u.floor();
  RigidBody* up = u.box({0, 0.05f, 0}, {0.1f, 0.1f, 0.1f}, 0.5f);
  up->set_continuous_collision(true);
  up->set_linear_velocity({0, 60, 0});
  u.scene.step();
  EXPECT_GT(up->global_position().y, 0.4f) << "leaving the floor it rests on";
}
