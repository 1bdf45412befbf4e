// Rolling resistance: a ball set rolling on a floor rolls on without it and stops with it.

#include <gtest/gtest.h>

#include "physics_test_scene.h"

TEST(RollingFriction, StopsARollingBallThatWouldRollOnWithoutIt) {
  for (float lever : {0.0f, 0.05f}) {
    SCOPED_TRACE(lever);
    PhysicsTestScene t;
    t.floor();
    RigidBody* ball =
        t.add_body<RigidBody>(std::make_shared<SphereShape>(0.1f), Transform3D(glm::vec3(-8, 0.1f, 0)));
    ball->set_can_sleep(false);
    ball->set_rolling_friction(lever);
    EXPECT_FLOAT_EQ(ball->rolling_friction(), lever);
    // Rolling without slipping at 3 m/s.
    ball->set_linear_velocity({3, 0, 0});
    ball->set_angular_velocity({0, 0, -30});
    t.run(3.0);
    const float v = glm::length(ball->linear_velocity());
    if (lever == 0.0f)
      EXPECT_GT(v, 2.9f);
    else
      EXPECT_LT(v, 0.05f);
  }
}
