#include "platform/physics/joint_6dof.h"

#include <gtest/gtest.h>

#include <functional>

#include "physics_test_scene.h"
#include "platform/math/math_util.h"
#include "platform/physics/pin_joint.h"

namespace {
// Runs a callback in every tick, before the physics step (where game code drives motors).
class Driver : public Node {
 public:
  explicit Driver(std::function<void()> fn) : fn_(std::move(fn)) { set_ticking(true); }

 protected:
  void tick(double) override { fn_(); }

 private:
  std::function<void()> fn_;
};

// A parent held fixed (frozen) and a 2 kg child joined at an anchor. The child's centre lies
// `offset` from the anchor; both start unrotated, so the joint frames have identity rotation.
struct JointRig {
  PhysicsTestScene t;
  RigidBody* parent = nullptr;
  RigidBody* child = nullptr;
  Joint6DOF* joint = nullptr;

  explicit JointRig(const glm::vec3& offset = {0, -0.2f, 0}, bool gravity = false) {
    const glm::vec3 anchor(0, 2, 0);
    parent = t.box(anchor + glm::vec3(0, 0.15f, 0), glm::vec3(0.3f), 5.0f);
    parent->set_frozen(true);
    child = t.add_body<RigidBody>(std::make_shared<CapsuleShape>(0.05f, 0.4f), Transform3D(anchor + offset));
    child->set_mass(2.0f);
    child->set_can_sleep(false);
    child->set_gravity_scale(gravity ? 1.0f : 0.0f);
    joint = t.scene.root()->make_child<Joint6DOF>();
    joint->set_position(anchor);
    joint->set_bodies(parent, child);
    for (int i = 0; i < 3; ++i) joint->set_motor_enabled(i, true);
  }

  // Child relative to parent, in the parent's axes.
  glm::quat relative() const {
    return glm::inverse(parent->global_transform().basis.quat()) * child->global_transform().basis.quat();
  }
  glm::vec3 relative_angular_velocity() const {
    return parent->global_transform().basis.xform_inv(child->angular_velocity() - parent->angular_velocity());
  }
};
}  // namespace

TEST(Joint6DOF, IsBuiltWhicheverOrderBodiesAndJointEnterIn) {
  PhysicsTestScene t;
  auto a = std::make_unique<RigidBody>("a");
  auto b = std::make_unique<RigidBody>("b");
  auto j = std::make_unique<Joint6DOF>();
  j->set_bodies(a.get(), b.get());
  Joint6DOF* joint = t.scene.root()->add_child(std::move(j));
  EXPECT_FALSE(joint->is_active());
  t.scene.root()->add_child(std::move(b));
  EXPECT_FALSE(joint->is_active());
  RigidBody* ra = t.scene.root()->add_child(std::move(a));
  EXPECT_TRUE(joint->is_active());
  EXPECT_EQ(t.world().constraint_count(), 2);
  t.scene.root()->remove_child(ra);
  EXPECT_FALSE(joint->is_active());
  EXPECT_EQ(t.world().constraint_count(), 0);
}

// The body's limit table gives the child's range (lo, hi) relative to its parent; passed in
// negated, as (-hi, -lo), the child turns exactly over (lo, hi), and a motor driving past a
// limit does not push it through.
TEST(Joint6DOF, NegatedLimitsBoundTheChildRelativeToItsParent) {
  const glm::vec3 lo(-0.7f, -0.5f, -0.4f), hi(0.4f, 0.6f, 0.8f);
  for (int axis = 0; axis < 3; ++axis) {
    for (float side : {1.0f, -1.0f}) {
      JointRig rig;
      rig.joint->set_angular_limits(-hi, -lo);
      rig.joint->set_motor_max_torque(glm::vec3(40.0f));
      glm::vec3 w(0.0f);
      w[axis] = 2.0f * side;                     // the child's wanted turn relative to the parent...
      rig.joint->set_motor_target_velocity(-w);  // ...goes to the motor negated
      rig.t.run(1.5);
      const glm::vec3 turned = rotation_vector(rig.relative());
      EXPECT_NEAR(turned[axis], side > 0 ? hi[axis] : lo[axis], 0.03f) << "axis " << axis << " side " << side;
      for (int other = 0; other < 3; ++other) {
        if (other == axis) continue;
        EXPECT_NEAR(turned[other], 0.0f, 0.03f) << "axis " << axis << " side " << side;
      }
    }
  }
}

// The motor's target is the velocity of A (parent) relative to B (child) in A's axes: with the
// parent fixed the child turns at minus the target.
TEST(Joint6DOF, MotorTargetIsParentRelativeToChildInParentAxes) {
  for (int axis = 0; axis < 3; ++axis) {
    for (float target : {1.5f, -1.5f}) {
      JointRig rig;
      rig.joint->set_angular_limits(glm::vec3(-1.4f), glm::vec3(1.4f));
      rig.joint->set_motor_max_torque(glm::vec3(30.0f));
      glm::vec3 v(0.0f);
      v[axis] = target;
      rig.joint->set_motor_target_velocity(v);
      rig.t.run(0.25);
      const glm::vec3 w = rig.relative_angular_velocity();
      EXPECT_NEAR(w[axis], -target, 0.05f * std::fabs(target)) << "axis " << axis;
      EXPECT_LT(
          glm::length(w - glm::vec3(w[axis] * (axis == 0), w[axis] * (axis == 1), w[axis] * (axis == 2))),
          0.05f * std::fabs(target))
          << "axis " << axis;
    }
  }
}

