#include <gtest/gtest.h>

#include <cmath>

#include "physics_test_scene.h"
#include "platform/math/math_util.h"

TEST(Collision, BoxRestsOnFloorWhoseMaskIsZero) {
  PhysicsTestScene t;
  StaticBody* floor = t.floor();
  floor->set_collision_mask(0);  // the box's mask holds the floor's layer: that is enough
  RigidBody* box = t.box({0, 1, 0});
  t.run(2.0);
  EXPECT_NEAR(box->global_position().y, 0.25f, 0.01f);
  EXPECT_LT(glm::length(box->linear_velocity()), 0.01f);
}

// Which frictions hold a box on a 20 degree slope (tan 20 = 0.364): a pair uses the smaller of
// its two values, so 0.5 on 0.6 holds, where the product 0.3 would slide.
TEST(Collision, SlopeFrictionUsesTheSmallerValue) {
  struct Case {
    float box, slope;
    bool holds;
  };
  const Case cases[] = {{1.0f, 1.0f, true}, {0.5f, 0.6f, true}, {0.3f, 1.0f, false}, {1.0f, 0.3f, false}};
  for (const Case& c : cases) {
    PhysicsTestScene t;
    const float tilt = deg_to_rad(20.0f);
    t.floor(tilt)->set_friction(c.slope);
    // Placed resting on the slope, turned with it.
    const Basis b = Basis::from_axis_angle({0, 0, 1}, tilt);
    RigidBody* box = t.add_body<RigidBody>(std::make_shared<BoxShape>(glm::vec3(0.5f)),
                                           Transform3D(b, b.xform(glm::vec3(0, 0.25f, 0))));
    box->set_friction(c.box);
    t.run(0.25);
    const glm::vec3 settled = box->global_position();
    t.run(2.0);
    const float slid = glm::length(box->global_position() - settled);
    if (c.holds) {
      EXPECT_LT(slid, 0.005f) << c.box << " on " << c.slope;
    } else {
      EXPECT_GT(slid, 0.3f) << c.box << " on " << c.slope;
    }
  }
}

// A box floats down onto a kinematic one: they meet when either mask holds the other's layer.
TEST(Collision, LayerAndMaskTable) {
  struct Case {
    uint32_t layer_a, mask_a, layer_b, mask_b;
    bool collide;
  };
  const Case cases[] = {
      {1, 1, 1, 1, true},  {2, 4, 4, 0, true},  {4, 0, 2, 4, true},
      {2, 2, 4, 4, false}, {2, 0, 2, 0, false}, {0, 0, 0, 0xFF, false},
  };
  for (const Case& c : cases) {
    PhysicsTestScene t;
    RigidBody* lower = t.box({0, 0.25f, 0});
    RigidBody* upper = t.box({0, 1.0f, 0});
    lower->set_frozen(true);
    lower->set_collision_layer(c.layer_a);
    lower->set_collision_mask(c.mask_a);
    upper->set_collision_layer(c.layer_b);
    upper->set_collision_mask(c.mask_b);
    upper->set_gravity_scale(0.0f);
    upper->set_linear_velocity({0, -1, 0});
    t.run(1.5);
    const bool stopped = upper->global_position().y > 0.7f;
    EXPECT_EQ(stopped, c.collide) << c.layer_a << "/" << c.mask_a << " vs " << c.layer_b << "/" << c.mask_b;
  }
}

TEST(Collision, ExceptionStopsOnePairOnly) {
  PhysicsTestScene t;
  t.floor();
  RigidBody* base = t.box({0, 0.25f, 0}, {2, 0.5f, 2}, 10.0f);
  RigidBody* a = t.box({-0.5f, 0.75f, 0});
  RigidBody* b = t.box({0.5f, 0.75f, 0});
  a->add_collision_exception_with(base);
  EXPECT_TRUE(base->has_collision_exception_with(a));
  t.run(1.0);
  EXPECT_LT(a->global_position().y, 0.3f) << "falls through the base to the floor";
  EXPECT_NEAR(b->global_position().y, 0.75f, 0.01f) << "still rests on the base";
  EXPECT_NEAR(base->global_position().y, 0.25f, 0.01f);
}

// Both changes act at once, also on a pair that is already touching (no new overlap to find).
TEST(Collision, ExceptionDropsAndRestoresATouchingPairAtOnce) {
  PhysicsTestScene t;
  t.floor();
  RigidBody* bottom = t.box({0, 0.25f, 0});
  RigidBody* top = t.box({0, 0.75f, 0});
  t.run(0.5);
  ASSERT_NEAR(top->global_position().y, 0.75f, 0.01f);
  top->add_collision_exception_with(bottom);
  t.scene.step_many(4);
  const float sunk = top->global_position().y;
  EXPECT_LT(sunk, 0.745f);
  top->remove_collision_exception_with(bottom);
  EXPECT_FALSE(bottom->has_collision_exception_with(top));
  t.run(1.0);
  EXPECT_NEAR(top->global_position().y, 0.75f, 0.01f);
}

TEST(Collision, AddingAnExceptionDropsAContactAtOnce) {
  PhysicsTestScene t;
  StaticBody* floor = t.floor();
  RigidBody* box = t.box({0, 0.25f, 0});
  box->set_can_sleep(false);
  t.run(0.5);
  ASSERT_NEAR(box->global_position().y, 0.25f, 0.01f);
  box->add_collision_exception_with(floor);
  t.run(0.2);
  EXPECT_LT(box->global_position().y, 0.1f);
}

// A long body built of boxes, one of them a wide thin strip, lies on its side on a floor: it
// rests on the strip and an edge of another box. Its parts keep their floor contacts while
// pushed out to exactly touching, so it settles and falls asleep, on either side.
TEST(Collision, ABodyOfThinBoxesOnItsSideComesToRestAndSleeps) {
  struct Part {
    glm::vec3 size, centre;
  };
  const Part parts[] = {{{0.05f, 0.07f, 0.38f}, {0, 0, -0.12f}},
                        {{0.025f, 0.025f, 0.32f}, {0, 0.01f, -0.45f}},
                        {{0.04f, 0.08f, 0.2f}, {0, -0.02f, 0.15f}},
                        {{0.052f, 0.02f, 0.18f}, {0, -0.04f, -0.3f}}};
  for (float side : {1.0f, -1.0f}) {
    PhysicsTestScene t;
    t.floor();
    auto body = std::make_unique<RigidBody>();
    body->set_mass(3.6f);
    body->set_friction(0.8f);
    for (const Part& p : parts)
      body->make_child<CollisionShape>(std::make_shared<BoxShape>(p.size))->set_position(p.centre);
    body->set_center_of_mass(body->collider_centroid());
    const Basis b =
        Basis::from_axis_angle({0, 1, 0}, 0.4f) * Basis::from_axis_angle({0, 0, 1}, side * kHalfPi);
    body->set_transform(Transform3D(b, {0, 0.06f, 0}));
    RigidBody* gun = t.scene.root()->add_child(std::move(body));
    t.run(2.0);
    const glm::vec3 settled = gun->global_position();
    t.run(10.0);
    EXPECT_TRUE(gun->is_sleeping()) << side;
    EXPECT_LT(glm::length(gun->global_position() - settled), 0.001f) << side;
  }
}
