#include "platform/physics/swept_dynamics_world.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <type_traits>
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
// How the chains are stepped: threads solving at once (our world only), the solver's smallest
// batch, a kinematic bar under the feet of a third of the chains, and whether the links may fall
// asleep (every third chain then starts hanging straight and still, and soon sleeps).
struct ChainRun {
  int lanes = 1;
  int min_batch = 128;
  bool bar = false;
  bool rest = false;
};

// Chains of four boxes hung from the ceiling by point joints over a floor, every second chain
// leaning on the next (so islands of one chain and of two), stepped in a world of either kind.
template <class World>
std::vector<btTransform> swing_chains(int steps, const ChainRun& run = {}, int* shared = nullptr,
                                      int* asleep = nullptr) {
  btDefaultCollisionConfiguration config;
  btCollisionDispatcher dispatcher(&config);
  btDbvtBroadphase broadphase;
  btSequentialImpulseConstraintSolver solver;
  std::unique_ptr<btDiscreteDynamicsWorld> made;
  if constexpr (std::is_same_v<World, SweptDynamicsWorld>)
    made = std::make_unique<World>(&dispatcher, &broadphase, &solver, &config, run.lanes);
  else
    made = std::make_unique<World>(&dispatcher, &broadphase, &solver, &config);
  btDiscreteDynamicsWorld& world = *made;
  world.setGravity(btVector3(0, -9.8f, 0));
  world.getSolverInfo().m_minimumSolverBatchSize = run.min_batch;
  btBoxShape floor_shape(btVector3(20, 0.5f, 20));
  btBoxShape link_shape(btVector3(0.1f, 0.2f, 0.1f));
  btRigidBody floor(0, nullptr, &floor_shape);
  floor.setWorldTransform(btTransform(btQuaternion::getIdentity(), btVector3(0, -0.5f, 0)));
  world.addRigidBody(&floor);
  // Its top just above the lowest links' feet, under chains 2 to 14.
  btBoxShape bar_shape(btVector3(3, 0.1f, 0.3f));
  btRigidBody bar(0, nullptr, &bar_shape);
  bar.setWorldTransform(btTransform(btQuaternion::getIdentity(), btVector3(4.0f, 0.15f, 0)));
  bar.setCollisionFlags(bar.getCollisionFlags() | btCollisionObject::CF_KINEMATIC_OBJECT);
  bar.setActivationState(DISABLE_DEACTIVATION);
  if (run.bar) world.addRigidBody(&bar);
  std::vector<std::unique_ptr<btRigidBody>> links;
  std::vector<std::unique_ptr<btTypedConstraint>> joints;
  btVector3 inertia;
  link_shape.calculateLocalInertia(1, inertia);
  for (int c = 0; c < 30; ++c) {
    // A still chain hangs a metre behind the others with its lowest link standing on the floor.
    const bool still = run.rest && c % 3 == 0;
    const btVector3 top(0.5f * float(c) + (c % 2 ? 0.12f : 0.0f), still ? 1.6f : 2.0f, still ? 1.0f : 0.0f);
    btRigidBody* above = nullptr;
    for (int k = 0; k < 4; ++k) {
      auto link = std::make_unique<btRigidBody>(1, nullptr, &link_shape, inertia);
      // Each chain starts swung aside, odd ones toward the chain before them.
      const float aside = still ? 0.0f : 0.15f * float(k) * (c % 2 ? -1.0f : 1.0f);
      const btVector3 at = top + btVector3(aside, -0.4f * float(k) - 0.2f, 0);
      link->setWorldTransform(btTransform(btQuaternion::getIdentity(), at));
      if (!run.rest) link->setActivationState(DISABLE_DEACTIVATION);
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
  // With resting chains, a heavy box falls from high above onto the first of them, long after it
  // fell asleep, and wakes it.
  btBoxShape drop_shape(btVector3(0.3f, 0.3f, 0.3f));
  btVector3 drop_inertia;
  drop_shape.calculateLocalInertia(2, drop_inertia);
  btRigidBody drop(2, nullptr, &drop_shape, drop_inertia);
  drop.setWorldTransform(btTransform(btQuaternion::getIdentity(), btVector3(0, 40, 1)));
  if (run.rest) world.addRigidBody(&drop);
  for (int i = 0; i < steps; ++i) {
    // The bar slides along the chains, so its contacts change every step.
    if (run.bar)
      bar.setWorldTransform(
          btTransform(btQuaternion::getIdentity(), btVector3(4.0f + 0.002f * float(i), 0.15f, 0)));
    world.stepSimulation(btScalar(1.0 / 120.0), 0, btScalar(1.0 / 120.0));
  }
  if constexpr (std::is_same_v<World, SweptDynamicsWorld>)
    if (shared) *shared = static_cast<World&>(world).shared_batches();
  std::vector<btTransform> out;
  for (auto& l : links) out.push_back(l->getWorldTransform());
  if (asleep)
    *asleep = int(std::count_if(links.begin(), links.end(),
                                [](const auto& l) { return l->getActivationState() == ISLAND_SLEEPING; }));
  for (auto& j : joints) world.removeConstraint(j.get());
  for (auto& l : links) world.removeRigidBody(l.get());
  world.removeRigidBody(&floor);
  if (run.bar) world.removeRigidBody(&bar);
  if (run.rest) world.removeRigidBody(&drop);
  return out;
}
}  // namespace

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

// Solved on several threads at once, every batch still comes out as on Bullet's one thread, to
// the bit: with batches of several islands, with one island to a batch, and with a kinematic body that
// many batches touch at once (solved after the others, on the calling thread).
TEST(SweptDynamicsWorld, IslandsSolvedOnSeveralThreadsComeOutAsOnOne) {
  const ChainRun runs[] = {{4, 32, false}, {4, 1, false}, {4, 1, true}, {3, 32, true}};
  for (const ChainRun& run : runs) {
    ChainRun bullets_run = run;
    bullets_run.lanes = 1;
    int shared = 0;
    const std::vector<btTransform> ours = swing_chains<SweptDynamicsWorld>(240, run, &shared);
    const std::vector<btTransform> bullets = swing_chains<btDiscreteDynamicsWorld>(240, bullets_run);
    EXPECT_GT(shared, 1) << "batches shared out among the threads";
    const std::vector<btTransform> start = swing_chains<SweptDynamicsWorld>(0, run);
    ASSERT_EQ(ours.size(), bullets.size());
    int moved = 0;
    for (size_t i = 0; i < ours.size(); ++i) {
      EXPECT_TRUE(ours[i] == bullets[i])
          << "lanes " << run.lanes << ", batch " << run.min_batch << ", bar " << run.bar << ": link " << i;
      moved += (ours[i].getOrigin() - start[i].getOrigin()).length() > 0.05f;
    }
    EXPECT_GT(moved, int(ours.size()) / 2);
  }
}

// Islands that come to rest fall asleep, and one woken by a falling box wakes again, exactly as in
// Bullet's world, with their contact pairs handed out in its order: every link ends where
// Bullet's does, to the bit.
TEST(SweptDynamicsWorld, IslandsFallAsleepAndWakeAsInBulletsWorld) {
  const ChainRun runs[] = {{1, 128, false, true}, {4, 1, true, true}};
  for (const ChainRun& run : runs) {
    ChainRun bullets_run = run;
    bullets_run.lanes = 1;
    int ours_asleep = 0, bullets_asleep = 0;
    const std::vector<btTransform> ours = swing_chains<SweptDynamicsWorld>(480, run, nullptr, &ours_asleep);
    const std::vector<btTransform> bullets =
        swing_chains<btDiscreteDynamicsWorld>(480, bullets_run, nullptr, &bullets_asleep);
    EXPECT_GT(ours_asleep, 0) << "bar " << run.bar << ": some chains fell asleep";
    EXPECT_EQ(ours_asleep, bullets_asleep) << "bar " << run.bar;
    ASSERT_EQ(ours.size(), bullets.size());
    for (size_t i = 0; i < ours.size(); ++i)
      EXPECT_TRUE(ours[i] == bullets[i]) << "bar " << run.bar << ": link " << i;
  }
}
