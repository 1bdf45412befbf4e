/*
 * These tests drive single rigid bodies, or small groups of them, through a real scene and compare
 * the motion with figures worked out by hand. Each test builds a fresh PhysicsTestScene, sets body
 * properties through the node interface, then advances by single ticks of 1/120 s or by a run in
 * seconds. Most switch gravity off, so that only the effect under test moves the body. Bodies are
 * held as raw pointers that the scene tree owns, so they are valid only while their node stays in
 * the tree.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "physics_test_scene.h"
#include "platform/math/math_util.h"

// Damping k: a velocity shrinks like e^(-k t), so a free spin halves in ln 2 / k seconds.
TEST(RigidBody, AngularDampingHalvesASpinInLn2OverK) {
  for (float k : {0.4f, 2.0f}) {
    PhysicsTestScene t;
    RigidBody* ball =
        t.add_body<RigidBody>(std::make_shared<SphereShape>(0.2f), Transform3D(glm::vec3(0, 5, 0)));
    ball->set_gravity_scale(0.0f);
    ball->set_can_sleep(false);
    ball->set_angular_damping(k);
    ball->set_angular_velocity({0, 10, 0});
    int ticks = 0;
    // The tick cap ends the loop if the spin never decays; the half-life check then fails instead
    // of the test hanging.
    while (ball->angular_velocity().y > 5.0f && ticks < 10000) {
      t.scene.step();
      ++ticks;
    }
    const double half_life = ticks * Scene::TICK;
    // For k = 2 the half-life is 0.347 s, about 41.6 ticks. Only whole ticks are counted, an error
    // of up to 2.4 percent, which the 5 percent margin covers.
    EXPECT_NEAR(half_life, std::log(2.0) / k, 0.05 * std::log(2.0) / k) << "k " << k;
  }
}

TEST(RigidBody, LinearDampingFollowsTheSameLaw) {
  PhysicsTestScene t;
  RigidBody* box = t.box({0, 5, 0});
  box->set_gravity_scale(0.0f);
  box->set_linear_damping(1.0f);
  box->set_linear_velocity({4, 0, 0});
  t.run(1.0);
  EXPECT_NEAR(box->linear_velocity().x, 4.0f * std::exp(-1.0f), 0.02f);
}

TEST(RigidBody, FallingBoxReportsOneBeginContactOnLanding) {
  PhysicsTestScene t;
  StaticBody* floor = t.floor();
  RigidBody* box = t.box({0, 1.5f, 0});
  box->set_contact_monitor(true);
  int began = 0;
  PhysicsBody* met = nullptr;
  box->body_entered.connect([&](PhysicsBody* other) {
    ++began;
    met = other;
  });
  // The box is 0.5 m a side, so its underside starts 1.25 m up and takes about half a second to
  // land. At 0.3 s it is still falling.
  t.run(0.3);
  EXPECT_EQ(began, 0) << "still in the air";
  t.run(2.0);
  EXPECT_EQ(began, 1);
  EXPECT_EQ(met, floor);
  // This must be an assert, since the next line reads element 0.
  ASSERT_EQ(box->colliding_bodies().size(), 1u);
  EXPECT_EQ(box->colliding_bodies()[0], floor->id());
}

TEST(RigidBody, ContactReportsAreCappedAndEndWhenTheOtherBodyGoes) {
  PhysicsTestScene t;
  t.floor();
  // The plate's top lies at 0.1 m and the two boxes' undersides at 0.15 m, so they drop 5 cm onto
  // it.
  RigidBody* plate = t.box({0, 0.05f, 0}, {3, 0.1f, 3}, 20.0f);
  plate->set_contact_monitor(true);
  plate->set_max_contacts_reported(2);  // the floor and two boxes touch it
  RigidBody* a = t.box({-1, 0.4f, 0});
  RigidBody* b = t.box({1, 0.4f, 0});
  int began = 0, ended = 0, ended_freed = 0;
  plate->body_entered.connect([&](PhysicsBody*) { ++began; });
  plate->body_exited.connect([&](PhysicsBody* other) {
    ++ended;
    if (!other) ++ended_freed;
  });
  t.run(1.0);
  EXPECT_EQ(began, 2);
  EXPECT_EQ(plate->colliding_bodies().size(), 2u);
  // The id is copied now because the pointer dangles once the body is removed below.
  const ObjectId gone = a->id();
  // Which two of the three touching bodies fill the capped list is not fixed, so the test notes
  // whether this one was among them and expects an exit signal only then.
  const bool was_reported =
      std::count(plate->colliding_bodies().begin(), plate->colliding_bodies().end(), gone) > 0;
  t.scene.root()->remove_child(a);  // destroys it
  t.scene.step();
  EXPECT_EQ(std::count(plate->colliding_bodies().begin(), plate->colliding_bodies().end(), gone), 0);
  EXPECT_EQ(ended_freed, was_reported ? 1 : 0) << "a freed body ends its contact as null";
  // No contact with a living body may end: each exit counted has to be the freed one.
  EXPECT_EQ(ended, ended_freed);
  (void)b;
}

TEST(RigidBody, ImpulseForceAndVelocityWakeASleepingBody) {
  enum class Poke { IMPULSE, FORCE, VELOCITY };
  for (Poke poke : {Poke::IMPULSE, Poke::FORCE, Poke::VELOCITY}) {
    PhysicsTestScene t;
    t.floor();
    RigidBody* box = t.box({0, 0.25f, 0});
    t.run(3.0);
    ASSERT_TRUE(box->is_sleeping());
    const glm::vec3 before = box->global_position();
    switch (poke) {
      case Poke::IMPULSE:
        box->apply_impulse({0, 6, 0});
        break;
      case Poke::FORCE:
        // 600 N over one tick of 1/120 s gives 5 N s, close to the impulse of 6 used above.
        box->apply_force({0, 600, 0});
        break;
      case Poke::VELOCITY:
        box->set_linear_velocity({0, 6, 0});
        break;
    }
    // Checked before any step, so the poke itself has to wake the body.
    EXPECT_FALSE(box->is_sleeping());
    t.scene.step_many(5);
    // At 6 m/s five ticks cover about 0.25 m, so a rise of 2 cm leaves ample room for gravity.
    EXPECT_GT(box->global_position().y, before.y + 0.02f) << int(poke);
  }
}

TEST(RigidBody, ABodyThatMayNotSleepStaysAwake) {
  PhysicsTestScene t;
  t.floor();
  RigidBody* box = t.box({0, 0.25f, 0});
  box->set_can_sleep(false);
  // One second longer than the run that puts the same box to sleep in the test above.
  t.run(4.0);
  EXPECT_FALSE(box->is_sleeping());
  box->set_can_sleep(true);
  box->set_sleeping(true);
  EXPECT_TRUE(box->is_sleeping());
}

// An impulse at a point off the centre turns the body as well: r x J over the inertia.
TEST(RigidBody, ImpulseAtAPointAddsSpin) {
  PhysicsTestScene t;
  RigidBody* ball =
      t.add_body<RigidBody>(std::make_shared<SphereShape>(0.5f), Transform3D(glm::vec3(0, 5, 0)));
  ball->set_mass(2.0f);
  ball->set_gravity_scale(0.0f);
  // r x J = (0, 0.5, 0) x (0, 0, -1) = (-0.5, 0, 0), so the spin is about X alone. With an inertia
  // of 0.2 that gives -2.5 rad/s, readable without a step.
  ball->apply_impulse({0, 0, -1}, {0, 0.5f, 0});
  const float inertia = 0.4f * 2.0f * 0.25f;  // 2/5 m r^2
  EXPECT_NEAR(ball->linear_velocity().z, -0.5f, 1e-4f);
  EXPECT_NEAR(ball->angular_velocity().x, -0.5f / inertia, 1e-3f);
}

TEST(RigidBody, ForcesActForOneTickOnly) {
  PhysicsTestScene t;
  RigidBody* box = t.box({0, 5, 0}, glm::vec3(0.5f), 2.0f);
  box->set_gravity_scale(0.0f);
  box->apply_central_force({240, 0, 0});  // 120 m/s^2 for 1/120 s
  t.scene.step();
  EXPECT_NEAR(box->linear_velocity().x, 1.0f, 1e-4f);
  // With no new force the speed must stay at 1 m/s; a force kept over from the first tick would
  // make it 2.
  t.scene.step();
  EXPECT_NEAR(box->linear_velocity().x, 1.0f, 1e-4f);
}

TEST(RigidBody, MassChangedAtRunTimeChangesTheResponse) {
  PhysicsTestScene t;
  RigidBody* box = t.box({0, 5, 0});
  box->set_gravity_scale(0.0f);
  // Stepping first puts the body into the simulation with its old mass, so the change has to reach
  // a live body.
  t.scene.step();
  box->set_mass(4.0f);
  box->apply_central_impulse({2, 0, 0});
  EXPECT_NEAR(box->linear_velocity().x, 0.5f, 1e-5f);
  // A box's inertia about X is m (y^2 + z^2) / 12. Both sides are 0.5 m, which gives about 0.167.
  EXPECT_NEAR(box->inertia().x, 4.0f * (0.25f + 0.25f) / 12.0f, 0.01f);
}

TEST(RigidBody, FrozenBodyFollowsItsNodeAndPushesOthers) {
  PhysicsTestScene t;
  t.floor();
  RigidBody* pusher = t.box({0, 0.25f, 0}, glm::vec3(0.5f), 5.0f);
  pusher->set_frozen(true);
  RigidBody* box = t.box({0.6f, 0.25f, 0});
  // The faces start 0.1 m apart, so contact comes after about ten ticks. The pusher ends at x =
  // 0.6 with its face at 0.85, which puts the box's centre near 1.1.
  for (int i = 0; i < 60; ++i) {
    pusher->set_position(pusher->position() + glm::vec3(0.01f, 0, 0));
    t.scene.step();
  }
  EXPECT_NEAR(pusher->global_position().x, 0.6f, 1e-5f);
  EXPECT_NEAR(pusher->global_position().y, 0.25f, 1e-5f) << "gravity does not act on it";
  EXPECT_GT(box->global_position().x, 1.05f) << "pushed away";
  pusher->set_frozen(false);
  pusher->set_position({0, 2, 0});
  t.run(1.5);
  EXPECT_NEAR(pusher->global_position().y, 0.25f, 0.01f) << "falls again once unfrozen";
}

TEST(RigidBody, TeleportFromCodeAndParentMovesKeepTheSimulationInStep) {
  PhysicsTestScene t;
  auto* holder = t.scene.root()->make_child<SpatialNode>("holder");
  RigidBody* box = t.add_body<RigidBody>(std::make_shared<BoxShape>(glm::vec3(0.5f)),
                                         Transform3D(glm::vec3(0, 5, 0)), holder);
  box->set_gravity_scale(0.0f);
  t.scene.step();
  // The next step must take up this new place and not write the old one back over it.
  holder->set_position({10, 0, 0});  // moves the body with it
  t.scene.step();
  EXPECT_NEAR(box->global_position().x, 10.0f, 1e-4f);
  // The holder is at x = 10 by now, so this global place means a local x of -13.
  box->set_global_position({-3, 1, 2});
  box->set_linear_velocity({1, 0, 0});
  t.scene.step();
  EXPECT_NEAR(box->global_position().x, -3.0f + 1.0f / 120.0f, 1e-4f);
  EXPECT_NEAR(box->global_position().z, 2.0f, 1e-4f);
}

// Drawing blends the last two tick transforms.
TEST(RigidBody, InterpolatedTransformBlendsTheLastTwoTicks) {
  PhysicsTestScene t;
  RigidBody* box = t.box({0, 5, 0});
  box->set_gravity_scale(0.0f);
  box->set_linear_velocity({12, 0, 0});  // 0.1 m per tick
  // Two steps make both ends of the blend tick results 0.1 m apart.
  t.scene.step();
  t.scene.step();
  const float now = box->global_position().x;
  EXPECT_NEAR(box->interpolated_transform(0.0).origin.x, now - 0.1f, 1e-4f);
  EXPECT_NEAR(box->interpolated_transform(0.5).origin.x, now - 0.05f, 1e-4f);
  EXPECT_NEAR(box->interpolated_transform(1.0).origin.x, now, 1e-4f);
  auto* child = box->make_child<SpatialNode>();
  child->set_position({0, 1, 0});
  // The child is no body itself; it gets its blend from the box above it.
  EXPECT_NEAR(child->interpolated_transform(0.5).origin.x, now - 0.05f, 1e-4f);
}

// The blend is kept between ticks for the many models under a body: asked again at the same
// fraction, at another, after each tick and after interpolation is reset, it is always exactly
// the blend of the last two tick transforms.
TEST(RigidBody, KeptBlendFollowsEveryTick) {
  PhysicsTestScene t;
  RigidBody* box = t.box({0, 5, 0});
  box->set_gravity_scale(0.0f);
  box->set_angular_velocity({1, 6, -2});
  box->set_linear_velocity({12, 0, 3});
  t.scene.step();
  Transform3D previous = box->global_transform();
  for (int tick = 0; tick < 4; ++tick) {
    t.scene.step();
    Transform3D current = box->global_transform();
    if (tick == 2) {
      box->reset_interpolation();
      // After a reset both ends of the blend are the current transform, so every fraction must
      // give that.
      previous = current;
    }
    // The repeated 0.25 asks for the kept blend again, while the later fractions, with a return to
    // 0.75, must each replace it.
    for (double f : {0.25, 0.25, 0.75, 0.0, 1.0, 0.75}) {
      EXPECT_TRUE(box->interpolated_transform(f) == previous.interpolate_with(current, float(f)))
          << "tick " << tick << " fraction " << f;
    }
    previous = current;
  }
}

// With interpolation off a body and what hangs under it are drawn where they are now: a model
// under a turning body keeps its place in the frame of a node placed from the current transform.
TEST(RigidBody, InterpolationOffDrawsTheCurrentTransform) {
  PhysicsTestScene t;
  RigidBody* box = t.box({0, 5, 0});
  box->set_gravity_scale(0.0f);
  box->set_angular_velocity({0, 6, 0});  // 0.05 rad per tick
  box->set_linear_velocity({12, 0, 0});
  auto* model = box->make_child<SpatialNode>();
  model->set_position({0, 0, -1});
  t.scene.step_many(3);
  ASSERT_TRUE(box->is_physics_interpolated());
  const Transform3D now = model->global_transform();
  // Half a tick at 12 m/s is 0.05 m, which shows that blending was in effect before it is switched
  // off.
  EXPECT_GT(glm::length(model->interpolated_transform(0.5).origin - now.origin), 0.01f);
  box->set_physics_interpolation(false);
  for (double f : {0.0, 0.5, 1.0}) {
    const Transform3D drawn = model->interpolated_transform(f);
    EXPECT_NEAR(glm::length(drawn.origin - now.origin), 0.0f, 1e-5f) << f;
    EXPECT_NEAR(glm::dot(drawn.basis.z(), now.basis.z()), 1.0f, 1e-5f) << f;
  }
}

// Bodies nested in bodies write back parents first: the child body's place does not depend
// on the order they joined the world.
TEST(RigidBody, NestedBodiesWriteBackTheSameWhateverTheOrder) {
  auto run = [](bool child_first) {
    PhysicsTestScene t;
    auto parent = std::make_unique<RigidBody>("parent");
    parent->set_position({0, 5, 0});
    parent->make_child<CollisionShape>(std::make_shared<BoxShape>(glm::vec3(0.5f)));
    parent->set_gravity_scale(0.0f);
    auto child = std::make_unique<RigidBody>("child");
    child->set_position({2, 0, 0});
    child->make_child<CollisionShape>(std::make_shared<BoxShape>(glm::vec3(0.5f)));
    child->set_gravity_scale(0.0f);
    // The raw pointers are taken before the moves below empty the unique_ptrs.
    RigidBody* p = parent.get();
    RigidBody* c = child.get();
    if (child_first) {
      // The child joins first through a holder that is moved under the parent later.
      auto* holder = t.scene.root()->make_child<Node>();
      holder->add_child(std::move(child));
      t.scene.root()->add_child(std::move(parent));
      p->add_child(holder->remove_child(c));
    } else {
      p->add_child(std::move(child));
      t.scene.root()->add_child(std::move(parent));
    }
    p->set_linear_velocity({0, 1.2f, 0});
    c->set_linear_velocity({0, 0, -1.2f});
    t.run(0.5);
    return c->global_position();
  };
  const glm::vec3 a = run(false), b = run(true);
  // Velocities are in world space, so the parent's rise of 0.6 m does not carry the child along:
  // it stays at y = 5 and only slides 0.6 m along -Z. Placing the child against a parent not yet
  // updated would shift it by the parent's 0.01 m per tick.
  EXPECT_NEAR(a.x, 2.0f, 1e-4f);
  EXPECT_NEAR(a.y, 5.0f, 1e-4f);
  EXPECT_NEAR(a.z, -0.6f, 1e-3f);
  EXPECT_NEAR(glm::length(a - b), 0.0f, 1e-5f);
}