// A horizontal 2 kg arm whose centre is 0.2 m out needs 3.9 N m to lift: a cap of 2 N m lets it
// sink however hard the target pulls up; 8 N m lifts it.
TEST(Joint6DOF, TorqueCapLimitsWhatTheMotorCanLift) {
  struct Case {
    float cap;
    bool lifts;
  };
  for (const Case c : {Case{2.0f, false}, Case{8.0f, true}}) {
    JointRig rig({0.2f, 0, 0}, true);
    rig.child->set_transform(Transform3D(Basis::from_axis_angle({0, 0, 1}, kHalfPi), rig.child->position()));
    rig.joint->set_bodies(nullptr, nullptr);  // rebuilt with the arm lying along +X
    rig.joint->set_bodies(rig.parent, rig.child);
    rig.joint->set_angular_limits(glm::vec3(-1.4f), glm::vec3(1.4f));
    rig.joint->set_motor_max_torque(glm::vec3(c.cap));
    rig.joint->set_motor_target_velocity({0, 0, -1.0f});  // the child turning up about +Z
    rig.t.run(0.5);
    const float turned = rotation_vector(rig.relative() * glm::angleAxis(-kHalfPi, glm::vec3(0, 0, 1))).z;
    if (c.lifts) {
      EXPECT_GT(turned, 0.3f) << c.cap;
    } else {
      EXPECT_LT(turned, -0.3f) << c.cap;
    }
  }
}

// The muscles' servo: the error between the wanted and the current orientation (a rotation
// vector in world axes) times a gain, brought into the parent's axes, negated for the motor.
// It brings a hanging limb to the pose against gravity and holds it without oscillating.
TEST(Joint6DOF, PoseServoReachesAndHoldsACommandedOrientation) {
  JointRig rig({0, -0.2f, 0}, true);
  const glm::vec3 lo(-0.5f, -0.6f, -0.3f), hi(1.9f, 0.6f, 0.8f);  // a thigh's range
  rig.joint->set_angular_limits(-hi, -lo);
  rig.joint->set_motor_max_torque(glm::vec3(60.0f));
  const glm::quat target = Basis::from_euler({0.9f, 0.3f, 0.4f}, EulerOrder::XYZ).quat();
  const float gain = 17.0f;
  auto error = [&] {
    const glm::quat parent = rig.parent->global_transform().basis.quat();
    const glm::quat wanted = parent * target;
    return rotation_vector(wanted * glm::inverse(rig.child->global_transform().basis.quat()));
  };
  rig.t.scene.root()->make_child<Driver>([&] {
    const glm::quat parent = rig.parent->global_transform().basis.quat();
    glm::vec3 w = gain * (glm::inverse(parent) * error());
    if (glm::length(w) > 12.0f) w *= 12.0f / glm::length(w);
    rig.joint->set_motor_target_velocity(-w);
  });
  rig.t.run(1.5);
  float worst = 0.0f, fastest = 0.0f;
  for (int i = 0; i < 120; ++i) {
    rig.t.scene.step();
    worst = std::max(worst, glm::length(error()));
    fastest = std::max(fastest, glm::length(rig.child->angular_velocity()));
  }
  EXPECT_LT(worst, 0.02f);
  EXPECT_LT(fastest, 0.05f);
}

TEST(Joint6DOF, LimitsChangedAtRunTimeTakeEffect) {
  JointRig rig;
  rig.joint->set_angular_limits(glm::vec3(-0.3f), glm::vec3(0.3f));
  rig.joint->set_motor_max_torque(glm::vec3(40.0f));
  rig.joint->set_motor_target_velocity({-2.0f, 0, 0});
  rig.t.run(1.0);
  EXPECT_NEAR(rotation_vector(rig.relative()).x, 0.3f, 0.03f);
  rig.joint->set_angular_limit(0, -0.3f, 0.9f);  // the child may now turn to -0.9... and +0.3 stays
  rig.joint->set_angular_limit(0, -0.9f, 0.3f);  // ...so widen the side it is driven to
  rig.t.run(1.0);
  EXPECT_NEAR(rotation_vector(rig.relative()).x, 0.9f, 0.03f);
  rig.joint->set_angular_limit(0, 1.0f, -1.0f);  // free
  rig.t.run(0.5);
  EXPECT_GT(rotation_vector(rig.relative()).x, 1.5f);
}

// A pin keeps the two anchor points together and lets the bodies turn about it; with no second
// body it hangs A in the world. (Bullet's point joint gives: a couple of cm in this swing, more in
// a violent one.)
TEST(PinJoint, KeepsTheAnchorsTogether) {
  PhysicsTestScene t;
  RigidBody* bob = t.box({0, 2, 0}, glm::vec3(0.2f), 1.0f);
  RigidBody* tail = t.box({0, 1, 0}, glm::vec3(0.2f), 1.0f);
  auto* top = t.scene.root()->make_child<PinJoint>();
  top->set_position({0, 3, 0});
  top->set_bodies(bob, nullptr);
  auto* link = t.scene.root()->make_child<PinJoint>();
  link->set_position({0, 1.5f, 0});
  link->set_bodies(bob, tail);
  ASSERT_TRUE(top->is_active());
  ASSERT_TRUE(link->is_active());
  tail->apply_central_impulse({1.5f, 0, 0});
  float swing = 0.0f;
  for (int i = 0; i < 240; ++i) {
    t.scene.step();
    ASSERT_NEAR(glm::length(bob->to_global({0, 1, 0}) - glm::vec3(0, 3, 0)), 0.0f, 0.03f);
    ASSERT_NEAR(glm::length(tail->to_global({0, 0.5f, 0}) - bob->to_global({0, -0.5f, 0})), 0.0f, 0.03f);
    swing = std::max(swing, tail->global_position().x);
  }
  EXPECT_GT(swing, 0.3f);
}
