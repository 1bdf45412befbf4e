#include <gtest/gtest.h>

#include "physics_test_scene.h"
#include "platform/physics/convex_hull_shape.h"
#include "platform/physics/cylinder_shape.h"

namespace {
float top_of(PhysicsTestScene& t, float x, float z) {
  RayQuery q;
  q.from = {x, 10, z};
  q.to = {x, -10, z};
  RayHit hit;
  return t.world().intersect_ray(q, hit) ? hit.position.y : -100.0f;
}

std::vector<glm::vec3> cube(float half) {
  std::vector<glm::vec3> p;
  for (int i = 0; i < 8; ++i) p.push_back({i & 1 ? half : -half, i & 2 ? half : -half, i & 4 ? half : -half});
  return p;
}
}  // namespace

// Each kind's surface lies where its size says: the capsule's height is end to end, and small
// boxes and hulls are not fattened by Bullet's usual 4 cm margin (a hull keeps its 4 mm one).
TEST(Shape, SurfacesLieWhereTheSizesSay) {
  struct Case {
    std::shared_ptr<Shape> shape;
    float top;
  };
  const Case cases[] = {
      {std::make_shared<BoxShape>(glm::vec3(0.06f, 0.02f, 0.09f)), 0.01f},
      {std::make_shared<SphereShape>(0.105f), 0.105f},
      {std::make_shared<CapsuleShape>(0.05f, 0.3f), 0.15f},
      {std::make_shared<CylinderShape>(0.2f, 0.5f), 0.25f},
      {std::make_shared<ConvexHullShape>(cube(0.02f)), 0.02f},
  };
  for (const Case& c : cases) {
    PhysicsTestScene t;
    t.add_body<StaticBody>(c.shape, Transform3D(glm::vec3(0, 1, 0)));
    EXPECT_NEAR(top_of(t, 0, 0), 1.0f + c.top, 0.005f) << int(c.shape->kind());
  }
}

// Changing a shape at run time rebuilds every body using it: a hull regrown under a resting body
// lifts it.
TEST(Shape, RebuiltHullAndResizedBoxTakeEffectAtOnce) {
  PhysicsTestScene t;
  t.floor();
  auto hull = std::make_shared<ConvexHullShape>(cube(0.2f));
  RigidBody* body = t.add_body<RigidBody>(hull, Transform3D(glm::vec3(0, 0.2f, 0)));
  t.run(0.5);
  EXPECT_NEAR(body->global_position().y, 0.2f, 0.01f);
  hull->set_points(cube(0.5f));
  t.run(1.0);
  EXPECT_NEAR(body->global_position().y, 0.5f, 0.01f);

  auto box = std::make_shared<BoxShape>(glm::vec3(1.0f));
  t.add_body<StaticBody>(box, Transform3D(glm::vec3(5, 0, 0)));
  EXPECT_NEAR(top_of(t, 5, 0), 0.5f, 1e-3f);
  box->set_size(glm::vec3(1, 3, 1));
  EXPECT_NEAR(top_of(t, 5, 0), 1.5f, 1e-3f);
}

TEST(Shape, CollidersCountWhileEnabledAndOnTheirBody) {
  PhysicsTestScene t;
  auto* body = t.scene.root()->make_child<StaticBody>();
  auto* first = body->make_child<CollisionShape>(std::make_shared<BoxShape>(glm::vec3(1.0f)));
  EXPECT_NEAR(top_of(t, 0, 0), 0.5f, 1e-3f);
  first->set_disabled(true);
  EXPECT_EQ(top_of(t, 0, 0), -100.0f);
  first->set_disabled(false);
  first->set_position({0, 1, 0});
  EXPECT_NEAR(top_of(t, 0, 0), 1.5f, 1e-3f);
  auto owned = body->remove_child(first);
  EXPECT_TRUE(body->colliders().empty());
  EXPECT_EQ(top_of(t, 0, 0), -100.0f);
}

// Mass splits by volume and each collider adds its inertia about the centre of mass.
TEST(Shape, InertiaComesFromTheColliders) {
  PhysicsTestScene t;
  auto* body = t.scene.root()->make_child<RigidBody>();
  body->set_gravity_scale(0.0f);
  body->make_child<CollisionShape>(std::make_shared<SphereShape>(0.1f))->set_position({-1, 0, 0});
  body->make_child<CollisionShape>(std::make_shared<SphereShape>(0.1f))->set_position({1, 0, 0});
  body->set_mass(2.0f);
  // Two 1 kg balls 1 m either side of the centre: 2 kg m^2 about Y and Z, little about X.
  EXPECT_NEAR(body->inertia().y, 2.0f + 2 * 0.4f * 0.01f, 1e-3f);
  EXPECT_NEAR(body->inertia().z, 2.0f + 2 * 0.4f * 0.01f, 1e-3f);
  EXPECT_NEAR(body->inertia().x, 2 * 0.4f * 0.01f, 1e-3f);
}
