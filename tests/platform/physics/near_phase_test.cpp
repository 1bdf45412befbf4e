#include "platform/physics/near_phase.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {
void place(btCollisionObject& o, btCollisionShape& shape, const btVector3& at, const btQuaternion& turn) {
  o.setCollisionShape(&shape);
  o.setWorldTransform(btTransform(turn, at));
}
}  // namespace

// The gap is a lower bound of the true distance between the shapes' outer surfaces: shapes that
// touch, overlap or reach each other off the line of their centres never read as apart.
TEST(NearPhase, ApartOnlyWhenTheOuterSurfacesStandFartherThanTheReach) {
  btSphereShape ball(0.1f);
  btCapsuleShape limb(0.06f, 0.3f);  // along Y, 0.42 m tall
  btBoxShape brick(btVector3(0.1f, 0.1f, 0.1f));
  btCylinderShape drum(btVector3(0.1f, 0.1f, 0.1f));
  const btQuaternion corner_on(btVector3(0, 0, 1), SIMD_PI / 4);  // a corner toward +X
  struct Case {
    const char* what;
    btCollisionShape* a;
    btVector3 a_at;
    btQuaternion a_turn;
    btCollisionShape* b;
    btVector3 b_at;
    float reach;
    bool apart;
  };
  const btQuaternion still = btQuaternion::getIdentity();
  const Case cases[] = {
      {"balls 0.1 m apart", &ball, {0, 0, 0}, still, &ball, {0.3f, 0, 0}, 0.05f, true},
      {"balls 0.1 m apart, reach 0.15 m", &ball, {0, 0, 0}, still, &ball, {0.3f, 0, 0}, 0.15f, false},
      {"balls touching", &ball, {0, 0, 0}, still, &ball, {0.2f, 0, 0}, 0.0f, false},
      {"limbs side by side, 0.08 m between", &limb, {0, 0, 0}, still, &limb, {0.2f, 0, 0}, 0.05f, true},
      {"a ball at a limb's end, inside its radius",
       &limb,
       {0, 0, 0},
       still,
       &ball,
       {0, 0.3f, 0},
       0.0f,
       false},
      {"a brick face 0.1 m from a ball", &brick, {0, 0, 0}, still, &ball, {0.3f, 0, 0}, 0.05f, true},
      // The turned brick's corner reaches 0.141 m out: its face would leave 0.1 m, the corner 0.06.
      {"a brick's corner 0.06 m from a ball",
       &brick,
       {0, 0, 0},
       corner_on,
       &ball,
       {0.3f, 0, 0},
       0.08f,
       false},
      {"a cylinder is left to Bullet", &drum, {0, 0, 0}, still, &ball, {1.0f, 0, 0}, 0.0f, false},
      {"one centre on the other", &ball, {0, 0, 0}, still, &ball, {0, 0, 0}, 0.0f, false},
  };
  for (const Case& c : cases) {
    btCollisionObject a, b;
    place(a, *c.a, c.a_at, c.a_turn);
    place(b, *c.b, c.b_at, still);
    EXPECT_EQ(NearPhase::apart(a, b, c.reach), c.apart) << c.what;
    EXPECT_EQ(NearPhase::apart(b, a, c.reach), c.apart) << c.what << " (the other way round)";
  }
}

namespace {
// A heap of bricks, limbs and balls dropped in staggered rows onto a floor, where they bounce,
// roll and come to rest beside one another (their bounds overlapping well before they touch),
// stepped with Bullet's near callback or the world's.
struct Heap {
  std::vector<btTransform> ends;
  int empty_apart = 0;  // manifolds with no point between shapes clearly apart, over the steps
};

Heap drop_heap(bool ours, int steps) {
  btDefaultCollisionConfiguration config;
  btCollisionDispatcher dispatcher(&config);
  if (ours) dispatcher.setNearCallback(&NearPhase::callback);
  btDbvtBroadphase broadphase;
  btSequentialImpulseConstraintSolver solver;
  btDiscreteDynamicsWorld world(&dispatcher, &broadphase, &solver, &config);
  world.setGravity(btVector3(0, -9.8f, 0));
  btBoxShape floor_shape(btVector3(20, 0.5f, 20));
  btBoxShape brick(btVector3(0.08f, 0.05f, 0.12f));
  btCapsuleShape limb(0.06f, 0.3f);
  btSphereShape ball(0.09f);
  btCollisionShape* shapes[] = {&brick, &limb, &ball};
  btRigidBody floor(0, nullptr, &floor_shape);
  floor.setWorldTransform(btTransform(btQuaternion::getIdentity(), btVector3(0, -0.5f, 0)));
  world.addRigidBody(&floor);
  std::vector<std::unique_ptr<btRigidBody>> bodies;
  for (int i = 0; i < 48; ++i) {
    btCollisionShape* shape = shapes[i % 3];
    btVector3 inertia;
    shape->calculateLocalInertia(1, inertia);
    auto body = std::make_unique<btRigidBody>(1, nullptr, shape, inertia);
    const btVector3 at(0.28f * float(i % 6) + 0.07f * float(i / 6 % 2), 0.3f + 0.3f * float(i / 6),
                       0.05f * float(i % 4));
    body->setWorldTransform(btTransform(btQuaternion(btVector3(1, 0, 1).normalized(), 0.4f * float(i)), at));
    body->setActivationState(DISABLE_DEACTIVATION);
    world.addRigidBody(body.get());
    bodies.push_back(std::move(body));
  }
  Heap heap;
  for (int s = 0; s < steps; ++s) {
    world.stepSimulation(btScalar(1.0 / 120.0), 0, btScalar(1.0 / 120.0));
    for (int m = 0; m < dispatcher.getNumManifolds(); ++m) {
      const btPersistentManifold* p = dispatcher.getManifoldByIndexInternal(m);
      heap.empty_apart +=
          p->getNumContacts() == 0 &&
          NearPhase::apart(*p->getBody0(), *p->getBody1(), p->getContactBreakingThreshold() + 0.02f);
    }
  }
  for (auto& b : bodies) heap.ends.push_back(b->getWorldTransform());
  for (auto& b : bodies) world.removeRigidBody(b.get());
  world.removeRigidBody(&floor);
  return heap;
}
}  // namespace

// Leaving out the pairs that stand clearly apart changes nothing: every body ends where Bullet's
// own narrow phase leaves it, to the bit, in a heap where such pairs are common.
TEST(NearPhase, AHeapSettlesExactlyAsWithBulletsNearCallback) {
  const Heap ours = drop_heap(true, 360);
  const Heap bullets = drop_heap(false, 360);
  ASSERT_EQ(ours.ends.size(), bullets.ends.size());
  for (size_t i = 0; i < ours.ends.size(); ++i) EXPECT_TRUE(ours.ends[i] == bullets.ends[i]) << "body " << i;
  EXPECT_GT(ours.empty_apart, 1000) << "the heap keeps pairs that stand apart with nothing to find";
}
