// Contact reports name where the touching body was met: the point on it and its normal.

#include <gtest/gtest.h>

#include "physics_test_scene.h"

// A ball thrown at a wall and a box dropped on a floor: the contact lies on the other body's
// surface and its normal points from that body toward the reporting one, whichever of the two
// Bullet lists first in the pair.
TEST(ContactPoints, FirstContactLiesOnTheOtherBodyWithItsNormalTowardThisOne) {
  struct Case {
    const char* name;
    bool wall;   // else the floor
    bool swept;  // a thin box thrown fast, stopped by its continuous collision sweep
  };
  for (const Case& c :
       {Case{"floor", false, false}, Case{"wall", true, false}, Case{"swept into a wall", true, true}}) {
    SCOPED_TRACE(c.name);
    PhysicsTestScene t;
    PhysicsBody* other = nullptr;
    RigidBody* body = nullptr;
    glm::vec3 face_normal{0.0f};
    if (c.wall) {
      // Wall face at x = 2, facing -X.
      other = t.add_body<StaticBody>(std::make_shared<BoxShape>(glm::vec3(1, 4, 4)),
                                     Transform3D(glm::vec3(2.5f, 2, 0)));
      if (c.swept) {
        body = t.add_body<RigidBody>(std::make_shared<BoxShape>(glm::vec3(0.08f, 0.28f, 0.12f)),
                                     Transform3D(glm::vec3(0, 2, 0)));
        body->set_continuous_collision(true);
      } else {
        body = t.add_body<RigidBody>(std::make_shared<SphereShape>(0.1f), Transform3D(glm::vec3(0, 2, 0)));
      }
      body->set_gravity_scale(0.0f);
      body->set_linear_velocity({c.swept ? 25.0f : 4.0f, 0, 0});
      face_normal = {-1, 0, 0};
    } else {
      other = t.floor();
      body = t.box({0.3f, 0.6f, -0.2f});
      face_normal = {0, 1, 0};
    }
    body->set_contact_monitor(true);
    glm::vec3 at{0.0f}, n{0.0f};
    int began = 0;
    body->body_entered.connect([&](PhysicsBody* met) {
      ++began;
      const RigidBody::Contact* contact = body->contact_with(met);
      ASSERT_NE(contact, nullptr);
      at = contact->position;
      n = contact->normal;
      ASSERT_EQ(body->contacts().size(), body->colliding_bodies().size());
      EXPECT_EQ(body->contacts().front().body, met->id());
      EXPECT_EQ(met, other);
    });
    t.run(1.5);
    ASSERT_EQ(began, 1);
    EXPECT_GT(glm::dot(n, face_normal), 0.99f);
    if (c.wall) {
      EXPECT_NEAR(at.x, 2.0f, 0.01f);
      EXPECT_NEAR(at.y, 2.0f, c.swept ? 0.15f : 0.02f) << "within the box's reach";
    } else {
      EXPECT_NEAR(at.y, 0.0f, 0.01f);
      EXPECT_LT(glm::length(glm::vec2(at.x - 0.3f, at.z + 0.2f)), 0.36f) << "under the box";
    }
    EXPECT_EQ(body->contact_with(body), nullptr);
  }
}
