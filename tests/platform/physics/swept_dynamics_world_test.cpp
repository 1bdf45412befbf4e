#include "platform/physics/swept_dynamics_world.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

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

namespace {
// Chains of four boxes hung from the ceiling by point joints over a floor, every second chain
// leaning on the next (so islands of one chain and of two), stepped in a world of either kind.
template <class World>
std::vector<btTransform> swing_chains(int steps) {
  btDefaultCollisionConfiguration config;
  btCollisionDispatcher dispatcher(&config);
  btDbvtBroadphase broadphase;
  btSequentialImpulseConstraintSolver solver;
  World world(&dispatcher, &broadphase, &solver, &config);
  world.setGravity(btVector3(0, -9.8f, 0));
  btBoxShape floor_shape(btVector3(20, 0.5f, 20));
  btBoxShape link_shape(btVector3(0.1f, 0.2f, 0.1f));
  btRigidBody floor(0, nullptr, &floor_shape);
  floor.setWorldTransform(btTransform(btQuaternion::getIdentity(), btVector3(0, -0.5f, 0)));
  world.addRigidBody(&floor);
  std::vector<std::unique_ptr<btRigidBody>> links;
  std::vector<std::unique_ptr<btTypedConstraint>> joints;
  btVector3 inertia;
  link_shape.calculateLocalInertia(1, inertia);
  for (int c = 0; c < 30; ++c) {
    const btVector3 top(0.5f * float(c) + (c % 2 ? 0.12f : 0.0f), 2.0f, 0.0f);
    btRigidBody* above = nullptr;
    for (int k = 0; k < 4; ++k) {
      auto link = std::make_unique<btRigidBody>(1, nullptr, &link_shape, inertia);
      // Each chain starts swung aside, odd ones toward the chain before them.
      const btVector3 at =
          top + btVector3(0.15f * float(k) * (c % 2 ? -1.0f : 1.0f), -0.4f * float(k) - 0.2f, 0);
      link->setWorldTransform(btTransform(btQuaternion::getIdentity(), at));
      link->setActivationState(DISABLE_DEACTIVATION);
      world.addRigidBody(link.get());
      const btVector3 pivot(0, 0.2f, 0);
      if (above)
        joints.push_back(
            std::make_unique<btPoint2PointConstraint>(*above, *link, btVector3(0, -0.2f, 0), pivot));
      else
        joints.push_back(std::make_unique<btPoint2PointConstraint>(*link, pivot));
      world.addConstraint(joints.back().get(), true);
      above = link.get();
      links.push_back(std::move(link));
    }
  }
  for (int i = 0; i < steps; ++i) world.stepSimulation(btScalar(1.0 / 120.0), 0, btScalar(1.0 / 120.0));
  std::vector<btTransform> out;
  for (auto& l : links) out.push_back(l->getWorldTransform());
  for (auto& j : joints) world.removeConstraint(j.get());
  for (auto& l : links) world.removeRigidBody(l.get());
  world.removeRigidBody(&floor);
  return out;
}
}  // namespace

// The world finds each island's constraints its own way; the solver must get the same islands,
// batches and order as in Bullet's world, so every body ends where it would there, to the bit.
TEST(SweptDynamicsWorld, SolvesTheIslandsBulletsWorldSolves) {
  const std::vector<btTransform> ours = swing_chains<SweptDynamicsWorld>(240);
  const std::vector<btTransform> bullets = swing_chains<btDiscreteDynamicsWorld>(240);
  const std::vector<btTransform> start = swing_chains<SweptDynamicsWorld>(0);
  ASSERT_EQ(ours.size(), bullets.size());
  int moved = 0;
  for (size_t i = 0; i < ours.size(); ++i) {
    EXPECT_TRUE(ours[i] == bullets[i]) << "link " << i;
    moved += (ours[i].getOrigin() - start[i].getOrigin()).length() > 0.05f;
  }
  EXPECT_GT(moved, int(ours.size()) / 2);  // the chains swung and met, not hung still
}
